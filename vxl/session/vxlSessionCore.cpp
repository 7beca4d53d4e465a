// vxlSessionCore.cpp - live sessions: their calls, their end from the
// server side, their memory and context values.
#include "vxlSessionCore.h"

#include "vxlBranch.h"
#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlLobTemporary.h"
#include "vxlSequence.h"
#include "vxlSessionHandles.h"
#include "vxlStmt.h"

#include <cassert>
#include <cstdlib>

namespace {

std::atomic<uint64_t> nextSessionId{1};

} // namespace

VxlSessionCore::VxlSessionCore(std::shared_ptr<VxlLink> link, VXLSession *handle)
    : link_(std::move(link)), handle_(handle), id_(nextSessionId++),
      own_(std::make_unique<VxlWork>())
{
    link_->sessions++;
    database().addSession(this);
}

VxlSessionCore::~VxlSessionCore()
{
    // First out of the database's list, so that no shutdown or test
    // control reaches the session while it goes.
    database().removeSession(this);
    vxlLobTemporary_sessionEnded(this);
    vxlSequence_sessionEnded(database(), id_);
    // Prepared statements go before the works they were prepared on.
    statements.reset();
    if (attached_)
        database().branches().abandon(attached_);
    for (void *memory : memory_)
        std::free(memory);
    link_->sessions--;
}

int VxlSessionCore::open(VXLError *error)
{
    if (vxlWork_open(error, database(), *own_) != VXL_SUCCESS)
        return VXL_ERROR;
    own_->session = this;
    return VXL_SUCCESS;
}

std::unique_ptr<VxlWork> VxlSessionCore::replaceOwnWork(std::unique_ptr<VxlWork> fresh)
{
    // Statements are prepared again on the work that comes next: the one
    // they were on may go before they are used again.
    if (statements)
        statements->closeEngines();
    fresh->session = this;
    own_.swap(fresh);
    fresh->session = nullptr;
    return fresh;
}

VxlDatabase &VxlSessionCore::database() const
{
    return *link_->database;
}

VxlWork &VxlSessionCore::activeWork()
{
    return attached_ ? *attached_->work : *own_;
}

void VxlSessionCore::attach(VxlBranch *branch)
{
    if (statements)
        statements->closeEngines();
    attached_ = branch;
    branch->work->session = this;
}

void VxlSessionCore::detach()
{
    if (statements)
        statements->closeEngines();
    if (attached_)
        attached_->work->session = nullptr;
    attached_ = nullptr;
}

void VxlSessionCore::beginCall(VxlCall *call)
{
    std::lock_guard guard(stateLock_);
    current_ = call;
    callThread_ = std::this_thread::get_id();
}

void VxlSessionCore::endCall()
{
    std::lock_guard guard(stateLock_);
    current_ = nullptr;
    callThread_ = std::thread::id();
}

void VxlSessionCore::breakCall()
{
    std::lock_guard guard(stateLock_);
    if (VxlCall *call = current_.load())
        call->stop(VxlCall::Stop::cancelled);
}

void VxlSessionCore::endFromServer(int32_t code)
{
    int32_t alive = 0;
    if (!endedCode_.compare_exchange_strong(alive, code))
        return;
    database().noteSessionEnded();
    link_->down = true;
    // Ended from within its own call (SQL that ends its session): that call
    // completes, and cleans up as it returns.
    if (callRunsOnThisThread())
        return;
    {
        std::lock_guard guard(stateLock_);
        if (VxlCall *call = current_.load())
            call->stop(VxlCall::Stop::ended);
    }
    // With no call running the work is rolled back now; otherwise the
    // running call does it as it returns.
    std::unique_lock idle(callLock_, std::try_to_lock);
    if (idle.owns_lock())
        abandonWork();
}

void VxlSessionCore::rollbackAll()
{
    vxlWork_rollback(*own_);
    if (attached_) {
        if (statements)
            statements->closeEngines();
        database().branches().abandon(attached_);
        attached_ = nullptr;
    }
}

void VxlSessionCore::abandonWork()
{
    // the holder of the call lock: the session's own call, or the server's
    // end when no call runs
    assert((callRunsOnThisThread() || !currentCall()) &&
           "abandoning the work of a session another call runs on");
    if (abandoned_)
        return;
    abandoned_ = true;
    rollbackAll();
}

void *VxlSessionCore::allocate(size_t size)
{
    void *memory = std::calloc(1, size ? size : 1);
    if (!memory)
        return nullptr;
    std::lock_guard guard(memoryLock_);
    memory_.insert(memory);
    return memory;
}

bool VxlSessionCore::release(void *memory)
{
    std::lock_guard guard(memoryLock_);
    if (!memory_.erase(memory))
        return false;
    std::free(memory);
    return true;
}

void VxlSessionCore::setContextValue(const std::string &key, void *value)
{
    std::lock_guard guard(memoryLock_);
    if (value)
        contextValues_[key] = value;
    else
        contextValues_.erase(key);
}

void *VxlSessionCore::contextValue(const std::string &key) const
{
    std::lock_guard guard(memoryLock_);
    auto found = contextValues_.find(key);
    return found == contextValues_.end() ? nullptr : found->second;
}

void VxlSessionCore::setAppContext(const std::string &ns, const std::string &name,
                                   const std::string &value)
{
    std::lock_guard guard(memoryLock_);
    appContext_[{ns, name}] = value;
}

bool VxlSessionCore::appContext(const std::string &ns, const std::string &name,
                                std::string &value) const
{
    std::lock_guard guard(memoryLock_);
    auto found = appContext_.find({ns, name});
    if (found == appContext_.end())
        return false;
    value = found->second;
    return true;
}

int vxlSession_endedError(VXLError *error, int32_t code)
{
    switch (code) {
    case 3113:
        return vxlError_set(error, VXL_ERR_SESSION_ENDED);
    case 3114:
        return vxlError_set(error, VXL_ERR_NOT_CONNECTED);
    case 1089:
        return vxlError_set(error, VXL_ERR_SHUTDOWN_IMMEDIATE);
    case 1092:
        return vxlError_set(error, VXL_ERR_SHUTDOWN_ABORT);
    default:
        return vxlError_set(error, code, "the session was ended by the server");
    }
}
