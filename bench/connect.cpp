// connect.cpp - logons: a user's first standalone connect+close (a full
// password derivation), repeated ones (the password proven from the
// library's memory), and pool acquire+release with 1 and 8 callers.
#include "benchSupport.h"

namespace {

struct Setup {
    zelContext *context;
    const benchDatabase &database;
};

void connectAndClose(const Setup &setup, const std::string &user,
        const std::string &password)
{
    bench_close(bench_connect(setup.context, setup.database, user, password));
}

// Milliseconds of each user's first connect+close (nothing remembered for
// it yet), the median over `users` new users.
double firstLogonMs(const Setup &setup, int users)
{
    std::vector<double> times;
    for (int i = 0; i < users; i++) {
        std::string user = "bench_first" + std::to_string(i);
        setup.database.addUser(user, setup.database.password);
        double start = bench_now();
        connectAndClose(setup, user, setup.database.password);
        times.push_back((bench_now() - start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void acquireAndRelease(const Setup &setup, zelPool *pool)
{
    zelConn *conn = nullptr;
    if (zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0, nullptr,
            &conn) < 0)
        bench_fail("acquire", bench_lastError(setup.context));
    bench_close(conn);
}

// Operations per second of `callers` threads each doing `count` of `work`.
double perSecond(int callers, int count, const std::function<void()> &work)
{
    double seconds = bench_median(3, [&] {
        bench_onThreads(callers, [&](int) {
            for (int n = 0; n < count; n++)
                work();
        });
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

    std::printf("first logon (standalone connect+close): %.1f ms\n",
            firstLogonMs(setup, quick ? 3 : 7));
    int connects = quick ? 200 : 2000;
    double repeats = perSecond(1, connects, [&] {
        connectAndClose(setup, database.user, database.password);
    });
    std::printf("repeated logon (standalone connect+close): %.2f ms, %.0f /s\n",
            1000 / repeats, repeats);

    zelPool *pool = bench_createPool(context, database, 8);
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
