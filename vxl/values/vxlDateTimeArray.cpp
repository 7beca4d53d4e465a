// Arrays of timestamp and interval descriptors, allocated and freed as one.
#include "vxlDateTime.h"
#include "vxlInterval.h"

// Allocates and frees arrays of timestamp or interval descriptors. A type is looked up among the
// timestamp kinds, then the interval kinds, and refused if neither has it; freeing passes the type
// straight on to the handle layer.
int VXLArrayDescriptorAlloc(void *parent, void **descriptors, uint32_t type, uint32_t count)
{
    VXLEnv *env = vxlHandle_as<VXLEnv>(parent);
    if (!env)
        return VXL_INVALID_HANDLE;
    if (!descriptors)
        return vxlEnv_setError(env, VXL_ERR_NULL_ARGUMENT, "descriptors");
    const VxlKind *kind = vxlDateTime_kindOf(type);
    if (!kind)
        kind = vxlInterval_kindOf(type);
    if (!kind)
        return vxlEnv_setError(env, VXL_ERR_INVALID_TYPE, type, "array descriptor");
    return vxlHandle_createArray(env, *kind, count, descriptors);
}

int VXLArrayDescriptorFree(void **descriptors, uint32_t type)
{
    if (!descriptors)
        return VXL_INVALID_HANDLE;
    return vxlHandle_freeArray(descriptors, type);
}
