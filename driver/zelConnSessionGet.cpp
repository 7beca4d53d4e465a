// zelConnSessionGet.cpp - session retrieval: sessions obtained from a pool,
// or from the client library by connection class or sharding key, with the
// health ping of pooled sessions that have been idle too long.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelPool.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first clients with multi-property tags, and with the flag that ends
// a session whose call runs over its time limit
static const int zelSessionGetTagMinClientMajor = 12;
static const int zelSessionGetTagMinClientMinor = 2;
static const int zelSessionGetBreakFlagMinClientMajor = 12;

//-----------------------------------------------------------------------------
// zelConn_pingWithTimeLimit()
//   The health ping runs with the pool's ping timeout as the server's
// round-trip limit and with the flag cleared that would end the session
// over it. Reading and writing those two settings may fail without
// consequence; after a good ping they get their values back, while a
// session whose ping failed is dropped anyway.
//-----------------------------------------------------------------------------
static int zelConn_pingWithTimeLimit(zelConn *conn, zelErrorContext *error)
{
    zelConnQuietErrors quiet(error);
    uint32_t savedTimeout = 0, pingTimeout = (uint32_t) conn->pool->pingTimeout;
    uint8_t savedBreakFlag = 0, breakFlag = 0;
    bool breakFlagSaved = false;

    zelVxl_attrGet(conn->serverHandle, VXL_HTYPE_SERVER, &savedTimeout,
            nullptr, VXL_ATTR_ROUND_TRIP_TIMEOUT, "get round trip timeout",
            &quiet.error);
    zelVxl_attrSet(conn->serverHandle, VXL_HTYPE_SERVER, &pingTimeout, 0,
            VXL_ATTR_ROUND_TRIP_TIMEOUT, "set round trip timeout",
            &quiet.error);
    if (conn->header.env->versionInfo->major >=
            zelSessionGetBreakFlagMinClientMajor) {
        breakFlagSaved = zelVxl_attrGet(conn->serverHandle, VXL_HTYPE_SERVER,
                &savedBreakFlag, nullptr, VXL_ATTR_BREAK_ON_TIMEOUT,
                "get break on timeout", &quiet.error) == 0;
        zelVxl_attrSet(conn->serverHandle, VXL_HTYPE_SERVER, &breakFlag, 0,
                VXL_ATTR_BREAK_ON_TIMEOUT, "set break on timeout",
                &quiet.error);
    }
    if (zelConn_pingSession(conn, &quiet.error) < 0)
        return -1;
    zelVxl_attrSet(conn->serverHandle, VXL_HTYPE_SERVER, &savedTimeout, 0,
            VXL_ATTR_ROUND_TRIP_TIMEOUT, "set round trip timeout",
            &quiet.error);
    if (breakFlagSaved)
        zelVxl_attrSet(conn->serverHandle, VXL_HTYPE_SERVER, &savedBreakFlag,
                0, VXL_ATTR_BREAK_ON_TIMEOUT, "set break on timeout",
                &quiet.error);
    return 0;
}

//-----------------------------------------------------------------------------
// zelConn_checkPooledSession()
//   A session the pool has just created has no time of last use yet: it is
// new, and gets the pool's statement cache size. A reused one is pinged
// when it has been idle for the ping interval or longer; *usable tells
// whether it passed.
//-----------------------------------------------------------------------------
static int zelConn_checkPooledSession(zelConn *conn,
        zelConnCreateParams *params, bool *usable, zelErrorContext *error)
{
    zelPool *pool = conn->pool;
    int64_t lastTimeUsed = 0;
    bool found;

    *usable = true;
    if (zelConn_getLastTimeUsed(conn, &found, &lastTimeUsed, error) < 0)
        return -1;
    if (!found) {
        params->outNewSession = 1;
        uint32_t stmtCacheSize = pool->stmtCacheSize;
        return zelVxl_attrSet(conn->handle, VXL_HTYPE_SVCCTX, &stmtCacheSize,
                0, VXL_ATTR_STMT_CACHE_SIZE, "set stmt cache size", error);
    }
    int32_t pingInterval = pool->pingInterval;
    if (pingInterval < 0 || zelConn_now() < lastTimeUsed + pingInterval)
        return 0;
    *usable = (zelConn_pingWithTimeLimit(conn, error) == 0);
    return 0;
}

//-----------------------------------------------------------------------------
// zelConn_getSessionLoop()
//   Runs until a session is obtained that needs no ping or passes it, or
// until getting a session fails. A session that fails its ping is dropped
// from the pool and forgotten, and the next one is asked for.
//-----------------------------------------------------------------------------
static int zelConn_getSessionLoop(zelConn *conn, VXLSession *authInfo,
        const char *connectString, uint32_t connectStringLength,
        uint32_t mode, zelConnCreateParams *params, zelErrorContext *error)
{
    for (;;) {
        params->outNewSession = 0;
        if (zelVxl_sessionGet(conn->header.env->handle, &conn->handle,
                        authInfo, connectString, connectStringLength,
                        params->tag, params->tagLength, &params->outTag,
                        &params->outTagLength, &params->outTagFound, mode,
                        error) < 0 ||
                zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX,
                        &conn->sessionHandle, nullptr, VXL_ATTR_SESSION,
                        "get session handle", error) < 0 ||
                zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX,
                        &conn->serverHandle, nullptr, VXL_ATTR_SERVER,
                        "get server handle", error) < 0)
            return -1;
        if (!conn->pool) {
            params->outNewSession = 1;
            return 0;
        }
        bool usable;
        if (zelConn_checkPooledSession(conn, params, &usable, error) < 0)
            return -1;
        if (usable)
            return 0;
        zelConnQuietErrors quiet(error);
        zelVxl_sessionRelease(conn->handle, nullptr, 0, VXL_SREL_DROP,
                &quiet.error);
        conn->handle = nullptr;
        conn->serverHandle = nullptr;
        conn->sessionHandle = nullptr;
        zelConn_markDead(conn, false);
    }
}

//-----------------------------------------------------------------------------
// zelConn_getSession()
//   A pooled session is authenticated by its pool, unless a user is named
// without a password: that user then works as a proxy of the pool's. Only
// heterogeneous pools take a user. Sessions retrieved without a pool get
// the driver name and edition like standalone ones.
//-----------------------------------------------------------------------------
int zelConn_getSession(zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelConnCreateParams *params, zelErrorContext *error)
{
    zelPool *pool = conn->pool;
    uint32_t mode;
    bool externalAuth;

    if (pool) {
        if (userNameLength > 0 && pool->homogeneous)
            return zelError_set(error, "check proxy",
                    ZEL_ERR_PROXY_WITH_HOMOGENEOUS_POOL);
        mode = VXL_SGET_POOL;
        if (userNameLength > 0 && passwordLength == 0 && !pool->externalAuth)
            mode |= VXL_SGET_PROXY;
        if (params->matchAnyTag)
            mode |= VXL_SGET_MATCH_ANY_TAG;
        if (params->tagLength > 0 && zelVersion_isAtLeast(
                conn->header.env->versionInfo, zelSessionGetTagMinClientMajor,
                zelSessionGetTagMinClientMinor))
            mode |= VXL_SGET_MULTI_PROPERTY_TAG;
        externalAuth = pool->externalAuth;
    } else {
        mode = VXL_SGET_STMT_CACHE;
        externalAuth = params->externalAuth;
    }
    if (params->authMode & ZEL_MODE_AUTH_SYSDBA)
        mode |= VXL_SGET_SYSDBA;
    if (externalAuth)
        mode |= VXL_SGET_EXTERNAL;

    void *handle;
    if (zelVxl_handleAlloc(conn->header.env->handle, &handle,
            VXL_HTYPE_SESSION, "allocate authinfo handle", error) < 0)
        return -1;
    VXLSession *authInfo = static_cast<VXLSession *>(handle);
    int status = (!pool && zelConn_setDriverNameAndEdition(authInfo,
            commonParams, error) < 0) ? -1 : 0;
    if (status == 0)
        status = zelConn_setSessionProperties(conn, authInfo, userName,
                userNameLength, password, passwordLength, params, error);
    if (status == 0)
        status = zelConn_getSessionLoop(conn, authInfo, connectString,
                connectStringLength, mode, params, error);
    zelVxl_handleFree(authInfo, VXL_HTYPE_SESSION);
    if (status < 0)
        return -1;
    return zelVxl_attrGet(conn->serverHandle, VXL_HTYPE_SERVER,
            &conn->charsetId, nullptr, VXL_ATTR_CHARSET_ID,
            "get server charset id", error);
}
