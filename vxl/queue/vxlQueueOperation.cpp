// vxlQueueOperation.cpp - the queue and the transaction of one enqueue or
// dequeue call.
#include "vxlQueueOperation.h"

#include "vxlCall.h"
#include "vxlQueueDescriptors.h"
#include "vxlQueueErrors.h"
#include "vxlQueuePayload.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

// Ties one call to a queue and to the session's active work. The constructor notes whether that
// work already had changes, open() then loads the queue, beginWrite() marks that this operation
// writes, and finish() uses these facts to decide whether to commit or roll back. It must be
// constructed before the call changes anything.
VxlQueueOperation::VxlQueueOperation(VxlCall &call_, uint32_t visibility)
    : call(call_), work(call_.session().activeWork()),
      immediate(visibility == VXL_AQ_VISIBILITY_IMMEDIATE),
      hadTransaction_(vxlWork_changed(work))
{
}

int VxlQueueOperation::open(const char *queueName, int use)
{
    if (!queueName)
        return vxlError_set(call.error(), VXL_ERR_NULL_ARGUMENT, "queueName");
    // finish() commits or rolls back the whole work, which would take the session's earlier
    // changes along.
    if (immediate && hadTransaction_)
        return vxlError_set(call.error(), VXL_ERR_IMMEDIATE_PENDING);
    bool found = false;
    if (vxlQueueStore_resolve(call, queueName, use, queue.name) != VXL_SUCCESS ||
        vxlQueueStore_load(call, work, queue.name, queue, found) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!found)
        return vxlError_set(call.error(), VXL_ERR_NO_QUEUE, queue.name.c_str());
    return VXL_SUCCESS;
}

int VxlQueueOperation::checkPayloadType(const VXLType *type)
{
    payloadType = type;
    return vxlQueuePayload_checkType(call.error(), queue.payload, queue.name, type);
}

int VxlQueueOperation::beginWrite()
{
    // Set before the attempt, so that finish() also considers a work whose start failed.
    changed_ = true;
    return vxlWork_beginWrite(call, work);
}

void VxlQueueOperation::releaseIdle()
{
    if (!hadTransaction_ && vxlWork_changed(work) && !work.queued)
        vxlWork_rollback(work);
}

int VxlQueueOperation::finish(int status)
{
    // With visibility on commit nothing is ended here, even after a failure: the session decides.
    if (!immediate || !changed_ || !vxlWork_changed(work))
        return status;
    if (status == VXL_SUCCESS)
        return vxlWork_commit(call, work);
    vxlWork_rollback(work);
    return status;
}

int vxlQueueMessages_check(VXLError *error, uint32_t flags, const VxlQueueMessages &m)
{
    if (flags != 0)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, flags);
    if (m.count && !m.properties)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "properties");
    // Later code uses these pointers without checking them again.
    for (uint32_t i = 0; i < m.count; i++)
        if (!vxlHandle_as<VXLMsgProps>(m.properties[i]))
            return VXL_INVALID_HANDLE;
    return VXL_SUCCESS;
}
