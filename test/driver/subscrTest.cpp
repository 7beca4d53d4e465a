// Subscriptions through the driver: what registering needs, the
// notification record a commit of another session gives the callback (and
// one of a change of the whole table), deregistration after the first
// notification, ending a subscription while notifications arrive, and many
// subscriptions made and ended in a row.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zelTestSupport.h"

namespace {

// what the tests keep of one notification
struct Copied {
    uint32_t eventType = 0;
    std::string dbName;
    uint32_t txIdLength = 0;
    bool registered = false;
    bool failed = false;
    struct Table {
        std::string name;
        uint32_t operation = 0;
        std::vector<std::pair<uint32_t, std::string>> rows;
    };
    std::vector<Table> tables;
};

// Copies every notification in the callback, as a subscriber must (nothing
// of the record outlives the callback), and lets the test wait for them.
class Collector {
public:
    static void callback(void *context, zelNotification *message)
    {
        Collector *self = static_cast<Collector *>(context);
        Copied copy;
        copy.eventType = message->eventType;
        copy.dbName.assign(message->dbName, message->dbNameLength);
        copy.txIdLength = message->txIdLength;
        copy.registered = message->registered != 0;
        copy.failed = message->errorInfo != nullptr;
        for (uint32_t i = 0; i < message->numTables; i++) {
            const zelNotificationTable &table = message->tables[i];
            Copied::Table &out = copy.tables.emplace_back();
            out.name.assign(table.name, table.nameLength);
            out.operation = table.operation;
            for (uint32_t j = 0; j < table.numRows; j++)
                out.rows.emplace_back(table.rows[j].operation,
                        std::string(table.rows[j].rowid,
                                table.rows[j].rowidLength));
        }
        if (self->delay.count() > 0)
            std::this_thread::sleep_for(self->delay);
        std::lock_guard<std::mutex> guard(self->lock);
        self->received.push_back(std::move(copy));
        self->arrived.notify_all();
    }

    // waits until count notifications came (or five seconds passed)
    std::vector<Copied> wait(size_t count)
    {
        std::unique_lock<std::mutex> held(lock);
        arrived.wait_for(held, std::chrono::seconds(5),
                [&] { return received.size() >= count; });
        return received;
    }

    std::vector<Copied> all()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

    std::chrono::milliseconds delay{0};

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Copied> received;
};

class ZelSubscrTest : public ZelDatabaseTest {
protected:
    void SetUp() override
    {
        ZelDatabaseTest::SetUp();
        zelCommonCreateParams common;
        ASSERT_EQ(zelContext_initCommonCreateParams(context, &common), 0);
        common.createMode = ZEL_MODE_CREATE_THREADED | ZEL_MODE_CREATE_EVENTS;
        conn = connect(zelTestDatabase::user, zelTestDatabase::password,
                nullptr, &common);
        ASSERT_NE(conn, nullptr) << lastMessage();
        other = connect();
        ASSERT_NE(other, nullptr) << lastMessage();
        ASSERT_EQ(run(conn, "create table t (x number)"), 0) << lastMessage();
    }

    int run(zelConn *on, const std::string &sql)
    {
        zelStmt *stmt = nullptr;
        if (zelConn_prepareStmt(on, sql.data(), (uint32_t) sql.size(),
                &stmt) < 0)
            return -1;
        int status = zelStmt_execute(stmt, 0, nullptr);
        zelStmt_release(stmt);
        return status;
    }

    // another session changes t and commits
    void committed(const std::string &sql)
    {
        ASSERT_EQ(run(other, sql), 0) << lastMessage();
        ASSERT_EQ(zelConn_commit(other), 0) << lastMessage();
    }

    zelSubscrCreateParams params(Collector &collector, uint32_t qos = 0)
    {
        zelSubscrCreateParams p;
        EXPECT_EQ(zelContext_initSubscrCreateParams(context, &p), 0);
        p.qos = qos;
        p.callback = Collector::callback;
        p.callbackContext = &collector;
        return p;
    }

    // a subscription with a query on t registered under it
    zelSubscr *subscribe(zelSubscrCreateParams &p)
    {
        zelSubscr *subscr = nullptr;
        if (zelConn_subscribe(conn, &p, &subscr) < 0)
            return nullptr;
        const std::string sql = "select x from t";
        zelStmt *stmt = nullptr;
        EXPECT_EQ(zelSubscr_prepareStmt(subscr, sql.data(),
                (uint32_t) sql.size(), &stmt), 0) << lastMessage();
        EXPECT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        EXPECT_EQ(zelStmt_release(stmt), 0);
        return subscr;
    }

    zelConn *conn = nullptr;
    zelConn *other = nullptr;
};

TEST_F(ZelSubscrTest, RegisteringNeedsEventsModeAndItsArguments)
{
    Collector collector;
    zelSubscrCreateParams p = params(collector);
    zelSubscr *subscr = nullptr;

    EXPECT_EQ(zelConn_subscribe(other, &p, &subscr), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1065: events mode is required to subscribe "
            "to events in the database");
    EXPECT_STREQ(lastError().action, "subscribe");
    EXPECT_EQ(subscr, nullptr);

    EXPECT_EQ(zelConn_subscribe(conn, nullptr, &subscr), -1);
    EXPECT_EQ(lastError().code, 0);
    EXPECT_EQ(lastMessage().substr(0, 9), "ZEL-1046:");
    EXPECT_EQ(zelConn_subscribe(conn, &p, nullptr), -1);
    EXPECT_EQ(lastMessage().substr(0, 9), "ZEL-1046:");

    // a handle that is no subscription
    EXPECT_EQ(zelConn_unsubscribe(conn, nullptr), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1002: invalid zelSubscr handle");
    EXPECT_STREQ(lastError().action, "check subscription");
    EXPECT_EQ(zelConn_unsubscribe(conn,
            reinterpret_cast<zelSubscr *>(other)), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1002: invalid zelSubscr handle");
}

TEST_F(ZelSubscrTest, OnlyQueriesOfALiveSubscriptionRegister)
{
    Collector collector;
    zelSubscrCreateParams p = params(collector);
    zelSubscr *subscr = nullptr;
    ASSERT_EQ(zelConn_subscribe(conn, &p, &subscr), 0) << lastMessage();
    EXPECT_NE(p.outRegId, 0u);

    zelStmt *stmt = nullptr;
    const std::string dml = "insert into t values (1)";
    EXPECT_EQ(zelSubscr_prepareStmt(subscr, dml.data(), (uint32_t) dml.size(),
            &stmt), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1013: not supported");
    EXPECT_STREQ(lastError().action, "subscr prepare statement");
    EXPECT_EQ(stmt, nullptr);

    // ended, but still held by a second reference
    ASSERT_EQ(zelSubscr_addRef(subscr), 0);
    ASSERT_EQ(zelConn_unsubscribe(conn, subscr), 0) << lastMessage();
    const std::string query = "select x from t";
    EXPECT_EQ(zelSubscr_prepareStmt(subscr, query.data(),
            (uint32_t) query.size(), &stmt), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1060: subscription was already closed");
    EXPECT_STREQ(lastError().action, "check closed");
    EXPECT_EQ(zelSubscr_release(subscr), 0);
}

// The record of a commit of another session: the table with its operation
// and rows, the database and the transaction; rolled-back work gives none.
TEST_F(ZelSubscrTest, CommitOfAnotherSessionIsDelivered)
{
    Collector collector;
    zelSubscrCreateParams p = params(collector, ZEL_SUBSCR_QOS_ROWIDS);
    zelSubscr *subscr = subscribe(p);
    ASSERT_NE(subscr, nullptr) << lastMessage();

    ASSERT_EQ(run(other, "insert into t values (9)"), 0) << lastMessage();
    ASSERT_EQ(zelConn_rollback(other), 0) << lastMessage();
    committed("insert into t values (1)");
    committed("insert into t values (2)");
    std::vector<Copied> got = collector.wait(2);
    ASSERT_EQ(got.size(), 2u);
    for (const Copied &n : got) {
        EXPECT_EQ(n.eventType, (uint32_t) ZEL_EVENT_OBJCHANGE);
        EXPECT_EQ(n.dbName, database->name);
        EXPECT_GT(n.txIdLength, 0u);
        EXPECT_TRUE(n.registered);
        EXPECT_FALSE(n.failed);
        ASSERT_EQ(n.tables.size(), 1u);
        EXPECT_EQ(n.tables[0].name, "SCOTT.T");
        EXPECT_EQ(n.tables[0].operation, (uint32_t) ZEL_OPCODE_INSERT);
        ASSERT_EQ(n.tables[0].rows.size(), 1u);
        EXPECT_EQ(n.tables[0].rows[0].first, (uint32_t) ZEL_OPCODE_INSERT);
        EXPECT_FALSE(n.tables[0].rows[0].second.empty());
    }
    EXPECT_NE(got[0].tables[0].rows[0].second,
            got[1].tables[0].rows[0].second);
    EXPECT_EQ(zelConn_unsubscribe(conn, subscr), 0) << lastMessage();
}

// A change of the whole table (a TRUNCATE) says ALL_ROWS and lists no rows.
TEST_F(ZelSubscrTest, WholeTableChangeListsNoRows)
{
    Collector collector;
    zelSubscrCreateParams p = params(collector, ZEL_SUBSCR_QOS_ROWIDS);
    zelSubscr *subscr = subscribe(p);
    ASSERT_NE(subscr, nullptr) << lastMessage();
    committed("insert into t values (1)");
    committed("truncate table t");
    std::vector<Copied> got = collector.wait(2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[1].tables.size(), 1u);
    EXPECT_TRUE(got[1].tables[0].operation & ZEL_OPCODE_ALL_ROWS);
    EXPECT_TRUE(got[1].tables[0].rows.empty());
    EXPECT_EQ(zelConn_unsubscribe(conn, subscr), 0) << lastMessage();
}

// With deregistration on notification exactly one comes, saying that the
// registration ended.
TEST_F(ZelSubscrTest, DeregisterOnNotificationDeliversOne)
{
    Collector collector;
    zelSubscrCreateParams p = params(collector, ZEL_SUBSCR_QOS_DEREG_NFY);
    zelSubscr *subscr = subscribe(p);
    ASSERT_NE(subscr, nullptr) << lastMessage();
    committed("insert into t values (1)");
    std::vector<Copied> got = collector.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].registered);
    committed("insert into t values (2)");
    // a notification sent after all would have come by the time an
    // unsubscribe returns
    EXPECT_EQ(zelConn_unsubscribe(conn, subscr), 0) << lastMessage();
    EXPECT_EQ(collector.all().size(), 1u);
}

// Ending a subscription while its callback is busy waits for the callback,
// and none runs after it returned.
TEST_F(ZelSubscrTest, UnsubscribeWhileNotificationsArrive)
{
    Collector collector;
    collector.delay = std::chrono::milliseconds(20);
    zelSubscrCreateParams p = params(collector);
    zelSubscr *subscr = subscribe(p);
    ASSERT_NE(subscr, nullptr) << lastMessage();
    for (int i = 0; i < 5; i++)
        committed("insert into t values (" + std::to_string(i) + ")");
    collector.wait(1);
    ASSERT_EQ(zelConn_unsubscribe(conn, subscr), 0) << lastMessage();
    size_t seen = collector.all().size();
    EXPECT_GE(seen, 1u);
    committed("insert into t values (99)");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(collector.all().size(), seen);
}

// Many subscriptions made and ended leave nothing behind (the sanitizer
// build finds what would leak).
TEST_F(ZelSubscrTest, ManySubscribeUnsubscribeCycles)
{
    Collector collector;
    for (int i = 0; i < 1000; i++) {
        zelSubscrCreateParams p = params(collector);
        zelSubscr *subscr = subscribe(p);
        ASSERT_NE(subscr, nullptr) << lastMessage();
        ASSERT_EQ(zelConn_unsubscribe(conn, subscr), 0) << lastMessage();
    }
    // and one released without an unsubscribe ends its registration too
    zelSubscrCreateParams p = params(collector);
    zelSubscr *subscr = subscribe(p);
    ASSERT_NE(subscr, nullptr) << lastMessage();
    EXPECT_EQ(zelSubscr_release(subscr), 0);
    committed("insert into t values (1)");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(collector.all().empty());
}

} // namespace
