// vxlCall.cpp - entering calls, their time limits, waits and stops.
#include "vxlCall.h"

#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlLobRow.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"

#include <algorithm>

// Carries a call from entry to return. Entering takes the session's call lock, puts the session's
// formats in use, sets the time limit and lets a test control refuse or delay the call. A cancel,
// a passed deadline or an ended session is noted in stop_, where the first reason stays. A wait
// names its mutex and condition through watch so that stop can wake it, then asks stopped and has
// stopError make the error. releaseSession undoes the entry.
VxlCall::VxlCall(VxlFunction function, VXLError *error) : function_(function), error_(error) {}

VxlCall::~VxlCall()
{
    if (!session_)
        return;
    // Done while the call lock is still held, so no other call is using the work.
    if (session_->endedCode())
        session_->abandonWork();
    releaseSession();
}

void VxlCall::releaseSession()
{
    if (!session_)
        return;
    session_->endCall();
    vxlSessionFormats_use(outerFormats_);
    session_ = nullptr;
    // Unlocked before the reference goes: the mutex belongs to the session core, which may be
    // destroyed with its last reference.
    if (sessionCall_.owns_lock())
        sessionCall_.unlock();
    heldSession_.reset();
}

int VxlCall::enter(VXLSvcCtx *svc, bool endingSession)
{
    svc_ = svc;
    VXLSession *session = nullptr;
    if (vxlSvcCtx_server(svc, error_, server_) != VXL_SUCCESS ||
        vxlSvcCtx_session(svc, error_, session) != VXL_SUCCESS)
        return VXL_ERROR;
    std::shared_ptr<VxlSessionCore> held = vxlSession_liveCore(*session);
    if (!held)
        return vxlError_set(error_, VXL_ERR_NOT_LOGGED_ON);
    sessionCall_ = std::unique_lock(held->callLock());
    // the session may have ended while this call waited for the one before
    if (vxlSession_liveCore(*session) != held) {
        // The lock is a member and would outlive `held`, which keeps its mutex alive, so it is
        // given up first.
        sessionCall_.unlock();
        return vxlError_set(error_, VXL_ERR_NOT_LOGGED_ON);
    }
    heldSession_ = std::move(held);
    VxlSessionCore &core = *heldSession_;
    session_ = &core;
    core.beginCall(this);
    outerFormats_ = vxlSessionFormats_use(&core.formats());
    if (!vxlLobRow_keepsOpen(function_))
        vxlLobRow_release(core.activeWork());
    setLimit(svc, server_);
    VxlControlDecision decision = core.database().testControls().onCall(function_);
    if (core.endedCode() && !endingSession) {
        core.abandonWork();
        return vxlSession_endedError(error_, core.firstToLearnOfEnd() ? core.endedCode()
                                                                      : 3114);
    }
    return applyDecision(decision);
}

// Takes no reference of its own, so the caller must keep the session alive until it is released.
void VxlCall::adoptSession(VxlSessionCore &session)
{
    sessionCall_ = std::unique_lock(session.callLock());
    session_ = &session;
    session.beginCall(this);
    outerFormats_ = vxlSessionFormats_use(&session.formats());
}

int VxlCall::enter(VxlDatabase &database, VXLSvcCtx *svc)
{
    svc_ = svc;
    if (svc)
        server_ = vxlHandle_as<VXLServer>(svc->server);
    setLimit(svc, server_);
    return applyDecision(database.testControls().onCall(function_));
}

int VxlCall::applyDecision(const VxlControlDecision &decision)
{
    if (decision.failCode)
        return vxlError_set(error_, decision.failCode, VXL_ERR_TEST_REFUSED_TEXT,
                            vxlFunction_name(function_));
    if (decision.delayMs)
        return pause(decision.delayMs);
    return VXL_SUCCESS;
}

// The smallest nonzero limit wins: 5000 and 2000 give 2000, 0 and 2000 give 2000, and two zeros
// set no deadline.
void VxlCall::setLimit(VXLSvcCtx *svc, VXLServer *server)
{
    uint32_t limits[] = {svc ? svc->callTimeoutMs.load() : 0,
                         server ? server->roundTripTimeoutMs.load() : 0};
    for (uint32_t limit : limits)
        if (limit && (!limitMs_ || limit < limitMs_))
            limitMs_ = limit;
    if (limitMs_)
        deadline_ = Clock::now() + std::chrono::milliseconds(limitMs_);
}

int VxlCall::pause(uint32_t ms)
{
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    // Registered before the first check, so a stop is either seen by that check or wakes the wait.
    watch(&pauseLock_, &pauseCondition_);
    {
        std::unique_lock lock(pauseLock_);
        while (!stopped() && Clock::now() < end)
            pauseCondition_.wait_until(lock, deadline_ ? std::min(end, *deadline_) : end);
    }
    // Called after pauseLock_ is released. stop takes watchLock_ and then the waiter's mutex; the
    // opposite order here could deadlock.
    watch(nullptr, nullptr);
    return stopped() ? stopError() : VXL_SUCCESS;
}

bool VxlCall::stopped()
{
    if (stop_.load() != Stop::none)
        return true;
    if (deadline_ && Clock::now() >= *deadline_) {
        // Only this call's own thread gets here; nobody waits to be woken.
        Stop none = Stop::none;
        // Exchanged only if still none, so a cancel that got in first is the reason reported.
        stop_.compare_exchange_strong(none, Stop::timedOut);
        return true;
    }
    return false;
}

int VxlCall::stopError()
{
    switch (stop_.load()) {
    case Stop::cancelled:
        return vxlError_set(error_, VXL_ERR_CANCELLED);
    case Stop::timedOut:
        // A server told not to break a late call ends the session instead.
        if (session_ && server_ && server_->breakOnTimeout.load() == 0)
            session_->endFromServer(3113);
        return vxlError_set(error_, VXL_ERR_CALL_TIMEOUT, limitMs_);
    case Stop::ended:
        // A call reports the end as it first learnt it, however often asked.
        if (!endedCode_)
            endedCode_ = session_->firstToLearnOfEnd() ? session_->endedCode() : 3114;
        return vxlSession_endedError(error_, endedCode_);
    case Stop::none:
        break;
    }
    return VXL_ERROR;
}

void VxlCall::stop(Stop reason)
{
    Stop none = Stop::none;
    stop_.compare_exchange_strong(none, reason);
    std::lock_guard guard(watchLock_);
    if (watchedMutex_) {
        // Taking the waiter's mutex orders the stop before its next check.
        std::lock_guard waiter(*watchedMutex_);
        watchedCondition_->notify_all();
    }
}

// Waits for a stop in progress, so once this returns the former condition is no longer touched and
// may go.
void VxlCall::watch(std::mutex *mutex, std::condition_variable *condition)
{
    std::lock_guard guard(watchLock_);
    watchedMutex_ = mutex;
    watchedCondition_ = condition;
}
