// vxlStmtPending.cpp - the statement calls that are declared but not built
// yet (implicit results): each checks its error
// handle and refuses with ZKV-21800, so that a client can bind them all and
// learns clearly what it cannot use.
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

int VXLStmtGetNextResult(VXLStmt *, VXLError *error, void **, uint32_t *, uint32_t)
{
    return pending(error, "VXLStmtGetNextResult");
}
