// zelPoolAttr.cpp - the settings and counts of a session pool while it
// runs.
#include "zelEnv.h"
#include "zelError.h"
#include "zelPool.h"
#include "zelPoolInternal.h"
#include "zelVersion.h"
#include "zelVxl.h"

// Reads the count inside the pool's gate, where the pool's handle cannot change under the library
// call. The library writes straight into the caller's variable, so the pointer is checked first. A
// read that fails because a close shut the gate meanwhile is reported by zelPool_run as ZEL-1010.
static int zelPool_getCount(const char *fnName, zelPool *pool,
        uint32_t attribute, uint32_t *value)
{
    return zelPool_run(fnName, pool, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0)
            return -1;
        return zelVxl_attrGet(pool->handle, VXL_HTYPE_SESSION_POOL, value,
                nullptr, attribute, "get attribute value", error);
    });
}

//-----------------------------------------------------------------------------
// zelPool_setAttribute()
//   The settings that may change while the pool runs, each from the client
// version that has it; any other attribute is refused.
//-----------------------------------------------------------------------------
static int zelPool_setAttribute(zelPool *pool, uint32_t attribute,
        uint32_t value, zelErrorContext *error)
{
    switch (attribute) {
    case VXL_ATTR_POOL_STMT_CACHE_SIZE:
    case VXL_ATTR_POOL_TIMEOUT:
        break;
    case VXL_ATTR_POOL_MAX_PER_SHARD:
        // The version check comes before the library sees the attribute: a 18.2 client fails here
        // with the pool untouched, while 18.3 goes on to the common set below.
        if (zelVersion_checkClient(pool->header.env->versionInfo,
                zelPoolMaxPerShardMinClientMajor,
                zelPoolMaxPerShardMinClientMinor, error) < 0)
            return -1;
        break;
    default:
        return zelError_set(error, "set attribute value",
                ZEL_ERR_NOT_SUPPORTED);
    }
    return zelVxl_attrSet(pool->handle, VXL_HTYPE_SESSION_POOL, &value, 0,
            attribute, "set attribute value", error);
}

int zelPool_getBusyCount(zelPool *pool, uint32_t *value)
{
    return zelPool_getCount(__func__, pool, VXL_ATTR_POOL_BUSY_COUNT, value);
}

int zelPool_getOpenCount(zelPool *pool, uint32_t *value)
{
    return zelPool_getCount(__func__, pool, VXL_ATTR_POOL_OPEN_COUNT, value);
}

int zelPool_setTimeout(zelPool *pool, uint32_t value)
{
    return zelPool_run(__func__, pool, [&](zelErrorContext *error) {
        return zelPool_setAttribute(pool, VXL_ATTR_POOL_TIMEOUT, value,
                error);
    });
}

int zelPool_setStmtCacheSize(zelPool *pool, uint32_t value)
{
    return zelPool_run(__func__, pool, [&](zelErrorContext *error) {
        // The pool keeps its own copy besides the library's setting. The field is atomic because
        // acquisitions may read it while this store runs.
        pool->stmtCacheSize = value;
        return zelPool_setAttribute(pool, VXL_ATTR_POOL_STMT_CACHE_SIZE,
                value, error);
    });
}

int zelPool_setMaxSessionsPerShard(zelPool *pool, uint32_t value)
{
    return zelPool_run(__func__, pool, [&](zelErrorContext *error) {
        return zelPool_setAttribute(pool, VXL_ATTR_POOL_MAX_PER_SHARD, value,
                error);
    });
}

int zelPool_setPingInterval(zelPool *pool, int32_t value)
{
    // No library call is made: the value is stored as given, without a range check, so once past
    // the gate this body cannot fail.
    return zelPool_run(__func__, pool, [&](zelErrorContext *) {
        pool->pingInterval = value;
        return 0;
    });
}

int zelPool_getKivoMetadataCache(zelPool *pool, int *enabled)
{
    // The attribute is read from the environment's handle, not the pool's, so the pool only leads
    // to the environment and supplies the gate.
    return zelPool_run(__func__, pool, [&](zelErrorContext *error) {
        // The library fills a one-byte value, so it is read into a local and widened to the
        // caller's int only after every check and the read succeeded; on failure *enabled keeps
        // what it had.
        uint8_t value = 0;
        if (zelError_checkNotNull(error, enabled,
                        ZEL_PARAMETER(enabled)) < 0 ||
                zelVersion_checkClientDbru(pool->header.env->versionInfo,
                        error) < 0 ||
                zelVxl_attrGet(pool->header.env->handle, VXL_HTYPE_ENV,
                        &value, nullptr, VXL_ATTR_KIVO_METADATA_CACHE,
                        "get KIVO metadata cache", error) < 0)
            return -1;
        *enabled = value;
        return 0;
    });
}

int zelPool_setKivoMetadataCache(zelPool *pool, int enabled)
{
    return zelPool_run(__func__, pool, [&](zelErrorContext *error) {
        // Any nonzero argument becomes 1, so 256 enables the cache instead of being cut to a zero
        // byte.
        uint8_t value = enabled ? 1 : 0;
        if (zelVersion_checkClientDbru(pool->header.env->versionInfo,
                error) < 0)
            return -1;
        // This sets the environment's attribute, so the change is not confined to this pool.
        return zelVxl_attrSet(pool->header.env->handle, VXL_HTYPE_ENV, &value,
                0, VXL_ATTR_KIVO_METADATA_CACHE, "set KIVO metadata cache",
                error);
    });
}
