// connTraceTest.cpp - with every trace category on, nothing the driver
// writes carries a password: not while connecting, failing to connect,
// changing passwords or creating and using pools.
#include "zelTestSupport.h"

namespace {

// Runs one session and one pool through successful and failing calls while stderr is captured,
// then searches the captured text for the passwords involved. Both outcomes matter, because calls
// that fail write trace lines of their own.
class ZelConnTraceTest : public ZelDatabaseTest {};

TEST_F(ZelConnTraceTest, NoTraceLineCarriesAPassword)
{
    const char newPassword[] = "N3w#Pw-9164";
    const char changedPassword[] = "Ch4nged#Pw-3307";
    const char wrongPassword[] = "Wr0ng#Pw-5582";
    zelConnCreateParams params = {};
    params.newPassword = newPassword;
    params.newPasswordLength = sizeof(newPassword) - 1;
    std::string trace;
    {
        // Handles are made and disposed of inside this block, so the trace lines of their release
        // are captured too.
        zelTestTrace tracing(127);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(connect(zelTestDatabase::user, wrongPassword), nullptr);
        zelConn *conn = connect(zelTestDatabase::user,
                zelTestDatabase::password, &params);
        EXPECT_NE(conn, nullptr);
        if (conn) {
            // The old password is wrong here, so the session keeps newPassword and the next call
            // can still succeed with it. The lengths are counted by hand: a changed literal needs
            // a changed count.
            EXPECT_EQ(zelConn_changePassword(conn, "scott", 5, wrongPassword,
                    13, changedPassword, 15), -1);
            EXPECT_EQ(zelConn_changePassword(conn, "scott", 5, newPassword,
                    11, changedPassword, 15), 0);
        }
        zelPoolCreateParams poolParams;
        zelContext_initPoolCreateParams(context, &poolParams);
        poolParams.homogeneous = 0;
        zelPool *pool = createPool(&poolParams, zelTestDatabase::adminUser,
                zelTestDatabase::adminPassword);
        EXPECT_NE(pool, nullptr);
        zelConn *pooled = nullptr;
        if (pool) {
            EXPECT_EQ(zelPool_acquireConnection(pool, "scott", 5,
                    wrongPassword, 13, nullptr, &pooled), -1);
            dispose(pool);
        }
        if (conn)
            dispose(conn);
        fflush(stderr);
        trace = ::testing::internal::GetCapturedStderr();
    }

    // These two finds prove that calls and a failed login were traced; without them an empty
    // capture would pass.
    EXPECT_NE(trace.find("zelConn_create"), std::string::npos);
    EXPECT_NE(trace.find("ZKV-01017"), std::string::npos);
    for (const char *password : { zelTestDatabase::password,
            zelTestDatabase::adminPassword, newPassword, changedPassword,
            wrongPassword })
        EXPECT_EQ(trace.find(password), std::string::npos) << password;
}

}  // namespace
