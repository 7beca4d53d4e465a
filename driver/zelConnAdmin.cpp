// zelConnAdmin.cpp - starting up and shutting down the database instance
// over a privileged connection. Their results are checked without the
// connection: a shutdown ends sessions on purpose.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelVxl.h"

//-----------------------------------------------------------------------------
// zelConn_startupDatabaseWithPfile()
//   An administration handle exists only to carry a parameter file, and
// only for the length of the call.
//-----------------------------------------------------------------------------
int zelConn_startupDatabaseWithPfile(zelConn *conn, const char *pfile,
        uint32_t pfileLength, uint32_t mode)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        void *admin = nullptr;
        if (zelError_checkText(error, pfile, pfileLength,
                ZEL_PARAMETER(pfile)) < 0)
            return -1;
        if (pfileLength > 0) {
            if (zelVxl_handleAlloc(conn->header.env->handle, &admin,
                    VXL_HTYPE_ADMIN, "create admin handle", error) < 0)
                return -1;
            if (zelVxl_attrSet(admin, VXL_HTYPE_ADMIN, pfile, pfileLength,
                    VXL_ATTR_ADMIN_PFILE, "associate PFILE", error) < 0) {
                zelVxl_handleFree(admin, VXL_HTYPE_ADMIN);
                return -1;
            }
        }
        int status = zelVxl_dbStartup(conn->handle,
                static_cast<VXLAdmin *>(admin), mode, error);
        if (admin)
            zelVxl_handleFree(admin, VXL_HTYPE_ADMIN);
        return status;
    });
}

int zelConn_shutdownDatabase(zelConn *conn, uint32_t mode)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        return zelVxl_dbShutdown(conn->handle, mode, error);
    });
}
