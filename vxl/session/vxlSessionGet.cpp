// vxlSessionGet.cpp - VXLSessionGet and VXLSessionRelease: sessions handed
// out from pools, or opened on their own for one user of a database.
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlOwnedSession.h"
#include "vxlSessionCore.h"
#include "vxlSessionPool.h"
#include "vxlSessionStart.h"
#include "vxlText.h"

namespace {

constexpr uint32_t GET_MODES = VXL_SGET_POOL | VXL_SGET_STMT_CACHE | VXL_SGET_PROXY |
                               VXL_SGET_EXTERNAL | VXL_SGET_MATCH_ANY_TAG | VXL_SGET_SYSDBA |
                               VXL_SGET_MULTI_PROPERTY_TAG;
constexpr uint32_t RELEASE_MODES = VXL_SREL_DROP | VXL_SREL_RETAG | VXL_SREL_MULTI_PROPERTY_TAG;
constexpr uint32_t DEFAULT_STMT_CACHE_SIZE = 20;
constexpr uint32_t MAX_TAG_LENGTH = 1024;

// Who a pooled request is, from the pool and the authentication
// information, and how an idle session of the pool is to be trusted.
int describe(VXLError *error, const VxlPool &pool, const VXLSession *authInfo, uint32_t mode,
             VxlPoolRequest &request)
{
    std::string user;
    VxlSecret password;
    if (authInfo &&
        (vxlText_toUtf8(error, authInfo->env, authInfo->userName.data(),
                        authInfo->userName.length(), user) != VXL_SUCCESS ||
         vxlText_secretToUtf8(error, authInfo->env, authInfo->password.data(),
                              authInfo->password.length(), password) != VXL_SUCCESS))
        return VXL_ERROR;
    VxlCredentials own;
    std::string ownIdentity;
    bool hasOwn = pool.ownCredentials(own, ownIdentity);
    if (pool.homogeneous()) {
        if (!user.empty())
            return vxlError_set(error, VXL_ERR_POOL_HOMOGENEOUS_USER);
        request.credentials = own;
        request.identity = ownIdentity;
        return VXL_SUCCESS;
    }
    if (mode & VXL_SGET_EXTERNAL) {
        request.credentials.kind = VxlCredentials::Kind::external;
        if (authInfo &&
            vxlSession_credentials(error, *authInfo, true, request.credentials) != VXL_SUCCESS)
            return VXL_ERROR;
        request.identity = "external:[" + request.credentials.proxyFor + "]";
        return VXL_SUCCESS;
    }
    if (user.empty()) {
        if (!hasOwn)
            return vxlError_set(error, VXL_ERR_INVALID_LOGON);
        request.credentials = own;
        request.identity = ownIdentity;
        return VXL_SUCCESS;
    }
    std::string name = vxlCatalog_userName(user);
    if (!password.empty()) {
        request.credentials.kind = VxlCredentials::Kind::password;
        request.credentials.user = name;
        request.credentials.password = password;
        request.identity = "user:" + name;
        request.verify = true;
        return VXL_SUCCESS;
    }
    if (!(mode & VXL_SGET_PROXY) || !hasOwn)
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    request.credentials = own;
    request.credentials.proxyFor = name;
    request.identity = "proxy:" + name + "<" + ownIdentity;
    return VXL_SUCCESS;
}

int getPooled(VxlCall &call, const std::string &name, const VXLSession *authInfo,
              const char *tag, uint32_t tagLength, uint32_t mode, VXLSvcCtx **svc,
              const char **outTag, uint32_t *outTagLength, int32_t *tagFound)
{
    VXLError *error = call.error();
    std::shared_ptr<VxlPool> pool = VxlPool::find(name);
    if (!pool)
        return vxlError_set(error, VXL_ERR_NO_SUCH_POOL, name.c_str());
    VxlPoolRequest request;
    if (describe(error, *pool, authInfo, mode, request) != VXL_SUCCESS)
        return VXL_ERROR;
    request.logon.privileges = mode & VXL_SGET_SYSDBA ? VXL_PRIV_SYSDBA : 0;
    request.tag.assign(tag ? tag : "", tagLength);
    request.matchAnyTag = mode & VXL_SGET_MATCH_ANY_TAG;
    request.multiPropertyTag = mode & VXL_SGET_MULTI_PROPERTY_TAG;
    request.authInfo = authInfo;
    if (authInfo) {
        request.purity = authInfo->purity;
        if (vxlText_toUtf8(error, authInfo->env, authInfo->connectionClass.data(),
                           authInfo->connectionClass.length(),
                           request.connectionClass) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (call.enter(pool->database(), nullptr) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlPoolEntry *entry = nullptr;
    bool found = false;
    if (pool->get(call, request, entry, found) != VXL_SUCCESS)
        return VXL_ERROR;
    *svc = entry->svc;
    if (outTag)
        *outTag = entry->tag.c_str();
    if (outTagLength)
        *outTagLength = static_cast<uint32_t>(entry->tag.size());
    if (tagFound)
        *tagFound = found ? 1 : 0;
    return VXL_SUCCESS;
}

// A session of its own on a database, ended when it is released.
int getSingle(VxlCall &call, VXLEnv *env, const std::string &connectString,
              VXLSession *authInfo, uint32_t mode, VXLSvcCtx **svc, const char **outTag,
              uint32_t *outTagLength, int32_t *tagFound)
{
    VXLError *error = call.error();
    if (!authInfo)
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    VxlCredentials credentials;
    VxlDatabaseRef database;
    if (vxlSession_credentials(error, *authInfo, mode & VXL_SGET_EXTERNAL, credentials) !=
            VXL_SUCCESS ||
        vxlDatabase_resolve(error, connectString, database) != VXL_SUCCESS ||
        call.enter(*database, nullptr) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlLogonRequest request{mode & VXL_SGET_SYSDBA ? VXL_PRIV_SYSDBA : 0u, false};
    VXLSvcCtx *context = nullptr;
    if (vxlOwnedSession_open(call, env, database, VxlSessionSources{nullptr, authInfo},
                             credentials, request, context) != VXL_SUCCESS)
        return VXL_ERROR;
    if (vxlSession_adopt(error, *context->session->core, *authInfo) != VXL_SUCCESS) {
        call.releaseSession();
        vxlOwnedSession_close(context, context->server, context->session);
        return VXL_ERROR;
    }
    context->stmtCacheSize = mode & VXL_SGET_STMT_CACHE ? DEFAULT_STMT_CACHE_SIZE : 0;
    *svc = context;
    if (outTag)
        *outTag = "";
    if (outTagLength)
        *outTagLength = 0;
    if (tagFound)
        *tagFound = 0;
    return VXL_SUCCESS;
}

} // namespace

int VXLSessionGet(VXLEnv *env, VXLError *error, VXLSvcCtx **svc, VXLSession *authInfo,
                  const char *connectString, uint32_t connectStringLength, const char *tag,
                  uint32_t tagLength, const char **outTag, uint32_t *outTagLength,
                  int32_t *tagFound, uint32_t mode)
{
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error) ||
        (authInfo && !vxlHandle_as<VXLSession>(authInfo)))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (!svc)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "svc");
        *svc = nullptr;
        if (mode & ~GET_MODES)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        if (!tag && tagLength)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "tag");
        if (tagLength > MAX_TAG_LENGTH)
            return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, tagLength, 0u, MAX_TAG_LENGTH);
        std::string where;
        if (vxlText_toUtf8(error, env, connectString, connectStringLength, where) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlCall call(VxlFunction::sessionGet, error);
        if (mode & VXL_SGET_POOL)
            return getPooled(call, where, authInfo, tag, tagLength, mode, svc, outTag,
                             outTagLength, tagFound);
        return getSingle(call, env, where, authInfo, mode, svc, outTag, outTagLength, tagFound);
    });
}

int VXLSessionRelease(VXLSvcCtx *svc, VXLError *error, const char *tag, uint32_t tagLength,
                      uint32_t mode)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (!svc->fromSessionGet)
            return vxlError_set(error, VXL_ERR_NOT_FROM_SESSION_GET);
        if (mode & ~RELEASE_MODES)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        if (!tag && tagLength)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "tag");
        if (tagLength > MAX_TAG_LENGTH)
            return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, tagLength, 0u, MAX_TAG_LENGTH);
        std::string retag(tag ? tag : "", tagLength);
        std::vector<VxlPoolEntry *> closing;
        VxlPoolEntry *entry = nullptr;
        {
            VxlCall call(VxlFunction::sessionRelease, error);
            if (call.enter(svc, true) != VXL_SUCCESS)
                return VXL_ERROR;
            // While the call holds the session, a forced destruction of its
            // pool waits for it; one that came first has let go of the
            // session, which is then closed as one without a pool.
            entry = svc->poolEntry;
            if (entry)
                entry->pool->release(entry, mode & VXL_SREL_RETAG ? &retag : nullptr,
                                     mode & VXL_SREL_MULTI_PROPERTY_TAG, mode & VXL_SREL_DROP,
                                     closing);
        }
        if (entry)
            VxlPool::close(closing);
        else
            vxlOwnedSession_close(svc, svc->server, svc->session);
        return VXL_SUCCESS;
    });
}
