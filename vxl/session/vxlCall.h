// vxlCall.h - one call that reaches the database.
//
// A call on a session waits for the session's running call to finish (the
// library serves one call per session at a time), is counted, refused or
// delayed by the database's test controls, and runs under the time limits
// of its service context (call timeout) and server (round-trip timeout).
// While it runs, another thread may stop it: VXLBreak, or the server ending
// the session. The waits of a call on a session go through wait() and
// pause(), so a stop wakes them at once; the engine's progress handler
// polls stopped(). A pool's get is the exception: it waits for a free
// session on the pool's own condition, which a released session or the
// pool's destruction wakes, and a stop does not.
#ifndef VXL_CALL_H
#define VXL_CALL_H

#include "vxlFunction.h"
#include "vxlInternal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class VxlDatabase;
class VxlSessionCore;
struct VxlSessionFormats;
struct VxlControlDecision;
struct VXLServer;
struct VXLSvcCtx;

class VxlCall {
public:
    enum class Stop : int { none, cancelled, timedOut, ended };
    using Clock = std::chrono::steady_clock;

    VxlCall(VxlFunction function, VXLError *error);
    ~VxlCall();
    VxlCall(const VxlCall &) = delete;
    VxlCall &operator=(const VxlCall &) = delete;

    // Enters a call on the session of a service context. A session the
    // server ended fails the call with the code it was ended with, and every
    // later call with ZKV-03114; calls that end or release a session
    // (endingSession) run on such a session all the same.
    int enter(VXLSvcCtx *svc, bool endingSession = false);

    // Enters a call that reaches a database before it has a session there
    // (attach, session begin, pools): test controls, and the time limit of
    // svc when one is given.
    int enter(VxlDatabase &database, VXLSvcCtx *svc);

    // Makes a session being begun by this call the call's session, so that
    // its work's waits stop with the call.
    void adoptSession(VxlSessionCore &session);
    // Lets go of the call's session, which is about to go.
    void releaseSession();

    VxlSessionCore &session() const { return *session_; }
    VXLSvcCtx *svc() const { return svc_; }
    VXLServer *server() const { return server_; }
    VXLError *error() const { return error_; }
    VxlFunction function() const { return function_; }

    // Waits on `condition` until ready() holds (evaluated with `mutex`
    // locked), or the call stops; the caller must not hold `mutex`. With
    // `until`, VXL_NO_DATA when that time comes first.
    template <class Ready>
    int wait(std::mutex &mutex, std::condition_variable &condition, Ready ready,
             std::optional<Clock::time_point> until = std::nullopt);

    // Waits `ms` milliseconds unless the call stops first.
    int pause(uint32_t ms);

    // True once the call must stop: broken, over its time limit, or its
    // session ended. Cheap enough for the engine's progress handler.
    bool stopped();

    // Records the error of the reason the call stopped.
    int stopError();

    // Stops the call from another thread; the first reason stays.
    void stop(Stop reason);

private:
    void watch(std::mutex *mutex, std::condition_variable *condition);
    int applyDecision(const VxlControlDecision &decision);
    void setLimit(VXLSvcCtx *svc, VXLServer *server);

    const VxlFunction function_;
    VXLError *const error_;
    VXLSvcCtx *svc_ = nullptr;
    VXLServer *server_ = nullptr;
    VxlSessionCore *session_ = nullptr;
    std::shared_ptr<VxlSessionCore> heldSession_; // keeps session_ alive for the call
    std::unique_lock<std::mutex> sessionCall_; // the session's call lock
    const VxlSessionFormats *outerFormats_ = nullptr; // the thread's before the call

    std::atomic<Stop> stop_{Stop::none};
    int32_t endedCode_ = 0; // the code this call reports for its session's end
    uint32_t limitMs_ = 0;
    std::optional<Clock::time_point> deadline_;

    // The condition a wait sleeps on, so that stop() can wake it.
    std::mutex watchLock_;
    std::mutex *watchedMutex_ = nullptr;
    std::condition_variable *watchedCondition_ = nullptr;

    // pause() sleeps here.
    std::mutex pauseLock_;
    std::condition_variable pauseCondition_;
};

template <class Ready>
int VxlCall::wait(std::mutex &mutex, std::condition_variable &condition, Ready ready,
                  std::optional<Clock::time_point> until)
{
    if (deadline_ && (!until || *deadline_ < *until))
        until = deadline_;
    watch(&mutex, &condition);
    bool done = false, late = false;
    {
        std::unique_lock lock(mutex);
        while (!(done = ready()) && !stopped() && !late) {
            if (until)
                late = condition.wait_until(lock, *until) == std::cv_status::timeout;
            else
                condition.wait(lock);
        }
    }
    watch(nullptr, nullptr);
    if (done)
        return VXL_SUCCESS;
    return stopped() ? stopError() : VXL_NO_DATA;
}

#endif // VXL_CALL_H
