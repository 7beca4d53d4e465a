// The document store of a connection: the versions it needs, the checks of
// its handles and arguments, and a store whose connection was closed.
#include <functional>

#include "kivoTestSupport.h"

namespace {

// Tries the version just below the limit and then the limit itself, and last the missing result
// pointer. The fixture already holds a store as db, so this also asks the same connection for a
// second handle.
TEST_F(ZelKivoTest, StoreNeedsClient18_3)
{
    zelKivoDb *other = nullptr;
    {
        // Lives only in this block; its destructor puts the real version back before 18.3 is set.
        zelTestClientVersion client(env(), 18, 2);
        EXPECT_EQ(zelConn_getKivoDb(conn, &other), -1);
        EXPECT_TRUE(failedWith("ZEL-1050: Varenta Client library is at "
                "version 18.2 but version 18.3 or higher is needed",
                "check Varenta Client version"));
    }
    zelTestClientVersion client(env(), 18, 3);
    ASSERT_EQ(zelConn_getKivoDb(conn, &other), 0) << lastMessage();
    // other was not handed to the fixture, which releases db alone, so it is released here.
    EXPECT_EQ(zelKivoDb_release(other), 0);

    // Comes after the version was raised to 18.3, so that the missing argument is the one reason
    // to fail.
    EXPECT_EQ(zelConn_getKivoDb(conn, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter db cannot be a NULL pointer",
            "check parameter db"));
}

// Derives from the plain database fixture, because SetUp of ZelKivoTest asserts that it gets a
// store, and that is the very call that has to fail here.
class ZelKivoOldServerTest : public ZelDatabaseTest {
protected:
    const char *serverVersion() override { return "17.9.0.0.0"; }
};

// The connection itself succeeds on the old server; only the request for its store is refused, and
// db stays null.
TEST_F(ZelKivoOldServerTest, StoreNeedsDatabase18)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();
    zelKivoDb *db = nullptr;
    EXPECT_EQ(zelConn_getKivoDb(conn, &db), -1);
    EXPECT_TRUE(failedWith("ZEL-1066: Varenta Database is at version 17.9 "
            "but version 18.0 or higher is needed",
            "check Varenta Database version"));
    EXPECT_EQ(db, nullptr);
}

// Each handle type refuses a handle of another type, naming its own.
TEST_F(ZelKivoTest, HandlesOfAnotherTypeAreRefused)
{
    // These only fill the argument lists. They hold no value, and since each call must fail, none
    // of them is read afterwards.
    const char *value;
    uint32_t valueLength;
    zelKivoColl *coll;
    zelKivoDoc *doc;
    // Going through void pointers lets static_cast turn a handle into another type. A connection
    // stands in for a store, and a store for a collection, a document and a cursor.
    void *notKivo = conn, *store = db;
    const struct {
        const char *typeName;
        std::function<int()> call;
    } cases[] = {
        { "zelKivoDb", [&] { return zelKivoDb_openCollection(
                static_cast<zelKivoDb *>(notKivo), "c", 1, 0, &coll); } },
        { "zelKivoDb", [&] { return zelKivoDb_release(nullptr); } },
        { "zelKivoColl", [&] { return zelKivoColl_findOne(
                static_cast<zelKivoColl *>(store), nullptr, 0, &doc); } },
        { "zelKivoDoc", [&] { return zelKivoDoc_getKey(
                static_cast<zelKivoDoc *>(store), &value, &valueLength); } },
        { "zelKivoDocCursor", [&] { return zelKivoDocCursor_getNext(
                static_cast<zelKivoDocCursor *>(store), 0, &doc); } },
    };
    // The expected text is put together from the type name, so the first case looks for "ZEL-1002:
    // invalid zelKivoDb handle". A null handle, as in the second case, gets the same error as one
    // of another type.
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), -1) << c.typeName;
        EXPECT_TRUE(failedWith(("ZEL-1002: invalid " + std::string(
                c.typeName) + " handle").c_str(), "check main handle"));
    }
}

// Texts missing while their lengths are not 0, and missing out arguments,
// are refused before anything reaches the client library.
TEST_F(ZelKivoTest, MissingArgumentsAreRefused)
{
    zelKivoColl *coll;
    zelKivoDoc *doc;
    zelKivoCollNames names;
    // Each case leaves out one required argument and keeps the rest acceptable. A null text with
    // length 0 counts as not given: the "coll" case passes null metadata of length 0, and the
    // error still names coll.
    const struct {
        const char *parameter;
        bool withLength;
        std::function<int()> call;
    } cases[] = {
        { "name", true, [&] { return zelKivoDb_createCollection(db, nullptr,
                3, nullptr, 0, 0, &coll); } },
        { "metadata", true, [&] { return zelKivoDb_createCollection(db, "c",
                1, nullptr, 2, 0, &coll); } },
        { "coll", false, [&] { return zelKivoDb_createCollection(db, "c", 1,
                nullptr, 0, 0, nullptr); } },
        { "name", true, [&] { return zelKivoDb_openCollection(db, nullptr, 1,
                0, &coll); } },
        { "coll", false, [&] { return zelKivoDb_openCollection(db, "c", 1, 0,
                nullptr); } },
        { "startName", true, [&] { return zelKivoDb_getCollectionNames(db,
                nullptr, 4, 0, 0, &names); } },
        { "names", false, [&] { return zelKivoDb_getCollectionNames(db,
                nullptr, 0, 0, 0, nullptr); } },
        { "names", false, [&] { return zelKivoDb_freeCollectionNames(db,
                nullptr); } },
        { "key", true, [&] { return zelKivoDb_createDocument(db, nullptr, 2,
                nullptr, 0, nullptr, 0, 0, &doc); } },
        { "content", true, [&] { return zelKivoDb_createDocument(db, nullptr,
                0, nullptr, 10, nullptr, 0, 0, &doc); } },
        { "mediaType", true, [&] { return zelKivoDb_createDocument(db,
                nullptr, 0, nullptr, 0, nullptr, 5, 0, &doc); } },
        { "doc", false, [&] { return zelKivoDb_createDocument(db, nullptr, 0,
                nullptr, 0, nullptr, 0, 0, nullptr); } },
    };
    // withLength picks the error: a null text with a length gives ZEL-1053, a null out argument
    // ZEL-1046. For "startName" with length 4 this makes "ZEL-1053: parameter startName cannot be
    // a NULL pointer" with the action "check parameter startName".
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), -1) << c.parameter;
        std::string message = std::string(c.withLength ? "ZEL-1053" :
                "ZEL-1046") + ": parameter " + c.parameter +
                " cannot be a NULL pointer";
        std::string action = std::string("check parameter ") + c.parameter;
        EXPECT_TRUE(failedWith(message.c_str(), action.c_str()));
    }
}

// A store whose connection was closed refuses its work, but what it handed
// out before can still be freed.
TEST_F(ZelKivoTest, StoreOfAClosedConnectionIsNotConnected)
{
    // The test closes conn while the fixture still holds db; TearDown then releases the store and
    // expects that to succeed on the closed connection.
    ASSERT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    zelKivoColl *coll = nullptr;
    EXPECT_EQ(zelKivoDb_openCollection(db, "c", 1, 0, &coll), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connection"));
    zelKivoDoc *doc = nullptr;
    // Refused although the document would not be stored yet: creating one already needs the
    // connection.
    EXPECT_EQ(zelKivoDb_createDocument(db, nullptr, 0, "{}", 2, nullptr, 0,
            0, &doc), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connection"));

    // Zeroed, so it is a list without names. Freeing it has to return 0 where the two calls above
    // failed.
    zelKivoCollNames names = {};
    EXPECT_EQ(zelKivoDb_freeCollectionNames(db, &names), 0) << lastMessage();
}

}  // namespace
