// zelObject.cpp - object instances: created empty or viewing an instance
// the library delivered, their attributes read and written, copied, and
// freed by their last release or by their connection's close.
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelObject.h"

// Manages instances of VXL object types behind reference-counted handles. zelObject_allocate wraps
// a new instance or one handed in and enters it in the connection's list of open objects, unless
// it lies inside another object, which then owns it. An instance ends either with its connection,
// through zelObject_closeAllOf, or with the last release, through zelObject_free; both meet in
// zelObject_close, where a flag under the environment's lock decides which of them does the work.
// Attribute reads and writes share one check of their arguments and then convert between the
// instance's form and a zelData record.
static int zelObject_newInstance(zelObject *obj, zelErrorContext *error)
{
    zelObjectType *type = obj->type;
    return zelVxl_callOnConn(zelVxlSymbols.VXLObjectNew, "create object",
            type->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(type->header.env->handle, errorHandle,
                        type->conn->handle, type->typeCode, type->tdo,
                        nullptr, VXL_DURATION_SESSION, 1, &obj->instance);
            });
}

// Needs obj->instance to be set already. It leaves freeIndicator alone, so an indicator found this
// way is not freed separately from its instance.
static int zelObject_getIndicator(zelObject *obj, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLObjectGetInd, "get indicator",
            obj->type->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(obj->header.env->handle, errorHandle, obj->instance,
                        &obj->indicator);
            });
}

int zelObject_allocate(zelObjectType *type, void *instance, void *indicator,
        zelObject *dependsOn, zelObject **outObj, zelErrorContext *error)
{
    void *handle;
    if (zelHandle_allocate(ZEL_HTYPE_OBJECT, type->header.env, &handle,
            error) < 0)
        return -1;
    zelObject *obj = static_cast<zelObject *>(handle);
    // The type comes first because the later steps, clean-up included, reach the connection
    // through obj->type.
    zelHandle_setRefCount(type, error, 1);
    obj->type = type;
    obj->instance = instance;
    obj->indicator = indicator;
    if (dependsOn) {
        zelHandle_setRefCount(dependsOn, error, 1);
        obj->dependsOn = dependsOn;
    }
    int status = 0;
    // Each step runs only if those before it succeeded, and the instance must exist before its
    // indicator can be asked for. zelObject_copy passes null for all three pointers, so all three
    // steps run; a view inside another object that brings its instance and indicator runs none.
    if (!instance)
        status = zelObject_newInstance(obj, error);
    if (status == 0 && !obj->indicator)
        status = zelObject_getIndicator(obj, error);
    // A dependent object stays out of the list because its instance is freed with its owner, not
    // by the connection's close.
    if (status == 0 && !dependsOn)
        status = zelHandleList_addHandle(type->conn->objects, obj,
                &obj->openSlot, error);
    if (status < 0) {
        // an instance handed in stays its giver's
        if (instance)
            obj->instance = nullptr;
        // The normal free path undoes what was done so far: it frees an instance made here and
        // returns the references to the type and the owner. For an instance handed in, the null
        // set above makes zelObject_close return early, which leaves its indicator alone as well.
        zelHandle_setRefCount(obj, error, -1);
        return -1;
    }
    *outObj = obj;
    return 0;
}

static int zelObject_freeInstancePart(zelObject *obj, void *part,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLObjectFree, "free object",
            obj->type->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(obj->header.env->handle, errorHandle, part, 0);
            });
}

//-----------------------------------------------------------------------------
// zelObject_close()
//   The closing flag makes sure that the connection's close and the
// object's own last release free the instance once between them; a free
// that failed is tried again by the object's own last release. Failures
// stay out of the caller's error record.
//-----------------------------------------------------------------------------
static void zelObject_close(zelObject *obj, bool byConnection,
        zelErrorContext *callError)
{
    {
        // The lock covers only the test and the setting of the flag and is given up before the VXL
        // calls. Of two threads arriving together, the second finds closing set and returns.
        auto guard = zelConn_lockEnv(obj->header.env);
        if (obj->closing)
            return;
        obj->closing = true;
    }
    // A dependent object's instance belongs to its owner, and a null one has been freed already or
    // was never made.
    if (obj->dependsOn || !obj->instance)
        return;
    zelConnQuietErrors quiet(callError);
    zelErrorContext *error = &quiet.error;
    int status = zelObject_freeInstancePart(obj, obj->instance, error);
    if (status == 0 && obj->freeIndicator && obj->indicator)
        status = zelObject_freeInstancePart(obj, obj->indicator, error);
    if (status < 0) {
        auto guard = zelConn_lockEnv(obj->header.env);
        obj->closing = false;
        return;
    }
    obj->instance = nullptr;
    obj->indicator = nullptr;
    // During the connection's close zelHandleList_closeEach is walking this same list, so entries
    // are taken out here only on the other path.
    if (!byConnection)
        zelHandleList_removeIfHeld(obj->type->conn->objects, obj->openSlot,
                obj);
}

// Frees the instances but not the handles. A caller may still hold references to them; the last
// release then finds no instance and frees only the record and what it refers to.
void zelObject_closeAllOf(zelConn *conn, zelErrorContext *error)
{
    zelHandleList_closeEach<zelObject>(conn->objects, [&](zelObject *obj) {
        zelObject_close(obj, true, error);
    });
}

void zelObject_free(void *handle, zelErrorContext *error)
{
    zelObject *obj = static_cast<zelObject *>(handle);
    if (obj->type) {
        // leaving the list waits for a connection close that is freeing
        // the instance right now
        if (!obj->dependsOn)
            zelHandleList_removeIfHeld(obj->type->conn->objects,
                    obj->openSlot, obj);
        zelObject_close(obj, false, error);
        // Only after the close, which still needs the type to reach the connection.
        zelHandle_setRefCount(obj->type, error, -1);
    }
    // Dropping this reference may free the owner and with it the instance this object looked into,
    // so it follows everything that could use that instance.
    if (obj->dependsOn)
        zelHandle_setRefCount(obj->dependsOn, error, -1);
    zelHandle_freeRecord(obj);
}

// The arguments of an attribute's get and set: a live attribute of the
// object's type (else ZEL-1022) of a supported type, and a value record.
static int zelObject_checkAttr(const zelObject *obj,
        const zelObjectAttr *attr, const zelData *data,
        zelErrorContext *error)
{
    // The handle is checked before its fields are read below.
    if (zelHandle_check(attr, ZEL_HTYPE_OBJECT_ATTR, "check attribute",
                    error) < 0 ||
            zelError_checkNotNull(error, data, ZEL_PARAMETER(data)) < 0)
        return -1;
    const zelObjectType *type = obj->type;
    // Compared through zelObjectType_isSame and not by address, because two handles can stand for
    // the same type.
    if (!zelObjectType_isSame(attr->belongsToType, type))
        return zelError_set(error, "check attribute", ZEL_ERR_ATTR_NOT_IN_TYPE,
                (int) attr->nameLength, attr->name, (int) type->schemaLength,
                type->schema, (int) type->nameLength, type->name);
    // A dbType of 0 marks a type the driver does not support, so the error reports the VXL type
    // code instead.
    if (attr->typeInfo.dbType == 0)
        return zelError_set(error, "check attribute type",
                ZEL_ERR_UNSUPPORTED_DATA_TYPE,
                (int) attr->typeInfo.vxlTypeCode);
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelObject_addRef(zelObject *obj)
{
    return zelPublicCall_changeRef(__func__, obj, ZEL_HTYPE_OBJECT, 1);
}

int zelObject_release(zelObject *obj)
{
    return zelPublicCall_changeRef(__func__, obj, ZEL_HTYPE_OBJECT, -1);
}

int zelObject_copy(zelObject *obj, zelObject **copiedObj)
{
    return zelObject_run(__func__, obj, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, copiedObj,
                ZEL_PARAMETER(copiedObj)) < 0)
            return -1;
        zelObjectType *type = obj->type;
        zelObject *copy;
        // The three nulls ask for a new, empty instance with its own indicator, listed on the
        // connection. The copy therefore does not depend on obj and can outlive it.
        if (zelObject_allocate(type, nullptr, nullptr, nullptr, &copy,
                error) < 0)
            return -1;
        // The indicator is copied along with the instance, so null attributes stay null in the
        // copy.
        if (zelVxl_callOnConn(zelVxlSymbols.VXLObjectCopy, "copy object",
                type->conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(obj->header.env->handle, errorHandle,
                            type->conn->handle, obj->instance,
                            obj->indicator, copy->instance, copy->indicator,
                            type->tdo, VXL_DURATION_SESSION, 0);
                }) < 0) {
            // Frees the new instance and takes it off the connection's list. The caller's pointer
            // is written only on success.
            zelHandle_setRefCount(copy, error, -1);
            return -1;
        }
        *copiedObj = copy;
        return 0;
    });
}

//-----------------------------------------------------------------------------
// zelObject_getAttributeValue()
//   The null of a structured value is the first entry of its indicator
// structure, that of any other value the scalar indicator.
//-----------------------------------------------------------------------------
int zelObject_getAttributeValue(zelObject *obj, zelObjectAttr *attr,
        uint32_t nativeType, zelData *data)
{
    return zelObject_run(__func__, obj, [&](zelErrorContext *error) {
        if (zelObject_checkAttr(obj, attr, data, error) < 0)
            return -1;
        // VXL takes the attribute as arrays of names and lengths. With a count of 1, the addresses
        // of this pointer and of attr->nameLength serve as arrays of one entry.
        const char *name = attr->name;
        int16_t scalarIndicator = 0;
        void *indicatorStruct = nullptr, *value = nullptr;
        VXLType *attrTdo = nullptr;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLObjectGetAttr,
                "get attribute", obj->type->conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(obj->header.env->handle, errorHandle,
                            obj->instance, obj->indicator, obj->type->tdo,
                            &name, &attr->nameLength, 1, nullptr, 0,
                            &scalarIndicator, &indicatorStruct, &value,
                            &attrTdo);
                }) < 0)
            return -1;
        // If the structure begins with -1, the result is -1 even with scalarIndicator at 0. For a
        // plain number indicatorStruct stays null and scalarIndicator decides.
        int16_t nullIndicator = indicatorStruct ?
                *static_cast<int16_t *>(indicatorStruct) : scalarIndicator;
        return zelObject_valueToData(obj, &attr->typeInfo, nullIndicator,
                indicatorStruct, value, nativeType, data, error);
    });
}

int zelObject_setAttributeValue(zelObject *obj, zelObjectAttr *attr,
        uint32_t nativeType, zelData *data)
{
    return zelObject_run(__func__, obj, [&](zelErrorContext *error) {
        if (zelObject_checkAttr(obj, attr, data, error) < 0)
            return -1;
        zelObjectValue value;
        if (zelObjectValue_fromData(&value, obj, &attr->typeInfo, nativeType,
                data, error) < 0)
            return -1;
        const char *name = attr->name;
        // The status is kept and not returned at once, because the temporaries made for the value
        // have to be released whether or not the call succeeds.
        int status = zelVxl_callOnConn(zelVxlSymbols.VXLObjectSetAttr,
                "set attribute", obj->type->conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(obj->header.env->handle, errorHandle,
                            obj->instance, obj->indicator, obj->type->tdo,
                            &name, &attr->nameLength, 1, nullptr, 0,
                            value.scalarIndicator, value.indicatorStruct,
                            value.value);
                });
        // The library copies from the value during the call, so its temporaries can go now. The
        // caller gets the status of the set, not of this release.
        zelObjectValue_release(&value, error);
        return status;
    });
}
