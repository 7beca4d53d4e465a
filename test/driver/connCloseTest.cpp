// connCloseTest.cpp - closing connections: twice, with modes that only
// pooled connections take, with a missing tag, and connections around a
// session made outside the driver.
#include "zelTestSupport.h"

namespace {

class ZelConnCloseTest : public ZelDatabaseTest {};

TEST_F(ZelConnCloseTest, SecondCloseFindsNoSession)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    ASSERT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0), 0)
            << lastMessage();
    // Closing clears the handle but leaves the zelConn record readable, which is why it can be
    // inspected and passed to further calls.
    EXPECT_EQ(conn->handle, nullptr);
    EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connected"));
    EXPECT_EQ(zelConn_ping(conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connected"));
}

TEST_F(ZelConnCloseTest, DropAndMissingTagsAreRefusedWithoutAPool)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    // DROP is refused with and without RETAG. No tag is passed and its length is 0, so the pool
    // check is what fails in both rounds.
    for (uint32_t mode : { ZEL_MODE_CONN_CLOSE_DROP,
            ZEL_MODE_CONN_CLOSE_DROP | ZEL_MODE_CONN_CLOSE_RETAG }) {
        EXPECT_EQ(zelConn_close(conn, mode, nullptr, 0), -1);
        EXPECT_TRUE(failedWith("ZEL-1011: connection was not acquired from a "
                "session pool", "check in pool"));
    }
    // Without DROP the pool is no obstacle, and the call gets as far as the tag: null with length
    // 4 is refused.
    EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_RETAG, nullptr, 4), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter tag", "check parameter tag"));

    // none of the refusals left the connection half closed
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
    // Succeeds because the refused calls above left the session open; had one of them cleared the
    // handle, this would fail with ZEL-1010.
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), 0) << lastMessage();
}

// A tag says how a session goes back to its pool; connections without a
// pool (standalone, or by connection class) close with it as without it.
TEST_F(ZelConnCloseTest, RetagIsIgnoredWithoutAPool)
{
    // The second round asks for a session by connection class but names no pool, so it covers a
    // connection that is neither standalone nor pooled.
    zelConnCreateParams byClass = {};
    byClass.connectionClass = "ZELCLASS";
    byClass.connectionClassLength = 8;
    // The cast gives both list elements the type zelConnCreateParams *; with a bare nullptr the
    // type of the braced list could not be deduced.
    for (zelConnCreateParams *params : { (zelConnCreateParams *) nullptr,
            &byClass }) {
        zelConn *conn = connect(zelTestDatabase::user,
                zelTestDatabase::password, params);
        ASSERT_NE(conn, nullptr) << lastMessage();
        EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_RETAG, "color=red",
                9), 0) << lastMessage();
        EXPECT_EQ(conn->handle, nullptr);
        EXPECT_EQ(zelConn_ping(conn), -1);
        EXPECT_TRUE(failedWith("ZEL-1010: not connected"));
    }
}

//-----------------------------------------------------------------------------
// A session made with the library directly: the driver wraps it, uses it,
// refuses to close it, and leaves it to its owner when released.
//-----------------------------------------------------------------------------
class ExternalSession {
public:
    // The order matters: the environment comes first because the other handles are allocated from
    // it, the error handle next because the later calls report to it. The server is attached
    // before it is set on the service context, and user name and password are set before the
    // session begins with them.
    explicit ExternalSession(const std::string &connectString)
    {
        // Receives each new handle in turn, so it has to be cast and stored before the next
        // allocation overwrites it.
        void *handle;
        ZEL_TEST_VXL(VXLEnvNlsCreate)(&env, VXL_MODE_THREADED, nullptr,
                nullptr, nullptr, nullptr, 0, nullptr, VXL_CHARSET_UTF8,
                VXL_CHARSET_UTF8);
        ZEL_TEST_VXL(VXLHandleAlloc)(env, &handle, VXL_HTYPE_ERROR, 0,
                nullptr);
        error = static_cast<VXLError *>(handle);
        ZEL_TEST_VXL(VXLHandleAlloc)(env, &handle, VXL_HTYPE_SERVER, 0,
                nullptr);
        server = static_cast<VXLServer *>(handle);
        ZEL_TEST_VXL(VXLHandleAlloc)(env, &handle, VXL_HTYPE_SVCCTX, 0,
                nullptr);
        svc = static_cast<VXLSvcCtx *>(handle);
        ZEL_TEST_VXL(VXLHandleAlloc)(env, &handle, VXL_HTYPE_SESSION, 0,
                nullptr);
        session = static_cast<VXLSession *>(handle);
        auto attrSet = ZEL_TEST_VXL(VXLAttrSet);
        EXPECT_EQ(ZEL_TEST_VXL(VXLServerAttach)(server, error,
                connectString.data(), (uint32_t) connectString.size(), 0),
                VXL_SUCCESS);
        attrSet(svc, VXL_HTYPE_SVCCTX, server, 0, VXL_ATTR_SERVER, error);
        // The lengths 5 and 13 are those of the test user's name and password, written out here;
        // they must change along with those constants.
        attrSet(session, VXL_HTYPE_SESSION, zelTestDatabase::user, 5,
                VXL_ATTR_USERNAME, error);
        attrSet(session, VXL_HTYPE_SESSION, zelTestDatabase::password, 13,
                VXL_ATTR_PASSWORD, error);
        EXPECT_EQ(ZEL_TEST_VXL(VXLSessionBegin)(svc, error, session,
                VXL_CRED_PASSWORD, 0), VXL_SUCCESS);
    }

    // Undoes the constructor in reverse: the session ends while its server is still attached, and
    // the environment goes last because both calls still use handles allocated from it.
    ~ExternalSession()
    {
        EXPECT_EQ(ZEL_TEST_VXL(VXLSessionEnd)(svc, error, session, 0),
                VXL_SUCCESS);
        EXPECT_EQ(ZEL_TEST_VXL(VXLServerDetach)(server, error, 0),
                VXL_SUCCESS);
        ZEL_TEST_VXL(VXLHandleFree)(env, VXL_HTYPE_ENV);
    }

    VXLEnv *env = nullptr;
    VXLError *error = nullptr;
    VXLServer *server = nullptr;
    VXLSvcCtx *svc = nullptr;
    VXLSession *session = nullptr;
};

TEST_F(ZelConnCloseTest, ConnectionAroundAnExternalSessionCannotBeClosed)
{
    // Must outlive the connection made around it, since the connection borrows its handles.
    ExternalSession external(database->name);
    zelConnCreateParams params = {};
    params.externalHandle = external.svc;

    // No user name or password is given: the session has already begun, and the service context
    // alone identifies it.
    zelConn *conn = connect(nullptr, nullptr, &params);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_TRUE(conn->externalHandle);
    // The driver was handed only the service context, so it must have looked up the session and
    // server handles from there.
    EXPECT_EQ(conn->sessionHandle, external.session);
    EXPECT_EQ(conn->serverHandle, external.server);
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), -1);
    EXPECT_TRUE(failedWith("ZEL-1034: connection created from external handle "
            "cannot be closed", "check external"));

    // released, the connection leaves the session to its owner
    dispose(conn);
    // Pings through the library with the owner's error handle, as the connection is gone. If
    // releasing it had ended the session, this ping would fail, and so would the session end in
    // the destructor.
    EXPECT_EQ(ZEL_TEST_VXL(VXLPing)(external.svc, external.error, 0),
            VXL_SUCCESS);
}

}  // namespace
