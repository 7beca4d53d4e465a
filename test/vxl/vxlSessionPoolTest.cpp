// Session pools: limits and counts, get modes, tags, what a pooled session
// keeps, heterogeneous and proxy requests, timeouts, destruction, and many
// threads at once.
#include "vxlDbTestSupport.h"

#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The tests share one pool handle and one pool name. create() fills both; get() finds the pool by
// name, while reconfigure(), count() and the setters go through the handle, so the two can refer
// to different pools once a test swaps the handle.
class VxlPools : public VxlDbTest {
protected:
    // Returns the result code instead of asserting, so tests can provoke refusals. The handle is
    // allocated on the first call and reused afterwards: a second call meets the pool that is
    // already there, and a call after a destroy builds a new pool on the old handle.
    int create(uint32_t min, uint32_t max, uint32_t increment,
               uint32_t mode = VXL_SPC_HOMOGENEOUS | VXL_SPC_STMT_CACHE,
               const std::string &user = "scott", const std::string &password = "tiger")
    {
        if (!pool)
            pool = alloc<VXLSessionPool>(VXL_HTYPE_SESSION_POOL);
        const char *text = nullptr;
        uint32_t length = 0;
        int result = VXLSessionPoolCreate(env, error, pool, &text, &length, connect.data(),
                                          vxlLength(connect), min, max, increment, user.data(),
                                          vxlLength(user), password.data(), vxlLength(password),
                                          mode);
        // A refused create leaves the earlier name in place, so gets after it still reach the pool
        // that was made before.
        if (result == VXL_SUCCESS)
            name.assign(text, length);
        return result;
    }
    // Changes the limits of the pool already on the handle. Connect string and credentials are
    // passed as null because VXL_SPC_REINITIALIZE works on the existing pool; the name is not
    // asked for again and stays as create() stored it.
    int reconfigure(uint32_t min, uint32_t max, uint32_t increment)
    {
        return VXLSessionPoolCreate(env, error, pool, nullptr, nullptr, nullptr, 0, min, max,
                                    increment, nullptr, 0, nullptr, 0, VXL_SPC_REINITIALIZE);
    }

    // Outcome of one get. A code of 0 means success; after a failure the tag stays empty and found
    // stays false.
    struct Got {
        VXLSvcCtx *svc = nullptr;
        int32_t code = 0;
        std::string tag;
        bool found = false;
    };
    // A failure comes back as a code in the result and does not fail the test by itself. Callers
    // on another thread pass their own error handle in "on", since the fixture's handle is in use
    // by the main thread.
    Got get(const std::string &tag = "", uint32_t mode = 0, VXLSession *auth = nullptr,
            VXLError *on = nullptr)
    {
        VXLError *err = on ? on : error;
        Got got;
        const char *outTag = nullptr;
        uint32_t outLength = 0;
        // Starts at a value that is neither yes nor no, so found becomes true only when the call
        // itself writes 1.
        int32_t found = -1;
        if (VXLSessionGet(env, err, &got.svc, auth, name.data(), vxlLength(name), tag.data(),
                          vxlLength(tag), &outTag, &outLength, &found,
                          mode | VXL_SGET_POOL) != VXL_SUCCESS) {
            got.code = vxlTestError(err).code;
            return got;
        }
        got.tag.assign(outTag, outLength);
        got.found = found == 1;
        return got;
    }
    // Expects success; tests that want a refusal call VXLSessionRelease directly. An empty tag
    // without VXL_SREL_RETAG does not clear the session's tag: TagsPickSessions releases a tagged
    // session this way and finds it by its tag afterwards.
    void release(VXLSvcCtx *svc, const std::string &tag = "", uint32_t mode = 0,
                 VXLError *on = nullptr)
    {
        VXLError *err = on ? on : error;
        EXPECT_EQ(VXLSessionRelease(svc, err, tag.data(), vxlLength(tag), mode), VXL_SUCCESS)
            << vxlTestError(err).message;
    }
    uint32_t count(uint32_t attribute)
    {
        // No test expects 99, so a call that leaves the value unwritten cannot pass for a real
        // count of 0.
        uint32_t value = 99;
        EXPECT_EQ(VXLAttrGet(pool, VXL_HTYPE_SESSION_POOL, &value, nullptr, attribute, error),
                  VXL_SUCCESS);
        return value;
    }
    uint32_t busy() { return count(VXL_ATTR_POOL_BUSY_COUNT); }
    uint32_t open() { return count(VXL_ATTR_POOL_OPEN_COUNT); }
    // An ASSERT in a helper leaves the helper alone, not the test: after a failed set the test is
    // marked failed but runs on with the old value.
    void setNumber(uint32_t attribute, uint32_t value)
    {
        ASSERT_EQ(VXLAttrSet(pool, VXL_HTYPE_SESSION_POOL, &value, 0, attribute, error),
                  VXL_SUCCESS);
    }
    // The mode is a single byte and is passed with size 1, so it cannot go through setNumber(),
    // which hands over a 32-bit value.
    void setGetMode(uint8_t mode)
    {
        ASSERT_EQ(VXLAttrSet(pool, VXL_HTYPE_SESSION_POOL, &mode, 1, VXL_ATTR_POOL_GET_MODE, error),
                  VXL_SUCCESS);
    }
    // Builds a handle that merely carries credentials for a get; it is not logged on here. An
    // empty password is still set, which the proxy test uses to name a user without proving it.
    VXLSession *auth(const std::string &user, const std::string &password)
    {
        VXLSession *handle = alloc<VXLSession>(VXL_HTYPE_SESSION);
        setText(handle, VXL_HTYPE_SESSION, VXL_ATTR_USERNAME, user);
        setText(handle, VXL_HTYPE_SESSION, VXL_ATTR_PASSWORD, password);
        return handle;
    }
    // Tells whether two gets were served by the same server session. It runs a query, so the id
    // must be read while the session is alive and held.
    std::string sessionId(VXLSvcCtx *svc)
    {
        return value(svc, "select sys_context('USERENV', 'SID')");
    }

    // Setting this back to null makes the next create() allocate a second handle.
    VXLSessionPool *pool = nullptr;
    std::string name;
};

TEST_F(VxlPools, TheMinimumIsOpenedAndCountsFollowGetsReleasesAndChanges)
{
    // A maximum of 0, and a minimum above the maximum. Neither refusal leaves a pool behind, as
    // the valid create on the same handle then succeeds.
    struct Limits {
        uint32_t min, max;
    } wrong[] = {{0, 0}, {3, 2}};
    for (const Limits &l : wrong) {
        EXPECT_EQ(create(l.min, l.max, 1), VXL_ERROR);
        EXPECT_EQ(lastCode(), 24406);
    }
    ASSERT_EQ(create(2, 4, 1), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(name.rfind("vxlpool-", 0), 0u);
    // The handle already has a live pool, and without VXL_SPC_REINITIALIZE it is not replaced.
    EXPECT_EQ(create(2, 4, 1), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24409);
    EXPECT_EQ(open(), 2u);
    EXPECT_EQ(busy(), 0u);
    std::vector<VXLSvcCtx *> held;
    // The two sessions opened at the start serve the first two gets; the third finds none idle and
    // opens one more, giving 3 open.
    for (int i = 0; i < 3; i++)
        held.push_back(get().svc);
    EXPECT_EQ(busy(), 3u);
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(value(held[0], "select sys_context('USERENV', 'SESSION_USER')"), "SCOTT");
    for (VXLSvcCtx *svc : held)
        release(svc);
    EXPECT_EQ(busy(), 0u);
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(reconfigure(1, 2, 1), VXL_SUCCESS);
    EXPECT_EQ(open(), 2u); // idle sessions above the new maximum go
    // Raising the minimum from 1 to 3 opens the missing session during the call, without waiting
    // for a get.
    EXPECT_EQ(reconfigure(3, 4, 1), VXL_SUCCESS);
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(reconfigure(5, 4, 1), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24406);
}

TEST_F(VxlPools, TheIncrementOpensSeveralSessionsAtOnce)
{
    // With a minimum of 0 nothing is opened up front. The first get then opens 3 and hands out one
    // of them, leaving 2 idle.
    ASSERT_EQ(create(0, 5, 3), VXL_SUCCESS);
    EXPECT_EQ(open(), 0u);
    Got first = get();
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(busy(), 1u);
    release(first.svc);
}

TEST_F(VxlPools, GetModesDecideWhatAFullPoolDoes)
{
    ASSERT_EQ(create(1, 1, 1), VXL_SUCCESS);
    // Holding the single permitted session makes the pool full for the gets that follow.
    Got held = get();
    ASSERT_EQ(held.code, 0);

    setGetMode(VXL_POOL_GET_NOWAIT);
    EXPECT_EQ(get().code, 24402);

    setGetMode(VXL_POOL_GET_TIMED_WAIT);
    setNumber(VXL_ATTR_POOL_WAIT_TIMEOUT, 150);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get().code, 24403);
    // The wait is set to 150 ms; the bound is 10 ms lower to leave room for timer rounding.
    EXPECT_GE(vxlElapsedMs(start), 140);

    setGetMode(VXL_POOL_GET_WAIT);
    // The waiting get runs on another thread while this one uses the fixture's error handle for
    // the release, so it needs a handle of its own.
    VXLError *other = alloc<VXLError>(VXL_HTYPE_ERROR);
    auto waiting = std::async(std::launch::async, [&] { return get("", 0, nullptr, other); });
    // Still waiting after 100 ms shows that the get is blocked. It has to be released from this
    // thread, because the session it waits for is held here.
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    release(held.svc);
    Got woken = waiting.get();
    ASSERT_EQ(woken.code, 0);
    // The waiter received the returned session; no second one was opened for it.
    EXPECT_EQ(open(), 1u);

    // Forcing opens a session beyond the maximum of 1, so 2 are open and busy until the forced one
    // is released.
    setGetMode(VXL_POOL_GET_FORCE);
    Got forced = get();
    ASSERT_EQ(forced.code, 0);
    EXPECT_EQ(open(), 2u);
    EXPECT_EQ(busy(), 2u);
    release(forced.svc);
    EXPECT_EQ(open(), 1u); // more than the maximum: it goes when it comes back
    release(woken.svc);
    EXPECT_EQ(busy(), 0u);
}

TEST_F(VxlPools, TagsPickSessions)
{
    ASSERT_EQ(create(0, 4, 1), VXL_SUCCESS);
    Got a = get();
    std::string idA = sessionId(a.svc);
    release(a.svc, "lang=fr;tz=utc", VXL_SREL_RETAG);
    Got plain = get(); // no tag asked for: the tagged one may serve, untagged first
    EXPECT_EQ(plain.tag, "lang=fr;tz=utc");
    release(plain.svc);

    Got exact = get("lang=fr;tz=utc");
    EXPECT_TRUE(exact.found);
    EXPECT_EQ(sessionId(exact.svc), idA);
    release(exact.svc);

    // The one idle session has another tag, so a new session without a tag is opened rather than
    // the mismatched one handed over.
    Got other = get("lang=de");
    EXPECT_FALSE(other.found);
    EXPECT_EQ(other.tag, "");
    EXPECT_NE(sessionId(other.svc), idA);
    // The session of the previous get is still held, which leaves the tagged one as the idle
    // candidate. It is accepted despite the mismatch: found is false, and the returned tag says
    // what the session really carries.
    Got any = get("lang=de", VXL_SGET_MATCH_ANY_TAG);
    EXPECT_FALSE(any.found);
    EXPECT_EQ(any.tag, "lang=fr;tz=utc");
    release(any.svc, "tz=utc;lang=fr", VXL_SREL_RETAG | VXL_SREL_MULTI_PROPERTY_TAG);
    release(other.svc);

    Got reordered = get("tz=utc;lang=fr", VXL_SGET_MULTI_PROPERTY_TAG);
    EXPECT_TRUE(reordered.found);
    EXPECT_EQ(sessionId(reordered.svc), idA);
    release(reordered.svc, "", VXL_SREL_RETAG); // untagged again
    // The empty retag removed the tag, so the old tag no longer matches. The get still delivers a
    // session, with found false.
    Got again = get("lang=fr;tz=utc");
    EXPECT_FALSE(again.found);
    release(again.svc);
}

TEST_F(VxlPools, APooledSessionKeepsItsContextValuesUntilItIsDropped)
{
    ASSERT_EQ(create(0, 2, 1), VXL_SUCCESS);
    const std::string key = "ZEL_LAST_TIME_USED";
    // Gives the session handle together with the value stored under the key; a null value means
    // nothing is stored in that session.
    auto stored = [&](VXLSvcCtx *svc) {
        VXLSession *session = nullptr;
        EXPECT_EQ(VXLAttrGet(svc, VXL_HTYPE_SVCCTX, &session, nullptr, VXL_ATTR_SESSION, error),
                  VXL_SUCCESS);
        void *value = nullptr;
        EXPECT_EQ(VXLContextGetValue(session, error, key.data(), vxlLength(key), &value),
                  VXL_SUCCESS);
        return std::make_pair(session, value);
    };
    Got first = get();
    auto [session, nothing] = stored(first.svc);
    EXPECT_EQ(nothing, nullptr);
    void *memory = nullptr;
    // Allocated for the session's duration, so the memory belongs to the session and the test does
    // not free it. Only its address is compared later.
    ASSERT_EQ(VXLMemoryAlloc(session, error, &memory, VXL_DURATION_SESSION, 8, 0), VXL_SUCCESS);
    ASSERT_EQ(VXLContextSetValue(session, error, VXL_DURATION_SESSION, key.data(),
                                 vxlLength(key), memory),
              VXL_SUCCESS);
    release(first.svc);
    // One session is open and idle, so this get reuses it, and the same pointer shows that the
    // value survived the release.
    Got second = get();
    EXPECT_EQ(stored(second.svc).second, memory);
    // Dropping closes the session instead of returning it. The count falls to 0, and the next get
    // has to open a session that knows nothing of the key.
    release(second.svc, "", VXL_SREL_DROP);
    EXPECT_EQ(open(), 0u);
    Got third = get();
    EXPECT_EQ(stored(third.svc).second, nullptr);
    release(third.svc);
}

TEST_F(VxlPools, EndedSessionsAreDroppedAndNotHandedOutAgain)
{
    ASSERT_EQ(create(1, 1, 1), VXL_SUCCESS);
    Got first = get();
    std::string id = sessionId(first.svc);
    EXPECT_EQ(control(first.svc, VXL_HTYPE_SVCCTX, "end session"), "");
    EXPECT_EQ(VXLPing(first.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 3113);
    // Releasing a session that has already ended succeeds. As the maximum is 1, the next get can
    // work only if the dead session no longer takes up the place.
    release(first.svc);
    Got second = get();
    ASSERT_EQ(second.code, 0);
    EXPECT_NE(sessionId(second.svc), id);
    EXPECT_EQ(VXLPing(second.svc, error, 0), VXL_SUCCESS);
    release(second.svc);

    // A release the server refuses leaves the session with its holder.
    Got third = get();
    // Makes the next release fail with 3114. It works once: the same release succeeds below, and
    // the session counts as busy until then.
    EXPECT_EQ(control(third.svc, VXL_HTYPE_SVCCTX, "fail VXLSessionRelease 3114"), "");
    EXPECT_EQ(VXLSessionRelease(third.svc, error, nullptr, 0, 0), VXL_ERROR);
    EXPECT_EQ(busy(), 1u);
    release(third.svc);
    EXPECT_EQ(busy(), 0u);
}

TEST_F(VxlPools, DestroyRefusesBusySessionsUnlessForced)
{
    ASSERT_EQ(create(2, 3, 1), VXL_SUCCESS);
    Got held = get();
    ASSERT_EQ(sql(held.svc, "create table t(x)"), 0);
    // The refusal changes nothing: the held session stays busy and the pool goes on serving gets.
    EXPECT_EQ(VXLSessionPoolDestroy(pool, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24404);
    Got more = get(); // still usable
    EXPECT_EQ(more.code, 0);
    release(more.svc);
    EXPECT_EQ(VXLSessionPoolDestroy(pool, error, VXL_SPD_FORCE), VXL_SUCCESS);
    // the session in use is ended, its handles stay for its holder's release
    EXPECT_EQ(VXLPing(held.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 3113);
    // The release succeeds even though the pool is gone, and it ends the handle's life: the ping
    // after it reports an invalid handle instead of a lost connection.
    EXPECT_EQ(VXLSessionRelease(held.svc, error, nullptr, 0, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLPing(held.svc, error, 0), VXL_INVALID_HANDLE);
    // The name no longer leads to a pool, and the handle has none to destroy, which gives two
    // different codes.
    EXPECT_EQ(get().code, 24401);
    EXPECT_EQ(VXLSessionPoolDestroy(pool, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24408);
    ASSERT_EQ(create(1, 1, 1), VXL_SUCCESS); // the handle makes a new pool
    EXPECT_EQ(open(), 1u);
}

TEST_F(VxlPools, HeterogeneousRequestsBringTheirOwnCredentials)
{
    // Without VXL_SPC_HOMOGENEOUS and with an empty user, the minimum of 1 cannot be met at
    // creation.
    ASSERT_EQ(create(1, 4, 1, VXL_SPC_STMT_CACHE, "", ""), VXL_SUCCESS);
    EXPECT_EQ(open(), 0u); // no credentials of its own to open sessions with
    EXPECT_EQ(get().code, 1017);
    Got scott = get("", 0, auth("scott", "tiger"));
    ASSERT_EQ(scott.code, 0);
    EXPECT_EQ(value(scott.svc, "select sys_context('USERENV', 'SESSION_USER')"), "SCOTT");
    std::string id = sessionId(scott.svc);
    release(scott.svc);
    EXPECT_EQ(get("", 0, auth("scott", "lion")).code, 1017); // an idle session is no excuse
    // The user name matches regardless of case, so the idle session opened for "scott" is reused.
    Got again = get("", 0, auth("SCOTT", "tiger"));
    EXPECT_EQ(sessionId(again.svc), id);
    // The scott session is still held here, so this opens a second one with its own user and
    // privilege.
    Got admin = get("", VXL_SGET_SYSDBA, auth("admin", "secret"));
    ASSERT_EQ(admin.code, 0);
    EXPECT_EQ(value(admin.svc, "select sys_context('USERENV', 'ISDBA')"), "TRUE");
    release(again.svc);
    release(admin.svc);
    EXPECT_EQ(get("", VXL_SGET_EXTERNAL).code, 1004);

    // Despite the variable's name, this keeps the handle of the pool whose requests bring
    // credentials. Clearing the member makes create() allocate another handle, and create() also
    // replaces the name, so the get below asks the new pool, which refuses credentials that are
    // not its own.
    VXLSessionPool *homogeneous = pool;
    pool = nullptr;
    ASSERT_EQ(create(0, 1, 1), VXL_SUCCESS);
    EXPECT_EQ(get("", 0, auth("admin", "secret")).code, 24407);
    pool = homogeneous;
}

TEST_F(VxlPools, APoolOutlivesARehashOfItsUserButNotANewPassword)
{
    // The pool keeps no password: it opens sessions on the proof it made,
    // which a re-hash at another logon keeps and a new password ends.
    ASSERT_EQ(create(0, 4, 1), VXL_SUCCESS);
    Got before = get();
    ASSERT_EQ(before.code, 0);
    // Dropping the session empties the pool, so the get after the re-hash has to log on anew and
    // cannot pass by reusing an old session.
    release(before.svc, "", VXL_SREL_DROP);
    // Has to be in force before the standalone logon, because that logon does the re-hash.
    ScopedSetting iterations("VXL_PASSWORD_ITERATIONS", "2500");
    VxlTestSession standalone = connectAs("scott", "tiger"); // re-hashes at 2500
    Got after = get();
    ASSERT_EQ(after.code, 0) << vxlTestError(error).message;
    release(after.svc, "", VXL_SREL_DROP);
    EXPECT_EQ(sql(standalone.svc, "select 1"), 0);
    VxlTestSession dba = connectAs("admin", "secret");
    EXPECT_EQ(sql(dba.svc, "alter user scott identified by lion"), 0);
    // The pool is empty again after the last drop, so this get must log on and meets the changed
    // password.
    EXPECT_EQ(get().code, 1017);
    end(dba);
    end(standalone);
}

TEST_F(VxlPools, ProxyRequestsNeedTheUsersConsent)
{
    // The pool logs on as admin; a proxy request then asks for a session as another user through
    // that account.
    ASSERT_EQ(create(0, 2, 1, VXL_SPC_STMT_CACHE, "admin", "secret"), VXL_SUCCESS);
    VXLSession *asScott = auth("scott", "");
    EXPECT_EQ(get("", VXL_SGET_PROXY, asScott).code, 28150);
    EXPECT_EQ(get("", 0, asScott).code, 1017); // no password and no proxy mode
    VxlTestSession scott = connectAs("scott", "tiger");
    // The user cannot grant this on his own session; the admin session, taken with the pool's own
    // credentials, can.
    EXPECT_EQ(sql(scott.svc, "alter user scott grant connect through admin"), 1031);
    Got admin = get();
    EXPECT_EQ(sql(admin.svc, "alter user scott grant connect through admin"), 0);
    release(admin.svc);
    // The same handle that was refused with 28150 now works, since nothing but the grant has
    // changed.
    Got proxied = get("", VXL_SGET_PROXY, asScott);
    ASSERT_EQ(proxied.code, 0) << vxlTestError(error).message;
    EXPECT_EQ(value(proxied.svc, "select sys_context('USERENV','SESSION_USER') || '/' ||"
                                 " sys_context('USERENV','PROXY_USER')"),
              "SCOTT/ADMIN");
    release(proxied.svc);
    end(scott);
}

TEST_F(VxlPools, IdleTimeoutAndLifetimeCloseSessions)
{
    ASSERT_EQ(create(1, 3, 1), VXL_SUCCESS);
    std::vector<VXLSvcCtx *> held;
    // Holding three at once grows the pool to its maximum; releasing one before taking the next
    // would have reused a single session.
    for (int i = 0; i < 3; i++)
        held.push_back(get().svc);
    for (VXLSvcCtx *svc : held)
        release(svc);
    EXPECT_EQ(open(), 3u);
    setNumber(VXL_ATTR_POOL_TIMEOUT, 1);
    // Slightly longer than the timeout of one second, so the idle sessions have expired by the
    // time the count is read.
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(open(), 1u); // down to the minimum
    // Back to 0, so that the rest of the test turns on the lifetime setting.
    setNumber(VXL_ATTR_POOL_TIMEOUT, 0);

    setNumber(VXL_ATTR_POOL_MAX_LIFETIME, 1);
    Got old = get();
    std::string id = sessionId(old.svc);
    // The session outlives its limit while it is held. That does not end it for the holder, whose
    // release succeeds, but the next get receives another one.
    std::this_thread::sleep_for(1100ms);
    release(old.svc);
    Got young = get();
    EXPECT_NE(sessionId(young.svc), id);
    release(young.svc);
}

// The pool looks for expired sessions only when one may have expired: these
// are the moments it must not miss.
TEST_F(VxlPools, SessionsThatExpireWhileIdleAreNeverHandedOut)
{
    // ended by the server while idle in the pool
    ASSERT_EQ(create(1, 2, 1), VXL_SUCCESS);
    Got first = get();
    std::string id = sessionId(first.svc);
    release(first.svc);
    // The service handle still reaches the session after its release, which lets the test end it
    // while it lies idle in the pool.
    EXPECT_EQ(control(first.svc, VXL_HTYPE_SVCCTX, "end session"), "");
    // The dead session is not counted, and the count is 0 despite the minimum of 1; the next get
    // opens a replacement.
    EXPECT_EQ(open(), 0u);
    Got second = get();
    ASSERT_EQ(second.code, 0);
    EXPECT_NE(sessionId(second.svc), id);
    release(second.svc);

    // past the idle timeout while the pool was at its minimum, then the
    // minimum drops, or the pool grows above it
    ASSERT_EQ(reconfigure(2, 3, 1), VXL_SUCCESS);
    setNumber(VXL_ATTR_POOL_TIMEOUT, 1);
    EXPECT_EQ(open(), 2u);
    // Both sessions are now past the timeout, but the minimum of 2 keeps them.
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(open(), 2u);
    // Lowering the minimum lets one expired session go at once, with no further second of waiting.
    ASSERT_EQ(reconfigure(1, 3, 1), VXL_SUCCESS);
    EXPECT_EQ(open(), 1u);
    std::this_thread::sleep_for(1100ms);
    // A request for another connection class cannot use the idle session, so the pool has to grow.
    // That puts the expired session above the minimum of 1 and it is closed: the count is 1, the
    // new session alone. The text after the expectation is printed on failure.
    VXLSession *otherClass = alloc<VXLSession>(VXL_HTYPE_SESSION);
    setText(otherClass, VXL_HTYPE_SESSION, VXL_ATTR_CONNECTION_CLASS, "B");
    Got grown = get("", 0, otherClass);
    ASSERT_EQ(grown.code, 0);
    EXPECT_EQ(open(), 1u) << "the idle session past its timeout stays";
    release(grown.svc);
}

TEST_F(VxlPools, ClassesPurityAndShardLimitDecideWhatCanBeReused)
{
    ASSERT_EQ(create(0, 4, 1), VXL_SUCCESS);
    VXLSession *classA = alloc<VXLSession>(VXL_HTYPE_SESSION);
    setText(classA, VXL_HTYPE_SESSION, VXL_ATTR_CONNECTION_CLASS, "A");
    // Purity "new" demands a session that nobody has used, even when idle ones would fit.
    VXLSession *fresh = alloc<VXLSession>(VXL_HTYPE_SESSION);
    uint32_t purity = VXL_PURITY_NEW;
    ASSERT_EQ(VXLAttrSet(fresh, VXL_HTYPE_SESSION, &purity, 0, VXL_ATTR_PURITY, error),
              VXL_SUCCESS);
    Got a = get("", 0, classA);
    std::string id = sessionId(a.svc);
    EXPECT_EQ(value(a.svc, "select sys_context('USERENV', 'CONNECTION_CLASS')"), "A");
    release(a.svc);
    // A request without a class does not receive the idle session of class A, which stays
    // available for the next request that names A.
    Got other = get();
    EXPECT_NE(sessionId(other.svc), id);
    release(other.svc);
    Got sameClass = get("", 0, classA);
    EXPECT_EQ(sessionId(sameClass.svc), id);
    release(sameClass.svc);
    Got brandNew = get("", 0, fresh);
    EXPECT_NE(sessionId(brandNew.svc), id);
    release(brandNew.svc);

    // Lowering the limit per shard closes idle sessions over it, here from three down to one at
    // most.
    setNumber(VXL_ATTR_POOL_MAX_PER_SHARD, 1);
    setNumber(VXL_ATTR_POOL_STMT_CACHE_SIZE, 33);
    setGetMode(VXL_POOL_GET_NOWAIT);
    EXPECT_LE(open(), 1u); // the single shard holds one session now
    // The shard may hold a single session, so an idle one has to give way to the new one asked
    // for. The session also takes the statement cache size set on the pool just before.
    Got only = get("", 0, fresh);
    ASSERT_EQ(only.code, 0);
    uint32_t cache = 0;
    EXPECT_EQ(VXLAttrGet(only.svc, VXL_HTYPE_SVCCTX, &cache, nullptr, VXL_ATTR_STMT_CACHE_SIZE,
                         error),
              VXL_SUCCESS);
    EXPECT_EQ(cache, 33u);
    // The pool's maximum is 4, yet the limit per shard already makes it full; the no-wait mode
    // turns that into an immediate refusal.
    EXPECT_EQ(get().code, 24402);
    release(only.svc);
}

TEST_F(VxlPools, CallsWithWrongArgumentsFail)
{
    ASSERT_EQ(create(0, 1, 1), VXL_SUCCESS);
    VXLSvcCtx *svc = nullptr;
    // A well-formed name that belongs to no pool. The outputs for tag and found may be null.
    EXPECT_EQ(VXLSessionGet(env, error, &svc, nullptr, "vxlpool-0", 9, nullptr, 0, nullptr,
                            nullptr, nullptr, VXL_SGET_POOL),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 24401);
    // A null tag with a length of 3 contradicts itself and is refused; a null tag with length 0 is
    // accepted as no tag.
    EXPECT_EQ(VXLSessionGet(env, error, &svc, nullptr, name.data(), vxlLength(name), nullptr, 3,
                            nullptr, nullptr, nullptr, VXL_SGET_POOL),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);
    EXPECT_EQ(VXLSessionGet(env, error, &svc, nullptr, name.data(), vxlLength(name), nullptr, 0,
                            nullptr, nullptr, nullptr, 0x8000),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21506);
    VxlTestSession standalone = connectAs("scott", "tiger");
    // A session that came from an ordinary logon cannot be given back to a pool.
    EXPECT_EQ(VXLSessionRelease(standalone.svc, error, nullptr, 0, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24410);
    end(standalone);
    // The connect string is wrong as well, but the error reported is that the handle already has a
    // pool.
    EXPECT_EQ(VXLSessionPoolCreate(env, error, pool, nullptr, nullptr, "nosuch", 6, 0, 1, 1,
                                   "scott", 5, "tiger", 5, VXL_SPC_STMT_CACHE),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 24409);
}

TEST_F(VxlPools, FreeingTheEnvironmentTakesThePoolWithItsSessions)
{
    ASSERT_EQ(create(2, 3, 1), VXL_SUCCESS);
    Got held = get();
    ASSERT_EQ(sql(held.svc, "create table t(x)"), 0);
    // TearDown frees the environment with a session still handed out and
    // its transaction open; the database can be dropped after it.
}

// Sixteen threads take sessions and give them back for a few seconds; no
// call fails, and the pool ends as it began: nothing busy, within limits.
TEST_F(VxlPools, ManyThreadsShareThePool)
{
    // Sixteen threads compete for at most four sessions. No get mode is set, so the test also
    // relies on the default making a get wait, not fail, when the pool is full.
    constexpr int THREADS = 16;
    constexpr uint32_t MIN = 2, MAX = 4;
    ASSERT_EQ(create(MIN, MAX, 1), VXL_SUCCESS);
    ASSERT_EQ(busy(), 0u);
    ASSERT_EQ(open(), MIN);
    {
        // The table is created and committed on a separate session before the threads start, so
        // every pooled session can see it.
        VxlTestSession setup = connectAs("scott", "tiger");
        ASSERT_EQ(sql(setup.svc, "create table hits(thread, n)"), 0);
        ASSERT_EQ(VXLTransCommit(setup.svc, error, 0), VXL_SUCCESS);
        end(setup);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        // One error handle per thread, allocated here on the main thread, keeps the threads from
        // overwriting each other's errors.
        VXLError *own = alloc<VXLError>(VXL_HTYPE_ERROR);
        // The thread number and error handle are copied because they change with the loop. The
        // rest is captured by reference, which holds because the threads are joined before those
        // variables go out of scope.
        threads.emplace_back([&, t, own] {
            for (int n = 0; !stop; n++) {
                // Asking for the tag every third round and retagging on odd rounds mixes the
                // cases: round 0 asks and does not retag, round 1 retags without asking, round 3
                // does both.
                Got got = get(n % 3 == 0 ? "odd" : "", 0, nullptr, own);
                if (got.code) {
                    failures++;
                    continue;
                }
                std::string insert =
                    "insert into hits values(" + std::to_string(t) + ", " + std::to_string(n) + ")";
                // Stops at the first step that fails, so a bad round adds one failure however many
                // steps were left.
                bool ok = VXLPing(got.svc, own, 0) == VXL_SUCCESS &&
                          vxlSql_execute(got.svc, own, insert) == VXL_SUCCESS &&
                          VXLTransCommit(got.svc, own, 0) == VXL_SUCCESS &&
                          VXLSessionRelease(got.svc, own, "odd", 3,
                                            n % 2 ? VXL_SREL_RETAG : 0) == VXL_SUCCESS;
                failures += ok ? 0 : 1;
                rounds++;
            }
        });
    }
    std::this_thread::sleep_for(3s);
    // A thread checks the flag between rounds, so a round in progress still commits and releases
    // before its thread can be joined.
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(rounds.load(), THREADS);
    EXPECT_EQ(busy(), 0u);
    EXPECT_GE(open(), MIN);
    EXPECT_LE(open(), MAX);
    Got check = get();
    // A good round commits exactly one row, so the row count must equal the rounds; a difference
    // would mean a lost or repeated insert.
    EXPECT_EQ(value(check.svc, "select count(*) from hits"), std::to_string(rounds.load()));
    release(check.svc);
}

TEST_F(VxlPools, TestControlsCanRefuseChangingARunningPool)
{
    ASSERT_EQ(create(1, 2, 1), VXL_SUCCESS);
    uint32_t timeout = 30;
    // Arms a failure with code 1234 for the next VXLAttrSet on this database. It is used up by one
    // call, so the identical call after it succeeds.
    EXPECT_EQ(control(env, VXL_HTYPE_ENV, "database " + connect + " fail VXLAttrSet 1234"), "");
    EXPECT_EQ(VXLAttrSet(pool, VXL_HTYPE_SESSION_POOL, &timeout, 0, VXL_ATTR_POOL_TIMEOUT, error),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 1234);
    EXPECT_EQ(VXLAttrSet(pool, VXL_HTYPE_SESSION_POOL, &timeout, 0, VXL_ATTR_POOL_TIMEOUT, error),
              VXL_SUCCESS);
    // Starts at 0, so the 30 compared below must have come from the pool.
    uint32_t readBack = 0;
    EXPECT_EQ(VXLAttrGet(pool, VXL_HTYPE_SESSION_POOL, &readBack, nullptr, VXL_ATTR_POOL_TIMEOUT,
                         error),
              VXL_SUCCESS);
    EXPECT_EQ(readBack, 30u);
    EXPECT_EQ(VXLSessionPoolDestroy(pool, error, VXL_SPD_FORCE), VXL_SUCCESS);
}

} // namespace
