// The Pool class: one session pool, its asynchronous methods (close, get a
// connection, reconfigure) and its properties.
#include <stdlib.h>
#include <string.h>

#include "njsModule.h"

//-----------------------------------------------------------------------------
// njsPool_checkCall()
//   Asynchronous methods need an open pool.
//-----------------------------------------------------------------------------
static bool njsPool_checkCall(njsAsyncCall *call)
{
    njsPool *pool = (njsPool*) call->callingObj;

    // Set before the handle is tested, so the call carries the main record on the error path as
    // well.
    call->varentaDb = pool->varentaDb;
    // The handle is null from the moment njsPool_close() accepts its options, so a method called
    // while that close is still running on its worker is refused here too.
    if (!pool->handle)
        return njsAsyncCall_setError(call, errInvalidPool);
    return true;
}

// takes a reference on the pool for a call that uses it
static bool njsPool_holdHandle(njsAsyncCall *call)
{
    njsPool *pool = (njsPool*) call->callingObj;

    // The call gets a reference of its own, so a _close() that empties the pool record in the
    // meantime does not take the handle away from the worker. The slot is filled after the
    // reference is secured: a handle left in the call is released with it, and without the extra
    // reference that release would use up the pool's own.
    if (zelPool_addRef(pool->handle) < 0)
        return njsAsyncCall_setErrorDriver(call);
    call->pool = pool->handle;
    return true;
}


//-----------------------------------------------------------------------------
// _close(options)
//   The handle moves into the call, so concurrent calls see a closed pool; a
// failed close puts it back.
//-----------------------------------------------------------------------------
static bool njsPool_closeWork(njsAsyncCall *call)
{
    if (zelPool_close(call->pool, (call->forceClose) ?
            ZEL_MODE_POOL_CLOSE_FORCE : ZEL_MODE_POOL_CLOSE_DEFAULT) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // The handle stays in the call after a successful close and is released when the call is
    // freed, while the pool record keeps its null handle.
    return true;
}

// Undoes the move made in njsPool_close(). There is one reference, so it has to leave the call's
// slot as it returns to the record; otherwise freeing the call would release a handle the pool
// still uses.
static void njsPool_closeFailed(njsAsyncCall *call)
{
    njsPool *pool = (njsPool*) call->callingObj;

    pool->handle = call->pool;
    call->pool = NULL;
}

static napi_value njsPool_close(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value options;
    njsPool *pool;
    bool ok;

    if (!njsAsyncCall_create(env, info, &njsClassDefPool, 1,
            njsPool_checkCall, &options, &call))
        return NULL;
    pool = (njsPool*) call->callingObj;
    // The option is read before the handle moves, so a refused forceClose leaves the pool open
    // with nothing to put back.
    ok = njsUtils_getBoolOption(env, call, options, 0, "forceClose",
            &call->forceClose, NULL);
    if (ok) {
        // Ownership moves without a new reference. The failure routine is set in this branch
        // alone, because it copies call->pool back into the record: run for a call whose slot was
        // not filled, it would overwrite the open handle.
        call->pool = pool->handle;
        pool->handle = NULL;
        call->failureRoutine = njsPool_closeFailed;
    }
    // No after-work routine is needed, as the record already reads as closed and there is no
    // result to build.
    return njsAsyncCall_finishArgs(call, env, ok, "Close", njsPool_closeWork, NULL);
}


//-----------------------------------------------------------------------------
// _getConnection(options)
//-----------------------------------------------------------------------------
static bool njsPool_getConnectionWork(njsAsyncCall *call)
{
    zelConnCreateParams params;

    // Initialisation comes first and the assignments below override single fields; in the other
    // order it could undo them.
    if (zelContext_initConnCreateParams(call->varentaDb->context,
            &params) < 0)
        return njsAsyncCall_setErrorDriver(call);
    params.matchAnyTag = call->matchAnyTag;
    // The parameters borrow the call's buffers instead of copying them, so these must stay
    // allocated until zelPool_acquireConnection() has returned. That is why the requested tag is
    // freed after it.
    params.connectionClass = call->connectionClass;
    params.connectionClassLength = call->connectionClassLength;
    params.tag = call->tag;
    params.tagLength = call->tagLength;
    params.shardingKeyColumns = call->shardingKeyColumns;
    params.numShardingKeyColumns = call->numShardingKeyColumns;
    params.superShardingKeyColumns = call->superShardingKeyColumns;
    params.numSuperShardingKeyColumns = call->numSuperShardingKeyColumns;
    if (zelPool_acquireConnection(call->pool, call->user, call->userLength,
            call->password, call->passwordLength, &params, &call->conn) < 0)
        return njsAsyncCall_setErrorDriver(call);

    // the connection keeps the tag its session came with
    free(call->tag);
    // Cleared at once, because the code below can leave without a new tag: the session may have
    // none, or the allocation may fail. The call owns this slot and would otherwise free the old
    // buffer a second time.
    call->tag = NULL;
    call->tagLength = 0;
    if (params.outTagLength > 0) {
        // The copy has exactly outTagLength bytes and no terminating zero: a tag of 5 characters
        // takes 5 bytes. Whoever reads it has to use tagLength. A length of 0 leaves the tag null.
        call->tag = (char*) malloc(params.outTagLength);
        // The session is already acquired at this point. It sits in call->conn, so it is released
        // with the call when this error ends the request.
        if (!call->tag)
            return njsAsyncCall_setError(call, errInsufficientMemory);
        memcpy(call->tag, params.outTag, params.outTagLength);
        call->tagLength = params.outTagLength;
    }
    // Kept as a plain flag, since JavaScript values can be created on the main thread but not in
    // this worker routine.
    call->newSession = params.outNewSession;
    return true;
}

static bool njsPool_getConnectionAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    napi_value poolObj, newSession;

    if (!njsConnection_newFromCall(call, env, result))
        return false;
    // The pool object is fetched through the call's reference because a napi_value from the
    // original callback is no longer valid here. Stored as _pool, it stays reachable for as long
    // as the connection holds the property, which keeps the pool from being finalized under a
    // connection in use.
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, call->jsCallingObjRef,
            &poolObj))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "_pool",
            poolObj))
    NJS_CHECK_NAPI(env, napi_get_boolean(env, call->newSession, &newSession))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "_newSession",
            newSession))
    // a failure above ends the wait in the failure routine
    njsPoolRegistry_endWait((njsPool*) call->callingObj);
    return true;
}

// Counterpart of the endWait at the end of the after-work routine, which stands behind the last
// step that can fail. A queued request therefore ends its wait in one of the two places and not in
// both.
static void njsPool_getConnectionFailed(njsAsyncCall *call)
{
    njsPoolRegistry_endWait((njsPool*) call->callingObj);
}

// Each entry ties an option name to a slot of the call record. The string form also fills the slot
// with the suffix Length, so "tag" sets both tag and tagLength.
static const njsOptionSpec njsAcquireOptions[] = {
    NJS_STRING_OPTION("tag", tag),
    NJS_BOOL_OPTION("matchAnyTag", matchAnyTag),
};

static napi_value njsPool_getConnection(napi_env env, napi_callback_info info)
{
    napi_value options, promise;
    njsAsyncCall *call;
    njsPool *pool;
    bool ok;

    if (!njsAsyncCall_create(env, info, &njsClassDefPool, 1,
            njsPool_checkCall, &options, &call))
        return NULL;
    // Kept in a local because the pool is needed again after njsAsyncCall_finishArgs() has taken
    // over the call; from then on the call is not touched here.
    pool = (njsPool*) call->callingObj;
    // The chain stops at the first part that fails. The connection class is copied so that the
    // worker reads the call's own buffer and not the one in the main record. Taking the pool
    // reference comes last, when all arguments have been accepted.
    ok = njsUtils_getCredentialOptions(env, call, options) &&
            njsUtils_getOptions(env, call, options, 0, njsAcquireOptions) &&
            njsUtils_getShardingKeyOption(env, call, options, 0,
                    "shardingKey", &call->shardingKeyColumns,
                    &call->numShardingKeyColumns) &&
            njsUtils_getShardingKeyOption(env, call, options, 0,
                    "superShardingKey", &call->superShardingKeyColumns,
                    &call->numSuperShardingKeyColumns) &&
            njsUtils_copyString(env, call->varentaDb->connectionClass,
                    call->varentaDb->connectionClassLength,
                    &call->connectionClass, &call->connectionClassLength) &&
            njsPool_holdHandle(call);
    call->failureRoutine = njsPool_getConnectionFailed;
    promise = njsAsyncCall_finishArgs(call, env, ok, "GetConnection",
            njsPool_getConnectionWork, njsPool_getConnectionAfterWork);

    // a queued request is completed later on this thread, which ends its
    // wait; one that was never queued had none
    if (promise)
        njsPoolRegistry_beginWait(pool);
    return promise;
}


//-----------------------------------------------------------------------------
// _reconfigure(options)
//   Applies only the values that differ from the pool's, in a fixed order.
// The steps to take are chosen on the main thread; the worker records the
// steps that succeeded and the main thread stores their values in the pool
// record, also when a later step failed.
//-----------------------------------------------------------------------------
enum {
    // Every step has its own bit, so a set of steps fits in one number: sizes and timeout together
    // are 1 | 4 = 5. The same bits serve reconfigureNeeded and reconfigureDone. A further step
    // needs an unused bit as well as a comparison in njsPool_reconfigure(), a call in the work
    // routine and a branch in the store routine.
    NJS_RECONFIGURE_SIZES = 1,
    NJS_RECONFIGURE_PING_INTERVAL = 2,
    NJS_RECONFIGURE_TIMEOUT = 4,
    NJS_RECONFIGURE_MAX_PER_SHARD = 8,
    NJS_RECONFIGURE_STMT_CACHE_SIZE = 16,
    NJS_RECONFIGURE_KIVO_CACHE = 32
};

// records the outcome of one step; a failure ends the reconfiguration
static bool njsPool_reconfigureStep(njsAsyncCall *call, uint32_t step,
        int status)
{
    // The driver call is an argument of this function, so it has already been made and status is
    // its outcome. The bit is set on success alone, which keeps a value the driver refused out of
    // the pool record.
    if (status < 0)
        return njsAsyncCall_setErrorDriver(call);
    call->reconfigureDone |= step;
    return true;
}

static bool njsPool_reconfigureWork(njsAsyncCall *call)
{
    const uint32_t needed = call->reconfigureNeeded;
    // The worker uses the call's reference and not the handle in the pool record, which a _close()
    // on the main thread may set to null at any time.
    zelPool *pool = call->pool;

    // Each term reads "not needed, or applied", and && ends the chain at the first failure. With
    // needed = 5, if the sizes succeed and the timeout fails, reconfigureDone is 1 and the steps
    // after the timeout are not tried.
    return (!(needed & NJS_RECONFIGURE_SIZES) ||
                    njsPool_reconfigureStep(call, NJS_RECONFIGURE_SIZES,
                            zelPool_reconfigure(pool, call->poolMin,
                                    call->poolMax, call->poolIncrement))) &&
            (!(needed & NJS_RECONFIGURE_PING_INTERVAL) ||
                    njsPool_reconfigureStep(call,
                            NJS_RECONFIGURE_PING_INTERVAL,
                            zelPool_setPingInterval(pool,
                                    call->poolPingInterval))) &&
            (!(needed & NJS_RECONFIGURE_TIMEOUT) ||
                    njsPool_reconfigureStep(call, NJS_RECONFIGURE_TIMEOUT,
                            zelPool_setTimeout(pool, call->poolTimeout))) &&
            (!(needed & NJS_RECONFIGURE_MAX_PER_SHARD) ||
                    njsPool_reconfigureStep(call,
                            NJS_RECONFIGURE_MAX_PER_SHARD,
                            zelPool_setMaxSessionsPerShard(pool,
                                    call->poolMaxPerShard))) &&
            (!(needed & NJS_RECONFIGURE_STMT_CACHE_SIZE) ||
                    njsPool_reconfigureStep(call,
                            NJS_RECONFIGURE_STMT_CACHE_SIZE,
                            zelPool_setStmtCacheSize(pool,
                                    call->stmtCacheSize))) &&
            (!(needed & NJS_RECONFIGURE_KIVO_CACHE) ||
                    njsPool_reconfigureStep(call, NJS_RECONFIGURE_KIVO_CACHE,
                            zelPool_setKivoMetadataCache(pool,
                                    call->kivoMetaDataCache)));
}

// stores the values of the steps that were applied (success or failure)
static void njsPool_reconfigureStore(njsAsyncCall *call)
{
    // Runs on the main thread, where the property getters read the same fields, so the record
    // needs no lock. It serves as after-work step and as failure routine; with no bit set in
    // reconfigureDone it changes nothing.
    njsPool *pool = (njsPool*) call->callingObj;
    const uint32_t done = call->reconfigureDone;

    if (done & NJS_RECONFIGURE_SIZES) {
        pool->poolMin = call->poolMin;
        pool->poolMax = call->poolMax;
        pool->poolIncrement = call->poolIncrement;
    }
    if (done & NJS_RECONFIGURE_PING_INTERVAL)
        pool->poolPingInterval = call->poolPingInterval;
    if (done & NJS_RECONFIGURE_TIMEOUT)
        pool->poolTimeout = call->poolTimeout;
    if (done & NJS_RECONFIGURE_MAX_PER_SHARD)
        pool->poolMaxPerShard = call->poolMaxPerShard;
    if (done & NJS_RECONFIGURE_STMT_CACHE_SIZE)
        pool->stmtCacheSize = call->stmtCacheSize;
    if (done & NJS_RECONFIGURE_KIVO_CACHE)
        pool->kivoMetaDataCache = call->kivoMetaDataCache;
}

static bool njsPool_reconfigureAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    (void) env;
    (void) result;
    njsPool_reconfigureStore(call);
    return true;
}

// the options of _reconfigure, in the order they are read
static const njsOptionSpec njsReconfigureOptions[] = {
    NJS_UNSIGNED_OPTION("poolMin", poolMin),
    NJS_UNSIGNED_OPTION("poolMax", poolMax),
    NJS_UNSIGNED_OPTION("poolIncrement", poolIncrement),
    NJS_SIGNED_OPTION("poolPingInterval", poolPingInterval),
    NJS_UNSIGNED_OPTION("poolTimeout", poolTimeout),
    NJS_UNSIGNED_OPTION("stmtCacheSize", stmtCacheSize),
    NJS_UNSIGNED_OPTION("poolMaxPerShard", poolMaxPerShard),
    NJS_BOOL_OPTION("kivoMetaDataCache", kivoMetaDataCache),
};

static napi_value njsPool_reconfigure(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value options;
    njsPool *pool;
    bool ok;

    if (!njsAsyncCall_create(env, info, &njsClassDefPool, 1,
            njsPool_checkCall, &options, &call))
        return NULL;
    pool = (njsPool*) call->callingObj;
    // The slots start with the pool's current values, so an option that is left out compares equal
    // below and causes no step. With sizes 0, 4 and 1 and the option poolMax: 10, the call holds
    // 0, 10 and 1, the sizes bit is set, and the driver receives all three values.
    call->poolMin = pool->poolMin;
    call->poolMax = pool->poolMax;
    call->poolIncrement = pool->poolIncrement;
    call->poolPingInterval = pool->poolPingInterval;
    call->poolTimeout = pool->poolTimeout;
    call->stmtCacheSize = pool->stmtCacheSize;
    call->poolMaxPerShard = pool->poolMaxPerShard;
    call->kivoMetaDataCache = pool->kivoMetaDataCache;
    ok = njsUtils_getOptions(env, call, options, 0, njsReconfigureOptions) &&
            njsPool_holdHandle(call);
    // Minimum, maximum and increment share one bit because one driver call takes them together; a
    // change to any of them sends all three.
    if (call->poolMin != pool->poolMin || call->poolMax != pool->poolMax ||
            call->poolIncrement != pool->poolIncrement)
        call->reconfigureNeeded |= NJS_RECONFIGURE_SIZES;
    if (call->poolPingInterval != pool->poolPingInterval)
        call->reconfigureNeeded |= NJS_RECONFIGURE_PING_INTERVAL;
    if (call->poolTimeout != pool->poolTimeout)
        call->reconfigureNeeded |= NJS_RECONFIGURE_TIMEOUT;
    if (call->poolMaxPerShard != pool->poolMaxPerShard)
        call->reconfigureNeeded |= NJS_RECONFIGURE_MAX_PER_SHARD;
    if (call->stmtCacheSize != pool->stmtCacheSize)
        call->reconfigureNeeded |= NJS_RECONFIGURE_STMT_CACHE_SIZE;
    if (call->kivoMetaDataCache != pool->kivoMetaDataCache)
        call->reconfigureNeeded |= NJS_RECONFIGURE_KIVO_CACHE;
    // The store routine also handles failure, since steps before the failing one are already in
    // force in the driver and the record has to agree with it.
    call->failureRoutine = njsPool_reconfigureStore;
    return njsAsyncCall_finishArgs(call, env, ok, "Reconfigure",
            njsPool_reconfigureWork, njsPool_reconfigureAfterWork);
}


//-----------------------------------------------------------------------------
// properties
//-----------------------------------------------------------------------------
typedef int (*njsPoolCountGetter)(zelPool *pool, uint32_t *value);

// The driver function is a template argument, giving one callback per count. The descriptor's data
// pointer could not carry the choice, because njsModule_defineClass() overwrites it with the main
// record.
template <njsPoolCountGetter getter>
static napi_value njsPool_getCount(napi_env env, napi_callback_info info)
{
    napi_value thisArg, result;
    njsPool *pool;
    uint32_t value;

    // The handle is tested second because pool is not set until the arguments have been read. A
    // closed pool returns NULL with no error thrown, which JavaScript sees as undefined.
    if (!njsMember_readArgs(env, info, &njsClassDefPool,
            0, NULL, &thisArg, (void**) &pool) ||
            !pool->handle)
        return NULL;
    if (getter(pool->handle, &value) < 0) {
        njsError_throwDriver(env, pool->varentaDb);
        return NULL;
    }
    if (!njsUtils_createUnsignedInt(env, value, &result))
        return NULL;
    return result;
}

// Reads the pool record and not the driver, so it needs no open handle: a closed pool still
// reports the values stored last.
template <uint32_t njsPool::*field>
static napi_value njsPool_getUnsigned(napi_env env, napi_callback_info info)
{
    napi_value thisArg, result;
    njsPool *pool;

    if (!njsMember_readArgs(env, info, &njsClassDefPool,
            0, NULL, &thisArg, (void**) &pool) ||
            !njsUtils_createUnsignedInt(env, pool->*field, &result))
        return NULL;
    return result;
}

// Separate from the unsigned template because the interval is signed: -1 has to read as -1 and not
// as 4294967295.
static napi_value njsPool_getPoolPingInterval(napi_env env,
        napi_callback_info info)
{
    napi_value thisArg, result;
    njsPool *pool;

    if (!njsMember_readArgs(env, info, &njsClassDefPool,
            0, NULL, &thisArg, (void**) &pool) ||
            !njsUtils_createInt(env, pool->poolPingInterval, &result))
        return NULL;
    return result;
}

// a failure to read the setting reads as false
static napi_value njsPool_getKivoMetaDataCache(napi_env env,
        napi_callback_info info)
{
    napi_value thisArg, result;
    int enabled = 0;
    njsPool *pool;

    // Unlike the other settings this one is asked of the driver and not read from the record, so
    // it needs an open handle and is undefined on a closed pool.
    if (!njsMember_readArgs(env, info, &njsClassDefPool,
            0, NULL, &thisArg, (void**) &pool) ||
            !pool->handle)
        return NULL;
    // Reset explicitly, so the result does not depend on what a failed call may have written to
    // the variable.
    if (zelPool_getKivoMetadataCache(pool->handle, &enabled) < 0)
        enabled = 0;
    if (!njsUtils_createBool(env, enabled, &result))
        return NULL;
    return result;
}

// The positions follow napi_property_descriptor: a method fills the third field, a getter the
// fourth. The last field, data, is null here and is set when the class is defined.
#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }
// With no setter and napi_default attributes the property is read-only and is not enumerated.
#define NJS_GETTER(name, getter)                                              \
    { name, NULL, NULL, getter, NULL, NULL, napi_default, NULL }

// The closing entry with a null name is where njsModule_defineClass() stops counting; new members
// must go before it, or they are not installed.
static const napi_property_descriptor njsClassProperties[] = {
    NJS_METHOD("_close", njsPool_close),
    NJS_METHOD("_getConnection", njsPool_getConnection),
    NJS_METHOD("_reconfigure", njsPool_reconfigure),
    NJS_GETTER("connectionsInUse", njsPool_getCount<zelPool_getBusyCount>),
    NJS_GETTER("connectionsOpen", njsPool_getCount<zelPool_getOpenCount>),
    NJS_GETTER("poolIncrement", njsPool_getUnsigned<&njsPool::poolIncrement>),
    NJS_GETTER("poolMax", njsPool_getUnsigned<&njsPool::poolMax>),
    NJS_GETTER("poolMaxPerShard",
            njsPool_getUnsigned<&njsPool::poolMaxPerShard>),
    NJS_GETTER("poolMin", njsPool_getUnsigned<&njsPool::poolMin>),
    NJS_GETTER("poolPingInterval", njsPool_getPoolPingInterval),
    NJS_GETTER("poolTimeout", njsPool_getUnsigned<&njsPool::poolTimeout>),
    NJS_GETTER("stmtCacheSize", njsPool_getUnsigned<&njsPool::stmtCacheSize>),
    NJS_GETTER("kivoMetaDataCache", njsPool_getKivoMetaDataCache),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};


//-----------------------------------------------------------------------------
// njsPool_finalize()
//   Releases the pool when its object is collected.
//-----------------------------------------------------------------------------
static void njsPool_finalize(napi_env env, void *record, void *hint)
{
    njsPool *pool = (njsPool*) record;

    (void) hint;
    // The pool leaves the registry before its memory is freed, so the registry is not left with a
    // pointer to a freed record.
    njsPoolRegistry_remove(env, pool);
    // The handle is null after a successful _close(), whose call has taken over the release.
    // Otherwise the record's own reference is given up here.
    if (pool->handle)
        zelPool_release(pool->handle);
    free(pool);
}

// The name must match the constructor's property on the main object, where it is looked up. The
// tag number 8 is the place of Pool in the list of classes in njsModule_init(), and the false flag
// puts the members on the prototype.
const njsClassSpec njsClassDefPool = {
    "Pool", sizeof(njsPool), njsPool_finalize, njsClassProperties, NULL, false,
    NJS_TYPE_TAG(8), errInvalidPool
};


//-----------------------------------------------------------------------------
// njsPool_newFromCall()
//   Creates a Pool that takes over the call's pool handle and the settings
// it was created with.
//-----------------------------------------------------------------------------
bool njsPool_newFromCall(njsAsyncCall *call, napi_env env, napi_value *result)
{
    njsPool *pool;

    // If no instance can be made, the handle is still in the call and is released with it.
    if (!njsClassSpec_newInstance(env, &njsClassDefPool,
            call->varentaDb->jsPoolConstructor, result, (void**) &pool))
        return false;
    // The handle moves without a new reference, so the call's slot has to be emptied; freeing the
    // call would otherwise release the new pool's handle.
    pool->handle = call->pool;
    call->pool = NULL;
    pool->varentaDb = call->varentaDb;
    // These copies are what the getters return and what a later _reconfigure() compares its
    // options with, so they have to match the values the pool was created with.
    pool->poolMin = call->poolMin;
    pool->poolMax = call->poolMax;
    pool->poolMaxPerShard = call->poolMaxPerShard;
    pool->poolIncrement = call->poolIncrement;
    pool->poolTimeout = call->poolTimeout;
    pool->poolPingInterval = call->poolPingInterval;
    pool->stmtCacheSize = call->stmtCacheSize;
    pool->kivoMetaDataCache = call->kivoMetaDataCache;
    // Registered last, when the record is complete. If this fails, the handle already belongs to
    // the new object, and its finalizer releases it.
    return njsPoolRegistry_add(env, pool);
}
