// zelEnqOptions.cpp - enqueue options: a VXL descriptor of enqueue options.
#include "zelConn.h"
#include "zelQueue.h"

// Wraps a VXL descriptor of enqueue options in a reference-counted record tied to a connection.
// Creation takes a reference on the connection and then allocates the descriptor; the free routine
// undoes both. Options are read and written directly as descriptor attributes, with no copy held
// in the record, so a getter reports what the descriptor holds at that moment.
int zelEnqOptions_create(zelConn *conn, zelEnqOptions **out,
        zelErrorContext *error)
{
    void *handle;
    if (zelHandle_allocate(ZEL_HTYPE_ENQ_OPTIONS, conn->header.env, &handle,
            error) < 0)
        return -1;
    zelEnqOptions *options = static_cast<zelEnqOptions *>(handle);
    zelHandle_setRefCount(conn, error, 1);
    options->conn = conn;
    void *descriptor = nullptr;
    if (zelVxl_descriptorAlloc(conn->header.env->handle, &descriptor,
            VXL_DTYPE_AQENQ_OPTIONS, "allocate descriptor", error) < 0) {
        // By now conn is set and counted, so dropping the record's own reference leaves
        // zelEnqOptions_free to return the connection's, with handle still null.
        zelHandle_setRefCount(options, error, -1);
        return -1;
    }
    options->handle = static_cast<VXLEnqOptions *>(descriptor);
    *out = options;
    return 0;
}

void zelEnqOptions_free(void *handle, zelErrorContext *error)
{
    zelEnqOptions *options = static_cast<zelEnqOptions *>(handle);
    if (options->handle)
        zelVxl_descriptorFree(options->handle, VXL_DTYPE_AQENQ_OPTIONS);
    // Released only once the descriptor is gone, since that was allocated from the connection's
    // environment.
    if (options->conn)
        zelHandle_setRefCount(options->conn, error, -1);
    zelHandle_freeRecord(options);
}

int zelEnqOptions_addRef(zelEnqOptions *options)
{
    return zelPublicCall_changeRef(__func__, options, ZEL_HTYPE_ENQ_OPTIONS, 1);
}

int zelEnqOptions_release(zelEnqOptions *options)
{
    return zelPublicCall_changeRef(__func__, options, ZEL_HTYPE_ENQ_OPTIONS,
            -1);
}

int zelEnqOptions_setDeliveryMode(zelEnqOptions *options, uint16_t value)
{
    // The value is 16 bits wide here, unlike the 32-bit visibility. The length passed is 0 and
    // says nothing about the width, so the parameter's type must match what the attribute expects.
    return zelQueue_attrSet(__func__, options, ZEL_HTYPE_ENQ_OPTIONS,
            VXL_DTYPE_AQENQ_OPTIONS, VXL_ATTR_AQ_DELIVERY_MODE, &value, 0);
}

int zelEnqOptions_getTransformation(zelEnqOptions *options,
        const char **value, uint32_t *valueLength)
{
    return zelQueue_attrGet(__func__, options, ZEL_HTYPE_ENQ_OPTIONS,
            VXL_DTYPE_AQENQ_OPTIONS, VXL_ATTR_AQ_TRANSFORMATION, value,
            valueLength, 0);
}

int zelEnqOptions_setTransformation(zelEnqOptions *options,
        const char *value, uint32_t valueLength)
{
    return zelQueue_attrSet(__func__, options, ZEL_HTYPE_ENQ_OPTIONS,
            VXL_DTYPE_AQENQ_OPTIONS, VXL_ATTR_AQ_TRANSFORMATION, value,
            valueLength);
}

int zelEnqOptions_getVisibility(zelEnqOptions *options, uint32_t *value)
{
    // A fixed-size number needs no length pointer; its size of 4 bytes is passed instead.
    return zelQueue_attrGet(__func__, options, ZEL_HTYPE_ENQ_OPTIONS,
            VXL_DTYPE_AQENQ_OPTIONS, VXL_ATTR_AQ_VISIBILITY, value, nullptr,
            sizeof *value);
}

int zelEnqOptions_setVisibility(zelEnqOptions *options, uint32_t value)
{
    return zelQueue_attrSet(__func__, options, ZEL_HTYPE_ENQ_OPTIONS,
            VXL_DTYPE_AQENQ_OPTIONS, VXL_ATTR_AQ_VISIBILITY, &value, 0);
}
