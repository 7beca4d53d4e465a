// zelConnAttr.cpp - attributes of a connection's session and server: the
// text attributes, the call timeout and the statement cache size.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first client with call timeouts
static const int zelCallTimeoutMinClientMajor = 18;
// Together with the major above this makes 18.1. The getter and the setter of the call timeout
// pass both numbers to the same version check, so a change here moves both calls at once.
static const int zelCallTimeoutMinClientMinor = 1;

//-----------------------------------------------------------------------------
// zelConn_textAttributeHandle()
//   Which handle carries a text attribute: the names live on the server,
// the rest on the session. Any other attribute is refused.
//-----------------------------------------------------------------------------
static int zelConn_textAttributeHandle(zelConn *conn, uint32_t attribute,
        void **handle, uint32_t *handleType, bool *onServer)
{
    // Getter and setter both come through this switch, so an attribute added here becomes
    // acceptable to both. The three outputs are written together, and only when 0 is returned.
    switch (attribute) {
    case VXL_ATTR_INTERNAL_NAME:
    case VXL_ATTR_EXTERNAL_NAME:
        *handle = conn->serverHandle;
        *handleType = VXL_HTYPE_SERVER;
        *onServer = true;
        return 0;
    // These seven go to the session handle. The helpers would read any of them, although the
    // current schema is the only one with a public getter here.
    case VXL_ATTR_CURRENT_SCHEMA:
    case VXL_ATTR_CLIENT_IDENTIFIER:
    case VXL_ATTR_MODULE:
    case VXL_ATTR_ACTION:
    case VXL_ATTR_CLIENT_INFO:
    case VXL_ATTR_ECONTEXT_ID:
    case VXL_ATTR_DBOP:
        *handle = conn->sessionHandle;
        *handleType = VXL_HTYPE_SESSION;
        *onServer = false;
        return 0;
    // Nothing is recorded here, as no error context is passed in. The caller turns the -1 into
    // ZEL_ERR_NOT_SUPPORTED with its own action text.
    default:
        return -1;
    }
}

// Shared body of the text getters: it checks the output pointers, picks the handle for the
// attribute, then reads from it.
static int zelConn_getAttributeText(const char *fnName, zelConn *conn,
        uint32_t attribute, const char **value, uint32_t *valueLength)
{
    // The name has to come from the public function, because __func__ evaluated here would give
    // this helper's name instead of the one the application called.
    return zelConn_run(fnName, conn, [&](zelErrorContext *error) {
        // These three have no value until zelConn_textAttributeHandle() returns 0, so they must
        // not be read before that check.
        void *handle;
        uint32_t handleType;
        bool onServer;
        // Both outputs are checked before the read below is handed the pointers. The || stops at
        // the first failure, so a null value is reported without looking at valueLength.
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0 ||
                zelError_checkNotNull(error, valueLength,
                        ZEL_PARAMETER(valueLength)) < 0)
            return -1;
        if (zelConn_textAttributeHandle(conn, attribute, &handle,
                &handleType, &onServer) < 0)
            return zelError_set(error, "get attribute text",
                    ZEL_ERR_NOT_SUPPORTED);
        // onServer matters only for the action text. For example, VXL_ATTR_INTERNAL_NAME reads
        // from the server handle as "get server value", while VXL_ATTR_CURRENT_SCHEMA reads from
        // the session handle as "get session value".
        return zelVxl_attrGetText(handle, handleType, attribute, value,
                valueLength, onServer ? "get server value" :
                "get session value", error);
    });
}

// Counterpart of zelConn_getAttributeText() with the same choice of handle, but here the text is
// an input, so pointer and length are checked as a pair.
static int zelConn_setAttributeText(const char *fnName, zelConn *conn,
        uint32_t attribute, const char *value, uint32_t valueLength)
{
    return zelConn_run(fnName, conn, [&](zelErrorContext *error) {
        void *handle;
        uint32_t handleType;
        bool onServer;
        // Runs first, so a bad text is refused before a handle is chosen or an attribute is
        // changed.
        if (zelError_checkText(error, value, valueLength,
                ZEL_PARAMETER(value)) < 0)
            return -1;
        if (zelConn_textAttributeHandle(conn, attribute, &handle,
                &handleType, &onServer) < 0)
            return zelError_set(error, "set attribute text",
                    ZEL_ERR_NOT_SUPPORTED);
        // A null value that passed the check is replaced by an empty text, so the attribute call
        // gets a real pointer. The length is passed on as the caller gave it.
        return zelVxl_attrSet(handle, handleType, value ? value : "",
                valueLength, attribute, onServer ? "set server value" :
                "set session value", error);
    });
}

// Read from the session handle, so the answer belongs to this connection's session.
int zelConn_getCurrentSchema(zelConn *conn, const char **value,
        uint32_t *valueLength)
{
    return zelConn_getAttributeText(__func__, conn, VXL_ATTR_CURRENT_SCHEMA,
            value, valueLength);
}

// Unlike the schema, this is read from the server handle, as is the internal name below.
int zelConn_getExternalName(zelConn *conn, const char **value,
        uint32_t *valueLength)
{
    return zelConn_getAttributeText(__func__, conn, VXL_ATTR_EXTERNAL_NAME,
            value, valueLength);
}

int zelConn_getInternalName(zelConn *conn, const char **value,
        uint32_t *valueLength)
{
    return zelConn_getAttributeText(__func__, conn, VXL_ATTR_INTERNAL_NAME,
            value, valueLength);
}

// The setters from here to zelConn_setModule() differ only in the attribute they pass. Each hands
// over its own __func__, and the switch in zelConn_textAttributeHandle() decides whether the
// session or the server handle is changed.
int zelConn_setAction(zelConn *conn, const char *value, uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_ACTION, value,
            valueLength);
}

int zelConn_setClientIdentifier(zelConn *conn, const char *value,
        uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_CLIENT_IDENTIFIER,
            value, valueLength);
}

int zelConn_setClientInfo(zelConn *conn, const char *value,
        uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_CLIENT_INFO,
            value, valueLength);
}

int zelConn_setCurrentSchema(zelConn *conn, const char *value,
        uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_CURRENT_SCHEMA,
            value, valueLength);
}

int zelConn_setDbOp(zelConn *conn, const char *value, uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_DBOP, value,
            valueLength);
}

int zelConn_setEcontextId(zelConn *conn, const char *value,
        uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_ECONTEXT_ID,
            value, valueLength);
}

// Goes to the server handle, as does the internal name after it; the other text setters change the
// session handle.
int zelConn_setExternalName(zelConn *conn, const char *value,
        uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_EXTERNAL_NAME,
            value, valueLength);
}

int zelConn_setInternalName(zelConn *conn, const char *value,
        uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_INTERNAL_NAME,
            value, valueLength);
}

int zelConn_setModule(zelConn *conn, const char *value, uint32_t valueLength)
{
    return zelConn_setAttributeText(__func__, conn, VXL_ATTR_MODULE, value,
            valueLength);
}

// The timeout is a number on the service context handle, so it bypasses the text helpers and their
// choice between session and server.
int zelConn_getCallTimeout(zelConn *conn, uint32_t *value)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        // The null check comes before the version check, so a null value is reported as such even
        // on a client that is too old. Either failure returns before the attribute is read.
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0 ||
                zelVersion_checkClient(conn->header.env->versionInfo,
                        zelCallTimeoutMinClientMajor,
                        zelCallTimeoutMinClientMinor, error) < 0)
            return -1;
        // The size output is null because the result is a fixed-size uint32_t written straight
        // into the caller's variable.
        return zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX, value, nullptr,
                VXL_ATTR_CALL_TIMEOUT, "get call timeout", error);
    });
}

int zelConn_setCallTimeout(zelConn *conn, uint32_t value)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        // There is no pointer argument to check, so the client version is the only condition
        // tested before the attribute is set.
        if (zelVersion_checkClient(conn->header.env->versionInfo,
                zelCallTimeoutMinClientMajor, zelCallTimeoutMinClientMinor,
                error) < 0)
            return -1;
        // The address of the by-value parameter is passed, which stays valid for the whole call.
        // The length is 0 because the attribute is a number and not a text.
        return zelVxl_attrSet(conn->handle, VXL_HTYPE_SVCCTX, &value, 0,
                VXL_ATTR_CALL_TIMEOUT, "set call timeout", error);
    });
}

// Reads the service context handle as the call timeout does, but with no client version check.
int zelConn_getStmtCacheSize(zelConn *conn, uint32_t *cacheSize)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, cacheSize,
                ZEL_PARAMETER(cacheSize)) < 0)
            return -1;
        return zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX, cacheSize,
                nullptr, VXL_ATTR_STMT_CACHE_SIZE, "get stmt cache size",
                error);
    });
}
