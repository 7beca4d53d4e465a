// zelConnProperties.cpp - what a new session is given: the driver name and
// edition, credentials, connection class, purity, sharding keys and
// application context entries, set on its session handle or on the
// authentication information of session retrieval.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelError.h"
#include "zelVxl.h"

// Sets a text attribute when its length is not 0.
static int zelConn_setTextAttribute(void *handle, uint32_t handleType,
        const char *value, uint32_t valueLength, uint32_t attribute,
        const char *action, zelErrorContext *error)
{
    // An empty text leaves the attribute untouched instead of setting it to empty. A null pointer
    // with length 0 is therefore fine and never reaches the attribute call.
    if (valueLength == 0)
        return 0;
    return zelVxl_attrSet(handle, handleType, value, valueLength, attribute,
            action, error);
}

// commonParams is read without a null check, so a caller that has none, as for a connection from a
// pool, must not come here.
int zelConn_setDriverNameAndEdition(VXLSession *handle,
        const zelCommonCreateParams *commonParams, zelErrorContext *error)
{
    // A failure here returns before the edition is tried. An absent driver name counts as success
    // and goes on to the edition.
    if (zelConn_setTextAttribute(handle, VXL_HTYPE_SESSION,
            commonParams->driverName, commonParams->driverNameLength,
            VXL_ATTR_DRIVER_NAME, "set driver name", error) < 0)
        return -1;
    return zelConn_setTextAttribute(handle, VXL_HTYPE_SESSION,
            commonParams->edition, commonParams->editionLength,
            VXL_ATTR_EDITION, "set edition", error);
}

//-----------------------------------------------------------------------------
// zelConn_setAppContext()
//   The list gets its size first; its entries, numbered from 1, then exist
// and take their three texts.
//-----------------------------------------------------------------------------
static int zelConn_setAppContext(VXLSession *handle,
        const zelAppContext *entries, uint32_t numEntries,
        zelErrorContext *error)
{
    // Both are filled in by the calls below: list once, entry anew in each round of the loop.
    void *list, *entry;

    // The || keeps the order: the size is set first, and the list handle is fetched only if that
    // worked. The size is a number passed by address, hence the length 0.
    if (zelVxl_attrSet(handle, VXL_HTYPE_SESSION, &numEntries, 0,
                    VXL_ATTR_APP_CONTEXT_SIZE, "set app context size",
                    error) < 0 ||
            zelVxl_attrGet(handle, VXL_HTYPE_SESSION, &list, nullptr,
                    VXL_ATTR_APP_CONTEXT_LIST, "get context list handle",
                    error) < 0)
        return -1;
    // A failure part way returns at once and leaves the entries already filled as they are.
    for (uint32_t i = 0; i < numEntries; i++) {
        const zelAppContext *source = &entries[i];
        // The array counts from 0 and the list from 1: with two entries, i = 0 fills position 1
        // and i = 1 fills position 2. The texts are set directly, so unlike in
        // zelConn_setTextAttribute() an empty one is still passed on.
        if (zelVxl_paramGet(list, VXL_DTYPE_PARAM, &entry, i + 1,
                        "get context entry handle", error) < 0 ||
                zelVxl_attrSet(entry, VXL_DTYPE_PARAM, source->namespaceName,
                        source->namespaceNameLength,
                        VXL_ATTR_APP_CONTEXT_NAMESPACE, "set namespace name",
                        error) < 0 ||
                zelVxl_attrSet(entry, VXL_DTYPE_PARAM, source->name,
                        source->nameLength, VXL_ATTR_APP_CONTEXT_NAME,
                        "set name", error) < 0 ||
                zelVxl_attrSet(entry, VXL_DTYPE_PARAM, source->value,
                        source->valueLength, VXL_ATTR_APP_CONTEXT_VALUE,
                        "set value", error) < 0)
            return -1;
    }
    return 0;
}

// Makes a sharding-key descriptor from its columns and sets it on the
// handle; the connection keeps the descriptor.
static int zelConn_setShardingKey(zelConn *conn, VXLSession *handle,
        const zelShardingKeyColumn *columns, uint8_t numColumns,
        VXLShardingKey **shardingKey, uint32_t attribute, const char *action,
        zelErrorContext *error)
{
    // The descriptor is stored through shardingKey, which points at a field of the connection. If
    // setting the attribute then fails, the connection still holds it for
    // zelConn_freeShardingKeys() to free.
    if (zelConn_makeShardingKey(conn, columns, numColumns, shardingKey,
            error) < 0)
        return -1;
    // The descriptor itself is passed, not the address of its pointer, and with length 0 since it
    // is not a text.
    return zelVxl_attrSet(handle, VXL_HTYPE_SESSION, *shardingKey, 0,
            attribute, action, error);
}

// Applies the properties one after another and stops at the first failure, without undoing those
// already set on the handle. The optional ones are skipped when their length or count is 0.
int zelConn_setSessionProperties(zelConn *conn, VXLSession *handle,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const zelConnCreateParams *params,
        zelErrorContext *error)
{
    // An empty user name or password is skipped by the helper, so a session without credentials
    // simply has neither attribute set.
    if (zelConn_setTextAttribute(handle, VXL_HTYPE_SESSION, userName,
                    userNameLength, VXL_ATTR_USERNAME, "set user name",
                    error) < 0 ||
            zelConn_setTextAttribute(handle, VXL_HTYPE_SESSION, password,
                    passwordLength, VXL_ATTR_PASSWORD, "set password",
                    error) < 0 ||
            zelConn_setTextAttribute(handle, VXL_HTYPE_SESSION,
                    params->connectionClass, params->connectionClassLength,
                    VXL_ATTR_CONNECTION_CLASS, "set connection class",
                    error) < 0)
        return -1;
    // The default purity is not sent at all; only a differing value is, by address because it is a
    // number.
    if (params->purity != ZEL_PURITY_DEFAULT && zelVxl_attrSet(handle,
            VXL_HTYPE_SESSION, &params->purity, 0, VXL_ATTR_PURITY,
            "set purity", error) < 0)
        return -1;
    if (params->numShardingKeyColumns > 0 && zelConn_setShardingKey(conn,
            handle, params->shardingKeyColumns,
            params->numShardingKeyColumns, &conn->shardingKey,
            VXL_ATTR_SHARDING_KEY, "set sharding key", error) < 0)
        return -1;
    // A super sharding key is accepted only along with a sharding key. With 1 super column and 0
    // sharding columns the call ends in ZEL_ERR_SHARDING_KEY_REQUIRED, before a descriptor is
    // built. With 1 and 1, the sharding key has already been set above.
    if (params->numSuperShardingKeyColumns > 0) {
        if (params->numShardingKeyColumns == 0)
            return zelError_set(error, "ensure sharding key",
                    ZEL_ERR_SHARDING_KEY_REQUIRED);
        if (zelConn_setShardingKey(conn, handle,
                params->superShardingKeyColumns,
                params->numSuperShardingKeyColumns, &conn->superShardingKey,
                VXL_ATTR_SUPER_SHARDING_KEY, "set super sharding key",
                error) < 0)
            return -1;
    }
    // With no entries the list is not touched, so a size of 0 is never sent. This step comes last,
    // and its status becomes the result of the whole call.
    if (params->numAppContext > 0)
        return zelConn_setAppContext(handle, params->appContext,
                params->numAppContext, error);
    return 0;
}
