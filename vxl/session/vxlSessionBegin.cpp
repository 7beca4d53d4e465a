// vxlSessionBegin.cpp - VXLSessionBegin, VXLSessionEnd and
// VXLPasswordChange: standalone sessions and their passwords.
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlSessionHandles.h"
#include "vxlSessionStart.h"
#include "vxlText.h"

#include <chrono>
#include <thread>

namespace {

// VXLSessionBegin refuses a mode with any bit outside this set, so a new logon mode has to be
// added here before it can be used.
constexpr uint32_t BEGIN_MODES = VXL_AUTH_SYSDBA | VXL_AUTH_SYSOPER | VXL_AUTH_PRELIM |
                                 VXL_AUTH_STMT_CACHE | VXL_AUTH_SYSASM | VXL_AUTH_SYSBACKUP |
                                 VXL_AUTH_SYSDG | VXL_AUTH_SYSKM | VXL_AUTH_SYSRAC;

constexpr uint32_t DEFAULT_STMT_CACHE_SIZE = 20;

struct PasswordChangePrivilege {
    uint32_t mode;
    uint32_t privilege;
};

// This table is read twice: passwordChangeModes builds the accepted mode bits from it, and
// VXLPasswordChange turns the given bits into logon privileges. One new row therefore covers both.
constexpr PasswordChangePrivilege PASSWORD_CHANGE_PRIVILEGES[] = {
    {VXL_PWCHG_SYSDBA, VXL_PRIV_SYSDBA},   {VXL_PWCHG_SYSOPER, VXL_PRIV_SYSOPER},
    {VXL_PWCHG_SYSBACKUP, VXL_PRIV_SYSBACKUP}, {VXL_PWCHG_SYSDG, VXL_PRIV_SYSDG},
    {VXL_PWCHG_SYSKM, VXL_PRIV_SYSKM},     {VXL_PWCHG_SYSASM, VXL_PRIV_SYSASM},
};

constexpr uint32_t passwordChangeModes()
{
    uint32_t modes = VXL_PWCHG_BEGIN_SESSION | VXL_PWCHG_STMT_CACHE;
    for (const PasswordChangePrivilege &entry : PASSWORD_CHANGE_PRIVILEGES)
        modes |= entry.mode;
    return modes;
}

bool checkCaller(VXLSvcCtx *svc, VXLError *error)
{
    // The result is a plain bool because no error can be recorded until the error handle itself is
    // known to be valid; callers answer with VXL_INVALID_HANDLE.
    return vxlHandle_as<VXLSvcCtx>(svc) && vxlHandle_as<VXLError>(error);
}

// The session handle of a context that a session is about to begin on.
int unbegunSession(VXLSvcCtx *svc, VXLSession *session, VXLError *error, VXLServer *&server)
{
    // The server is looked up first, so a context without a usable server reports that before the
    // state of the session is considered. On success the caller has the server for its round trip.
    if (vxlSvcCtx_server(svc, error, server) != VXL_SUCCESS)
        return VXL_ERROR;
    if (session->core)
        return vxlError_set(error, VXL_ERR_SESSION_BEGUN);
    return VXL_SUCCESS;
}

// Begins the session of `session` on the context with the credentials.
int begin(VxlCall &call, VXLSvcCtx *svc, VXLServer *server, VXLSession *session,
          const VxlCredentials &credentials, const VxlLogonRequest &request, bool statementCache)
{
    // The new core stays in this local until the logon has succeeded, so a failed start changes
    // neither the session handle nor the context.
    std::unique_ptr<VxlSessionCore> core;
    if (vxlSession_start(call, server->link, session, credentials, request, core) != VXL_SUCCESS)
        return VXL_ERROR;
    vxlSession_setCore(*session, std::move(core));
    svc->session = session;
    // Without the cache mode the size is set to 0, which also replaces any size the context had
    // from before.
    svc->stmtCacheSize = statementCache ? DEFAULT_STMT_CACHE_SIZE : 0;
    return VXL_SUCCESS;
}

} // namespace

int VXLSessionBegin(VXLSvcCtx *svc, VXLError *error, VXLSession *session, uint32_t credentials,
                    uint32_t mode)
{
    if (!checkCaller(svc, error) || !vxlHandle_as<VXLSession>(session))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (credentials != VXL_CRED_PASSWORD && credentials != VXL_CRED_EXTERNAL)
            return vxlError_set(error, VXL_ERR_INVALID_CREDENTIALS, credentials);
        if (mode & ~BEGIN_MODES)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        VXLServer *server = nullptr;
        if (unbegunSession(svc, session, error, server) != VXL_SUCCESS)
            return VXL_ERROR;
        // The credentials are gathered before the call enters the database, so a problem with them
        // ends the request without a round trip.
        VxlCredentials given;
        if (vxlSession_credentials(error, *session, credentials == VXL_CRED_EXTERNAL, given) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        VxlLogonRequest request{vxlAuth_privilegesOfMode(mode), (mode & VXL_AUTH_PRELIM) != 0};
        VxlCall call(VxlFunction::sessionBegin, error);
        // The session does not exist yet, so the call enters on the server's database and not
        // through the session, as VXLSessionEnd does.
        if (call.enter(*server->link->database, svc) != VXL_SUCCESS)
            return VXL_ERROR;
        return begin(call, svc, server, session, given, request, mode & VXL_AUTH_STMT_CACHE);
    });
}

int VXLSessionEnd(VXLSvcCtx *svc, VXLError *error, VXLSession *session, uint32_t mode)
{
    if (!checkCaller(svc, error) || !vxlHandle_as<VXLSession>(session))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        // The session must be the one set on this context. A live session that belongs to another
        // context is refused, and so is one that has already ended.
        if (svc->session != session || !vxlSession_liveCore(*session))
            return vxlError_set(error, VXL_ERR_SESSION_NOT_HERE);
        {
            // The inner block ends this call before the code below takes the session's call lock.
            // That lock is a plain mutex, which a thread must not lock again while it holds it.
            VxlCall call(VxlFunction::sessionEnd, error);
            if (call.enter(svc, true) != VXL_SUCCESS)
                return VXL_ERROR;
        }
        // A call begun meanwhile on another thread finishes first; one still
        // waiting for it finds the session gone and lets go of the core at
        // once. The core ends here, before the session's end returns (its
        // server counts it until then).
        std::shared_ptr<VxlSessionCore> ending = vxlSession_liveCore(*session);
        // The core is looked up afresh because another thread may have ended the session since the
        // check above; then nothing is left to do and the end still succeeds.
        if (ending) {
            {
                // The call lock is taken before the core lock, and any code that needs both should
                // keep this order to avoid a deadlock.
                std::lock_guard calls(ending->callLock());
                std::lock_guard lock(session->coreLock);
                // The handle is cleared only if it still holds the core being ended, so a newer
                // one put there in the meantime is left alone.
                if (session->core == ending)
                    session->core.reset();
            }
            // Once the count is 1, only this local keeps the core, and leaving the lambda destroys
            // it on this thread. The link's session count has then dropped by the time the
            // function returns, so a VXLServerDetach right after is not refused on account of this
            // session.
            while (ending.use_count() > 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return VXL_SUCCESS;
    });
}

int VXLPasswordChange(VXLSvcCtx *svc, VXLError *error, const char *userName,
                      uint32_t userNameLength, const char *oldPassword, uint32_t oldPasswordLength,
                      const char *newPassword, uint32_t newPasswordLength, uint32_t mode)
{
    if (!checkCaller(svc, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode & ~passwordChangeModes())
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        VxlCredentials credentials;
        std::string user;
        VxlSecret replacement;
        const VXLEnv *env = svc->env;
        // All three texts are converted before any round trip, so a bad one leaves the password
        // and the session as they were. The context's environment is used because there may be no
        // begun session yet.
        if (vxlText_toUtf8(error, env, userName, userNameLength, user) != VXL_SUCCESS ||
            vxlText_secretToUtf8(error, env, oldPassword, oldPasswordLength,
                                 credentials.password) != VXL_SUCCESS ||
            vxlText_secretToUtf8(error, env, newPassword, newPasswordLength, replacement) !=
                VXL_SUCCESS)
            return VXL_ERROR;
        credentials.user = vxlCatalog_userName(user);
        VxlCall call(VxlFunction::passwordChange, error);
        // Without the begin-session bit the password is changed inside a session that is already
        // running, and the function returns from this block. The privilege bits and the cache bit
        // have no effect on this path.
        if (!(mode & VXL_PWCHG_BEGIN_SESSION)) {
            if (call.enter(svc) != VXL_SUCCESS)
                return VXL_ERROR;
            // The catalog changes on the session's own work, which cannot
            // wait for a global transaction of the same session.
            if (call.session().attachedBranch())
                return vxlError_set(error, VXL_ERR_IN_TRANSACTION);
            return vxlAuth_changePassword(call, call.session().ownWork(), credentials.user,
                                          credentials.password, replacement);
        }

        // Establishes the session: the logon is checked with the old
        // password before anything changes, then the password is changed.
        VXLSession *session = vxlHandle_as<VXLSession>(svc->session);
        // Unlike VXLSessionBegin, this function has no session argument: the caller must have set
        // the session handle on the context beforehand, and it must not have begun.
        if (!session)
            return vxlError_set(error, VXL_ERR_NOT_LOGGED_ON);
        VXLServer *server = nullptr;
        if (unbegunSession(svc, session, error, server) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlLogonRequest request;
        // Several bits may be given at once and their privileges add up: the SYSDBA and SYSKM
        // modes together request both.
        for (const PasswordChangePrivilege &entry : PASSWORD_CHANGE_PRIVILEGES)
            if (mode & entry.mode)
                request.privileges |= entry.privilege;
        if (call.enter(*server->link->database, svc) != VXL_SUCCESS ||
            begin(call, svc, server, session, credentials, request,
                  mode & VXL_PWCHG_STMT_CACHE) != VXL_SUCCESS)
            return VXL_ERROR;
        if (vxlAuth_changePassword(call, session->core->ownWork(), credentials.user,
                                   credentials.password, replacement) != VXL_SUCCESS) {
            // A failed change must not leave a begun session behind. The call lets go of the
            // session first, because the core owns the call lock and the record of the running
            // call, and both go with it on the next line.
            call.releaseSession();
            session->core.reset();
            return VXL_ERROR;
        }
        return VXL_SUCCESS;
    });
}
