// The slots of document-store calls and the argument readers the store's
// classes share: documents given as KivoDocument objects or Buffers, and the
// hint of the insert and save forms that return the stored document.
#include <stdlib.h>

#include "njsKivo.h"


//-----------------------------------------------------------------------------
// njsKivoCall_create()
//   Creates the call and its document-store slots. The commit flag is taken
// from the autoCommit setting now, on the main thread, so that a later
// change of the setting does not reach a call already made.
//-----------------------------------------------------------------------------
bool njsKivoCall_create(napi_env env, napi_callback_info info,
        const njsClassSpec *classSpec, size_t numArgs,
        njsAsyncCheckFunc check, napi_value *args, njsAsyncCall **call)
{
    njsAsyncCall *tempCall;

    if (!njsAsyncCall_create(env, info, classSpec, numArgs, check, args,
            &tempCall))
        return false;
    tempCall->kivoCall = (njsKivoCall*) calloc(1, sizeof(njsKivoCall));
    if (!tempCall->kivoCall) {
        njsAsyncCall_setError(tempCall, errInsufficientMemory);
        return njsAsyncCall_reportError(tempCall, env);
    }
    if (tempCall->varentaDb->autoCommit)
        tempCall->kivoCall->flags = ZEL_KIVO_FLAGS_ATOMIC_COMMIT;
    *call = tempCall;
    return true;
}


//-----------------------------------------------------------------------------
// njsKivoCall_free()
//   Frees the owned texts and releases every driver handle the call still
// holds.
//-----------------------------------------------------------------------------
void njsKivoCall_free(njsKivoCall *kivoCall)
{
    if (!kivoCall)
        return;
    njsUtils_freeString(&kivoCall->name, &kivoCall->nameLength);
    njsUtils_freeString(&kivoCall->metaData, &kivoCall->metaDataLength);
    njsUtils_freeString(&kivoCall->startsWith, &kivoCall->startsWithLength);
    njsUtils_freeString(&kivoCall->indexSpec, &kivoCall->indexSpecLength);
    njsUtils_freeString(&kivoCall->key, &kivoCall->keyLength);
    njsUtils_freeString(&kivoCall->filter, &kivoCall->filterLength);
    njsUtils_freeString(&kivoCall->version, &kivoCall->versionLength);
    njsUtils_freeString(&kivoCall->hint, &kivoCall->hintLength);
    if (kivoCall->keys) {
        for (uint32_t i = 0; i < kivoCall->numKeys; i++)
            free(kivoCall->keys[i]);
        free(kivoCall->keys);
    }
    free(kivoCall->keyLengths);
    free(kivoCall->operOptions);
    if (kivoCall->namesDb)
        zelKivoDb_freeCollectionNames(kivoCall->namesDb,
                &kivoCall->collNames);
    if (kivoCall->coll)
        zelKivoColl_release(kivoCall->coll);
    if (kivoCall->doc)
        zelKivoDoc_release(kivoCall->doc);
    if (kivoCall->docCursor)
        zelKivoDocCursor_release(kivoCall->docCursor);
    if (kivoCall->docs) {
        for (uint32_t i = 0; i < kivoCall->numDocs; i++) {
            if (kivoCall->docs[i])
                zelKivoDoc_release(kivoCall->docs[i]);
        }
        free(kivoCall->docs);
    }
    free(kivoCall);
}


//-----------------------------------------------------------------------------
// njsKivoCall_readDocument()
//   A KivoDocument lends its driver document with one more reference, so
// that it stays usable after the call; a Buffer becomes a new document of
// the store with neither key nor media type. Any other value fails with the
// host's error.
//-----------------------------------------------------------------------------
bool njsKivoCall_readDocument(napi_env env, njsAsyncCall *call,
        zelKivoDb *db, napi_value value, zelKivoDoc **slot)
{
    napi_value constructor;
    njsKivoDocument *doc;
    bool isDocument;
    size_t length;
    void *data;

    NJS_CHECK_NAPI(env, napi_get_reference_value(env,
            call->varentaDb->jsKivoDocumentConstructor, &constructor))
    NJS_CHECK_NAPI(env, napi_instanceof(env, value, constructor,
            &isDocument))
    if (isDocument) {
        if (!njsClassSpec_unwrap(env, &njsClassDefKivoDocument, value,
                (void**) &doc))
            return false;
        if (zelKivoDoc_addRef(doc->handle) < 0)
            return njsAsyncCall_setErrorDriver(call);
        *slot = doc->handle;
        return true;
    }
    NJS_CHECK_NAPI(env, napi_get_buffer_info(env, value, &data, &length))
    if (length > UINT32_MAX)
        return njsError_throw(env, errInvalidParameterValue, 1);
    if (zelKivoDb_createDocument(db, NULL, 0, (const char*) data,
            (uint32_t) length, NULL, 0, 0, slot) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// njsKivoCall_readHint()
//   A non-empty hint gets an options record holding only the hint; without
// one the driver is given no options.
//-----------------------------------------------------------------------------
bool njsKivoCall_readHint(napi_env env, njsAsyncCall *call,
        napi_value *args, int argIndex)
{
    njsKivoCall *kivoCall = call->kivoCall;

    if (!njsUtils_checkArgType(env, args, argIndex, napi_object) ||
            !njsUtils_getStringOption(env, call, args[argIndex], argIndex,
                    "hint", &kivoCall->hint, &kivoCall->hintLength, NULL))
        return false;
    if (kivoCall->hintLength == 0)
        return true;
    kivoCall->operOptions = (zelKivoOperOptions*) calloc(1,
            sizeof(zelKivoOperOptions));
    if (!kivoCall->operOptions)
        return njsError_throw(env, errInsufficientMemory);
    kivoCall->operOptions->hint = kivoCall->hint;
    kivoCall->operOptions->hintLength = kivoCall->hintLength;
    return true;
}


//-----------------------------------------------------------------------------
// njsKivo_createResult()
//   The result of drop, dropIndex, count, remove and replaceOne: a plain
// object whose one property is set by assignment.
//-----------------------------------------------------------------------------
bool njsKivo_createResult(napi_env env, const char *name, napi_value value,
        napi_value *result)
{
    NJS_CHECK_NAPI(env, napi_create_object(env, result))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, name, value))
    return true;
}
