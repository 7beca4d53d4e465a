// vxlObjectBind.cpp - VXLBindObject, VXLDefineObject and the values they move.
#include "vxlObjectBind.h"

#include "vxlEngine.h"
#include "vxlObjectErrors.h"
#include "vxlObjectStore.h"

namespace {

// The result is null when the caller gave no indicator array, and also when the array's entry is
// null, so callers test the pointer before reading through it.
int16_t *indicatorOf(const VxlBuffers &b, uint32_t index)
{
    return b.objectIndicators ? static_cast<int16_t *>(b.objectIndicators[index]) : nullptr;
}

// The element is itself a cell holding an instance pointer. Its address is returned so that a bind
// can read the cell and a define can store a new instance in it.
void **instanceSlot(const VxlBuffers &b, uint32_t index)
{
    return static_cast<void **>(b.element(index));
}

// Records the object type and the arrays of a bind's or define's buffers.
int attach(VxlBuffers &b, VXLError *error, const VXLType *type, void **instances,
           void **indicators)
{
    const VXLType *pinned = vxlHandle_as<VXLType>(type);
    if (!pinned)
        return VXL_INVALID_HANDLE;
    if (b.dataType != VXL_TYPE_OBJECT)
        return vxlError_set(error, VXL_ERR_NOT_AN_OBJECT, "a bind or define not made with VXL_TYPE_OBJECT");
    // A null `instances` keeps the value array the buffers already have, while the type and the
    // indicator array below are replaced on each call, even by null.
    if (instances)
        b.value = instances;
    b.objectType = pinned;
    b.objectIndicators = indicators;
    return VXL_SUCCESS;
}

} // namespace

int vxlObjectBind_bind(VxlStatement &engine, int slot, const VxlBuffers &b, uint32_t index,
                       VXLError *error)
{
    const VxlInstance *instance = b.value ? vxlHandle_as<VxlInstance>(*instanceSlot(b, index)) : nullptr;
    const int16_t *indicator = indicatorOf(b, index);
    // `!instance` has to come first, since the last test reads through the pointer. After that, a
    // -1 from any of the three indicators is enough to make the value null.
    bool null = !instance || (b.indicators && b.indicators[index] == -1) ||
                (indicator && indicator[0] == -1) || instance->indicator[0] == -1;
    // An empty cell is a null value, but a cell with a pointer that is no instance is an error.
    // Both have set `null`, so this test must run before the null is bound.
    if (b.value && *instanceSlot(b, index) && !instance)
        return vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
    if (null) {
        engine.bindNull(slot);
        return engine.status();
    }
    const VXLType *type = vxlHandle_as<VXLType>(b.objectType);
    // The types are compared only when the bind has a valid type handle; without one the instance
    // is bound as it is.
    if (type && !vxlTypeDef_same(*type->def, *instance->def))
        return vxlError_set(error, VXL_ERR_OTHER_INSTANCE_TYPE, instance->def->fullName().c_str(),
                            type->def->fullName().c_str());
    std::string stored;
    if (vxlObjectStore_write(error, *instance, stored) != VXL_SUCCESS)
        return VXL_ERROR;
    engine.bindBlob(slot, stored.data(), stored.size(), false);
    return engine.status();
}

int vxlObjectBind_define(bool null, const void *data, size_t size, const VxlBuffers &b,
                         uint32_t index, VXLEnv *env, VXLError *error)
{
    const VXLType *type = vxlHandle_as<VXLType>(b.objectType);
    if (!type)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "type (VXLDefineObject)");
    void **slot = instanceSlot(b, index);
    VxlInstance *instance = nullptr;
    // An instance already in the cell is reused if its type matches. An empty cell gets a new
    // instance, which stays there for the following rows.
    if (*slot) {
        if (!(instance = vxlHandle_as<VxlInstance>(*slot)))
            return vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
        if (!vxlTypeDef_same(*instance->def, *type->def))
            return vxlError_set(error, VXL_ERR_OTHER_INSTANCE_TYPE,
                                instance->def->fullName().c_str(), type->def->fullName().c_str());
    } else {
        if (vxlInstance_create(env, error, type->def, nullptr, instance) != VXL_SUCCESS)
            return VXL_ERROR;
        int16_t *indicator = instance->indicator.data();
        // A fetched collection's indicator structure is an allocation apart.
        if (type->def->collection() && !(indicator = vxlIndicatorBlock_create(env, 0))) {
            // The cell has not been written yet, so destroying the instance here leaves no
            // dangling pointer in the caller's array.
            vxlHandle_destroy(instance);
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        }
        *slot = instance;
        if (b.objectIndicators)
            b.objectIndicators[index] = indicator;
    }
    int status = VXL_SUCCESS;
    // A null touches only entry 0. A reused instance may still hold the previous row's attributes,
    // so entry 0 must be read before them.
    if (null)
        instance->indicator[0] = -1;
    else
        status = vxlObjectStore_read(error, std::string_view(static_cast<const char *>(data), size),
                                     *instance);
    if (status != VXL_SUCCESS)
        return VXL_ERROR;
    int16_t *indicator = indicatorOf(b, index);
    // For a newly made object the caller's entry may be the instance's own array, where nothing
    // needs copying. A separate block receives just entry 0, the state of the whole value.
    if (indicator && indicator != instance->indicator.data())
        indicator[0] = instance->indicator[0];
    if (b.indicators)
        b.indicators[index] = instance->indicator[0];
    if (b.returnCodes)
        b.returnCodes[index] = 0;
    return VXL_SUCCESS;
}

// A pointer that is no instance is taken to be the address of a cell and is returned unchanged.
// For an instance the result points at `held` itself, so `held` must stay in place while the slot
// is used.
void **vxlObjectBind_handedOutSlot(void *handedOut, void *&held)
{
    if (!vxlHandle_as<VxlInstance>(handedOut))
        return static_cast<void **>(handedOut);
    held = handedOut;
    return &held;
}

int VXLBindObject(VXLBind *bind, VXLError *error, const VXLType *type, void **instances,
                  uint32_t *instanceSizes, void **indicators, uint32_t *indicatorSizes)
{
    (void)instanceSizes;
    (void)indicatorSizes;
    VXLBind *record = vxlHandle_as<VXLBind>(bind);
    if (!record || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return attach(record->buffers, error, type, instances, indicators);
}

int VXLDefineObject(VXLDefine *define, VXLError *error, const VXLType *type, void **instances,
                    uint32_t *instanceSizes, void **indicators, uint32_t *indicatorSizes)
{
    (void)instanceSizes;
    (void)indicatorSizes;
    VXLDefine *record = vxlHandle_as<VXLDefine>(define);
    if (!record || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return attach(record->buffers, error, type, instances, indicators);
}
