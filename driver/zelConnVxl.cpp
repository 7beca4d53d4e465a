// zelConnVxl.cpp - the client library calls of connections, session pools,
// transactions and the database instance. Calls on a connection's session
// check their results with the connection, so that a session the database
// ended or a call that ran out of time is reported as such.
#include <cstring>

#include "zelConn.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelLibrary.h"
#include "zelTrace.h"
#include "zelVxl.h"

// the first client whose server release call takes a mode
static const int zelConnVxlRelease2MinMajor = 18;

// Reads a text attribute of a handle of whatever type handleType names. The caller supplies the
// action text because one function serves many attributes, and an error should say which of them
// was being read. No connection is passed on, so the result is judged by the error handle alone.
int zelVxl_attrGetText(const void *handle, uint32_t handleType,
        uint32_t attribute, const char **value, uint32_t *valueLength,
        const char *action, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLAttrGet, action, nullptr, error,
            [&](auto fn, VXLError *errorHandle) {
                // The client library writes a pointer and a length, and no copy of the text is
                // made here. The caller borrows the text and must not free it.
                int status = fn(handle, handleType, value, valueLength,
                        attribute, errorHandle);
                // An attribute without a value is no error. The status is turned into success
                // inside the callback, before zelVxl_callOnConn sees it, and both outputs are
                // cleared so that the caller finds null and length 0 and not what its variables
                // held before.
                if (status != VXL_NO_DATA)
                    return status;
                *value = nullptr;
                *valueLength = 0;
                return VXL_SUCCESS;
            });
}

// Runs on the service context in conn->handle and hands conn on as well, so that the result is
// checked with the connection.
int zelVxl_breakExecution(zelConn *conn, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLBreak, "break execution", conn,
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle);
            });
}

// Looks up what zelVxl_contextSetValue stored under the same key. The key must be NUL-terminated,
// since its length is taken with strlen; "abc" is passed with length 3, without the terminator.
int zelVxl_contextGetValue(zelConn *conn, const char *key, void **value,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLContextGetValue,
            "get context value", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(conn->sessionHandle, errorHandle, key,
                        (uint32_t) strlen(key), value);
            });
}

// Takes the bare session handle, where zelVxl_contextGetValue takes the connection, so it can be
// called with no zelConn at hand. The entry has session duration, the same as memory from
// zelVxl_memoryAlloc, so a value allocated there on the same session can be stored here without
// outliving its entry or being outlived by it.
int zelVxl_contextSetValue(VXLSession *session, const char *key,
        void *value, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLContextSetValue,
            "set context value", nullptr, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(session, errorHandle, VXL_DURATION_SESSION, key,
                        (uint32_t) strlen(key), value);
            });
}

// Needs only a service context and passes a null pointer where the call takes a further handle;
// the kind of shutdown is chosen by mode alone.
int zelVxl_dbShutdown(VXLSvcCtx *svc, uint32_t mode, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLDBShutdown, "shutdown database",
            nullptr, error, [&](auto fn, VXLError *errorHandle) {
                return fn(svc, errorHandle, nullptr, mode);
            });
}

// Unlike the shutdown, this hands on an admin handle from the caller, and the choice of startup
// goes in flags; the argument between them is fixed at 0.
int zelVxl_dbStartup(VXLSvcCtx *svc, VXLAdmin *admin, uint32_t flags,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLDBStartup, "startup database",
            nullptr, error, [&](auto fn, VXLError *errorHandle) {
                return fn(svc, errorHandle, admin, 0, flags);
            });
}

// The memory comes back cleared, so a structure placed in it starts with zero members. It belongs
// to the session: it lasts for the session's duration unless zelVxl_memoryFree returns it earlier,
// and that call must name the same session.
int zelVxl_memoryAlloc(VXLSession *session, void **memory, uint32_t size,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLMemoryAlloc, "allocate memory",
            nullptr, error, [&](auto fn, VXLError *errorHandle) {
                return fn(session, errorHandle, memory, VXL_DURATION_SESSION,
                        size, VXL_MEMORY_CLEARED);
            });
}

//-----------------------------------------------------------------------------
// zelVxl_memoryFree()
//   Like every free, it never fails its caller; a refusal is only traced.
//-----------------------------------------------------------------------------
void zelVxl_memoryFree(VXLSession *session, void *memory,
        zelErrorContext *error)
{
    // The pointer's type is taken from the library's own declaration, so the call below is checked
    // against the real parameter list. It has no value until the bind succeeds.
    decltype(&VXLMemoryFree) fn;
    zelErrorRecord scratch = {};
    // A second error context with a record of its own: a failure to bind the symbol is written to
    // scratch, so it does not replace an error the caller may be about to report.
    zelErrorContext bindError = { &scratch, nullptr, nullptr };

    // The order of the three tests matters, as each relies on the one before: fn is set only by a
    // successful bind, and error->handle is needed as an argument of the call. The first failure
    // skips the rest and ends in the trace line, so after a failed bind the memory is not given
    // back here.
    if (zelLibrary_bind(zelVxlSymbols.VXLMemoryFree, &fn, &bindError) < 0 ||
            zelErrorContext_ensureHandle(error) < 0 ||
            fn(session, error->handle, memory) != VXL_SUCCESS) {
        if (zelTraceLevel & ZEL_TRACE_LEVEL_UNREPORTED_ERRORS)
            zelTrace("free session memory %p failed\n", memory);
    }
}

// Fetches the parameter descriptor at the given position of a handle and stores it in *param. As
// in zelVxl_attrGetText, the action comes from the caller, because handles of several types pass
// through here.
int zelVxl_paramGet(const void *handle, uint32_t handleType, void **param,
        uint32_t position, const char *action, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLParamGet, action, nullptr,
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(handle, handleType, errorHandle, param, position);
            });
}

// Takes both svc and conn: the call itself runs on svc, while conn serves only for checking the
// result. A change can therefore be made on a service context that is not conn->handle. The name
// and both passwords travel with explicit lengths and need no terminator.
int zelVxl_passwordChange(VXLSvcCtx *svc, zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *oldPassword,
        uint32_t oldPasswordLength, const char *newPassword,
        uint32_t newPasswordLength, uint32_t mode, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLPasswordChange,
            "change password", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(svc, errorHandle, userName, userNameLength,
                        oldPassword, oldPasswordLength, newPassword,
                        newPasswordLength, mode);
            });
}

// The answer is the status alone: nothing is read back, and a failure is checked with the
// connection like that of any other call given conn.
int zelVxl_ping(zelConn *conn, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLPing, "ping", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle, 0);
            });
}

// Works on a bare server handle and passes no connection. The connect string goes with its length,
// so it need not be terminated. zelVxl_serverDetach is the counterpart on the same handle.
int zelVxl_serverAttach(VXLServer *server, const char *connectString,
        uint32_t connectStringLength, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLServerAttach, "server attach",
            nullptr, error, [&](auto fn, VXLError *errorHandle) {
                return fn(server, errorHandle, connectString,
                        connectStringLength, 0);
            });
}

// Undoes zelVxl_serverAttach. The server handle itself is not freed here and remains the caller's
// to dispose of.
int zelVxl_serverDetach(VXLServer *server, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLServerDetach,
            "detatch from server", nullptr, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(server, errorHandle, 0);
            });
}

//-----------------------------------------------------------------------------
// zelVxl_serverRelease()
//   Clients from 18 on take a mode, which asks for the number alone when
// there is no buffer for the text.
//-----------------------------------------------------------------------------
int zelVxl_serverRelease(zelConn *conn, char *buffer, uint32_t bufferSize,
        uint32_t *version, zelErrorContext *error)
{
    // Shared by both branches, so an error reads the same whichever client function was called.
    const char *action = "get server version";

    // The version tested is that of the client library, held by the environment, and not that of
    // the server being asked. With a client of major version 12 the older function is called; with
    // 18 the test fails and the newer one below is used.
    if (conn->header.env->versionInfo->major < zelConnVxlRelease2MinMajor)
        return zelVxl_callOnConn(zelVxlSymbols.VXLServerRelease, action,
                conn, error, [&](auto fn, VXLError *errorHandle) {
                    // The older function has no mode argument, so buffer and bufferSize go through
                    // as given, even when the buffer is null.
                    return fn(conn->handle, errorHandle, buffer, bufferSize,
                            VXL_HTYPE_SVCCTX, version);
                });
    // With a buffer the mode is 0, and text and number are both asked for; with a null buffer only
    // *version is of interest.
    uint32_t mode = buffer ? 0 : VXL_SERVER_RELEASE_NUMBER_ONLY;
    return zelVxl_callOnConn(zelVxlSymbols.VXLServerRelease2, action, conn,
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle, buffer, bufferSize,
                        VXL_HTYPE_SVCCTX, version, mode);
            });
}

// Starts the session on the given service context. Both handles are the caller's, and credentials
// and mode are passed through unchanged, so they must already be in the client library's own
// values.
int zelVxl_sessionBegin(VXLSvcCtx *svc, VXLSession *session,
        uint32_t credentials, uint32_t mode, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLSessionBegin, "begin session",
            nullptr, error, [&](auto fn, VXLError *errorHandle) {
                return fn(svc, errorHandle, session, credentials, mode);
            });
}

// Takes the same pair of handles as zelVxl_sessionBegin. It ends the session but frees neither
// handle.
int zelVxl_sessionEnd(VXLSvcCtx *svc, VXLSession *session,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLSessionEnd, "end session",
            nullptr, error, [&](auto fn, VXLError *errorHandle) {
                return fn(svc, errorHandle, session, 0);
            });
}

// Hands out a service context in *svc, which zelVxl_sessionRelease later gives back. There is no
// connection to check with at this point, so the environment handle is passed instead. The outputs
// outTag, outTagLength and outTagFound describe the tag of the session obtained, which lets the
// caller compare it with the tag it asked for.
int zelVxl_sessionGet(VXLEnv *env, VXLSvcCtx **svc, VXLSession *authInfo,
        const char *connectString, uint32_t connectStringLength,
        const char *tag, uint32_t tagLength, const char **outTag,
        uint32_t *outTagLength, int32_t *outTagFound, uint32_t mode,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLSessionGet, "get session",
            nullptr, error, [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, svc, authInfo, connectString,
                        connectStringLength, tag, tagLength, outTag,
                        outTagLength, outTagFound, mode);
            });
}

// The pool handle must exist beforehand; this call sets it up. poolName and poolNameLength are
// outputs, written by the client library, whereas the other texts are inputs with explicit
// lengths.
int zelVxl_sessionPoolCreate(VXLEnv *env, VXLSessionPool *pool,
        const char **poolName, uint32_t *poolNameLength,
        const char *connectString, uint32_t connectStringLength,
        uint32_t minSessions, uint32_t maxSessions, uint32_t sessionIncrement,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, uint32_t mode, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLSessionPoolCreate,
            "create pool", nullptr, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, pool, poolName, poolNameLength,
                        connectString, connectStringLength, minSessions,
                        maxSessions, sessionIncrement, userName,
                        userNameLength, password, passwordLength, mode);
            });
}

// Takes the pool handle that zelVxl_sessionPoolCreate set up; the mode decides how the pool is
// closed and is passed on unchanged.
int zelVxl_sessionPoolDestroy(VXLSessionPool *pool, uint32_t mode,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLSessionPoolDestroy,
            "destroy pool", nullptr, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(pool, errorHandle, mode);
            });
}

// Gives back a service context obtained from zelVxl_sessionGet. The tag and its length are passed
// as they are; whether they take effect is up to the mode the caller chose.
int zelVxl_sessionRelease(VXLSvcCtx *svc, const char *tag,
        uint32_t tagLength, uint32_t mode, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLSessionRelease,
            "release session", nullptr, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(svc, errorHandle, tag, tagLength, mode);
            });
}

// Adds one column per call, so a key of three columns takes three calls on the same handle, in
// column order. typeCode is a type code of the client library, not a ZEL_DB_TYPE number.
int zelVxl_shardingKeyColumnAdd(VXLShardingKey *shardingKey,
        const void *value, uint32_t valueLength, uint16_t typeCode,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLShardingKeyColumnAdd,
            "add sharding column", nullptr, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(shardingKey, errorHandle, value, valueLength,
                        typeCode, 0);
            });
}

// The flags go to the client library as given, so it is the caller who decides between an ordinary
// commit and a variant such as that of a two-phase transaction.
int zelVxl_transCommit(zelConn *conn, uint32_t flags, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLTransCommit, "commit", conn,
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle, flags);
            });
}

// Acts on the transaction now attached to conn->handle; no transaction is named in the arguments.
int zelVxl_transDetach(zelConn *conn, uint32_t flags, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLTransDetach,
            "detach TPC transaction", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle, flags);
            });
}

// Like the detach, this works through conn->handle, so the transaction meant must have been set on
// the service context before the call.
int zelVxl_transForget(zelConn *conn, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLTransForget,
            "forget TPC transaction", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle, 0);
            });
}

//-----------------------------------------------------------------------------
// zelVxl_transPrepare()
//   Success with information means the transaction changed nothing and is
// complete already; its warning stays in the error record.
//-----------------------------------------------------------------------------
int zelVxl_transPrepare(zelConn *conn, bool *commitNeeded,
        zelErrorContext *error)
{
    // Kept outside the callback because zelVxl_callOnConn reports only failure or no failure, and
    // the difference between plain success and success with information would be lost.
    int status = VXL_ERROR;

    if (zelVxl_callOnConn(zelVxlSymbols.VXLTransPrepare,
            "prepare transaction", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                // The status is both kept and returned: the copy serves the decision below, the
                // return value the error check.
                status = fn(conn->handle, errorHandle, 0);
                return status;
            }) < 0)
        return -1;
    *commitNeeded = (status == VXL_SUCCESS);
    // Plain success sets *commitNeeded to true, success with information sets it to false. On
    // failure the function has already returned, and *commitNeeded keeps its old value, so it may
    // be read only after a return of 0.
    return 0;
}

// Takes no flags, unlike zelVxl_transCommit; the call is always made with 0.
int zelVxl_transRollback(zelConn *conn, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLTransRollback, "rollback", conn,
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle, 0);
            });
}

// Starts or resumes a transaction on conn->handle as the flags say. Both numbers are uint32_t, so
// swapping them would compile unnoticed: the timeout comes first, then the flags.
int zelVxl_transStart(zelConn *conn, uint32_t transactionTimeout,
        uint32_t flags, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLTransStart, "start transaction",
            conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle, transactionTimeout,
                        flags);
            });
}
