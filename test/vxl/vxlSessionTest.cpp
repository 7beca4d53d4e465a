// Sessions at work: their properties read back through SQL, session memory
// and context values, ping, transactions, breaks, time limits, sessions the
// server ends, and sharding keys.
#include "vxlDbTestSupport.h"

#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Drives sessions through the VXL calls and checks what both the caller and the SQL side see of
// them. Most tests get a session from connectAs, or from prepare and begin where something must be
// set in between, work through its svc handle and close it with end. An expected failure is read
// from the fixture's shared error handle before another call uses that handle. SQL that has to
// block runs through sqlElsewhere on a second thread, while the test's own thread breaks it, ends
// its session or commits what it waits for.
class VxlSessions : public VxlDbTest {
protected:
    // Fits only attributes four bytes wide: the call gets the address of a uint32_t and no length,
    // so a one-byte attribute needs its own reader, as inTransaction is. A failed read is reported
    // but does not stop the test.
    uint32_t number(void *handle, uint32_t type, uint32_t attribute)
    {
        uint32_t result = 0;
        EXPECT_EQ(VXLAttrGet(handle, type, &result, nullptr, attribute, error), VXL_SUCCESS);
        return result;
    }
    uint8_t inTransaction(const VxlTestSession &s)
    {
        // Neither 0 nor 1, so a call that reports success without writing the flag cannot pass for
        // an answer.
        uint8_t result = 9;
        EXPECT_EQ(VXLAttrGet(s.session, VXL_HTYPE_SESSION, &result, nullptr,
                             VXL_ATTR_TRANSACTION_IN_PROGRESS, error),
                  VXL_SUCCESS);
        return result;
    }
    void setNumber(void *handle, uint32_t type, uint32_t attribute, uint32_t value)
    {
        ASSERT_EQ(VXLAttrSet(handle, type, &value, 0, attribute, error), VXL_SUCCESS);
    }
    // Runs SQL on another thread; the code it fails with, 0 on success.
    std::future<int32_t> sqlElsewhere(VXLSvcCtx *svc, const std::string &text)
    {
        // The second thread gets an error handle of its own, because the test's thread goes on
        // using the shared one while the SQL runs.
        VXLError *own = alloc<VXLError>(VXL_HTYPE_ERROR);
        // The async policy starts the SQL at once; under the default policy it could be put off
        // until get, and a break would find nothing running. Capturing by value copies the text,
        // which may be a temporary that is gone before the thread reads it. The future waits for
        // its thread when destroyed, so callers must keep it in a variable.
        return std::async(std::launch::async, [=] {
            return vxlSql_execute(svc, own, text) == VXL_SUCCESS ? 0 : vxlTestError(own).code;
        });
    }
};

TEST_F(VxlSessions, PropertiesAreReadBackThroughSql)
{
    VxlTestSession s = prepare("scott", "tiger");
    // Driver name and edition are set between prepare and begin, the other properties on the
    // running session.
    setText(s.session, VXL_HTYPE_SESSION, VXL_ATTR_DRIVER_NAME, "Zelkit : 4.4.0-dev");
    setText(s.session, VXL_HTYPE_SESSION, VXL_ATTR_EDITION, "E1");
    ASSERT_EQ(begin(s), VXL_SUCCESS);
    struct Case {
        uint32_t attribute;
        const char *value;
        const char *name;
    } cases[] = {
        {VXL_ATTR_MODULE, "billing", "MODULE"},
        {VXL_ATTR_ACTION, "closing the month", "ACTION"},
        {VXL_ATTR_CLIENT_INFO, "desk 7", "CLIENT_INFO"},
        {VXL_ATTR_CLIENT_IDENTIFIER, "anna", "CLIENT_IDENTIFIER"},
        {VXL_ATTR_ECONTEXT_ID, "ecid-1", "ECID"},
        {VXL_ATTR_DBOP, "nightly", "DBOP"},
        {VXL_ATTR_CURRENT_SCHEMA, "HR", "CURRENT_SCHEMA"},
    };
    for (const Case &c : cases)
        setText(s.session, VXL_HTYPE_SESSION, c.attribute, c.value);
    for (const Case &c : cases)
        EXPECT_EQ(value(s.svc, std::string("select sys_context('USERENV', '") + c.name + "')"),
                  c.value);
    EXPECT_EQ(value(s.svc, "select sys_context('USERENV', 'CLIENT_DRIVER')"),
              "Zelkit : 4.4.0-dev");
    EXPECT_EQ(value(s.svc, "select sys_context('USERENV', 'CURRENT_EDITION_NAME')"), "E1");
    // An unknown name gives null rather than an error; coalesce turns that into a word, which an
    // empty string could not be mistaken for.
    EXPECT_EQ(value(s.svc, "select coalesce(sys_context('USERENV', 'NO_SUCH'), 'null')"), "null");
    const char *schema = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VXLAttrGet(s.session, VXL_HTYPE_SESSION, &schema, &length, VXL_ATTR_CURRENT_SCHEMA,
                         error),
              VXL_SUCCESS);
    EXPECT_EQ(std::string(schema, length), "HR");
    EXPECT_EQ(VXLAttrSet(s.session, VXL_HTYPE_SESSION, std::string(65, 'm').data(), 65,
                         VXL_ATTR_MODULE, error),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21611);
    end(s);
}

TEST_F(VxlSessions, ApplicationContextEntriesGoWithTheSession)
{
    VxlTestSession s = prepare("scott", "tiger");
    // The size is set first, since the list is read with room for two entries; position 3 is out
    // of range below and fails with 21612.
    setNumber(s.session, VXL_HTYPE_SESSION, VXL_ATTR_APP_CONTEXT_SIZE, 2);
    VXLParam *list = nullptr;
    ASSERT_EQ(VXLAttrGet(s.session, VXL_HTYPE_SESSION, &list, nullptr, VXL_ATTR_APP_CONTEXT_LIST,
                         error),
              VXL_SUCCESS);
    // Namespaces and names are matched without regard to case: Sales and SALES are one namespace,
    // Region is found as REGION and quota as Quota, which gives north/12 below.
    const char *entries[2][3] = {{"Sales", "Region", "north"}, {"SALES", "quota", "12"}};
    for (uint32_t i = 1; i <= 2; i++) {
        void *entry = nullptr;
        ASSERT_EQ(VXLParamGet(list, VXL_DTYPE_PARAM, error, &entry, i), VXL_SUCCESS);
        setText(entry, VXL_DTYPE_PARAM, VXL_ATTR_APP_CONTEXT_NAMESPACE, entries[i - 1][0]);
        setText(entry, VXL_DTYPE_PARAM, VXL_ATTR_APP_CONTEXT_NAME, entries[i - 1][1]);
        setText(entry, VXL_DTYPE_PARAM, VXL_ATTR_APP_CONTEXT_VALUE, entries[i - 1][2]);
        EXPECT_EQ(VXLDescriptorFree(entry, VXL_DTYPE_PARAM), VXL_INVALID_HANDLE); // the list's
    }
    void *none = nullptr;
    EXPECT_EQ(VXLParamGet(list, VXL_DTYPE_PARAM, error, &none, 3), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21612);
    ASSERT_EQ(begin(s), VXL_SUCCESS);
    EXPECT_EQ(value(s.svc, "select sys_context('sales', 'REGION') || '/' ||"
                           " sys_context('Sales', 'Quota')"),
              "north/12");
    end(s);
}

TEST_F(VxlSessions, SessionMemoryAndContextValuesBelongToTheSession)
{
    VxlTestSession s = connectAs("scott", "tiger");
    void *memory = nullptr;
    ASSERT_EQ(VXLMemoryAlloc(s.session, error, &memory, VXL_DURATION_SESSION, 24, 0), VXL_SUCCESS);
    std::memset(memory, 7, 24);
    const std::string key = "ZEL_LAST_TIME_USED";
    // The context keeps the pointer itself, not a copy of the 24 bytes: the value read back is the
    // same address. The memory must therefore stay allocated as long as the key refers to it.
    EXPECT_EQ(VXLContextSetValue(s.session, error, VXL_DURATION_SESSION, key.data(),
                                 vxlLength(key), memory),
              VXL_SUCCESS);
    void *found = nullptr;
    EXPECT_EQ(VXLContextGetValue(s.session, error, key.data(), vxlLength(key), &found),
              VXL_SUCCESS);
    EXPECT_EQ(found, memory);
    // A key that was not set is no error. The call succeeds and writes null over the address left
    // in found by the read before.
    EXPECT_EQ(VXLContextGetValue(s.session, error, "other", 5, &found), VXL_SUCCESS);
    EXPECT_EQ(found, nullptr);

    const std::string longKey(65, 'k');
    // Bad arguments by code: 11 and 12 are not accepted as durations (21608), a key of 0 or 65
    // bytes has a bad length (21609), and the address of a local variable did not come from
    // VXLMemoryAlloc (21610).
    struct Case {
        std::function<int()> call;
        int32_t code;
    } cases[] = {
        {[&] { return VXLContextSetValue(s.session, error, 11, "k", 1, memory); }, 21608},
        {[&] { return VXLContextSetValue(s.session, error, VXL_DURATION_SESSION, "k", 0, memory); },
         21609},
        {[&] { return VXLContextGetValue(s.session, error, longKey.data(), 65, &found); }, 21609},
        {[&] { return VXLMemoryAlloc(s.session, error, &found, 12, 8, 0); }, 21608},
        {[&] { return VXLMemoryFree(s.session, error, &found); }, 21610},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), VXL_ERROR);
        EXPECT_EQ(lastCode(), c.code);
    }
    // Storing null clears the key. It is done before the memory is freed, or the key would still
    // point at freed memory.
    EXPECT_EQ(VXLContextSetValue(s.session, error, VXL_DURATION_SESSION, key.data(),
                                 vxlLength(key), nullptr),
              VXL_SUCCESS);
    EXPECT_EQ(VXLContextGetValue(s.session, error, key.data(), vxlLength(key), &found),
              VXL_SUCCESS);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(VXLMemoryFree(s.session, error, memory), VXL_SUCCESS);
    // Memory still held when the session ends goes with it.
    ASSERT_EQ(VXLMemoryAlloc(s.session, error, &memory, VXL_DURATION_SESSION, 100, 0), VXL_SUCCESS);
    end(s);
    EXPECT_EQ(VXLMemoryAlloc(s.session, error, &memory, VXL_DURATION_SESSION, 1, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1012);
}

TEST_F(VxlSessions, CommitAndRollbackEndTheSessionsOwnTransaction)
{
    VxlTestSession writer = connectAs("scott", "tiger");
    VxlTestSession reader = connectAs("admin", "secret");
    inScottsSchema(reader);
    ASSERT_EQ(sql(writer.svc, "create table t(x)"), 0);
    // This commit separates the table from the rows: the flag starts at 0, and the rollback below
    // concerns only the insert of 1.
    EXPECT_EQ(VXLTransCommit(writer.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(inTransaction(writer), 0);
    EXPECT_EQ(sql(writer.svc, "insert into t values(1)"), 0);
    EXPECT_EQ(inTransaction(writer), 1);
    EXPECT_EQ(value(reader.svc, "select count(*) from t"), "0");
    EXPECT_EQ(VXLTransRollback(writer.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(inTransaction(writer), 0);
    EXPECT_EQ(sql(writer.svc, "insert into t values(2)"), 0);
    EXPECT_EQ(VXLTransCommit(writer.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(reader.svc, "select group_concat(x) from t"), "2");
    // Ending a session rolls back what it left.
    EXPECT_EQ(sql(writer.svc, "insert into t values(3)"), 0);
    end(writer);
    EXPECT_EQ(value(reader.svc, "select count(*) from t"), "1");
    // The mode is checked before the connection: 7 gives 21506 even on an ended session, while the
    // valid mode 0 gets as far as 21600.
    EXPECT_EQ(VXLTransCommit(writer.svc, error, 7), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21506);
    EXPECT_EQ(VXLTransCommit(writer.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21600); // detached
    end(reader);
}

TEST_F(VxlSessions, AWriterWaitsForAnotherUntilItCommits)
{
    VxlTestSession first = connectAs("scott", "tiger");
    VxlTestSession second = connectAs("admin", "secret");
    inScottsSchema(second);
    ASSERT_EQ(sql(first.svc, "create table t(x)"), 0);
    ASSERT_EQ(VXLTransCommit(first.svc, error, 0), VXL_SUCCESS);
    ASSERT_EQ(sql(first.svc, "insert into t values(1)"), 0);
    EXPECT_EQ(value(second.svc, "select count(*) from t"), "0"); // readers go on
    // The insert waits for the open transaction of first, so it needs another thread; on this one
    // the test would not reach the commit that frees it. Until get returns, second.svc is left to
    // that thread.
    auto blocked = sqlElsewhere(second.svc, "insert into t values(2)");
    // A timeout means the insert is still waiting after 100 ms. Once first commits, get gives 0,
    // because the waiting insert goes through rather than failing.
    EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(VXLTransCommit(first.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(blocked.get(), 0);
    EXPECT_EQ(VXLTransCommit(second.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(first.svc, "select count(*) from t"), "2");
    end(first);
    end(second);
}

TEST_F(VxlSessions, BreakStopsTheCallRunningOnAnotherThread)
{
    VxlTestSession s = connectAs("scott", "tiger");
    EXPECT_EQ(VXLBreak(s.svc, error), VXL_SUCCESS); // nothing runs: no effect
    auto start = std::chrono::steady_clock::now();
    auto running = sqlElsewhere(s.svc, "select vxl_test('sleep 10000')");
    // Gives the other thread time to enter the call. A break sent too early would have no effect,
    // like the first one above, and the sleep would run to its end.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(VXLBreak(s.svc, error), VXL_SUCCESS);
    EXPECT_EQ(running.get(), 1013);
    EXPECT_LT(vxlElapsedMs(start), 5000);
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_SUCCESS); // the session goes on
    end(s);
}

TEST_F(VxlSessions, CallsOverTheirTimeLimitFailWith3136)
{
    VxlTestSession s = connectAs("scott", "tiger");
    setNumber(s.svc, VXL_HTYPE_SVCCTX, VXL_ATTR_CALL_TIMEOUT, 200);
    EXPECT_EQ(number(s.svc, VXL_HTYPE_SVCCTX, VXL_ATTR_CALL_TIMEOUT), 200u);
    // Holds the ping back for longer than its limit, 5000 against 200. One ping uses the delay up,
    // as the ping further down succeeds although the limit still applies.
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "delay VXLPing 5000"), "");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(vxlTestError(error).message, "ZKV-03136: call exceeded its time limit of 200 ms");
    EXPECT_LT(vxlElapsedMs(start), 3000);
    start = std::chrono::steady_clock::now();
    // This recursion has no end of its own, so it takes the limit to stop it. The limit thus
    // covers statements at work as well as delayed calls, with the same code 3136.
    EXPECT_EQ(sql(s.svc, "with recursive n(i) as (select 1 union all select i + 1 from n)"
                         " select count(*) from n"),
              3136);
    EXPECT_LT(vxlElapsedMs(start), 3000);
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_SUCCESS);

    // The server's round-trip limit; with break-on-timeout off, the late
    // call also ends the session.
    setNumber(s.svc, VXL_HTYPE_SVCCTX, VXL_ATTR_CALL_TIMEOUT, 0);
    // The call limit has just been set back to 0, so the 100 ms of the server handle are what the
    // next ping runs into.
    setNumber(s.server, VXL_HTYPE_SERVER, VXL_ATTR_ROUND_TRIP_TIMEOUT, 100);
    uint8_t off = 0;
    ASSERT_EQ(VXLAttrSet(s.server, VXL_HTYPE_SERVER, &off, 1, VXL_ATTR_BREAK_ON_TIMEOUT, error),
              VXL_SUCCESS);
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "delay VXLPing 5000"), "");
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 3136);
    // The late ping itself reports 3136; the loss of the session shows on the call after it, as
    // 3113.
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 3113);
    end(s);
}

TEST_F(VxlSessions, ASessionTheServerEndsFailsItsCallsAndLosesItsWork)
{
    VxlTestSession victim = connectAs("scott", "tiger");
    VxlTestSession other = connectAs("admin", "secret");
    inScottsSchema(other);
    ASSERT_EQ(sql(victim.svc, "create table t(x)"), 0);
    ASSERT_EQ(VXLTransCommit(victim.svc, error, 0), VXL_SUCCESS);
    ASSERT_EQ(sql(victim.svc, "insert into t values(1)"), 0);
    auto running = sqlElsewhere(victim.svc, "select vxl_test('sleep 10000')");
    std::this_thread::sleep_for(100ms);
    // Sent from the test's thread while the other one is inside a call on the same svc. The call
    // that sees the session go fails with 3113, the ping after it with 3114.
    EXPECT_EQ(control(victim.svc, VXL_HTYPE_SVCCTX, "end session"), "");
    EXPECT_EQ(running.get(), 3113);
    EXPECT_EQ(number(victim.server, VXL_HTYPE_SERVER, VXL_ATTR_SERVER_STATUS),
              uint32_t{VXL_SERVER_NOT_CONNECTED});
    EXPECT_EQ(VXLPing(victim.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 3114);
    // The insert was rolled back and its lock given up.
    EXPECT_EQ(value(other.svc, "select count(*) from t"), "0");
    EXPECT_EQ(sql(other.svc, "insert into t values(2)"), 0);
    EXPECT_EQ(VXLTransCommit(other.svc, error, 0), VXL_SUCCESS);
    end(victim); // ending it locally still works
    end(other);
}

TEST_F(VxlSessions, SqlOfTheSessionCanEndItForItsNextCall)
{
    VxlTestSession s = connectAs("scott", "tiger");
    // The statement that asks for the end still succeeds and returns an empty value. The code it
    // names, 28, is reported by the next call, and the ping after that gets 3114.
    EXPECT_EQ(value(s.svc, "select vxl_test('end session 28')"), "");
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 28);
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 3114);
    end(s);
}

TEST_F(VxlSessions, PingAndStatementCacheSize)
{
    VxlTestSession cached = connectAs("scott", "tiger", VXL_AUTH_STMT_CACHE);
    VxlTestSession plain = connectAs("scott", "tiger");
    EXPECT_EQ(number(cached.svc, VXL_HTYPE_SVCCTX, VXL_ATTR_STMT_CACHE_SIZE), 20u);
    EXPECT_EQ(number(plain.svc, VXL_HTYPE_SVCCTX, VXL_ATTR_STMT_CACHE_SIZE), 0u);
    setNumber(plain.svc, VXL_HTYPE_SVCCTX, VXL_ATTR_STMT_CACHE_SIZE, 40);
    EXPECT_EQ(number(plain.svc, VXL_HTYPE_SVCCTX, VXL_ATTR_STMT_CACHE_SIZE), 40u);
    EXPECT_EQ(control(plain.svc, VXL_HTYPE_SVCCTX, "reset counts"), "");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(VXLPing(plain.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLPing(cached.svc, error, 0), VXL_SUCCESS);
    // Three pings of plain and one of cached make 4: the count covers both sessions, although it
    // was reset through plain alone.
    EXPECT_EQ(control(plain.server, VXL_HTYPE_SERVER, "count VXLPing"), "4");
    EXPECT_EQ(VXLPing(plain.svc, error, 1), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21506);
    VXLEnv *environment = nullptr;
    EXPECT_EQ(VXLAttrGet(plain.svc, VXL_HTYPE_SVCCTX, &environment, nullptr, VXL_ATTR_ENV, error),
              VXL_SUCCESS);
    EXPECT_EQ(environment, env);
    end(cached);
    end(plain);
}

TEST_F(VxlSessions, ShardingKeysTravelWithTheSession)
{
    void *key = nullptr, *super = nullptr, *stamp = nullptr;
    ASSERT_EQ(VXLDescriptorAlloc(env, &key, VXL_DTYPE_SHARDING_KEY, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLDescriptorAlloc(env, &super, VXL_DTYPE_SHARDING_KEY, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLDescriptorAlloc(env, &stamp, VXL_DTYPE_TIMESTAMP, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLDateTimeConstruct(env, error, static_cast<VXLDateTime *>(stamp), 2024, 2, 29, 13,
                                   14, 15, 500, nullptr, 0),
              VXL_SUCCESS);
    auto *k = static_cast<VXLShardingKey *>(key);
    const uint8_t date[7] = {120, 124, 2, 29, 14, 15, 16};
    const uint8_t numberBytes[VXL_NUMBER_SIZE] = {2, 0xC1, 0x02};
    EXPECT_EQ(VXLShardingKeyColumnAdd(k, error, "ab", 2, VXL_TYPE_VARCHAR, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLShardingKeyColumnAdd(k, error, numberBytes, VXL_NUMBER_SIZE, VXL_TYPE_NUMBER, 0),
              VXL_SUCCESS);
    EXPECT_EQ(VXLShardingKeyColumnAdd(k, error, date, 7, VXL_TYPE_DATE, 0), VXL_SUCCESS);
    // A timestamp is passed as its descriptor with length 0, where the other columns pass bytes
    // and their count.
    EXPECT_EQ(VXLShardingKeyColumnAdd(k, error, stamp, 0, VXL_TYPE_TIMESTAMP, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLShardingKeyColumnAdd(static_cast<VXLShardingKey *>(super), error, "\x01\x00", 2,
                                      VXL_TYPE_RAW, 0),
              VXL_SUCCESS);
    // Type 2 is not accepted (21613), six bytes are too few for a date and the single byte 0x30 is
    // no number (21614), and plain date bytes are no timestamp descriptor (21502). A refused
    // column leaves the key as it was: its text below lists just the four good ones.
    struct Refused {
        const void *value;
        uint32_t length;
        uint16_t type;
        int32_t code;
    } refused[] = {
        {"x", 1, 2, 21613},         {date, 6, VXL_TYPE_DATE, 21614},
        {"\x30", 1, VXL_TYPE_NUMBER, 21614}, {date, 7, VXL_TYPE_TIMESTAMP, 21502},
    };
    for (const Refused &r : refused) {
        EXPECT_EQ(VXLShardingKeyColumnAdd(k, error, r.value, r.length, r.type, 0), VXL_ERROR);
        EXPECT_EQ(lastCode(), r.code);
    }

    VXLSession *auth = alloc<VXLSession>(VXL_HTYPE_SESSION);
    setText(auth, VXL_HTYPE_SESSION, VXL_ATTR_USERNAME, "scott");
    setText(auth, VXL_HTYPE_SESSION, VXL_ATTR_PASSWORD, "tiger");
    ASSERT_EQ(VXLAttrSet(auth, VXL_HTYPE_SESSION, key, 0, VXL_ATTR_SHARDING_KEY, error),
              VXL_SUCCESS);
    ASSERT_EQ(VXLAttrSet(auth, VXL_HTYPE_SESSION, super, 0, VXL_ATTR_SUPER_SHARDING_KEY, error),
              VXL_SUCCESS);
    VXLSvcCtx *svc = nullptr;
    ASSERT_EQ(VXLSessionGet(env, error, &svc, auth, connect.data(), vxlLength(connect), nullptr, 0,
                            nullptr, nullptr, nullptr, VXL_SGET_STMT_CACHE),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    // Columns read as type:value in the order added, with bytes in hex: ab gives 1:6162, and the
    // date's 120, 124, 2, 29, 14, 15, 16 give 787c021d0e0f10. Of the number only the first three
    // bytes appear, the rest being zero filling.
    EXPECT_EQ(control(svc, VXL_HTYPE_SVCCTX, "sharding key"),
              "1:6162, 6:02c102, 12:787c021d0e0f10, 187:2024-02-29 13:14:15.000000500");
    EXPECT_EQ(control(svc, VXL_HTYPE_SVCCTX, "super sharding key"), "23:0100");
    EXPECT_EQ(VXLHandleFree(svc, VXL_HTYPE_SVCCTX), VXL_INVALID_HANDLE); // the library's
    EXPECT_EQ(VXLSessionRelease(svc, error, nullptr, 0, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLPing(svc, error, 0), VXL_INVALID_HANDLE); // gone with the release
}

} // namespace
