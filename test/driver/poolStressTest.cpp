// poolStressTest.cpp - sixteen threads acquiring, using and releasing
// pooled connections at once, for a few seconds.
#include <chrono>
#include <mutex>
#include <thread>

#include "zelTestSupport.h"

namespace {

// Runs sixteen threads for three seconds against a pool of four sessions, then compares the pool
// with its state before the start. Each thread acquires a connection, pings, commits, sometimes
// closes, and releases it, while shared counters collect rounds and failures. The checks come
// after the join, when no thread uses the pool any more.
class ZelPoolStressTest : public ZelDatabaseTest {};

TEST_F(ZelPoolStressTest, SixteenThreadsShareFourSessions)
{
    zelPoolCreateParams params;
    ASSERT_EQ(zelContext_initPoolCreateParams(context, &params), 0);
    // Equal limits keep the pool at four sessions, so at least twelve of the sixteen threads hold
    // none at any moment and acquiring has to wait.
    params.minSessions = 4;
    params.maxSessions = 4;
    params.sessionIncrement = 1;
    params.getMode = VXL_POOL_GET_WAIT;
    params.pingInterval = 0;
    zelPool *pool = createPool(&params);
    ASSERT_NE(pool, nullptr) << lastMessage();
    uint32_t busyAtStart = 1, openAtStart = 0;
    ASSERT_EQ(zelPool_getBusyCount(pool, &busyAtStart), 0);
    ASSERT_EQ(zelPool_getOpenCount(pool, &openAtStart), 0);

    std::atomic<uint64_t> rounds{0}, failures{0};
    std::mutex firstFailureLock;
    std::string firstFailure;
    auto fail = [&](const char *step) {
        // The error is fetched before waiting for the lock, and only the first failure keeps its
        // text.
        zelErrorInfo info = lastError();
        std::lock_guard<std::mutex> guard(firstFailureLock);
        if (failures++ == 0)
            firstFailure = std::string(step) + ": " +
                    std::string(info.message, info.messageLength);
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; t++) {
        threads.emplace_back([&, t]() {
            for (uint64_t i = 0; std::chrono::steady_clock::now() < end;
                    i++) {
                zelConn *conn = nullptr;
                if (zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0,
                        nullptr, &conn) < 0) {
                    fail("acquire");
                    continue;
                }
                if (zelConn_ping(conn) < 0)
                    fail("ping");
                if (zelConn_commit(conn) < 0)
                    fail("commit");
                // every third round leaves the close to the release
                if ((i + t) % 3 != 0 && zelConn_close(conn, 0, nullptr, 0) < 0)
                    fail("close");
                if (zelConn_release(conn) < 0)
                    fail("release");
                rounds++;
            }
        });
    }
    // The threads use pool, end and the counters by reference, so they must finish before these
    // are read or destroyed.
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0u) << firstFailure;
    EXPECT_GT(rounds.load(), 16u);
    uint32_t busy = 1, open = 0;
    EXPECT_EQ(zelPool_getBusyCount(pool, &busy), 0);
    EXPECT_EQ(zelPool_getOpenCount(pool, &open), 0);
    EXPECT_EQ(busy, busyAtStart);
    EXPECT_EQ(open, openAtStart);
    // Connections that were released must leave no reference on the pool.
    EXPECT_EQ(pool->header.refCount, 1u);
}

}  // namespace
