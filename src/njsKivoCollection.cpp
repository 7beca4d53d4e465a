// The KivoCollection class: one open collection of a document store, made by
// KivoDatabase._createCollection or _openCollection. Its methods insert and
// save documents, manage indexes, drop and truncate the collection and start
// find operations.
#include <stdlib.h>

#include "njsKivo.h"

// the collection's methods check nothing: the driver refuses a collection
// whose connection was closed
static bool njsKivoCollection_checkCall(njsAsyncCall *call)
{
    njsKivoCollection *coll = (njsKivoCollection*) call->callingObj;

    // njsKivoCall_create reads autoCommit through varentaDb straight after creating the call, so
    // this check has to set it.
    call->varentaDb = coll->db->varentaDb;
    return true;
}

// Common start of the asynchronous methods: it ties this class and its check to the call. args
// must have room for numArgs values. After false the methods have no call to finish and return
// NULL.
static bool njsKivoCollection_createCall(napi_env env,
        napi_callback_info info, size_t numArgs, napi_value *args,
        njsAsyncCall **call)
{
    return njsKivoCall_create(env, info, &njsClassDefKivoCollection, numArgs,
            njsKivoCollection_checkCall, args, call);
}

static njsKivoCollection *njsKivoCollection_of(njsAsyncCall *call)
{
    return (njsKivoCollection*) call->callingObj;
}

// the methods without arguments: _drop, _getDataGuide, _truncate
template <njsAsyncWorkFunc workRoutine, njsAsyncAfterWorkFunc afterWorkRoutine,
        const char *resourceName>
static napi_value njsKivoCollection_noArgMethod(napi_env env,
        napi_callback_info info)
{
    // The routines and the name are template arguments, so each method gets its own callback with
    // the plain Node-API signature. There are no arguments to read that could fail, hence the
    // constant true below.
    njsAsyncCall *call;

    if (!njsKivoCollection_createCall(env, info, 0, NULL, &call))
        return NULL;
    return njsAsyncCall_finishArgs(call, env, true, resourceName,
            workRoutine, afterWorkRoutine);
}


//-----------------------------------------------------------------------------
// njsKivoCollection_create()
//   A new KivoCollection that takes over the handle; its _database property
// keeps the store's object alive for as long as the collection lives.
//-----------------------------------------------------------------------------
bool njsKivoCollection_create(napi_env env, njsAsyncCall *call,
        njsKivoDatabase *db, napi_value jsDb, zelKivoColl **handle,
        napi_value *result)
{
    njsKivoCollection *coll;

    if (!njsClassSpec_newInstance(env, &njsClassDefKivoCollection,
            call->varentaDb->jsKivoCollectionConstructor, result,
            (void**) &coll))
        return false;
    // From here the new object's finalizer releases the handle, even if setting _database below
    // fails. The caller's pointer is cleared so that the same reference is not released twice, for
    // instance by njsKivoCall_free. If the instance could not be made, the handle stays with the
    // caller.
    coll->handle = *handle;
    *handle = NULL;
    coll->db = db;
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "_database",
            jsDb))
    return true;
}


//-----------------------------------------------------------------------------
// results shared by several methods
//-----------------------------------------------------------------------------
// { dropped } of _drop and _dropIndex
static bool njsKivoCollection_droppedAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    // The left operand fills dropped before the right one uses it, and && skips the object after a
    // failure. A driver value of 0 gives { dropped: false }.
    napi_value dropped;

    return njsUtils_createBool(env, call->kivoCall->dropped != 0, &dropped) &&
            njsKivo_createResult(env, "dropped", dropped, result);
}


//-----------------------------------------------------------------------------
// _createIndex(indexSpec)
//-----------------------------------------------------------------------------
static bool njsKivoCollection_createIndexWork(njsAsyncCall *call)
{
    // Work routines receive no napi_env, so they use what the argument phase left in kivoCall. The
    // index text belongs to the call and lasts until njsKivoCall_free.
    njsKivoCall *kivoCall = call->kivoCall;

    if (zelKivoColl_createIndex(njsKivoCollection_of(call)->handle,
            kivoCall->indexSpec, kivoCall->indexSpecLength,
            kivoCall->flags) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsKivoCollection_createIndex(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value indexSpec;

    if (!njsKivoCollection_createCall(env, info, 1, &indexSpec, &call))
        return NULL;
    // The outcome of reading the argument is passed on even when it is false: the call already
    // exists, and returning early would leave it unfinished. No after-work routine is given, as
    // the driver call yields nothing to hand back.
    return njsAsyncCall_finishArgs(call, env,
            njsUtils_getStringArg(env, &indexSpec, 0,
                    &call->kivoCall->indexSpec,
                    &call->kivoCall->indexSpecLength),
            "CreateIndex", njsKivoCollection_createIndexWork, NULL);
}


//-----------------------------------------------------------------------------
// _drop()
//-----------------------------------------------------------------------------
static bool njsKivoCollection_dropWork(njsAsyncCall *call)
{
    // The driver writes its answer into the call's dropped slot, zero until then, where
    // njsKivoCollection_droppedAfterWork reads it.
    if (zelKivoColl_drop(njsKivoCollection_of(call)->handle,
            call->kivoCall->flags, &call->kivoCall->dropped) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// _dropIndex(name, options)
//   options.force drops the index by force.
//-----------------------------------------------------------------------------
static bool njsKivoCollection_dropIndexWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;

    if (zelKivoColl_dropIndex(njsKivoCollection_of(call)->handle,
            kivoCall->name, kivoCall->nameLength, kivoCall->flags,
            &kivoCall->dropped) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsKivoCollection_readDropIndexArgs(napi_env env,
        njsAsyncCall *call, napi_value *args)
{
    njsKivoCall *kivoCall = call->kivoCall;
    bool force = false;

    if (!njsUtils_getStringArg(env, args, 0, &kivoCall->name,
                    &kivoCall->nameLength) ||
            !njsUtils_checkArgType(env, args, 1, napi_object) ||
            !njsUtils_getBoolOption(env, call, args[1], 1, "force", &force,
                    NULL))
        return false;
    // Added with |= because flags may already hold the commit bit from njsKivoCall_create, which
    // an assignment would lose. With autoCommit on and force true, both bits reach the driver.
    if (force)
        kivoCall->flags |= ZEL_KIVO_FLAGS_INDEX_DROP_FORCE;
    return true;
}

static napi_value njsKivoCollection_dropIndex(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];

    if (!njsKivoCollection_createCall(env, info, 2, args, &call))
        return NULL;
    return njsAsyncCall_finishArgs(call, env,
            njsKivoCollection_readDropIndexArgs(env, call, args), "DropIndex",
            njsKivoCollection_dropIndexWork,
            njsKivoCollection_droppedAfterWork);
}


//-----------------------------------------------------------------------------
// _getDataGuide()
//   Resolves to undefined when the collection has no data guide.
//-----------------------------------------------------------------------------
static bool njsKivoCollection_getDataGuideWork(njsAsyncCall *call)
{
    // The guide arrives in the doc slot, so njsKivoDocument_fromCall can deliver it just as it
    // does for the AndGet writes. A slot left NULL is what becomes undefined.
    if (zelKivoColl_getDataGuide(njsKivoCollection_of(call)->handle,
            call->kivoCall->flags, &call->kivoCall->doc) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// _insertOne(document), _save(document), _insertOneAndGet(document,
// options), _saveAndGet(document, options)
//   The AndGet forms put the stored document in place of the given one;
// their options carry only a hint.
//-----------------------------------------------------------------------------
typedef int (*njsKivoWriteFunc)(zelKivoColl *coll, zelKivoDoc *doc,
        const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **resultDoc);

// Instantiated with the driver's insert and save functions, which share one signature. The last
// NULL asks for no stored document back; the given one stays in the doc slot until
// njsKivoCall_free releases it.
template <njsKivoWriteFunc write>
static bool njsKivoCollection_writeWork(njsAsyncCall *call)
{
    if (write(njsKivoCollection_of(call)->handle, call->kivoCall->doc, NULL,
            call->kivoCall->flags, NULL) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// The stored document takes over the doc slot, where njsKivoDocument_fromCall looks for it. On
// failure the swap is not reached, so the slot still holds the given document, to be released with
// the call.
template <njsKivoWriteFunc write>
static bool njsKivoCollection_writeAndGetWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;
    zelKivoDoc *resultDoc = NULL;

    if (write(njsKivoCollection_of(call)->handle, kivoCall->doc,
            kivoCall->operOptions, kivoCall->flags, &resultDoc) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Gives up only the call's reference: a KivoDocument passed in keeps its own, since
    // njsKivoCall_readDocument added one. Without this the reference would leak, because the next
    // line overwrites the call's pointer to it.
    zelKivoDoc_release(kivoCall->doc);
    kivoCall->doc = resultDoc;
    return true;
}

// A Buffer needs a store to create its document in: the one this collection came from. The
// reference lands in the doc slot and so belongs to the call.
static bool njsKivoCollection_readDocument(napi_env env, njsAsyncCall *call,
        napi_value value)
{
    return njsKivoCall_readDocument(env, call,
            njsKivoCollection_of(call)->db->handle, value,
            &call->kivoCall->doc);
}

// Serves _insertOne and _save, which differ only in driver function and resource name. The
// document is read before the work starts, since unwrapping a KivoDocument or reading a Buffer
// needs napi_env.
template <njsKivoWriteFunc write, const char *resourceName>
static napi_value njsKivoCollection_write(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value document;

    if (!njsKivoCollection_createCall(env, info, 1, &document, &call))
        return NULL;
    return njsAsyncCall_finishArgs(call, env,
            njsKivoCollection_readDocument(env, call, document),
            resourceName, njsKivoCollection_writeWork<write>, NULL);
}

template <njsKivoWriteFunc write, const char *resourceName>
static napi_value njsKivoCollection_writeAndGet(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];
    bool ok;

    if (!njsKivoCollection_createCall(env, info, 2, args, &call))
        return NULL;
    // The hint is read first, so if both arguments are bad the error concerns the options. With an
    // empty hint operOptions stays NULL, and the work routine passes that on.
    ok = njsKivoCall_readHint(env, call, args, 1) &&
            njsKivoCollection_readDocument(env, call, args[0]);
    return njsAsyncCall_finishArgs(call, env, ok, resourceName,
            njsKivoCollection_writeAndGetWork<write>,
            njsKivoDocument_fromCall);
}


//-----------------------------------------------------------------------------
// _insertMany(documents), _insertManyAndGet(documents, options)
//   An empty array reaches the driver, which refuses it. The AndGet form
// puts each stored document in place of the one given at its position.
//-----------------------------------------------------------------------------
static bool njsKivoCollection_insertManyWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;

    if (zelKivoColl_insertManyWithOptions(njsKivoCollection_of(call)->handle,
            kivoCall->numDocs, kivoCall->docs, NULL, kivoCall->flags,
            NULL) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// The results need an array of their own, because docs is input to the same driver call. With two
// documents, docs[0] and docs[1] are released and replaced by resultDocs[0] and resultDocs[1],
// which njsKivoDocument_arrayFromCall then turns into objects.
static bool njsKivoCollection_insertManyAndGetWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;
    zelKivoDoc **resultDocs;

    // one slot more, so that an empty array still gets an allocation
    resultDocs = (zelKivoDoc**) calloc(kivoCall->numDocs + 1,
            sizeof(zelKivoDoc*));
    if (!resultDocs)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    if (zelKivoColl_insertManyWithOptions(njsKivoCollection_of(call)->handle,
            kivoCall->numDocs, kivoCall->docs, kivoCall->operOptions,
            kivoCall->flags, resultDocs) < 0) {
        free(resultDocs);
        return njsAsyncCall_setErrorDriver(call);
    }
    for (uint32_t i = 0; i < kivoCall->numDocs; i++) {
        zelKivoDoc_release(kivoCall->docs[i]);
        kivoCall->docs[i] = resultDocs[i];
    }
    // Frees the array alone: its references now belong to docs, and numDocs is unchanged, so
    // njsKivoCall_free covers them.
    free(resultDocs);
    return true;
}

// reads the documents of the array, in order, stopping at the first failure
static bool njsKivoCollection_readDocuments(napi_env env, njsAsyncCall *call,
        napi_value documents)
{
    njsKivoCall *kivoCall = call->kivoCall;
    napi_value element;
    uint32_t length;

    NJS_CHECK_NAPI(env, napi_get_array_length(env, documents, &length))
    kivoCall->docs = (zelKivoDoc**) calloc(length + 1, sizeof(zelKivoDoc*));
    if (!kivoCall->docs)
        return njsError_throw(env, errInsufficientMemory);
    // Set once docs exists and before the first element is read. If reading stops at the second of
    // three elements, njsKivoCall_free still walks all three slots, releases the first document
    // and skips slots that are NULL.
    kivoCall->numDocs = length;
    for (uint32_t i = 0; i < length; i++) {
        NJS_CHECK_NAPI(env, napi_get_element(env, documents, i, &element))
        if (!njsKivoCall_readDocument(env, call,
                njsKivoCollection_of(call)->db->handle, element,
                &kivoCall->docs[i]))
            return false;
    }
    return true;
}

static napi_value njsKivoCollection_insertMany(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value documents;

    if (!njsKivoCollection_createCall(env, info, 1, &documents, &call))
        return NULL;
    return njsAsyncCall_finishArgs(call, env,
            njsKivoCollection_readDocuments(env, call, documents),
            "InsertMany", njsKivoCollection_insertManyWork, NULL);
}

static napi_value njsKivoCollection_insertManyAndGet(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];
    bool ok;

    if (!njsKivoCollection_createCall(env, info, 2, args, &call))
        return NULL;
    // Here the documents come before the hint, so a bad element is reported ahead of bad options,
    // the reverse of the single-document form. If the hint then fails, the references already
    // taken stay in docs and are released with the call.
    ok = njsKivoCollection_readDocuments(env, call, args[0]) &&
            njsKivoCall_readHint(env, call, args, 1);
    return njsAsyncCall_finishArgs(call, env, ok, "InsertManyAndGet",
            njsKivoCollection_insertManyAndGetWork,
            njsKivoDocument_arrayFromCall);
}


//-----------------------------------------------------------------------------
// _truncate()
//-----------------------------------------------------------------------------
static bool njsKivoCollection_truncateWork(njsAsyncCall *call)
{
    // This driver call takes no flags, so the call's commit bit is not passed along.
    if (zelKivoColl_truncate(njsKivoCollection_of(call)->handle) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// _find()
//   A new KivoOperation over this collection; nothing reaches the database
// until one of the operation's methods runs.
//-----------------------------------------------------------------------------
static napi_value njsKivoCollection_find(napi_env env,
        napi_callback_info info)
{
    // Runs synchronously and creates no asynchronous call. thisArg is the JavaScript object that
    // owns coll; the operation needs it as well as the bare pointer, to keep that record from
    // being collected.
    njsKivoCollection *coll;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefKivoCollection, 0, NULL,
            &thisArg, (void**) &coll) ||
            !njsKivoOperation_create(env, coll->db->varentaDb, coll, thisArg,
                    &result))
        return NULL;
    return result;
}


//-----------------------------------------------------------------------------
// _metaData, name (getters)
//-----------------------------------------------------------------------------
template <int (*getter)(zelKivoColl*, const char**, uint32_t*)>
static napi_value njsKivoCollection_getText(napi_env env,
        napi_callback_info info)
{
    // One body serves both properties, with the driver function as template argument. It runs
    // directly on the JavaScript thread, so a driver error is thrown at once instead of being set
    // on a call.
    njsKivoCollection *coll;
    napi_value thisArg, result;
    uint32_t valueLength;
    const char *value;

    if (!njsMember_readArgs(env, info, &njsClassDefKivoCollection, 0, NULL,
            &thisArg, (void**) &coll))
        return NULL;
    if (getter(coll->handle, &value, &valueLength) < 0) {
        njsError_throwDriver(env, coll->db->varentaDb);
        return NULL;
    }
    if (!njsUtils_createString(env, value, valueLength, &result))
        return NULL;
    return result;
}


// the finalizer: the record owns one reference to the collection
static void njsKivoCollection_finalize(napi_env env, void *record,
        void *hint)
{
    // The db field is not followed here: if the store's object became unreachable together with
    // this one, its record may already be gone, as finalizers run in no fixed order.
    njsKivoCollection *coll = (njsKivoCollection*) record;

    (void) env;
    (void) hint;
    if (coll->handle)
        zelKivoColl_release(coll->handle);
    free(coll);
}

// Named arrays, because a string literal cannot be a template argument; static storage gives each
// one an address that can.
static constexpr char resourceDrop[] = "Drop";
static constexpr char resourceGetDataGuide[] = "GetDataGuide";
static constexpr char resourceTruncate[] = "Truncate";
static constexpr char resourceInsertOne[] = "InsertOne";
static constexpr char resourceInsertOneAndGet[] = "InsertOneAndGet";
static constexpr char resourceSave[] = "Save";
static constexpr char resourceSaveAndGet[] = "SaveAndGet";

// Both macros leave the attributes at napi_default, which makes a property neither writable,
// enumerable nor configurable.
#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }
#define NJS_GETTER(name, fn)                                                  \
    { name, NULL, NULL, fn, NULL, NULL, napi_default, NULL }

// Instantiations with several template arguments stand in parentheses, as the preprocessor would
// otherwise split them at their commas; those of njsKivoCollection_getText have a single argument
// and need none. The table is passed on without a count, so the entry with a NULL name must stay
// last.
static const napi_property_descriptor njsKivoCollectionProperties[] = {
    NJS_METHOD("_createIndex", njsKivoCollection_createIndex),
    NJS_METHOD("_drop", (njsKivoCollection_noArgMethod<
            njsKivoCollection_dropWork, njsKivoCollection_droppedAfterWork,
            resourceDrop>)),
    NJS_METHOD("_dropIndex", njsKivoCollection_dropIndex),
    NJS_METHOD("_find", njsKivoCollection_find),
    NJS_METHOD("_getDataGuide", (njsKivoCollection_noArgMethod<
            njsKivoCollection_getDataGuideWork, njsKivoDocument_fromCall,
            resourceGetDataGuide>)),
    NJS_METHOD("_insertOne", (njsKivoCollection_write<
            zelKivoColl_insertOneWithOptions, resourceInsertOne>)),
    NJS_METHOD("_insertOneAndGet", (njsKivoCollection_writeAndGet<
            zelKivoColl_insertOneWithOptions, resourceInsertOneAndGet>)),
    NJS_METHOD("_insertMany", njsKivoCollection_insertMany),
    NJS_METHOD("_insertManyAndGet", njsKivoCollection_insertManyAndGet),
    NJS_GETTER("_metaData",
            njsKivoCollection_getText<zelKivoColl_getMetadata>),
    NJS_GETTER("name", njsKivoCollection_getText<zelKivoColl_getName>),
    NJS_METHOD("_save", (njsKivoCollection_write<zelKivoColl_saveWithOptions,
            resourceSave>)),
    NJS_METHOD("_saveAndGet", (njsKivoCollection_writeAndGet<
            zelKivoColl_saveWithOptions, resourceSaveAndGet>)),
    NJS_METHOD("_truncate", (njsKivoCollection_noArgMethod<
            njsKivoCollection_truncateWork, nullptr, resourceTruncate>)),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// A const object is local to its file by default; the extern declaration in njsKivo.h makes this
// one visible to others. The record size and the finalizer must stay with the same type, since
// njsKivoCollection_finalize casts the record to it.
const njsClassSpec njsClassDefKivoCollection = {
    "KivoCollection", sizeof(njsKivoCollection), njsKivoCollection_finalize,
    njsKivoCollectionProperties, NULL, false, NJS_TYPE_TAG(12), 0
};
