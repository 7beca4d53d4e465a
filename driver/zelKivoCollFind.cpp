// zelKivoCollFind.cpp - the operations of a collection that select their
// documents by an operation options record: find, find one, count, remove
// and replace one.
#include "zelKivo.h"

// Find and find one: the library's search for the selected documents,
// which yields a handle (a cursor or the first document) or, when nothing
// matched, none.
template <typename Handle, typename Fn>
static int zelKivoColl_search(zelKivoColl *coll,
        const zelKivoOperOptions *options, uint32_t flags,
        zelVxlSlot<Fn> &slot, const char *action, Handle **found,
        zelErrorContext *error)
{
    zelConn *conn = coll->db->conn;
    zelKivoOwnedOptions operOptions;
    if (zelKivoOptions_build(conn, options, &operOptions, error) < 0)
        return -1;
    uint32_t docFormat = coll->binaryContent ? VXL_KIVO_DOC_FORMAT_BINARY :
            VXL_KIVO_DOC_FORMAT_TEXT;
    return zelVxl_callOnConn(slot, action, conn, error,
            [&](auto fn, VXLError *errorHandle) {
                int status = fn(conn->handle, coll->handle,
                        operOptions.handle, docFormat, found, errorHandle,
                        zelKivo_mode(flags));
                return (status == VXL_NO_DATA) ? VXL_SUCCESS : status;
            });
}

//-----------------------------------------------------------------------------
// zelKivoColl_find()
//   A find that matches nothing gives no library cursor; its driver cursor
// is open all the same and simply at its end.
//-----------------------------------------------------------------------------
int zelKivoColl_find(zelKivoColl *coll, const zelKivoOperOptions *options,
        uint32_t flags, zelKivoDocCursor **cursor)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, cursor, ZEL_PARAMETER(cursor)) < 0)
            return -1;
        zelKivoOwned<VXLKivoDocCursor, VXL_HTYPE_KIVO_DOC_CURSOR> found;
        void *allocated;
        if (zelKivoColl_search(coll, options, flags,
                        zelVxlSymbols.VXLKivoFind, "find KIVO documents",
                        &found.handle, error) < 0 ||
                zelHandle_allocate(ZEL_HTYPE_KIVO_DOC_CURSOR,
                        coll->header.env, &allocated, error) < 0)
            return -1;
        zelKivoDocCursor *newCursor =
                static_cast<zelKivoDocCursor *>(allocated);
        zelHandle_setRefCount(coll, error, 1);
        newCursor->coll = coll;
        newCursor->handle = found.take();
        newCursor->isOpen = true;
        *cursor = newCursor;
        return 0;
    });
}

// The first document the options select, or none.
int zelKivoColl_findOne(zelKivoColl *coll, const zelKivoOperOptions *options,
        uint32_t flags, zelKivoDoc **doc)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, doc, ZEL_PARAMETER(doc)) < 0)
            return -1;
        zelKivoOwnedDoc found;
        if (zelKivoColl_search(coll, options, flags,
                zelVxlSymbols.VXLKivoFindOne, "get KIVO document",
                &found.handle, error) < 0)
            return -1;
        *doc = nullptr;
        return found.handle ?
                zelKivoDoc_wrap(coll->db, found.take(), 0, doc, error) : 0;
    });
}

// Count and remove: one call over the selected documents that yields a
// number.
template <typename Fn>
static int zelKivoColl_countWith(const char *fnName, zelKivoColl *coll,
        const zelKivoOperOptions *options, uint32_t flags, uint64_t *count,
        zelVxlSlot<Fn> &slot, const char *action)
{
    return zelKivoColl_run(fnName, coll, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, count, ZEL_PARAMETER(count)) < 0)
            return -1;
        zelConn *conn = coll->db->conn;
        zelKivoOwnedOptions operOptions;
        uint64_t result = 0;
        if (zelKivoOptions_build(conn, options, &operOptions, error) < 0 ||
                zelVxl_callOnConn(slot, action, conn, error,
                        [&](auto fn, VXLError *errorHandle) {
                            return fn(conn->handle, coll->handle,
                                    operOptions.handle, &result, errorHandle,
                                    zelKivo_mode(flags));
                        }) < 0)
            return -1;
        *count = result;
        return 0;
    });
}

int zelKivoColl_getDocCount(zelKivoColl *coll,
        const zelKivoOperOptions *options, uint32_t flags, uint64_t *count)
{
    return zelKivoColl_countWith(__func__, coll, options, flags, count,
            zelVxlSymbols.VXLKivoDocCount, "get document count");
}

int zelKivoColl_remove(zelKivoColl *coll, const zelKivoOperOptions *options,
        uint32_t flags, uint64_t *count)
{
    return zelKivoColl_countWith(__func__, coll, options, flags, count,
            zelVxlSymbols.VXLKivoRemove,
            "remove documents from KIVO collection");
}

//-----------------------------------------------------------------------------
// zelKivoColl_replaceOne()
//   The form that returns the stored document hands the library a copy of
// the caller's handle, which it replaces by a new one (or none when
// nothing was replaced); the caller's document stays as it was.
//-----------------------------------------------------------------------------
int zelKivoColl_replaceOne(zelKivoColl *coll,
        const zelKivoOperOptions *options, zelKivoDoc *doc, uint32_t flags,
        int *replaced, zelKivoDoc **replacedDoc)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        if (zelKivoDoc_check(doc, error) < 0)
            return -1;
        zelConn *conn = coll->db->conn;
        zelKivoOwnedOptions operOptions;
        if (zelKivoOptions_build(conn, options, &operOptions, error) < 0)
            return -1;
        int wasReplaced = 0;
        uint32_t mode = zelKivo_mode(flags);
        if (!replacedDoc) {
            if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoReplOne,
                    "replace KIVO document", conn, error,
                    [&](auto fn, VXLError *errorHandle) {
                        return fn(conn->handle, coll->handle,
                                operOptions.handle, doc->handle, &wasReplaced,
                                errorHandle, mode);
                    }) < 0)
                return -1;
        } else {
            VXLKivoDoc *result = doc->handle;
            if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoReplOneAndGet,
                    "replace and get KIVO document", conn, error,
                    [&](auto fn, VXLError *errorHandle) {
                        return fn(conn->handle, coll->handle,
                                operOptions.handle, &result, &wasReplaced,
                                errorHandle, mode);
                    }) < 0) {
                if (result && result != doc->handle)
                    zelVxl_handleFree(result, VXL_HTYPE_KIVO_DOC);
                return -1;
            }
            *replacedDoc = nullptr;
            if (result && result != doc->handle &&
                    zelKivoDoc_wrap(coll->db, result, 0, replacedDoc,
                            error) < 0)
                return -1;
        }
        if (replaced)
            *replaced = wasReplaced;
        return 0;
    });
}
