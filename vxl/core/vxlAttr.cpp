// vxlAttr.cpp - VXLAttrGet/VXLAttrSet: checks common to every kind, then
// the kind's own attribute routines; and the helpers those routines use.
#include "vxlInternal.h"

// Both handles are checked first and give a bare return code, because without a valid error handle
// there is nowhere to record a message.
int VXLAttrGet(const void *handle, uint32_t type, void *value,
               uint32_t *valueLength, uint32_t attribute, VXLError *error)
{
    const VxlHandle *record = vxlHandle_check(handle, type);
    if (!record || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    if (!value)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
    // A kind without a get routine has no readable attributes, so whatever number was asked for is
    // reported as invalid.
    if (!record->kind->attrGet)
        return vxlAttr_invalid(record, attribute, error);
    return vxlGuard(error, [&] {
        return record->kind->attrGet(record, attribute, value, valueLength, error);
    });
}

// Unlike VXLAttrGet, a null value is passed on: the kind's routine decides, and vxlAttr_setText
// for one accepts null with length 0.
int VXLAttrSet(void *handle, uint32_t type, const void *value,
               uint32_t valueLength, uint32_t attribute, VXLError *error)
{
    VxlHandle *record = vxlHandle_check(handle, type);
    if (!record || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    // A kind that can be read but not set answers read-only; one with neither routine answers
    // invalid attribute.
    if (!record->kind->attrSet)
        return record->kind->attrGet ? vxlAttr_readOnly(record, attribute, error)
                                     : vxlAttr_invalid(record, attribute, error);
    return vxlGuard(error, [&] {
        return record->kind->attrSet(record, attribute, value, valueLength, error);
    });
}

int vxlAttr_invalid(const VxlHandle *handle, uint32_t attribute, VXLError *error)
{
    return vxlError_set(error, VXL_ERR_INVALID_ATTRIBUTE, attribute, handle->kind->name);
}

int vxlAttr_readOnly(const VxlHandle *handle, uint32_t attribute, VXLError *error)
{
    return vxlError_set(error, VXL_ERR_READ_ONLY_ATTRIBUTE, attribute, handle->kind->name);
}

// Length 0 counts as not stated and passes. For a 4-byte attribute 0 and 4 are accepted, while 8
// is an error.
int vxlAttr_checkLength(const VxlHandle *handle, uint32_t attribute,
                        uint32_t valueLength, size_t size, VXLError *error)
{
    if (valueLength != 0 && valueLength != size)
        return vxlError_set(error, VXL_ERR_ATTRIBUTE_LENGTH, valueLength, attribute,
                            handle->kind->name);
    return VXL_SUCCESS;
}

// Hands out a pointer to the characters held by text, not a copy, so the caller depends on text
// staying unchanged. The length is optional.
int vxlAttr_getText(const VxlText &text, void *value, uint32_t *valueLength)
{
    *static_cast<const char **>(value) = text.data();
    if (valueLength)
        *valueLength = static_cast<uint32_t>(text.length());
    return VXL_SUCCESS;
}

int vxlAttr_setText(const VxlHandle *handle, VxlText &text, const void *value,
                    uint32_t valueLength, VXLError *error)
{
    // Null with a length is refused, but null with length 0 goes on to assign as an empty value.
    if (!value && valueLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
    if (!text.assign(handle->env->allocator, value, valueLength))
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    return VXL_SUCCESS;
}
