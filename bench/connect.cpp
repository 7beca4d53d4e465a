// connect.cpp - logons: standalone connect+close, and pool acquire+release
// with 1 and 8 callers, in operations per second.
#include <thread>

#include "benchSupport.h"

namespace {

struct Setup {
    zelContext *context;
    const benchDatabase &database;
};

void connectAndClose(const Setup &setup)
{
    const benchDatabase &db = setup.database;
    zelConn *conn = nullptr;
    if (zelConn_create(setup.context, db.user.data(), db.user.size(),
            db.password.data(), db.password.size(), db.connectString.data(),
            db.connectString.size(), nullptr, nullptr, &conn) < 0)
        bench_fail("connect", bench_lastError(setup.context));
    zelConn_close(conn, 0, nullptr, 0);
    zelConn_release(conn);
}

void acquireAndRelease(const Setup &setup, zelPool *pool)
{
    zelConn *conn = nullptr;
    if (zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0, nullptr,
            &conn) < 0)
        bench_fail("acquire", bench_lastError(setup.context));
    zelConn_close(conn, 0, nullptr, 0);
    zelConn_release(conn);
}

// Operations per second of `callers` threads each doing `count` of `work`.
double perSecond(int callers, int count, const std::function<void()> &work)
{
    double seconds = bench_median(3, [&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; i++)
            threads.emplace_back([&] {
                for (int n = 0; n < count; n++)
                    work();
            });
        for (std::thread &thread : threads)
            thread.join();
    });
    return callers * count / seconds;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool quick = bench_isQuick(argc, argv);
    zelContext *context = bench_createContext();
    benchDatabase database("bench_connect");
    Setup setup{context, database};

    int connects = quick ? 20 : 100;
    std::printf("standalone connect+close, 1 caller: %.0f /s\n",
            perSecond(1, connects, [&] { connectAndClose(setup); }));

    zelPoolCreateParams poolParams;
    zelContext_initPoolCreateParams(context, &poolParams);
    poolParams.minSessions = 8;
    poolParams.maxSessions = 8;
    poolParams.sessionIncrement = 1;
    zelPool *pool = nullptr;
    if (zelPool_create(context, database.user.data(), database.user.size(),
            database.password.data(), database.password.size(),
            database.connectString.data(), database.connectString.size(),
            nullptr, &poolParams, &pool) < 0)
        bench_fail("pool", bench_lastError(context));
    int acquires = quick ? 2000 : 20000;
    double one = perSecond(1, acquires, [&] { acquireAndRelease(setup, pool); });
    double eight = perSecond(8, acquires / 8 * 2,
            [&] { acquireAndRelease(setup, pool); });
    std::printf("pool acquire+release, 1 caller: %.0f /s\n", one);
    std::printf("pool acquire+release, 8 callers: %.0f /s (ratio %.2f)\n",
            eight, eight / one);
    zelPool_close(pool, 0);
    zelPool_release(pool);
    zelContext_destroy(context);
    return 0;
}
