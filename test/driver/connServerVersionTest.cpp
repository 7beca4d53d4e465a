// connServerVersionTest.cpp - the server version: both encodings of the
// version number, the database version check, and the copy a pooled
// session keeps for clients older than 20.3.
#include "zelTestSupport.h"

namespace {

// Pairs the version text the database is to report with the parts the driver should decode from
// it.
struct ServerVersionCase {
    const char *text;
    zelVersionInfo expected;
};

// Test names and listings show a case by its version text rather than by
// its bytes, which hold a pointer and change from run to run.
void PrintTo(const ServerVersionCase &versionCase, std::ostream *out)
{
    *out << versionCase.text;
}

// Runs its test once per version. The text from the parameter goes to the base fixture through
// serverVersion, so each run meets a database of that version.
class ZelServerVersionTest : public ZelDatabaseTest,
        public ::testing::WithParamInterface<ServerVersionCase> {
protected:
    const char *serverVersion() override { return GetParam().text; }
};

TEST_P(ZelServerVersionTest, NumberDecodesIntoItsFiveParts)
{
    const zelVersionInfo &expected = GetParam().expected;
    zelVersionInfo versionInfo = {};
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    ASSERT_EQ(zelConn_getServerVersion(conn, &versionInfo), 0)
            << lastMessage();
    EXPECT_EQ(versionInfo.major, expected.major);
    EXPECT_EQ(versionInfo.minor, expected.minor);
    EXPECT_EQ(versionInfo.update, expected.update);
    EXPECT_EQ(versionInfo.portRelease, expected.portRelease);
    EXPECT_EQ(versionInfo.portUpdate, expected.portUpdate);
    // Two decimal digits for each part after the major version: 11.2.0.4.1 becomes 11 02 00 04 01,
    // or 1102000401.
    EXPECT_EQ(versionInfo.fullVersion, expected.fullVersion);

    // The version check reports into the record it is given, so its message is read from this
    // local one and not through lastMessage.
    zelTestErrorContext call;
    // The boundary from both sides: a 19.3 database satisfies a need for 19.3 and fails one for
    // 19.4.
    EXPECT_EQ(zelVersion_checkDatabase(conn, expected.major,
            expected.minor, &call.error), 0);
    EXPECT_EQ(zelVersion_checkDatabase(conn, expected.major,
            expected.minor + 1, &call.error), -1);
    EXPECT_EQ(call.message(), "ZEL-1066: Varenta Database is at version " +
            std::to_string(expected.major) + "." +
            std::to_string(expected.minor) + " but version " +
            std::to_string(expected.major) + "." +
            std::to_string(expected.minor + 1) + " or higher is needed");
}

// The last case has two digits in both port parts, 24 and 10, which would expose a decoder that
// leaves too little room for them.
INSTANTIATE_TEST_SUITE_P(Encodings, ZelServerVersionTest, ::testing::Values(
        ServerVersionCase{ "19.3.0.0.0", { 19, 3, 0, 0, 0, 1903000000u } },
        ServerVersionCase{ "12.2.0.0.0", { 12, 2, 0, 0, 0, 1202000000u } },
        ServerVersionCase{ "11.2.0.4.1", { 11, 2, 0, 4, 1, 1102000401u } },
        ServerVersionCase{ "23.6.0.24.10",
                { 23, 6, 0, 24, 10, 2306002410u } }),
        [](const ::testing::TestParamInfo<ServerVersionCase> &info) {
            // GoogleTest allows only letters, digits and underscores in these names, so the dots
            // are replaced: 19.3.0.0.0 becomes v19_3_0_0_0.
            std::string name = "v";
            for (const char *at = info.param.text; *at; at++)
                name += *at == '.' ? '_' : *at;
            return name;
        });

// Takes no parameter, so its tests run against the version the base fixture chooses.
class ZelConnServerVersionTest : public ZelDatabaseTest {};

TEST_F(ZelConnServerVersionTest, NeedsItsOutRecord)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    EXPECT_EQ(zelConn_getServerVersion(conn, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter versionInfo cannot be a NULL "
            "pointer", "check parameter versionInfo"));
}

//-----------------------------------------------------------------------------
// An older client keeps the version in the pooled session: the second
// connection that gets the same session does not ask the server.
//-----------------------------------------------------------------------------
int serverReleaseCalls = 0;

// Counts the call and forwards it, so the driver still gets a real version. Its signature must
// match the symbol it replaces. Forwarding through the entry in zelVxlSymbols would call this
// function again without end, since that entry points here during the test.
int countingServerRelease2(void *handle, VXLError *error, char *buffer,
        uint32_t bufferSize, uint32_t handleType, uint32_t *version,
        uint32_t mode)
{
    serverReleaseCalls++;
    return ZEL_TEST_VXL(VXLServerRelease2)(handle, error, buffer, bufferSize,
            handleType, version, mode);
}

TEST_F(ZelConnServerVersionTest, PooledSessionKeepsItForOlderClients)
{
    zelPool *pool = createPool();
    ASSERT_NE(pool, nullptr) << lastMessage();
    // Static because the environment keeps pointing to it after the test body returns; a local
    // record would be gone while the teardown may still use the environment.
    static zelVersionInfo oldClient = *pool->header.env->versionInfo;
    // 19.11 lies below 20.3, which selects the path that stores the version in the session.
    oldClient.major = 19;
    oldClient.minor = 11;
    pool->header.env->versionInfo = &oldClient;
    // Put in place after the pool is created, with the counter then set to 0, so that only calls
    // made in the loop are counted.
    zelTestVxlStandIn<decltype(&VXLServerRelease2)> standIn(
            zelVxlSymbols.VXLServerRelease2, countingServerRelease2);
    serverReleaseCalls = 0;
    zelVersionInfo first = {}, second = {};

    // Each round closes and releases its connection before the next one acquires, so the pool can
    // hand out the same session again. The second round has a new zelConn, so a version kept only
    // in the first record would not help it.
    for (zelVersionInfo *versionInfo : { &first, &second }) {
        zelConn *conn = acquire(pool);
        ASSERT_NE(conn, nullptr) << lastMessage();
        ASSERT_EQ(zelConn_getServerVersion(conn, versionInfo), 0)
                << lastMessage();
        EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), 0) << lastMessage();
        dispose(conn);
    }
    // The first round asks the server, and the second finds the version in the session.
    EXPECT_EQ(serverReleaseCalls, 1);
    EXPECT_EQ(first.fullVersion, second.fullVersion);
    // Without this, two records left at zero would also pass as equal.
    EXPECT_GT(first.major, 0);
}

}  // namespace
