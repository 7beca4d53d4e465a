// zelKivoDb.cpp - the document store of a connection: opening it, and
// creating and opening its collections.
#include "zelKivo.h"
#include "zelVersion.h"

// the oldest client library and database that have the document store
static const int zelKivoMinClientMajor = 18, zelKivoMinClientMinor = 3;
static const int zelKivoMinServerMajor = 18, zelKivoMinServerMinor = 0;

// Undoes zelConn_getKivoDb: it gives back the reference on the connection, then frees the record.
// The void pointer must be a zelKivoDb, since the cast does not check it.
void zelKivoDb_free(void *handle, zelErrorContext *error)
{
    zelKivoDb *db = static_cast<zelKivoDb *>(handle);
    // The connection is set only after the record was allocated, so a record that never got one
    // has no reference to give back. This has to come before the record is freed, because the
    // pointer is read from it.
    if (db->conn)
        zelHandle_setRefCount(db->conn, error, -1);
    zelHandle_freeRecord(db);
}

int zelConn_getKivoDb(zelConn *conn, zelKivoDb **db)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        // The checks stop at the first failure, so the database is asked for its version only when
        // the client library is new enough. All of them come before the allocation, and a refused
        // call leaves *db untouched.
        if (zelError_checkNotNull(error, db, ZEL_PARAMETER(db)) < 0 ||
                zelVersion_checkClient(conn->header.env->versionInfo,
                        zelKivoMinClientMajor, zelKivoMinClientMinor,
                        error) < 0 ||
                zelVersion_checkDatabase(conn, zelKivoMinServerMajor,
                        zelKivoMinServerMinor, error) < 0)
            return -1;
        void *handle;
        if (zelHandle_allocate(ZEL_HTYPE_KIVO_DB, conn->header.env, &handle,
                error) < 0)
            return -1;
        zelKivoDb *newDb = static_cast<zelKivoDb *>(handle);
        // The reference is counted before the pointer is stored, so a connection found in the
        // record by zelKivoDb_free has one reference to give back. It keeps the connection alive
        // as long as the store.
        zelHandle_setRefCount(conn, error, 1);
        newDb->conn = conn;
        *db = newDb;
        return 0;
    });
}

int zelKivoDb_addRef(zelKivoDb *db)
{
    return zelPublicCall_changeRef(__func__, db, ZEL_HTYPE_KIVO_DB, 1);
}

int zelKivoDb_release(zelKivoDb *db)
{
    return zelPublicCall_changeRef(__func__, db, ZEL_HTYPE_KIVO_DB, -1);
}

//-----------------------------------------------------------------------------
// zelKivoDb_createCollection()
//   The library opens a collection of that name when its metadata is the
// same, so creating is idempotent; map mode builds it over an existing
// table.
//-----------------------------------------------------------------------------
int zelKivoDb_createCollection(zelKivoDb *db, const char *name,
        uint32_t nameLength, const char *metadata, uint32_t metadataLength,
        uint32_t flags, zelKivoColl **coll)
{
    return zelKivoDb_run(__func__, db, [&](zelErrorContext *error) {
        if (zelError_checkText(error, name, nameLength,
                        ZEL_PARAMETER(name)) < 0 ||
                zelError_checkText(error, metadata, metadataLength,
                        ZEL_PARAMETER(metadata)) < 0 ||
                zelError_checkNotNull(error, coll, ZEL_PARAMETER(coll)) < 0)
            return -1;
        uint32_t mode = zelKivo_mode(flags);
        // Map mode is added to whatever mode the other flags gave and does not replace it.
        if (flags & ZEL_KIVO_FLAGS_CREATE_COLL_MAP)
            mode |= VXL_KIVO_MAP_MODE;
        zelConn *conn = db->conn;
        zelKivoOwnedColl handle;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoCollCreateWithMetadata,
                "create KIVO collection", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, name, nameLength, metadata,
                            metadataLength, &handle.handle, errorHandle,
                            mode);
                }) < 0)
            return -1;
        // Calling take() ends the local ownership, so the handle now being wrapped is not freed
        // when this function returns.
        return zelKivoColl_wrap(db, handle.take(), coll, error);
    });
}

// A collection that does not exist is no error: the call succeeds and *coll is null, so callers
// must test *coll as well as the result.
int zelKivoDb_openCollection(zelKivoDb *db, const char *name,
        uint32_t nameLength, uint32_t flags, zelKivoColl **coll)
{
    return zelKivoDb_run(__func__, db, [&](zelErrorContext *error) {
        if (zelError_checkText(error, name, nameLength,
                        ZEL_PARAMETER(name)) < 0 ||
                zelError_checkNotNull(error, coll, ZEL_PARAMETER(coll)) < 0)
            return -1;
        zelConn *conn = db->conn;
        zelKivoOwnedColl handle;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoCollOpen,
                "open KIVO collection", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    int status = fn(conn->handle, name, nameLength,
                            &handle.handle, errorHandle, zelKivo_mode(flags));
                    // Reporting "no data" as success keeps it from becoming an error. The handle
                    // is still null then, and that is how the code below recognises a missing
                    // collection.
                    return (status == VXL_NO_DATA) ? VXL_SUCCESS : status;
                }) < 0)
            return -1;
        *coll = nullptr;
        return handle.handle ?
                zelKivoColl_wrap(db, handle.take(), coll, error) : 0;
    });
}
