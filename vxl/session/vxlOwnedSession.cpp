// vxlOwnedSession.cpp - handed-out sessions with handles of their own.
#include "vxlOwnedSession.h"

#include "vxlCall.h"
#include "vxlSessionStart.h"

namespace {

// Gives the new session's handle what the authentication information holds.
int copyProperties(VXLError *error, VXLSession &session, const VxlSessionSources &sources)
{
    // Pointers to members let one loop treat the three texts alike; a further text to copy only
    // needs an entry here.
    VxlText VXLSession::*texts[] = {&VXLSession::driverName, &VXLSession::edition,
                                    &VXLSession::connectionClass};
    // The request comes after the pool so that its texts win: pool edition "A" and request edition
    // "B" give "B", while an empty request edition leaves "A".
    for (const VXLSession *source : {sources.pool, sources.request}) {
        if (!source)
            continue;
        for (VxlText VXLSession::*text : texts) {
            const VxlText &from = source->*text;
            if (from.length() &&
                !(session.*text).assign(session.env->allocator, from.data(), from.length()))
                return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        }
    }
    return VXL_SUCCESS;
}

} // namespace

// `svc` is assigned only once everything has succeeded; on a failure the handles made so far are
// closed and `svc` stays as the caller had it.
int vxlOwnedSession_open(VxlCall &call, VXLEnv *env, const VxlDatabaseRef &database,
                         const VxlSessionSources &sources, const VxlCredentials &credentials,
                         const VxlLogonRequest &request, VXLSvcCtx *&svc, VxlKey *captured)
{
    VXLError *error = call.error();
    VXLSvcCtx *context = nullptr;
    VXLServer *server = nullptr;
    VXLSession *session = nullptr;
    // The chain stops at the first failure, so handles not reached are still null when passed to
    // the close.
    if (vxlHandle_createOwned(env, vxlSvcCtxKind, context) != VXL_SUCCESS ||
        vxlHandle_createOwned(env, vxlServerKind, server) != VXL_SUCCESS ||
        vxlHandle_createOwned(env, vxlSessionKind, session) != VXL_SUCCESS) {
        vxlOwnedSession_close(context, server, session);
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    }
    {
        // The link is built before the lock is taken, and the inner scope releases the lock before
        // the session start below.
        std::shared_ptr<VxlLink> link = std::make_shared<VxlLink>(database);
        std::lock_guard lock(server->linkLock);
        server->link = std::move(link);
    }
    std::unique_ptr<VxlSessionCore> core;
    // The texts are copied first, so the start gets a session that already carries them.
    if (copyProperties(error, *session, sources) != VXL_SUCCESS ||
        vxlSession_start(call, server->link, session, credentials, request, core, captured) !=
            VXL_SUCCESS) {
        vxlOwnedSession_close(context, server, session);
        return VXL_ERROR;
    }
    // The context learns of its server and session only after the start, which is why the failure
    // paths pass all three separately.
    vxlSession_setCore(*session, std::move(core));
    context->server = server;
    context->session = session;
    context->fromSessionGet = true;
    svc = context;
    return VXL_SUCCESS;
}

void vxlOwnedSession_close(VXLSvcCtx *svc, VXLServer *server, VXLSession *session)
{
    // The session first: it ends over the server's link.
    for (VxlHandle *handle : {static_cast<VxlHandle *>(vxlHandle_as<VXLSession>(session)),
                              static_cast<VxlHandle *>(vxlHandle_as<VXLServer>(server)),
                              static_cast<VxlHandle *>(vxlHandle_as<VXLSvcCtx>(svc))})
        if (handle)
            vxlHandle_destroy(handle);
}
