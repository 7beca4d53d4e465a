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

// The median of `runs` timings of `work`, in seconds, after one warm-up run.
inline double bench_median(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    work();
    for (int i = 0; i < runs; i++) {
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

// An in-memory database with one administrative user, dropped at the end.
// The password is made up per run; nothing is kept.
class benchDatabase {
public:
    explicit benchDatabase(const std::string &name)
        : connectString("memory:" + name), user("bench_admin"),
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

    const std::string connectString;
    const std::string user;
    const std::string password;

private:
    static uint32_t length(const std::string &text)
    {
        return static_cast<uint32_t>(text.size());
    }

    void check(int status, const char *what)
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

#endif
