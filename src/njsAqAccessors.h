// Members shared by the queue classes: their finalizers, and the accessors
// of the option and message classes, each of which reads or writes one
// driver attribute of the record's handle on the main thread. Record is a
// record whose handle and varentaDb fields are used, spec its class.
#ifndef NJS_AQ_ACCESSORS_H
#define NJS_AQ_ACCESSORS_H

#include <stdlib.h>

#include "njsAq.h"

// the record of the calling object of a getter (no argument) or setter
// (one argument, in value)
template <typename Record, const njsClassSpec *spec>
static Record *njsAq_readArgs(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *value)
{
    napi_value thisArg;
    void *record;

    if (!njsMember_readArgs(env, info, spec, numArgs, value, &thisArg,
            &record))
        return NULL;
    return (Record*) record;
}

// the record of a getter's calling object and the text or bytes its driver
// getter yields
template <typename Record, const njsClassSpec *spec, typename Handle,
        int (*getter)(Handle*, const char**, uint32_t*)>
static bool njsAq_getData(napi_env env, napi_callback_info info,
        const char **value, uint32_t *valueLength)
{
    Record *record = njsAq_readArgs<Record, spec>(env, info, 0, NULL);

    *value = NULL;
    *valueLength = 0;
    if (!record)
        return false;
    if (getter(record->handle, value, valueLength) < 0)
        return njsError_throwDriver(env, record->varentaDb);
    return true;
}

template <typename Record, const njsClassSpec *spec, typename Handle,
        int (*getter)(Handle*, const char**, uint32_t*)>
static napi_value njsAq_getText(napi_env env, napi_callback_info info)
{
    const char *value;
    uint32_t valueLength;
    napi_value result;

    if (!njsAq_getData<Record, spec, Handle, getter>(env, info, &value,
            &valueLength) ||
            !njsUtils_createString(env, value, valueLength, &result))
        return NULL;
    return result;
}

template <typename Record, const njsClassSpec *spec, typename Handle,
        int (*getter)(Handle*, const char**, uint32_t*)>
static napi_value njsAq_getBytes(napi_env env, napi_callback_info info)
{
    const char *value;
    uint32_t valueLength;
    napi_value result;

    if (!njsAq_getData<Record, spec, Handle, getter>(env, info, &value,
            &valueLength))
        return NULL;
    if (napi_create_buffer_copy(env, valueLength, value, NULL,
            &result) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    return result;
}

// numbers: Value is the driver's integer type
template <typename Record, const njsClassSpec *spec, typename Handle,
        typename Value, int (*getter)(Handle*, Value*)>
static napi_value njsAq_getNumber(napi_env env, napi_callback_info info)
{
    Record *record = njsAq_readArgs<Record, spec>(env, info, 0, NULL);
    Value value = 0;
    napi_value result;

    if (!record)
        return NULL;
    if (getter(record->handle, &value) < 0) {
        njsError_throwDriver(env, record->varentaDb);
        return NULL;
    }
    if (napi_create_double(env, (double) value, &result) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    return result;
}

template <typename Record, const njsClassSpec *spec, typename Handle,
        int (*setter)(Handle*, const char*, uint32_t), const char *name>
static napi_value njsAq_setText(napi_env env, napi_callback_info info)
{
    napi_value value;
    Record *record = njsAq_readArgs<Record, spec>(env, info, 1, &value);
    char *buffer = NULL;
    uint32_t bufferLength = 0;
    int status;

    if (!record || !njsUtils_validatePropType(env, value, napi_string, name)
            || !njsUtils_copyStringFromJS(env, value, &buffer, &bufferLength))
        return NULL;
    status = setter(record->handle, buffer, bufferLength);
    free(buffer);
    if (status < 0)
        njsError_throwDriver(env, record->varentaDb);
    return NULL;
}

template <typename Record, const njsClassSpec *spec, typename Handle,
        int (*setter)(Handle*, uint32_t), const char *name>
static napi_value njsAq_setUnsigned(napi_env env, napi_callback_info info)
{
    napi_value value;
    Record *record = njsAq_readArgs<Record, spec>(env, info, 1, &value);
    uint32_t number;

    if (!record || !njsUtils_getUnsignedIntProp(env, value, name, &number))
        return NULL;
    if (setter(record->handle, number) < 0)
        njsError_throwDriver(env, record->varentaDb);
    return NULL;
}

// the finalizer of a record that owns one reference to its handle
template <typename Record, typename Handle, int (*release)(Handle*)>
static void njsAq_finalize(napi_env env, void *record, void *hint)
{
    Record *typed = (Record*) record;

    (void) env;
    (void) hint;
    if (typed->handle) {
        release(typed->handle);
        typed->handle = NULL;
    }
    free(typed);
}

// the accessors are defined on each instance and listed when it is printed
#define NJS_AQ_ACCESSOR(name, getter, setter)                                 \
    { name, NULL, NULL, getter, setter, NULL, napi_enumerable, NULL }

#endif
