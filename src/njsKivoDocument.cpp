// The KivoDocument class: one document of a document store, made by
// KivoDatabase._createDocument or read from a collection. Its key, version,
// timestamps, media type and content are read synchronously.
#include <stdlib.h>
#include <string.h>

#include "njsKivo.h"


//-----------------------------------------------------------------------------
// njsKivoDocument_create()
//   A new KivoDocument that takes over the handle.
//-----------------------------------------------------------------------------
bool njsKivoDocument_create(napi_env env, njsVarentaDb *varentaDb,
        zelKivoDoc **handle, napi_value *result)
{
    njsKivoDocument *doc;

    if (!njsClassSpec_newInstance(env, &njsClassDefKivoDocument,
            varentaDb->jsKivoDocumentConstructor, result, (void**) &doc))
        return false;
    doc->handle = *handle;
    *handle = NULL;
    doc->varentaDb = varentaDb;
    return true;
}


//-----------------------------------------------------------------------------
// njsKivoDocument_fromCall() / njsKivoDocument_arrayFromCall()
//   The results of the members that return documents; each document is
// moved out of the call into its new object.
//-----------------------------------------------------------------------------
bool njsKivoDocument_fromCall(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    if (!call->kivoCall->doc)
        return true;
    return njsKivoDocument_create(env, call->varentaDb, &call->kivoCall->doc,
            result);
}

bool njsKivoDocument_arrayFromCall(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsKivoCall *kivoCall = call->kivoCall;
    napi_value doc;

    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, kivoCall->numDocs,
            result))
    for (uint32_t i = 0; i < kivoCall->numDocs; i++) {
        if (!njsKivoDocument_create(env, call->varentaDb, &kivoCall->docs[i],
                &doc))
            return false;
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, i, doc))
    }
    return true;
}


// the record of the calling document of a member without arguments
static njsKivoDocument *njsKivoDocument_readArgs(napi_env env,
        napi_callback_info info)
{
    napi_value thisArg;
    void *record;

    if (!njsMember_readArgs(env, info, &njsClassDefKivoDocument, 0, NULL,
            &thisArg, &record))
        return NULL;
    return (njsKivoDocument*) record;
}


//-----------------------------------------------------------------------------
// createdOn, key, lastModified, mediaType, version (getters)
//   The attribute as a string, or null when the document has none.
//-----------------------------------------------------------------------------
template <int (*getter)(zelKivoDoc*, const char**, uint32_t*)>
static napi_value njsKivoDocument_getText(napi_env env,
        napi_callback_info info)
{
    njsKivoDocument *doc = njsKivoDocument_readArgs(env, info);
    uint32_t valueLength;
    const char *value;
    napi_value result;

    if (!doc)
        return NULL;
    if (getter(doc->handle, &value, &valueLength) < 0) {
        njsError_throwDriver(env, doc->varentaDb);
        return NULL;
    }
    if (valueLength == 0) {
        if (!njsUtils_createNull(env, &result))
            return NULL;
    } else if (!njsUtils_createString(env, value, valueLength, &result)) {
        return NULL;
    }
    return result;
}


// the record of the calling document and its content
static njsKivoDocument *njsKivoDocument_readContent(napi_env env,
        napi_callback_info info, const char **value, uint32_t *valueLength,
        const char **encoding)
{
    njsKivoDocument *doc = njsKivoDocument_readArgs(env, info);

    if (doc && zelKivoDoc_getContent(doc->handle, value, valueLength,
            encoding) < 0) {
        njsError_throwDriver(env, doc->varentaDb);
        return NULL;
    }
    return doc;
}


//-----------------------------------------------------------------------------
// _getContentAsBuffer()
//   A new Buffer with a copy of the content (empty when there is none).
//-----------------------------------------------------------------------------
static napi_value njsKivoDocument_getContentAsBuffer(napi_env env,
        napi_callback_info info)
{
    const char *value, *encoding;
    uint32_t valueLength;
    napi_value result;

    if (!njsKivoDocument_readContent(env, info, &value, &valueLength,
            &encoding))
        return NULL;
    if (napi_create_buffer_copy(env, valueLength, value, NULL,
            &result) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    return result;
}


//-----------------------------------------------------------------------------
// _getContentAsString()
//   The content decoded as the encoding the driver names: UTF-8 when it
// names none, UTF-16 in the byte order of "UTF-16LE" or "UTF-16BE"
// otherwise. Null when there is no content.
//-----------------------------------------------------------------------------
static bool njsKivoDocument_createUtf16(napi_env env, const char *value,
        uint32_t valueLength, bool bigEndian, napi_value *result)
{
    size_t numUnits = valueLength / 2;
    char16_t *units;
    napi_status status;

    units = (char16_t*) malloc((numUnits + 1) * sizeof(char16_t));
    if (!units)
        return njsError_throw(env, errInsufficientMemory);
    for (size_t i = 0; i < numUnits; i++) {
        const unsigned char *pair = (const unsigned char*) value + 2 * i;
        units[i] = (bigEndian) ? (char16_t) ((pair[0] << 8) | pair[1]) :
                (char16_t) ((pair[1] << 8) | pair[0]);
    }
    status = napi_create_string_utf16(env, units, numUnits, result);
    free(units);
    if (status != napi_ok)
        return njsError_throwLastNodeApi(env);
    return true;
}

static napi_value njsKivoDocument_getContentAsString(napi_env env,
        napi_callback_info info)
{
    const char *value, *encoding;
    uint32_t valueLength;
    napi_value result;
    bool ok;

    if (!njsKivoDocument_readContent(env, info, &value, &valueLength,
            &encoding))
        return NULL;
    if (valueLength == 0)
        ok = njsUtils_createNull(env, &result);
    else if (encoding && strcmp(encoding, "UTF-16LE") == 0)
        ok = njsKivoDocument_createUtf16(env, value, valueLength, false,
                &result);
    else if (encoding && strcmp(encoding, "UTF-16BE") == 0)
        ok = njsKivoDocument_createUtf16(env, value, valueLength, true,
                &result);
    else
        ok = njsUtils_createString(env, value, valueLength, &result);
    return (ok) ? result : NULL;
}


// the finalizer: the record owns one reference to the document
static void njsKivoDocument_finalize(napi_env env, void *record, void *hint)
{
    njsKivoDocument *doc = (njsKivoDocument*) record;

    (void) env;
    (void) hint;
    if (doc->handle)
        zelKivoDoc_release(doc->handle);
    free(doc);
}

#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }
#define NJS_GETTER(name, fn)                                                  \
    { name, NULL, NULL, fn, NULL, NULL, napi_default, NULL }

static const napi_property_descriptor njsKivoDocumentProperties[] = {
    NJS_GETTER("createdOn", njsKivoDocument_getText<zelKivoDoc_getCreatedOn>),
    NJS_METHOD("_getContentAsBuffer", njsKivoDocument_getContentAsBuffer),
    NJS_METHOD("_getContentAsString", njsKivoDocument_getContentAsString),
    NJS_GETTER("key", njsKivoDocument_getText<zelKivoDoc_getKey>),
    NJS_GETTER("lastModified",
            njsKivoDocument_getText<zelKivoDoc_getLastModified>),
    NJS_GETTER("mediaType", njsKivoDocument_getText<zelKivoDoc_getMediaType>),
    NJS_GETTER("version", njsKivoDocument_getText<zelKivoDoc_getVersion>),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

const njsClassSpec njsClassDefKivoDocument = {
    "KivoDocument", sizeof(njsKivoDocument), njsKivoDocument_finalize,
    njsKivoDocumentProperties, NULL, false, NJS_TYPE_TAG(14), 0
};
