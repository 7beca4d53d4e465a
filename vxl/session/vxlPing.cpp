// vxlPing.cpp - VXLPing, a round trip to the database, and VXLBreak, which
// stops the call running on a service context.
#include "vxlCall.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"

int VXLPing(VXLSvcCtx *svc, VXLError *error, uint32_t mode)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        VxlCall call(VxlFunction::ping, error);
        return call.enter(svc);
    });
}

int VXLBreak(VXLSvcCtx *svc, VXLError *error)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    VXLSession *session = nullptr;
    if (vxlSvcCtx_session(svc, error, session) != VXL_SUCCESS)
        return VXL_ERROR;
    // held here: the session may end on the thread of its call meanwhile
    if (std::shared_ptr<VxlSessionCore> core = vxlSession_liveCore(*session))
        core->breakCall();
    return VXL_SUCCESS;
}
