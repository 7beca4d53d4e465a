// zelVxl.h - the one call-and-check path of client library calls and
// the calls of the driver core (zelVxl.cpp): each binds its function, takes
// a VXL error handle where the function needs one and checks the result.
#ifndef ZEL_VXL_H
#define ZEL_VXL_H

#include <utility>

#include "zelLibrary.h"

// The one call-and-check path of VXL functions that report on an error
// handle: bind the function, borrow the call's error handle, call, check
// the result (with the connection, when the call is on its session: see
// zelError_check).
template <typename Fn, typename Call>
int zelVxl_callOnConn(zelVxlSlot<Fn> &slot, const char *action,
        zelConn *conn, zelErrorContext *error, Call &&call)
{
    Fn fn;
    if (zelLibrary_bind(slot, &fn, error) < 0 ||
            zelErrorContext_ensureHandle(error) < 0)
        return -1;
    int status = call(fn, error->handle);
    return (status == VXL_SUCCESS) ? 0 :
            zelError_check(error, status, conn, action);
}

// The call-and-check path of VXL functions that report on an error handle
// and concern no connection.
template <typename Fn, typename Call>
int zelVxl_call(zelVxlSlot<Fn> &slot, const char *action,
        zelErrorContext *error, Call &&call)
{
    return zelVxl_callOnConn(slot, action, nullptr, error,
            std::forward<Call>(call));
}

//-----------------------------------------------------------------------------
int zelVxl_arrayDescriptorAlloc(VXLEnv *env, void **descriptors,
        uint32_t type, uint32_t count, const char *action,
        zelErrorContext *error);
void zelVxl_arrayDescriptorFree(void **descriptors, uint32_t type);
int zelVxl_attrGet(const void *handle, uint32_t handleType, void *value,
        uint32_t *valueLength, uint32_t attribute, const char *action,
        zelErrorContext *error);
int zelVxl_attrSet(void *handle, uint32_t handleType, const void *value,
        uint32_t valueLength, uint32_t attribute, const char *action,
        zelErrorContext *error);
int zelVxl_clientVersion(zelVersionInfo *versionInfo, zelErrorContext *error);
int zelVxl_dateTimeConstruct(VXLEnv *env, VXLDateTime *datetime,
        int16_t year, uint8_t month, uint8_t day, uint8_t hour,
        uint8_t minute, uint8_t second, uint32_t fsecond,
        const char *timeZone, size_t timeZoneLength, zelErrorContext *error);
int zelVxl_descriptorAlloc(VXLEnv *env, void **descriptor, uint32_t type,
        const char *action, zelErrorContext *error);
void zelVxl_descriptorFree(void *descriptor, uint32_t type);
int zelVxl_envNlsCreate(VXLEnv **env, uint32_t mode, uint16_t charsetId,
        uint16_t ncharsetId, zelErrorContext *error);
bool zelVxl_errorIsRecoverable(VXLError *errorHandle);
int zelVxl_errorGet(void *handle, uint32_t handleType, int32_t *code,
        char *buffer, uint32_t bufferSize, const char *action,
        zelErrorContext *error);
int zelVxl_handleAlloc(VXLEnv *env, void **handle, uint32_t type,
        const char *action, zelErrorContext *error);
void zelVxl_handleFree(void *handle, uint32_t type);
int zelVxl_nlsCharSetConvert(VXLEnv *env, uint16_t dstCharsetId, void *dst,
        size_t dstSize, uint16_t srcCharsetId, const void *src,
        size_t srcLength, size_t *resultLength, zelErrorContext *error);
// *found / *mapped tell whether VXL knew the id or name; -1 only when the
// function cannot be bound
int zelVxl_nlsCharSetIdToName(VXLEnv *env, char *buffer, size_t bufferSize,
        uint16_t id, bool *found, zelErrorContext *error);
int zelVxl_nlsCharSetNameToId(VXLEnv *env, const char *name, uint16_t *id,
        zelErrorContext *error);
int zelVxl_nlsEnvironmentVariableGet(uint16_t item, uint16_t *value,
        zelErrorContext *error);
int zelVxl_nlsNameMap(VXLEnv *env, char *buffer, size_t bufferSize,
        const char *name, uint32_t direction, bool *mapped,
        zelErrorContext *error);
int zelVxl_nlsNumericInfoGet(VXLEnv *env, int32_t *value, uint16_t item,
        zelErrorContext *error);
// the thread-key calls of error records report VXL's result unchecked
int zelVxl_threadKeyGet(VXLEnv *env, VXLError *errorHandle, VXLThreadKey *key,
        void **value);
int zelVxl_threadKeySet(VXLEnv *env, VXLError *errorHandle, VXLThreadKey *key,
        void *value);
int zelVxl_threadKeyDestroy(VXLEnv *env, VXLThreadKey **key,
        zelErrorContext *error);
int zelVxl_threadKeyInit(VXLEnv *env, VXLThreadKey **key,
        VXLThreadKeyDestructor destructor, zelErrorContext *error);
int zelVxl_threadProcessInit(zelErrorContext *error);

#endif // ZEL_VXL_H
