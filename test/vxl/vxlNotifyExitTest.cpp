// A process that exits with a subscription registered and a notification
// being delivered exits normally: the delivery thread neither keeps it
// alive nor crashes it.
#include "vxlNotifyTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

extern char **environ;

namespace {

class NotifyExitTest : public VxlNotifyTest {};

// Run by ProcessExitsWithASubscriptionOpen in a process of its own (the
// setting VXL_NOTIFY_EXIT_CHILD): returns while its callback still runs.
TEST_F(NotifyExitTest, ChildLeavesItsSubscriptionOpen)
{
    if (!std::getenv("VXL_NOTIFY_EXIT_CHILD"))
        GTEST_SKIP() << "runs as the other process of ProcessExitsWithASubscriptionOpen";
    run("create table t (x number)");
    static VxlCollector *collector = new VxlCollector(env); // outlives the test
    collector->during = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
    VXLSubscription *subscription = subscribe(*collector);
    ASSERT_EQ(registerQuery(subscription, "select * from t"), 0) << message;
    committed("insert into t values (1)");
    committed("insert into t values (2)");
    collector->wait(1);
    // Back to the runner, which exits with the registration open and the
    // second notification in its callback or still to come.
    std::fflush(stdout);
    std::exit(0);
}

TEST(NotifyExit, ProcessExitsWithASubscriptionOpen)
{
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=NotifyExitTest.ChildLeavesItsSubscriptionOpen";
    char *argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> envStore = {"VXL_NOTIFY_EXIT_CHILD=1"};
    for (char **e = environ; *e; e++)
        envStore.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "the process did not exit: status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
