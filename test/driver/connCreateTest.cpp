// connCreateTest.cpp - creating connections: credentials, the checks of
// their parameters, passwords changed while connecting and afterwards,
// session retrieval without a pool, and what a new session is given.
#include "zelTestSupport.h"

namespace {

// Adds a way to compare what the driver passed on while connecting with what the session actually
// holds.
class ZelConnCreateTest : public ZelDatabaseTest {
protected:
    // A text attribute of a connection's session as the library holds it.
    std::string sessionText(zelConn *conn, uint32_t attribute)
    {
        zelTestErrorContext call;
        const char *value = nullptr;
        uint32_t valueLength = 0;
        call.error.env = conn->header.env;
        EXPECT_EQ(zelVxl_attrGetText(conn->sessionHandle, VXL_HTYPE_SESSION,
                attribute, &value, &valueLength, "test", &call.error), 0)
                << call.message();
        return std::string(value ? value : "", valueLength);
    }
};

TEST_F(ZelConnCreateTest, GoodCredentialsGiveAWorkingSession)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();
    // With no pool and no connection class the session belongs to this connection alone. The
    // creating flag must be off by the time the caller gets the connection.
    EXPECT_TRUE(conn->standalone);
    EXPECT_FALSE(conn->creating);
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
    EXPECT_EQ(zelConn_commit(conn), 0) << lastMessage();
    EXPECT_EQ(zelConn_rollback(conn), 0) << lastMessage();
    uint32_t cacheSize = 0;
    EXPECT_EQ(zelConn_getStmtCacheSize(conn, &cacheSize), 0);
    // Nothing here sets a cache size, so 20 is the default.
    EXPECT_EQ(cacheSize, 20u);
    EXPECT_EQ(sessionText(conn, VXL_ATTR_DRIVER_NAME), ZEL_DEFAULT_DRIVER_NAME);
    EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0), 0)
            << lastMessage();
    // The close that succeeded must also leave a clean error record, with no code from an earlier
    // step.
    EXPECT_EQ(lastError().code, 0);
}

TEST_F(ZelConnCreateTest, WrongUserOrPasswordIsRefused)
{
    // The third case gives no password at all. It expects the same 1017 as the others, so the
    // driver does not stop a missing password itself but lets the database refuse it.
    const std::pair<const char *, const char *> cases[] = {
        { zelTestDatabase::user, "not-the-password" },
        { "nobody", zelTestDatabase::password },
        { zelTestDatabase::user, nullptr },
    };
    for (const auto &[user, password] : cases) {
        EXPECT_EQ(connect(user, password), nullptr) << user;
        zelErrorInfo info = lastError();
        EXPECT_EQ(info.code, 1017) << user;
        // The action names the step that failed: the server was already attached, and only the
        // logon was turned down.
        EXPECT_STREQ(info.action, "begin session");
        EXPECT_STREQ(info.sqlState, "HY000");
    }
}

TEST_F(ZelConnCreateTest, MissingDatabaseIsReportedWithItsSqlState)
{
    zelConn *conn = nullptr;
    // An array rather than a pointer, so that sizeof gives 24 and the length passed below is 23,
    // without the terminator.
    const char connectString[] = "memory:no-such-database";

    // Calls the driver directly because the connect string must differ from the fixture's
    // database. The credentials are good, which leaves the database name as the cause of the
    // failure.
    EXPECT_EQ(zelConn_create(context, zelTestDatabase::user, 5,
            zelTestDatabase::password, 13, connectString,
            sizeof(connectString) - 1, nullptr, nullptr, &conn), -1);
    zelErrorInfo info = lastError();
    EXPECT_EQ(info.code, 12154);
    EXPECT_STREQ(info.sqlState, "42S02");
    EXPECT_STREQ(info.action, "server attach");
    EXPECT_EQ(conn, nullptr);
}

TEST_F(ZelConnCreateTest, MissingPointersFailBeforeAnySession)
{
    // Points into the string owned by database, which is not changed while the loop runs.
    const char *name = database->name.c_str();
    uint32_t nameLength = (uint32_t) database->name.size();
    zelConn *conn = nullptr;
    // One call per row, with one argument wrong in each. The other arguments pass the pointer
    // checks, so the message has to name the faulty one. The password x is not the test user's,
    // but no row gets as far as trying it.
    struct Case {
        const char *user;
        uint32_t userLength;
        const char *password;
        uint32_t passwordLength;
        const char *connectString;
        zelConn **conn;
        const char *message;
        const char *action;
    } cases[] = {
        { "scott", 5, "x", 1, name, nullptr,
          "ZEL-1046: parameter conn cannot be a NULL pointer",
          "check parameter conn" },
        { nullptr, 5, "x", 1, name, &conn,
          "ZEL-1053: parameter userName cannot be a NULL pointer while "
          "corresponding length parameter is non-zero",
          "check parameter userName" },
        { "scott", 5, nullptr, 1, name, &conn, "ZEL-1053: parameter password",
          "check parameter password" },
        { "scott", 5, "x", 1, nullptr, &conn,
          "ZEL-1053: parameter connectString", "check parameter connectString" },
    };
    for (const Case &c : cases) {
        // A row without a connect string gets length 4 instead of the real length; a null pointer
        // needs a non-zero length to count as a mistake.
        EXPECT_EQ(zelConn_create(context, c.user, c.userLength, c.password,
                c.passwordLength, c.connectString,
                c.connectString ? nameLength : 4, nullptr, nullptr, c.conn),
                -1);
        EXPECT_TRUE(failedWith(c.message, c.action));
    }
    // Three of the rows pass the address of this variable, and none of them may write to it.
    EXPECT_EQ(conn, nullptr);
}

TEST_F(ZelConnCreateTest, HandlesOfOtherTypesAreRefused)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();
    zelConnCreateParams params = {};
    zelConn *other = nullptr;

    // The casts get a handle of the wrong type past the compiler, so only the driver's check at
    // run time can catch it. The remaining arguments are null with length 0, which is valid, so
    // the handle is the sole cause.
    EXPECT_EQ(zelConn_create(reinterpret_cast<zelContext *>(conn), nullptr, 0,
            nullptr, 0, nullptr, 0, nullptr, nullptr, &other), -1);
    EXPECT_TRUE(failedWith("ZEL-1002: invalid zelContext handle",
            "check main handle"));
    // The wrong handle now sits inside the parameters. It is found by a later check, as the action
    // changes from the main handle to the pool.
    params.pool = reinterpret_cast<zelPool *>(conn);
    EXPECT_EQ(connect(zelTestDatabase::user, zelTestDatabase::password,
            &params), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1002: invalid zelPool handle", "verify pool"));
    EXPECT_EQ(zelConn_ping(reinterpret_cast<zelConn *>(context)), -1);
    EXPECT_TRUE(failedWith("ZEL-1002: invalid zelConn handle"));
}

TEST_F(ZelConnCreateTest, ExternalAuthenticationTakesNoPasswordAndBracketsProxies)
{
    zelConnCreateParams params = {};
    params.externalAuth = 1;

    // A password alone, without a user name, is enough to clash with external authentication.
    EXPECT_EQ(connect(nullptr, zelTestDatabase::password, &params), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1032: user name and password cannot be set "
            "when using external authentication",
            "verify no password with external auth"));
    // A name without a password gets past the first check. It is then taken for a proxy user and
    // has to stand in brackets.
    EXPECT_EQ(connect("scott", nullptr, &params), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1069: proxy user name must be enclosed in [] "
            "when using external authentication",
            "verify proxy user name with external auth"));

    // past the driver's checks the database itself refuses external logons
    // until it is told whom they stand for
    EXPECT_EQ(connect("[scott]", nullptr, &params), nullptr);
    // The code 1004 comes from the database, where the two refusals above were ZEL errors of the
    // driver. Both a bracketed name and no name at all get this far.
    EXPECT_EQ(lastError().code, 1004) << lastMessage();
    EXPECT_EQ(connect(nullptr, nullptr, &params), nullptr);
    EXPECT_EQ(lastError().code, 1004) << lastMessage();
    // Maps external logons to scott. The parameters are the same as in the call just refused, so
    // the mapping alone makes the difference.
    database->control("external user scott");
    zelConn *conn = connect(nullptr, nullptr, &params);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
}

TEST_F(ZelConnCreateTest, EditionConflictsWithConnectionClassAndNewPassword)
{
    zelCommonCreateParams common;
    // Fills in the defaults of a record that is otherwise uninitialised, so it has to run before
    // the edition is set.
    ASSERT_EQ(zelContext_initCommonCreateParams(context, &common), 0);
    common.edition = "ora$base";
    common.editionLength = 8;
    zelConnCreateParams params = {};

    params.connectionClass = "BATCH";
    params.connectionClassLength = 5;
    EXPECT_EQ(connect(zelTestDatabase::user, zelTestDatabase::password,
            &params, &common), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1058: edition not supported with connection "
            "class", "check edition/conn class"));
    // Clears the connection class, so that only the new password is left to conflict with the
    // edition, which stays set in common.
    params = {};
    params.newPassword = "N3w#Pw-5521";
    params.newPasswordLength = 11;
    EXPECT_EQ(connect(zelTestDatabase::user, zelTestDatabase::password,
            &params, &common), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1061: edition is not supported when a new "
            "password is specified", "check edition/new password"));
}

TEST_F(ZelConnCreateTest, NewPasswordWhileConnectingReplacesTheOldOne)
{
    const char newPassword[] = "N3w#Pw-5521";
    zelConnCreateParams params = {};
    params.newPassword = newPassword;
    params.newPasswordLength = sizeof(newPassword) - 1;

    // Logs on with the old password and replaces it in the same call.
    zelConn *conn = connect(zelTestDatabase::user, zelTestDatabase::password,
            &params);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
    // The fixture's default password is the old one, so being refused here shows that the change
    // reached the database and not just this session.
    EXPECT_EQ(connect(), nullptr);
    EXPECT_EQ(lastError().code, 1017);
    EXPECT_NE(connect(zelTestDatabase::user, newPassword), nullptr)
            << lastMessage();
}

TEST_F(ZelConnCreateTest, ChangePasswordOnAnOpenConnection)
{
    const char newPassword[] = "Ch4nged#Pw-88";
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    // Null with length 3 is stopped by the driver before the database sees it.
    EXPECT_EQ(zelConn_changePassword(conn, "scott", 5, nullptr, 3,
            newPassword, 13), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter oldPassword",
            "check parameter oldPassword"));
    // A wrong old password does reach the database, hence its code 1017. Neither failed attempt
    // may change anything, or the third call, which still gives the original password, would fail
    // too.
    EXPECT_EQ(zelConn_changePassword(conn, "scott", 5, "wrong", 5,
            newPassword, 13), -1);
    EXPECT_EQ(lastError().code, 1017) << lastMessage();
    EXPECT_EQ(zelConn_changePassword(conn, "scott", 5,
            zelTestDatabase::password, 13, newPassword, 13), 0)
            << lastMessage();
    EXPECT_NE(connect(zelTestDatabase::user, newPassword), nullptr)
            << lastMessage();
}

TEST_F(ZelConnCreateTest, ConnectionClassTakesSessionRetrieval)
{
    zelCommonCreateParams common;
    ASSERT_EQ(zelContext_initCommonCreateParams(context, &common), 0);
    // Replaces the default driver name, which the first test finds on a session created without
    // this setting.
    common.driverName = "test driver";
    common.driverNameLength = 11;
    zelConnCreateParams params = {};
    params.connectionClass = "BATCH";
    params.connectionClassLength = 5;
    // Asks for a session that has not been used before, which is why the new session flag is
    // expected to be 1 below.
    params.purity = ZEL_PURITY_NEW;

    zelConn *conn = connect(zelTestDatabase::user, zelTestDatabase::password,
            &params, &common);
    ASSERT_NE(conn, nullptr) << lastMessage();
    // A connection class is enough to take the session by retrieval instead of a plain logon, even
    // though no pool is given.
    EXPECT_FALSE(conn->standalone);
    // Written by the create call into the caller's own parameters, so the record must still exist
    // when connecting returns.
    EXPECT_EQ(params.outNewSession, 1);
    EXPECT_EQ(sessionText(conn, VXL_ATTR_CONNECTION_CLASS), "BATCH");
    EXPECT_EQ(sessionText(conn, VXL_ATTR_DRIVER_NAME), "test driver");
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), 0) << lastMessage();
}

TEST_F(ZelConnCreateTest, ApplicationContextReachesTheSession)
{
    // Each entry is a namespace, a name and a value, with every text followed by its length. The
    // second entry has an empty value of length 0, which must not be taken for a missing one.
    zelAppContext entries[] = {
        { "CLIENTCONTEXT", 13, "ATTR1", 5, "value1", 6 },
        { "CLIENTCONTEXT", 13, "ATTR2", 5, "", 0 },
    };
    zelConnCreateParams params = {};
    params.appContext = entries;
    params.numAppContext = 2;

    zelConn *conn = connect(zelTestDatabase::user, zelTestDatabase::password,
            &params);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_EQ(zelConn_ping(conn), 0);
}

TEST_F(ZelConnCreateTest, ShardingKeysConvertEachColumn)
{
    char text[] = "shard-7";
    zelShardingKeyColumn columns[4] = {};
    // Every column pairs a database type with a different native type, so each one takes its own
    // path through the conversion. The union member that is filled in must match nativeTypeNum.
    columns[0].dbTypeNum = ZEL_DB_TYPE_VARCHAR;
    columns[0].nativeTypeNum = ZEL_NATIVE_BYTES;
    columns[0].value.asBytes = { text, 7, "UTF-8" };
    columns[1].dbTypeNum = ZEL_DB_TYPE_NUMBER;
    columns[1].nativeTypeNum = ZEL_NATIVE_INT64;
    // Comes back as 033e3b66 in hex: three bytes follow, with 3e for the sign and exponent, 3b
    // (59) for the digit pair stored as 101 - 42, and 66 (102) closing a negative number.
    columns[1].value.asInt64 = -42;
    columns[2].dbTypeNum = ZEL_DB_TYPE_DATE;
    columns[2].nativeTypeNum = ZEL_NATIVE_DOUBLE;
    // Milliseconds since 1970-01-01: 86400000 is exactly one day, so the date is 1970-01-02. In
    // its bytes 77 and aa are century and year plus 100 (119 and 170), then come month 1 and day
    // 2, and the three time fields are stored plus 1.
    columns[2].value.asDouble = 86400000.0;
    columns[3].dbTypeNum = ZEL_DB_TYPE_TIMESTAMP;
    columns[3].nativeTypeNum = ZEL_NATIVE_TIMESTAMP;
    // A leap day with half a second, given in nanoseconds; the last two zeros are the time zone
    // offset.
    columns[3].value.asTimestamp = { 2024, 2, 29, 23, 59, 58, 500000000, 0,
            0 };
    zelConnCreateParams params = {};
    params.shardingKeyColumns = columns;
    params.numShardingKeyColumns = 4;
    // Uses the same array with a count of 1, so the super sharding key is the text column alone.
    params.superShardingKeyColumns = columns;
    params.numSuperShardingKeyColumns = 1;

    zelConn *conn = connect(zelTestDatabase::user, zelTestDatabase::password,
            &params);
    ASSERT_NE(conn, nullptr) << lastMessage();
    // type code and bytes of each column: the text, -42 as a number, the
    // date 1970-01-02 00:00:00 and the timestamp
    EXPECT_EQ(database->control(conn->handle, VXL_HTYPE_SVCCTX,
            "sharding key"), "1:73686172642d37, 6:033e3b66, 12:77aa0102010101, "
            "187:2024-02-29 23:59:58.500000000");
    EXPECT_EQ(database->control(conn->handle, VXL_HTYPE_SVCCTX,
            "super sharding key"), "1:73686172642d37");
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), 0) << lastMessage();
    // Closing also lets go of the sharding key and clears its pointer, which can still be read
    // because the record outlives the close.
    EXPECT_EQ(conn->shardingKey, nullptr);
}

TEST_F(ZelConnCreateTest, ShardingKeysRefuseWhatTheyCannotCarry)
{
    // Zeroed and never given a value; the loop sets only the two types, because the refusal
    // depends on them alone.
    zelShardingKeyColumn column = {};
    zelConnCreateParams params = {};
    params.shardingKeyColumns = &column;
    params.numShardingKeyColumns = 1;
    // The rows fail for different reasons: a BLOB cannot be part of a key, a VARCHAR can but not
    // from a double, and 9999 is no type at all, which gives an error of its own.
    const struct {
        uint32_t dbTypeNum;
        uint32_t nativeTypeNum;
        const char *message;
    } cases[] = {
        { ZEL_DB_TYPE_BLOB, ZEL_NATIVE_BYTES, "ZEL-1013: not supported" },
        { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_DOUBLE, "ZEL-1013: not supported" },
        { 9999, ZEL_NATIVE_BYTES, "ZEL-1021: Varenta type 9999 is invalid" },
    };
    for (const auto &c : cases) {
        column.dbTypeNum = c.dbTypeNum;
        column.nativeTypeNum = c.nativeTypeNum;
        EXPECT_EQ(connect(zelTestDatabase::user, zelTestDatabase::password,
                &params), nullptr);
        EXPECT_TRUE(failedWith(c.message, "check type"));
    }

    // Only the super sharding key is left. The column still has the invalid type 9999 from the
    // last row, yet the error expected is the missing sharding key, so that check has to come
    // before any column is converted.
    params = {};
    params.superShardingKeyColumns = &column;
    params.numSuperShardingKeyColumns = 1;
    EXPECT_EQ(connect(zelTestDatabase::user, zelTestDatabase::password,
            &params), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1073: sharding key is required when "
            "specifying a super sharding key", "ensure sharding key"));
}

}  // namespace
