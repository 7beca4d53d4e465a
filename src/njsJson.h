// njsJson.h - JavaScript values and JSON node trees (njsJson.cpp): binds of
// type JSON store a converted value into their element's JSON value;
// fetched and out values become plain JavaScript values.
#ifndef NJS_JSON_H
#define NJS_JSON_H

#include "njsModule.h"

// Converts a JavaScript value into a node tree and stores it in json. A
// value that has no JSON form sets NJS-079 on the call.
bool njsJson_fromValue(njsAsyncCall *call, napi_env env, napi_value value,
        zelJson *json);

// The same for any holder of a JSON value: store (a driver setter, whose
// failure becomes the call's driver error) receives the converted tree,
// which lives until it returns.
bool njsJson_storeValue(njsAsyncCall *call, napi_env env, napi_value value,
        int (*store)(void *target, zelJsonNode *topNode), void *target);

// The value json holds as a JavaScript value; a node of a type JavaScript
// has no form for throws NJS-078.
bool njsJson_toValue(njsAsyncCall *call, napi_env env, zelJson *json,
        napi_value *result);

#endif // NJS_JSON_H
