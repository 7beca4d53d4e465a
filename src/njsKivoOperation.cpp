// The KivoOperation class: a find operation over one collection, made by
// KivoCollection._find. It holds no driver handle; every method takes the
// operation's options (keys, version, filter, skip, limit, fetch array size
// and hint) and runs one driver operation on the collection.
#include <stdlib.h>

#include "njsKivo.h"

// the smallest client library that takes a fetch array size for finds
#define NJS_KIVO_FETCH_ARRAY_SIZE_MAJOR 19
#define NJS_KIVO_FETCH_ARRAY_SIZE_MINOR 5

// _getDocuments grows its array of documents by this many slots at a time
#define NJS_KIVO_DOCUMENTS_GROWTH 16

// An operation has no closed state to refuse, so this check passes unconditionally. Its real work
// is to put the varentaDb of the collection's database into the call, where
// njsKivoOperation_readOptions needs it for the client version and the default fetch array size.
static bool njsKivoOperation_checkCall(njsAsyncCall *call)
{
    njsKivoOperation *op = (njsKivoOperation*) call->callingObj;

    call->varentaDb = op->coll->db->varentaDb;
    return true;
}

// Used by the work routines, which run off the main thread, so it only follows pointers and makes
// no N-API call. The operation and its collection must both still be alive at that point.
static zelKivoColl *njsKivoOperation_collection(njsAsyncCall *call)
{
    return ((njsKivoOperation*) call->callingObj)->coll->handle;
}


//-----------------------------------------------------------------------------
// njsKivoOperation_create()
//   A new KivoOperation over the collection; its _collection property keeps
// the collection's object alive.
//-----------------------------------------------------------------------------
bool njsKivoOperation_create(napi_env env, njsVarentaDb *varentaDb,
        njsKivoCollection *coll, napi_value jsColl, napi_value *result)
{
    njsKivoOperation *op;

    if (!njsClassSpec_newInstance(env, &njsClassDefKivoOperation,
            varentaDb->jsKivoOperationConstructor, result, (void**) &op))
        return false;
    op->coll = coll;
    // op->coll is a bare pointer that the garbage collector knows nothing about. This property is
    // what stops it from dangling, so a failure to set it makes the whole creation fail.
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "_collection",
            jsColl))
    return true;
}


//-----------------------------------------------------------------------------
// njsKivoOperation_readOptions()
//   Reads the operation's options from the first argument into the call's
// options record, whose texts point into the call's own strings. The fetch
// array size starts at the main object's setting where the client library
// takes one.
//-----------------------------------------------------------------------------
static bool njsKivoOperation_readOptions(napi_env env, njsAsyncCall *call,
        napi_value *args)
{
    njsKivoCall *kivoCall = call->kivoCall;
    zelVersionInfo version;
    zelKivoOperOptions *options;
    napi_value jsOptions = args[0];

    if (!njsUtils_checkArgType(env, args, 0, napi_object))
        return false;
    options = (zelKivoOperOptions*) calloc(1, sizeof(zelKivoOperOptions));
    if (!options)
        return njsError_throw(env, errInsufficientMemory);
    // The call takes hold of the block before the next step that can fail. The returns below
    // therefore free nothing themselves, and the work routines find the options through the call.
    kivoCall->operOptions = options;
    if (zelContext_getClientVersion(call->varentaDb->context, &version) < 0)
        return njsError_throwDriver(env, call->varentaDb);
    // The minor number counts only when the major number equals 19: 18.9 and 19.4 leave the
    // default at the 0 from calloc, while 19.5 and 21.1 take the main object's setting. This has
    // to run before the options are read, so that a fetchArraySize given by the caller replaces
    // the default and not the other way round.
    if (version.major > NJS_KIVO_FETCH_ARRAY_SIZE_MAJOR ||
            (version.major == NJS_KIVO_FETCH_ARRAY_SIZE_MAJOR &&
            version.minor >= NJS_KIVO_FETCH_ARRAY_SIZE_MINOR))
        options->fetchArraySize = call->varentaDb->fetchArraySize;

    // The chain stops at the first option that cannot be read and leaves the rest unread. The
    // numbers go straight into the driver's options, while the texts go into the call's record
    // first and are linked to the options only once all of them have been read.
    if (!njsUtils_getUnsignedIntOption(env, call, jsOptions, 0,
                    "fetchArraySize", &options->fetchArraySize, NULL) ||
            !njsUtils_getUnsignedIntOption(env, call, jsOptions, 0, "limit",
                    &options->limit, NULL) ||
            !njsUtils_getUnsignedIntOption(env, call, jsOptions, 0, "skip",
                    &options->skip, NULL) ||
            !njsUtils_getStringOption(env, call, jsOptions, 0, "filter",
                    &kivoCall->filter, &kivoCall->filterLength, NULL) ||
            !njsUtils_getStringOption(env, call, jsOptions, 0, "version",
                    &kivoCall->version, &kivoCall->versionLength, NULL) ||
            !njsUtils_getStringOption(env, call, jsOptions, 0, "key",
                    &kivoCall->key, &kivoCall->keyLength, NULL) ||
            !njsUtils_getStringListOption(env, call, jsOptions, 0, "keys",
                    &kivoCall->numKeys, &kivoCall->keys,
                    &kivoCall->keyLengths) ||
            !njsUtils_getStringOption(env, call, jsOptions, 0, "hint",
                    &kivoCall->hint, &kivoCall->hintLength, NULL))
        return false;

    // Only pointers and lengths are copied here, so this must come after the reads above, which
    // set them. Nothing may free or replace the call's strings until the driver operation has
    // returned, since the driver reads them through these options on the worker thread.
    options->filter = kivoCall->filter;
    options->filterLength = kivoCall->filterLength;
    options->version = kivoCall->version;
    options->versionLength = kivoCall->versionLength;
    options->key = kivoCall->key;
    options->keyLength = kivoCall->keyLength;
    options->numKeys = kivoCall->numKeys;
    // The key array is shared with the call's record too; the cast only adds const to suit the
    // driver's type.
    options->keys = (const char**) kivoCall->keys;
    options->keyLengths = kivoCall->keyLengths;
    options->hint = kivoCall->hint;
    options->hintLength = kivoCall->hintLength;
    return true;
}

// every method: the call with its options read; replaceOne's forms also
// read the document of their second argument
static napi_value njsKivoOperation_method(napi_env env,
        napi_callback_info info, bool withDocument,
        const char *resourceName, njsAsyncWorkFunc workRoutine,
        njsAsyncAfterWorkFunc afterWorkRoutine)
{
    njsAsyncCall *call;
    napi_value args[2];
    bool ok;

    // The argument count is 2 only for the forms that take a document, so args[1] must not be
    // touched unless withDocument is set. When no call could be made there is nothing to finish,
    // hence the direct return.
    if (!njsKivoCall_create(env, info, &njsClassDefKivoOperation,
            (withDocument) ? 2 : 1, njsKivoOperation_checkCall, args, &call))
        return NULL;
    ok = njsKivoOperation_readOptions(env, call, args);
    // The document is made with the database handle, reached through the operation's collection,
    // and goes into kivoCall->doc, where both replaceOne work routines pick it up. It is not read
    // at all when the options have already failed.
    if (ok && withDocument) {
        njsKivoOperation *op = (njsKivoOperation*) call->callingObj;
        ok = njsKivoCall_readDocument(env, call, op->coll->db->handle,
                args[1], &call->kivoCall->doc);
    }
    // A failed read does not return early: ok is handed on, so that the call made above is ended
    // in one place whether or not its arguments were good.
    return njsAsyncCall_finishArgs(call, env, ok, resourceName, workRoutine,
            afterWorkRoutine);
}

// { count } of _count and _remove; counts are exact up to 2^53
static bool njsKivoOperation_countAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    napi_value count;

    NJS_CHECK_NAPI(env, napi_create_double(env,
            (double) call->kivoCall->count, &count))
    return njsKivo_createResult(env, "count", count, result);
}


//-----------------------------------------------------------------------------
// _count(options), _remove(options)
//-----------------------------------------------------------------------------
static bool njsKivoOperation_countWork(njsAsyncCall *call)
{
    // The count goes into the call's record because the work routine cannot create JavaScript
    // values. njsKivoOperation_countAfterWork turns it into the result back on the main thread,
    // and the other work routines here hand over their results in the same way.
    if (zelKivoColl_getDocCount(njsKivoOperation_collection(call),
            call->kivoCall->operOptions, call->kivoCall->flags,
            &call->kivoCall->count) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsKivoOperation_count(napi_env env,
        napi_callback_info info)
{
    return njsKivoOperation_method(env, info, false, "Count",
            njsKivoOperation_countWork, njsKivoOperation_countAfterWork);
}

static bool njsKivoOperation_removeWork(njsAsyncCall *call)
{
    // Fills the same count field as njsKivoOperation_countWork, here with the number of documents
    // removed, which lets both methods share one after-work routine.
    if (zelKivoColl_remove(njsKivoOperation_collection(call),
            call->kivoCall->operOptions, call->kivoCall->flags,
            &call->kivoCall->count) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsKivoOperation_remove(napi_env env,
        napi_callback_info info)
{
    return njsKivoOperation_method(env, info, false, "Remove",
            njsKivoOperation_removeWork, njsKivoOperation_countAfterWork);
}


//-----------------------------------------------------------------------------
// _getCursor(options)
//   A new KivoDocCursor whose _operation property keeps this operation (and
// so its collection) alive.
//-----------------------------------------------------------------------------
static bool njsKivoOperation_getCursorWork(njsAsyncCall *call)
{
    // The cursor is left open in the call's record for the after-work routine, unlike in
    // njsKivoOperation_getDocumentsWork, which reads its cursor to the end before returning.
    if (zelKivoColl_find(njsKivoOperation_collection(call),
            call->kivoCall->operOptions, call->kivoCall->flags,
            &call->kivoCall->docCursor) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsKivoOperation_getCursorAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    napi_value jsOperation;

    // The operation's object is fetched through the reference held by the call, because the
    // napi_value handles of the original method call are no longer valid once that call has
    // returned.
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, call->jsCallingObjRef,
            &jsOperation))
    return njsKivoDocCursor_create(env, call->varentaDb, jsOperation,
            &call->kivoCall->docCursor, result);
}

static napi_value njsKivoOperation_getCursor(napi_env env,
        napi_callback_info info)
{
    return njsKivoOperation_method(env, info, false, "GetCursor",
            njsKivoOperation_getCursorWork,
            njsKivoOperation_getCursorAfterWork);
}


//-----------------------------------------------------------------------------
// _getDocuments(options)
//   Every matching document, read through a cursor that is released with
// the call.
//-----------------------------------------------------------------------------
static bool njsKivoOperation_getDocumentsWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;
    // The capacity is needed only while the loop runs, so it stays local; the array and its count
    // live in the call's record. Both counts have to start at 0, so that the first document
    // triggers the first allocation.
    uint32_t numAllocated = 0;
    zelKivoDoc **docs, *doc;

    if (zelKivoColl_find(njsKivoOperation_collection(call),
            kivoCall->operOptions, kivoCall->flags,
            &kivoCall->docCursor) < 0)
        return njsAsyncCall_setErrorDriver(call);
    while (true) {
        if (zelKivoDocCursor_getNext(kivoCall->docCursor, 0, &doc) < 0)
            return njsAsyncCall_setErrorDriver(call);
        // A null document with a successful return marks the end of the cursor. When nothing
        // matches, this happens on the first pass and no array is ever allocated.
        if (!doc)
            return true;
        // The array is full when the two counts meet. With 16 documents stored in 16 slots, the
        // 17th brings an array of 32: the 16 pointers are copied, the old array is freed, and the
        // new document goes into slot 16.
        if (kivoCall->numDocs == numAllocated) {
            docs = (zelKivoDoc**) calloc(numAllocated +
                    NJS_KIVO_DOCUMENTS_GROWTH, sizeof(zelKivoDoc*));
            if (!docs) {
                // This document is not in the array yet, so nothing else would release it. Those
                // already stored stay with the call, as does the old array, which has not been
                // touched at this point.
                zelKivoDoc_release(doc);
                return njsAsyncCall_setError(call, errInsufficientMemory);
            }
            for (uint32_t i = 0; i < kivoCall->numDocs; i++)
                docs[i] = kivoCall->docs[i];
            // Frees the old array alone. The documents it pointed to now belong to the new array
            // and must not be released here.
            free(kivoCall->docs);
            kivoCall->docs = docs;
            numAllocated += NJS_KIVO_DOCUMENTS_GROWTH;
        }
        kivoCall->docs[kivoCall->numDocs++] = doc;
    }
}

static napi_value njsKivoOperation_getDocuments(napi_env env,
        napi_callback_info info)
{
    return njsKivoOperation_method(env, info, false, "GetDocuments",
            njsKivoOperation_getDocumentsWork,
            njsKivoDocument_arrayFromCall);
}


//-----------------------------------------------------------------------------
// _getOne(options)
//   Resolves to undefined when nothing matched.
//-----------------------------------------------------------------------------
static bool njsKivoOperation_getOneWork(njsAsyncCall *call)
{
    // Finding nothing is not an error for the driver call; the routine still returns true and
    // njsKivoDocument_fromCall deals with the missing document.
    if (zelKivoColl_findOne(njsKivoOperation_collection(call),
            call->kivoCall->operOptions, call->kivoCall->flags,
            &call->kivoCall->doc) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsKivoOperation_getOne(napi_env env,
        napi_callback_info info)
{
    return njsKivoOperation_method(env, info, false, "GetOne",
            njsKivoOperation_getOneWork, njsKivoDocument_fromCall);
}


//-----------------------------------------------------------------------------
// _replaceOne(options, document), _replaceOneAndGet(options, document)
//   The AndGet form resolves to the stored document, or undefined when the
// database returned none.
//-----------------------------------------------------------------------------
static bool njsKivoOperation_replaceOneWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;

    // The last argument is NULL because this form does not want the stored document back; only the
    // replaced flag is kept for the after-work routine.
    if (zelKivoColl_replaceOne(njsKivoOperation_collection(call),
            kivoCall->operOptions, kivoCall->doc, kivoCall->flags,
            &kivoCall->replaced, NULL) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsKivoOperation_replaceOneAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    napi_value replaced;

    // The driver's flag is an integer, so it is compared with 0 to give a real boolean. The result
    // object is built only if creating that boolean succeeded.
    return njsUtils_createBool(env, call->kivoCall->replaced != 0,
                    &replaced) &&
            njsKivo_createResult(env, "replaced", replaced, result);
}

static napi_value njsKivoOperation_replaceOne(napi_env env,
        napi_callback_info info)
{
    return njsKivoOperation_method(env, info, true, "ReplaceOne",
            njsKivoOperation_replaceOneWork,
            njsKivoOperation_replaceOneAfterWork);
}

static bool njsKivoOperation_replaceOneAndGetWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;
    // Starts as NULL so that kivoCall->doc ends up null, and not undefined memory, if the driver
    // succeeds without setting a document.
    zelKivoDoc *resultDoc = NULL;

    if (zelKivoColl_replaceOne(njsKivoOperation_collection(call),
            kivoCall->operOptions, kivoCall->doc, kivoCall->flags,
            &kivoCall->replaced, &resultDoc) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // The input document has served its purpose and is released before its slot is reused for the
    // result, since overwriting the pointer first would leak it. On a driver failure neither line
    // runs, and the call still holds the input document.
    zelKivoDoc_release(kivoCall->doc);
    kivoCall->doc = resultDoc;
    return true;
}

static napi_value njsKivoOperation_replaceOneAndGet(napi_env env,
        napi_callback_info info)
{
    return njsKivoOperation_method(env, info, true, "ReplaceOneAndGet",
            njsKivoOperation_replaceOneAndGetWork,
            njsKivoDocument_fromCall);
}


// the record owns nothing but itself
static void njsKivoOperation_finalize(napi_env env, void *record, void *hint)
{
    (void) env;
    (void) hint;
    // The collection pointer in the record is borrowed and must not be released here; the
    // _collection property goes away with the JavaScript object.
    free(record);
}

// napi_default makes the method neither writable, enumerable nor configurable, so scripts cannot
// replace it on the prototype by assignment.
#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }

// The class definition carries no count of these entries, so the all-NULL one has to stay last;
// new methods go above it.
static const napi_property_descriptor njsKivoOperationProperties[] = {
    NJS_METHOD("_count", njsKivoOperation_count),
    NJS_METHOD("_getCursor", njsKivoOperation_getCursor),
    NJS_METHOD("_getDocuments", njsKivoOperation_getDocuments),
    NJS_METHOD("_getOne", njsKivoOperation_getOne),
    NJS_METHOD("_remove", njsKivoOperation_remove),
    NJS_METHOD("_replaceOne", njsKivoOperation_replaceOne),
    NJS_METHOD("_replaceOneAndGet", njsKivoOperation_replaceOneAndGet),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// The record size and the finalizer belong together: njsKivoOperation_finalize ends in free(), so
// the record must come from the malloc family.
const njsClassSpec njsClassDefKivoOperation = {
    "KivoOperation", sizeof(njsKivoOperation), njsKivoOperation_finalize,
    njsKivoOperationProperties, NULL, false, NJS_TYPE_TAG(15), 0
};
