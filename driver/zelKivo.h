// zelKivo.h - the document store of a connection (zelKivoDb.cpp), the
// names of its collections (zelKivoCollNames.cpp), collections and their
// operations (zelKivoColl.cpp, zelKivoCollInsert.cpp), the operation
// options record (zelKivoOptions.cpp), documents (zelKivoDoc.cpp) and
// document cursors (zelKivoDocCursor.cpp).
//
// A store holds a reference on its connection, a collection and a document
// one on their store, a cursor one on its collection; each owns its client
// library handle and frees it with itself.
#ifndef ZEL_KIVO_H
#define ZEL_KIVO_H

#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelHandle.h"

struct zelKivoDb {
    zelHandleHeader header;
    zelConn *conn;
};

struct zelKivoColl {
    zelHandleHeader header;
    zelKivoDb *db;
    VXLKivoColl *handle;
    // the content is kept as binary: finds ask for the stored form, and
    // documents read through a cursor report the encoding the library gives
    int binaryContent;
};

struct zelKivoDoc {
    zelHandleHeader header;
    zelKivoDb *db;
    VXLKivoDoc *handle;
    // set: the content's encoding comes from the library; clear: UTF-8
    int binaryContent;
};

struct zelKivoDocCursor {
    zelHandleHeader header;
    zelKivoColl *coll;
    VXLKivoDocCursor *handle;   // none for a find that matched nothing
    bool isOpen;                // until closed
};

void zelKivoDb_free(void *handle, zelErrorContext *error);
void zelKivoColl_free(void *handle, zelErrorContext *error);
void zelKivoDoc_free(void *handle, zelErrorContext *error);
void zelKivoDocCursor_free(void *handle, zelErrorContext *error);

// ZEL-1010 unless the call got past the connection's gate and the
// connection has its live session.
inline int zelKivo_checkConnection(const zelConn *conn,
        const zelCallPass &pass, zelErrorContext *error)
{
    if (!zelConn_isOpen(conn, pass) || zelConn_isDead(conn))
        return zelError_set(error, "check connection", ZEL_ERR_NOT_CONNECTED);
    return 0;
}

// The pattern of the document-store functions: the entry check of the
// handle, then connOf(error) names the connection behind it (or refuses
// the call, giving none), then the check of that connection, then the body
// inside the connection's gate.
template <typename ConnOf, typename Body>
int zelKivo_run(const char *fnName, const void *handle,
        zelHandleTypeNum type, ConnOf &&connOf, Body &&body)
{
    return zelPublicCall_run(fnName, handle, type,
            [&](zelErrorContext *error) {
                zelConn *conn = connOf(error);
                if (!conn)
                    return -1;
                zelCallPass pass(conn->calls);
                if (zelKivo_checkConnection(conn, pass, error) < 0)
                    return -1;
                if (body(error) < 0)
                    return zelConn_checkFailure(conn, error);
                return 0;
            });
}

// The same for the functions of a store and of a collection.
template <typename Body>
int zelKivoDb_run(const char *fnName, zelKivoDb *db, Body &&body)
{
    return zelKivo_run(fnName, db, ZEL_HTYPE_KIVO_DB,
            [&](zelErrorContext *) { return db->conn; },
            std::forward<Body>(body));
}

template <typename Body>
int zelKivoColl_run(const char *fnName, zelKivoColl *coll, Body &&body)
{
    return zelKivo_run(fnName, coll, ZEL_HTYPE_KIVO_COLL,
            [&](zelErrorContext *) { return coll->db->conn; },
            std::forward<Body>(body));
}

// The operation mode of the flags: only the commit bit reaches the library.
inline uint32_t zelKivo_mode(uint32_t flags)
{
    return flags & ZEL_KIVO_FLAGS_ATOMIC_COMMIT;
}

// A client library handle owned for the length of one operation and freed
// with it unless taken.
template <typename Handle, uint32_t handleType>
class zelKivoOwned {
public:
    zelKivoOwned() = default;
    zelKivoOwned(const zelKivoOwned &) = delete;
    zelKivoOwned &operator=(const zelKivoOwned &) = delete;
    ~zelKivoOwned()
    {
        if (handle)
            zelVxl_handleFree(handle, handleType);
    }

    Handle *take()
    {
        Handle *taken = handle;
        handle = nullptr;
        return taken;
    }

    Handle *handle = nullptr;
};

using zelKivoOwnedColl = zelKivoOwned<VXLKivoColl, VXL_HTYPE_KIVO_COLL>;
using zelKivoOwnedDoc = zelKivoOwned<VXLKivoDoc, VXL_HTYPE_KIVO_DOC>;
using zelKivoOwnedOptions =
        zelKivoOwned<VXLKivoOperOptions, VXL_HTYPE_KIVO_OPER_OPTIONS>;

// Builds the library's operation options from a record (none: a record of
// zeros), after the client version checks of what it sets. The record of
// a caller of interface 4.0 or 4.1 ends before its hint.
int zelKivoOptions_build(zelConn *conn, const zelKivoOperOptions *options,
        zelKivoOwnedOptions *owned, zelErrorContext *error);

// The check of the client version that hints and the result forms of
// insert and save with options need: ZEL-1079.
int zelKivoOptions_checkDbru(const zelConn *conn, zelErrorContext *error);

// A new collection over a library collection handle; the handle is freed
// when this fails.
int zelKivoColl_wrap(zelKivoDb *db, VXLKivoColl *handle, zelKivoColl **coll,
        zelErrorContext *error);

// A new document over a library document handle with one reference on the
// store; the handle is freed when this fails.
int zelKivoDoc_wrap(zelKivoDb *db, VXLKivoDoc *handle, int binaryContent,
        zelKivoDoc **doc, zelErrorContext *error);

// ZEL-1002 naming zelKivoDoc unless the argument is a live document.
inline int zelKivoDoc_check(const zelKivoDoc *doc, zelErrorContext *error)
{
    return zelHandle_check(doc, ZEL_HTYPE_KIVO_DOC, "check document", error);
}

#endif // ZEL_KIVO_H
