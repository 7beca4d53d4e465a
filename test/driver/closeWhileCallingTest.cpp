// closeWhileCallingTest.cpp - closes that race with calls on other threads:
// a call that loses the race is refused as not connected and never reaches
// a freed client library handle; and many threads on connections of their
// own at once. The ThreadSanitizer stage runs these with every access
// checked.
#include <thread>

#include "zelTestSupport.h"

namespace {

// rounds of each race: enough for the close to land inside a call now and
// then, few enough for the sanitizer stage
const int closeRaceRounds = 20;

// calls each racing thread makes before the close is let go
const int callsBeforeClose = 5;

// What a thread that calls until it is refused saw: its first failure
// (which must be the refusal) and how many calls succeeded.
struct zelTestCaller {
    std::thread thread;
    std::atomic<int> succeeded{0};
    std::atomic<bool> stopped{false};
    std::string failure;
    std::string action;

    // Calls until a call fails, then keeps that failure.
    template <typename Call>
    void start(zelContext *context, Call call)
    {
        thread = std::thread([this, context, call]() {
            while (call() == 0)
                succeeded++;
            zelErrorInfo info = {};
            zelContext_getErrorInfo(context, &info);
            failure.assign(info.message, info.messageLength);
            action = info.action;
            stopped = true;
        });
    }

    void waitForCalls()
    {
        while (succeeded.load() < callsBeforeClose && !stopped.load())
            std::this_thread::yield();
    }
};

class ZelCloseWhileCallingTest : public ZelDatabaseTest {};

TEST_F(ZelCloseWhileCallingTest, PingsLosingToACloseAreRefused)
{
    for (int round = 0; round < closeRaceRounds; round++) {
        zelConn *conn = connectThreaded();
        ASSERT_NE(conn, nullptr) << lastMessage();
        zelTestCaller callers[3];
        for (zelTestCaller &caller : callers)
            caller.start(context, [conn]() { return zelConn_ping(conn); });
        for (zelTestCaller &caller : callers)
            caller.waitForCalls();

        EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr,
                0), 0) << lastMessage();
        for (zelTestCaller &caller : callers) {
            caller.thread.join();
            EXPECT_EQ(caller.failure, "ZEL-1010: not connected");
            EXPECT_EQ(caller.action, "check connected");
        }
        EXPECT_EQ(conn->calls.callsInside(), 0u);
        dispose(conn);
    }
}

TEST_F(ZelCloseWhileCallingTest, PoolCallsLosingToACloseAreRefused)
{
    zelPoolCreateParams params;
    ASSERT_EQ(zelContext_initPoolCreateParams(context, &params), 0);
    params.minSessions = 1;
    params.maxSessions = 3;
    for (int round = 0; round < closeRaceRounds; round++) {
        zelPool *pool = createPool(&params);
        ASSERT_NE(pool, nullptr) << lastMessage();
        zelTestCaller reconfigure, count;
        reconfigure.start(context, [pool]() {
            return zelPool_reconfigure(pool, 1, 2, 1);
        });
        count.start(context, [pool]() {
            uint32_t value;
            return zelPool_getOpenCount(pool, &value);
        });
        reconfigure.waitForCalls();
        count.waitForCalls();

        EXPECT_EQ(zelPool_close(pool, ZEL_MODE_POOL_CLOSE_DEFAULT), 0)
                << lastMessage();
        for (zelTestCaller *caller : { &reconfigure, &count }) {
            caller->thread.join();
            EXPECT_EQ(caller->failure, "ZEL-1010: not connected");
            EXPECT_EQ(caller->action, "check pool");
        }
        EXPECT_EQ(pool->handle, nullptr);
        dispose(pool);
    }
}

// A forced close of a pool takes the sessions in use away: calls on them
// fail as not connected, and so do closes after it.
TEST_F(ZelCloseWhileCallingTest, PooledCallsLosingToAForcedPoolCloseFail)
{
    zelPoolCreateParams params;
    ASSERT_EQ(zelContext_initPoolCreateParams(context, &params), 0);
    params.maxSessions = 2;
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    zelConn *conns[2] = { acquire(pool), acquire(pool) };
    ASSERT_NE(conns[0], nullptr) << lastMessage();
    ASSERT_NE(conns[1], nullptr) << lastMessage();
    zelTestCaller callers[2];
    for (int i = 0; i < 2; i++)
        callers[i].start(context, [conn = conns[i]]() {
            return zelConn_ping(conn);
        });
    for (zelTestCaller &caller : callers)
        caller.waitForCalls();

    EXPECT_EQ(zelPool_close(pool, ZEL_MODE_POOL_CLOSE_FORCE), 0)
            << lastMessage();
    for (zelTestCaller &caller : callers) {
        caller.thread.join();
        EXPECT_EQ(caller.failure, "ZEL-1010: not connected");
        EXPECT_EQ(caller.action, "check connected");
    }
    for (zelConn *conn : conns)
        EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr,
                0), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connected"));
}

// Sixteen threads, each with a connection of its own, through the calls
// that touch shared state: the client library's registry and symbols, the
// error records, the connection's cached server version.
TEST_F(ZelCloseWhileCallingTest, SixteenThreadsOnSixteenConnections)
{
    const int numThreads = 16;
    std::atomic<int> failures{0};
    std::vector<std::string> firstFailure(numThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; t++) {
        threads.emplace_back([&, t]() {
            auto failed = [&](const char *step) {
                zelErrorInfo info = {};
                zelContext_getErrorInfo(context, &info);
                if (firstFailure[t].empty())
                    firstFailure[t] = std::string(step) + ": " +
                            std::string(info.message, info.messageLength);
                failures++;
            };
            zelConn *conn = nullptr;
            if (zelConn_create(context, zelTestDatabase::user,
                    zelTestDatabase::length(zelTestDatabase::user),
                    zelTestDatabase::password,
                    zelTestDatabase::length(zelTestDatabase::password),
                    database->name.data(), (uint32_t) database->name.size(),
                    nullptr, nullptr, &conn) < 0) {
                failed("create");
                return;
            }
            std::string module = "thread " + std::to_string(t);
            for (int i = 0; i < 20; i++) {
                zelVersionInfo version;
                if (zelConn_ping(conn) < 0)
                    failed("ping");
                if (zelConn_setModule(conn, module.data(),
                        (uint32_t) module.size()) < 0)
                    failed("set module");
                if (zelConn_getServerVersion(conn, &version) < 0)
                    failed("server version");
                if (zelConn_commit(conn) < 0)
                    failed("commit");
            }
            if (zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr,
                    0) < 0)
                failed("close");
            if (zelConn_release(conn) < 0)
                failed("release");
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (const std::string &failure : firstFailure)
        EXPECT_EQ(failure, "");
}

}  // namespace
