// zelVxl.cpp - every call into the client library. Each call binds its
// function on first use, takes a VXL error handle from the call's
// environment where the function needs one, and hands any result but
// success to the error check; frees never fail their caller.
#include <cstring>

#include "zelError.h"
#include "zelLibrary.h"
#include "zelMemory.h"
#include "zelTrace.h"
#include "zelVxl.h"

namespace {

// Functions bound while the library was validated, called without the test
// for an empty slot.
template <typename Fn>
Fn zelVxl_bound(zelVxlSlot<Fn> &slot)
{
    // The acquire load pairs with a release store such as the one in zelVxl_clientVersion. The
    // pointer is called without a null test, so a slot may come through here only if it was filled
    // earlier; other functions go through zelLibrary_bind.
    return slot.address.load(std::memory_order_acquire);
}

// The check of allocation calls, which report their failures on the
// environment instead of an error handle.
int zelVxl_checkEnvResult(int status, VXLEnv *env, const char *action,
        zelErrorContext *error)
{
    if (status == VXL_SUCCESS)
        return 0;
    // An invalid environment handle cannot be asked for its own error, so this status gets a fixed
    // driver error before the environment is read below.
    if (status == VXL_INVALID_HANDLE)
        return zelError_set(error, action, ZEL_ERR_INVALID_HANDLE, "VXL");
    // The environment passed to the call is also where its failure is recorded, hence the
    // environment handle type here.
    zelError_fromVxl(env, VXL_HTYPE_ENV,
            zelErrorContext_useEnvEncoding(error), action, error);
    // The result is -1 whatever zelError_fromVxl returned, because the allocation itself has
    // failed.
    return -1;
}

// Frees report nothing to their caller: their failures go to the trace of
// unreported errors, and their own error record is thrown away.
template <typename Fn>
bool zelVxl_bindForFree(zelVxlSlot<Fn> &slot, Fn *fn)
{
    // bound already (the usual case): no error record to clear
    *fn = slot.address.load(std::memory_order_acquire);
    if (*fn)
        return true;
    // zelLibrary_bind needs somewhere to write an error. This one lives on the stack and is
    // dropped on return, so an error record the caller is already holding is not overwritten by a
    // failed cleanup.
    zelErrorRecord scratch = {};
    zelErrorContext error = { &scratch, nullptr, nullptr };
    return zelLibrary_bind(slot, fn, &error) == 0;
}

}  // namespace

int zelVxl_arrayDescriptorAlloc(VXLEnv *env, void **descriptors,
        uint32_t type, uint32_t count, const char *action,
        zelErrorContext *error)
{
    decltype(&VXLArrayDescriptorAlloc) fn;
    if (zelLibrary_bind(zelVxlSymbols.VXLArrayDescriptorAlloc, &fn,
            error) < 0)
        return -1;
    // No error handle is borrowed here, unlike in zelVxl_attrGet: env is both the parent of the
    // new descriptors and the source of the error text.
    return zelVxl_checkEnvResult(fn(env, descriptors, type, count), env,
            action, error);
}

void zelVxl_arrayDescriptorFree(void **descriptors, uint32_t type)
{
    decltype(&VXLArrayDescriptorFree) fn;
    // The order of the two tests matters: fn is set only when the bind succeeds, and the short
    // circuit keeps it from being called otherwise. A failed bind and a failed free end in the
    // same trace line.
    if (!zelVxl_bindForFree(zelVxlSymbols.VXLArrayDescriptorFree, &fn) ||
            fn(descriptors, type) != VXL_SUCCESS) {
        if (zelTraceLevel & ZEL_TRACE_LEVEL_UNREPORTED_ERRORS)
            zelTrace("free array descriptors %p, handleType %d failed\n",
                    static_cast<void *>(descriptors), (int) type);
    }
}

int zelVxl_attrGet(const void *handle, uint32_t handleType, void *value,
        uint32_t *valueLength, uint32_t attribute, const char *action,
        zelErrorContext *error)
{
    // The handle has to exist before the call, since error->handle is passed to it and
    // zelError_check works from the same context afterwards.
    if (zelErrorContext_ensureHandle(error) < 0)
        return -1;
    int status = zelVxl_bound(zelVxlSymbols.VXLAttrGet)(handle, handleType,
            value, valueLength, attribute, error->handle);
    // Success returns at once; any other status goes to zelError_check, whose result becomes the
    // caller's.
    return (status == VXL_SUCCESS) ? 0 : zelError_check(error, status, action);
}

int zelVxl_attrSet(void *handle, uint32_t handleType, const void *value,
        uint32_t valueLength, uint32_t attribute, const char *action,
        zelErrorContext *error)
{
    if (zelErrorContext_ensureHandle(error) < 0)
        return -1;
    // Same path as zelVxl_attrGet, but the length is an input here and so is passed by value
    // instead of through a pointer.
    int status = zelVxl_bound(zelVxlSymbols.VXLAttrSet)(handle, handleType,
            value, valueLength, attribute, error->handle);
    return (status == VXL_SUCCESS) ? 0 : zelError_check(error, status, action);
}

//-----------------------------------------------------------------------------
// zelVxl_clientVersion()
//   A library without the version function is not one this driver can use.
//-----------------------------------------------------------------------------
int zelVxl_clientVersion(zelVersionInfo *versionInfo, zelErrorContext *error)
{
    // The lookup goes by symbol name and yields an untyped address, so the cast to the declared
    // signature is what makes the call below well formed. Skipping zelLibrary_bind also lets a
    // missing symbol be reported as an unsupported client.
    auto fn = reinterpret_cast<decltype(&VXLClientVersion)>(
            zelLibrary_lookup(zelVxlSymbols.VXLClientVersion.name));
    if (!fn)
        return zelError_set(error, "load symbol VXLClientVersion",
                ZEL_ERR_CLIENT_UNSUPPORTED);
    // Filling the slot with release order lets a later acquire load on another thread see the
    // finished pointer.
    zelVxlSymbols.VXLClientVersion.address.store(fn,
            std::memory_order_release);
    // Only the five separate numbers are written here. fullVersion stays as it was until
    // zelVersion_setFullVersion derives it from them.
    fn(&versionInfo->major, &versionInfo->minor, &versionInfo->update,
            &versionInfo->portRelease, &versionInfo->portUpdate);
    return 0;
}

int zelVxl_dateTimeConstruct(VXLEnv *env, VXLDateTime *datetime,
        int16_t year, uint8_t month, uint8_t day, uint8_t hour,
        uint8_t minute, uint8_t second, uint32_t fsecond,
        const char *timeZone, size_t timeZoneLength, zelErrorContext *error)
{
    // The lambda captures by reference, which holds because zelVxl_callOnConn runs it before
    // returning. It receives the bound function and the borrowed error handle, and the status it
    // returns is what gets checked.
    return zelVxl_call(zelVxlSymbols.VXLDateTimeConstruct,
            "construct date", error, [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, datetime, year, month, day, hour,
                        minute, second, fsecond, timeZone, timeZoneLength);
            });
}

int zelVxl_descriptorAlloc(VXLEnv *env, void **descriptor, uint32_t type,
        const char *action, zelErrorContext *error)
{
    decltype(&VXLDescriptorAlloc) fn;
    if (zelLibrary_bind(zelVxlSymbols.VXLDescriptorAlloc, &fn, error) < 0)
        return -1;
    // The failure is read from env, as for array descriptors, so env must be the environment the
    // descriptor is allocated from.
    return zelVxl_checkEnvResult(fn(env, descriptor, type, 0, nullptr), env,
            action, error);
}

void zelVxl_descriptorFree(void *descriptor, uint32_t type)
{
    decltype(&VXLDescriptorFree) fn;
    // As in zelVxl_arrayDescriptorFree, a function that cannot be bound counts as a failed free
    // and is at most traced.
    if (!zelVxl_bindForFree(zelVxlSymbols.VXLDescriptorFree, &fn) ||
            fn(descriptor, type) != VXL_SUCCESS) {
        if (zelTraceLevel & ZEL_TRACE_LEVEL_UNREPORTED_ERRORS)
            zelTrace("free descriptor %p, type %d failed\n", descriptor,
                    (int) type);
    }
}

//-----------------------------------------------------------------------------
// zelVxl_envNlsCreate()
//   Success with information is success. A failed creation may still hand
// out an environment that carries the reason; the caller frees it.
//-----------------------------------------------------------------------------
int zelVxl_envNlsCreate(VXLEnv **env, uint32_t mode, uint16_t charsetId,
        uint16_t ncharsetId, zelErrorContext *error)
{
    decltype(&VXLEnvNlsCreate) fn;
    if (zelLibrary_bind(zelVxlSymbols.VXLEnvNlsCreate, &fn, error) < 0)
        return -1;
    // The trace level is read once so that the three memory callbacks are either all given or all
    // null. Testing it for each argument could mix them if the level changed in between, and
    // memory from one allocator would then reach the other's free.
    bool traceMemory = (zelTraceLevel & ZEL_TRACE_LEVEL_MEM) != 0;
    *env = nullptr;
    int status = fn(env, mode, nullptr,
            traceMemory ? zelMemory_vxlAlloc : nullptr,
            traceMemory ? zelMemory_vxlRealloc : nullptr,
            traceMemory ? zelMemory_vxlFree : nullptr, 0, nullptr, charsetId,
            ncharsetId);
    if (status == VXL_SUCCESS || status == VXL_SUCCESS_WITH_INFO)
        return 0;
    // *env was cleared before the call, so a non-null value means the library handed one out
    // despite failing. Its text is read with charsetId, the character set it was being created
    // with. Without an environment, or if reading from it does not return 0, the general creation
    // error below is set instead.
    if (*env && zelError_fromVxl(*env, VXL_HTYPE_ENV, charsetId, "create env",
            error) == 0)
        return -1;
    return zelError_set(error, "create env", ZEL_ERR_CREATE_ENV);
}

bool zelVxl_errorIsRecoverable(VXLError *errorHandle)
{
    // The status of the read is ignored, so this starting value decides the outcome when the read
    // fails: the error then counts as not recoverable.
    uint8_t isRecoverable = 0;
    // The error handle appears twice, once as the object whose attribute is read and once as the
    // place for errors of the read itself.
    zelVxl_bound(zelVxlSymbols.VXLAttrGet)(errorHandle, VXL_HTYPE_ERROR,
            &isRecoverable, nullptr, VXL_ATTR_IS_RECOVERABLE, errorHandle);
    return isRecoverable != 0;
}

int zelVxl_errorGet(void *handle, uint32_t handleType, int32_t *code,
        char *buffer, uint32_t bufferSize, const char *action,
        zelErrorContext *error)
{
    decltype(&VXLErrorGet) fn;
    if (zelLibrary_bind(zelVxlSymbols.VXLErrorGet, &fn, error) < 0)
        return -1;
    *code = 0;
    // handleType tells whether handle is an environment or an error handle. *code is zeroed
    // beforehand so that a failed fetch does not leave the caller's earlier value looking like a
    // fresh one. Such a failure sets its own error under the caller's action.
    if (fn(handle, 1, nullptr, code, buffer, bufferSize, handleType) !=
            VXL_SUCCESS)
        return zelError_set(error, action, ZEL_ERR_GET_ERROR_FAILED);
    return 0;
}

int zelVxl_handleAlloc(VXLEnv *env, void **handle, uint32_t type,
        const char *action, zelErrorContext *error)
{
    decltype(&VXLHandleAlloc) fn;
    if (zelLibrary_bind(zelVxlSymbols.VXLHandleAlloc, &fn, error) < 0)
        return -1;
    // Handles follow the same rule as descriptors: the status is judged against env, not against
    // an error handle.
    return zelVxl_checkEnvResult(fn(env, handle, type, 0, nullptr), env,
            action, error);
}

void zelVxl_handleFree(void *handle, uint32_t type)
{
    decltype(&VXLHandleFree) fn;
    // A null fn is not called here either, because a failed bind already makes the condition true.
    if (!zelVxl_bindForFree(zelVxlSymbols.VXLHandleFree, &fn) ||
            fn(handle, type) != VXL_SUCCESS) {
        if (zelTraceLevel & ZEL_TRACE_LEVEL_UNREPORTED_ERRORS)
            zelTrace("free handle %p, handleType %d failed\n", handle,
                    (int) type);
    }
}

int zelVxl_nlsCharSetConvert(VXLEnv *env, uint16_t dstCharsetId, void *dst,
        size_t dstSize, uint16_t srcCharsetId, const void *src,
        size_t srcLength, size_t *resultLength, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLNlsCharSetConvert,
            "convert text", error, [&](auto fn, VXLError *errorHandle) {
                // The destination comes before the source. Both character set ids are uint16_t, so
                // exchanging them would compile without complaint and convert in the wrong
                // direction.
                return fn(env, errorHandle, dstCharsetId, dst, dstSize,
                        srcCharsetId, src, srcLength, resultLength);
            });
}

int zelVxl_nlsCharSetIdToName(VXLEnv *env, char *buffer, size_t bufferSize,
        uint16_t id, bool *found, zelErrorContext *error)
{
    decltype(&VXLNlsCharSetIdToName) fn;
    // *found is written only once the function is bound, so read it only after a return of 0. An
    // id the library does not know gives 0 with *found false, not an error.
    if (zelLibrary_bind(zelVxlSymbols.VXLNlsCharSetIdToName, &fn, error) < 0)
        return -1;
    *found = (fn(env, buffer, bufferSize, id) == VXL_SUCCESS);
    return 0;
}

int zelVxl_nlsCharSetNameToId(VXLEnv *env, const char *name, uint16_t *id,
        zelErrorContext *error)
{
    decltype(&VXLNlsCharSetNameToId) fn;
    // This function returns the id itself and no status. Nothing is tested after the call, so the
    // caller has to judge *id.
    if (zelLibrary_bind(zelVxlSymbols.VXLNlsCharSetNameToId, &fn, error) < 0)
        return -1;
    *id = fn(env, name);
    return 0;
}

int zelVxl_nlsEnvironmentVariableGet(uint16_t item, uint16_t *value,
        zelErrorContext *error)
{
    decltype(&VXLNlsEnvironmentVariableGet) fn;
    if (zelLibrary_bind(zelVxlSymbols.VXLNlsEnvironmentVariableGet, &fn,
            error) < 0)
        return -1;
    // The size passed is that of the uint16_t behind value, two bytes, not that of the pointer.
    // The call takes neither an environment nor an error handle, so there is nothing to read a
    // reason from and a fixed error is set.
    if (fn(value, sizeof(*value), item, nullptr) != VXL_SUCCESS)
        return zelError_set(error, "get NLS environment variable",
                ZEL_ERR_NLS_ENV_VAR_GET);
    return 0;
}

int zelVxl_nlsNameMap(VXLEnv *env, char *buffer, size_t bufferSize,
        const char *name, uint32_t direction, bool *mapped,
        zelErrorContext *error)
{
    decltype(&VXLNlsNameMap) fn;
    // As with zelVxl_nlsCharSetIdToName, a name without a mapping is an answer, not an error: the
    // return is 0 and *mapped is false. On -1, *mapped is left untouched.
    if (zelLibrary_bind(zelVxlSymbols.VXLNlsNameMap, &fn, error) < 0)
        return -1;
    *mapped = (fn(env, buffer, bufferSize, name, direction) == VXL_SUCCESS);
    return 0;
}

int zelVxl_nlsNumericInfoGet(VXLEnv *env, int32_t *value, uint16_t item,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLNlsNumericInfoGet,
            "get NLS info", error, [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, value, item);
            });
}

int zelVxl_threadKeyDestroy(VXLEnv *env, VXLThreadKey **key,
        zelErrorContext *error)
{
    // The key is passed as a pointer to the caller's pointer, as in zelVxl_threadKeyInit, whereas
    // get and set take the key itself.
    return zelVxl_call(zelVxlSymbols.VXLThreadKeyDestroy,
            "destroy thread key", error, [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, key);
            });
}

int zelVxl_threadKeyGet(VXLEnv *env, VXLError *errorHandle, VXLThreadKey *key,
        void **value)
{
    // There is no error context here, so the caller supplies the error handle and gets the raw
    // status back. Compare it with VXL_SUCCESS instead of testing for a negative value. The slot
    // must have been bound beforehand.
    return zelVxl_bound(zelVxlSymbols.VXLThreadKeyGet)(env, errorHandle, key,
            value);
}

int zelVxl_threadKeyInit(VXLEnv *env, VXLThreadKey **key,
        VXLThreadKeyDestructor destructor, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLThreadKeyInit,
            "initialize thread key", error,
            [&](auto fn, VXLError *errorHandle) {
                // destructor is handed to the library together with the key, so it must stay
                // callable after this function has returned.
                return fn(env, errorHandle, key, destructor);
            });
}

int zelVxl_threadKeySet(VXLEnv *env, VXLError *errorHandle, VXLThreadKey *key,
        void *value)
{
    decltype(&VXLThreadKeySet) fn;
    // The signature has no error context to report a failed bind on, so the bind writes to this
    // local record and only the -1 gets out.
    zelErrorRecord scratch = {};
    zelErrorContext bindError = { &scratch, nullptr, nullptr };
    if (zelLibrary_bind(zelVxlSymbols.VXLThreadKeySet, &fn, &bindError) < 0)
        return -1;
    // The status is passed on unchecked and shares the return value with the -1 of a failed bind,
    // so anything but VXL_SUCCESS means the value was not confirmed as set.
    return fn(env, errorHandle, key, value);
}

int zelVxl_threadProcessInit(zelErrorContext *error)
{
    decltype(&VXLThreadProcessInit) fn;
    if (zelLibrary_bind(zelVxlSymbols.VXLThreadProcessInit, &fn, error) < 0)
        return -1;
    // No result is taken from this call, so the only failure a caller can see is that of binding
    // the function.
    fn();
    return 0;
}
