// calls.cpp - the cost of a public call itself: a cheap connection attribute
// read (the statement cache size) on 1 and on 8 threads, each thread on its
// own connection, in calls per second, and how the total scales.
#include <thread>

#include "benchSupport.h"

namespace {

constexpr int maxThreads = 8;

zelConn *connect(zelContext *context, const benchDatabase &db)
{
    zelConn *conn = nullptr;
    if (zelConn_create(context, db.user.data(), db.user.size(),
            db.password.data(), db.password.size(), db.connectString.data(),
            db.connectString.size(), nullptr, nullptr, &conn) < 0)
        bench_fail("connect", bench_lastError(context));
    return conn;
}

void readAttribute(zelContext *context, zelConn *conn, int count)
{
    uint32_t cacheSize = 0;
    for (int n = 0; n < count; n++)
        if (zelConn_getStmtCacheSize(conn, &cacheSize) < 0)
            bench_fail("get stmt cache size", bench_lastError(context));
}

// Calls per second in total of `threads` threads, thread i on conns[i],
// each making `count` calls.
double callsPerSecond(zelContext *context, zelConn *const *conns,
        int threads, int count)
{
    double seconds = bench_median(5, [&] {
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; i++)
            workers.emplace_back(readAttribute, context, conns[i], count);
        for (std::thread &worker : workers)
            worker.join();
    });
    return threads * count / seconds;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool quick = bench_isQuick(argc, argv);
    zelContext *context = bench_createContext();
    benchDatabase database("bench_calls");
    zelConn *conns[maxThreads];
    for (zelConn *&conn : conns)
        conn = connect(context, database);

    int count = quick ? 100000 : 2000000;
    double one = callsPerSecond(context, conns, 1, count);
    double eight = callsPerSecond(context, conns, maxThreads, count);
    std::printf("connection attribute read, 1 thread: %.0f calls/s\n", one);
    std::printf("connection attribute read, %d threads: %.0f calls/s "
            "(ratio %.2f)\n", maxThreads, eight, eight / one);

    for (zelConn *conn : conns) {
        zelConn_close(conn, 0, nullptr, 0);
        zelConn_release(conn);
    }
    zelContext_destroy(context);
    return 0;
}
