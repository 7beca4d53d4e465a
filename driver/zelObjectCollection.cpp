// zelObjectCollection.cpp - the elements of collection instances: read,
// assigned, appended, deleted and trimmed, and the walk over the indexes
// of sparse collections.
#include "zelEnv.h"
#include "zelObject.h"

// ZEL-1023 unless the object is a collection.
static int zelObject_checkCollection(const zelObject *obj,
        zelErrorContext *error)
{
    const zelObjectType *type = obj->type;
    if (!type->isCollection)
        return zelError_set(error, "check collection", ZEL_ERR_NOT_COLLECTION,
                (int) type->schemaLength, type->schema,
                (int) type->nameLength, type->name);
    return 0;
}

// The pattern of the collection functions: the object checks, then the
// collection check, then the body.
template <typename Body>
static int zelObject_runOnCollection(const char *fnName, zelObject *obj,
        Body &&body)
{
    return zelObject_run(fnName, obj, [&](zelErrorContext *error) {
        if (zelObject_checkCollection(obj, error) < 0)
            return -1;
        return body(error);
    });
}

// A library call on the collection instance, checked with the connection.
template <typename Fn, typename Call>
static int zelObject_callOnInstance(zelVxlSlot<Fn> &slot, const char *action,
        zelObject *obj, zelErrorContext *error, Call &&call)
{
    return zelVxl_callOnConn(slot, action, obj->type->conn, error,
            [&](Fn fn, VXLError *errorHandle) {
                return call(fn, obj->header.env->handle, errorHandle);
            });
}

// ZEL-1008 for elements of a type the driver cannot convert.
static int zelObject_checkElementType(const zelObject *obj,
        zelErrorContext *error)
{
    const zelTypeInfo *info = &obj->type->elementTypeInfo;
    if (info->dbType == 0)
        return zelError_set(error, "check element type",
                ZEL_ERR_UNSUPPORTED_DATA_TYPE, (int) info->vxlTypeCode);
    return 0;
}

//-----------------------------------------------------------------------------
// zelObject_storeElement()
//   The element's value in the library's form goes to the collection call,
// with the indicator those calls take: the object's structure or the
// scalar one. What the conversion made is freed after the call.
//-----------------------------------------------------------------------------
template <typename Call>
static int zelObject_storeElement(zelObject *obj, uint32_t nativeType,
        zelData *data, zelErrorContext *error, Call &&call)
{
    zelObjectValue value;
    if (zelError_checkNotNull(error, data, ZEL_PARAMETER(data)) < 0 ||
            zelObject_checkElementType(obj, error) < 0 ||
            zelObjectValue_fromData(&value, obj, &obj->type->elementTypeInfo,
                    nativeType, data, error) < 0)
        return -1;
    const void *indicator = value.indicatorStruct ? value.indicatorStruct :
            &value.scalarIndicator;
    int status = call(value.value, indicator);
    zelObjectValue_release(&value, error);
    return status;
}

int zelObject_getElementValueByIndex(zelObject *obj, int32_t index,
        uint32_t nativeType, zelData *data)
{
    return zelObject_runOnCollection(__func__, obj,
            [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, data, ZEL_PARAMETER(data)) < 0 ||
                zelObject_checkElementType(obj, error) < 0)
            return -1;
        int exists = 0;
        void *element = nullptr, *indicator = nullptr;
        if (zelObject_callOnInstance(zelVxlSymbols.VXLCollGetElem,
                "get element", obj, error,
                [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, obj->instance, index,
                            &exists, &element, &indicator);
                }) < 0)
            return -1;
        if (!exists)
            return zelError_set(error, "check element exists",
                    ZEL_ERR_NO_ELEMENT_AT_INDEX, index);
        const zelTypeInfo *info = &obj->type->elementTypeInfo;
        int16_t nullIndicator = indicator ?
                *static_cast<int16_t *>(indicator) : 0;
        void *indicatorStruct = (info->dbType == ZEL_DB_TYPE_OBJECT) ?
                indicator : nullptr;
        return zelObject_valueToData(obj, info, nullIndicator,
                indicatorStruct, element, nativeType, data, error);
    });
}

int zelObject_setElementValueByIndex(zelObject *obj, int32_t index,
        uint32_t nativeType, zelData *data)
{
    return zelObject_runOnCollection(__func__, obj,
            [&](zelErrorContext *error) {
        return zelObject_storeElement(obj, nativeType, data, error,
                [&](const void *value, const void *indicator) {
            return zelObject_callOnInstance(zelVxlSymbols.VXLCollAssignElem,
                    "assign element", obj, error,
                    [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                        return fn(env, errorHandle, index, value, indicator,
                                obj->instance);
                    });
        });
    });
}

int zelObject_appendElement(zelObject *obj, uint32_t nativeType,
        zelData *data)
{
    return zelObject_runOnCollection(__func__, obj,
            [&](zelErrorContext *error) {
        return zelObject_storeElement(obj, nativeType, data, error,
                [&](const void *value, const void *indicator) {
            return zelObject_callOnInstance(zelVxlSymbols.VXLCollAppend,
                    "append element", obj, error,
                    [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                        return fn(env, errorHandle, value, indicator,
                                obj->instance);
                    });
        });
    });
}

int zelObject_deleteElementByIndex(zelObject *obj, int32_t index)
{
    return zelObject_runOnCollection(__func__, obj,
            [&](zelErrorContext *error) {
        return zelObject_callOnInstance(zelVxlSymbols.VXLTableDelete,
                "delete element", obj, error,
                [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, index, obj->instance);
                });
    });
}

int zelObject_getElementExistsByIndex(zelObject *obj, int32_t index,
        int *exists)
{
    return zelObject_runOnCollection(__func__, obj,
            [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, exists, ZEL_PARAMETER(exists)) < 0)
            return -1;
        return zelObject_callOnInstance(zelVxlSymbols.VXLTableExists,
                "get index exists", obj, error,
                [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, obj->instance, index,
                            exists);
                });
    });
}

//-----------------------------------------------------------------------------
// zelObject_getEndIndex()
//   An empty collection has neither a first nor a last index: the size is
// asked first and the index is left alone.
//-----------------------------------------------------------------------------
template <typename Fn>
static int zelObject_getEndIndex(const char *fnName, zelObject *obj,
        zelVxlSlot<Fn> &slot, const char *action, int32_t *index,
        int *exists)
{
    return zelObject_runOnCollection(fnName, obj,
            [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, index, ZEL_PARAMETER(index)) < 0 ||
                zelError_checkNotNull(error, exists,
                        ZEL_PARAMETER(exists)) < 0)
            return -1;
        int32_t size = 0;
        if (zelObject_callOnInstance(zelVxlSymbols.VXLTableSize,
                "get size", obj, error,
                [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, obj->instance, &size);
                }) < 0)
            return -1;
        *exists = size > 0;
        if (size == 0)
            return 0;
        return zelObject_callOnInstance(slot, action, obj, error,
                [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, obj->instance, index);
                });
    });
}

int zelObject_getFirstIndex(zelObject *obj, int32_t *index, int *exists)
{
    return zelObject_getEndIndex(__func__, obj, zelVxlSymbols.VXLTableFirst,
            "get first index", index, exists);
}

int zelObject_getLastIndex(zelObject *obj, int32_t *index, int *exists)
{
    return zelObject_getEndIndex(__func__, obj, zelVxlSymbols.VXLTableLast,
            "get last index", index, exists);
}

template <typename Fn>
static int zelObject_getNeighbourIndex(const char *fnName, zelObject *obj,
        zelVxlSlot<Fn> &slot, const char *action, int32_t index,
        int32_t *neighbour, int *exists)
{
    return zelObject_runOnCollection(fnName, obj,
            [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, neighbour,
                        ZEL_PARAMETER(neighbour)) < 0 ||
                zelError_checkNotNull(error, exists,
                        ZEL_PARAMETER(exists)) < 0)
            return -1;
        return zelObject_callOnInstance(slot, action, obj, error,
                [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, index, obj->instance,
                            neighbour, exists);
                });
    });
}

int zelObject_getNextIndex(zelObject *obj, int32_t index, int32_t *nextIndex,
        int *exists)
{
    return zelObject_getNeighbourIndex(__func__, obj,
            zelVxlSymbols.VXLTableNext, "get next index", index, nextIndex,
            exists);
}

int zelObject_getPrevIndex(zelObject *obj, int32_t index, int32_t *prevIndex,
        int *exists)
{
    return zelObject_getNeighbourIndex(__func__, obj,
            zelVxlSymbols.VXLTablePrev, "get prev index", index, prevIndex,
            exists);
}

int zelObject_getSize(zelObject *obj, int32_t *size)
{
    return zelObject_runOnCollection(__func__, obj,
            [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, size, ZEL_PARAMETER(size)) < 0)
            return -1;
        return zelObject_callOnInstance(zelVxlSymbols.VXLCollSize,
                "get size", obj, error,
                [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, obj->instance, size);
                });
    });
}

int zelObject_trim(zelObject *obj, uint32_t numToTrim)
{
    return zelObject_runOnCollection(__func__, obj,
            [&](zelErrorContext *error) {
        return zelObject_callOnInstance(zelVxlSymbols.VXLCollTrim, "trim",
                obj, error, [&](auto fn, VXLEnv *env, VXLError *errorHandle) {
                    return fn(env, errorHandle, (int32_t) numToTrim,
                            obj->instance);
                });
    });
}
