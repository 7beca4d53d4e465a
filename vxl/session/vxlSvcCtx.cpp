// vxlSvcCtx.cpp - service contexts: the server, session and transaction a
// call works with, and the call's time limit.
#include "vxlDbErrors.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"

namespace {

// A handle-valued attribute is set from the handle itself; none clears it.
template <class T>
int setHandle(T *&target, const void *value, VXLError *error)
{
    // Checked before the assignment, so a handle of the wrong type leaves the old one in place.
    // The context stores the pointer and takes no ownership.
    if (value && !vxlHandle_as<T>(value))
        return vxlError_set(error, VXL_ERR_INVALID_TYPE, T::TYPE, "handle");
    target = static_cast<T *>(const_cast<void *>(value));
    return VXL_SUCCESS;
}

int svcAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
               VXLError *error)
{
    const auto *svc = static_cast<const VXLSvcCtx *>(handle);
    switch (attribute) {
    case VXL_ATTR_ENV:
        return vxlAttr_getScalar<VXLEnv *>(svc->env, value, valueLength);
    case VXL_ATTR_SERVER:
        return vxlAttr_getScalar<VXLServer *>(svc->server, value, valueLength);
    case VXL_ATTR_SESSION:
        return vxlAttr_getScalar<VXLSession *>(svc->session, value, valueLength);
    case VXL_ATTR_TRANS:
        return vxlAttr_getScalar<VXLTrans *>(svc->trans, value, valueLength);
    case VXL_ATTR_STMT_CACHE_SIZE:
        return vxlAttr_getScalar<uint32_t>(svc->stmtCacheSize.load(), value, valueLength);
    case VXL_ATTR_CALL_TIMEOUT:
        return vxlAttr_getScalar<uint32_t>(svc->callTimeoutMs.load(), value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int svcAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
               VXLError *error)
{
    auto *svc = static_cast<VXLSvcCtx *>(handle);
    uint32_t number = 0;
    switch (attribute) {
    case VXL_ATTR_SERVER:
        return setHandle(svc->server, value, error);
    case VXL_ATTR_SESSION:
        return setHandle(svc->session, value, error);
    case VXL_ATTR_TRANS:
        return setHandle(svc->trans, value, error);
    case VXL_ATTR_STMT_CACHE_SIZE:
        // The value goes through a plain number and reaches the context's field only once
        // accepted, so a refused one changes nothing.
        if (vxlAttr_setScalar(handle, attribute, number, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        svc->stmtCacheSize = number;
        return VXL_SUCCESS;
    case VXL_ATTR_CALL_TIMEOUT:
        if (vxlAttr_setScalar(handle, attribute, number, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        svc->callTimeoutMs = number;
        return VXL_SUCCESS;
    case VXL_ATTR_ENV:
        // A known attribute that can be read but not set, hence a different error from the one for
        // unknown attributes.
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

} // namespace

const VxlKind vxlSvcCtxKind =
    vxlKindOf<VXLSvcCtx>(false, "service context", svcAttrGet, svcAttrSet);

namespace {
// Has to stay below the definition of the kind, which must be initialised first.
const VxlKindRegistration registration(vxlSvcCtxKind);
} // namespace

int vxlSvcCtx_server(VXLSvcCtx *svc, VXLError *error, VXLServer *&server)
{
    // The pointer was checked when it was set, but is checked again at each use. A server handle
    // without a link counts as no server; `server` is then set although the call fails, so callers
    // must go by the result.
    server = vxlHandle_as<VXLServer>(svc->server);
    if (!server || !server->link)
        return vxlError_set(error, VXL_ERR_NO_SERVER);
    return VXL_SUCCESS;
}

int vxlSvcCtx_session(VXLSvcCtx *svc, VXLError *error, VXLSession *&session)
{
    session = vxlHandle_as<VXLSession>(svc->session);
    // Having a session handle in the context is not enough: it must also have a live core, so one
    // that was set but not started gives the same error as none. As above, `session` may be set on
    // failure.
    if (!session || !vxlSession_liveCore(*session))
        return vxlError_set(error, VXL_ERR_NOT_LOGGED_ON);
    return VXL_SUCCESS;
}
