// Argument and value helpers: readers of arguments, setter values and option
// properties, and creators of JavaScript values. Throwing helpers report at
// once; option readers given a call record format their message into it
// (and throw when given none).
#include <math.h>
#include <stdio.h>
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
    // NaN fails the first comparison and infinity the second, so neither gets as far as the
    // truncation test. 4294967295 passes, while 4294967296, -1 and 2.5 are refused. Callers cast
    // to uint32_t after this test, because converting an out-of-range double is undefined in C++.
    return value >= 0 && value <= UINT32_MAX && trunc(value) == value;
}

static bool njsUtils_isSigned(double value)
{
    // Accepts the whole numbers from -2147483648 to 2147483647, both ends included. It is the
    // signed counterpart for callers that cast to int32_t afterwards.
    return value >= INT32_MIN && value <= INT32_MAX && trunc(value) == value;
}


//-----------------------------------------------------------------------------
// njsUtils_freeString()
//   Frees an owned string and clears its slot.
//-----------------------------------------------------------------------------
void njsUtils_freeString(char **value, uint32_t *valueLength)
{
    // Freeing NULL does nothing, and the slot is reset below, so a second call on the same slot is
    // harmless.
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
    // Works in two passes: the first asks Node-API for the length in UTF-8 bytes, the second
    // copies the bytes. The length leaves out the terminator, so a single "é" gives 2 and needs a
    // buffer of 3 bytes.
    size_t length;
    char *buffer;

    NJS_CHECK_NAPI(env, napi_get_value_string_utf8(env, value, NULL, 0,
            &length))
    if (length > UINT32_MAX)
        return njsError_throw(env, errInsufficientMemory);
    // An empty string still gets a one-byte buffer that holds the terminator. Its result is
    // therefore a non-NULL pointer with length 0, unlike the NULL that njsUtils_copyString gives
    // for empty input.
    buffer = (char*) malloc(length + 1);
    if (!buffer)
        return njsError_throw(env, errInsufficientMemory);
    // The size passed includes room for the terminator; with plain length the last byte of the
    // text would be cut off. The status is tested by hand because the buffer has to be freed
    // before leaving.
    if (napi_get_value_string_utf8(env, value, buffer, length + 1,
            &length) != napi_ok) {
        free(buffer);
        return njsError_throwLastNodeApi(env);
    }
    // The old string is released once the new one is complete, so a failure above leaves the
    // destination as it was. The slot must hold NULL or a malloc'd pointer on entry, as it is
    // freed here without further test.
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
    // Stays NULL for an empty source, which makes NULL with length 0 the stored form of an empty
    // text. The source pointer is not read in that case.
    char *buffer = NULL;

    if (sourceLength > 0) {
        buffer = (char*) malloc(sourceLength + 1);
        if (!buffer)
            return njsError_throw(env, errInsufficientMemory);
        // The source is taken by length and needs no terminator, so bytes with embedded zeros are
        // copied whole. The terminator is added to the copy for users that treat it as a C string.
        memcpy(buffer, source, sourceLength);
        buffer[sourceLength] = '\0';
    }
    // The old value is freed after the copy, so the source may even point into the string being
    // replaced. On an allocation failure the destination keeps its old content.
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
    // The index counts from 0 and the message from 1: a bad args[0] is reported as argument 1. The
    // type must match exactly, so null does not pass for an object.
    napi_valuetype actualType;

    NJS_CHECK_NAPI(env, napi_typeof(env, args[index], &actualType))
    if (actualType != expectedType)
        return njsError_throw(env, errInvalidParameterValue, index + 1);
    return true;
}

// The type is tested before the copy, so a non-string is reported with its argument number and not
// as a general Node-API failure. The result slot must hold NULL or an owned string, which a
// successful read replaces.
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
    // Read as a double and not through napi_get_value_uint32, which converts silently: -1 would
    // become 4294967295 and 2.5 would become 2. Here both are refused, and the result stays
    // untouched.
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
    // Shared first step of the setter readers. It tests the type alone; ranges are checked by the
    // callers, which report the same error with the same property name.
    napi_valuetype actualType;

    NJS_CHECK_NAPI(env, napi_typeof(env, value, &actualType))
    if (actualType != expectedType)
        return njsError_throw(env, errInvalidPropertyValue, name);
    return true;
}

bool njsUtils_getUnsignedIntProp(napi_env env, napi_value value,
        const char *name, uint32_t *result)
{
    // The value goes through a local, so a refused number leaves the property's current value in
    // place.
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
    // Same steps as the unsigned reader, with the signed range: -1 is accepted here, 2147483648 is
    // not.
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
    // The new list is built apart from the old one. For an empty array it stays NULL, so assigning
    // [] clears the property to NULL with a count of 0.
    uint32_t arrayLength, i, *tempElements = NULL;
    napi_value element;
    bool isArray, ok;
    int j;

    NJS_CHECK_NAPI(env, napi_is_array(env, value, &isArray))
    if (!isArray)
        return njsError_throw(env, errInvalidPropertyValue, name);
    NJS_CHECK_NAPI(env, napi_get_array_length(env, value, &arrayLength))
    if (arrayLength > 0) {
        // Skipped for an empty array, since calloc of zero elements may return NULL and would then
        // be taken for a lack of memory.
        tempElements = (uint32_t*) calloc(arrayLength, sizeof(uint32_t));
        if (!tempElements)
            return njsError_throw(env, errInsufficientMemory);
    }
    for (i = 0; i < arrayLength; i++) {
        // The outcome is gathered in ok instead of returning at once, so that each failure in the
        // loop passes through the one place that frees tempElements. A non-number element is
        // reported under the property's name, without its position.
        ok = (napi_get_element(env, value, i, &element) == napi_ok) ?
                njsUtils_getUnsignedIntProp(env, element, name,
                        &tempElements[i]) : njsError_throwLastNodeApi(env);
        if (ok) {
            // Stops at a match or at the terminating zero. With an allowed list of 2001, 2010, 0,
            // the element 2010 stops at index 1 and is accepted, while 2011 runs on to index 2 and
            // is refused. An element of 0 also ends at the terminator, so it is refused by any
            // list.
            for (j = 0; allowed[j] && allowed[j] != tempElements[i]; j++);
            if (!allowed[j])
                ok = njsError_throw(env, errInvalidTypeForConversion);
        }
        if (!ok) {
            free(tempElements);
            return false;
        }
    }
    // Reached once every element has passed. The old array is freed here, so it must have come
    // from malloc or calloc, or be NULL.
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
    // A call record keeps the error for later reporting; without one it is thrown at once. In both
    // cases the reader gives up with false, so its caller need not know which way was taken.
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
    // While ok is false, a return from either Node-API check means failure. A getter on the
    // options object can run JavaScript here and throw, which is one way this step fails.
    NJS_CHECK_NAPI(env, napi_get_named_property(env, options, name, value))
    NJS_CHECK_NAPI(env, napi_typeof(env, *value, valueType))
    *ok = true;
    // Three outcomes reach the caller: true for a value to read, false with ok true for an absent
    // option, and false with ok false for a failure. That is why the readers return ok itself when
    // this gives false. null is not absent: it goes on to the type test.
    return *valueType != napi_undefined;
}

// The found flag is set to true when the option is present but is not cleared otherwise, so a
// caller that passes one must initialize it to false. It may be NULL when presence does not
// matter.
bool njsUtils_getBoolOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, bool *result,
        bool *found)
{
    napi_valuetype valueType;
    napi_value value;
    bool ok;

    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    // There is no conversion to boolean: 0, 1, "true" and null are errors, not truthy or falsy
    // values.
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
    // The range test is passed in as a function, so one body serves both integer types. Unlike the
    // boolean and string readers, this one clears found first and requires the pointer.
    napi_valuetype valueType;
    napi_value value;
    bool ok;

    *found = false;
    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    if (valueType != napi_number)
        return njsUtils_optionError(env, call, name, argIndex);
    // The number is stored before its range is tested, so after a refusal the result holds the
    // refused value. njsUtils_getIntegerOption hands in a local for this reason and keeps its own
    // destination clean.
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
    // A local flag is used because the caller's found pointer may be NULL, while the number reader
    // writes to it without a test.
    bool tempFound;
    double value;

    if (!njsUtils_getNumberOption(env, call, options, argIndex, name,
            inRange, &value, &tempFound))
        return false;
    // value is set only when the option was found, so it must not be read otherwise. The cast is
    // well defined as long as inRange matches T, which the two wrappers below take care of by
    // pairing uint32_t with njsUtils_isUnsigned and int32_t with njsUtils_isSigned.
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

// The result slot must hold NULL or an owned string. An absent option leaves it alone, so a
// default placed there before the call survives. As with the boolean reader, found is set to true
// on success and not cleared otherwise.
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
    // Failures of the copy, such as lack of memory, are thrown even when a call record is given; a
    // wrong type goes into the record. Callers see false either way.
    if (!njsUtils_copyStringFromJS(env, value, result, resultLength))
        return false;
    if (found)
        *found = true;
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_getOptions()
//   Reads a table of options into the call record's slots, in table order;
// the first refused value ends the reading. Absent options keep what the
// slots hold (the defaults copied into the call before).
//-----------------------------------------------------------------------------
bool njsUtils_getOptions(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const njsOptionSpec *specs,
        size_t numSpecs)
{
    // The call pointer is dereferenced for each slot, so it cannot be NULL here as it can in the
    // single readers.
    size_t i;
    bool ok;

    for (i = 0; i < numSpecs; i++) {
        const njsOptionSpec &spec = specs[i];
        // Each table entry names its destination as a pointer to a member of njsAsyncCall, and the
        // first one that is set decides the type. An entry with none of the first three is taken
        // as a string, so it must set both stringSlot and stringLengthSlot.
        if (spec.boolSlot) {
            ok = njsUtils_getBoolOption(env, call, options, argIndex,
                    spec.name, &(call->*spec.boolSlot), NULL);
        } else if (spec.unsignedSlot) {
            ok = njsUtils_getUnsignedIntOption(env, call, options, argIndex,
                    spec.name, &(call->*spec.unsignedSlot), NULL);
        } else if (spec.signedSlot) {
            ok = njsUtils_getSignedIntOption(env, call, options, argIndex,
                    spec.name, &(call->*spec.signedSlot), NULL);
        } else {
            // The string slot is freed on replacement, so a default string in the call must be the
            // call's own copy and not a pointer shared with another object.
            ok = njsUtils_getStringOption(env, call, options, argIndex,
                    spec.name, &(call->*spec.stringSlot),
                    &(call->*spec.stringLengthSlot), NULL);
        }
        // Options read before the refused one keep their new values in the call, so after false
        // the record is partly filled.
        if (!ok)
            return false;
    }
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
    // A NULL pointer stands for the empty text and must come with a length of 0, the form
    // njsUtils_copyString produces. Otherwise the length is used as given, and the text needs no
    // terminator.
    NJS_CHECK_NAPI(env, napi_create_string_utf8(env, (value) ? value : "",
            valueLength, result))
    return true;
}

bool njsUtils_createUnsignedIntArray(napi_env env, uint32_t numElements,
        const uint32_t *elements, napi_value *result)
{
    // With a count of 0 the elements pointer is not read, so NULL is fine for an empty list and
    // yields an empty array. This matches the form in which njsUtils_setPropUnsignedIntArray
    // stores one.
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

bool njsUtils_createNull(napi_env env, napi_value *result)
{
    NJS_CHECK_NAPI(env, napi_get_null(env, result))
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_createDate()
//   Creates a Date from milliseconds since 1970 through the global Date
// constructor cached in the call (njsAsyncCall_getJsValues).
//-----------------------------------------------------------------------------
bool njsUtils_createDate(napi_env env, njsAsyncCall *call, double value,
        napi_value *result)
{
    // The number is passed as the sole constructor argument, so Date takes it as a time value in
    // UTC: 0 is the start of 1 January 1970, and 86400000 the start of 2 January. Fractions of a
    // millisecond are dropped by Date.
    napi_value milliseconds;

    NJS_CHECK_NAPI(env, napi_create_double(env, value, &milliseconds))
    NJS_CHECK_NAPI(env, napi_new_instance(env, call->jsDateConstructor, 1,
            &milliseconds, result))
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_getOwnPropertyNames()
//   Object.getOwnPropertyNames(value), used where an option object's keys
// are iterated.
//-----------------------------------------------------------------------------
bool njsUtils_getOwnPropertyNames(napi_env env, napi_value value,
        napi_value *names)
{
    // Names come back as a JavaScript array of strings. Inherited properties are left out, while
    // own properties that are not enumerable are included, in contrast to Object.keys.
    napi_value global, objectClass, method;

    // Object is looked up for its method and then passed again as the receiver of the call; the
    // value to inspect is the single argument.
    NJS_CHECK_NAPI(env, napi_get_global(env, &global))
    NJS_CHECK_NAPI(env, napi_get_named_property(env, global, "Object",
            &objectClass))
    NJS_CHECK_NAPI(env, napi_get_named_property(env, objectClass,
            "getOwnPropertyNames", &method))
    NJS_CHECK_NAPI(env, napi_call_function(env, objectClass, method, 1,
            &value, names))
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_isDate()
//   Asks the package whether a value is a Date: its _isDate method is called
// on the calling object, both fetched once per call and cached.
//-----------------------------------------------------------------------------
bool njsUtils_isDate(napi_env env, njsAsyncCall *call, napi_value value,
        bool *isDate)
{
    napi_value result;

    // The method handle doubles as the mark that the cache is filled. The calling object is
    // fetched first because the method is read from it, and it is also the receiver in the call
    // below.
    if (!call->jsIsDateMethod) {
        NJS_CHECK_NAPI(env, napi_get_reference_value(env,
                call->jsCallingObjRef, &call->jsCallingObj))
        NJS_CHECK_NAPI(env, napi_get_named_property(env, call->jsCallingObj,
                "_isDate", &call->jsIsDateMethod))
    }
    // This runs JavaScript, so it can throw. The method must return a real boolean:
    // napi_get_value_bool fails on anything else.
    NJS_CHECK_NAPI(env, napi_call_function(env, call->jsCallingObj,
            call->jsIsDateMethod, 1, &value, &result))
    NJS_CHECK_NAPI(env, napi_get_value_bool(env, result, isDate))
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_getStringOrBufferOption()
//   Reads an option that is a string or a Buffer into an owned copy of its
// bytes.
//-----------------------------------------------------------------------------
bool njsUtils_getStringOrBufferOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, char **result,
        uint32_t *resultLength)
{
    napi_valuetype valueType;
    napi_value value;
    bool ok, isBuffer;
    size_t length;
    void *data;

    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    // A string is stored as its UTF-8 bytes. Types other than string and Buffer, null included,
    // end in the option error below.
    if (valueType == napi_string)
        return njsUtils_copyStringFromJS(env, value, result, resultLength);
    NJS_CHECK_NAPI(env, napi_is_buffer(env, value, &isBuffer))
    if (!isBuffer)
        return njsUtils_optionError(env, call, name, argIndex);
    NJS_CHECK_NAPI(env, napi_get_buffer_info(env, value, &data, &length))
    if (length > UINT32_MAX)
        return njsUtils_optionError(env, call, name, argIndex);
    // The bytes are copied, so the result does not depend on the Buffer's memory afterwards. An
    // empty Buffer becomes NULL with length 0, whereas an empty string becomes an allocated empty
    // text; users should go by the length.
    return njsUtils_copyString(env, (const char*) data, (uint32_t) length,
            result, resultLength);
}


//-----------------------------------------------------------------------------
// njsUtils_getStringListOption()
//   Reads an array of strings into an owned array of owned strings and a
// parallel array of their lengths.
//-----------------------------------------------------------------------------
bool njsUtils_getStringListOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name,
        uint32_t *numStrings, char ***strings, uint32_t **stringLengths)
{
    // The two arrays are stored in the caller's slots as soon as they are allocated, without
    // freeing what was there, so the slots must own nothing on entry. After a refusal the strings
    // read so far stay there for the owner to release.
    napi_valuetype valueType, elementType;
    napi_value value, element;
    uint32_t arrayLength, i;
    bool ok, isArray;

    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    NJS_CHECK_NAPI(env, napi_is_array(env, value, &isArray))
    if (valueType != napi_object || !isArray)
        return njsUtils_optionError(env, call, name, argIndex);
    NJS_CHECK_NAPI(env, napi_get_array_length(env, value, &arrayLength))
    *strings = (char**) calloc(arrayLength + 1, sizeof(char*));
    *stringLengths = (uint32_t*) calloc(arrayLength + 1, sizeof(uint32_t));
    // One extra entry is allocated in each array, so an empty list still gives non-NULL pointers
    // and a NULL here does mean lack of memory.
    if (!*strings || !*stringLengths)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    // The count is raised after an element is copied in full. If the third of five elements is not
    // a string, numStrings is 2 and matches the two strings held. An empty array does not write
    // the count at all, so it must start at 0.
    for (i = 0; i < arrayLength; i++) {
        NJS_CHECK_NAPI(env, napi_get_element(env, value, i, &element))
        NJS_CHECK_NAPI(env, napi_typeof(env, element, &elementType))
        if (elementType != napi_string)
            return njsUtils_optionError(env, call, name, argIndex);
        // Each slot is still NULL from calloc, as the copy requires, since it frees what the slot
        // held.
        if (!njsUtils_copyStringFromJS(env, element, &(*strings)[i],
                &(*stringLengths)[i]))
            return false;
        *numStrings = i + 1;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_getShardingKeyOption()
//   Reads a sharding key: an array whose elements become the key's columns
// (strings as text, numbers, Dates as milliseconds, Buffers as bytes). Texts
// and bytes are copied, since the caller may change or free a Buffer before
// the worker uses the key.
//-----------------------------------------------------------------------------
bool njsUtils_getShardingKeyOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name,
        zelShardingKeyColumn **columns, uint8_t *numColumns)
{
    napi_valuetype valueType, elementType;
    napi_value value, element;
    uint32_t arrayLength, i;
    bool ok, isArray, isBuffer, isDate;
    zelShardingKeyColumn *column;
    char *text;
    uint32_t textLength;
    size_t length;
    void *data;

    if (!njsUtils_getOptionValue(env, options, name, &valueType, &value, &ok))
        return ok;
    // null has its own Node-API type and is refused here as a wrong type. An object that is not an
    // array gets the separate error below.
    if (valueType != napi_object)
        return njsUtils_optionError(env, call, name, argIndex);
    NJS_CHECK_NAPI(env, napi_is_array(env, value, &isArray))
    if (!isArray)
        return njsAsyncCall_setError(call, errNonArrayProvided);
    NJS_CHECK_NAPI(env, napi_get_array_length(env, value, &arrayLength))
    if (arrayLength == 0)
        return true;
    // The column count is a uint8_t, so 255 columns are the limit. Without this test, 256 would
    // wrap to 0 in numColumns and the columns would be lost to the cleanup.
    if (arrayLength > UINT8_MAX)
        return njsUtils_optionError(env, call, name, argIndex);
    *columns = (zelShardingKeyColumn*) calloc(arrayLength,
            sizeof(zelShardingKeyColumn));
    // The array belongs to the caller's slot from here on, also when a later element is refused.
    // njsUtils_freeShardingKey then releases it along with the columns counted so far.
    if (!*columns)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    for (i = 0; i < arrayLength; i++) {
        column = &(*columns)[i];
        NJS_CHECK_NAPI(env, napi_get_element(env, value, i, &element))
        NJS_CHECK_NAPI(env, napi_typeof(env, element, &elementType))
        if (elementType == napi_string) {
            // Must be cleared for each element: the copy frees what text points to, and that would
            // be the previous column's value or an uninitialized pointer.
            text = NULL;
            if (!njsUtils_copyStringFromJS(env, element, &text, &textLength))
                return false;
            // The native type is more than a hint for the driver: ZEL_NATIVE_BYTES tells
            // njsUtils_freeShardingKey that asBytes.ptr is owned. Columns that hold a double must
            // not carry it, as their value shares the storage.
            column->dbTypeNum = ZEL_DB_TYPE_VARCHAR;
            column->nativeTypeNum = ZEL_NATIVE_BYTES;
            column->value.asBytes.ptr = text;
            column->value.asBytes.length = textLength;
        } else if (elementType == napi_number) {
            column->dbTypeNum = ZEL_DB_TYPE_NUMBER;
            column->nativeTypeNum = ZEL_NATIVE_DOUBLE;
            NJS_CHECK_NAPI(env, napi_get_value_double(env, element,
                    &column->value.asDouble))
        } else if (elementType != napi_object) {
            // Dates and Buffers are both plain objects to napi_typeof, so they are told apart in
            // the branches below. null, booleans and undefined elements stop here.
            return njsUtils_optionError(env, call, name, argIndex);
        } else if (!njsUtils_isDate(env, call, element, &isDate)) {
            return false;
        } else if (isDate) {
            // a Date's number is its time value, milliseconds since 1970
            NJS_CHECK_NAPI(env, napi_coerce_to_number(env, element, &element))
            column->dbTypeNum = ZEL_DB_TYPE_DATE;
            column->nativeTypeNum = ZEL_NATIVE_DOUBLE;
            NJS_CHECK_NAPI(env, napi_get_value_double(env, element,
                    &column->value.asDouble))
        } else {
            NJS_CHECK_NAPI(env, napi_is_buffer(env, element, &isBuffer))
            if (!isBuffer)
                return njsUtils_optionError(env, call, name, argIndex);
            NJS_CHECK_NAPI(env, napi_get_buffer_info(env, element, &data,
                    &length))
            if (length > UINT32_MAX)
                return njsUtils_optionError(env, call, name, argIndex);
            // Cleared for the same reason as in the string branch. The copy goes through locals,
            // so the column receives its pointer and its type once the copy has succeeded.
            text = NULL;
            if (!njsUtils_copyString(env, (const char*) data,
                    (uint32_t) length, &text, &textLength))
                return false;
            column->dbTypeNum = ZEL_DB_TYPE_RAW;
            column->nativeTypeNum = ZEL_NATIVE_BYTES;
            column->value.asBytes.ptr = text;
            column->value.asBytes.length = textLength;
        }
        *numColumns = (uint8_t) (i + 1);
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_freeShardingKey()
//   Frees the owned texts and bytes of a sharding key and its column array.
//-----------------------------------------------------------------------------
void njsUtils_freeShardingKey(zelShardingKeyColumn **columns,
        uint8_t *numColumns)
{
    uint8_t i;

    // Allows for a key that was not read at all (NULL) and for one read in part: numColumns covers
    // the columns completed before a refusal. The texts must go before the array that holds their
    // pointers.
    for (i = 0; *columns && i < *numColumns; i++) {
        if ((*columns)[i].nativeTypeNum == ZEL_NATIVE_BYTES)
            free((*columns)[i].value.asBytes.ptr);
    }
    free(*columns);
    *columns = NULL;
    *numColumns = 0;
}


//-----------------------------------------------------------------------------
// njsUtils_getXid()
//   Reads a transaction identifier: undefined or null is none; an object
// gives its formatId and its globalTransactionId and branchQualifier
// (strings or Buffers).
//-----------------------------------------------------------------------------
bool njsUtils_getXid(napi_env env, njsAsyncCall *call, napi_value value,
        int argIndex, zelXid **xid)
{
    // For undefined or null the caller's xid is left as it is, so it must be NULL beforehand if it
    // is to mean "none". The same holds for an object, as the old pointer is overwritten without
    // being freed.
    napi_valuetype valueType;
    // Both must start as NULL: the readers free what the slot held, and the failure path frees
    // both no matter how far the reading came.
    char *branchQualifier = NULL;
    char *transactionId = NULL;
    int32_t formatId = 0;

    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType == napi_undefined || valueType == napi_null)
        return true;
    if (valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidParameterValue,
                argIndex + 1);
    *xid = (zelXid*) calloc(1, sizeof(zelXid));
    // From here the structure belongs to the caller's slot, including after a failure, and
    // njsUtils_freeXid is what releases it.
    if (!*xid)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    // The three options are read in order and the first failure skips the rest. Lengths go
    // straight into the structure, but the pointers stay in locals until all three reads succeed.
    // An absent formatId stays 0, and an absent buffer stays NULL with length 0.
    if (!njsUtils_getSignedIntOption(env, call, value, argIndex, "formatId",
                    &formatId, NULL) ||
            !njsUtils_getStringOrBufferOption(env, call, value, argIndex,
                    "globalTransactionId", &transactionId,
                    &(*xid)->globalTransactionIdLength) ||
            !njsUtils_getStringOrBufferOption(env, call, value, argIndex,
                    "branchQualifier", &branchQualifier,
                    &(*xid)->branchQualifierLength)) {
        // The structure's own pointers are still NULL from calloc at this point, so freeing the
        // locals here does not lead to a second free when the caller later releases the xid.
        free(transactionId);
        free(branchQualifier);
        return false;
    }
    (*xid)->formatId = formatId;
    (*xid)->globalTransactionId = transactionId;
    (*xid)->branchQualifier = branchQualifier;
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_freeXid()
//   Frees a transaction identifier and its two byte buffers.
//-----------------------------------------------------------------------------
void njsUtils_freeXid(zelXid **xid)
{
    if (*xid) {
        // The casts are for free, which takes a plain void pointer. Both pointers may be NULL,
        // when an option was absent or the reading failed.
        free((void*) (*xid)->globalTransactionId);
        free((void*) (*xid)->branchQualifier);
        free(*xid);
        *xid = NULL;
    }
}


//-----------------------------------------------------------------------------
// njsUtils_addTypeProperties()
//   Sets the type properties of column metadata, attributes and element
// types: baseName (the type number), baseName + "Name" (the type's name)
// and, for object types, baseName + "Class" (the type's JavaScript class,
// whose fully qualified name the caller passes as the Name).
//-----------------------------------------------------------------------------
bool njsUtils_addTypeProperties(napi_env env, napi_value target,
        const char *baseName, uint32_t dbTypeNum, const char *objectTypeName,
        uint32_t objectTypeNameLength, napi_value objectClass)
{
    static const struct {
        uint32_t num;
        const char *name;
    } typeNames[] = {
        { 2001, "VARCHAR2" }, { 2002, "NVARCHAR2" }, { 2003, "CHAR" },
        { 2004, "NCHAR" }, { 2005, "ROWID" }, { 2006, "RAW" },
        { 2007, "BINARY_FLOAT" }, { 2008, "BINARY_DOUBLE" },
        { 2009, "BINARY_INTEGER" }, { 2010, "NUMBER" }, { 2011, "DATE" },
        { 2012, "TIMESTAMP" }, { 2013, "TIMESTAMP WITH TIME ZONE" },
        { 2014, "TIMESTAMP WITH LOCAL TIME ZONE" },
        { 2015, "INTERVAL DAY TO SECOND" },
        { 2016, "INTERVAL YEAR TO MONTH" }, { 2017, "CLOB" },
        { 2018, "NCLOB" }, { 2019, "BLOB" }, { 2020, "BFILE" },
        { 2021, "CURSOR" }, { 2022, "BOOLEAN" }, { 2024, "LONG" },
        { 2025, "LONG RAW" }, { 2027, "JSON" },
    };
    // Stays in force for a number that is not in the table, 2023 or 2026 for example, so an
    // unlisted type still gets a Name property instead of an error.
    const char *typeName = "UNKNOWN";
    uint32_t typeNameLength;
    char propName[100];
    napi_value value;

    // The numbers in the table are distinct, so at most one entry matches and running on after a
    // match changes nothing.
    for (const auto &entry : typeNames) {
        if (entry.num == dbTypeNum)
            typeName = entry.name;
    }
    typeNameLength = (uint32_t) strlen(typeName);
    // An object type takes its name from the caller in place of the table's. It is passed on by
    // length, so it needs no terminator.
    if (dbTypeNum == ZEL_DB_TYPE_OBJECT) {
        typeName = objectTypeName;
        typeNameLength = objectTypeNameLength;
    }
    NJS_CHECK_NAPI(env, napi_create_uint32(env, dbTypeNum, &value))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, target, baseName, value))
    snprintf(propName, sizeof(propName), "%sName", baseName);
    NJS_CHECK_NAPI(env, napi_create_string_utf8(env, typeName,
            typeNameLength, &value))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, target, propName, value))
    if (dbTypeNum == ZEL_DB_TYPE_OBJECT && objectClass) {
        // propName is reused for the second derived name: a baseName of "type" gives "typeName"
        // above and "typeClass" here. Without an objectClass the property is not set at all.
        snprintf(propName, sizeof(propName), "%sClass", baseName);
        NJS_CHECK_NAPI(env, napi_set_named_property(env, target, propName,
                objectClass))
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsUtils_getEitherStringOption()
//   Reads a string option that has two names; giving both is the error
// errNum.
//-----------------------------------------------------------------------------
bool njsUtils_getEitherStringOption(napi_env env, njsAsyncCall *call,
        napi_value options, const char *name, const char *otherName,
        int errNum, char **result, uint32_t *resultLength)
{
    // Both flags must start as false, because the string reader does not clear them when an option
    // is absent.
    bool found = false, otherFound = false, ok;
    uint32_t otherLength = 0;
    char *other = NULL;

    if (!njsUtils_getStringOption(env, call, options, 0, name, result,
            resultLength, &found))
        return false;
    // With the first name absent, the second is read straight into the result. It may be absent as
    // well; that is no error, and the result keeps what it held.
    if (!found)
        return njsUtils_getStringOption(env, call, options, 0, otherName,
                result, resultLength, NULL);
    // The first name was given, so the second is read into a scratch string just to learn whether
    // it is there. This way it cannot replace the value already stored. The scratch copy is freed
    // at once, whether or not the read succeeded.
    ok = njsUtils_getStringOption(env, call, options, 0, otherName, &other,
            &otherLength, &otherFound);
    free(other);
    // With user "a" and username "b" both given, this records errNum, although the result already
    // holds "a". A second option of the wrong type gives its own type error through ok instead.
    if (ok && otherFound)
        return njsAsyncCall_setError(call, errNum);
    return ok;
}


//-----------------------------------------------------------------------------
// njsUtils_getCredentialOptions()
//   Reads user (or username) and password into the call.
//-----------------------------------------------------------------------------
bool njsUtils_getCredentialOptions(napi_env env, njsAsyncCall *call,
        napi_value options)
{
    // The password is not read once the user name has been refused, so the first error is the one
    // reported. Both strings are owned copies in the call, and an option left out keeps what the
    // call already holds.
    return njsUtils_getEitherStringOption(env, call, options, "user",
                    "username", errDblUsername, &call->user,
                    &call->userLength) &&
            njsUtils_getStringOption(env, call, options, 0, "password",
                    &call->password, &call->passwordLength, NULL);
}


//-----------------------------------------------------------------------------
// njsUtils_createVersionString()
//   The five components of a version joined by dots.
//-----------------------------------------------------------------------------
bool njsUtils_createVersionString(napi_env env,
        const zelVersionInfo *versionInfo, napi_value *result)
{
    // Sized for the longest case of five 32-bit integers: 11 characters each with a sign makes 55,
    // plus 4 dots and the terminator makes 60. Components 19, 3, 0, 0, 0 give "19.3.0.0.0".
    char buffer[60];

    snprintf(buffer, sizeof(buffer), "%d.%d.%d.%d.%d", versionInfo->major,
            versionInfo->minor, versionInfo->update, versionInfo->portRelease,
            versionInfo->portUpdate);
    return njsUtils_createString(env, buffer, (uint32_t) strlen(buffer),
            result);
}
