// Commits of another process on a shared file database: they are
// notified, and they wake this process's waiting dequeues.
#include "vxlNotifyTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Plays out one exchange between two processes that open the same database: the parent registers a
// table and a queue subscription, the forked child commits a row and then a message, and the
// parent checks its callbacks and its blocked dequeue. SetUp makes the database and its objects
// before the fork. A pipe then holds the child back until the parent's registrations are in place,
// and the child's exit status carries its result back.
class NotifyOtherProcessTest : public VxlNotifyTest {
protected:
    void SetUp() override
    {
        VxlNotifyTest::SetUp();
        // The value the base SetUp ran with is kept, and TearDown restores it before the base
        // TearDown runs. The shared name must be in place before the database is created and admin
        // connects.
        memory = connect;
        connect = "notifyshared";
        ASSERT_EQ(VXLDatabaseCreate(env, error, connect.data(), vxlLength(connect), "admin", 5,
                                    "secret", 6, nullptr, 0, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        admin = connectAs("admin", "secret", VXL_AUTH_STMT_CACHE);
        // Both objects exist before the test forks, so the child can insert and enqueue at once.
        // They belong to admin, hence the names ADMIN.T and ADMIN.Q in the checks.
        ASSERT_EQ(sql(admin.svc, "create table t (x integer)"), 0);
        ASSERT_EQ(sql(admin.svc, "create queue q payload raw"), 0) << vxlTestError(error).message;
    }
    void TearDown() override
    {
        end(admin);
        connect = memory; // the file database goes with the data directory
        VxlNotifyTest::TearDown();
    }

    // As a member it is constructed before SetUp creates the database and destroyed only after
    // TearDown has ended the session.
    VxlDataDir data;
    std::string memory;
    VxlTestSession admin;
};

TEST_F(NotifyOtherProcessTest, ChangesAndMessagesOfAnotherProcess)
{
    // The child blocks on this pipe until the parent has registered; a commit made before that
    // would come too early to be notified.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Forked before anything is registered here: the child has nothing of
    // this process's registrations and only writes the change log.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(go[1]); // a parent that failed early ends the wait
        char byte = 0;
        // read gives 1 for the parent's byte and 0 once all write ends are closed, which is why
        // the child first closed its own. Exit status 2 means the start never came, 1 that the
        // work failed.
        if (read(go[0], &byte, 1) != 1)
            _exit(2);
        // The child opens its own session and leaves alone the copy of admin that fork gave it.
        VxlTestSession other = connectAs("admin", "secret");
        change(other, "insert into t values (7)");
        commit(other);
        void *options = nullptr, *props = nullptr;
        VXLDescriptorAlloc(env, &options, VXL_DTYPE_AQENQ_OPTIONS, 0, nullptr);
        VXLDescriptorAlloc(env, &props, VXL_DTYPE_AQMSG_PROPERTIES, 0, nullptr);
        VXLRaw *raw = nullptr;
        VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>("m"), 1, &raw);
        // The message is committed only if the enqueue succeeded, in a transaction separate from
        // the row's.
        bool ok = VXLAQEnq(other.svc, error, "q", static_cast<VXLEnqOptions *>(options),
                           static_cast<VXLMsgProps *>(props), nullptr,
                           reinterpret_cast<void **>(&raw), nullptr, nullptr, 0) == VXL_SUCCESS &&
                  VXLTransCommit(other.svc, error, 0) == VXL_SUCCESS;
        // _exit skips TearDown and the destructors, which would otherwise run in the child on
        // state copied from the parent. HasFailure adds the failures recorded in the child, which
        // the parent's test result would not show.
        _exit(ok && !::testing::Test::HasFailure() ? 0 : 1);
    }
    close(go[0]);
    // Closes the write end on each way out of the test, also when an ASSERT returns early; the
    // child's read then ends and it does not wait forever.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{go[1]};
    VxlCollector changes(env), messages(env, VXL_SUBSCR_NAMESPACE_AQ);
    VXLSubscription *onTable = handleFor(changes, [&](VXLSubscription *h) {
        set<uint8_t>(h, VXL_ATTR_CHNF_ROWIDS, 1);
    });
    VXLSubscription *onQueue = handleFor(messages, [&](VXLSubscription *h) {
        set<uint32_t>(h, VXL_ATTR_SUBSCR_NAMESPACE, VXL_SUBSCR_NAMESPACE_AQ);
        setText(h, VXL_HTYPE_SUBSCRIPTION, VXL_ATTR_SUBSCR_NAME, "ADMIN.Q");
    });
    VXLSubscription *both[] = {onTable, onQueue};
    ASSERT_EQ(VXLSubscriptionRegister(admin.svc, both, 2, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    // A table joins the subscription through a query executed with the handle set on its
    // statement, so the attribute has to be set between prepare and execute.
    VXLStmt *stmt = nullptr;
    std::string query = "select x from t";
    ASSERT_EQ(VXLStmtPrepare2(admin.svc, &stmt, error, query.data(), vxlLength(query), nullptr, 0,
                              VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
              VXL_SUCCESS);
    ASSERT_EQ(VXLAttrSet(stmt, VXL_HTYPE_STMT, onTable, 0, VXL_ATTR_CHNF_REGHANDLE, error),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(admin.svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
    ASSERT_EQ(write(go[1], "g", 1), 1);

    // A dequeue that waits is woken by the other process's commit.
    void *options = nullptr, *props = nullptr;
    VXLDescriptorAlloc(env, &options, VXL_DTYPE_AQDEQ_OPTIONS, 0, nullptr);
    VXLDescriptorAlloc(env, &props, VXL_DTYPE_AQMSG_PROPERTIES, 0, nullptr);
    // The wait of 20 is twice the 10 seconds allowed below: a dequeue that found the message only
    // when its wait ran out would succeed but fail the time check.
    uint32_t wait = 20;
    VXLAttrSet(options, VXL_DTYPE_AQDEQ_OPTIONS, &wait, 0, VXL_ATTR_AQ_WAIT, error);
    VXLRaw *raw = nullptr;
    int16_t flag = 0;
    int16_t *indicator = &flag;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(VXLAQDeq(admin.svc, error, "q", static_cast<VXLDeqOptions *>(options),
                       static_cast<VXLMsgProps *>(props), nullptr, reinterpret_cast<void **>(&raw),
                       reinterpret_cast<void **>(&indicator), nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    VXLRawResize(env, error, 0, &raw);
    VXLDescriptorFree(options, VXL_DTYPE_AQDEQ_OPTIONS);
    VXLDescriptorFree(props, VXL_DTYPE_AQMSG_PROPERTIES);

    int status = 0;
    // The child is checked before the callbacks, so its own failure shows as such and not as a
    // missing notification.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
    std::vector<VxlNotified> got = changes.wait(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].tables.size(), 1u);
    EXPECT_EQ(got[0].tables[0].name, "ADMIN.T");
    // Equality also rules out VXL_OPCODE_ALLROWS: rowids were asked for, and the single row is
    // listed.
    EXPECT_EQ(got[0].tables[0].operations, uint32_t(VXL_OPCODE_INSERT));
    EXPECT_EQ(got[0].tables[0].rows.size(), 1u);
    std::vector<VxlNotified> queued = messages.wait(1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].queue, "ADMIN.Q");
}

} // namespace
