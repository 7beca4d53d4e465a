// vxlContextValue.cpp - memory and context values of session duration:
// VXLMemoryAlloc, VXLMemoryFree, VXLContextSetValue, VXLContextGetValue.
// They live with the session, not with its handle's caller, so a pooled
// session keeps them while it waits in its pool.
#include "vxlDbErrors.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"

#include <string>

namespace {

// The live session of a session handle, for calls that need no round trip.
int liveSession(VXLSession *session, VXLError *error, VxlSessionCore *&core)
{
    // The handle has no core while it has no session. The pointer given out is borrowed: the
    // handle's own reference is what keeps the core.
    if (!session->core)
        return vxlError_set(error, VXL_ERR_NOT_LOGGED_ON);
    core = session->core.get();
    return VXL_SUCCESS;
}

// The key is counted bytes, not a terminated string, so zero bytes belong to it: "ab" with length
// 2 and with length 3 are different keys. `text` is a copy, so the caller may reuse its buffer.
int checkKey(VXLError *error, const void *key, uint32_t keyLength, std::string &text)
{
    if (!key)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "key");
    if (keyLength == 0 || keyLength > VXL_CONTEXT_KEY_MAX)
        return vxlError_set(error, VXL_ERR_KEY_LENGTH, keyLength, VXL_CONTEXT_KEY_MAX);
    text.assign(static_cast<const char *>(key), keyLength);
    return VXL_SUCCESS;
}

// Must run before vxlGuard, which is given the error handle. When either handle fails the check,
// the caller gets only VXL_INVALID_HANDLE and no error is recorded.
bool checkCaller(VXLSession *session, VXLError *error)
{
    return vxlHandle_as<VXLSession>(session) && vxlHandle_as<VXLError>(error);
}

} // namespace

int VXLMemoryAlloc(VXLSession *session, VXLError *error, void **memory, uint32_t duration,
                   uint32_t size, uint32_t flags)
{
    if (!checkCaller(session, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        VxlSessionCore *core = nullptr;
        if (!memory)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "memory");
        *memory = nullptr;
        // Session duration is the only one accepted. `*memory` is already null by now, so a
        // refusal here or below leaves no stale pointer with the caller.
        if (duration != VXL_DURATION_SESSION)
            return vxlError_set(error, VXL_ERR_INVALID_DURATION, duration);
        if (flags & ~VXL_MEMORY_CLEARED)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, flags);
        if (liveSession(session, error, core) != VXL_SUCCESS)
            return VXL_ERROR;
        *memory = core->allocate(size);
        return *memory ? VXL_SUCCESS : vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    });
}

int VXLMemoryFree(VXLSession *session, VXLError *error, void *memory)
{
    if (!checkCaller(session, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        VxlSessionCore *core = nullptr;
        if (liveSession(session, error, core) != VXL_SUCCESS)
            return VXL_ERROR;
        // The core decides whether the pointer is one of its own; an address it does not accept
        // gives an error.
        if (!core->release(memory))
            return vxlError_set(error, VXL_ERR_NOT_SESSION_MEMORY);
        return VXL_SUCCESS;
    });
}

int VXLContextSetValue(VXLSession *session, VXLError *error, uint32_t duration, const void *key,
                       uint32_t keyLength, void *value)
{
    if (!checkCaller(session, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        VxlSessionCore *core = nullptr;
        std::string name;
        if (duration != VXL_DURATION_SESSION)
            return vxlError_set(error, VXL_ERR_INVALID_DURATION, duration);
        // The key is checked first, so a bad key is reported as such even on a handle without a
        // session. Evaluation stops at the first failure, so one error is recorded.
        if (checkKey(error, key, keyLength, name) != VXL_SUCCESS ||
            liveSession(session, error, core) != VXL_SUCCESS)
            return VXL_ERROR;
        // The pointer is passed on unchecked, null included.
        core->setContextValue(name, value);
        return VXL_SUCCESS;
    });
}

int VXLContextGetValue(VXLSession *session, VXLError *error, const void *key, uint32_t keyLength,
                       void **value)
{
    if (!checkCaller(session, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        VxlSessionCore *core = nullptr;
        std::string name;
        // Without a place for the result there is nothing to clear, so this check comes first;
        // after it, later failures leave `*value` null.
        if (!value)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
        *value = nullptr;
        if (checkKey(error, key, keyLength, name) != VXL_SUCCESS ||
            liveSession(session, error, core) != VXL_SUCCESS)
            return VXL_ERROR;
        *value = core->contextValue(name);
        return VXL_SUCCESS;
    });
}
