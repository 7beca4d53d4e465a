// zelKivoCollInsert.cpp - storing documents: insert and save of one
// document and bulk insert, each optionally returning the stored
// documents.
#include "zelKivo.h"
#include "zelMemory.h"
#include "zelVersion.h"

// the oldest client libraries that insert in bulk and save
static const int zelKivoBulkInsertMinMajor = 18;
// Major and minor count together: with 18.5 as the minimum, 18.4 is too old while 19.0 is enough,
// although its minor number is lower.
static const int zelKivoBulkInsertMinMinor = 5;
static const int zelKivoSaveMinMajor = 19, zelKivoSaveMinMinor = 9;

// The three forms of storing one document (insert or save): plain, and
// returning the stored document without and with options.
struct zelKivoStoreCalls {
    // References let each call use the slot's state at that moment, not a copy from when the table
    // was built. The types are those of the insert functions, so the save functions fit only while
    // their signatures are identical.
    zelVxlSlot<decltype(&VXLKivoInsert)> &plain;
    zelVxlSlot<decltype(&VXLKivoInsertAndGet)> &andGet;
    zelVxlSlot<decltype(&VXLKivoInsertAndGetWithOpts)> &andGetWithOpts;
    const char *plainAction, *andGetAction, *andGetWithOptsAction;
};

//-----------------------------------------------------------------------------
// zelKivoColl_storeOne()
//   Options count only when the stored document is wanted. The result
// forms hand the library a copy of the caller's handle, which it replaces
// by the stored document's; the caller's document stays as it was.
//-----------------------------------------------------------------------------
static int zelKivoColl_storeOne(zelKivoColl *coll, zelKivoDoc *doc,
        const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **storedDoc, const zelKivoStoreCalls &calls,
        zelErrorContext *error)
{
    // zelKivoColl_run has checked only the collection, so the document needs its own check before
    // its handle is read.
    if (zelKivoDoc_check(doc, error) < 0)
        return -1;
    zelConn *conn = coll->db->conn;
    uint32_t mode = zelKivo_mode(flags);
    // The handle is passed by value here, so the library cannot replace it. Options given without
    // storedDoc are not built, nor is the client version they need checked.
    if (!storedDoc)
        return zelVxl_callOnConn(calls.plain, calls.plainAction, conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, coll->handle, doc->handle,
                            errorHandle, mode);
                });
    zelKivoOwnedOptions operOptions;
    // The version check goes first so that an old client is refused before an options handle is
    // built.
    if (options && (zelKivoOptions_checkDbru(conn, error) < 0 ||
            zelKivoOptions_build(conn, options, &operOptions, error) < 0))
        return -1;
    VXLKivoDoc *result = doc->handle;
    int status;
    if (options)
        status = zelVxl_callOnConn(calls.andGetWithOpts,
                calls.andGetWithOptsAction, conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, coll->handle, &result,
                            operOptions.handle, errorHandle, mode);
                });
    else
        status = zelVxl_callOnConn(calls.andGet, calls.andGetAction, conn,
                error, [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, coll->handle, &result,
                            errorHandle, mode);
                });
    // Three outcomes are told apart: a null result and the caller's own handle are not new, and
    // only a different handle is one this function must free or wrap.
    bool isNew = result && result != doc->handle;
    // A call can fail after the library has already put in a new handle. It has no other owner
    // yet, so it is freed here; the caller's own handle must not be.
    if (status < 0) {
        if (isNew)
            zelVxl_handleFree(result, VXL_HTYPE_KIVO_DOC);
        return -1;
    }
    *storedDoc = nullptr;
    // A success without a new handle returns 0 and leaves storedDoc null. Otherwise
    // zelKivoDoc_wrap takes over the handle, also when it fails.
    return isNew ? zelKivoDoc_wrap(coll->db, result, 0, storedDoc, error) : 0;
}

int zelKivoColl_insertOneWithOptions(zelKivoColl *coll, zelKivoDoc *doc,
        const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **insertedDoc)
{
    // Built once and shared by later calls, which works because it holds only references to global
    // slots and string literals.
    static const zelKivoStoreCalls calls = {
        zelVxlSymbols.VXLKivoInsert, zelVxlSymbols.VXLKivoInsertAndGet,
        zelVxlSymbols.VXLKivoInsertAndGetWithOpts, "insert KIVO document",
        "insert and get KIVO document",
        "insert and get KIVO document with options",
    };
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        return zelKivoColl_storeOne(coll, doc, options, flags, insertedDoc,
                calls, error);
    });
}

int zelKivoColl_saveWithOptions(zelKivoColl *coll, zelKivoDoc *doc,
        const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **savedDoc)
{
    static const zelKivoStoreCalls calls = {
        zelVxlSymbols.VXLKivoSave, zelVxlSymbols.VXLKivoSaveAndGet,
        zelVxlSymbols.VXLKivoSaveAndGetWithOpts, "save KIVO document",
        "save and get KIVO document", "save and get KIVO document",
    };
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        // Save has its own minimum of 19.9, checked even for the plain form. It stands before
        // zelKivoColl_storeOne, which knows only the version rule for options.
        if (zelVersion_checkClient(coll->header.env->versionInfo,
                zelKivoSaveMinMajor, zelKivoSaveMinMinor, error) < 0)
            return -1;
        return zelKivoColl_storeOne(coll, doc, options, flags, savedDoc,
                calls, error);
    });
}

// The library's handles of a bulk insert, one per document: the caller's
// on the way in, those of the stored documents on the way out.
class zelKivoBulkHandles {
public:
    // Only the pointer to the caller's array is kept, so docs and its documents must outlive this
    // object. allocate() has to succeed before isResult() or wrap() is used, as both read handles.
    zelKivoBulkHandles(zelKivoDoc **docs, uint32_t numDocs)
        : docs(docs), numDocs(numDocs)
    {
    }
    // A copy would share the array, and both destructors would free the same handles.
    zelKivoBulkHandles(const zelKivoBulkHandles &) = delete;
    zelKivoBulkHandles &operator=(const zelKivoBulkHandles &) = delete;
    // every stored document's handle still here is freed
    ~zelKivoBulkHandles()
    {
        // Null when allocate() was not reached or failed; there is nothing to free then.
        if (!handles)
            return;
        for (uint32_t i = 0; i < numDocs; i++)
            if (isResult(i))
                zelVxl_handleFree(handles[i], VXL_HTYPE_KIVO_DOC);
        zelMemory_free(handles);
    }

    int allocate(zelErrorContext *error)
    {
        void *allocated;
        if (zelMemory_alloc(numDocs * sizeof(VXLKivoDoc *), false,
                "allocate document handles", &allocated, error) < 0)
            return -1;
        handles = static_cast<VXLKivoDoc **>(allocated);
        // Each entry is filled before anything else can run, so the destructor does not meet an
        // unset one. Until the library replaces them, isResult() is false for all.
        for (uint32_t i = 0; i < numDocs; i++)
            handles[i] = docs[i]->handle;
        return 0;
    }

    // Is entry i a handle the library made, not the caller's own?
    bool isResult(uint32_t i) const
    {
        return handles[i] && handles[i] != docs[i]->handle;
    }

    // Wraps the stored documents in order. When one fails, those wrapped
    // before it are released again and nothing is returned.
    int wrap(zelKivoDb *db, zelKivoDoc **out, zelErrorContext *error)
    {
        // Take three new handles where wrapping entry 1 fails: out[0] is released, zelKivoDoc_wrap
        // frees handle 1, and handle 2 is still in the array for the destructor. out must be a
        // separate array from docs, since out[i] is cleared before isResult(i) reads docs[i].
        for (uint32_t i = 0; i < numDocs; i++) {
            out[i] = nullptr;
            if (!isResult(i))
                continue;
            VXLKivoDoc *result = handles[i];
            // The entry is cleared before the wrap because zelKivoDoc_wrap frees the handle on
            // failure, and the destructor would free it a second time.
            handles[i] = nullptr;
            if (zelKivoDoc_wrap(db, result, 0, &out[i], error) < 0) {
                for (uint32_t j = 0; j < i; j++)
                    if (out[j]) {
                        // Dropping the only reference frees the document together with its library
                        // handle and its reference on the store.
                        zelHandle_setRefCount(out[j], error, -1);
                        out[j] = nullptr;
                    }
                return -1;
            }
        }
        return 0;
    }

    VXLKivoDoc **handles = nullptr;

private:
    zelKivoDoc **docs;
    uint32_t numDocs;
};

//-----------------------------------------------------------------------------
// zelKivoColl_insertMany()
//   A failure keeps the documents inserted before the one that failed; the
// error's offset says how many the library processed.
//-----------------------------------------------------------------------------
static int zelKivoColl_insertMany(zelKivoColl *coll, uint32_t numDocs,
        zelKivoDoc **docs, const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **insertedDocs, zelErrorContext *error)
{
    if (zelError_checkNotNull(error, docs, ZEL_PARAMETER(docs)) < 0)
        return -1;
    if (numDocs == 0)
        return zelError_set(error, "check num documents",
                ZEL_ERR_ARRAY_SIZE_ZERO);
    // The whole array is checked before anything is sent, so one bad document at the end means
    // that none is inserted.
    for (uint32_t i = 0; i < numDocs; i++)
        if (zelKivoDoc_check(docs[i], error) < 0)
            return -1;
    zelConn *conn = coll->db->conn;
    if (zelVersion_checkClient(conn->header.env->versionInfo,
            zelKivoBulkInsertMinMajor, zelKivoBulkInsertMinMinor, error) < 0)
        return -1;
    // Options without insertedDocs are ignored, as in zelKivoColl_storeOne, and the client version
    // they need is not checked.
    bool withOptions = insertedDocs && options;
    zelKivoOwnedOptions operOptions;
    if (withOptions && (zelKivoOptions_checkDbru(conn, error) < 0 ||
            zelKivoOptions_build(conn, options, &operOptions, error) < 0))
        return -1;
    // Declared ahead of the library call so that its destructor frees leftover result handles on
    // every return below, including a failed insert that had already produced some.
    zelKivoBulkHandles handles(docs, numDocs);
    zelKivoOwned<VXLKivoOutOptions, VXL_HTYPE_KIVO_OUT_OPTIONS> outOptions;
    void *allocated;
    if (handles.allocate(error) < 0 ||
            zelVxl_handleAlloc(conn->header.env->handle, &allocated,
                    VXL_HTYPE_KIVO_OUT_OPTIONS,
                    "allocate KIVO output options handle", error) < 0)
        return -1;
    outOptions.handle = static_cast<VXLKivoOutOptions *>(allocated);

    uint32_t mode = zelKivo_mode(flags);
    // Plain insert and insert-and-get take the same arguments, so one lambda serves both. It
    // captures by reference and reads the handle array when called, after allocate() has filled
    // it.
    auto plainCall = [&](auto fn, VXLError *errorHandle) {
        return fn(conn->handle, coll->handle, handles.handles, numDocs,
                outOptions.handle, errorHandle, mode);
    };
    int status;
    if (withOptions)
        status = zelVxl_callOnConn(
                zelVxlSymbols.VXLKivoBulkInsertAndGetWithOpts,
                "insert (and get) multiple documents with options", conn,
                error, [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, coll->handle, handles.handles,
                            numDocs, operOptions.handle, outOptions.handle,
                            errorHandle, mode);
                });
    else if (insertedDocs)
        status = zelVxl_callOnConn(zelVxlSymbols.VXLKivoBulkInsertAndGet,
                "insert (and get) multiple documents", conn, error,
                plainCall);
    else
        status = zelVxl_callOnConn(zelVxlSymbols.VXLKivoBulkInsert,
                "insert multiple documents", conn, error, plainCall);
    if (status < 0) {
        // The count is read through a separate error context, so a failure to get it cannot
        // replace the insert's own error. If the library reports 2, the offset becomes 2; if the
        // read fails, the offset is left alone.
        zelConnQuietErrors quiet(error);
        uint32_t processed = 0;
        if (zelVxl_attrGet(outOptions.handle, VXL_HTYPE_KIVO_OUT_OPTIONS,
                &processed, nullptr, VXL_ATTR_KIVO_DOC_COUNT,
                "get document count", &quiet.error) == 0)
            error->buffer->offset = processed;
        return -1;
    }
    // The documents are already stored at this point, so a failed wrap returns an error without
    // undoing the insert.
    return insertedDocs ? handles.wrap(coll->db, insertedDocs, error) : 0;
}

int zelKivoColl_insertManyWithOptions(zelKivoColl *coll, uint32_t numDocs,
        zelKivoDoc **docs, const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **insertedDocs)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        return zelKivoColl_insertMany(coll, numDocs, docs, options, flags,
                insertedDocs, error);
    });
}
