// zelKivoColl.cpp - collections: wrapping the library's collection
// handles, their name and metadata, indexes, the data guide, and dropping
// and truncating them.
#include "zelKivo.h"
#include "zelVersion.h"

// the database's error for a collection that has no data guide
#define ZEL_ERR_CODE_NO_DATA_GUIDE 24801

// the oldest client library that truncates collections
static const int zelKivoTruncateMinMajor = 20, zelKivoTruncateMinMinor = 1;

// The library handle goes first and the reference on the store second, since giving that reference
// back may free the store and with it the store's hold on the connection. The record goes last
// because both steps read their fields from it. A null field is skipped.
void zelKivoColl_free(void *handle, zelErrorContext *error)
{
    zelKivoColl *coll = static_cast<zelKivoColl *>(handle);
    if (coll->handle)
        zelVxl_handleFree(coll->handle, VXL_HTYPE_KIVO_COLL);
    if (coll->db)
        zelHandle_setRefCount(coll->db, error, -1);
    zelHandle_freeRecord(coll);
}

//-----------------------------------------------------------------------------
// zelKivoColl_wrap()
//   A content column of BLOB type keeps binary content, unless the library
// says it holds the binary JSON form, whose documents read as text; a
// failure to tell leaves the content binary.
//-----------------------------------------------------------------------------
int zelKivoColl_wrap(zelKivoDb *db, VXLKivoColl *handle, zelKivoColl **coll,
        zelErrorContext *error)
{
    // From here on the handle has an owner, so both failures below free it on return. A caller
    // must not free it again after a failed wrap.
    zelKivoOwnedColl owned;
    owned.handle = handle;
    uint16_t contentSqlType = 0;
    void *allocated;
    if (zelVxl_attrGet(handle, VXL_HTYPE_KIVO_COLL, &contentSqlType, nullptr,
                    VXL_ATTR_KIVO_CONTENT_SQL_TYPE, "get content sql type",
                    error) < 0 ||
            zelHandle_allocate(ZEL_HTYPE_KIVO_COLL, db->header.env,
                    &allocated, error) < 0)
        return -1;
    zelKivoColl *newColl = static_cast<zelKivoColl *>(allocated);
    // No failing return follows, so the reference on the store and the handle can move into the
    // new record without any undo. zelKivoColl_free gives both back.
    zelHandle_setRefCount(db, error, 1);
    newColl->db = db;
    newColl->handle = owned.take();
    if (contentSqlType == VXL_KIVO_CONTENT_BLOB) {
        newColl->binaryContent = 1;
        // A failure of the next attribute read goes to quiet.error, so the caller's error is not
        // touched and the wrap still succeeds. A BLOB column ends with binaryContent 0 only when
        // the read returns 0 and isNative is 1; an isNative of 0 or a failed read leaves it at 1.
        zelConnQuietErrors quiet(error);
        uint8_t isNative = 0;
        // The handle is still valid although owned has given it up: newColl holds it now.
        if (zelVxl_attrGet(handle, VXL_HTYPE_KIVO_COLL, &isNative, nullptr,
                VXL_ATTR_KIVO_CONTENT_NATIVE, "get content native",
                &quiet.error) == 0 && isNative == 1)
            newColl->binaryContent = 0;
    }
    *coll = newColl;
    return 0;
}

int zelKivoColl_addRef(zelKivoColl *coll)
{
    return zelPublicCall_changeRef(__func__, coll, ZEL_HTYPE_KIVO_COLL, 1);
}

// This goes through zelPublicCall_changeRef and not zelKivoColl_run, so the check for a live
// session made there is not applied. A cursor from zelKivoColl_find has its own reference, which
// keeps the record alive after the caller's release.
int zelKivoColl_release(zelKivoColl *coll)
{
    return zelPublicCall_changeRef(__func__, coll, ZEL_HTYPE_KIVO_COLL, -1);
}

// A text attribute of the collection, owned by the library.
static int zelKivoColl_getText(const char *fnName, zelKivoColl *coll,
        uint32_t attribute, const char **value, uint32_t *valueLength)
{
    // fnName is the __func__ of the public getter; using __func__ here would put the helper's name
    // on the call instead.
    return zelKivoColl_run(fnName, coll, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0 ||
                zelError_checkNotNull(error, valueLength,
                        ZEL_PARAMETER(valueLength)) < 0)
            return -1;
        return zelVxl_attrGetText(coll->handle, VXL_HTYPE_KIVO_COLL,
                attribute, value, valueLength, "get value", error);
    });
}

int zelKivoColl_getMetadata(zelKivoColl *coll, const char **value,
        uint32_t *valueLength)
{
    return zelKivoColl_getText(__func__, coll,
            VXL_ATTR_KIVO_COLL_DESCRIPTOR, value, valueLength);
}

int zelKivoColl_getName(zelKivoColl *coll, const char **value,
        uint32_t *valueLength)
{
    return zelKivoColl_getText(__func__, coll, VXL_ATTR_KIVO_COLL_NAME,
            value, valueLength);
}

int zelKivoColl_createIndex(zelKivoColl *coll, const char *indexSpec,
        uint32_t indexSpecLength, uint32_t flags)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        // Only the pointer and length are checked here. What the specification says is left to the
        // library, whose failure becomes the result.
        if (zelError_checkText(error, indexSpec, indexSpecLength,
                ZEL_PARAMETER(indexSpec)) < 0)
            return -1;
        zelConn *conn = coll->db->conn;
        return zelVxl_callOnConn(zelVxlSymbols.VXLKivoIndexCreate,
                "create index", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, coll->handle, indexSpec,
                            indexSpecLength, errorHandle, zelKivo_mode(flags));
                });
    });
}

// Indexes are dropped by name; the collection is not passed.
int zelKivoColl_dropIndex(zelKivoColl *coll, const char *name,
        uint32_t nameLength, uint32_t flags, int *isDropped)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        if (zelError_checkText(error, name, nameLength,
                ZEL_PARAMETER(name)) < 0)
            return -1;
        uint32_t mode = zelKivo_mode(flags);
        if (flags & ZEL_KIVO_FLAGS_INDEX_DROP_FORCE)
            mode |= VXL_KIVO_MAP_MODE;
        zelConn *conn = coll->db->conn;
        // The library writes to a local because isDropped may be null. On failure the caller's
        // value stays unchanged.
        int dropped = 0;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoIndexDrop, "drop index",
                conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, name, nameLength, &dropped,
                            errorHandle, mode);
                }) < 0)
            return -1;
        if (isDropped)
            *isDropped = dropped;
        return 0;
    });
}

// The driver's record and its library handle outlive the drop: the caller still has to release its
// reference, and zelKivoColl_free frees the handle then. A 0 in isDropped is passed on together
// with a successful return.
int zelKivoColl_drop(zelKivoColl *coll, uint32_t flags, int *isDropped)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        zelConn *conn = coll->db->conn;
        int dropped = 0;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoCollDrop,
                "drop KIVO collection", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, coll->handle, &dropped,
                            errorHandle, zelKivo_mode(flags));
                }) < 0)
            return -1;
        if (isDropped)
            *isDropped = dropped;
        return 0;
    });
}

int zelKivoColl_truncate(zelKivoColl *coll)
{
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        zelConn *conn = coll->db->conn;
        // The check comes before the library call, so a client older than 20.1, say 19.9, gets the
        // version error and the truncate function is not called.
        if (zelVersion_checkClient(conn->header.env->versionInfo,
                zelKivoTruncateMinMajor, zelKivoTruncateMinMinor, error) < 0)
            return -1;
        return zelVxl_callOnConn(zelVxlSymbols.VXLKivoCollTruncate,
                "truncate KIVO collection", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    // The mode is a fixed 0 as this function takes no flags, so a truncate cannot
                    // ask for the commit bit that create and drop accept.
                    return fn(conn->handle, coll->handle, errorHandle, 0);
                });
    });
}

//-----------------------------------------------------------------------------
// zelKivoColl_getDataGuide()
//   A collection without a data guide is no failure: the database's 24801
// yields no document.
//-----------------------------------------------------------------------------
int zelKivoColl_getDataGuide(zelKivoColl *coll, uint32_t flags,
        zelKivoDoc **doc)
{
    (void) flags;
    return zelKivoColl_run(__func__, coll, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, doc, ZEL_PARAMETER(doc)) < 0)
            return -1;
        zelConn *conn = coll->db->conn;
        // The guard frees a handle the library may have set before failing. Clearing the caller's
        // document ahead of the call means it is null on each path that yields none.
        zelKivoOwnedDoc guide;
        *doc = nullptr;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoDataGuideGet,
                "get data guide", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, coll->handle,
                            VXL_KIVO_DOC_FORMAT_TEXT, &guide.handle,
                            errorHandle, 0);
                }) < 0) {
            // Any other code is a real failure and returns -1 with its error kept. For 24801 the
            // result is 0 with a null document.
            if (error->buffer->code != ZEL_ERR_CODE_NO_DATA_GUIDE)
                return -1;
            // The failed call has filled the error record, so it is reset before success is
            // returned. The function name is passed back in to survive the reset.
            zelError_resetRecord(error->buffer, error->buffer->fnName);
            return 0;
        }
        // take() gives up the handle because zelKivoDoc_wrap frees it on failure; keeping it in
        // guide as well would free it twice. The 0 marks the content as UTF-8, in line with the
        // text format requested above.
        return guide.handle ?
                zelKivoDoc_wrap(coll->db, guide.take(), 0, doc, error) : 0;
    });
}
