// zelConn.cpp - connections: creating one (standalone, by session
// retrieval, from a pool or around a session made elsewhere), the
// connected check, references and freeing.
#include <cassert>

#include "zelCallGate.h"
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelContext.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelHandleList.h"
#include "zelMemory.h"
#include "zelPool.h"
#include "zelVxl.h"

// The pass is tested first: only a call let in at the gate may read conn->handle, since a close
// can be changing it while other calls are refused. A connection without a pool needs just the
// pass and the handle; a pooled one also stops counting as open once its pool is closed, even
// though its own handle is still set.
bool zelConn_isOpen(const zelConn *conn, const zelCallPass &pass)
{
    return pass && conn->handle && (!conn->pool ||
            zelPool_isOpen(conn->pool));
}

int zelConn_checkConnected(const zelConn *conn, const zelCallPass &pass,
        zelErrorContext *error)
{
    // zelConn_isOpen does not look at the dead mark, so a connection whose session has ended still
    // counts as open there and has to be refused by the second test.
    if (!zelConn_isOpen(conn, pass) || zelConn_isDead(conn))
        return zelError_set(error, "check connected", ZEL_ERR_NOT_CONNECTED);
    return 0;
}

// For use after a failure only, as there is no success result. Without a pool, or with the pool
// still open, the error the body recorded stays as it is and -1 passes it on.
int zelConn_checkFailure(const zelConn *conn, zelErrorContext *error)
{
    if (conn->pool && !zelPool_isOpen(conn->pool))
        return zelError_set(error, "check connected", ZEL_ERR_NOT_CONNECTED);
    return -1;
}

bool zelConn_isBracketed(const char *name, uint32_t nameLength)
{
    // The length test has to come first: with length 0, nameLength - 1 would wrap to 4294967295
    // and index far outside the text. "[]" with length 2 is the shortest name that passes.
    return nameLength >= 2 && name[0] == '[' && name[nameLength - 1] == ']';
}

int zelConn_checkCredentialTexts(const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength, zelErrorContext *error)
{
    // The checks stop at the first text that fails, so the error names that parameter and the
    // later ones are not looked at.
    if (zelError_checkText(error, userName, userNameLength,
                    ZEL_PARAMETER(userName)) < 0 ||
            zelError_checkText(error, password, passwordLength,
                    ZEL_PARAMETER(password)) < 0 ||
            zelError_checkText(error, connectString, connectStringLength,
                    ZEL_PARAMETER(connectString)) < 0)
        return -1;
    return 0;
}

// Refuses combinations of parameters that exclude each other, before any handle is allocated or a
// pool asked. Lengths decide whether a text was given, so an empty text counts as absent.
int zelConn_checkCreateParams(const char *userName, uint32_t userNameLength,
        uint32_t passwordLength, const zelCommonCreateParams *commonParams,
        const zelConnCreateParams *params, zelErrorContext *error)
{
    if (params->externalAuth) {
        if (passwordLength > 0)
            return zelError_set(error, "verify no password with external auth",
                    ZEL_ERR_CREDENTIALS_WITH_EXTERNAL_AUTH);
        // With external authentication a user name can only be a proxy name in brackets: "[app]"
        // with length 5 passes, "app" with length 3 is refused, and length 0 skips the test.
        if (userNameLength > 0 && !zelConn_isBracketed(userName,
                userNameLength))
            return zelError_set(error,
                    "verify proxy user name with external auth",
                    ZEL_ERR_PROXY_NAME_NOT_BRACKETED);
    }
    if (commonParams->editionLength > 0) {
        if (params->connectionClassLength > 0)
            return zelError_set(error, "check edition/conn class",
                    ZEL_ERR_EDITION_WITH_CONN_CLASS);
        if (params->newPasswordLength > 0)
            return zelError_set(error, "check edition/new password",
                    ZEL_ERR_EDITION_WITH_NEW_PASSWORD);
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelConn_wrapExternal()
//   The environment of a session made elsewhere is read through a
// temporary environment and error handle of the connection's own, since
// the call has none yet; the connection's environment is then built around
// it.
//-----------------------------------------------------------------------------
static int zelConn_wrapExternal(zelConn *conn, const zelContext *context,
        const zelCommonCreateParams *commonParams, VXLSvcCtx *externalHandle,
        zelErrorContext *error)
{
    VXLEnv *tempEnv = nullptr, *externalEnv = nullptr;
    void *tempErrorHandle;

    int status = zelVxl_envNlsCreate(&tempEnv, VXL_MODE_DEFAULT, 0, 0, error);
    if (status == 0)
        status = zelVxl_handleAlloc(tempEnv, &tempErrorHandle,
                VXL_HTYPE_ERROR, "allocate temp VXL error", error);
    if (status == 0) {
        // The attribute read needs an error handle in the context, and the call has none yet, so
        // the temporary one is lent to it. The call's own value is put back whether or not the
        // read worked; otherwise the context would keep pointing at a handle of the temporary
        // environment freed below.
        VXLError *callErrorHandle = error->handle;
        error->handle = static_cast<VXLError *>(tempErrorHandle);
        status = zelVxl_attrGet(externalHandle, VXL_HTYPE_SVCCTX,
                &externalEnv, nullptr, VXL_ATTR_ENV, "get env handle", error);
        error->handle = callErrorHandle;
    }
    // Done before the status is looked at, so that the temporary environment goes on the failure
    // paths too; it is still null if its creation failed without setting it.
    if (tempEnv)
        zelVxl_handleFree(tempEnv, VXL_HTYPE_ENV);
    // Until the environment is built conn->handle stays null, so a failure up to here makes
    // zelConn_free skip closing the session.
    if (status < 0 || zelEnv_init(conn->header.env, context, commonParams,
            externalEnv, commonParams->createMode, error) < 0)
        return -1;
    // Set ahead of the handle, so that whoever finds the handle also finds it marked as external,
    // including zelConn_closeSession when one of the reads below fails.
    conn->externalHandle = true;
    conn->handle = externalHandle;
    return (zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX,
                    &conn->sessionHandle, nullptr, VXL_ATTR_SESSION,
                    "get session handle", error) < 0 ||
            zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX,
                    &conn->serverHandle, nullptr, VXL_ATTR_SERVER,
                    "get server handle", error) < 0) ? -1 : 0;
}

//-----------------------------------------------------------------------------
// zelConn_connect()
//   A session made elsewhere is wrapped only for connections of their own
// environment: a pooled connection shares its pool's, which must not be
// rebuilt around another session (acquiring refuses an external handle).
//-----------------------------------------------------------------------------
int zelConn_connect(zelConn *conn, const zelContext *context,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelConnCreateParams *params, zelErrorContext *error)
{
    // Stays true when any step below fails, so the connection is still marked as being created
    // while zelConn_create frees it.
    conn->creating = true;
    if (zelHandleList_create(&conn->openStmts, error) < 0 ||
            zelHandleList_create(&conn->openLobs, error) < 0 ||
            zelHandleList_create(&conn->objects, error) < 0)
        return -1;
    int status;
    if (params->externalHandle && !conn->pool) {
        status = zelConn_wrapExternal(conn, context, commonParams,
                static_cast<VXLSvcCtx *>(params->externalHandle), error);
    } else {
        if (!conn->pool && zelEnv_init(conn->header.env, context,
                commonParams, nullptr, commonParams->createMode, error) < 0)
            return -1;
        // A pool, a connection class or a sharding key of either kind needs session retrieval; a
        // standalone session is made only when all are absent. For example, no pool but a
        // connectionClassLength of 4 still goes to zelConn_getSession.
        if (conn->pool || params->connectionClassLength > 0 ||
                params->numShardingKeyColumns > 0 ||
                params->numSuperShardingKeyColumns > 0)
            status = zelConn_getSession(conn, userName, userNameLength,
                    password, passwordLength, connectString,
                    connectStringLength, commonParams, params, error);
        else
            status = zelConn_createStandalone(conn, userName, userNameLength,
                    password, passwordLength, connectString,
                    connectStringLength, commonParams, params, error);
    }
    if (status < 0)
        return -1;
    conn->creating = false;
    return 0;
}

int zelConn_create(const zelContext *context, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelConnCreateParams *createParams, zelConn **conn)
{
    return zelPublicCall_run(__func__, context, ZEL_HTYPE_CONTEXT,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, conn,
                                ZEL_PARAMETER(conn)) < 0 ||
                        zelConn_checkCredentialTexts(userName,
                                userNameLength, password, passwordLength,
                                connectString, connectStringLength,
                                error) < 0)
                    return -1;
                // Zeroed defaults stand in for a null createParams: no pool, no external handle
                // and all lengths 0, which leads to a standalone connection.
                zelConnCreateParams defaultParams = {};
                zelConnCreateParams *params =
                        createParams ? createParams : &defaultParams;
                zelCommonCreateParams common;
                zelContext_useCommonCreateParams(context, commonParams,
                        &common);
                // Checks the merged common parameters, not the caller's, so the edition tested is
                // the one the connection will be created with.
                if (zelConn_checkCreateParams(userName, userNameLength,
                        passwordLength, &common, params, error) < 0)
                    return -1;
                if (params->pool) {
                    // The entry check covered only the context; the pool is a second handle from
                    // the caller and needs its own check before use.
                    if (zelHandle_check(params->pool, ZEL_HTYPE_POOL,
                            "verify pool", error) < 0)
                        return -1;
                    return zelPool_acquire(params->pool, userName,
                            userNameLength, password, passwordLength, params,
                            conn, error);
                }
                void *handle;
                if (zelHandle_allocate(ZEL_HTYPE_CONN, nullptr, &handle,
                        error) < 0)
                    return -1;
                zelConn *newConn = static_cast<zelConn *>(handle);
                if (zelConn_connect(newConn, context, userName,
                        userNameLength, password, passwordLength,
                        connectString, connectStringLength, &common, params,
                        error) < 0) {
                    // The half-built connection was never handed out, so it is freed directly
                    // rather than by dropping a reference. zelConn_free copes with a missing
                    // session or transaction handle, and *conn is left untouched.
                    zelConn_free(newConn, error);
                    return -1;
                }
                *conn = newConn;
                return 0;
            });
}

int zelConn_addRef(zelConn *conn)
{
    return zelPublicCall_changeRef(__func__, conn, ZEL_HTYPE_CONN, 1);
}

int zelConn_release(zelConn *conn)
{
    return zelPublicCall_changeRef(__func__, conn, ZEL_HTYPE_CONN, -1);
}

//-----------------------------------------------------------------------------
// zelConn_free()
//   A session still open is closed without reporting errors. Sharding keys
// and the transaction handle live in the connection's environment, so they
// go before the environment can; a pooled connection's environment is its
// pool's and goes with the pool.
//-----------------------------------------------------------------------------
void zelConn_free(void *handle, zelErrorContext *error)
{
    zelConn *conn = static_cast<zelConn *>(handle);

    // a call holds a reference for as long as it runs
    assert(conn->calls.callsInside() == 0 && "freeing a connection in use");
    // A connection closed earlier has no handle and skips this. The close uses the default mode
    // and no tag.
    if (conn->handle)
        zelConn_closeSession(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0,
                false, error);
    zelConn_freeShardingKeys(conn);
    if (conn->transactionHandle)
        zelVxl_handleFree(conn->transactionHandle, VXL_HTYPE_TRANS);
    if (conn->pool) {
        // Both pointers are cleared before the reference is given up, because that may be the
        // pool's last one and take the shared environment with it. The local copy keeps the pool
        // reachable for the release.
        zelPool *pool = conn->pool;
        conn->pool = nullptr;
        conn->header.env = nullptr;
        zelHandle_setRefCount(pool, error, -1);
    } else {
        zelEnv_free(conn->header.env, error);
    }
    zelMemory_free(conn->releaseString);
    zelHandleList_free(conn->openStmts);
    zelHandleList_free(conn->openLobs);
    zelHandleList_free(conn->objects);
    // Last, since every step above reads the record.
    zelHandle_freeRecord(conn);
}
