// Instances of the registered classes: creating them through the package's
// constructors, and tagging, wrapping and unwrapping their native records.
#include <stdio.h>
#include <stdlib.h>

#include "njsModule.h"


//-----------------------------------------------------------------------------
// njsClassSpec_newInstance()
//   Creates an instance of a registered class through its constructor and
// wraps a zero-filled native record of the class into it. The caller fills
// the record.
//-----------------------------------------------------------------------------
bool njsClassSpec_newInstance(napi_env env, const njsClassSpec *classSpec,
        napi_ref constructorRef, napi_value *instance, void **record)
{
    napi_value constructor, tempInstance;
    size_t numProps = 0;
    void *tempRecord;

    NJS_CHECK_NAPI(env, napi_get_reference_value(env, constructorRef,
            &constructor))
    NJS_CHECK_NAPI(env, napi_new_instance(env, constructor, 0, NULL,
            &tempInstance))
    tempRecord = calloc(1, classSpec->instanceSize);
    if (!tempRecord)
        return njsError_throw(env, errInsufficientMemory);
    if (!njsClassSpec_wrap(env, classSpec, tempInstance, tempRecord)) {
        free(tempRecord);
        return false;
    }
    if (classSpec->propertiesOnInstance) {
        while (classSpec->properties[numProps].utf8name)
            numProps++;
        NJS_CHECK_NAPI(env, napi_define_properties(env, tempInstance,
                numProps, classSpec->properties))
    }
    *instance = tempInstance;
    *record = tempRecord;
    return true;
}


//-----------------------------------------------------------------------------
// njsClassSpec_wrap()
//   Tags an object with its class and wraps a record of that class into it,
// with the class's finalizer. On failure the caller still owns the record.
//-----------------------------------------------------------------------------
bool njsClassSpec_wrap(napi_env env, const njsClassSpec *classSpec,
        napi_value object, void *record)
{
    NJS_CHECK_NAPI(env, napi_type_tag_object(env, object,
            &classSpec->typeTag))
    NJS_CHECK_NAPI(env, napi_wrap(env, object, record, classSpec->finalizer,
            NULL, NULL))
    return true;
}


//-----------------------------------------------------------------------------
// njsClassSpec_unwrap()
//   Returns the record of an object of the given class. Any other value
// (another class's instance, a plain object, a prototype, undefined) is
// refused with the class's "invalid" message, or a TypeError naming the
// class when it has none, so that no member reads a record of another type.
//-----------------------------------------------------------------------------
bool njsClassSpec_unwrap(napi_env env, const njsClassSpec *classSpec,
        napi_value object, void **record)
{
    char message[NJS_MAX_ERROR_MSG_LEN + 1];
    napi_valuetype valueType;
    bool isTagged = false;

    NJS_CHECK_NAPI(env, napi_typeof(env, object, &valueType))
    if (valueType == napi_object || valueType == napi_function)
        NJS_CHECK_NAPI(env, napi_check_object_type_tag(env, object,
                &classSpec->typeTag, &isTagged))
    if (!isTagged) {
        if (classSpec->invalidErrNum)
            return njsError_throw(env, classSpec->invalidErrNum);
        snprintf(message, sizeof(message),
                "%s member called on an object that is not a %s",
                classSpec->name, classSpec->name);
        napi_throw_type_error(env, NULL, message);
        return false;
    }
    NJS_CHECK_NAPI(env, napi_unwrap(env, object, record))
    return true;
}


//-----------------------------------------------------------------------------
// njsMember_readArgs()
//   Entry of every synchronous member: checks that this is an object of the
// member's class, reads exactly numArgs arguments and unwraps this to the
// member's native record.
//-----------------------------------------------------------------------------
bool njsMember_readArgs(napi_env env, napi_callback_info info,
        const njsClassSpec *classSpec, size_t numArgs, napi_value *args,
        napi_value *thisArg, void **record)
{
    size_t actualArgs = numArgs;
    void *tempRecord;

    NJS_CHECK_NAPI(env, napi_get_cb_info(env, info, &actualArgs, args,
            thisArg, NULL))
    if (!njsClassSpec_unwrap(env, classSpec, *thisArg, &tempRecord))
        return false;
    if (actualArgs != numArgs)
        return njsError_throw(env, errInvalidNumberOfParameters);
    *record = tempRecord;
    return true;
}
