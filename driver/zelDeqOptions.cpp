// zelDeqOptions.cpp - dequeue options: a VXL descriptor of dequeue options
// and the message identifier last set on it.
#include "zelConn.h"
#include "zelMemory.h"
#include "zelQueue.h"

// Wraps a VXL descriptor of dequeue options in a reference-counted record that also holds a
// reference on its connection. Plain options go straight to and from descriptor attributes through
// the two macros below, so the record keeps no copy of their values. The message identifier takes
// a longer path: its attribute is a VXL raw, so bytes are converted in both directions, and the
// raw built by the setter stays in the record until the record is freed. Creation takes the
// connection reference first and the descriptor second, and the free routine gives both back.
#define ZEL_DEQ_GET(fn, attribute, value, length, size) \
    zelQueue_attrGet(fn, options, ZEL_HTYPE_DEQ_OPTIONS, \
            VXL_DTYPE_AQDEQ_OPTIONS, attribute, value, length, size)
// Both macros pick up the record from a variable named options in the calling function, so they
// work only where one is in scope. Callers pass __func__ as fn so that the public function is the
// one named, not a shared helper.
#define ZEL_DEQ_SET(fn, attribute, value, length) \
    zelQueue_attrSet(fn, options, ZEL_HTYPE_DEQ_OPTIONS, \
            VXL_DTYPE_AQDEQ_OPTIONS, attribute, value, length)

int zelDeqOptions_create(zelConn *conn, zelDeqOptions **out,
        zelErrorContext *error)
{
    void *handle;
    if (zelHandle_allocate(ZEL_HTYPE_DEQ_OPTIONS, conn->header.env, &handle,
            error) < 0)
        return -1;
    zelDeqOptions *options = static_cast<zelDeqOptions *>(handle);
    // The count goes up before conn is stored, because zelDeqOptions_free takes a non-null conn to
    // mean that a reference has to be given back.
    zelHandle_setRefCount(conn, error, 1);
    options->conn = conn;
    void *descriptor = nullptr;
    if (zelVxl_descriptorAlloc(conn->header.env->handle, &descriptor,
            VXL_DTYPE_AQDEQ_OPTIONS, "allocate descriptor", error) < 0) {
        // The connection reference is already taken here, so the record is given up through its
        // own count, leaving zelDeqOptions_free to return that reference too. The caller's *out
        // stays untouched.
        zelHandle_setRefCount(options, error, -1);
        return -1;
    }
    options->handle = static_cast<VXLDeqOptions *>(descriptor);
    *out = options;
    return 0;
}

void zelDeqOptions_free(void *handle, zelErrorContext *error)
{
    zelDeqOptions *options = static_cast<zelDeqOptions *>(handle);
    zelMsgProps_releaseRaw(options->header.env, &options->msgIdRaw, error);
    // The descriptor is null when its allocation failed during creation.
    if (options->handle)
        zelVxl_descriptorFree(options->handle, VXL_DTYPE_AQDEQ_OPTIONS);
    // The connection goes after the descriptor, which was allocated from the connection's
    // environment: freeing a VXL environment also frees the descriptors under it.
    if (options->conn)
        zelHandle_setRefCount(options->conn, error, -1);
    zelHandle_freeRecord(options);
}

int zelDeqOptions_addRef(zelDeqOptions *options)
{
    return zelPublicCall_changeRef(__func__, options, ZEL_HTYPE_DEQ_OPTIONS, 1);
}

int zelDeqOptions_release(zelDeqOptions *options)
{
    return zelPublicCall_changeRef(__func__, options, ZEL_HTYPE_DEQ_OPTIONS,
            -1);
}

int zelDeqOptions_getCondition(zelDeqOptions *options, const char **value,
        uint32_t *valueLength)
{
    // Text getters pass the caller's length pointer and a size of 0. Numeric ones such as
    // zelDeqOptions_getMode do the reverse: a null length pointer and sizeof *value, which is 4
    // for a uint32_t.
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_DEQ_CONDITION, value,
            valueLength, 0);
}

int zelDeqOptions_setCondition(zelDeqOptions *options, const char *value,
        uint32_t valueLength)
{
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_DEQ_CONDITION, value,
            valueLength);
}

int zelDeqOptions_getConsumerName(zelDeqOptions *options, const char **value,
        uint32_t *valueLength)
{
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_CONSUMER_NAME, value,
            valueLength, 0);
}

int zelDeqOptions_setConsumerName(zelDeqOptions *options, const char *value,
        uint32_t valueLength)
{
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_CONSUMER_NAME, value,
            valueLength);
}

int zelDeqOptions_getCorrelation(zelDeqOptions *options, const char **value,
        uint32_t *valueLength)
{
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_CORRELATION, value, valueLength,
            0);
}

int zelDeqOptions_setCorrelation(zelDeqOptions *options, const char *value,
        uint32_t valueLength)
{
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_CORRELATION, value, valueLength);
}

int zelDeqOptions_getMode(zelDeqOptions *options, uint32_t *value)
{
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_DEQ_MODE, value, nullptr,
            sizeof *value);
}

int zelDeqOptions_setMode(zelDeqOptions *options, uint32_t value)
{
    // The address is that of the parameter itself, which lives only until this function returns.
    // Numeric setters pass a length of 0, text setters the caller's length.
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_DEQ_MODE, &value, 0);
}

//-----------------------------------------------------------------------------
// zelDeqOptions_getMsgId()
//   The attribute is a VXL raw value; its data and size are handed out.
//-----------------------------------------------------------------------------
int zelDeqOptions_getMsgId(zelDeqOptions *options, const char **value,
        uint32_t *valueLength)
{
    VXLRaw *raw = nullptr;
    uint32_t rawLength = 0;
    return zelPublicCall_run(__func__, options, ZEL_HTYPE_DEQ_OPTIONS,
            [&](zelErrorContext *error) {
                // The chain stops at the first failure, so both output pointers are checked before
                // VXL is asked for anything, and raw is never used after a failed read.
                if (zelError_checkNotNull(error, value,
                                ZEL_PARAMETER(value)) < 0 ||
                        zelError_checkNotNull(error, valueLength,
                                ZEL_PARAMETER(valueLength)) < 0 ||
                        zelVxl_attrGet(options->handle,
                                VXL_DTYPE_AQDEQ_OPTIONS, &raw, &rawLength,
                                VXL_ATTR_AQ_DEQ_MSGID, "get attribute value",
                                error) < 0)
                    return -1;
                // The caller's length is filled in here from the raw; rawLength only receives what
                // the attribute read reports.
                return zelMsgProps_rawBytes(options->header.env, raw, value,
                        valueLength, error);
            });
}

int zelDeqOptions_setMsgId(zelDeqOptions *options, const char *value,
        uint32_t valueLength)
{
    return zelPublicCall_run(__func__, options, ZEL_HTYPE_DEQ_OPTIONS,
            [&](zelErrorContext *error) {
                // A null value is refused even with a valueLength of 0, so null cannot be used to
                // clear the identifier.
                if (zelError_checkNotNull(error, value,
                        ZEL_PARAMETER(value)) < 0)
                    return -1;
                // The assignment gets the address of msgIdRaw, so repeated calls work on the one
                // raw the record owns. It must come before the attribute is set, which needs the
                // finished raw.
                if (zelVxl_call(zelVxlSymbols.VXLRawAssignBytes,
                        "assign bytes to raw", error,
                        [&](auto fn, VXLError *errorHandle) {
                            return fn(options->header.env->handle,
                                    errorHandle,
                                    reinterpret_cast<const uint8_t *>(value),
                                    valueLength, &options->msgIdRaw);
                        }) < 0)
                    return -1;
                // The attribute takes the address of the raw pointer, not the caller's bytes. If
                // this fails, the raw remains in msgIdRaw, where a later call or
                // zelDeqOptions_free finds it.
                return zelVxl_attrSet(options->handle, VXL_DTYPE_AQDEQ_OPTIONS,
                        &options->msgIdRaw, valueLength,
                        VXL_ATTR_AQ_DEQ_MSGID, "set value", error);
            });
}

int zelDeqOptions_getNavigation(zelDeqOptions *options, uint32_t *value)
{
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_NAVIGATION, value, nullptr,
            sizeof *value);
}

int zelDeqOptions_setNavigation(zelDeqOptions *options, uint32_t value)
{
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_NAVIGATION, &value, 0);
}

int zelDeqOptions_getTransformation(zelDeqOptions *options,
        const char **value, uint32_t *valueLength)
{
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_TRANSFORMATION, value,
            valueLength, 0);
}

int zelDeqOptions_setTransformation(zelDeqOptions *options,
        const char *value, uint32_t valueLength)
{
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_TRANSFORMATION, value,
            valueLength);
}

int zelDeqOptions_getVisibility(zelDeqOptions *options, uint32_t *value)
{
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_VISIBILITY, value, nullptr,
            sizeof *value);
}

int zelDeqOptions_setVisibility(zelDeqOptions *options, uint32_t value)
{
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_VISIBILITY, &value, 0);
}

int zelDeqOptions_getWait(zelDeqOptions *options, uint32_t *value)
{
    return ZEL_DEQ_GET(__func__, VXL_ATTR_AQ_WAIT, value, nullptr,
            sizeof *value);
}

int zelDeqOptions_setWait(zelDeqOptions *options, uint32_t value)
{
    // The number is passed on as given; this function checks no range.
    return ZEL_DEQ_SET(__func__, VXL_ATTR_AQ_WAIT, &value, 0);
}
