// poolTest.cpp - session pools: creating them, acquiring and releasing
// connections with their tags, the health ping, closing (plain, forced
// and failed), reconfiguring and the settings that change while they run.
#include "zelTestSupport.h"

namespace {

// Runs session pools against a test database through the driver's public calls and checks both
// what those calls report and what reaches the VXL library. The fixture builds pool parameters,
// reads the pool's counters and borrows and returns a connection; the tests create their pools
// with the inherited helpers. Two recording functions can take the place of library entries: they
// note what they were given in vectors shared by the tests and pass the call on, so a test empties
// a vector before the step it measures. Faults are arranged by sending control commands to the
// database, before the call that is to meet them.
class ZelPoolTest : public ZelDatabaseTest {
protected:
    // Starts from the driver's defaults, so a test states only the settings it is about. The check
    // is an EXPECT because an ASSERT returns without a value and cannot be used in a method that
    // returns one.
    zelPoolCreateParams poolParams(uint32_t minSessions, uint32_t maxSessions)
    {
        zelPoolCreateParams params;
        EXPECT_EQ(zelContext_initPoolCreateParams(context, &params), 0);
        params.minSessions = minSessions;
        params.maxSessions = maxSessions;
        params.sessionIncrement = 1;
        return params;
    }

    // Counts the sessions handed out at this moment. A failing call is reported by the EXPECT, so
    // the 0 returned then cannot pass unnoticed as a real count.
    uint32_t busyCount(zelPool *pool)
    {
        uint32_t value = 0;
        EXPECT_EQ(zelPool_getBusyCount(pool, &value), 0) << lastMessage();
        return value;
    }

    // Counts idle and busy sessions together: a fresh pool with a minimum of 1 has one open
    // session and no busy one.
    uint32_t openCount(zelPool *pool)
    {
        uint32_t value = 0;
        EXPECT_EQ(zelPool_getOpenCount(pool, &value), 0) << lastMessage();
        return value;
    }

    // Acquires a connection and closes it again (with the given mode and
    // tag), so that its session goes back to the pool.
    void useOnce(zelPool *pool, uint32_t mode = 0, const char *tag = nullptr)
    {
        zelConn *conn = acquire(pool);
        // A failure here ends only this helper; the calling test carries on with its next line.
        ASSERT_NE(conn, nullptr) << lastMessage();
        EXPECT_EQ(zelConn_close(conn, mode, tag, zelTestDatabase::length(tag)),
                0) << lastMessage();
        // The close has returned the session, but the handle itself is still held and has to be
        // given up separately.
        dispose(conn);
    }

    // The number runs on from the last "reset counts", so a test resets it just before the step
    // whose pings it wants to know.
    uint64_t pings()
    {
        return std::stoull(database->control("count VXLPing"));
    }
};

// the modes the driver last released sessions with
std::vector<uint32_t> releaseModes;

// Notes the mode before passing the call on, so a release that fails is recorded too. The real
// call must still be made, or the session would not go back and the pool's counters would not
// move.
int recordingSessionRelease(VXLSvcCtx *svc, VXLError *error, const char *tag,
        uint32_t tagLength, uint32_t mode)
{
    releaseModes.push_back(mode);
    return ZEL_TEST_VXL(VXLSessionRelease)(svc, error, tag, tagLength, mode);
}

// the keys whose session values the driver last removed
std::vector<std::string> removedKeys;

// Records removals only: a null value removes the key, while storing a value passes through
// unnoted.
int recordingContextSetValue(VXLSession *session, VXLError *error,
        uint32_t duration, const void *key, uint32_t keyLength, void *value)
{
    // The key comes with a length, so the string is built from both and is a copy that outlives
    // the call.
    if (!value)
        removedKeys.emplace_back(static_cast<const char *>(key), keyLength);
    return ZEL_TEST_VXL(VXLContextSetValue)(session, error, duration, key,
            keyLength, value);
}

// Follows one session through two acquisitions and uses the statement cache size to tell a new
// session from a reused one.
TEST_F(ZelPoolTest, SessionsComeNewFirstAndReusedAfterwards)
{
    zelPoolCreateParams params = poolParams(1, 2);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    ASSERT_NE(params.outPoolName, nullptr);
    EXPECT_GT(params.outPoolNameLength, 0u);
    EXPECT_EQ(openCount(pool), 1u);
    EXPECT_EQ(busyCount(pool), 0u);

    // a new session gets the pool's statement cache size; a reused one
    // keeps what it has
    ASSERT_EQ(zelPool_setStmtCacheSize(pool, 7), 0) << lastMessage();
    zelConnCreateParams connParams = {};
    zelConn *conn = acquire(pool, &connParams);
    ASSERT_NE(conn, nullptr) << lastMessage();
    // The pool already had a session open before this, yet its first acquisition counts as new.
    EXPECT_EQ(connParams.outNewSession, 1);
    EXPECT_EQ(busyCount(pool), 1u);
    uint32_t cacheSize = 0;
    EXPECT_EQ(zelConn_getStmtCacheSize(conn, &cacheSize), 0);
    EXPECT_EQ(cacheSize, 7u);
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), 0) << lastMessage();
    dispose(conn);
    EXPECT_EQ(busyCount(pool), 0u);

    // 9 differs from the earlier 7, so a size wrongly applied to a reused session would show in
    // the check below.
    ASSERT_EQ(zelPool_setStmtCacheSize(pool, 9), 0);
    conn = acquire(pool, &connParams);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_EQ(connParams.outNewSession, 0);
    EXPECT_EQ(zelConn_getStmtCacheSize(conn, &cacheSize), 0);
    EXPECT_EQ(cacheSize, 7u);

    // a connection released without a close gives its session back too
    dispose(conn);
    EXPECT_EQ(busyCount(pool), 0u);
}

// Counts the pings caused by acquiring a session that has been used before, for three intervals.
TEST_F(ZelPoolTest, PingIntervalDecidesWhichSessionsArePinged)
{
    // With -1 there is no ping, with 0 the reused session is pinged at once, and with 3600 it has
    // not been idle long enough to need one.
    const std::pair<int32_t, uint64_t> cases[] = {
        { -1, 0 }, { 0, 1 }, { 3600, 0 },
    };
    for (const auto &[pingInterval, expectedPings] : cases) {
        zelPoolCreateParams params = poolParams(1, 1);
        params.pingInterval = pingInterval;
        zelPool *pool = createPool(&params);
        ASSERT_NE(pool, nullptr) << lastMessage();
        // This use puts a used session back into the pool. Resetting the counters after it leaves
        // only the second acquisition to be counted.
        useOnce(pool);
        database->control("reset counts");
        useOnce(pool);
        EXPECT_EQ(pings(), expectedPings) << pingInterval;
        // A plain close succeeds here because both uses have returned their session.
        ASSERT_EQ(zelPool_close(pool, 0), 0) << lastMessage();
        dispose(pool);
    }
}

// The caller of an acquisition must not notice that the pool's idle session had gone bad: it gets
// another one and no error.
TEST_F(ZelPoolTest, SessionFailingItsPingIsDroppedAndReplaced)
{
    zelPoolCreateParams params = poolParams(1, 2);
    // An interval of 0 makes the next acquisition ping the returned session, which is where the
    // arranged failure strikes.
    params.pingInterval = 0;
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    useOnce(pool);
    zelTestVxlStandIn<decltype(&VXLSessionRelease)> standIn(
            zelVxlSymbols.VXLSessionRelease, recordingSessionRelease);
    // The vector outlives a single test, so entries left by an earlier one have to go first.
    releaseModes.clear();

    database->control("fail VXLPing 3113");
    zelConnCreateParams connParams = {};
    zelConn *conn = acquire(pool, &connParams);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_EQ(connParams.outNewSession, 1);
    // Exactly one release, in drop mode: the session that failed its ping, not the one handed to
    // the caller.
    EXPECT_EQ(releaseModes, std::vector<uint32_t>{ VXL_SREL_DROP });
    EXPECT_FALSE(zelConn_isDead(conn));
    // The arranged failure was used up by the ping inside the acquisition, so this one goes
    // through.
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
    EXPECT_EQ(lastError().code, 0);
}

// Checks the mode each kind of close hands to the library, then that tags and drops have their
// effect on the pool.
TEST_F(ZelPoolTest, CloseModesReachTheLibrary)
{
    zelPoolCreateParams params = poolParams(1, 2);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    zelTestVxlStandIn<decltype(&VXLSessionRelease)> standIn(
            zelVxlSymbols.VXLSessionRelease, recordingSessionRelease);
    releaseModes.clear();

    useOnce(pool);
    useOnce(pool, ZEL_MODE_CONN_CLOSE_RETAG);
    useOnce(pool, ZEL_MODE_CONN_CLOSE_RETAG, "color=blue");
    // The plain close passes 0, a retag without a tag passes 2, and a retag with a tag adds 4 to
    // that, which makes 6.
    EXPECT_EQ(releaseModes, (std::vector<uint32_t>{ 0, 2, 6 }));

    // the retagged session is found by its tag
    zelConnCreateParams connParams = {};
    connParams.tag = "color=blue";
    // The length of "color=blue" without its terminator.
    connParams.tagLength = 10;
    zelConn *conn = acquire(pool, &connParams);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_EQ(connParams.outTagFound, 1);
    EXPECT_EQ(std::string(connParams.outTag, connParams.outTagLength),
            "color=blue");

    // a dropped session leaves the pool
    uint32_t before = openCount(pool);
    releaseModes.clear();
    EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DROP, nullptr, 0), 0)
            << lastMessage();
    EXPECT_EQ(releaseModes, std::vector<uint32_t>{ VXL_SREL_DROP });
    EXPECT_EQ(openCount(pool), before - 1);
}

// The pool's maximum is 1, so the last acquisition can succeed only if the dead session has given
// up its place.
TEST_F(ZelPoolTest, DeadSessionIsDroppedAndForgetsItsLastUse)
{
    zelPoolCreateParams params = poolParams(1, 1);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    // The first use leaves a last-use time stored in the session; the acquisition after it gets
    // the same session and can read that value.
    useOnce(pool);
    zelConn *conn = acquire(pool);
    ASSERT_NE(conn, nullptr) << lastMessage();
    void *lastUse = nullptr;
    zelTestErrorContext call;
    // The internal function is called directly here, so the error context has to be given its
    // environment by hand.
    call.error.env = conn->header.env;
    ASSERT_EQ(zelVxl_contextGetValue(conn, "ZEL_LAST_TIME_USED", &lastUse,
            &call.error), 0) << call.message();
    ASSERT_NE(lastUse, nullptr);

    // Ends the session behind the driver's back; the driver learns of it only from the failing
    // ping below.
    database->control(conn->handle, VXL_HTYPE_SVCCTX, "end session");
    EXPECT_EQ(zelConn_ping(conn), -1);
    // The library's 3113 is reported as the driver's own ZEL-1080, with the original code kept in
    // the text.
    EXPECT_TRUE(failedWith("ZEL-1080: connection was closed by ZKV-3113"));
    zelTestVxlStandIn<decltype(&VXLSessionRelease)> releaseStandIn(
            zelVxlSymbols.VXLSessionRelease, recordingSessionRelease);
    zelTestVxlStandIn<decltype(&VXLContextSetValue)> setValueStandIn(
            zelVxlSymbols.VXLContextSetValue, recordingContextSetValue);
    releaseModes.clear();
    removedKeys.clear();
    // The caller asks for a default close; turning it into a drop is the driver's doing, because
    // the ping found the session dead.
    EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0), 0)
            << lastMessage();
    ASSERT_EQ(releaseModes.size(), 1u);
    // Tests the one bit, so other flags in the mode do not matter here.
    EXPECT_TRUE(releaseModes[0] & VXL_SREL_DROP);
    EXPECT_EQ(removedKeys, std::vector<std::string>{ "ZEL_LAST_TIME_USED" });
    EXPECT_EQ(busyCount(pool), 0u);
    zelConnCreateParams connParams = {};
    zelConn *next = acquire(pool, &connParams);
    ASSERT_NE(next, nullptr) << lastMessage();
    EXPECT_EQ(connParams.outNewSession, 1);
}

// Neither a refused plain close nor a failed forced one may damage the pool: its sessions stay
// counted after both.
TEST_F(ZelPoolTest, PlainCloseWithBusySessionsFailsAndLeavesThePoolOpen)
{
    zelPoolCreateParams params = poolParams(1, 2);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    zelConn *conn = acquire(pool);
    ASSERT_NE(conn, nullptr) << lastMessage();

    EXPECT_EQ(zelPool_close(pool, ZEL_MODE_POOL_CLOSE_DEFAULT), -1);
    EXPECT_STREQ(lastError().action, "destroy pool");
    EXPECT_EQ(busyCount(pool), 1u);
    // The pool still serves connections after the refused close. This second busy session also
    // brings it to its maximum of 2.
    EXPECT_NE(acquire(pool), nullptr) << lastMessage();

    // Makes the library refuse the destruction, so that even a forced close fails.
    database->control("fail VXLSessionPoolDestroy 24344");
    EXPECT_EQ(zelPool_close(pool, ZEL_MODE_POOL_CLOSE_FORCE), -1);
    EXPECT_EQ(lastError().code, 24344);
    // Both the first connection and the one acquired after the refused close are still busy.
    EXPECT_EQ(busyCount(pool), 2u);
}

// After a forced close the handles still exist, but calls through them fail cleanly with ZEL-1010.
TEST_F(ZelPoolTest, ForcedCloseEndsBusySessionsAndClosesThePool)
{
    zelPoolCreateParams params = poolParams(1, 2);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    zelConn *conn = acquire(pool);
    ASSERT_NE(conn, nullptr) << lastMessage();

    EXPECT_EQ(zelPool_close(pool, ZEL_MODE_POOL_CLOSE_FORCE), 0)
            << lastMessage();
    // The connection was open when its pool went away. Its errors carry the action "check
    // connected", while those of the pool handle carry "check pool".
    EXPECT_EQ(zelConn_ping(conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connected"));
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connected"));

    // a closed pool refuses everything but its release
    uint32_t value;
    zelConn *other = nullptr;
    zelConnCreateParams connParams = {};
    connParams.pool = pool;
    EXPECT_EQ(zelPool_getBusyCount(pool, &value), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check pool"));
    EXPECT_EQ(zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0,
            nullptr, &other), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check pool"));
    // Connecting with the pool named in the parameters is refused just like the direct acquisition
    // above.
    EXPECT_EQ(connect(nullptr, nullptr, &connParams), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check pool"));
    // Closing is not repeatable: a second close is an error, even when forced.
    EXPECT_EQ(zelPool_close(pool, ZEL_MODE_POOL_CLOSE_FORCE), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check pool"));
    EXPECT_EQ(zelPool_setPingInterval(pool, 5), -1);
    EXPECT_EQ(zelPool_reconfigure(pool, 1, 2, 1), -1);
}

// Fills the pool to its limit, raises the limit while a session is out, and fills it again.
TEST_F(ZelPoolTest, ReconfigureChangesTheLimits)
{
    zelPoolCreateParams params = poolParams(1, 1);
    // Without waiting, an acquisition from a full pool fails at once, which is how the test finds
    // the limit.
    params.getMode = VXL_POOL_GET_NOWAIT;
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    ASSERT_NE(acquire(pool), nullptr) << lastMessage();
    EXPECT_EQ(acquire(pool), nullptr);

    // The new values are minimum 2, maximum 3 and increment 1. The busy session stays out, and the
    // pool opens at least one more to reach the minimum.
    ASSERT_EQ(zelPool_reconfigure(pool, 2, 3, 1), 0) << lastMessage();
    EXPECT_GE(openCount(pool), 2u);
    EXPECT_NE(acquire(pool), nullptr) << lastMessage();
    EXPECT_NE(acquire(pool), nullptr) << lastMessage();
    // One session from before the change and two after it make 3, the new maximum, so a fourth is
    // refused.
    EXPECT_EQ(acquire(pool), nullptr);
    EXPECT_EQ(busyCount(pool), 3u);
}

// Goes through homogeneous, heterogeneous and externally authenticated pools, each with its own
// rule about the user name and password given when acquiring.
TEST_F(ZelPoolTest, CredentialsFollowThePoolKind)
{
    zelPoolCreateParams params = poolParams(1, 2);
    zelPool *homogeneous = createPool(&params);
    ASSERT_NE(homogeneous, nullptr) << lastMessage();
    zelConn *conn = nullptr;
    // A user name without a password is taken as a request for proxy authentication.
    EXPECT_EQ(zelPool_acquireConnection(homogeneous, "scott", 5, nullptr, 0,
            nullptr, &conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1012: proxy authentication is not possible "
            "with homogeneous pools", "check proxy"));

    params.homogeneous = 0;
    zelPool *heterogeneous = createPool(&params);
    ASSERT_NE(heterogeneous, nullptr) << lastMessage();
    // A heterogeneous pool accepts credentials for each acquisition, so a wrong password is found
    // out here and not when the pool is created.
    EXPECT_EQ(zelPool_acquireConnection(heterogeneous, "zeladmin", 8,
            "wrong", 5, nullptr, &conn), -1);
    EXPECT_EQ(lastError().code, 1017);
    // The lengths 8 and 13 are written out and must change together with the two constants.
    ASSERT_EQ(zelPool_acquireConnection(heterogeneous,
            zelTestDatabase::adminUser, 8, zelTestDatabase::adminPassword,
            13, nullptr, &conn), 0) << lastMessage();
    // This connection did not come from the acquire helper, so it is added to the fixture's list
    // by hand.
    conns.push_back(conn);
    EXPECT_EQ(zelConn_ping(conn), 0);

    // Fresh parameters, so that the heterogeneous setting from above does not carry over.
    params = poolParams(1, 2);
    params.externalAuth = 1;
    // Called without credentials of its own, the helper supplies a name and password, which
    // external authentication forbids. The later call passes null for both.
    EXPECT_EQ(createPool(&params), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1032: user name and password cannot be set "
            "when using external authentication", "check mixed credentials"));
    database->control("external user scott");
    zelPool *external = createPool(&params, nullptr, nullptr);
    ASSERT_NE(external, nullptr) << lastMessage();
    // With external authentication the name would have to be written as [scott].
    EXPECT_EQ(zelPool_acquireConnection(external, "scott", 5, nullptr, 0,
            nullptr, &conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1069: proxy user name must be enclosed in []",
            "verify proxy user name with external auth"));
}

// Opening a connection with a pool in its parameters must amount to acquiring from that pool,
// including the busy count.
TEST_F(ZelPoolTest, ConnectionParamsCanNameThePool)
{
    zelPoolCreateParams params = poolParams(1, 1);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    zelConnCreateParams connParams = {};
    connParams.pool = pool;

    zelConn *conn = connect(nullptr, nullptr, &connParams);
    ASSERT_NE(conn, nullptr) << lastMessage();
    EXPECT_EQ(conn->pool, pool);
    EXPECT_EQ(busyCount(pool), 1u);
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), 0) << lastMessage();
}

// A pooled connection's session is the pool's: a session made elsewhere
// cannot take its place, on either way of acquiring.
TEST_F(ZelPoolTest, ExternalHandleIsRefusedWhenAcquiring)
{
    zelPoolCreateParams params = poolParams(1, 1);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    int notASession = 0;  // never read: the acquisition is refused first
    zelConnCreateParams connParams = {};
    connParams.externalHandle = &notASession;
    zelConn *conn = nullptr;

    EXPECT_EQ(zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0,
            &connParams, &conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1081: an external handle cannot be used "
            "when acquiring a connection from a session pool",
            "check external handle"));
    // The same parameters, external handle included, now go by the other way of acquiring.
    connParams.pool = pool;
    EXPECT_EQ(connect(nullptr, nullptr, &connParams), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1081:", "check external handle"));
    EXPECT_EQ(conn, nullptr);
    EXPECT_EQ(busyCount(pool), 0u);
    // Only the creator's reference is left: the refused attempts kept no hold on the pool.
    EXPECT_EQ(pool->header.refCount, 1u);
}

// Each call breaks one rule, and the error must name the parameter or handle at fault.
TEST_F(ZelPoolTest, BadArgumentsFailWithCatalogueErrors)
{
    zelPoolCreateParams params = poolParams(1, 1);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    zelConn *conn = nullptr;

    EXPECT_EQ(zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0,
            nullptr, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter conn cannot be a NULL "
            "pointer", "check parameter conn"));
    // A null text is accepted only with length 0; here the length is 3.
    EXPECT_EQ(zelPool_acquireConnection(pool, nullptr, 3, nullptr, 0,
            nullptr, &conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter userName",
            "check parameter userName"));
    EXPECT_EQ(zelPool_getOpenCount(pool, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter value",
            "check parameter value"));
    EXPECT_EQ(zelPool_getKivoMetadataCache(pool, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter enabled",
            "check parameter enabled"));
    // Both the handle and the output pointer are bad. The error names the handle, so that is
    // checked first.
    EXPECT_EQ(zelPool_getBusyCount(reinterpret_cast<zelPool *>(context),
            nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1002: invalid zelPool handle",
            "check main handle"));
    EXPECT_EQ(zelPool_create(context, nullptr, 0, nullptr, 0, nullptr, 0,
            nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter pool cannot be a NULL "
            "pointer", "check parameter pool"));
    EXPECT_EQ(zelPool_create(context, nullptr, 0, nullptr, 0, nullptr, 9,
            nullptr, nullptr, &pool), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter connectString",
            "check parameter connectString"));
}

// Changes settings on a pool that is already open, without closing or recreating it.
TEST_F(ZelPoolTest, SettingsChangeWhileThePoolRuns)
{
    zelPoolCreateParams params = poolParams(1, 1);
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    // Starts at a value that is neither off nor on, so the getter must really write its answer.
    int enabled = -1;

    EXPECT_EQ(zelPool_setTimeout(pool, 30), 0) << lastMessage();
    EXPECT_EQ(zelPool_setMaxSessionsPerShard(pool, 4), 0) << lastMessage();
    EXPECT_EQ(zelPool_setPingInterval(pool, -1), 0);
    // Read straight from the pool's atomic field, which shows that a negative interval is stored
    // as given.
    EXPECT_EQ(pool->pingInterval.load(), -1);
    EXPECT_EQ(zelPool_setKivoMetadataCache(pool, 1), 0) << lastMessage();
    EXPECT_EQ(zelPool_getKivoMetadataCache(pool, &enabled), 0);
    EXPECT_EQ(enabled, 1);
}

}  // namespace
