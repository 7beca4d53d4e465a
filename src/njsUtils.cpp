// Argument and value helpers: readers of arguments, setter values and option
// properties, and creators of JavaScript values. Throwing helpers report at
// once; option readers given a call record format their message into it
// (and throw when given none).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "njsModule.h"


//-----------------------------------------------------------------------------
// njsUtils_isUnsigned() / njsUtils_isSigned()
//   A number is accepted when its truncation converts back to the same
// double and lies in the 32-bit range.
//-----------------------------------------------------------------------------
static bool njsUtils_isUnsigned(double value)
{
    return value >= 0 && value <= UINT32_MAX && trunc(value) == value;
}

static bool njsUtils_isSigned(double value)
{
    return value >= INT32_MIN && value <= INT32_MAX && trunc(value) == value;
}


//-----------------------------------------------------------------------------
// njsUtils_freeString()
//   Frees an owned string and clears its slot.
//-----------------------------------------------------------------------------
void njsUtils_freeString(char **value, uint32_t *valueLength)
{
    free(*value);
    *value = NULL;
    *valueLength = 0;
}


//-----------------------------------------------------------------------------
// njsUtils_copyStringFromJS()
//   Copies a JavaScript string into an owned, zero-terminated string,
// replacing what the destination held.
//-----------------------------------------------------------------------------
bool njsUtils_copyStringFromJS(napi_env env, napi_value value, char **result,
        uint32_t *resultLength)
{
    size_t length;
    char *buffer;

    NJS_CHECK_NAPI(env, napi_get_value_string_utf8(env, value, NULL, 0,
            &length))
    if (length > UINT32_MAX)
        return njsError_throw(env, errInsufficientMemory);
    buffer = (char*) malloc(length + 1);
    if (!buffer)
        return njsError_throw(env, errInsufficientMemory);
    if (napi_get_value_string_utf8(env, value, buffer, length + 1,
            &length) != napi_ok) {
        free(buffer);
        return njsError_throwLastNodeApi(env);
    }
    free(*result);
    *result = buffer;
    *resultLength = (uint32_t) length;
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_copyString()
//   Copies a text and its length into an owned string (nothing is allocated
// for an empty text).
//-----------------------------------------------------------------------------
bool njsUtils_copyString(napi_env env, const char *source,
        uint32_t sourceLength, char **result, uint32_t *resultLength)
{
    char *buffer = NULL;

    if (sourceLength > 0) {
        buffer = (char*) malloc(sourceLength + 1);
        if (!buffer)
            return njsError_throw(env, errInsufficientMemory);
        memcpy(buffer, source, sourceLength);
        buffer[sourceLength] = '\0';
    }
    free(*result);
    *result = buffer;
    *resultLength = sourceLength;
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_checkArgType() / njsUtils_getStringArg() /
// njsUtils_getUnsignedIntArg()
//   Throwing readers of positional arguments (NJS-005 with the 1-based
// argument number).
//-----------------------------------------------------------------------------
bool njsUtils_checkArgType(napi_env env, napi_value *args, int index,
        napi_valuetype expectedType)
{
    napi_valuetype actualType;

    NJS_CHECK_NAPI(env, napi_typeof(env, args[index], &actualType))
    if (actualType != expectedType)
        return njsError_throw(env, errInvalidParameterValue, index + 1);
    return true;
}

bool njsUtils_getStringArg(napi_env env, napi_value *args, int index,
        char **result, uint32_t *resultLength)
{
    if (!njsUtils_checkArgType(env, args, index, napi_string))
        return false;
    return njsUtils_copyStringFromJS(env, args[index], result, resultLength);
}

bool njsUtils_getUnsignedIntArg(napi_env env, napi_value *args, int index,
        uint32_t *result)
{
    double value;

    if (!njsUtils_checkArgType(env, args, index, napi_number))
        return false;
    NJS_CHECK_NAPI(env, napi_get_value_double(env, args[index], &value))
    if (!njsUtils_isUnsigned(value))
        return njsError_throw(env, errInvalidParameterValue, index + 1);
    *result = (uint32_t) value;
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_validatePropType() / njsUtils_getUnsignedIntProp() /
// njsUtils_getSignedIntProp()
//   Throwing readers of a setter's value (NJS-004 with the property name).
//-----------------------------------------------------------------------------
bool njsUtils_validatePropType(napi_env env, napi_value value,
        napi_valuetype expectedType, const char *name)
{
    napi_valuetype actualType;

    NJS_CHECK_NAPI(env, napi_typeof(env, value, &actualType))
    if (actualType != expectedType)
        return njsError_throw(env, errInvalidPropertyValue, name);
    return true;
}

bool njsUtils_getUnsignedIntProp(napi_env env, napi_value value,
        const char *name, uint32_t *result)
{
    double temp;

    if (!njsUtils_validatePropType(env, value, napi_number, name))
        return false;
    NJS_CHECK_NAPI(env, napi_get_value_double(env, value, &temp))
    if (!njsUtils_isUnsigned(temp))
        return njsError_throw(env, errInvalidPropertyValue, name);
    *result = (uint32_t) temp;
    return true;
}

bool njsUtils_getSignedIntProp(napi_env env, napi_value value,
        const char *name, int32_t *result)
{
    double temp;

    if (!njsUtils_validatePropType(env, value, napi_number, name))
        return false;
    NJS_CHECK_NAPI(env, napi_get_value_double(env, value, &temp))
    if (!njsUtils_isSigned(temp))
        return njsError_throw(env, errInvalidPropertyValue, name);
    *result = (int32_t) temp;
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_setPropUnsignedIntArray()
//   Replaces a list of type numbers with the array in a setter's value; every
// element must appear in the zero-terminated allowed list (NJS-021). The
// old list stays when the value is refused.
//-----------------------------------------------------------------------------
bool njsUtils_setPropUnsignedIntArray(napi_env env, napi_value value,
        const char *name, const uint32_t *allowed, uint32_t *numElements,
        uint32_t **elements)
{
    uint32_t arrayLength, i, *tempElements = NULL;
    napi_value element;
    bool isArray, ok;
    int j;

    NJS_CHECK_NAPI(env, napi_is_array(env, value, &isArray))
    if (!isArray)
        return njsError_throw(env, errInvalidPropertyValue, name);
    NJS_CHECK_NAPI(env, napi_get_array_length(env, value, &arrayLength))
    if (arrayLength > 0) {
        tempElements = (uint32_t*) calloc(arrayLength, sizeof(uint32_t));
        if (!tempElements)
            return njsError_throw(env, errInsufficientMemory);
    }
    for (i = 0; i < arrayLength; i++) {
        ok = (napi_get_element(env, value, i, &element) == napi_ok) ?
                njsUtils_getUnsignedIntProp(env, element, name,
                        &tempElements[i]) : njsError_throwLastNodeApi(env);
        if (ok) {
            for (j = 0; allowed[j] && allowed[j] != tempElements[i]; j++);
            if (!allowed[j])
                ok = njsError_throw(env, errInvalidTypeForConversion);
        }
        if (!ok) {
            free(tempElements);
            return false;
        }
    }
    free(*elements);
    *elements = tempElements;
    *numElements = arrayLength;
    return true;
}


//-----------------------------------------------------------------------------
// option readers
//   Each reads the named property of an options object. An undefined value
// leaves the destination unchanged; a value of the wrong type is NJS-007
// with the option name and argument number, recorded in the call when one is
// given and thrown otherwise.
//-----------------------------------------------------------------------------
static bool njsUtils_optionError(napi_env env, njsAsyncCall *call,
        const char *name, int argIndex)
{
    if (call)
        return njsAsyncCall_setError(call, errInvalidPropertyValueInParam,
                name, argIndex + 1);
    return njsError_throw(env, errInvalidPropertyValueInParam, name,
            argIndex + 1);
}

// reads the option's value; false with nothing pending means "absent"
static bool njsUtils_getOptionValue(napi_env env, napi_value options,
        const char *name, napi_valuetype *valueType, napi_value *value,
        bool *ok)
{
    *ok = false;
    NJS_CHECK_NAPI(env, napi_get_named_property(env, options, name, value))
    NJS_CHECK_NAPI(env, napi_typeof(env, *value, valueType))
    *ok = true;
    return *valueType != napi_undefined;
}

bool njsUtils_getBoolOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, bool *result,
        bool *found)
{
    napi_valuetype valueType;
    napi_value value;
    bool ok;

    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    if (valueType != napi_boolean)
        return njsUtils_optionError(env, call, name, argIndex);
    NJS_CHECK_NAPI(env, napi_get_value_bool(env, value, result))
    if (found)
        *found = true;
    return true;
}

// reads a number option, checked with the given range test
static bool njsUtils_getNumberOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name,
        bool (*inRange)(double), double *result, bool *found)
{
    napi_valuetype valueType;
    napi_value value;
    bool ok;

    *found = false;
    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    if (valueType != napi_number)
        return njsUtils_optionError(env, call, name, argIndex);
    NJS_CHECK_NAPI(env, napi_get_value_double(env, value, result))
    if (!inRange(*result))
        return njsUtils_optionError(env, call, name, argIndex);
    *found = true;
    return true;
}

// reads an integer option of the type T, checked with the given range test
template <typename T>
static bool njsUtils_getIntegerOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name,
        bool (*inRange)(double), T *result, bool *found)
{
    bool tempFound;
    double value;

    if (!njsUtils_getNumberOption(env, call, options, argIndex, name,
            inRange, &value, &tempFound))
        return false;
    if (tempFound)
        *result = (T) value;
    if (found)
        *found = tempFound;
    return true;
}

bool njsUtils_getUnsignedIntOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, uint32_t *result,
        bool *found)
{
    return njsUtils_getIntegerOption(env, call, options, argIndex, name,
            njsUtils_isUnsigned, result, found);
}

bool njsUtils_getSignedIntOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, int32_t *result,
        bool *found)
{
    return njsUtils_getIntegerOption(env, call, options, argIndex, name,
            njsUtils_isSigned, result, found);
}

bool njsUtils_getStringOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, char **result,
        uint32_t *resultLength, bool *found)
{
    napi_valuetype valueType;
    napi_value value;
    bool ok;

    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    if (valueType != napi_string)
        return njsUtils_optionError(env, call, name, argIndex);
    if (!njsUtils_copyStringFromJS(env, value, result, resultLength))
        return false;
    if (found)
        *found = true;
    return true;
}


//-----------------------------------------------------------------------------
// value creators
//   Each returns the new value, or false with the host's error thrown.
//-----------------------------------------------------------------------------
bool njsUtils_createBool(napi_env env, bool value, napi_value *result)
{
    NJS_CHECK_NAPI(env, napi_get_boolean(env, value, result))
    return true;
}

bool njsUtils_createInt(napi_env env, int32_t value, napi_value *result)
{
    NJS_CHECK_NAPI(env, napi_create_int32(env, value, result))
    return true;
}

bool njsUtils_createUnsignedInt(napi_env env, uint32_t value,
        napi_value *result)
{
    NJS_CHECK_NAPI(env, napi_create_uint32(env, value, result))
    return true;
}

bool njsUtils_createString(napi_env env, const char *value,
        uint32_t valueLength, napi_value *result)
{
    NJS_CHECK_NAPI(env, napi_create_string_utf8(env, (value) ? value : "",
            valueLength, result))
    return true;
}

bool njsUtils_createUnsignedIntArray(napi_env env, uint32_t numElements,
        const uint32_t *elements, napi_value *result)
{
    napi_value element;
    uint32_t i;

    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, numElements,
            result))
    for (i = 0; i < numElements; i++) {
        NJS_CHECK_NAPI(env, napi_create_uint32(env, elements[i], &element))
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, i, element))
    }
    return true;
}
