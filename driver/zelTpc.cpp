// zelTpc.cpp - two-phase commit: a connection takes part in a distributed
// transaction named by an X/Open transaction identifier, through the
// transaction handle it creates on first use.
#include <cstring>

#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelVxl.h"

//-----------------------------------------------------------------------------
// zelConn_associateXid()
//   Every function given an identifier makes it the transaction of the
// service context first. The identifier's two parts lie back to back in
// the data of the client library's record, byte for byte.
//-----------------------------------------------------------------------------
static int zelConn_associateXid(zelConn *conn, const zelXid *xid,
        zelErrorContext *error)
{
    if (zelError_checkText(error, xid->globalTransactionId,
                    xid->globalTransactionIdLength, "xid->globalTransactionId",
                    "check XID transaction id ptr") < 0 ||
            zelError_checkText(error, xid->branchQualifier,
                    xid->branchQualifierLength, "xid->branchQualifier",
                    "check XID branch id ptr") < 0)
        return -1;
    if (xid->globalTransactionIdLength > ZEL_XID_PART_MAX_SIZE)
        return zelError_set(error, "check size of XID transaction id",
                ZEL_ERR_TRANSACTION_ID_TOO_LARGE,
                xid->globalTransactionIdLength, ZEL_XID_PART_MAX_SIZE);
    if (xid->branchQualifierLength > ZEL_XID_PART_MAX_SIZE)
        return zelError_set(error, "check size of XID branch qualifier",
                ZEL_ERR_BRANCH_ID_TOO_LARGE, xid->branchQualifierLength,
                ZEL_XID_PART_MAX_SIZE);
    if (!conn->transactionHandle) {
        void *handle;
        if (zelVxl_handleAlloc(conn->header.env->handle, &handle,
                VXL_HTYPE_TRANS, "create transaction handle", error) < 0)
            return -1;
        conn->transactionHandle = static_cast<VXLTrans *>(handle);
    }
    if (zelVxl_attrSet(conn->handle, VXL_HTYPE_SVCCTX,
            conn->transactionHandle, 0, VXL_ATTR_TRANS,
            "associate transaction", error) < 0)
        return -1;

    VXLXid vxlXid = {};
    vxlXid.formatId = xid->formatId;
    vxlXid.gtridLength = (int32_t) xid->globalTransactionIdLength;
    vxlXid.bqualLength = (int32_t) xid->branchQualifierLength;
    if (xid->globalTransactionIdLength > 0)
        memcpy(vxlXid.data, xid->globalTransactionId,
                xid->globalTransactionIdLength);
    if (xid->branchQualifierLength > 0)
        memcpy(vxlXid.data + xid->globalTransactionIdLength,
                xid->branchQualifier, xid->branchQualifierLength);
    return zelVxl_attrSet(conn->transactionHandle, VXL_HTYPE_TRANS, &vxlXid,
            sizeof(vxlXid), VXL_ATTR_XID, "set XID", error);
}

// An optional identifier is associated when it is given.
static int zelConn_associateOptionalXid(zelConn *conn, const zelXid *xid,
        zelErrorContext *error)
{
    return xid ? zelConn_associateXid(conn, xid, error) : 0;
}

// A required identifier: ZEL-1046 when it is missing.
static int zelConn_associateRequiredXid(zelConn *conn, const zelXid *xid,
        zelErrorContext *error)
{
    if (zelError_checkNotNull(error, xid, ZEL_PARAMETER(xid)) < 0)
        return -1;
    return zelConn_associateXid(conn, xid, error);
}

int zelConn_tpcBegin(zelConn *conn, const zelXid *xid,
        uint32_t transactionTimeout, uint32_t flags)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelConn_associateRequiredXid(conn, xid, error) < 0)
            return -1;
        return zelVxl_transStart(conn, transactionTimeout, flags, error);
    });
}

int zelConn_tpcEnd(zelConn *conn, const zelXid *xid, uint32_t flags)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelConn_associateOptionalXid(conn, xid, error) < 0 ||
                zelVxl_transDetach(conn, flags, error) < 0)
            return -1;
        return zelConn_clearTransaction(conn, error);
    });
}

//-----------------------------------------------------------------------------
// zelConn_tpcPrepare()
//   A prepared transaction that needs a commit leaves the two-phase mode
// for the commit that follows; a read-only one is complete already.
//-----------------------------------------------------------------------------
int zelConn_tpcPrepare(zelConn *conn, const zelXid *xid, int *commitNeeded)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        bool needed;
        if (zelError_checkNotNull(error, commitNeeded,
                        ZEL_PARAMETER(commitNeeded)) < 0 ||
                zelConn_associateOptionalXid(conn, xid, error) < 0 ||
                zelVxl_transPrepare(conn, &needed, error) < 0)
            return -1;
        *commitNeeded = needed;
        if (needed)
            conn->commitMode = VXL_TRANS_TWOPHASE;
        return 0;
    });
}

//-----------------------------------------------------------------------------
// zelConn_tpcCommit()
//   With an identifier the commit mode follows onePhase; without one the
// mode a prepare left is used.
//-----------------------------------------------------------------------------
int zelConn_tpcCommit(zelConn *conn, const zelXid *xid, int onePhase)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (xid) {
            if (zelConn_associateXid(conn, xid, error) < 0)
                return -1;
            conn->commitMode = onePhase ? 0 : VXL_TRANS_TWOPHASE;
        }
        return zelConn_commitSession(conn, error);
    });
}

int zelConn_tpcRollback(zelConn *conn, const zelXid *xid)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelConn_associateOptionalXid(conn, xid, error) < 0)
            return -1;
        return zelConn_rollbackSession(conn, error);
    });
}

int zelConn_tpcForget(zelConn *conn, const zelXid *xid)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelConn_associateRequiredXid(conn, xid, error) < 0 ||
                zelVxl_transForget(conn, error) < 0)
            return -1;
        return zelConn_clearTransaction(conn, error);
    });
}
