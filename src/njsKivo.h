// Records of the document store in JavaScript: the store of a connection,
// its collections, find operations, document cursors and documents, and the
// slots an asynchronous document-store call carries.
#ifndef NJS_KIVO_H
#define NJS_KIVO_H

#include "njsModule.h"

// the mode of createCollection that maps the collection over a table
#define NJS_KIVO_COLL_MAP_MODE 5001

struct njsKivoDatabase {
    zelKivoDb *handle;
    njsVarentaDb *varentaDb;
};

struct njsKivoCollection {
    zelKivoColl *handle;
    // the store the collection came from; its object is kept alive by the
    // collection's _database property
    njsKivoDatabase *db;
};

struct njsKivoOperation {
    // kept alive by the operation's _collection property
    njsKivoCollection *coll;
};

struct njsKivoDocCursor {
    // none while a close runs and after it succeeded
    zelKivoDocCursor *handle;
    njsVarentaDb *varentaDb;
};

struct njsKivoDocument {
    zelKivoDoc *handle;
    njsVarentaDb *varentaDb;
};

// The slots of one document-store call: owned texts, the options record
// handed to the driver (its texts point into the owned ones), the driver
// handles the call holds and its results. Everything still held is released
// by njsKivoCall_free() when the call ends.
struct njsKivoCall {
    // the driver flags: the commit bit, taken from autoCommit when the call
    // was created, and the bits of the operation's options
    uint32_t flags;

    char *name;
    uint32_t nameLength;
    char *metaData;
    uint32_t metaDataLength;
    char *startsWith;
    uint32_t startsWithLength;
    char *indexSpec;
    uint32_t indexSpecLength;
    char *key;
    uint32_t keyLength;
    char *filter;
    uint32_t filterLength;
    char *version;
    uint32_t versionLength;
    char *hint;
    uint32_t hintLength;
    uint32_t numKeys;
    char **keys;
    uint32_t *keyLengths;
    zelKivoOperOptions *operOptions;

    // collection names, freed through the store that listed them
    zelKivoDb *namesDb;
    zelKivoCollNames collNames;

    zelKivoColl *coll;
    zelKivoDoc *doc;
    zelKivoDocCursor *docCursor;
    uint32_t numDocs;
    zelKivoDoc **docs;

    uint64_t count;
    int dropped;
    int replaced;
};

extern const njsClassSpec njsClassDefKivoDatabase;
extern const njsClassSpec njsClassDefKivoCollection;
extern const njsClassSpec njsClassDefKivoOperation;
extern const njsClassSpec njsClassDefKivoDocCursor;
extern const njsClassSpec njsClassDefKivoDocument;

// Connection._getKivoDatabase()
napi_value njsConnection_getKivoDatabase(napi_env env,
        napi_callback_info info);

// creates an asynchronous call of a document-store class with its slots
bool njsKivoCall_create(napi_env env, napi_callback_info info,
        const njsClassSpec *classSpec, size_t numArgs,
        njsAsyncCheckFunc check, napi_value *args, njsAsyncCall **call);

// a document argument: a KivoDocument (one more reference) or a Buffer (a
// new document of the store db) held in *slot
bool njsKivoCall_readDocument(napi_env env, njsAsyncCall *call,
        zelKivoDb *db, napi_value value, zelKivoDoc **slot);

// the options record of insert and save forms that return the stored
// document: only the hint of the options in args[argIndex]
bool njsKivoCall_readHint(napi_env env, njsAsyncCall *call,
        napi_value *args, int argIndex);

// new objects that take over a handle (cleared on success)
bool njsKivoCollection_create(napi_env env, njsAsyncCall *call,
        njsKivoDatabase *db, napi_value jsDb, zelKivoColl **handle,
        napi_value *result);
bool njsKivoDocument_create(napi_env env, njsVarentaDb *varentaDb,
        zelKivoDoc **handle, napi_value *result);
// after-work routines: the call's document as a new KivoDocument (undefined
// when it holds none), and its documents as an array of them
bool njsKivoDocument_fromCall(njsAsyncCall *call, napi_env env,
        napi_value *result);
bool njsKivoDocument_arrayFromCall(njsAsyncCall *call, napi_env env,
        napi_value *result);
bool njsKivoDocCursor_create(napi_env env, njsVarentaDb *varentaDb,
        napi_value jsOperation, zelKivoDocCursor **handle,
        napi_value *result);
bool njsKivoOperation_create(napi_env env, njsVarentaDb *varentaDb,
        njsKivoCollection *coll, napi_value jsColl, napi_value *result);

// a plain object with one boolean or number property
bool njsKivo_createResult(napi_env env, const char *name, napi_value value,
        napi_value *result);

#endif
