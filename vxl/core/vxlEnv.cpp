// vxlEnv.cpp - environments: creation with their modes, character sets and
// memory, their attributes, and freeing them with everything under them.
#include "vxlCharset.h"
#include "vxlInternal.h"
#include "vxlRecord.h"
#include "vxlRegistry.h"
#include "vxlSettings.h"

namespace {

// A mode bit outside this union makes VXLEnvNlsCreate fail with VXL_ERR_INVALID_MODE, so a new
// mode has to be added here as well.
constexpr uint32_t KNOWN_MODES = VXL_MODE_THREADED | VXL_MODE_OBJECT | VXL_MODE_EVENTS;

// The caller's storage must match the width written for the attribute: two bytes for the character
// set ids, one for the cache switch, four for the port. The address comes back as a pointer and a
// length.
int envAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
               uint32_t *valueLength, VXLError *error)
{
    const auto *env = static_cast<const VXLEnv *>(handle);
    switch (attribute) {
    case VXL_ATTR_CHARSET_ID:
        return vxlAttr_getScalar<uint16_t>(env->charsetId, value, valueLength);
    case VXL_ATTR_NCHARSET_ID:
        return vxlAttr_getScalar<uint16_t>(env->ncharsetId, value, valueLength);
    case VXL_ATTR_KIVO_METADATA_CACHE:
        return vxlAttr_getScalar<uint8_t>(env->kivoMetadataCache.load(), value, valueLength);
    case VXL_ATTR_SUBSCR_PORTNO:
        return vxlAttr_getScalar(env->subscrPort, value, valueLength);
    case VXL_ATTR_SUBSCR_IPADDR:
        return vxlAttr_getText(env->subscrAddress, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int envAttrSet(VxlHandle *handle, uint32_t attribute, const void *value,
               uint32_t valueLength, VXLError *error)
{
    auto *env = static_cast<VXLEnv *>(handle);
    switch (attribute) {
    case VXL_ATTR_KIVO_METADATA_CACHE: {
        // The helper needs a plain uint8_t to write to, so the value lands in a local first. The
        // atomic field changes only once the length check has passed, and any nonzero value is
        // stored as 1: setting 5 reads back as 1.
        uint8_t enabled = 0;
        if (vxlAttr_setScalar(handle, attribute, enabled, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        env->kivoMetadataCache = enabled ? 1 : 0;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_SUBSCR_PORTNO:
        return vxlAttr_setScalar(handle, attribute, env->subscrPort, value, valueLength, error);
    case VXL_ATTR_SUBSCR_IPADDR:
        return vxlAttr_setText(handle, env->subscrAddress, value, valueLength, error);
    // Both ids are fixed when the environment is created. Listing them here gives the read-only
    // error instead of the one for unknown attributes.
    case VXL_ATTR_CHARSET_ID:
    case VXL_ATTR_NCHARSET_ID:
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Not registered: environments come only from VXLEnvNlsCreate.
const VxlKind envKind = vxlKindOf<VXLEnv>(false, "environment", envAttrGet, envAttrSet);

// Resolves a requested character set id; 0 takes the NLS setting.
int resolveCharset(VXLEnv *env, uint16_t requested, const char *setting, uint16_t &id)
{
    const VxlCharset *charset;
    if (requested) {
        charset = vxlCharset_byId(requested);
        if (!charset)
            return vxlEnv_setError(env, VXL_ERR_INVALID_CHARSET, requested);
    } else {
        charset = vxlSettings_charset(setting);
        if (!charset)
            return vxlEnv_setError(env, VXL_ERR_INVALID_SETTING, setting);
    }
    // Reached only with a character set found, so on failure the caller's id keeps its value and
    // the reason is on the environment.
    id = charset->id;
    return VXL_SUCCESS;
}

} // namespace

// VXL_ERROR leaves one of two states. If *envOut is null, no environment was made; if it is set,
// the caller can read the reason with VXLErrorGet and still has to free the environment.
int VXLEnvNlsCreate(VXLEnv **envOut, uint32_t mode, void *memoryContext,
                    VXLMallocFn mallocFn, VXLReallocFn reallocFn, VXLFreeFn freeFn,
                    size_t extraMemorySize, void **extraMemory, uint16_t charsetId,
                    uint16_t ncharsetId)
{
    if (!envOut)
        return VXL_ERROR;
    *envOut = nullptr;
    bool allCallbacks = mallocFn && reallocFn && freeFn;
    bool someCallbacks = mallocFn || reallocFn || freeFn;
    // With only one or two callbacks given, the allocator keeps its defaults, so an environment
    // can still be built to carry VXL_ERR_MEMORY_CALLBACKS.
    VxlAllocator allocator;
    if (allCallbacks)
        allocator = VxlAllocator{mallocFn, reallocFn, freeFn, memoryContext};

    // vxlHandle_create cannot be used here: it records failures on, and links the record into, an
    // environment that does not exist yet.
    VxlHandle *record = vxlRecord_create(allocator, envKind, extraMemorySize);
    if (!record)
        return VXL_ERROR;
    auto *env = static_cast<VXLEnv *>(record);
    // VXLErrorGet reaches the character set through the env pointer of whatever handle it gets, so
    // an environment must point to itself.
    env->env = env;
    env->allocator = allocator;
    // UTF-8 holds the place until the requested sets are resolved, because VXLErrorGet needs a
    // valid id to deliver the errors recorded below.
    env->charsetId = env->ncharsetId = VXL_CHARSET_UTF8;
    *envOut = env;
    // From here on a failure leaves the environment to the caller, with
    // the reason recorded on it.
    if (someCallbacks && !allCallbacks)
        return vxlEnv_setError(env, VXL_ERR_MEMORY_CALLBACKS);
    if (extraMemorySize && !extraMemory)
        return vxlEnv_setError(env, VXL_ERR_NULL_ARGUMENT, "extraMemory");
    if (extraMemory)
        *extraMemory = env->extraMemory;
    if (mode & ~KNOWN_MODES)
        return vxlEnv_setError(env, VXL_ERR_INVALID_MODE, mode);
    env->mode = mode;
    // Both ids are resolved into locals before either is stored. If the national set fails, the
    // environment still has UTF-8 for both.
    uint16_t charset = 0, ncharset = 0;
    if (resolveCharset(env, charsetId, VXL_SETTING_NLS_CHARSET, charset) != VXL_SUCCESS ||
        resolveCharset(env, ncharsetId, VXL_SETTING_NLS_NCHARSET, ncharset) != VXL_SUCCESS)
        return VXL_ERROR;
    env->charsetId = charset;
    env->ncharsetId = ncharset;
    return VXL_SUCCESS;
}

void vxlEnv_destroy(VXLEnv *env)
{
    // Leaving the registry comes first: it decides which of two callers tears the environment
    // down, and vxlHandle_as refuses it as a parent from then on.
    if (!vxlRegistry_remove(env))
        return;
    // One record at a time from the head of the list: tearing one down may
    // free others of the list (a pool its sessions), which unlink
    // themselves meanwhile.
    for (;;) {
        VxlHandle *record;
        {
            // The lock covers only the unlinking. A destructor run below may call
            // vxlHandle_destroy, which takes the same lock to unlink its record.
            std::lock_guard guard(env->handlesLock);
            record = env->handles;
            if (!record)
                break;
            env->handles = record->next;
            // unlink recognizes the head of the list by its null prev, so the new head must not
            // keep a pointer to the record taken off.
            if (record->next)
                record->next->prev = nullptr;
            record->prev = record->next = nullptr;
        }
        if (vxlRegistry_remove(record))
            vxlRecord_destroy(record, env->allocator);
    }
    // The environment goes last because its records are freed through its allocator.
    // vxlRecord_destroy takes the allocator by value, so its copy survives the destructor that
    // ends env->allocator.
    vxlRecord_destroy(env, env->allocator);
}
