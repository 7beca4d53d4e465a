// Subscriptions of the database-change namespace: registration, what a
// commit notifies, and what it never does.
#include "vxlNotifyTestSupport.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

// Registers queries on a subscription, commits changes on a second session and compares what the
// collector received with what the commits did. Callbacks arrive asynchronously, so the tests call
// the collector's wait with the number of notifications they expect before looking at them. SetUp
// makes the table t, which most tests watch, and u, whose changes serve as ones that must not be
// reported. Where a collector lives for one loop round, its subscription is freed before the round
// ends.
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

    // A set ignores order but also swallows duplicates, so tests that care about the number of
    // rows check rows.size() as well.
    static std::set<std::string> rowidsIn(const VxlNotifiedTable &table)
    {
        std::set<std::string> out;
        for (const VxlNotifiedRow &row : table.rows)
            out.insert(row.rowid);
        return out;
    }
};

// Follows one subscription through an insert, an update and a delete, each in its own commit, and
// expects one notification for each commit, in commit order.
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
    // The condition matches none of the rows used below, and still all three commits are reported:
    // without the query-change setting a registration covers the table and not the query's result.
    ASSERT_EQ(registerQuery(subscription, "select x from t where y = 'nothing'"), 0) << message;

    change(other, "insert into t values (1, 'a')");
    change(other, "insert into t values (2, 'b')");
    change(other, "insert into u values (3)"); // not registered: not reported
    commit(other);
    // The rowids are read while both rows exist, because the row with x = 2 is deleted two lines
    // further on. The update changes only y, so the rowid found by x = 1 stays the right one to
    // compare with.
    std::set<std::string> inserted = rowidsOf("x in (1, 2)"), updated = rowidsOf("x = 1");
    committed("update t set y = 'c' where x = 1");
    committed("delete from t where x = 2");

    std::vector<VxlNotified> got = collector.wait(3);
    ASSERT_EQ(got.size(), 3u);
    for (const VxlNotified &n : got) {
        EXPECT_EQ(n.event, uint32_t(VXL_EVENT_OBJCHANGE));
        EXPECT_EQ(n.database, connect);
        EXPECT_GT(n.xidLength, 0u);
        // An ASSERT, because the checks below index tables[0]. The size of 1 also shows that the
        // insert into u, made in the same transaction as the first two rows, was left out.
        ASSERT_EQ(n.tables.size(), 1u);
        EXPECT_EQ(n.tables[0].name, "SCOTT.T");
    }
    EXPECT_EQ(got[0].tables[0].operations, uint32_t(VXL_OPCODE_INSERT));
    // Two insert statements in one transaction give one notification with two rows.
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
// before, reports nothing: the commit after it is the first notification,
// and it lists only the row that stayed.
TEST_F(NotifyTest, RolledBackWorkIsNeverReported)
{
    VxlCollector collector(env);
    VXLSubscription *subscription =
        subscribe(collector, [&](VXLSubscription *h) { set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, 1); });
    ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
    change(other, "insert into t values (1, 'gone')");
    ASSERT_EQ(VXLTransRollback(other.svc, error, 0), VXL_SUCCESS);
    // Undone within the transaction that commits: a statement that failed
    // (a value too long for its column) and a block that failed.
    for (const char *failing :
         {"insert into t values (3, 'a value much too long for its column')",
          "begin insert into t values (4, 'block'); raise_application_error(-20001, 'no'); end;"}) {
        VXLStmt *stmt = nullptr;
        ASSERT_EQ(VXLStmtPrepare2(other.svc, &stmt, error, failing, vxlLength(failing), nullptr, 0,
                                  VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS);
        // The failed statement leaves the transaction on this session open, so any change it had
        // wrongly left recorded would go out with the commit below.
        EXPECT_EQ(VXLStmtExecute(other.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_ERROR)
            << failing;
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
    }
    committed("insert into t values (2, 'kept')");
    std::vector<VxlNotified> got = collector.wait(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].tables.size(), 1u);
    // A leftover entry with the same rowid as the kept row would vanish in the set compared below;
    // the plain count catches it.
    EXPECT_EQ(got[0].tables[0].rows.size(), 1u); // the rolled-back rows' ids come again
    EXPECT_EQ(rowidsIn(got[0].tables[0]), rowidsOf("x = 2"));
}

// What a table change says of its rows: the rowids only when asked for, and
// only up to the limit; the operations the subscription reports.
TEST_F(NotifyTest, RowsAndOperationsAsAskedFor)
{
    // With doublings 1 the table grows to 2 rows and then loses them: 2 inserts and 2 deletes make
    // 4 listed rows, or 2 when only deletes are reported. With 10 it is 1024 rows each way, 2048
    // changes, and past the limit the list is dropped entirely and ALLROWS is set. An operations
    // value of 0 filters nothing out.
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
        // Each pass adds as many rows as there are, and adding the count keeps x unique: 1 becomes
        // 1, 2 and then 1 to 4. This relies on t being empty at the start of a round.
        for (int i = 0; i < c.doublings; i++)
            change(other, "insert into t select x + (select count(*) from t), y from t");
        // Deleting before the commit puts both operations into one notification, and it leaves t
        // empty for the next case.
        change(other, "delete from t");
        commit(other);
        std::vector<VxlNotified> got = collector.wait(1);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].tables.size(), 1u);
        EXPECT_EQ(got[0].tables[0].operations, c.expected);
        EXPECT_EQ(got[0].tables[0].rows.size(), c.expectedRows);
        EXPECT_EQ(got[0].tables[0].hasRows, !(c.expected & VXL_OPCODE_ALLROWS));
        // The subscription reports to this round's collector, so it has to end before the
        // collector goes out of scope.
        EXPECT_EQ(VXLHandleFree(subscription, VXL_HTYPE_SUBSCRIPTION), VXL_SUCCESS);
    }
}

// Statements that change a table as a whole report it without rows.
TEST_F(NotifyTest, TruncateAlterAndDropReportTheWholeTable)
{
    VxlCollector collector(env);
    VXLSubscription *subscription =
        subscribe(collector, [&](VXLSubscription *h) { set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, 1); });
    ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
    committed("insert into t values (1, 'a')");
    // No commit follows these three statements: each is expected to be reported by itself, which
    // with the insert makes four notifications. The insert was committed first and so stays
    // separate from the truncate.
    change(other, "truncate table t");
    change(other, "alter table t add (z number)");
    change(other, "drop table t");
    std::vector<VxlNotified> got = collector.wait(4);
    ASSERT_EQ(got.size(), 4u);
    // A truncate has no operation of its own here: it is reported as a delete of all rows.
    uint32_t expected[] = {VXL_OPCODE_INSERT, VXL_OPCODE_DELETE | VXL_OPCODE_ALLROWS,
                           VXL_OPCODE_ALTER | VXL_OPCODE_ALLROWS,
                           VXL_OPCODE_DROP | VXL_OPCODE_ALLROWS};
    // Rowids were asked for, yet only the insert, at index 0, comes with a row list.
    for (size_t i = 0; i < 4; i++) {
        ASSERT_EQ(got[i].tables.size(), 1u) << i;
        EXPECT_EQ(got[i].tables[0].operations, expected[i]) << i;
        EXPECT_EQ(got[i].tables[0].hasRows, i == 0) << i;
    }
}

// A subscription reports only tables its user may read: a grant revoked
// after the registration ends the reports of that table.
TEST_F(NotifyTest, OnlyTablesTheUserMayStillRead)
{
    VxlTestSession admin = connectAs("admin", "secret");
    ASSERT_EQ(userSql(admin.svc, "create table g (x number)"), 0);
    ASSERT_EQ(userSql(admin.svc, "grant select on g to scott"), 0) << vxlTestError(error).message;
    VxlCollector collector(env);
    VXLSubscription *subscription = subscribe(collector);
    // Both queries are registered while the grant still holds, so this registration succeeds and
    // the later revoke has to be noticed when a commit is reported.
    ASSERT_EQ(registerQuery(subscription, "select * from admin.g"), 0) << message;
    ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
    ASSERT_EQ(userSql(admin.svc, "revoke select on g from scott"), 0);
    change(admin, "insert into g values (1)");
    commit(admin);
    // The commit on t comes after the one on g and acts as a marker: had g been reported, ADMIN.G
    // would be expected first in the list, and the name check would fail.
    change(admin, "insert into scott.t values (1, 'a')");
    commit(admin);
    std::vector<VxlNotified> got = collector.wait(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].tables.size(), 1u);
    EXPECT_EQ(got[0].tables[0].name, "SCOTT.T");
    end(admin);
}

TEST_F(NotifyTest, ShutdownAndStartupAreReported)
{
    VxlCollector collector(env);
    // No query is registered: shutdown and startup concern the database as a whole and reach a
    // subscription without any table.
    subscribe(collector);
    VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSDBA);
    // The two shutdown calls together are expected to give one SHUTDOWN event, and the startup the
    // second notification. The registration therefore has to last through the shutdown.
    ASSERT_EQ(VXLDBShutdown(dba.svc, error, nullptr, VXL_DBSHUTDOWN_DEFAULT), VXL_SUCCESS);
    ASSERT_EQ(VXLDBShutdown(dba.svc, error, nullptr, VXL_DBSHUTDOWN_FINAL), VXL_SUCCESS);
    ASSERT_EQ(VXLDBStartup(dba.svc, error, nullptr, 0, 0), VXL_SUCCESS);
    std::vector<VxlNotified> got = collector.wait(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event, uint32_t(VXL_EVENT_SHUTDOWN));
    EXPECT_EQ(got[1].event, uint32_t(VXL_EVENT_STARTUP));
    EXPECT_EQ(got[1].database, connect);
    end(dba);
}

// Takes away one precondition at a time and checks the code for each. The last code is read right
// after each failing call, since they all share one error handle.
TEST_F(NotifyTest, RegistrationNeedsEventsModeACallbackAndAQuery)
{
    // This environment lacks VXL_MODE_EVENTS. The handle still gets a callback, so that the
    // missing mode is the only reason left for the refusal and 24900 is not mixed up with 24904.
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

    // This handle never becomes registered. Registering it fails for want of a callback, and both
    // unregistering it and attaching a query then fail with 24902.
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
    // The handle is already registered by subscribe, so registering it a second time is refused,
    // with the same code as the flag above.
    EXPECT_EQ(VXLSubscriptionRegister(s.svc, &subscription, 1, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24901);
    uint32_t bad = 7;
    // Tried on the handle that was never registered, so that an existing registration cannot be
    // what makes the call fail.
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
    // Waiting until the other subscription has both notifications shows that the second commit was
    // processed before the purged one is counted. Counting at once could find 1 merely because the
    // second was still on its way.
    ASSERT_EQ(always.wait(2).size(), 2u);
    EXPECT_EQ(once.received().size(), 1u);
    // It can be registered again once it ended.
    EXPECT_EQ(VXLSubscriptionRegister(s.svc, &purged, 1, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
}

TEST_F(NotifyTest, TimeoutEndsTheRegistrationWithADeregistration)
{
    VxlCollector collector(env);
    // No query is registered and nothing is committed, so the one event can only come from the
    // timeout.
    subscribe(collector, [&](VXLSubscription *h) { set<uint32_t>(h, VXL_ATTR_SUBSCR_TIMEOUT, 1); });
    std::vector<VxlNotified> got = collector.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, uint32_t(VXL_EVENT_DEREG));
    EXPECT_TRUE(got[0].tables.empty());
}

} // namespace

namespace {

// Query change: a notification only when the registered query's result
// may have changed, naming the query and the table.
TEST_F(NotifyTest, QueryChangeOnlyWhenTheResultCanHaveChanged)
{
    VxlCollector collector(env);
    VXLSubscription *subscription = subscribe(collector, [&](VXLSubscription *h) {
        set<uint32_t>(h, VXL_ATTR_SUBSCR_CQ_QOSFLAGS, VXL_SUBSCR_CQ_QOS_QUERY);
        set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, 1);
    });
    // Committed before the query is registered, so that the update below has a row to work on
    // without the insert itself being reported.
    run("insert into t values (1, 'small')");
    run("commit");
    VXLStmt *stmt = prepared("select y from t where x > :limit");
    // The bound value is part of what is registered: the result is the rows with x above 10. The
    // variable is bound by address and must keep its value until the execute.
    int32_t limit = 10;
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(stmt, &bind, error, 1, &limit, sizeof limit, VXL_TYPE_INTEGER, nullptr,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLAttrSet(stmt, VXL_HTYPE_STMT, subscription, 0, VXL_ATTR_CHNF_REGHANDLE, error),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);

    // Checked against x > 10: 5 is not in the result, the row with x = 1 is outside it before and
    // after its update, and u is not in the query. Only 20 enters the result, so four commits give
    // one notification.
    committed("insert into t values (5, 'below the limit')");
    committed("update t set y = 'still small' where x = 1");
    committed("insert into u values (50)");
    committed("insert into t values (20, 'above')");
    std::vector<VxlNotified> got = collector.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, uint32_t(VXL_EVENT_QUERYCHANGE));
    ASSERT_EQ(got[0].queries.size(), 1u);
    EXPECT_NE(got[0].queries[0].id, 0u);
    // In a query change the tables are found under the query they affect, not in the
    // notification's own table list.
    ASSERT_EQ(got[0].queries[0].tables.size(), 1u);
    EXPECT_EQ(got[0].queries[0].tables[0].name, "SCOTT.T");
    EXPECT_EQ(rowidsIn(got[0].queries[0].tables[0]), rowidsOf("x = 20"));
    // The one notification came from the last commit: nothing is pending.
    committed("delete from t where x = 20");
    // The deleted row leaves the result, which counts as a change too. wait returns everything
    // received so far, so a total of 2 means the three commits without effect never produced
    // anything.
    EXPECT_EQ(collector.wait(2).size(), 2u);
}

// Time groups: the commits of one interval come as one notification, all
// of them (summary) or the last one.
TEST_F(NotifyTest, TimeGroupingSummaryOrLast)
{
    for (uint8_t type : {VXL_SUBSCR_GROUPING_TYPE_SUMMARY, VXL_SUBSCR_GROUPING_TYPE_LAST}) {
        SCOPED_TRACE(int(type));
        VxlCollector collector(env);
        VXLSubscription *subscription = subscribe(collector, [&](VXLSubscription *h) {
            set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, 1);
            set<uint8_t>(h, VXL_ATTR_SUBSCR_NTFN_GROUPING_CLASS, VXL_SUBSCR_GROUPING_CLASS_TIME);
            // Grouping by time with the value 1: the insert and the delete below have to fall into
            // the same interval to come as one notification.
            set<uint32_t>(h, VXL_ATTR_SUBSCR_NTFN_GROUPING_VALUE, 1);
            set<uint8_t>(h, VXL_ATTR_SUBSCR_NTFN_GROUPING_TYPE, type);
        });
        ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
        committed("insert into t values (1, 'a')");
        committed("delete from t");
        std::vector<VxlNotified> got = collector.wait(1);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].tables.size(), 1u);
        bool summary = type == VXL_SUBSCR_GROUPING_TYPE_SUMMARY;
        // The summary merges both commits: insert and delete, with 1 + 1 = 2 rows. The last one
        // alone is the delete with its 1 row.
        EXPECT_EQ(got[0].tables[0].operations,
                  summary ? uint32_t(VXL_OPCODE_INSERT | VXL_OPCODE_DELETE)
                          : uint32_t(VXL_OPCODE_DELETE));
        EXPECT_EQ(got[0].tables[0].rows.size(), summary ? 2u : 1u);
        EXPECT_EQ(VXLHandleFree(subscription, VXL_HTYPE_SUBSCRIPTION), VXL_SUCCESS);
    }
}

// Unregistering while commits are being delivered: it returns only once no
// callback runs, and none runs after it.
TEST_F(NotifyTest, UnregisterWhileNotificationsArrive)
{
    // Atomic because the callback runs on the delivery thread while the test thread reads and sets
    // the flags.
    std::atomic<bool> inCallback{false}, afterUnregister{false};
    std::atomic<int> lateCallbacks{0};
    for (int round = 0; round < 5; round++) {
        VxlCollector collector(env);
        // The sleep keeps each callback running for a while, which makes it likely that the
        // unregister below meets one in progress. A callback that starts after the unregister
        // returned is counted as late.
        collector.during = [&] {
            inCallback = true;
            if (afterUnregister)
                lateCallbacks++;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            inCallback = false;
        };
        VXLSubscription *subscription = subscribe(collector);
        ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
        // Cleared for the new round before its first commit; left set from the round before, it
        // would make this round's regular callbacks count as late.
        afterUnregister = false;
        // Five commits, of which only the first notification is waited for, so up to four can
        // still be pending or running when the registration is ended.
        for (int i = 0; i < 5; i++)
            committed("insert into t values (" + std::to_string(i) + ", 'x')");
        collector.wait(1);
        ASSERT_EQ(VXLSubscriptionUnRegister(s.svc, subscription, error, 0), VXL_SUCCESS);
        afterUnregister = true;
        // inCallback is true for as long as a callback sleeps, so finding it false means the
        // unregister waited for a running one to finish.
        EXPECT_FALSE(inCallback);
        // A commit after the end gives a registration that was not really gone the chance to call
        // back and be counted.
        committed("insert into t values (99, 'after')");
        EXPECT_EQ(VXLHandleFree(subscription, VXL_HTYPE_SUBSCRIPTION), VXL_SUCCESS);
    }
    EXPECT_EQ(lateCallbacks, 0);
}

// A callback may free its own subscription; an environment may end with
// registrations open.
TEST_F(NotifyTest, HandlesEndWithRegistrationsOpen)
{
    VxlCollector collector(env);
    VXLSubscription *subscription = subscribe(collector);
    // The handle is freed from within its own callback, so the free cannot wait for that callback
    // to return, as unregistering from another thread does; it would wait for itself.
    collector.during = [&] { EXPECT_EQ(VXLHandleFree(subscription, VXL_HTYPE_SUBSCRIPTION), VXL_SUCCESS); };
    ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
    committed("insert into t values (1, 'a')");
    ASSERT_EQ(collector.wait(1).size(), 1u);
    collector.during = nullptr;

    VXLEnv *second = nullptr;
    ASSERT_EQ(VXLEnvNlsCreate(&second, VXL_MODE_THREADED | VXL_MODE_EVENTS, nullptr, nullptr,
                              nullptr, nullptr, 0, nullptr, 0, 0),
              VXL_SUCCESS);
    VxlCollector others(second);
    void *handle = nullptr;
    ASSERT_EQ(VXLHandleAlloc(second, &handle, VXL_HTYPE_SUBSCRIPTION, 0, nullptr), VXL_SUCCESS);
    // The handle belongs to the second environment, so callback and context are set by hand. The
    // context is the collector that the static callback is to fill.
    auto *open = static_cast<VXLSubscription *>(handle);
    VXLAttrSet(open, VXL_HTYPE_SUBSCRIPTION, reinterpret_cast<void *>(&VxlCollector::callback), 0,
               VXL_ATTR_SUBSCR_CALLBACK, error);
    VXLAttrSet(open, VXL_HTYPE_SUBSCRIPTION, &others, 0, VXL_ATTR_SUBSCR_CTX, error);
    ASSERT_EQ(VXLSubscriptionRegister(s.svc, &open, 1, error, 0), VXL_SUCCESS);
    ASSERT_EQ(registerQuery(open, "select * from t"), 0) << message;
    committed("insert into t values (2, 'b')");
    ASSERT_EQ(others.wait(1).size(), 1u);
    // The environment is freed with the registration still open and the handle neither
    // unregistered nor freed, so ending it has to end the registration as well.
    EXPECT_EQ(VXLHandleFree(second, VXL_HTYPE_ENV), VXL_SUCCESS);
    // The session belongs to the first environment and goes on working. This commit would still be
    // reported to the freed handle if its registration had stayed behind.
    committed("insert into t values (3, 'c')");
}

// Register and unregister many times: nothing stays behind (the sanitizer
// builds check the memory).
TEST_F(NotifyTest, ManyRegistrationCycles)
{
    // One collector serves all rounds, so a registration left behind by any of them would show up
    // in it at the end.
    VxlCollector collector(env);
    for (int i = 0; i < 1000; i++) {
        VXLSubscription *subscription = subscribe(collector, [&](VXLSubscription *h) {
            // Odd rounds register for query changes and even ones for table changes, 500 of each,
            // so both kinds of registration are set up and taken down.
            set<uint32_t>(h, VXL_ATTR_SUBSCR_CQ_QOSFLAGS, i % 2 ? VXL_SUBSCR_CQ_QOS_QUERY : 0);
        });
        ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
        ASSERT_EQ(VXLSubscriptionUnRegister(s.svc, subscription, error, 0), VXL_SUCCESS);
        ASSERT_EQ(VXLHandleFree(subscription, VXL_HTYPE_SUBSCRIPTION), VXL_SUCCESS);
    }
    // The only commit of the test comes after the last unregister, so whatever the collector
    // received would come from a registration that outlived its round.
    committed("insert into t values (1, 'a')");
    EXPECT_TRUE(collector.received().empty());
}

} // namespace
