// Errors of the binding layer: the NJS message catalogue, formatting, and
// building JavaScript Error objects from NJS messages and driver errors.
#include <stdio.h>
#include <string.h>

#include "njsModule.h"

// indexed by message number; the NJS code is part of the text and its
// numbers have gaps
static const char * const njsMessageCatalogue[errMaxErrors] = {
    "NJS-000: success",
    "NJS-001: expected callback as last parameter",
    "NJS-002: invalid pool",
    "NJS-003: invalid connection",
    "NJS-004: invalid value for property %s",
    "NJS-005: invalid value for parameter %d",
    "NJS-007: invalid value for \"%s\" in parameter %d",
    "NJS-009: invalid number of parameters",
    "NJS-010: unsupported data type %d in column %u",
    "NJS-011: encountered bind value and type mismatch",
    "NJS-012: encountered invalid bind data type in parameter %d",
    "NJS-013: invalid bind direction",
    "NJS-015: type was not specified for conversion",
    "NJS-016: buffer is too small for OUT binds",
    "NJS-017: concurrent operations on ResultSet are not allowed",
    "NJS-018: invalid ResultSet",
    "NJS-019: ResultSet cannot be returned for non-query statements",
    "NJS-021: invalid type for conversion specified",
    "NJS-022: invalid Lob",
    "NJS-023: concurrent operations on LOB are not allowed",
    "NJS-024: memory allocation failed",
    "NJS-034: data type is unsupported for array bind",
    "NJS-035: maxArraySize is required for IN OUT array bind",
    "NJS-036: given array is of size greater than maxArraySize",
    "NJS-037: invalid data type at array index %d for bind \":%.*s\"",
    "NJS-040: connection request timeout. Request exceeded queueTimeout of %d",
    "NJS-041: cannot convert ResultSet to QueryStream after invoking methods",
    "NJS-042: cannot invoke ResultSet methods after converting to QueryStream",
    "NJS-043: ResultSet already converted to QueryStream",
    "NJS-044: bind object must contain one of the following keys: \"dir\", \"type\", \"maxSize\", or \"val\"",
    "NJS-045: cannot load a node-varentadb binary for Node.js %s",
    "NJS-046: pool alias \"%s\" already exists in the connection pool cache",
    "NJS-047: pool alias \"%s\" not found in connection pool cache",
    "NJS-052: invalid data type at array index %d for bind position %d",
    "NJS-053: an array value was expected",
    "NJS-055: binding by position and name cannot be mixed",
    "NJS-056: maxSize must be specified and not zero for bind position %u",
    "NJS-057: maxSize must be specified and not zero for bind \"%.*s\"",
    "NJS-058: maxSize of %u is too small for value of length %u in row %u",
    "NJS-059: type must be specified for bind position %u",
    "NJS-060: type must be specified for bind \"%.*s\"",
    "NJS-061: invalid subscription",
    "NJS-062: subscription notification callback missing",
    "NJS-063: subscription notification SQL missing",
    "NJS-064: connection pool is closing",
    "NJS-065: connection pool was closed",
    "NJS-066: invalid KIVO document cursor",
    "NJS-067: a pre-built node-varentadb binary was not found for %s",
    "NJS-068: invalid error number %d supplied",
    "NJS-069: node-varentadb %s requires Node.js %s or later",
    "NJS-070: message must be a string, buffer, database object or an object containing a payload property which itself is a string, buffer or database object",
    "NJS-071: cannot convert from element of type \"%.*s\" to JavaScript value",
    "NJS-072: cannot convert from attribute \"%.*s\" of type \"%.*s\" to JavaScript value",
    "NJS-073: cannot convert from JavaScript value to element of type %.*s",
    "NJS-074: cannot convert from JavaScript value to attribute \"%.*s\" of type \"%.*s\"",
    "NJS-075: only one of connectString and connectionString can be used",
    "NJS-076: connection request rejected. Pool queue length queueMax %d reached",
    "NJS-077: Varenta Client library has already been initialized",
    "NJS-078: unsupported data type %u in JSON value",
    "NJS-079: cannot convert from JavaScript value to JSON value",
    "NJS-080: only one of user and username can be used",
    "NJS-081: concurrent operations on a connection are disabled",
    "NJS-082: connection pool is being reconfigured",
    "NJS-083: pool statistics not enabled",
};


//-----------------------------------------------------------------------------
// njsError_formatVa()
//   Formats a catalogue message into a buffer of NJS_MAX_ERROR_MSG_LEN + 1
// bytes; longer output is cut. A number outside the catalogue (0 included)
// formats the "invalid error number" message instead. Always returns false
// so that callers can return its result.
//-----------------------------------------------------------------------------
bool njsError_formatVa(char *buffer, int errNum, va_list args)
{
    if (errNum > 0 && errNum < errMaxErrors) {
        vsnprintf(buffer, NJS_MAX_ERROR_MSG_LEN + 1,
                njsMessageCatalogue[errNum], args);
    } else {
        snprintf(buffer, NJS_MAX_ERROR_MSG_LEN + 1,
                njsMessageCatalogue[errInvalidErrNum], errNum);
    }
    return false;
}


//-----------------------------------------------------------------------------
// njsError_format()
//   Formats a catalogue message into a caller's buffer (see above).
//-----------------------------------------------------------------------------
bool njsError_format(char *buffer, int errNum, ...)
{
    va_list args;

    va_start(args, errNum);
    njsError_formatVa(buffer, errNum, args);
    va_end(args);
    return false;
}


//-----------------------------------------------------------------------------
// njsError_throw()
//   Throws a catalogue message as a JavaScript Error without a code.
//-----------------------------------------------------------------------------
bool njsError_throw(napi_env env, int errNum, ...)
{
    char message[NJS_MAX_ERROR_MSG_LEN + 1];
    va_list args;

    va_start(args, errNum);
    njsError_formatVa(message, errNum, args);
    va_end(args);
    napi_throw_error(env, NULL, message);
    return false;
}


//-----------------------------------------------------------------------------
// njsError_create()
//   Builds the Error that is thrown or used to reject a promise. Only errors
// of the driver carry errorNum and offset.
//-----------------------------------------------------------------------------
bool njsError_create(napi_env env, const zelErrorInfo *info,
        const char *message, napi_value *error)
{
    napi_value jsMessage, value;

    if (info) {
        NJS_CHECK_NAPI(env, napi_create_string_utf8(env, info->message,
                info->messageLength, &jsMessage))
    } else {
        NJS_CHECK_NAPI(env, napi_create_string_utf8(env, message,
                NAPI_AUTO_LENGTH, &jsMessage))
    }
    NJS_CHECK_NAPI(env, napi_create_error(env, NULL, jsMessage, error))
    if (info) {
        NJS_CHECK_NAPI(env, napi_create_int32(env, info->code, &value))
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *error, "errorNum",
                value))
        NJS_CHECK_NAPI(env, napi_create_uint32(env, info->offset, &value))
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *error, "offset",
                value))
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsError_throwDriver()
//   Throws the calling thread's current driver error, for synchronous members
// whose driver call failed on the main thread.
//-----------------------------------------------------------------------------
bool njsError_throwDriver(napi_env env, njsVarentaDb *varentaDb)
{
    zelErrorInfo info = {};
    napi_value error;

    zelContext_getErrorInfo(varentaDb->context, &info);
    if (njsError_create(env, &info, NULL, &error))
        napi_throw(env, error);
    return false;
}


//-----------------------------------------------------------------------------
// njsError_throwLastNodeApi()
//   Follows every failed Node-API call: unless the host already raised an
// exception, throw its last error text. Returns false.
//-----------------------------------------------------------------------------
bool njsError_throwLastNodeApi(napi_env env)
{
    const napi_extended_error_info *errorInfo;
    const char *message = NULL;
    bool isPending;

    // the last error information is reset by the next Node-API call, so it
    // is read before asking whether an exception is pending
    if (napi_get_last_error_info(env, &errorInfo) == napi_ok)
        message = errorInfo->error_message;
    if (napi_is_exception_pending(env, &isPending) != napi_ok || isPending)
        return false;
    napi_throw_error(env, NULL, (message) ? message : "no error message?");
    return false;
}
