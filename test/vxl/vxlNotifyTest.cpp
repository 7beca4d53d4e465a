// Subscriptions of the database-change namespace: registration, what a
// commit notifies, and what it never does.
#include "vxlNotifyTestSupport.h"

#include <algorithm>
#include <set>

namespace {

class NotifyTest : public VxlNotifyTest {
protected:
    void SetUp() override
    {
        VxlNotifyTest::SetUp();
        run("create table t (x number, y varchar2(20))");
        run("create table u (x number)");
    }

    // The rowids of t's rows whose x is in the list, as queries give them.
    std::set<std::string> rowidsOf(const std::string &where)
    {
        std::vector<std::string> all = rows("select rowid from t where " + where);
        return {all.begin(), all.end()};
    }

    static std::set<std::string> rowidsIn(const VxlNotifiedTable &table)
    {
        std::set<std::string> out;
        for (const VxlNotifiedRow &row : table.rows)
            out.insert(row.rowid);
        return out;
    }
};

TEST_F(NotifyTest, CommitReportsTheTableItsOperationsAndRowids)
{
    VxlCollector collector(env);
    VXLSubscription *subscription =
        subscribe(collector, [&](VXLSubscription *h) { set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, 1); });
    uint64_t regId = 0;
    ASSERT_EQ(VXLAttrGet(subscription, VXL_HTYPE_SUBSCRIPTION, &regId, nullptr,
                         VXL_ATTR_SUBSCR_CQ_REGID, error),
              VXL_SUCCESS);
    EXPECT_NE(regId, 0u);
    ASSERT_EQ(registerQuery(subscription, "select x from t where y = 'nothing'"), 0) << message;

    change(other, "insert into t values (1, 'a')");
    change(other, "insert into t values (2, 'b')");
    change(other, "insert into u values (3)"); // not registered: not reported
    commit(other);
    std::set<std::string> inserted = rowidsOf("x in (1, 2)"), updated = rowidsOf("x = 1");
    committed("update t set y = 'c' where x = 1");
    committed("delete from t where x = 2");

    std::vector<VxlNotified> got = collector.wait(3);
    ASSERT_EQ(got.size(), 3u);
    for (const VxlNotified &n : got) {
        EXPECT_EQ(n.event, uint32_t(VXL_EVENT_OBJCHANGE));
        EXPECT_EQ(n.database, connect);
        EXPECT_GT(n.xidLength, 0u);
        ASSERT_EQ(n.tables.size(), 1u);
        EXPECT_EQ(n.tables[0].name, "SCOTT.T");
    }
    EXPECT_EQ(got[0].tables[0].operations, uint32_t(VXL_OPCODE_INSERT));
    ASSERT_EQ(got[0].tables[0].rows.size(), 2u);
    EXPECT_EQ(rowidsIn(got[0].tables[0]), inserted);
    EXPECT_EQ(got[1].tables[0].operations, uint32_t(VXL_OPCODE_UPDATE));
    ASSERT_EQ(got[1].tables[0].rows.size(), 1u);
    EXPECT_EQ(got[1].tables[0].rows[0].operation, uint32_t(VXL_OPCODE_UPDATE));
    EXPECT_EQ(rowidsIn(got[1].tables[0]), updated);
    EXPECT_EQ(got[2].tables[0].operations, uint32_t(VXL_OPCODE_DELETE));
    EXPECT_EQ(got[2].tables[0].rows.size(), 1u);
    EXPECT_EQ(VXLSubscriptionUnRegister(s.svc, subscription, error, 0), VXL_SUCCESS);
}

// A rollback, also one of a transaction that changed rows of the table
// before, reports nothing: the commit after it is the first notification.
TEST_F(NotifyTest, RolledBackWorkIsNeverReported)
{
    VxlCollector collector(env);
    VXLSubscription *subscription =
        subscribe(collector, [&](VXLSubscription *h) { set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, 1); });
    ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
    change(other, "insert into t values (1, 'gone')");
    ASSERT_EQ(VXLTransRollback(other.svc, error, 0), VXL_SUCCESS);
    committed("insert into t values (2, 'kept')");
    std::vector<VxlNotified> got = collector.wait(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].tables.size(), 1u);
    EXPECT_EQ(rowidsIn(got[0].tables[0]), rowidsOf("x = 2"));
}

// What a table change says of its rows: the rowids only when asked for, and
// only up to the limit; the operations the subscription reports.
TEST_F(NotifyTest, RowsAndOperationsAsAskedFor)
{
    struct Case {
        const char *what;
        uint8_t rowids;
        uint32_t operations;
        int doublings;       // 2^doublings rows inserted, then deleted
        uint32_t expected;   // operations of the one notification
        size_t expectedRows; // rows it lists
    } cases[] = {
        {"no rowids: all rows", 0, 0, 1, VXL_OPCODE_INSERT | VXL_OPCODE_DELETE | VXL_OPCODE_ALLROWS, 0},
        {"rowids", 1, 0, 1, VXL_OPCODE_INSERT | VXL_OPCODE_DELETE, 4},
        {"past the limit", 1, 0, 10, VXL_OPCODE_INSERT | VXL_OPCODE_DELETE | VXL_OPCODE_ALLROWS, 0},
        {"deletes only", 1, VXL_OPCODE_DELETE, 1, VXL_OPCODE_DELETE, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VxlCollector collector(env);
        VXLSubscription *subscription = subscribe(collector, [&](VXLSubscription *h) {
            set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, c.rowids);
            set<uint32_t>(h, VXL_ATTR_CHNF_OPERATIONS, c.operations);
        });
        ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
        change(other, "insert into t values (1, 'r')");
        for (int i = 0; i < c.doublings; i++)
            change(other, "insert into t select x + (select count(*) from t), y from t");
        change(other, "delete from t");
        commit(other);
        std::vector<VxlNotified> got = collector.wait(1);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].tables.size(), 1u);
        EXPECT_EQ(got[0].tables[0].operations, c.expected);
        EXPECT_EQ(got[0].tables[0].rows.size(), c.expectedRows);
        EXPECT_EQ(got[0].tables[0].hasRows, !(c.expected & VXL_OPCODE_ALLROWS));
        EXPECT_EQ(VXLHandleFree(subscription, VXL_HTYPE_SUBSCRIPTION), VXL_SUCCESS);
    }
}

TEST_F(NotifyTest, RegistrationNeedsEventsModeACallbackAndAQuery)
{
    VXLEnv *plain = nullptr;
    ASSERT_EQ(VXLEnvNlsCreate(&plain, VXL_MODE_THREADED, nullptr, nullptr, nullptr, nullptr, 0,
                              nullptr, 0, 0),
              VXL_SUCCESS);
    void *handle = nullptr;
    ASSERT_EQ(VXLHandleAlloc(plain, &handle, VXL_HTYPE_SUBSCRIPTION, 0, nullptr), VXL_SUCCESS);
    auto *withoutEvents = static_cast<VXLSubscription *>(handle);
    VxlCollector collector(env);
    EXPECT_EQ(VXLAttrSet(withoutEvents, VXL_HTYPE_SUBSCRIPTION,
                         reinterpret_cast<void *>(&VxlCollector::callback), 0,
                         VXL_ATTR_SUBSCR_CALLBACK, error),
              VXL_SUCCESS);
    EXPECT_EQ(VXLSubscriptionRegister(s.svc, &withoutEvents, 1, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24900);
    VXLHandleFree(plain, VXL_HTYPE_ENV);

    VXLSubscription *noCallback = alloc<VXLSubscription>(VXL_HTYPE_SUBSCRIPTION);
    EXPECT_EQ(VXLSubscriptionRegister(s.svc, &noCallback, 1, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24904);
    EXPECT_EQ(VXLSubscriptionUnRegister(s.svc, noCallback, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24902);
    EXPECT_EQ(registerQuery(noCallback, "select * from t"), 24902);

    VXLSubscription *subscription = subscribe(collector);
    uint32_t qos = VXL_SUBSCR_QOS_RELIABLE;
    EXPECT_EQ(VXLAttrSet(subscription, VXL_HTYPE_SUBSCRIPTION, &qos, 0, VXL_ATTR_SUBSCR_QOSFLAGS,
                         error),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 24901);
    EXPECT_EQ(VXLSubscriptionRegister(s.svc, &subscription, 1, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24901);
    uint32_t bad = 7;
    EXPECT_EQ(VXLAttrSet(noCallback, VXL_HTYPE_SUBSCRIPTION, &bad, 0, VXL_ATTR_SUBSCR_NAMESPACE,
                         error),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 24903);
}

// With purge on notification the registration ends with its first
// notification: a second commit is reported to the other subscription only.
TEST_F(NotifyTest, PurgeOnNotificationDeliversExactlyOne)
{
    VxlCollector once(env), always(env);
    VXLSubscription *purged = subscribe(once, [&](VXLSubscription *h) {
        set<uint32_t>(h, VXL_ATTR_SUBSCR_QOSFLAGS, VXL_SUBSCR_QOS_PURGE_ON_NTFN);
    });
    VXLSubscription *kept = subscribe(always);
    ASSERT_EQ(registerQuery(purged, "select * from t"), 0) << message;
    ASSERT_EQ(registerQuery(kept, "select * from t"), 0) << message;
    committed("insert into t values (1, 'a')");
    committed("insert into t values (2, 'b')");
    ASSERT_EQ(always.wait(2).size(), 2u);
    EXPECT_EQ(once.received().size(), 1u);
    // It can be registered again once it ended.
    EXPECT_EQ(VXLSubscriptionRegister(s.svc, &purged, 1, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
}

TEST_F(NotifyTest, TimeoutEndsTheRegistrationWithADeregistration)
{
    VxlCollector collector(env);
    subscribe(collector, [&](VXLSubscription *h) { set<uint32_t>(h, VXL_ATTR_SUBSCR_TIMEOUT, 1); });
    std::vector<VxlNotified> got = collector.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, uint32_t(VXL_EVENT_DEREG));
    EXPECT_TRUE(got[0].tables.empty());
}

} // namespace
