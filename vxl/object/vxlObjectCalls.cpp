// vxlObjectCalls.cpp - VXLObjectNew, Free, GetInd, Copy, GetAttr, SetAttr.
#include "vxlDbErrors.h"
#include "vxlObjectErrors.h"
#include "vxlObjectRecords.h"
#include "vxlSessionHandles.h"
#include "vxlTypePin.h"

namespace {

// The instance at an address, checking the environment and error handle
// first: none and `status` set when any of them is not valid.
VxlInstance *instanceOf(VXLEnv *env, VXLError *error, const void *instance, int &status)
{
    // This status stands while the environment or error handle is unchecked, because nothing can
    // be recorded in an invalid error handle.
    status = VXL_INVALID_HANDLE;
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error))
        return nullptr;
    VxlInstance *found = vxlHandle_as<VxlInstance>(instance);
    status = found ? VXL_SUCCESS : vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
    return found;
}

// The attribute names[0] of an object instance: its index, or -1 with the
// error recorded.
int attributeOf(VXLError *error, const VxlInstance &instance, const char **names,
                const uint32_t *nameLengths, uint32_t nameCount)
{
    const VxlTypeDef &def = *instance.def;
    // Collections have elements but no named attributes, so they are refused before the names are
    // looked at.
    if (def.kind != VxlTypeKind::object) {
        vxlError_set(error, VXL_ERR_NOT_AN_OBJECT, def.fullName().c_str());
        return -1;
    }
    // Exactly one name is taken, so a nested attribute is reached by first getting the instance
    // that holds it. A null name passes only with length 0 and is then looked up as an empty name.
    if (!names || !nameLengths || nameCount != 1 || (!names[0] && nameLengths[0])) {
        vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "names");
        return -1;
    }
    // The length comes from the caller's array, so the name needs no terminating zero.
    std::string name(names[0] ? names[0] : "", nameLengths[0]);
    int index = def.attributeIndex(name);
    if (index < 0)
        vxlError_set(error, VXL_ERR_NO_SUCH_ATTRIBUTE, name.c_str(), def.fullName().c_str());
    return index;
}

// A value type with a definition of its own is kept in `slot.instance` as a nested instance; other
// values lie in the slot's own fields.
bool structured(const VxlValueType &type) { return type.type != nullptr; }

} // namespace

int VXLObjectNew(VXLEnv *env, VXLError *error, VXLSvcCtx *svc, uint16_t typeCode, VXLType *type,
                 void *table, uint16_t duration, int value, void **instance)
{
    VXLEnv *environment = vxlHandle_as<VXLEnv>(env);
    // The handles come first and give VXL_INVALID_HANDLE with no message. The argument checks
    // after them can record their error, as the error handle is known to be valid by then.
    if (!environment || !vxlHandle_as<VXLError>(error) || !vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    const VXLType *pinned = vxlHandle_as<VXLType>(type);
    if (!pinned)
        return VXL_INVALID_HANDLE;
    if (!instance)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "instance");
    if (table)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "table");
    if (duration != VXL_DURATION_SESSION)
        return vxlError_set(error, VXL_ERR_INVALID_DURATION, duration);
    if (vxlTypePin_checkMode(environment, error) != VXL_SUCCESS)
        return VXL_ERROR;
    const VxlTypeDef &def = *pinned->def;
    // The caller's code must agree with the type's own definition, so a collection cannot be made
    // under an object's code or the other way round.
    if (typeCode != def.typeCode() || def.kind == VxlTypeKind::builtinRaw)
        return vxlError_set(error, VXL_ERR_WRONG_TYPE_CODE, typeCode, def.fullName().c_str());
    (void)value; // every new instance starts as its value 1 says: not null, attributes null
    // The new instance goes into a local first, so `*instance` keeps its old value when creation
    // fails.
    VxlInstance *made = nullptr;
    if (vxlInstance_create(environment, error, pinned->def, nullptr, made) != VXL_SUCCESS)
        return VXL_ERROR;
    *instance = made;
    return VXL_SUCCESS;
}

int VXLObjectFree(VXLEnv *env, VXLError *error, void *instance, uint16_t flags)
{
    (void)flags;
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    if (VxlInstance *found = vxlHandle_as<VxlInstance>(instance)) {
        // An instance with a parent is part of another instance's value. Freeing it alone would
        // leave the parent's slot pointing at freed memory.
        if (found->parent)
            return vxlError_set(error, VXL_ERR_DEPENDENT_INSTANCE);
        vxlHandle_destroy(found);
        return VXL_SUCCESS;
    }
    // The indicator structure that vxlObjectBind_define allocates for a fetched collection is no
    // instance, yet the caller frees it through this same function, so it is looked up second.
    if (VxlIndicatorBlock *block = vxlIndicatorBlock_find(instance)) {
        vxlHandle_destroy(block);
        return VXL_SUCCESS;
    }
    return vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
}

// The result is the instance's own indicator array and not a copy: what the caller writes there
// changes the instance. Entry 0 stands for the whole value and, in an object, entry i + 1 for
// attribute i.
int VXLObjectGetInd(VXLEnv *env, VXLError *error, void *instance, void **indicator)
{
    int status = VXL_SUCCESS;
    VxlInstance *found = instanceOf(env, error, instance, status);
    if (!found)
        return status;
    if (!indicator)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "indicator");
    *indicator = found->indicator.data();
    return VXL_SUCCESS;
}

int VXLObjectCopy(VXLEnv *env, VXLError *error, VXLSvcCtx *svc, void *source,
                  void *sourceIndicator, void *target, void *targetIndicator, VXLType *type,
                  uint16_t duration, uint8_t option)
{
    (void)sourceIndicator;
    (void)targetIndicator;
    (void)type;
    (void)option;
    int status = VXL_SUCCESS;
    // Both instances are resolved before the service context is checked, so an unknown instance is
    // reported ahead of an invalid context.
    VxlInstance *from = instanceOf(env, error, source, status);
    if (!from)
        return status;
    VxlInstance *to = instanceOf(env, error, target, status);
    if (!to)
        return status;
    if (!vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    if (duration != VXL_DURATION_SESSION)
        return vxlError_set(error, VXL_ERR_INVALID_DURATION, duration);
    // Source and target must be of the same type before anything is copied, so a mismatch leaves
    // the target as it was. The target comes first in the copy call below.
    if (!vxlTypeDef_same(*from->def, *to->def))
        return vxlError_set(error, VXL_ERR_OTHER_INSTANCE_TYPE, from->def->fullName().c_str(),
                            to->def->fullName().c_str());
    return vxlInstance_copy(error, *to, *from);
}

int VXLObjectGetAttr(VXLEnv *env, VXLError *error, void *instance, void *nullStruct,
                     VXLType *type, const char **names, const uint32_t *nameLengths,
                     uint32_t nameCount, const uint32_t *indexes, uint32_t indexCount,
                     int16_t *attrNullStatus, void **attrNullStruct, void **attrValue,
                     VXLType **attrType)
{
    (void)nullStruct;
    (void)type;
    (void)indexes;
    (void)indexCount;
    int status = VXL_SUCCESS;
    VxlInstance *found = instanceOf(env, error, instance, status);
    if (!found)
        return status;
    if (!attrNullStatus || !attrValue)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !attrNullStatus ? "attrNullStatus" : "attrValue");
    int index = attributeOf(error, *found, names, nameLengths, nameCount);
    if (index < 0)
        return VXL_ERROR;
    const VxlValueType &valueType = found->def->attributes[static_cast<size_t>(index)].type;
    VxlSlot &slot = found->attributes[static_cast<size_t>(index)];
    // Attribute entries are shifted by one because entry 0 is the instance's own: the attribute
    // with index 2 has its state in entry 3.
    bool null = found->indicator[static_cast<size_t>(index) + 1] == -1;
    // The parent's entry alone does not decide. An attribute marked 0 still reads as null when its
    // nested instance is missing or has -1 in its own entry 0, or when its string or raw value is
    // missing. For the remaining types, such as numbers, the entry is the sole source.
    if (structured(valueType))
        null = null || !slot.instance || slot.instance->indicator[0] == -1;
    else if (valueType.typeCode == VXL_TYPECODE_VARCHAR2 || valueType.typeCode == VXL_TYPECODE_CHAR)
        null = null || !slot.string;
    else if (valueType.typeCode == VXL_TYPECODE_RAW)
        null = null || !slot.raw;
    *attrNullStatus = null ? -1 : 0;
    // Only a nested instance has an indicator structure to hand out; for a scalar attribute or an
    // absent instance the caller gets null.
    if (attrNullStruct)
        *attrNullStruct = structured(valueType) && slot.instance ? slot.instance->indicator.data()
                                                                  : nullptr;
    *attrValue = vxlSlot_address(slot, valueType.typeCode);
    // The value's address has been stored by now even for a null attribute, so callers must go by
    // `attrNullStatus`. A scalar gives a null type. If pinning fails, the outputs above are
    // already set although the call returns an error.
    if (attrType) {
        *attrType = nullptr;
        if (structured(valueType))
            return vxlTypePin_pin(found->env, error, valueType.type, *attrType);
    }
    return VXL_SUCCESS;
}

int VXLObjectSetAttr(VXLEnv *env, VXLError *error, void *instance, void *nullStruct,
                     VXLType *type, const char **names, const uint32_t *nameLengths,
                     uint32_t nameCount, const uint32_t *indexes, uint32_t indexCount,
                     int16_t attrNullStatus, const void *attrNullStruct, const void *attrValue)
{
    (void)nullStruct;
    (void)type;
    (void)indexes;
    (void)indexCount;
    (void)attrNullStruct; // an instance brings its own indicator structure
    int status = VXL_SUCCESS;
    VxlInstance *found = instanceOf(env, error, instance, status);
    if (!found)
        return status;
    int index = attributeOf(error, *found, names, nameLengths, nameCount);
    if (index < 0)
        return VXL_ERROR;
    size_t i = static_cast<size_t>(index);
    const VxlValueType &valueType = found->def->attributes[i].type;
    VxlSlot &slot = found->attributes[i];
    // Setting null empties the slot as well as marking the entry, and `attrValue` is not looked
    // at. Any status other than -1 counts as not null and needs a value.
    if (attrNullStatus == -1) {
        vxlSlot_clear(slot);
        found->indicator[i + 1] = -1;
        return VXL_SUCCESS;
    }
    if (!attrValue)
        return vxlError_set(error, VXL_ERR_VALUE_NONE, valueType.declared.c_str());
    if (vxlSlot_assign(error, *found, slot, valueType, attrValue) != VXL_SUCCESS)
        return VXL_ERROR;
    // The entry becomes 0 only after the assignment has succeeded, so a failed one does not turn a
    // null attribute into a non-null one.
    found->indicator[i + 1] = 0;
    return VXL_SUCCESS;
}
