// vxlNls.cpp - national language support: the NLS settings, character set
// names and ids, facts of a character set, and text conversion.
#include "vxlCharset.h"
#include "vxlInternal.h"
#include "vxlSettings.h"

#include <cstring>

namespace {

// Copies a name with its terminator; VXL_ERROR when it does not fit.
int copyName(const char *name, char *buffer, size_t bufferSize)
{
    // The length is measured before the buffer is looked at, so name must not be null; the callers
    // pass names from a set they have found.
    size_t length = std::strlen(name);
    // The terminator needs one byte beyond the length: a 4-character name is refused with a 4-byte
    // buffer and fits in 5. On refusal the buffer is left untouched.
    if (!buffer || bufferSize <= length)
        return VXL_ERROR;
    std::memcpy(buffer, name, length + 1);
    return VXL_SUCCESS;
}

} // namespace

// Answers with the id of the set, not its name. It takes no handles, so a failure is only the
// return code, with nothing recorded, and returnedSize is written on success alone.
int VXLNlsEnvironmentVariableGet(void *value, size_t valueSize, uint16_t item,
                                 size_t *returnedSize)
{
    const char *setting;
    if (item == VXL_NLS_CHARSET_ID)
        setting = VXL_SETTING_NLS_CHARSET;
    else if (item == VXL_NLS_NCHARSET_ID)
        setting = VXL_SETTING_NLS_NCHARSET;
    else
        return VXL_ERROR;
    // A size of 0 passes this test although two bytes are still written below, so value must have
    // room for them; a size of 1 is refused.
    if (!value || (valueSize != 0 && valueSize < sizeof(uint16_t)))
        return VXL_ERROR;
    const VxlCharset *charset = vxlSettings_charset(setting);
    if (!charset)
        return VXL_ERROR;
    // Copied as bytes because value is an untyped pointer that may not be aligned for a uint16_t.
    std::memcpy(value, &charset->id, sizeof(uint16_t));
    if (returnedSize)
        *returnedSize = sizeof(uint16_t);
    return VXL_SUCCESS;
}

// The result 0 stands alike for an invalid environment, a null name and an unknown name.
uint16_t VXLNlsCharSetNameToId(VXLEnv *env, const char *name)
{
    if (!vxlHandle_as<VXLEnv>(env) || !name)
        return 0;
    const VxlCharset *charset = vxlCharset_byName(name);
    return charset ? charset->id : 0;
}

int VXLNlsCharSetIdToName(VXLEnv *env, char *buffer, size_t bufferSize, uint16_t id)
{
    if (!vxlHandle_as<VXLEnv>(env))
        return VXL_INVALID_HANDLE;
    const VxlCharset *charset = vxlCharset_byId(id);
    if (!charset)
        return VXL_ERROR;
    return copyName(charset->name, buffer, bufferSize);
}

// Looks the name up in one naming and copies out the same set's name in the other, so an unknown
// name, an unknown direction and a short buffer all end in VXL_ERROR.
int VXLNlsNameMap(VXLEnv *env, char *buffer, size_t bufferSize, const char *name,
                  uint32_t direction)
{
    if (!vxlHandle_as<VXLEnv>(env))
        return VXL_INVALID_HANDLE;
    if (!name)
        return VXL_ERROR;
    if (direction == VXL_NLS_MAP_TO_DATABASE) {
        const VxlCharset *charset = vxlCharset_byIanaName(name);
        return charset ? copyName(charset->name, buffer, bufferSize) : VXL_ERROR;
    }
    if (direction == VXL_NLS_MAP_TO_IANA) {
        const VxlCharset *charset = vxlCharset_byName(name);
        return charset ? copyName(charset->ianaName, buffer, bufferSize) : VXL_ERROR;
    }
    return VXL_ERROR;
}

// Describes the environment's own character set. The look-up by charsetId is used without a null
// test, so an environment must hold the id of a known set.
int VXLNlsNumericInfoGet(VXLEnv *env, VXLError *error, int32_t *value, uint16_t item)
{
    VXLEnv *self = vxlHandle_as<VXLEnv>(env);
    if (!self || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    if (!value)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
    if (item != VXL_NLS_MAX_BYTES_PER_CHAR)
        return vxlError_set(error, VXL_ERR_INVALID_NLS_ITEM, item);
    *value = vxlCharset_byId(self->charsetId)->maxBytesPerChar;
    return VXL_SUCCESS;
}

// The environment is only checked for being live; both character sets come from the arguments, not
// from its charsetId.
int VXLNlsCharSetConvert(VXLEnv *env, VXLError *error, uint16_t dstCharsetId, void *dst,
                         size_t dstSize, uint16_t srcCharsetId, const void *src,
                         size_t srcLength, size_t *resultLength)
{
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlCharset_convertText(error, dstCharsetId, dst, dstSize, srcCharsetId, src,
                                  srcLength, resultLength);
}
