// zelEnv.cpp - environments: the driver's record around one VXL
// environment, with its character sets, lock, pool of VXL error handles and
// base dates.
#include <cstdio>
#include <cstring>

#include "zelContext.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandlePool.h"
#include "zelMemory.h"
#include "zelVersion.h"
#include "zelVxl.h"

// database type numbers of the timestamp types with a base date
static const uint32_t zelEnvDbTypeTimestamp = 2012;
static const uint32_t zelEnvDbTypeTimestampTz = 2013;
static const uint32_t zelEnvDbTypeTimestampLtz = 2014;

// the time zone of the base dates, in ASCII, and the room its conversion
// to the environment's character set gets
static const char zelEnvBaseDateTimeZone[] = "+00:00";
static const size_t zelEnvBaseDateTimeZoneSize = 20;

// bytes per character of the national character set when it differs from
// the database character set
static const uint32_t zelEnvNationalMaxBytesPerCharacter = 4;

// a document-store metadata cache switched on
static const uint8_t zelEnvKivoMetadataCacheOn = 1;

int zelEnv_allocate(zelEnv **env, zelErrorContext *error)
{
    return zelMemory_new("allocate env", env, error);
}

int zelEnv_createVxlEnv(VXLEnv **handle, uint32_t mode, uint16_t charsetId,
        uint16_t ncharsetId, zelErrorContext *error)
{
    return zelVxl_envNlsCreate(handle, mode, charsetId, ncharsetId, error);
}

//-----------------------------------------------------------------------------
// zelEnv_chooseCharsets()
//   The ids the parameters name; a missing half comes from the client's
// NLS settings, and when both are missing VXL picks its defaults.
//-----------------------------------------------------------------------------
static int zelEnv_chooseCharsets(zelEnv *env,
        const zelCommonCreateParams *params, zelErrorContext *error)
{
    if (params->encoding && zelCharset_getIdFromName(params->encoding,
            &env->charsetId, error) < 0)
        return -1;
    if (params->nencoding) {
        if (params->encoding &&
                strcmp(params->encoding, params->nencoding) == 0)
            env->ncharsetId = env->charsetId;
        else if (zelCharset_getIdFromName(params->nencoding,
                &env->ncharsetId, error) < 0)
            return -1;
    }
    if (!env->charsetId && env->ncharsetId)
        return zelVxl_nlsEnvironmentVariableGet(VXL_NLS_CHARSET_ID,
                &env->charsetId, error);
    if (env->charsetId && !env->ncharsetId)
        return zelVxl_nlsEnvironmentVariableGet(VXL_NLS_NCHARSET_ID,
                &env->ncharsetId, error);
    return 0;
}

//-----------------------------------------------------------------------------
// zelEnv_init()
//   A failure leaves a partly built record for the caller to free with
// zelEnv_free().
//-----------------------------------------------------------------------------
int zelEnv_init(zelEnv *env, const zelContext *context,
        const zelCommonCreateParams *params, VXLEnv *externalHandle,
        uint32_t createMode, zelErrorContext *error)
{
    int32_t maxBytesPerCharacter;

    env->context = context;
    env->versionInfo = context->versionInfo;
    if (externalHandle) {
        env->handle = externalHandle;
        env->externalHandle = true;
    } else {
        if (zelEnv_chooseCharsets(env, params, error) < 0)
            return -1;
        if (zelEnv_createVxlEnv(&env->handle, createMode | VXL_MODE_OBJECT,
                env->charsetId, env->ncharsetId, error) < 0)
            return -1;
    }
    if (zelHandlePool_create(&env->errorHandles, error) < 0)
        return -1;
    zelErrorContext_setEnv(error, env);
    env->threaded = (createMode & ZEL_MODE_CREATE_THREADED) != 0;
    if (zelCharset_getNames(env, VXL_ATTR_CHARSET_ID, &env->charsetId,
            env->encoding, error) < 0 ||
            zelCharset_getNames(env, VXL_ATTR_NCHARSET_ID, &env->ncharsetId,
                    env->nencoding, error) < 0)
        return -1;
    if (zelVxl_nlsNumericInfoGet(env->handle, &maxBytesPerCharacter,
            VXL_NLS_MAX_BYTES_PER_CHAR, error) < 0)
        return -1;
    env->maxBytesPerCharacter = (uint32_t) maxBytesPerCharacter;
    env->nmaxBytesPerCharacter = (env->charsetId == env->ncharsetId) ?
            env->maxBytesPerCharacter : zelEnvNationalMaxBytesPerCharacter;
    env->events = (createMode & ZEL_MODE_CREATE_EVENTS) != 0;
    if (params->kivoMetadataCache) {
        if (zelVersion_checkClientDbru(env->versionInfo, error) < 0)
            return -1;
        if (zelVxl_attrSet(env->handle, VXL_HTYPE_ENV,
                &zelEnvKivoMetadataCacheOn, 0,
                VXL_ATTR_KIVO_METADATA_CACHE, "set KIVO metadata cache",
                error) < 0)
            return -1;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelEnv_free()
//   Freeing the VXL environment frees every handle and descriptor under it,
// the pooled error handles and base dates among them; a handle the current
// call borrowed from it is forgotten.
//-----------------------------------------------------------------------------
void zelEnv_free(zelEnv *env, zelErrorContext *error)
{
    if (env->handle && !env->externalHandle)
        zelVxl_handleFree(env->handle, VXL_HTYPE_ENV);
    if (error->env == env) {
        error->handle = nullptr;
        error->env = nullptr;
    }
    zelHandlePool_free(env->errorHandles);
    zelMemory_delete(env);
}

//-----------------------------------------------------------------------------
// zelEnv_makeBaseDate()
//   1970-01-01 00:00:00.000000000 with the time zone +00:00 given in the
// environment's character set.
//-----------------------------------------------------------------------------
static int zelEnv_makeBaseDate(zelEnv *env, uint32_t descriptorType,
        void **descriptor, zelErrorContext *error)
{
    char timeZone[zelEnvBaseDateTimeZoneSize];
    size_t timeZoneLength;

    if (zelVxl_descriptorAlloc(env->handle, descriptor, descriptorType,
            "alloc base date descriptor", error) < 0)
        return -1;
    if (zelVxl_nlsCharSetConvert(env->handle, env->charsetId, timeZone,
            sizeof(timeZone), ZEL_CHARSET_ID_ASCII, zelEnvBaseDateTimeZone,
            strlen(zelEnvBaseDateTimeZone), &timeZoneLength, error) < 0 ||
            zelVxl_dateTimeConstruct(env->handle,
                    static_cast<VXLDateTime *>(*descriptor), 1970, 1, 1, 0, 0,
                    0, 0, timeZone, timeZoneLength, error) < 0) {
        zelVxl_descriptorFree(*descriptor, descriptorType);
        return -1;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelEnv_getBaseDate()
//   Concurrent first uses may each make a descriptor; the first one stored
// is kept and the others are freed.
//-----------------------------------------------------------------------------
int zelEnv_getBaseDate(zelEnv *env, uint32_t dbTypeNum, void **descriptor,
        zelErrorContext *error)
{
    std::atomic<void *> *slot;
    uint32_t descriptorType;

    if (dbTypeNum == zelEnvDbTypeTimestamp) {
        slot = &env->baseDate;
        descriptorType = VXL_DTYPE_TIMESTAMP;
    } else if (dbTypeNum == zelEnvDbTypeTimestampTz) {
        slot = &env->baseDateTz;
        descriptorType = VXL_DTYPE_TIMESTAMP_TZ;
    } else if (dbTypeNum == zelEnvDbTypeTimestampLtz) {
        slot = &env->baseDateLtz;
        descriptorType = VXL_DTYPE_TIMESTAMP_LTZ;
    } else {
        return zelError_set(error, "get base date",
                ZEL_ERR_UNSUPPORTED_DATA_TYPE, (int) dbTypeNum);
    }
    *descriptor = slot->load(std::memory_order_acquire);
    if (*descriptor)
        return 0;
    void *made;
    if (zelEnv_makeBaseDate(env, descriptorType, &made, error) < 0)
        return -1;
    void *expected = nullptr;
    if (slot->compare_exchange_strong(expected, made,
            std::memory_order_acq_rel)) {
        *descriptor = made;
    } else {
        zelVxl_descriptorFree(made, descriptorType);
        *descriptor = expected;
    }
    return 0;
}
