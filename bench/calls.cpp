// calls.cpp - the cost of a public call itself: a cheap connection attribute
// read (the statement cache size) on 1 and on 8 threads, each thread on its
// own connection, in calls per second, and how the total scales; once with
// standalone connections (an environment each) and once with connections
// taken from one pool (one environment for all).
#include "benchSupport.h"

namespace {

constexpr int maxThreads = 8;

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
        bench_onThreads(threads, [&](int i) {
            readAttribute(context, conns[i], count);
        });
    });
    return threads * count / seconds;
}

// Calls per second on 1 thread and on maxThreads threads, printed.
void measure(zelContext *context, zelConn *const *conns, const char *kind,
        int count)
{
    double one = callsPerSecond(context, conns, 1, count);
    double eight = callsPerSecond(context, conns, maxThreads, count);
    std::printf("connection attribute read (%s), 1 thread: %.0f calls/s\n",
            kind, one);
    std::printf("connection attribute read (%s), %d threads: %.0f calls/s "
            "(ratio %.2f)\n", kind, maxThreads, eight, eight / one);
}

}  // namespace

int main(int argc, char **argv)
{
    const bool quick = bench_isQuick(argc, argv);
    zelContext *context = bench_createContext();
    benchDatabase database("bench_calls");
    zelConn *conns[maxThreads];
    for (zelConn *&conn : conns)
        conn = bench_connect(context, database);

    int count = quick ? 100000 : 2000000;
    measure(context, conns, "standalone", count);
    for (zelConn *conn : conns)
        bench_close(conn);

    zelPool *pool = bench_createPool(context, database, maxThreads);
    for (zelConn *&conn : conns)
        if (zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0, nullptr,
                &conn) < 0)
            bench_fail("acquire", bench_lastError(context));
    measure(context, conns, "one pool", count);
    for (zelConn *conn : conns)
        bench_close(conn);
    zelPool_close(pool, 0);
    zelPool_release(pool);
    zelContext_destroy(context);
    return 0;
}
