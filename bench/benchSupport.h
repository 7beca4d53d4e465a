// benchSupport.h - what the benchmark programs share: the --quick switch,
// a clock, medians of repeated runs, a driver context against this build's
// libvxl, and an in-memory database of the benchmark's own.
#ifndef BENCH_SUPPORT_H
#define BENCH_SUPPORT_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "vxl.h"
#include "zel.h"

// True when the program was started with --quick (the short form CI runs).
inline bool bench_isQuick(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--quick") == 0)
            return true;
    return false;
}

inline double bench_now()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// The median of `runs` timings of `work`, in seconds, after one warm-up run;
// `setup`, when given, runs untimed before each run.
inline double bench_median(int runs, const std::function<void()> &work,
        const std::function<void()> &setup = {})
{
    std::vector<double> times;
    if (setup)
        setup();
    work();
    for (int i = 0; i < runs; i++) {
        if (setup)
            setup();
        double start = bench_now();
        work();
        times.push_back(bench_now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Ends the program with a message when a call failed.
[[noreturn]] inline void bench_fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "benchmark failed: %s: %s\n", what, detail.c_str());
    std::exit(1);
}

// A driver context on this build's libvxl.
inline zelContext *bench_createContext()
{
    zelContextCreateParams params = {};
    zelContext *context = nullptr;
    zelErrorInfo info;

    params.varentaClientLibDir = VARENTA_LIB_DIR;
    if (zelContext_createWithParams(ZEL_MAJOR_VERSION, ZEL_MINOR_VERSION,
            &params, &context, &info) < 0)
        bench_fail("context", std::string(info.message, info.messageLength));
    return context;
}

// The calling thread's last driver error, as text.
inline std::string bench_lastError(const zelContext *context)
{
    zelErrorInfo info = {};
    zelContext_getErrorInfo(context, &info);
    return std::string(info.message, info.messageLength);
}

// A database with one administrative user, dropped at the end: in memory,
// or a file under the data directory (VXL_DATA_DIR). The password is made
// up per run; nothing is kept.
class benchDatabase {
public:
    explicit benchDatabase(const std::string &name, bool inMemory = true)
        : connectString(inMemory ? "memory:" + name : name), user("bench_admin"),
          password("Bx" + std::to_string(std::rand()) + "#pw" +
                   std::to_string(bench_now()))
    {
        void *handle = nullptr;
        if (VXLEnvNlsCreate(&env_, VXL_MODE_THREADED, nullptr, nullptr,
                nullptr, nullptr, 0, nullptr, VXL_CHARSET_UTF8,
                VXL_CHARSET_UTF8) != VXL_SUCCESS ||
            VXLHandleAlloc(env_, &handle, VXL_HTYPE_ERROR, 0, nullptr) !=
                VXL_SUCCESS)
            bench_fail("database", "no environment");
        error_ = static_cast<VXLError *>(handle);
        check(VXLDatabaseCreate(env_, error_, connectString.data(),
                length(connectString), user.data(), length(user),
                password.data(), length(password), nullptr, 0, 0), "create");
    }

    ~benchDatabase()
    {
        VXLDatabaseDrop(env_, error_, connectString.data(),
                length(connectString), 0);
        VXLHandleFree(env_, VXL_HTYPE_ENV);
    }

    benchDatabase(const benchDatabase &) = delete;
    benchDatabase &operator=(const benchDatabase &) = delete;

    // Adds a user without privileges.
    void addUser(const std::string &name, const std::string &userPassword) const
    {
        check(VXLDatabaseUserCreate(env_, error_, connectString.data(),
                length(connectString), name.data(), length(name),
                userPassword.data(), length(userPassword), 0), "user");
    }

    const std::string connectString;
    const std::string user;
    const std::string password;

private:
    static uint32_t length(const std::string &text)
    {
        return static_cast<uint32_t>(text.size());
    }

    void check(int status, const char *what) const
    {
        if (status == VXL_SUCCESS)
            return;
        char message[512] = "";
        int32_t code = 0;
        VXLErrorGet(error_, 1, nullptr, &code, message, sizeof(message),
                VXL_HTYPE_ERROR);
        bench_fail(what, message);
    }

    VXLEnv *env_ = nullptr;
    VXLError *error_ = nullptr;
};

// A standalone connection of a user of the database (its administrator
// unless another is named).
inline zelConn *bench_connect(zelContext *context, const benchDatabase &db,
        const std::string &user = {}, const std::string &password = {})
{
    const std::string &name = user.empty() ? db.user : user;
    const std::string &secret = user.empty() ? db.password : password;
    zelConn *conn = nullptr;
    if (zelConn_create(context, name.data(), name.size(), secret.data(),
            secret.size(), db.connectString.data(), db.connectString.size(),
            nullptr, nullptr, &conn) < 0)
        bench_fail("connect", bench_lastError(context));
    return conn;
}

// Closes and releases a connection.
inline void bench_close(zelConn *conn)
{
    zelConn_close(conn, 0, nullptr, 0);
    zelConn_release(conn);
}

// A pool of the database's administrator with `sessions` sessions open
// from the start.
inline zelPool *bench_createPool(zelContext *context, const benchDatabase &db,
        uint32_t sessions)
{
    zelPoolCreateParams params;
    zelContext_initPoolCreateParams(context, &params);
    params.minSessions = sessions;
    params.maxSessions = sessions;
    params.sessionIncrement = 1;
    zelPool *pool = nullptr;
    if (zelPool_create(context, db.user.data(), db.user.size(),
            db.password.data(), db.password.size(), db.connectString.data(),
            db.connectString.size(), nullptr, &params, &pool) < 0)
        bench_fail("pool", bench_lastError(context));
    return pool;
}

// Runs work(i) on `threads` threads at once, i = 0 .. threads-1, and waits
// for all of them.
inline void bench_onThreads(int threads, const std::function<void(int)> &work)
{
    std::vector<std::thread> running;
    for (int i = 0; i < threads; i++)
        running.emplace_back(work, i);
    for (std::thread &thread : running)
        thread.join();
}

#endif
