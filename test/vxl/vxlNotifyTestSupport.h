// vxlNotifyTestSupport.h - the fixture of the subscription suites: an
// environment in events mode, a second session that commits, and a
// collector that reads every notification in its callback (as a driver
// would) and lets the test wait for them.
#ifndef VXL_NOTIFY_TEST_SUPPORT_H
#define VXL_NOTIFY_TEST_SUPPORT_H

#include "vxlSqlStmtTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Turns the notifications a subscription delivers into plain values that a test can compare after
// the callback has returned. The library calls VxlCollector::callback, which copies the descriptor
// tree into a VxlNotified and appends it to a list guarded by a mutex; wait blocks the test thread
// on that list. VxlNotifyTest makes the handles that point at a collector and registers them on
// the fixture's session, after which a test commits through the second session and waits. A
// collector has to stay alive for as long as a subscription can still deliver to it.
struct VxlNotifiedRow {
    std::string rowid;
    uint32_t operation = 0;
};

struct VxlNotifiedTable {
    std::string name;
    uint32_t operations = 0;
    // Tells a missing row collection from an empty one, since rows is empty in both cases.
    bool hasRows = false; // a row collection came with it
    std::vector<VxlNotifiedRow> rows;
};

struct VxlNotifiedQuery {
    uint64_t id = 0;
    std::vector<VxlNotifiedTable> tables;
};

struct VxlNotified {
    uint32_t event = 0; // change: the event type; queue: the flags
    std::string database;
    size_t xidLength = 0;
    // Filled for change notifications; in the queue namespace read returns before it gets here, so
    // these stay empty.
    std::vector<VxlNotifiedTable> tables;
    std::vector<VxlNotifiedQuery> queries;
    std::string queue, consumer;
};

// Receives the notifications of one or more subscriptions.
class VxlCollector {
public:
    // The namespace decides which descriptor type read asks for, so it must be the one the
    // subscription is registered under.
    explicit VxlCollector(VXLEnv *env, uint32_t nameSpace = VXL_SUBSCR_NAMESPACE_DBCHANGE)
        : env_(env), nameSpace_(nameSpace)
    {
        VXLHandleAlloc(env, reinterpret_cast<void **>(&error_), VXL_HTYPE_ERROR, 0, nullptr);
    }

    // Copies the descriptor first, then runs the hook, and publishes the result last. The hook
    // runs with the mutex free, so it may call received() without deadlocking, and a test that
    // sees a notification knows that its hook has finished.
    static void callback(void *context, VXLSubscription *, void *, uint32_t, void *descriptor,
                         uint32_t)
    {
        auto *self = static_cast<VxlCollector *>(context);
        VxlNotified n = self->read(descriptor);
        // Read without the lock, so a test has to assign the hook before notifications can arrive.
        if (self->during)
            self->during();
        std::lock_guard guard(self->lock_);
        self->received_.push_back(std::move(n));
        self->arrived_.notify_all();
    }

    // Waits until `count` notifications arrived (or 10 seconds passed);
    // all received so far.
    std::vector<VxlNotified> wait(size_t count)
    {
        std::unique_lock held(lock_);
        // The predicate is checked before the first sleep, so notifications that came earlier
        // count. A timeout returns the shorter list without a failure, which leaves it to the
        // caller to check the size.
        arrived_.wait_for(held, std::chrono::seconds(10), [&] { return received_.size() >= count; });
        return received_;
    }

    std::vector<VxlNotified> received()
    {
        std::lock_guard guard(lock_);
        return received_;
    }

    // Runs in the callback after the notification was read.
    std::function<void()> during;

private:
    std::string text(void *descriptor, uint32_t type, uint32_t attribute)
    {
        const char *value = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(VXLAttrGet(descriptor, type, &value, &length, attribute, error_), VXL_SUCCESS);
        // Copied by length; a null pointer gives an empty string.
        return value ? std::string(value, length) : std::string();
    }

    // No size is passed, so V must have the width of the attribute. The value is zeroed first, so
    // a call that writes nothing yields 0.
    template <class V>
    V scalar(void *descriptor, uint32_t type, uint32_t attribute)
    {
        V value{};
        EXPECT_EQ(VXLAttrGet(descriptor, type, &value, nullptr, attribute, error_), VXL_SUCCESS);
        return value;
    }

    // The descriptors of a collection attribute.
    std::vector<void *> elements(void *descriptor, uint32_t type, uint32_t attribute)
    {
        void *collection = nullptr;
        EXPECT_EQ(VXLAttrGet(descriptor, type, &collection, nullptr, attribute, error_),
                  VXL_SUCCESS);
        std::vector<void *> out;
        // An absent collection reads as no elements, so callers can loop without a check of their
        // own.
        if (!collection)
            return out;
        // Starts at -1 so that the loop does not run if the size call fails to set it.
        int32_t size = -1;
        EXPECT_EQ(VXLCollSize(env_, error_, collection, &size), VXL_SUCCESS);
        for (int32_t i = 0; i < size; i++) {
            int exists = 0;
            void *element = nullptr;
            EXPECT_EQ(VXLCollGetElem(env_, error_, collection, i, &exists, &element, nullptr),
                      VXL_SUCCESS);
            EXPECT_TRUE(exists);
            // The element address is that of a slot holding the descriptor pointer, hence the
            // extra dereference.
            out.push_back(*static_cast<void **>(element));
        }
        return out;
    }

    // Serves two levels, the tables of a change and those of one of its queries, told apart by the
    // type and attribute passed in.
    std::vector<VxlNotifiedTable> tables(void *descriptor, uint32_t type, uint32_t attribute)
    {
        std::vector<VxlNotifiedTable> out;
        for (void *t : elements(descriptor, type, attribute)) {
            VxlNotifiedTable table;
            table.name = text(t, VXL_DTYPE_TABLE_CHANGE, VXL_ATTR_CHDES_TABLE_NAME);
            table.operations = scalar<uint32_t>(t, VXL_DTYPE_TABLE_CHANGE,
                                                VXL_ATTR_CHDES_TABLE_OPFLAGS);
            // Read by itself because elements returns an empty vector for a null collection too,
            // and hasRows has to keep the difference.
            void *rows = nullptr;
            VXLAttrGet(t, VXL_DTYPE_TABLE_CHANGE, &rows, nullptr, VXL_ATTR_CHDES_TABLE_ROW_CHANGES,
                       error_);
            table.hasRows = rows != nullptr;
            for (void *r : elements(t, VXL_DTYPE_TABLE_CHANGE, VXL_ATTR_CHDES_TABLE_ROW_CHANGES))
                table.rows.push_back(
                    {text(r, VXL_DTYPE_ROW_CHANGE, VXL_ATTR_CHDES_ROW_ROWID),
                     scalar<uint32_t>(r, VXL_DTYPE_ROW_CHANGE, VXL_ATTR_CHDES_ROW_OPFLAGS)});
            out.push_back(std::move(table));
        }
        return out;
    }

    VxlNotified read(void *d)
    {
        VxlNotified n;
        if (nameSpace_ == VXL_SUBSCR_NAMESPACE_AQ) {
            n.event = scalar<uint32_t>(d, VXL_DTYPE_AQ_NOTIFY, VXL_ATTR_NFY_FLAGS);
            n.queue = text(d, VXL_DTYPE_AQ_NOTIFY, VXL_ATTR_AQ_NFY_QUEUE_NAME);
            n.consumer = text(d, VXL_DTYPE_AQ_NOTIFY, VXL_ATTR_AQ_NFY_CONSUMER_NAME);
            return n;
        }
        n.event = scalar<uint32_t>(d, VXL_DTYPE_CHANGE, VXL_ATTR_NFY_FLAGS);
        n.database = text(d, VXL_DTYPE_CHANGE, VXL_ATTR_CHDES_DBNAME);
        VXLRaw *xid = nullptr;
        EXPECT_EQ(VXLAttrGet(d, VXL_DTYPE_CHANGE, &xid, nullptr, VXL_ATTR_CHDES_XID, error_),
                  VXL_SUCCESS);
        // A change without a transaction id is recorded as length 0.
        n.xidLength = xid ? VXLRawSize(env_, xid) : 0;
        n.tables = tables(d, VXL_DTYPE_CHANGE, VXL_ATTR_CHDES_TABLE_CHANGES);
        for (void *q : elements(d, VXL_DTYPE_CHANGE, VXL_ATTR_CHDES_QUERIES))
            n.queries.push_back({scalar<uint64_t>(q, VXL_DTYPE_QUERY_CHANGE, VXL_ATTR_CQDES_QUERYID),
                                 tables(q, VXL_DTYPE_QUERY_CHANGE, VXL_ATTR_CQDES_TABLE_CHANGES)});
        return n;
    }

    VXLEnv *env_;
    VXLError *error_ = nullptr; // used by the delivery thread only
    uint32_t nameSpace_;
    std::mutex lock_;
    std::condition_variable arrived_;
    // Guarded by lock_; callers get copies, so they can inspect a result while more notifications
    // arrive.
    std::vector<VxlNotified> received_;
};

class VxlNotifyTest : public VxlSqlStmtTest {
protected:
    // Set in the constructor, which runs before SetUp, so the mode is in place when the base SetUp
    // starts.
    VxlNotifyTest() { envMode = VXL_MODE_THREADED | VXL_MODE_EVENTS; }

    void SetUp() override
    {
        VxlSqlStmtTest::SetUp();
        other = connectAs("scott", "tiger");
    }
    void TearDown() override
    {
        // The second session was opened last and ends first, before the base class takes down its
        // own state.
        end(other);
        VxlSqlStmtTest::TearDown();
    }

    // Passes the value by address with its own size, so V has to be exactly the attribute's type.
    // A failed assertion leaves this function, not the test that called it.
    template <class V>
    void set(VXLSubscription *subscription, uint32_t attribute, V value)
    {
        ASSERT_EQ(VXLAttrSet(subscription, VXL_HTYPE_SUBSCRIPTION, &value, sizeof value, attribute,
                             error),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    // A subscription handle that delivers to `collector`, its attributes
    // set by `configure`, not yet registered.
    VXLSubscription *handleFor(VxlCollector &collector,
                               const std::function<void(VXLSubscription *)> &configure = {})
    {
        VXLSubscription *subscription = alloc<VXLSubscription>(VXL_HTYPE_SUBSCRIPTION);
        // The function pointer, and the collector below, are passed as the value itself with size
        // 0, unlike the scalars that set passes by address. The collector's address is what
        // callback gets back as its context.
        EXPECT_EQ(VXLAttrSet(subscription, VXL_HTYPE_SUBSCRIPTION,
                             reinterpret_cast<void *>(&VxlCollector::callback), 0,
                             VXL_ATTR_SUBSCR_CALLBACK, error),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLAttrSet(subscription, VXL_HTYPE_SUBSCRIPTION, &collector, 0,
                             VXL_ATTR_SUBSCR_CTX, error),
                  VXL_SUCCESS);
        // Runs last, so it can replace what was set above.
        if (configure)
            configure(subscription);
        return subscription;
    }

    // A registered subscription (on the fixture's session).
    VXLSubscription *subscribe(VxlCollector &collector,
                               const std::function<void(VXLSubscription *)> &configure = {})
    {
        VXLSubscription *subscription = handleFor(collector, configure);
        // A failure is reported, but the handle is returned all the same.
        EXPECT_EQ(VXLSubscriptionRegister(s.svc, &subscription, 1, error, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        return subscription;
    }

    // Registers a query under the subscription by executing it; 0 or the
    // error's code.
    int32_t registerQuery(VXLSubscription *subscription, const std::string &sql)
    {
        VXLStmt *stmt = prepared(sql);
        // Has to be set before the execute, which is what ties the query to the subscription.
        EXPECT_EQ(VXLAttrSet(stmt, VXL_HTYPE_STMT, subscription, 0, VXL_ATTR_CHNF_REGHANDLE, error),
                  VXL_SUCCESS);
        // The code is taken before the release below, which is given the same error handle.
        int32_t code = VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0) == VXL_SUCCESS
                           ? 0
                           : lastCode();
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return code;
    }

    // Runs one statement on a session, through the statement calls.
    void change(const VxlTestSession &on, const std::string &sql)
    {
        VXLStmt *stmt = nullptr;
        ASSERT_EQ(VXLStmtPrepare2(on.svc, &stmt, error, sql.data(), vxlLength(sql), nullptr, 0,
                                  VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS);
        // Runs once without committing, so the change stays pending until commit is called for the
        // same session.
        EXPECT_EQ(VXLStmtExecute(on.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
            << sql << ": " << vxlTestError(error).message;
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
    }
    void commit(const VxlTestSession &on)
    {
        ASSERT_EQ(VXLTransCommit(on.svc, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    }
    // The other session changes and commits.
    void committed(const std::string &sql)
    {
        change(other, sql);
        commit(other);
    }

    VxlTestSession other;
};

#endif // VXL_NOTIFY_TEST_SUPPORT_H
