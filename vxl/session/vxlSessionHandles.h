// vxlSessionHandles.h - the records of servers, service contexts, sessions
// and transactions, and the link a server keeps to its database.
//
// A service context names a server and a session by their handles; each
// call looks them up again (vxlHandle_as), so a freed handle is refused
// rather than read. The live session (VxlSessionCore) belongs to the
// session handle it was begun with.
#ifndef VXL_SESSION_HANDLES_H
#define VXL_SESSION_HANDLES_H

#include "vxlDatabase.h"
#include "vxlInternal.h"
#include "vxlPassword.h"

#include <atomic>
#include <memory>
#include <mutex>

class VxlSessionCore;
struct VxlPoolEntry;

// The link of an attached server to its database, shared with the sessions
// begun over it: once the server ends one of them the link is down.
struct VxlLink {
    explicit VxlLink(VxlDatabaseRef db) : database(std::move(db)) {}

    const VxlDatabaseRef database;
    std::atomic<uint32_t> sessions{0};
    std::atomic<bool> down{false};
};

struct VXLServer : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_SERVER;

    // none until attached; set and cleared under linkLock, since the status
    // is read by callers on any thread
    std::shared_ptr<VxlLink> link;
    mutable std::mutex linkLock;
    VxlText internalName;
    VxlText externalName;
    std::atomic<uint32_t> roundTripTimeoutMs{0};
    std::atomic<uint8_t> breakOnTimeout{1};
};

struct VXLSession : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_SESSION;

    // Credentials and properties, set before the session begins.
    VxlText userName;
    VxlSecret password;
    VxlText connectionClass;
    uint32_t purity = VXL_PURITY_DEFAULT;
    VxlText fixupCallback;
    VXLShardingKey *shardingKey = nullptr;
    VXLShardingKey *superShardingKey = nullptr;
    VXLParam *contextList = nullptr; // application context entries

    // Properties of the session, read back through SQL (sys_context).
    VxlText driverName;
    VxlText edition;
    VxlText currentSchema;
    VxlText clientIdentifier;
    VxlText module;
    VxlText action;
    VxlText clientInfo;
    VxlText econtextId;
    VxlText dbop;

    // The session, once begun. A call holds it for its length, so that the
    // session's end on another thread cannot free it under the call; the
    // pointer itself changes only under coreLock (vxlSession_liveCore).
    std::shared_ptr<VxlSessionCore> core;
    std::mutex coreLock;

    ~VXLSession();
};

// The session's live core, or none once it ended (or before it began).
inline std::shared_ptr<VxlSessionCore> vxlSession_liveCore(VXLSession &session)
{
    std::lock_guard lock(session.coreLock);
    return session.core;
}

// Makes `core` the session's live core (none ends it for new calls).
inline void vxlSession_setCore(VXLSession &session, std::shared_ptr<VxlSessionCore> core)
{
    std::lock_guard lock(session.coreLock);
    session.core = std::move(core);
}

struct VXLSvcCtx : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_SVCCTX;

    VXLServer *server = nullptr;
    VXLSession *session = nullptr;
    VXLTrans *trans = nullptr;
    std::atomic<uint32_t> stmtCacheSize{0};
    std::atomic<uint32_t> callTimeoutMs{0};
    // Set for the contexts VXLSessionGet hands out.
    bool fromSessionGet = false;
    VxlPoolEntry *poolEntry = nullptr; // and its pool entry, when pooled
};

struct VXLTrans : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_TRANS;

    VXLXid xid{};
    bool hasXid = false;
};

// The server of a context when attached (ZKV-21600 otherwise).
int vxlSvcCtx_server(VXLSvcCtx *svc, VXLError *error, VXLServer *&server);

// The session begun on a context (ZKV-01012 otherwise).
int vxlSvcCtx_session(VXLSvcCtx *svc, VXLError *error, VXLSession *&session);

// Makes a handle of a kind the library owns and hands out (the contexts,
// servers and sessions VXLSessionGet gives); freed by vxlHandle_destroy.
template <class T>
int vxlHandle_createOwned(VXLEnv *env, const VxlKind &kind, T *&record)
{
    VxlHandle *handle = nullptr;
    if (vxlHandle_create(env, kind, 0, nullptr, &handle) != VXL_SUCCESS)
        return VXL_ERROR;
    handle->libraryOwned = true;
    record = static_cast<T *>(handle);
    return VXL_SUCCESS;
}

// Kinds for vxlHandle_createOwned.
extern const VxlKind vxlServerKind;
extern const VxlKind vxlSessionKind;
extern const VxlKind vxlSvcCtxKind;

#endif // VXL_SESSION_HANDLES_H
