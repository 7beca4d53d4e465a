// vxlOwnedSession.cpp - handed-out sessions with handles of their own.
#include "vxlOwnedSession.h"

#include "vxlCall.h"
#include "vxlSessionStart.h"

namespace {

// Gives the new session's handle what the authentication information holds.
int copyProperties(VXLError *error, VXLSession &session, const VxlSessionSources &sources)
{
    // The request comes after the pool, so its non-empty values replace the pool's, while an empty
    // one leaves the pool's value in place.
    for (const VXLSession *source : {sources.pool, sources.request}) {
        if (!source)
            continue;
        if ((source->driverName.length() &&
             vxlOwnedSession_copyText(error, session.driverName, session, source->driverName) !=
                 VXL_SUCCESS) ||
            (source->edition.length() &&
             vxlOwnedSession_copyText(error, session.edition, session, source->edition) !=
                 VXL_SUCCESS) ||
            (source->connectionClass.length() &&
             vxlOwnedSession_copyText(error, session.connectionClass, session,
                                      source->connectionClass) != VXL_SUCCESS))
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

} // namespace

// Allocates the copy from the environment of the owner, so owner.env must be set before the call.
// A failed assign is reported as out of memory.
int vxlOwnedSession_copyText(VXLError *error, VxlText &to, const VXLSession &owner,
                             const VxlText &from)
{
    if (!to.assign(owner.env->allocator, from.data(), from.length()))
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    return VXL_SUCCESS;
}

// Builds a service context, server and session of their own, starts the session over a new link
// and joins the three. On failure it closes whatever was made and leaves svc as the caller had it.
int vxlOwnedSession_open(VxlCall &call, VXLEnv *env, const VxlDatabaseRef &database,
                         const VxlSessionSources &sources, const VxlCredentials &credentials,
                         const VxlLogonRequest &request, VXLSvcCtx *&svc, VxlKey *captured)
{
    VXLError *error = call.error();
    VXLSvcCtx *context = nullptr;
    VXLServer *server = nullptr;
    VXLSession *session = nullptr;
    // Creation stops at the first failure, so the handles not yet reached are still null when they
    // go to the close.
    if (vxlHandle_createOwned(env, vxlSvcCtxKind, context) != VXL_SUCCESS ||
        vxlHandle_createOwned(env, vxlServerKind, server) != VXL_SUCCESS ||
        vxlHandle_createOwned(env, vxlSessionKind, session) != VXL_SUCCESS) {
        vxlOwnedSession_close(context, server, session);
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    }
    server->link = std::make_shared<VxlLink>(database);
    std::unique_ptr<VxlSessionCore> core;
    // The properties are copied first, so that the session handle already carries them when the
    // start receives it. The core stays in a local until the start succeeds.
    if (copyProperties(error, *session, sources) != VXL_SUCCESS ||
        vxlSession_start(call, server->link, session, credentials, request, core, captured) !=
            VXL_SUCCESS) {
        vxlOwnedSession_close(context, server, session);
        return VXL_ERROR;
    }
    session->core = std::move(core);
    context->server = server;
    context->session = session;
    context->fromSessionGet = true;
    svc = context;
    return VXL_SUCCESS;
}

// Takes any mix of handles, since a failed open passes null for those it never reached; nulls are
// skipped.
void vxlOwnedSession_close(VXLSvcCtx *svc, VXLServer *server, VXLSession *session)
{
    // The session first: it ends over the server's link.
    for (VxlHandle *handle : {static_cast<VxlHandle *>(vxlHandle_as<VXLSession>(session)),
                              static_cast<VxlHandle *>(vxlHandle_as<VXLServer>(server)),
                              static_cast<VxlHandle *>(vxlHandle_as<VXLSvcCtx>(svc))})
        if (handle)
            vxlHandle_destroy(handle);
}
