// vxlStmtPending.cpp - the statement calls that are declared but not built
// yet: each checks its error handle and refuses with ZKV-21800, so that a
// client can bind them all and learns clearly what it cannot use.
#include "vxlInternal.h"
#include "vxlStmtErrors.h"

namespace {

int pending(VXLError *error, const char *function)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlError_set(error, VXL_ERR_NOT_SUPPORTED_YET, function);
}

} // namespace

int VXLStmtPrepare2(VXLSvcCtx *, VXLStmt **, VXLError *error, const char *, uint32_t,
                    const char *, uint32_t, uint32_t, uint32_t)
{
    return pending(error, "VXLStmtPrepare2");
}

int VXLStmtRelease(VXLStmt *, VXLError *error, const char *, uint32_t, uint32_t)
{
    return pending(error, "VXLStmtRelease");
}

int VXLStmtExecute(VXLSvcCtx *, VXLStmt *, VXLError *error, uint32_t, uint32_t, const void *,
                   void *, uint32_t)
{
    return pending(error, "VXLStmtExecute");
}

int VXLStmtFetch2(VXLStmt *, VXLError *error, uint32_t, uint16_t, int32_t, uint32_t)
{
    return pending(error, "VXLStmtFetch2");
}

int VXLStmtGetBindInfo(VXLStmt *, VXLError *error, uint32_t, uint32_t, int32_t *, char *[],
                       uint8_t[], char *[], uint8_t[], uint8_t[], VXLBind *[])
{
    return pending(error, "VXLStmtGetBindInfo");
}

int VXLStmtGetNextResult(VXLStmt *, VXLError *error, void **, uint32_t *, uint32_t)
{
    return pending(error, "VXLStmtGetNextResult");
}

int VXLBindByPos(VXLStmt *, VXLBind **, VXLError *error, uint32_t, void *, int32_t, uint16_t,
                 void *, uint16_t *, uint16_t *, uint32_t, uint32_t *, uint32_t)
{
    return pending(error, "VXLBindByPos");
}

int VXLBindByPos2(VXLStmt *, VXLBind **, VXLError *error, uint32_t, void *, int64_t, uint16_t,
                  void *, uint32_t *, uint16_t *, uint32_t, uint32_t *, uint32_t)
{
    return pending(error, "VXLBindByPos2");
}

int VXLBindByName(VXLStmt *, VXLBind **, VXLError *error, const char *, int32_t, void *,
                  int32_t, uint16_t, void *, uint16_t *, uint16_t *, uint32_t, uint32_t *,
                  uint32_t)
{
    return pending(error, "VXLBindByName");
}

int VXLBindByName2(VXLStmt *, VXLBind **, VXLError *error, const char *, int32_t, void *,
                   int64_t, uint16_t, void *, uint32_t *, uint16_t *, uint32_t, uint32_t *,
                   uint32_t)
{
    return pending(error, "VXLBindByName2");
}

int VXLBindDynamic(VXLBind *, VXLError *error, void *, VXLBindInCallback, void *,
                   VXLBindOutCallback)
{
    return pending(error, "VXLBindDynamic");
}

int VXLDefineByPos(VXLStmt *, VXLDefine **, VXLError *error, uint32_t, void *, int32_t,
                   uint16_t, void *, uint16_t *, uint16_t *, uint32_t)
{
    return pending(error, "VXLDefineByPos");
}

int VXLDefineByPos2(VXLStmt *, VXLDefine **, VXLError *error, uint32_t, void *, int64_t,
                    uint16_t, void *, uint32_t *, uint16_t *, uint32_t)
{
    return pending(error, "VXLDefineByPos2");
}

int VXLDefineDynamic(VXLDefine *, VXLError *error, void *, VXLDefineCallback)
{
    return pending(error, "VXLDefineDynamic");
}
