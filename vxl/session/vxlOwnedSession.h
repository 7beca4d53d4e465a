// vxlOwnedSession.h - sessions the library hands out with handles of its
// own (VXLSessionGet): a service context, a server attached to the
// database and a begun session, made together and freed together.
#ifndef VXL_OWNED_SESSION_H
#define VXL_OWNED_SESSION_H

#include "vxlAuth.h"
#include "vxlDatabase.h"
#include "vxlSessionHandles.h"

class VxlCall;

// What a new handed-out session is given from authentication information:
// the handle of a pool (driver name, edition) and the one of the request.
struct VxlSessionSources {
    const VXLSession *pool = nullptr;
    const VXLSession *request = nullptr;
};

// Makes the handles in `env` and begins the session as the call's session.
int vxlOwnedSession_open(VxlCall &call, VXLEnv *env, const VxlDatabaseRef &database,
                         const VxlSessionSources &sources, const VxlCredentials &credentials,
                         const VxlLogonRequest &request, VXLSvcCtx *&svc,
                         VxlKey *captured = nullptr);

// Ends the session and frees its handles (those still live: an environment
// being freed may have taken some already).
void vxlOwnedSession_close(VXLSvcCtx *svc, VXLServer *server, VXLSession *session);

#endif // VXL_OWNED_SESSION_H
