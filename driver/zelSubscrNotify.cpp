// zelSubscrNotify.cpp - notifications: the function the client library
// calls with each event of a subscription, which reads the event's
// descriptor into a zelNotification, hands it to the subscriber's callback
// and frees what it allocated.
#include "zelEnv.h"
#include "zelGlobal.h"
#include "zelMemory.h"
#include "zelQueue.h"
#include "zelSubscr.h"

// An attribute of a descriptor; no data (100) leaves the value as it was.
static int zelSubscr_attrGet(const void *descriptor, uint32_t descriptorType,
        void *value, uint32_t attribute, const char *action,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLAttrGet, action, error,
            [&](auto fn, VXLError *errorHandle) {
                int status = fn(descriptor, descriptorType, value, nullptr,
                        attribute, errorHandle);
                return (status == VXL_NO_DATA) ? VXL_SUCCESS : status;
            });
}

//-----------------------------------------------------------------------------
// zelSubscr_readList()
//   The descriptors of a collection, each read into a new element of an
// array of the collection's size; none for a missing collection. The array
// belongs to the caller also when reading an element failed.
//-----------------------------------------------------------------------------
template <typename Item, typename ReadItem>
static int zelSubscr_readList(zelEnv *env, const void *collection,
        const char *action, Item **items, uint32_t *numItems,
        ReadItem &&readItem, zelErrorContext *error)
{
    if (!collection)
        return 0;
    int32_t size = 0;
    if (zelVxl_call(zelVxlSymbols.VXLCollSize, action, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(env->handle, errorHandle, collection, &size);
            }) < 0)
        return -1;
    if (size <= 0)
        return 0;
    void *memory;
    if (zelMemory_alloc((size_t) size * sizeof(Item), true, action, &memory,
            error) < 0)
        return -1;
    *items = static_cast<Item *>(memory);
    *numItems = (uint32_t) size;
    for (int32_t i = 0; i < size; i++) {
        int exists = 0;
        void *element = nullptr, *indicator = nullptr;
        if (zelVxl_call(zelVxlSymbols.VXLCollGetElem, "get element", error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(env->handle, errorHandle, collection, i,
                            &exists, &element, &indicator);
                }) < 0)
            return -1;
        // an element is the address of the descriptor's pointer
        void *descriptor = (exists && element) ?
                *static_cast<void **>(element) : nullptr;
        if (descriptor && readItem(descriptor, &(*items)[i]) < 0)
            return -1;
    }
    return 0;
}

static int zelSubscr_readRow(void *descriptor, zelNotificationRow *row,
        zelErrorContext *error)
{
    return (zelSubscr_attrGet(descriptor, VXL_DTYPE_ROW_CHANGE,
                    &row->operation, VXL_ATTR_CHDES_ROW_OPFLAGS,
                    "get operation", error) < 0 ||
            zelVxl_attrGetText(descriptor, VXL_DTYPE_ROW_CHANGE,
                    VXL_ATTR_CHDES_ROW_ROWID, &row->rowid, &row->rowidLength,
                    "get rowid", error) < 0) ? -1 : 0;
}

// A changed table with its rows, unless all of them changed.
static int zelSubscr_readTable(zelEnv *env, void *descriptor,
        zelNotificationTable *table, zelErrorContext *error)
{
    if (zelSubscr_attrGet(descriptor, VXL_DTYPE_TABLE_CHANGE,
                    &table->operation, VXL_ATTR_CHDES_TABLE_OPFLAGS,
                    "get operation", error) < 0 ||
            zelVxl_attrGetText(descriptor, VXL_DTYPE_TABLE_CHANGE,
                    VXL_ATTR_CHDES_TABLE_NAME, &table->name,
                    &table->nameLength, "get table name", error) < 0)
        return -1;
    if (table->operation & ZEL_OPCODE_ALL_ROWS)
        return 0;
    void *rows = nullptr;
    if (zelSubscr_attrGet(descriptor, VXL_DTYPE_TABLE_CHANGE, &rows,
            VXL_ATTR_CHDES_TABLE_ROW_CHANGES, "get rows descriptor",
            error) < 0)
        return -1;
    return zelSubscr_readList(env, rows, "get rows descriptor", &table->rows,
            &table->numRows, [&](void *row, zelNotificationRow *item) {
                return zelSubscr_readRow(row, item, error);
            }, error);
}

// The table changes a change or query-change descriptor holds.
static int zelSubscr_readTables(zelEnv *env, void *descriptor,
        uint32_t descriptorType, uint32_t attribute, const char *action,
        zelNotificationTable **tables, uint32_t *numTables,
        zelErrorContext *error)
{
    void *collection = nullptr;
    if (zelSubscr_attrGet(descriptor, descriptorType, &collection, attribute,
            action, error) < 0)
        return -1;
    return zelSubscr_readList(env, collection, action, tables, numTables,
            [&](void *table, zelNotificationTable *item) {
                return zelSubscr_readTable(env, table, item, error);
            }, error);
}

static int zelSubscr_readQuery(zelEnv *env, void *descriptor,
        zelNotificationQuery *query, zelErrorContext *error)
{
    return (zelSubscr_attrGet(descriptor, VXL_DTYPE_QUERY_CHANGE, &query->id,
                    VXL_ATTR_CQDES_QUERYID, "get id", error) < 0 ||
            zelSubscr_attrGet(descriptor, VXL_DTYPE_QUERY_CHANGE,
                    &query->operation, VXL_ATTR_CQDES_OPERATION,
                    "get operation", error) < 0 ||
            zelSubscr_readTables(env, descriptor, VXL_DTYPE_QUERY_CHANGE,
                    VXL_ATTR_CQDES_TABLE_CHANGES, "get table descriptor",
                    &query->tables, &query->numTables, error) < 0) ? -1 : 0;
}

//-----------------------------------------------------------------------------
// zelSubscr_readQueueEvent()
//   A message enqueued, or the end of the registration (flags 1).
//-----------------------------------------------------------------------------
static int zelSubscr_readQueueEvent(zelSubscr *subscr, void *descriptor,
        zelNotification *message, zelErrorContext *error)
{
    uint32_t flags = 0;
    if (zelSubscr_attrGet(descriptor, VXL_DTYPE_AQ_NOTIFY, &flags,
            VXL_ATTR_NFY_FLAGS, "get flags", error) < 0)
        return -1;
    if (flags & 1) {
        message->eventType = ZEL_EVENT_DEREG;
        subscr->registered = false;
        return 0;
    }
    message->eventType = ZEL_EVENT_AQ;
    return (zelVxl_attrGetText(descriptor, VXL_DTYPE_AQ_NOTIFY,
                    VXL_ATTR_AQ_NFY_QUEUE_NAME, &message->queueName,
                    &message->queueNameLength, "get queue name",
                    error) < 0 ||
            zelVxl_attrGetText(descriptor, VXL_DTYPE_AQ_NOTIFY,
                    VXL_ATTR_AQ_NFY_CONSUMER_NAME, &message->consumerName,
                    &message->consumerNameLength, "get consumer name",
                    error) < 0) ? -1 : 0;
}

//-----------------------------------------------------------------------------
// zelSubscr_readChangeEvent()
//   A database change: its kind, the database, the transaction, and the
// tables or queries it concerns.
//-----------------------------------------------------------------------------
static int zelSubscr_readChangeEvent(zelSubscr *subscr, void *descriptor,
        zelNotification *message, zelErrorContext *error)
{
    zelEnv *env = subscr->header.env;
    VXLRaw *txId = nullptr;
    const char *txIdBytes = nullptr;
    if (zelSubscr_attrGet(descriptor, VXL_DTYPE_CHANGE, &message->eventType,
                    VXL_ATTR_NFY_FLAGS, "get event type", error) < 0 ||
            zelVxl_attrGetText(descriptor, VXL_DTYPE_CHANGE,
                    VXL_ATTR_CHDES_DBNAME, &message->dbName,
                    &message->dbNameLength, "get DB name", error) < 0 ||
            zelSubscr_attrGet(descriptor, VXL_DTYPE_CHANGE, &txId,
                    VXL_ATTR_CHDES_XID, "get transaction id", error) < 0 ||
            zelMsgProps_rawBytes(env, txId, &txIdBytes,
                    &message->txIdLength, error) < 0)
        return -1;
    message->txId = txIdBytes;
    switch (message->eventType) {
        case ZEL_EVENT_DEREG:
            subscr->registered = false;
            return 0;
        case ZEL_EVENT_STARTUP:
        case ZEL_EVENT_SHUTDOWN:
        case ZEL_EVENT_SHUTDOWN_ANY:
            return 0;
        case ZEL_EVENT_OBJCHANGE:
            return zelSubscr_readTables(env, descriptor, VXL_DTYPE_CHANGE,
                    VXL_ATTR_CHDES_TABLE_CHANGES, "get tables",
                    &message->tables, &message->numTables, error);
        case ZEL_EVENT_QUERYCHANGE: {
            void *queries = nullptr;
            if (zelSubscr_attrGet(descriptor, VXL_DTYPE_CHANGE, &queries,
                    VXL_ATTR_CHDES_QUERIES, "get queries", error) < 0)
                return -1;
            return zelSubscr_readList(env, queries, "get queries",
                    &message->queries, &message->numQueries,
                    [&](void *query, zelNotificationQuery *item) {
                        return zelSubscr_readQuery(env, query, item, error);
                    }, error);
        }
        default:
            return zelError_set(error, "event type", ZEL_ERR_NOT_SUPPORTED);
    }
}

// Frees the arrays of tables and their rows.
static void zelSubscr_freeTables(zelNotificationTable *tables,
        uint32_t numTables)
{
    for (uint32_t i = 0; tables && i < numTables; i++)
        zelMemory_free(tables[i].rows);
    zelMemory_free(tables);
}

static void zelSubscr_freeMessage(zelNotification *message)
{
    zelSubscr_freeTables(message->tables, message->numTables);
    for (uint32_t i = 0; message->queries && i < message->numQueries; i++)
        zelSubscr_freeTables(message->queries[i].tables,
                message->queries[i].numTables);
    zelMemory_free(message->queries);
}

// A reference for the length of a delivery, unless the last one is gone
// already (its free routine then waits for this callback to return).
static bool zelSubscr_holdIfLive(zelSubscr *subscr)
{
    zelEnv *env = subscr->header.env;
    std::unique_lock<std::mutex> guard;
    if (env->threaded)
        guard = std::unique_lock<std::mutex>(env->mutex);
    if (subscr->header.refCount == 0)
        return false;
    subscr->header.refCount++;
    return true;
}

//-----------------------------------------------------------------------------
// zelSubscr__callback()
//   Runs on a thread of the client library. That thread lives on beyond
// anything the driver could free, so the call reports into a record of its
// own rather than a per-thread record. A notification that cannot be read
// in full is delivered with the reason in errorInfo. The lock is held until
// the subscriber's callback returns, so that no unsubscribe ends the
// registration under it.
//-----------------------------------------------------------------------------
void zelSubscr__callback(void *context, VXLSubscription *, void *, uint32_t,
        void *descriptor, uint32_t)
{
    zelSubscr *subscr = static_cast<zelSubscr *>(context);
    zelErrorRecord record;
    zelErrorContext call = { &record, nullptr, nullptr };
    zelErrorContext *error = &call;

    if (!zelGlobal_isInitialized())
        return;
    zelError_resetRecord(&record, __func__);
    if (zelHandle_check(subscr, ZEL_HTYPE_SUBSCR, "check main handle",
            error) < 0 || !zelSubscr_holdIfLive(subscr))
        return;
    call.env = subscr->header.env;
    {
        std::lock_guard<std::mutex> guard(*subscr->lock);
        if (subscr->registered && subscr->callback) {
            zelNotification message = {};
            zelErrorInfo errorInfo;
            if (subscr->qos & ZEL_SUBSCR_QOS_DEREG_NFY)
                subscr->registered = false;
            int status = (subscr->subscrNamespace ==
                    ZEL_SUBSCR_NAMESPACE_AQ) ?
                    zelSubscr_readQueueEvent(subscr, descriptor, &message,
                            error) :
                    zelSubscr_readChangeEvent(subscr, descriptor, &message,
                            error);
            if (status < 0) {
                zelError_fillInfo(&record, &errorInfo, false);
                message.errorInfo = &errorInfo;
            }
            message.registered = subscr->registered;
            subscr->callback(subscr->callbackContext, &message);
            zelSubscr_freeMessage(&message);
        }
    }
    zelHandle_setRefCount(subscr, error, -1);
    zelErrorContext_releaseHandle(error);
}
