// zelSubscr.cpp - subscriptions: registering one with the client library,
// ending its registration, preparing the queries registered under it, and
// freeing it.
#include "zelConnInternal.h"
#include "zelMemory.h"
#include "zelStmt.h"
#include "zelSubscr.h"
#include "zelVersion.h"

// client-initiated registrations need this client and database release
static const int zelSubscrClientInitiatedMajor = 19;
static const int zelSubscrClientInitiatedMinor = 4;

//-----------------------------------------------------------------------------
// zelSubscr_stopDelivery()
//   Clears the registered flag under the lock, so that a notification being
// read finishes first and the next one finds nothing to deliver; true when
// it was registered.
//-----------------------------------------------------------------------------
static bool zelSubscr_stopDelivery(zelSubscr *subscr)
{
    std::lock_guard<std::mutex> guard(*subscr->lock);
    bool wasRegistered = subscr->registered;
    subscr->registered = false;
    return wasRegistered;
}

// Ends the library's registration. It runs without the lock, because the
// library waits for a running callback, which may be waiting for the lock.
static int zelSubscr_unregister(zelSubscr *subscr, zelConn *conn,
        zelErrorContext *error)
{
    uint32_t mode = subscr->clientInitiated ?
            VXL_SUBSCR_MODE_CLIENT_INITIATED : 0;
    return zelVxl_callOnConn(zelVxlSymbols.VXLSubscriptionUnRegister,
            "unregister", conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, subscr->handle, errorHandle, mode);
            });
}

//-----------------------------------------------------------------------------
// zelSubscr_free()
//   At the last reference a registration still in place is ended (on the
// connection while it is open) without reporting errors; freeing the
// library's handle ends it in any case.
//-----------------------------------------------------------------------------
void zelSubscr_free(void *handle, zelErrorContext *error)
{
    zelSubscr *subscr = static_cast<zelSubscr *>(handle);
    if (subscr->handle) {
        zelConnQuietErrors quiet(error);
        {
            zelCallPass pass(subscr->conn->calls);
            if (zelSubscr_stopDelivery(subscr) &&
                    zelConn_isOpen(subscr->conn, pass))
                zelSubscr_unregister(subscr, subscr->conn, &quiet.error);
        }
        zelVxl_handleFree(subscr->handle, VXL_HTYPE_SUBSCRIPTION);
        subscr->handle = nullptr;
    }
    if (subscr->conn)
        zelHandle_setRefCount(subscr->conn, error, -1);
    zelMemory_delete(subscr->lock);
    zelHandle_freeRecord(subscr);
}

//-----------------------------------------------------------------------------
// zelSubscr_setAttributes()
//   The attributes of the library's subscription handle (and the two of the
// environment), in the order the library expects them, each only when the
// parameters ask for it.
//-----------------------------------------------------------------------------
static int zelSubscr_setAttributes(zelSubscr *subscr,
        const zelSubscrCreateParams *params, zelErrorContext *error)
{
    VXLEnv *envHandle = subscr->header.env->handle;
    auto set = [&](const void *value, uint32_t valueLength,
            uint32_t attribute, const char *action) {
        return zelVxl_attrSet(subscr->handle, VXL_HTYPE_SUBSCRIPTION, value,
                valueLength, attribute, action, error);
    };

    if (set(&params->subscrNamespace, 0, VXL_ATTR_SUBSCR_NAMESPACE,
                    "set namespace") < 0 ||
            set(&params->protocol, 0, VXL_ATTR_SUBSCR_RECPTPROTO,
                    "set protocol") < 0 ||
            set(&params->timeout, 0, VXL_ATTR_SUBSCR_TIMEOUT,
                    "set timeout") < 0)
        return -1;
    if (params->ipAddress && params->ipAddressLength > 0 &&
            zelVxl_attrSet(envHandle, VXL_HTYPE_ENV, params->ipAddress,
                    params->ipAddressLength, VXL_ATTR_SUBSCR_IPADDR,
                    "set IP address", error) < 0)
        return -1;
    if (params->portNumber > 0 && zelVxl_attrSet(envHandle, VXL_HTYPE_ENV,
            &params->portNumber, 0, VXL_ATTR_SUBSCR_PORTNO,
            "set port number", error) < 0)
        return -1;
    if (params->callback) {
        // pointer attributes are given as the pointer itself
        if (set(subscr, 0, VXL_ATTR_SUBSCR_CTX, "set callback context") < 0 ||
                set(reinterpret_cast<const void *>(zelSubscr__callback), 0,
                        VXL_ATTR_SUBSCR_CALLBACK, "set callback") < 0)
            return -1;
    }
    if (params->name && params->nameLength > 0 && set(params->name,
            params->nameLength, VXL_ATTR_SUBSCR_NAME, "set name") < 0)
        return -1;

    uint32_t qosFlags = 0, cqQosFlags = 0;
    if (params->qos & ZEL_SUBSCR_QOS_RELIABLE)
        qosFlags += VXL_SUBSCR_QOS_RELIABLE;
    if (params->qos & ZEL_SUBSCR_QOS_DEREG_NFY)
        qosFlags += VXL_SUBSCR_QOS_PURGE_ON_NTFN;
    if (params->qos & ZEL_SUBSCR_QOS_QUERY)
        cqQosFlags += VXL_SUBSCR_CQ_QOS_QUERY;
    if (params->qos & ZEL_SUBSCR_QOS_BEST_EFFORT)
        cqQosFlags += VXL_SUBSCR_CQ_QOS_BEST_EFFORT;
    uint8_t rowids = 1;
    if ((qosFlags && set(&qosFlags, 0, VXL_ATTR_SUBSCR_QOSFLAGS,
                    "set QOS") < 0) ||
            (cqQosFlags && set(&cqQosFlags, 0, VXL_ATTR_SUBSCR_CQ_QOSFLAGS,
                    "set CQ QOS") < 0) ||
            ((params->qos & ZEL_SUBSCR_QOS_ROWIDS) && set(&rowids, 0,
                    VXL_ATTR_CHNF_ROWIDS, "set rowids flag") < 0) ||
            (params->operations && set(&params->operations, 0,
                    VXL_ATTR_CHNF_OPERATIONS, "set operations") < 0))
        return -1;

    if (params->groupingClass) {
        int32_t repeatCount = -1;
        if (set(&params->groupingClass, 0,
                        VXL_ATTR_SUBSCR_NTFN_GROUPING_CLASS,
                        "set grouping class") < 0 ||
                set(&params->groupingValue, 0,
                        VXL_ATTR_SUBSCR_NTFN_GROUPING_VALUE,
                        "set grouping value") < 0 ||
                set(&params->groupingType, 0,
                        VXL_ATTR_SUBSCR_NTFN_GROUPING_TYPE,
                        "set grouping type") < 0 ||
                set(&repeatCount, 0,
                        VXL_ATTR_SUBSCR_NTFN_GROUPING_REPEAT_COUNT,
                        "set grouping repeat count") < 0)
            return -1;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelSubscr_register()
//   Makes and registers the library's subscription; a failure is undone by
// the caller releasing the half-made handle.
//-----------------------------------------------------------------------------
static int zelSubscr_register(zelSubscr *subscr, zelConn *conn,
        zelSubscrCreateParams *params, zelErrorContext *error)
{
    void *handle;
    if (zelVxl_handleAlloc(subscr->header.env->handle, &handle,
            VXL_HTYPE_SUBSCRIPTION, "create subscr handle", error) < 0)
        return -1;
    subscr->handle = static_cast<VXLSubscription *>(handle);
    if (zelSubscr_setAttributes(subscr, params, error) < 0)
        return -1;
    uint32_t mode = subscr->clientInitiated ?
            VXL_SUBSCR_MODE_CLIENT_INITIATED : 0;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLSubscriptionRegister, "register",
            conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, &subscr->handle, 1, errorHandle,
                        mode);
            }) < 0)
        return -1;
    {
        std::lock_guard<std::mutex> guard(*subscr->lock);
        subscr->registered = true;
    }
    return zelVxl_attrGet(subscr->handle, VXL_HTYPE_SUBSCRIPTION,
            &params->outRegId, nullptr, VXL_ATTR_SUBSCR_CQ_REGID,
            "get registration id", error);
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelConn_subscribe(zelConn *conn, zelSubscrCreateParams *params,
        zelSubscr **out)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, params, ZEL_PARAMETER(params)) < 0 ||
                zelError_checkNotNull(error, out, ZEL_PARAMETER(subscr)) < 0)
            return -1;
        zelEnv *env = conn->header.env;
        if (!env->events)
            return zelError_set(error, "subscribe",
                    ZEL_ERR_EVENTS_MODE_REQUIRED);
        if (params->clientInitiated && (zelVersion_checkClient(
                        env->versionInfo, zelSubscrClientInitiatedMajor,
                        zelSubscrClientInitiatedMinor, error) < 0 ||
                zelVersion_checkDatabase(conn, zelSubscrClientInitiatedMajor,
                        zelSubscrClientInitiatedMinor, error) < 0))
            return -1;

        void *handle;
        if (zelHandle_allocate(ZEL_HTYPE_SUBSCR, env, &handle, error) < 0)
            return -1;
        zelSubscr *subscr = static_cast<zelSubscr *>(handle);
        if (zelMemory_new("subscription lock", &subscr->lock, error) < 0) {
            zelHandle_freeRecord(subscr);
            return -1;
        }
        zelHandle_setRefCount(conn, error, 1);
        subscr->conn = conn;
        subscr->subscrNamespace = params->subscrNamespace;
        subscr->qos = params->qos;
        subscr->callback = params->callback;
        subscr->callbackContext = params->callbackContext;
        subscr->clientInitiated = params->clientInitiated != 0;
        if (zelSubscr_register(subscr, conn, params, error) < 0) {
            zelHandle_setRefCount(subscr, error, -1);
            return -1;
        }
        *out = subscr;
        return 0;
    });
}

//-----------------------------------------------------------------------------
// zelConn_unsubscribe()
//   The subscription stops delivering before the connection is checked, so
// that even on a closed connection no callback runs once this returns; the
// library is told, and the reference released, only on a connected one.
//-----------------------------------------------------------------------------
int zelConn_unsubscribe(zelConn *conn, zelSubscr *subscr)
{
    return zelPublicCall_run(__func__, conn, ZEL_HTYPE_CONN,
            [&](zelErrorContext *error) {
                if (zelHandle_check(subscr, ZEL_HTYPE_SUBSCR,
                        "check subscription", error) < 0)
                    return -1;
                bool wasRegistered = zelSubscr_stopDelivery(subscr);
                zelCallPass pass(conn->calls);
                if (zelConn_checkConnected(conn, pass, error) < 0)
                    return -1;
                if (wasRegistered && zelSubscr_unregister(subscr, conn,
                        error) < 0)
                    return zelConn_checkFailure(conn, error);
                zelHandle_setRefCount(subscr, error, -1);
                return 0;
            });
}

int zelSubscr_addRef(zelSubscr *subscr)
{
    return zelPublicCall_changeRef(__func__, subscr, ZEL_HTYPE_SUBSCR, 1);
}

int zelSubscr_release(zelSubscr *subscr)
{
    return zelPublicCall_changeRef(__func__, subscr, ZEL_HTYPE_SUBSCR, -1);
}

//-----------------------------------------------------------------------------
// zelSubscr_prepareStmt()
//   A query on the subscription's connection that fetches one row at a time
// and registers itself under the subscription when executed. The lock keeps
// an unsubscribe from ending the registration halfway.
//-----------------------------------------------------------------------------
int zelSubscr_prepareStmt(zelSubscr *subscr, const char *sql,
        uint32_t sqlLength, zelStmt **out)
{
    return zelPublicCall_run(__func__, subscr, ZEL_HTYPE_SUBSCR,
            [&](zelErrorContext *error) {
                std::lock_guard<std::mutex> guard(*subscr->lock);
                if (!subscr->handle || !subscr->registered)
                    return zelError_set(error, "check closed",
                            ZEL_ERR_SUBSCR_CLOSED);
                zelConn *conn = subscr->conn;
                zelCallPass pass(conn->calls);
                if (zelConn_checkConnected(conn, pass, error) < 0 ||
                        zelError_checkText(error, sql, sqlLength,
                                ZEL_PARAMETER(sql)) < 0 ||
                        zelError_checkNotNull(error, out,
                                ZEL_PARAMETER(stmt)) < 0)
                    return -1;
                zelStmt *stmt;
                if (zelStmt_create(conn, sql, sqlLength, &stmt, error) < 0)
                    return zelConn_checkFailure(conn, error);
                if (!zelStmt_isQuery(stmt)) {
                    zelHandle_setRefCount(stmt, error, -1);
                    return zelError_set(error, "subscr prepare statement",
                            ZEL_ERR_NOT_SUPPORTED);
                }
                stmt->fetchArraySize = 1;
                if (zelVxl_attrSet(stmt->handle, VXL_HTYPE_STMT,
                        subscr->handle, 0, VXL_ATTR_CHNF_REGHANDLE,
                        "set subscription handle", error) < 0) {
                    zelHandle_setRefCount(stmt, error, -1);
                    return zelConn_checkFailure(conn, error);
                }
                *out = stmt;
                return 0;
            });
}
