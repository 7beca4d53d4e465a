// zelError.cpp - error records: the calling thread's record, driver errors
// from the catalogue, database errors read from VXL, the check of VXL
// results, SQL states and the information handed to callers.
#include <algorithm>
#include <cstdarg>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "zelConn.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelGlobal.h"
#include "zelHandlePool.h"
#include "zelMemory.h"
#include "zelTrace.h"
#include "zelVxl.h"

// the most 16-bit units a UTF-16 message can hold
static const uint32_t zelErrorMaxUtf16Units = ZEL_MAX_MESSAGE_SIZE / 2;

// database errors that mean the session is gone, in ascending order
static const int32_t zelErrorSessionEndingCodes[] = {
    22, 28, 31, 45, 378, 602, 603, 609, 1012, 1041, 1043, 1089, 1092, 2396,
    3113, 3114, 3122, 3135, 12153, 12537, 12547, 12570, 12583, 27146, 28511,
    56600
};

// database errors of a call that ran out of time
static const int32_t zelErrorCallTimeoutCodes[] = { 3136, 3156, 12161 };

// the first client version that enforces call timeouts
static const int zelErrorCallTimeoutMinClientMajor = 18;

//-----------------------------------------------------------------------------
// zelError_resetRecord()
//   Everything but the message text, which stays as it is.
//-----------------------------------------------------------------------------
void zelError_resetRecord(zelErrorRecord *record, const char *fnName)
{
    record->code = 0;
    record->offset = 0;
    record->errorNum = ZEL_ERR_NONE;
    record->messageLength = 0;
    record->isRecoverable = 0;
    record->isWarning = 0;
    record->fnName = fnName;
    record->action = "start";
    snprintf(record->encoding, sizeof(record->encoding), "%s",
            ZEL_CHARSET_NAME_UTF8);
}

//-----------------------------------------------------------------------------
// zelError_getThreadRecord()
//   A failure of the thread slot or of the record's allocation is recorded
// in the process-wide record, which the context then keeps using.
//-----------------------------------------------------------------------------
int zelError_getThreadRecord(const char *fnName, zelErrorContext *error)
{
    VXLEnv *env = zelGlobal_getEnv();
    VXLError *errorHandle = zelGlobal_getErrorHandle();
    VXLThreadKey *key = zelGlobal_getThreadKey();
    void *value = nullptr;

    // the process-wide record is shared by every thread: it is written only
    // when it is about to hold this call's failure
    error->buffer = zelGlobal_getProcessErrorRecord();
    auto fail = [&](const char *action, zelErrorNum errorNum) {
        if (fnName)
            error->buffer->fnName = fnName;
        return zelError_set(error, action, errorNum);
    };
    if (zelVxl_threadKeyGet(env, errorHandle, key, &value) != 0)
        return fail("get TLS error", ZEL_ERR_THREAD_LOCAL_STORAGE);
    if (!value) {
        if (zelMemory_alloc(sizeof(zelErrorRecord), true,
                "allocate error buffer", &value, nullptr) < 0)
            return fail("allocate error buffer", ZEL_ERR_NO_MEMORY);
        if (zelVxl_threadKeySet(env, errorHandle, key, value) != 0) {
            zelMemory_free(value);
            return fail("set TLS error", ZEL_ERR_THREAD_LOCAL_STORAGE);
        }
    }
    error->buffer = static_cast<zelErrorRecord *>(value);
    if (fnName)
        zelError_resetRecord(error->buffer, fnName);
    return 0;
}

int zelError_set(zelErrorContext *error, const char *action,
        zelErrorNum errorNum, ...)
{
    va_list args;

    if (!error)
        return -1;
    zelErrorRecord *record = error->buffer;
    record->code = 0;
    record->offset = 0;
    record->isRecoverable = 0;
    record->isWarning = 0;
    snprintf(record->encoding, sizeof(record->encoding), "%s",
            ZEL_CHARSET_NAME_UTF8);
    record->action = action;
    record->errorNum = errorNum;
    va_start(args, errorNum);
    int length = vsnprintf(record->message, sizeof(record->message),
            zelErrorCatalogue_text(errorNum), args);
    va_end(args);
    if (length < 0)
        length = 0;
    if ((size_t) length >= sizeof(record->message))
        length = sizeof(record->message) - 1;
    record->messageLength = (uint32_t) length;
    if (zelTraceLevel & ZEL_TRACE_LEVEL_ERRORS)
        zelTrace("internal error %.*s (%s / %s)\n", (int) length,
                record->message, record->fnName, action);
    return -1;
}

//-----------------------------------------------------------------------------
// zelError_fromVxl()
//   Trailing white space is not part of the message. In UTF-16 the message
// is scanned by 16-bit unit (units above 127 are never white space) and its
// length stays even; otherwise at least its first byte is kept.
//-----------------------------------------------------------------------------
int zelError_fromVxl(void *handle, uint32_t handleType, uint16_t charsetId,
        const char *action, zelErrorContext *error)
{
    zelErrorRecord *record = error->buffer;

    record->errorNum = ZEL_ERR_NONE;
    record->isWarning = 0;
    record->isRecoverable = 0;
    if (zelVxl_errorGet(handle, handleType, &record->code, record->message,
            sizeof(record->message), action, error) < 0)
        return -1;
    record->action = action;
    if (charsetId == ZEL_CHARSET_ID_UTF16) {
        uint32_t numUnits = 0, keptUnits = 0;
        for (; numUnits < zelErrorMaxUtf16Units; numUnits++) {
            uint16_t unit;
            memcpy(&unit, record->message + numUnits * 2, sizeof(unit));
            if (unit == 0)
                break;
            if (unit > 127 || !isspace(unit))
                keptUnits = numUnits + 1;
        }
        record->messageLength = keptUnits * 2;
    } else {
        size_t length = strnlen(record->message, sizeof(record->message) - 1);
        while (length > 1 &&
                isspace((unsigned char) record->message[length - 1]))
            length--;
        record->messageLength = (uint32_t) length;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelError_check()
//   The result of a VXL call other than 0: success with information keeps
// the warning and succeeds; errors are read from the call's error handle.
//-----------------------------------------------------------------------------
int zelError_check(zelErrorContext *error, int status, const char *action)
{
    if (status == VXL_INVALID_HANDLE)
        return zelError_set(error, action, ZEL_ERR_INVALID_HANDLE, "VXL");
    if (!error->handle)
        return zelError_set(error, action,
                ZEL_ERR_ERROR_HANDLE_NOT_INITIALIZED);
    if (status != VXL_ERROR && status != VXL_NO_DATA &&
            status != VXL_SUCCESS_WITH_INFO)
        return zelError_set(error, action, ZEL_ERR_UNEXPECTED_VXL_RESULT,
                status, error->buffer->fnName);

    zelErrorRecord *record = error->buffer;
    if (zelError_fromVxl(error->handle, VXL_HTYPE_ERROR,
            zelErrorContext_useEnvEncoding(error), action, error) < 0)
        return -1;
    if (zelTraceLevel & ZEL_TRACE_LEVEL_ERRORS)
        zelTrace("VXL error %.*s (%s / %s)\n", (int) record->messageLength,
                record->message, record->fnName, action);
    if (status == VXL_SUCCESS_WITH_INFO) {
        record->isWarning = 1;
        return 0;
    }

    // the error handle says whether retrying may succeed; a failed read
    // leaves the error as it is
    record->isRecoverable = zelVxl_errorIsRecoverable(error->handle);
    return -1;
}

//-----------------------------------------------------------------------------
// zelError_isSessionAlive()
//   The server status of a connection's session. Its read checks its own
// result without a connection; a status that cannot be read counts as a
// session that is gone.
//-----------------------------------------------------------------------------
static bool zelError_isSessionAlive(zelConn *conn, zelErrorContext *error)
{
    uint32_t serverStatus = 0;

    if (!conn->serverHandle)
        return true;
    if (zelVxl_attrGet(conn->serverHandle, VXL_HTYPE_SERVER, &serverStatus,
            nullptr, VXL_ATTR_SERVER_STATUS, "get server status", error) < 0)
        return false;
    return serverStatus == VXL_SERVER_CONNECTED;
}

//-----------------------------------------------------------------------------
// zelError_check() with a connection
//   The database's error is read first; a session that is gone and a call
// that ran out of time then replace it, keeping its action and the number
// the database gave. The reads this takes use a record of their own, so a
// failed one cannot overwrite the error being examined. Connections being
// created are not examined.
//-----------------------------------------------------------------------------
int zelError_check(zelErrorContext *error, int status, zelConn *conn,
        const char *action)
{
    if (zelError_check(error, status, action) == 0)
        return 0;
    zelErrorRecord *record = error->buffer;
    if (!conn || conn->creating || zelConn_isDead(conn) ||
            record->errorNum != ZEL_ERR_NONE)
        return -1;

    int32_t code = record->code;
    zelErrorRecord probeRecord = {};
    probeRecord.fnName = record->fnName;
    zelErrorContext probe = { &probeRecord, error->handle, error->env };
    if (!zelError_isSessionAlive(conn, &probe) ||
            std::binary_search(std::begin(zelErrorSessionEndingCodes),
                    std::end(zelErrorSessionEndingCodes), code)) {
        zelConn_markDead(conn);
        zelError_set(error, action, ZEL_ERR_CONN_CLOSED_BY_DATABASE, code);
        return -1;
    }

    uint32_t callTimeout = 0;
    if (std::find(std::begin(zelErrorCallTimeoutCodes),
                    std::end(zelErrorCallTimeoutCodes), code) !=
                    std::end(zelErrorCallTimeoutCodes) &&
            conn->header.env->versionInfo->major >=
                    zelErrorCallTimeoutMinClientMajor &&
            zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX, &callTimeout,
                    nullptr, VXL_ATTR_CALL_TIMEOUT, "get call timeout",
                    &probe) == 0 &&
            callTimeout != 0)
        zelError_set(error, action, ZEL_ERR_CALL_TIMEOUT, callTimeout, code);
    return -1;
}

//-----------------------------------------------------------------------------
// zelError_sqlState()
//-----------------------------------------------------------------------------
const char *zelError_sqlState(const zelErrorRecord *record)
{
    if (record->code == 12154)
        return "42S02";
    if (record->errorNum == ZEL_ERR_CONN_CLOSED_BY_DATABASE)
        return "01002";
    if (record->code == 0 && record->errorNum == ZEL_ERR_NONE)
        return "00000";
    return "HY000";
}

void zelError_fillInfo(const zelErrorRecord *record, zelErrorInfo *info,
        bool withOffset)
{
    info->code = record->code;
    info->offset16 = (uint16_t) record->offset;
    info->message = record->message;
    info->messageLength = record->messageLength;
    info->encoding = record->encoding;
    info->fnName = record->fnName;
    info->action = record->action;
    info->sqlState = zelError_sqlState(record);
    info->isRecoverable = record->isRecoverable;
    info->isWarning = record->isWarning;
    if (withOffset)
        info->offset = record->offset;
}

int zelError_checkNotNull(zelErrorContext *error, const void *value,
        const char *name, const char *action)
{
    if (value)
        return 0;
    return zelError_set(error, action, ZEL_ERR_NULL_POINTER_PARAMETER, name);
}

int zelError_checkText(zelErrorContext *error, const void *text,
        uint32_t length, const char *name, const char *action)
{
    if (text || length == 0)
        return 0;
    return zelError_set(error, action, ZEL_ERR_NULL_POINTER_WITH_LENGTH,
            name);
}

//-----------------------------------------------------------------------------
// the VXL error handle of a call: borrowed from the environment's pool on
// first need and given back when the call ends or changes environment
//-----------------------------------------------------------------------------
uint16_t zelErrorContext_useEnvEncoding(zelErrorContext *error)
{
    snprintf(error->buffer->encoding, sizeof(error->buffer->encoding), "%s",
            error->env ? error->env->encoding : ZEL_CHARSET_NAME_UTF8);
    return error->env ? error->env->charsetId :
            (uint16_t) ZEL_CHARSET_ID_UTF8;
}

void zelErrorContext_setEnv(zelErrorContext *error, zelEnv *env)
{
    if (error->env != env)
        zelErrorContext_releaseHandle(error);
    error->env = env;
}

int zelErrorContext_ensureHandle(zelErrorContext *error)
{
    if (error->handle || !error->env)
        return 0;
    return zelHandlePool_acquire(error);
}

void zelErrorContext_releaseHandle(zelErrorContext *error)
{
    if (error->handle && error->env && error->env->errorHandles) {
        zelHandlePool_release(error->env->errorHandles, error->handle);
        error->handle = nullptr;
    }
}
