// zelKivoDocCursor.cpp - document cursors: the documents of a find, one
// at a time, until the end or until the cursor is closed.
#include "zelKivo.h"

void zelKivoDocCursor_free(void *handle, zelErrorContext *error)
{
    zelKivoDocCursor *cursor = static_cast<zelKivoDocCursor *>(handle);
    if (cursor->handle)
        zelVxl_handleFree(cursor->handle, VXL_HTYPE_KIVO_DOC_CURSOR);
    if (cursor->coll)
        zelHandle_setRefCount(cursor->coll, error, -1);
    zelHandle_freeRecord(cursor);
}

int zelKivoDocCursor_addRef(zelKivoDocCursor *cursor)
{
    return zelPublicCall_changeRef(__func__, cursor,
            ZEL_HTYPE_KIVO_DOC_CURSOR, 1);
}

int zelKivoDocCursor_release(zelKivoDocCursor *cursor)
{
    return zelPublicCall_changeRef(__func__, cursor,
            ZEL_HTYPE_KIVO_DOC_CURSOR, -1);
}

// The pattern of the cursor's functions: a closed cursor is refused before
// its connection is checked.
template <typename Body>
static int zelKivoDocCursor_run(const char *fnName,
        zelKivoDocCursor *cursor, Body &&body)
{
    return zelKivo_run(fnName, cursor, ZEL_HTYPE_KIVO_DOC_CURSOR,
            [&](zelErrorContext *error) -> zelConn * {
                if (cursor->isOpen)
                    return cursor->coll->db->conn;
                zelError_set(error, "check closed",
                        ZEL_ERR_KIVO_CURSOR_CLOSED);
                return nullptr;
            }, std::forward<Body>(body));
}

// The next document, or none at the end (and always none for a find that
// matched nothing).
int zelKivoDocCursor_getNext(zelKivoDocCursor *cursor, uint32_t flags,
        zelKivoDoc **doc)
{
    (void) flags;
    return zelKivoDocCursor_run(__func__, cursor,
            [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, doc, ZEL_PARAMETER(doc)) < 0)
            return -1;
        *doc = nullptr;
        if (!cursor->handle)
            return 0;
        zelKivoColl *coll = cursor->coll;
        zelConn *conn = coll->db->conn;
        zelKivoOwnedDoc next;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoDocGetNext,
                "get next document", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    int status = fn(conn->handle, cursor->handle,
                            &next.handle, errorHandle, 0);
                    return (status == VXL_NO_DATA) ? VXL_SUCCESS : status;
                }) < 0)
            return -1;
        return next.handle ? zelKivoDoc_wrap(coll->db, next.take(),
                coll->binaryContent, doc, error) : 0;
    });
}

// The handle stays valid after the close; only its library cursor goes.
int zelKivoDocCursor_close(zelKivoDocCursor *cursor)
{
    return zelKivoDocCursor_run(__func__, cursor,
            [&](zelErrorContext *) {
        if (cursor->handle)
            zelVxl_handleFree(cursor->handle, VXL_HTYPE_KIVO_DOC_CURSOR);
        cursor->handle = nullptr;
        cursor->isOpen = false;
        return 0;
    });
}
