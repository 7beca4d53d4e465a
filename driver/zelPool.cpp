// zelPool.cpp - session pools: creating one around a client library pool,
// acquiring connections from it, changing its size, closing and freeing it.
#include <cassert>

#include "zelCallGate.h"
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelContext.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelPool.h"
#include "zelPoolInternal.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the clients from which the pool settings bound to a version exist
static const int zelPoolFixupMinClientMajor = 12;
// Versions are compared as a major and minor pair, so client 12.1 falls short of 12.2. The maximum
// lifetime is checked against minor 0 and needs no constant for it.
static const int zelPoolFixupMinClientMinor = 2;
static const int zelPoolWaitTimeoutMinClientMajor = 12;
static const int zelPoolWaitTimeoutMinClientMinor = 2;
static const int zelPoolMaxLifetimeMinClientMajor = 12;

// A pass converts to false when the pool's gate was already shut as the call tried to enter.
int zelPool_checkOpen(const zelCallPass &pass, zelErrorContext *error)
{
    if (!pass)
        return zelError_set(error, "check pool", ZEL_ERR_NOT_CONNECTED);
    return 0;
}

// Chooses the error of a call that failed inside the gate. If a close has shut the gate meanwhile,
// the failure is most likely its consequence, so the caller is told that the pool is not
// connected; otherwise the error already recorded stands.
int zelPool_checkFailure(const zelPool *pool, zelErrorContext *error)
{
    if (pool->calls.isShut())
        return zelError_set(error, "check pool", ZEL_ERR_NOT_CONNECTED);
    return -1;
}

// Sets a 32-bit attribute of the client library's pool.
static int zelPool_setUint32(zelPool *pool, uint32_t attribute,
        uint32_t value, const char *action, zelErrorContext *error)
{
    // The client library takes the value by address, and the length of 0 goes with a fixed-size
    // attribute.
    return zelVxl_attrSet(pool->handle, VXL_HTYPE_SESSION_POOL, &value, 0,
            attribute, action, error);
}

//-----------------------------------------------------------------------------
// zelPool_setSessionSettings()
//   What every session of the pool is given, and the pool's settings;
// those a client cannot know yet are skipped on it.
//-----------------------------------------------------------------------------
static int zelPool_setSessionSettings(zelPool *pool,
        const zelCommonCreateParams *commonParams,
        const zelPoolCreateParams *params, zelErrorContext *error)
{
    const zelVersionInfo *client = pool->header.env->versionInfo;
    void *authInfo;

    // This session handle is a template: the driver name, edition and fixup callback set on it
    // reach the sessions through the pool's auth info attribute.
    if (zelVxl_handleAlloc(pool->header.env->handle, &authInfo,
                    VXL_HTYPE_SESSION, "allocate authinfo handle", error) < 0 ||
            zelConn_setDriverNameAndEdition(static_cast<VXLSession *>(
                    authInfo), commonParams, error) < 0)
        return -1;
    // Unlike the timeouts below, a fixup callback is not skipped on an older client: the caller
    // asked for it, and sessions without it would behave differently, so creation fails. A null or
    // empty callback counts as none.
    if (params->stateFixupCallback && params->stateFixupCallbackLength > 0 &&
            (zelVersion_checkClient(client, zelPoolFixupMinClientMajor,
                    zelPoolFixupMinClientMinor, error) < 0 ||
            zelVxl_attrSet(authInfo, VXL_HTYPE_SESSION,
                    params->stateFixupCallback,
                    params->stateFixupCallbackLength,
                    VXL_ATTR_FIXUP_CALLBACK, "set fixup callback",
                    error) < 0))
        return -1;
    // Comes after the template has been filled, so that the pool is given a complete one.
    if (zelVxl_attrSet(pool->handle, VXL_HTYPE_SESSION_POOL, authInfo, 0,
                    VXL_ATTR_POOL_AUTHINFO, "set auth info", error) < 0 ||
            zelVxl_attrSet(pool->handle, VXL_HTYPE_SESSION_POOL,
                    &params->getMode, 0, VXL_ATTR_POOL_GET_MODE,
                    "set get mode", error) < 0 ||
            zelPool_setUint32(pool, VXL_ATTR_POOL_TIMEOUT, params->timeout,
                    "set timeout", error) < 0)
        return -1;
    // The version test stands first, so that an older client is never asked to set an attribute it
    // does not know. Client 12.1 skips the wait timeout here but gets the maximum lifetime below;
    // client 11.2 gets neither.
    if (zelVersion_isAtLeast(client, zelPoolWaitTimeoutMinClientMajor,
            zelPoolWaitTimeoutMinClientMinor) && zelPool_setUint32(pool,
            VXL_ATTR_POOL_WAIT_TIMEOUT, params->waitTimeout,
            "set wait timeout", error) < 0)
        return -1;
    if (zelVersion_isAtLeast(client, zelPoolMaxLifetimeMinClientMajor, 0) &&
            zelPool_setUint32(pool, VXL_ATTR_POOL_MAX_LIFETIME,
                    params->maxLifetimeSession, "set max lifetime session",
                    error) < 0)
        return -1;
    if (zelVersion_isAtLeast(client, zelPoolMaxPerShardMinClientMajor,
            zelPoolMaxPerShardMinClientMinor) && zelPool_setUint32(pool,
            VXL_ATTR_POOL_MAX_PER_SHARD, params->maxSessionsPerShard,
            "set max sessions per shard", error) < 0)
        return -1;
    return 0;
}

//-----------------------------------------------------------------------------
// zelPool_init()
//   Pools are always threaded: their sessions are used by any thread.
//-----------------------------------------------------------------------------
static int zelPool_init(zelPool *pool, const zelContext *context,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelPoolCreateParams *params, zelErrorContext *error)
{
    void *handle;

    // Has to come first: the later steps need the environment's handle and version information.
    // The threaded flag is added to the caller's mode, so it is set whether or not the caller
    // asked for it.
    if (zelEnv_init(pool->header.env, context, commonParams, nullptr,
            commonParams->createMode | ZEL_MODE_CREATE_THREADED, error) < 0)
        return -1;
    // With external authentication the credentials come from outside, so a user name or password
    // given as well is a contradiction and is refused before any pool handle exists.
    if (params->externalAuth && (userNameLength > 0 || passwordLength > 0))
        return zelError_set(error, "check mixed credentials",
                ZEL_ERR_CREDENTIALS_WITH_EXTERNAL_AUTH);
    if (zelVxl_handleAlloc(pool->header.env->handle, &handle,
            VXL_HTYPE_SESSION_POOL, "allocate pool handle", error) < 0)
        return -1;
    // Stored before the pool is created, so that zelPool_free finds and frees the handle if any
    // later step fails.
    pool->handle = static_cast<VXLSessionPool *>(handle);
    uint32_t poolMode = VXL_SPC_STMT_CACHE;
    if (params->homogeneous)
        poolMode |= VXL_SPC_HOMOGENEOUS;
    // The settings go onto the handle before the call that creates the pool from it, while the
    // statement cache size is set on the created pool.
    if (zelPool_setSessionSettings(pool, commonParams, params, error) < 0 ||
            zelVxl_sessionPoolCreate(pool->header.env->handle, pool->handle,
                    &pool->name, &pool->nameLength, connectString,
                    connectStringLength, params->minSessions,
                    params->maxSessions, params->sessionIncrement, userName,
                    userNameLength, password, passwordLength, poolMode,
                    error) < 0 ||
            zelPool_setUint32(pool, VXL_ATTR_POOL_STMT_CACHE_SIZE,
                    commonParams->stmtCacheSize, "set stmt cache size",
                    error) < 0)
        return -1;
    // Kept in the driver's own record, where connections taken from the pool can find these
    // settings.
    pool->homogeneous = params->homogeneous;
    pool->externalAuth = params->externalAuth;
    pool->pingInterval = params->pingInterval;
    pool->pingTimeout = params->pingTimeout;
    pool->stmtCacheSize = commonParams->stmtCacheSize;
    // The name is lent, not copied. It belongs to the client library's pool, so the caller may use
    // it only until the pool is closed or freed.
    params->outPoolName = pool->name;
    params->outPoolNameLength = pool->nameLength;
    return 0;
}

int zelPool_create(const zelContext *context, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelPoolCreateParams *createParams, zelPool **pool)
{
    return zelPublicCall_run(__func__, context, ZEL_HTYPE_CONTEXT,
            [&](zelErrorContext *error) {
                if (zelConn_checkCredentialTexts(userName, userNameLength,
                                password, passwordLength, connectString,
                                connectStringLength, error) < 0 ||
                        zelError_checkNotNull(error, pool,
                                ZEL_PARAMETER(pool)) < 0)
                    return -1;
                // Stands in when the caller passes no parameters. The pool's name is then written
                // into this local and is not reported back.
                zelPoolCreateParams defaultParams;
                zelContext_defaultPoolCreateParams(&defaultParams);
                zelPoolCreateParams *params =
                        createParams ? createParams : &defaultParams;
                zelCommonCreateParams common;
                zelContext_useCommonCreateParams(context, commonParams,
                        &common);
                void *handle;
                // No environment is passed in, unlike for a connection of a pool: a pool has its
                // own, which zelPool_init sets up and zelPool_free releases.
                if (zelHandle_allocate(ZEL_HTYPE_POOL, nullptr, &handle,
                        error) < 0)
                    return -1;
                zelPool *newPool = static_cast<zelPool *>(handle);
                if (zelPool_init(newPool, context, userName, userNameLength,
                        password, passwordLength, connectString,
                        connectStringLength, &common, params, error) < 0) {
                    // Copes with a pool that zelPool_init left half built, since it destroys and
                    // frees the client library's handle only if there is one. The caller's pool
                    // variable stays unwritten.
                    zelPool_free(newPool, error);
                    return -1;
                }
                *pool = newPool;
                return 0;
            });
}

//-----------------------------------------------------------------------------
// zelPool_acquire()
//   The connection shares the pool's environment and holds a reference to
// the pool from its allocation on, so that its free routine, also after a
// failed connect, knows the environment is not its own. The acquisition
// runs inside the pool's gate: the pool's name belongs to the client
// library's pool, which a close frees.
//-----------------------------------------------------------------------------
int zelPool_acquire(zelPool *pool, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, zelConnCreateParams *params, zelConn **conn,
        zelErrorContext *error)
{
    zelConnCreateParams defaultParams = {};
    // Lives until the function returns, so a concurrent close cannot free the client library's
    // pool or its name while the connect below uses them.
    zelCallPass pass(pool->calls);
    void *handle;

    if (zelPool_checkOpen(pass, error) < 0)
        return -1;
    if (!params)
        params = &defaultParams;
    // A session that already exists outside the driver cannot also be drawn from the pool.
    if (params->externalHandle)
        return zelError_set(error, "check external handle",
                ZEL_ERR_EXTERNAL_HANDLE_WITH_POOL);
    // With external authentication a user name can only be that of a proxy session, written in
    // brackets: [app] is accepted, app is refused. An empty name passes, as it asks for no proxy.
    if (pool->externalAuth && userNameLength > 0 &&
            !zelConn_isBracketed(userName, userNameLength))
        return zelError_set(error, "verify proxy user name with external auth",
                ZEL_ERR_PROXY_NAME_NOT_BRACKETED);
    zelErrorContext_setEnv(error, pool->header.env);
    if (zelHandle_allocate(ZEL_HTYPE_CONN, pool->header.env, &handle,
            error) < 0)
        return -1;
    zelConn *newConn = static_cast<zelConn *>(handle);
    // The reference is added just before newConn->pool is set, so the two always agree when the
    // connection is freed. It also keeps the pool, and with it the shared environment, alive as
    // long as the connection.
    zelHandle_setRefCount(pool, error, 1);
    newConn->pool = pool;
    if (zelConn_connect(newConn, pool->header.env->context, userName,
            userNameLength, password, passwordLength, pool->name,
            pool->nameLength, nullptr, params, error) < 0) {
        // Gives back the connection's reference to the pool. The pool may still be read
        // afterwards, because the running call holds a reference of its own.
        zelConn_free(newConn, error);
        return zelPool_checkFailure(pool, error);
    }
    *conn = newConn;
    return 0;
}

// Checks the arguments and leaves the rest to zelPool_acquire. A null params is allowed and stands
// for the defaults.
int zelPool_acquireConnection(zelPool *pool, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, zelConnCreateParams *params,
        zelConn **conn)
{
    return zelPublicCall_run(__func__, pool, ZEL_HTYPE_POOL,
            [&](zelErrorContext *error) {
                if (zelError_checkText(error, userName, userNameLength,
                                ZEL_PARAMETER(userName)) < 0 ||
                        zelError_checkText(error, password, passwordLength,
                                ZEL_PARAMETER(password)) < 0 ||
                        zelError_checkNotNull(error, conn,
                                ZEL_PARAMETER(conn)) < 0)
                    return -1;
                return zelPool_acquire(pool, userName, userNameLength,
                        password, passwordLength, params, conn, error);
            });
}

int zelPool_addRef(zelPool *pool)
{
    return zelPublicCall_changeRef(__func__, pool, ZEL_HTYPE_POOL, 1);
}

// Connections hold references too, so the pool is freed only after the last of them has let go,
// even if the caller releases it earlier.
int zelPool_release(zelPool *pool)
{
    return zelPublicCall_changeRef(__func__, pool, ZEL_HTYPE_POOL, -1);
}

//-----------------------------------------------------------------------------
// zelPool_close()
//   The pool counts as closed while the client library destroys it: the
// close shuts the pool's gate, so calls after it are refused. When the
// destruction fails (a plain close with busy sessions, say) the gate opens
// again and the pool stays usable. Otherwise the destruction has woken the
// acquisitions that wait for a session, and the close waits for every call
// still inside to leave before it frees the client library's pool.
//-----------------------------------------------------------------------------
int zelPool_close(zelPool *pool, uint32_t mode)
{
    return zelPool_run(__func__, pool, [&](zelErrorContext *error) {
        // Fails when the gate is already shut, so of two closes at the same time only one goes on
        // to destroy the pool.
        if (!pool->calls.shut())
            return zelError_set(error, "check pool", ZEL_ERR_NOT_CONNECTED);
        if (zelVxl_sessionPoolDestroy(pool->handle, mode, error) < 0) {
            // Calls that arrived between the shut and this point were refused as not connected,
            // although the pool lives on.
            pool->calls.reopen();
            return -1;
        }
        // Must follow the destruction, not precede it: an acquisition waiting for a session leaves
        // only once the destruction has woken it, so waiting first could block for as long as it
        // does. The closing call is itself inside the gate and does not wait for itself.
        pool->calls.waitForOthers();
        zelVxl_handleFree(pool->handle, VXL_HTYPE_SESSION_POOL);
        // Tells zelPool_free that there is nothing left to destroy. The record itself remains
        // until the last reference is released.
        pool->handle = nullptr;
        return 0;
    });
}

// Changes the limits of the existing pool by calling the create function again in reinitialize
// mode. The credentials and connect string are passed as null, since only the three session counts
// are to change.
int zelPool_reconfigure(zelPool *pool, uint32_t minSessions,
        uint32_t maxSessions, uint32_t sessionIncrement)
{
    return zelPool_run(__func__, pool, [&](zelErrorContext *error) {
        // The call requires places for a name, but they are local: pool->name is read by
        // acquisitions running at the same time and must not be written here.
        const char *name;
        uint32_t nameLength;
        return zelVxl_sessionPoolCreate(pool->header.env->handle,
                pool->handle, &name, &nameLength, nullptr, 0, minSessions,
                maxSessions, sessionIncrement, nullptr, 0, nullptr, 0,
                VXL_SPC_REINITIALIZE, error);
    });
}

//-----------------------------------------------------------------------------
// zelPool_free()
//   A pool still open is destroyed by force; nothing is reported.
//-----------------------------------------------------------------------------
void zelPool_free(void *handle, zelErrorContext *error)
{
    zelPool *pool = static_cast<zelPool *>(handle);

    // a call holds a reference for as long as it runs
    assert(pool->calls.callsInside() == 0 && "freeing a pool in use");
    if (pool->handle) {
        // Collects a failure of the forced destruction separately, so that the error which made
        // zelPool_create give up survives this cleanup.
        zelConnQuietErrors quiet(error);
        zelVxl_sessionPoolDestroy(pool->handle, VXL_SPD_FORCE, &quiet.error);
        zelVxl_handleFree(pool->handle, VXL_HTYPE_SESSION_POOL);
    }
    // Comes after the pool handle is gone, because that handle was allocated from this
    // environment. Connections share the environment but hold the pool by reference, so none of
    // them can still be using it.
    zelEnv_free(pool->header.env, error);
    zelHandle_freeRecord(pool);
}
