// zelVarObject.cpp - the elements of object variables: the instances the
// library reads on execute and writes on fetch, each owned by a zelObject
// the variable holds a reference to.
#include "zelEnv.h"
#include "zelObject.h"
#include "zelVar.h"

// the library's code for an instance it does not know
static const int32_t zelVarUnknownInstanceCode = 21602;

// Element pos stands for obj, which it holds a reference to (in place of
// the one it held).
static void zelVar_placeObject(zelVarBuffer *buffer, uint32_t pos,
        zelObject *obj)
{
    buffer->references[pos] = obj;
    reinterpret_cast<void **>(buffer->data)[pos] = obj->instance;
    buffer->objectIndicator[pos] = obj->indicator;
    buffer->externalData[pos].value.asObject = obj;
}

//-----------------------------------------------------------------------------
// zelVar_storeObject()
//   A null element still hands the library an instance, one whose own
// indicator says null.
//-----------------------------------------------------------------------------
int zelVar_storeObject(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        zelErrorContext *error)
{
    if (!buffer->externalData[pos].isNull) {
        buffer->indicator[pos] = 0;
        return 0;
    }
    buffer->indicator[pos] = -1;
    if (!buffer->references[pos]) {
        zelObject *obj;
        if (zelObject_allocate(var->objectType, nullptr, nullptr, nullptr,
                &obj, error) < 0)
            return -1;
        zelVar_placeObject(buffer, pos, obj);
    }
    *static_cast<int16_t *>(buffer->objectIndicator[pos]) = -1;
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_storeReturnedObject()
//   The library writes a returned row into the instance it is handed, so
// each row gets a new object: one a caller kept from an earlier execute
// keeps its value.
//-----------------------------------------------------------------------------
int zelVar_storeReturnedObject(zelVar *var, zelVarBuffer *buffer,
        uint32_t pos, zelErrorContext *error)
{
    if (buffer->references[pos]) {
        zelHandle_setRefCount(buffer->references[pos], error, -1);
        buffer->references[pos] = nullptr;
    }
    buffer->externalData[pos].isNull = 1;
    return zelVar_storeObject(var, buffer, pos, error);
}

// Frees an instance the library delivered without its indicator; one the
// library no longer knows is gone already.
static int zelVar_freeFetchedInstance(zelVar *var, void *instance,
        zelErrorContext *error)
{
    if (zelVxl_callOnConn(zelVxlSymbols.VXLObjectFree, "free object",
            var->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(var->header.env->handle, errorHandle, instance, 0);
            }) == 0)
        return 0;
    return (error->buffer->code == zelVarUnknownInstanceCode) ? 0 : -1;
}

//-----------------------------------------------------------------------------
// zelVar_loadObject()
//   An instance the library stored in an empty element becomes an object
// that owns it, also when it is null, so that it is freed with that
// object. A fetched collection's indicator is a separate allocation, freed
// with it; a fetched collection that came without one is freed at once.
//-----------------------------------------------------------------------------
int zelVar_loadObject(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        bool inFetch, zelErrorContext *error)
{
    zelData *data = &buffer->externalData[pos];
    void **instances = reinterpret_cast<void **>(buffer->data);
    void *indicator = buffer->objectIndicator[pos];
    data->isNull = !indicator || *static_cast<int16_t *>(indicator) == -1;
    if (!buffer->references[pos] && instances[pos]) {
        if (inFetch && !indicator && var->objectType->isCollection) {
            void *instance = instances[pos];
            instances[pos] = nullptr;
            return zelVar_freeFetchedInstance(var, instance, error);
        }
        zelObject *obj;
        if (zelObject_allocate(var->objectType, instances[pos], indicator,
                nullptr, &obj, error) < 0)
            return -1;
        obj->freeIndicator = inFetch && var->objectType->isCollection;
        zelVar_placeObject(buffer, pos, obj);
    }
    data->value.asObject = static_cast<zelObject *>(buffer->references[pos]);
    return 0;
}

// The element forgets its instance before the next fetch: the library
// stores a new one there.
void zelVar_renewObject(zelVarBuffer *buffer, uint32_t pos)
{
    buffer->objectIndicator[pos] = nullptr;
}

int zelVar_bindObject(zelVar *var, zelConn *conn, VXLBind *bind,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLBindObject, "bind object",
            conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(bind, errorHandle, var->objectType->tdo,
                        reinterpret_cast<void **>(var->buffer.data), nullptr,
                        var->buffer.objectIndicator, nullptr);
            });
}

int zelVar_defineObject(zelVar *var, zelConn *conn, VXLDefine *define,
        zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLDefineObject, "define object",
            conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(define, errorHandle, var->objectType->tdo,
                        reinterpret_cast<void **>(var->buffer.data), nullptr,
                        var->buffer.objectIndicator, nullptr);
            });
}

int zelVar_setFromObject(zelVar *var, uint32_t pos, zelObject *obj)
{
    return zelPublicCall_run(__func__, var, ZEL_HTYPE_VAR,
            [&](zelErrorContext *error) {
                if (var->nativeType != ZEL_NATIVE_OBJECT)
                    return zelError_set(error, "native type",
                            ZEL_ERR_NOT_SUPPORTED);
                if (zelVar_checkPosition(var, pos, error) < 0 ||
                        zelHandle_check(obj, ZEL_HTYPE_OBJECT, "check obj",
                                error) < 0 ||
                        zelObjectType_checkSame(obj->type, var->objectType,
                                "check type", error) < 0)
                    return -1;
                zelVarBuffer *buffer = &var->buffer;
                buffer->externalData[pos].isNull = 0;
                if (buffer->references[pos] == obj)
                    return 0;
                zelHandle_setRefCount(obj, error, 1);
                if (buffer->references[pos])
                    zelHandle_setRefCount(buffer->references[pos], error, -1);
                zelVar_placeObject(buffer, pos, obj);
                return 0;
            });
}
