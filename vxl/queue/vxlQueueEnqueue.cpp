// vxlQueueEnqueue.cpp - VXLAQEnq and VXLAQEnqArray: a message becomes one
// row per consumer that is to read it (one for a queue with a single
// consumer, one per subscriber otherwise), all with the same identifier.
#include "vxlQueueDescriptors.h"
#include "vxlQueueErrors.h"
#include "vxlQueueOperation.h"
#include "vxlQueuePayload.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

#include <atomic>
#include <openssl/rand.h>

namespace {

// The enqueuing transaction's group, which NEXT_TRANSACTION navigates by:
// the time it started, with a counter for the transactions of one
// millisecond.
int64_t newGroup()
{
    // One counter serves every thread of the process, hence the atomic. It needs no reset per
    // millisecond, because its low bits only have to tell neighbouring transactions apart.
    static std::atomic<uint32_t> counter{0};
    // The shift frees twelve low bits for the counter, and the mask keeps it from spilling into
    // the time. A time of 1000 with a counter of 5, or of 4101, gives 4096000 + 5 = 4096005.
    // Groups of a later millisecond therefore compare greater.
    return (vxlQueueStore_now() << 12) | (counter++ & 0xfff);
}

// Lists the names to write one row each for. A single-consumer queue yields one empty name, so the
// caller's insert loop needs no special case. A multiple-consumer queue without subscribers is an
// error, since its message would get no row at all.
int consumersOf(VxlQueueOperation &op, std::vector<std::string> &consumers)
{
    consumers.clear();
    if (!op.queue.multipleConsumers) {
        consumers.emplace_back();
        return VXL_SUCCESS;
    }
    VxlStatement list(op.call, op.work,
                      "SELECT CONSUMER FROM \"VXL$QUEUE$SUBSCRIBER\" WHERE QUEUE = ?1 ORDER BY 1");
    list.bind(1, op.queue.name);
    while (list.row())
        consumers.emplace_back(list.text(0));
    // The loop above ends both at the last row and on a failure. The status has to be looked at
    // before the empty check, or a failed read would be reported as a queue without subscribers.
    if (list.status() != VXL_SUCCESS)
        return VXL_ERROR;
    if (consumers.empty())
        return vxlError_set(op.call.error(), VXL_ERR_NO_RECIPIENTS, op.queue.name.c_str());
    return VXL_SUCCESS;
}

// The exception queue a message names, as an engine name (empty: the queue's).
int exceptionQueueOf(VxlQueueOperation &op, const VXLMsgProps &props, std::string &engineName)
{
    // An empty result means the message names no exception queue; enqueueOne then stores NULL in
    // that column.
    engineName.clear();
    if (props.exceptionQueue.length() == 0)
        return VXL_SUCCESS;
    VxlQueueDefinition target;
    bool found = false;
    if (vxlQueueStore_resolve(op.call, props.exceptionQueue.data(), int(VxlNameUse::insert),
                              engineName) != VXL_SUCCESS ||
        vxlQueueStore_load(op.call, op.work, engineName, target, found) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!found)
        return vxlError_set(op.call.error(), VXL_ERR_NO_QUEUE, engineName.c_str());
    // The payload a queue declares decides how stored bytes are decoded, so both queues must
    // declare the same one.
    if (target.payload != op.queue.payload)
        return vxlError_set(op.call.error(), VXL_ERR_PAYLOAD_MISMATCH, engineName.c_str());
    return VXL_SUCCESS;
}

// Stores one message. Payload, exception queue and consumers are worked out before beginWrite(),
// so a first message that fails these checks does not take the writer lock.
int enqueueOne(VxlQueueOperation &op, const VXLEnqOptions &options, VXLMsgProps *props,
               void **payload, void **indicator, VXLRaw **msgId)
{
    VXLError *error = op.call.error();
    std::vector<uint8_t> bytes;
    bool null = false;
    std::string exceptionQueue;
    std::vector<std::string> consumers;
    if (vxlQueuePayload_bytes(error, props->env, op.queue.name, op.queue.payload,
                              op.payloadType, payload, indicator, bytes, null) != VXL_SUCCESS ||
        exceptionQueueOf(op, *props, exceptionQueue) != VXL_SUCCESS ||
        consumersOf(op, consumers) != VXL_SUCCESS)
        return VXL_ERROR;
    // The identifier is drawn once per message, outside the consumer loop, so that all its rows
    // share it.
    std::vector<uint8_t> id(16);
    if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    if (op.beginWrite() != VXL_SUCCESS)
        return VXL_ERROR;
    // The group is kept with the work and made at its first enqueue. Later messages find it
    // non-zero and join the same group, as do the elements of an array call.
    VxlQueueWork &done = vxlQueueStore_work(op.work);
    if (done.group == 0)
        done.group = newGroup();
    int64_t now = vxlQueueStore_now();
    // Delays are in seconds, stored times in milliseconds: a delay of 5 makes the message ready at
    // now + 5000. Widening comes before the multiplication because a delay of 3000000 would
    // overflow 32 bits.
    int64_t ready = now + int64_t(props->delay) * 1000;
    VxlStatement insert(op.call, op.work,
                        "INSERT INTO \"VXL$QUEUE$MESSAGE\" (QUEUE, CONSUMER, MSGID, PRIORITY,"
                        " ENQ_TIME, READY_TIME, EXPIRE_TIME, DELAY, EXPIRATION, CORRELATION,"
                        " EXCEPTION_QUEUE, ATTEMPTS, STATE, DELIVERY_MODE, GRP, PAYLOAD)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, 0, ?12, ?13, ?14)");
    for (const std::string &consumer : consumers) {
        insert.bind(1, op.queue.name).bind(2, consumer).bindBlob(3, id.data(), id.size());
        insert.bind(4, int64_t(props->priority)).bind(5, now).bind(6, ready);
        // Expiration counts from the ready time, not from the enqueue: delay 5 and expiration 10
        // expire at now + 15000. A negative value, such as the default -1, stores NULL for no
        // expiry time.
        if (props->expiration >= 0)
            insert.bind(7, ready + int64_t(props->expiration) * 1000);
        else
            insert.bindNull(7);
        insert.bind(8, int64_t(props->delay)).bind(9, int64_t(props->expiration));
        if (props->correlation.length())
            insert.bind(10, std::string_view(props->correlation.data(), props->correlation.length()));
        else
            insert.bindNull(10);
        if (exceptionQueue.empty())
            insert.bindNull(11);
        else
            insert.bind(11, exceptionQueue);
        insert.bind(12, int64_t(options.deliveryMode)).bind(13, done.group);
        if (null)
            insert.bindNull(14);
        else
            insert.bindBlob(14, bytes.data(), bytes.size());
        if (insert.run() != VXL_SUCCESS)
            return VXL_ERROR;
        // SQLite wants a statement that has run to be reset before it is bound again, here for the
        // next consumer.
        insert.reset();
    }
    // Noted once all rows are in. The consumer list is moved out here, so it must not be used
    // below.
    done.enqueued = true;
    done.messages.emplace_back(op.queue.name, std::move(consumers));
    return msgId ? vxlQueue_storeRaw(props->env, error, id, msgId) : VXL_SUCCESS;
}

// The common path of both calls. Handles and flags are checked before the session is entered; the
// queue and payload type are checked once, then each message is stored in turn until one fails.
int enqueue(VXLSvcCtx *svc, VXLError *error, const char *queueName, VXLEnqOptions *options,
            VXLType *payloadType, const VxlQueueMessages &messages, uint32_t flags,
            VxlFunction function)
{
    VXLEnqOptions *o = vxlHandle_as<VXLEnqOptions>(options);
    if (!o)
        return VXL_INVALID_HANDLE;
    if (int checked = vxlQueueMessages_check(error, flags, messages); checked != VXL_SUCCESS)
        return checked;
    return vxlGuard(error, [&] {
        VxlCall call(function, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        // No transformation can be looked up here, so naming one at all is refused.
        if (o->transformation.length())
            return vxlError_set(error, VXL_ERR_NO_TRANSFORMATION, o->transformation.data());
        VxlQueueOperation op(call, o->visibility);
        if (op.open(queueName, int(VxlNameUse::insert)) != VXL_SUCCESS ||
            op.checkPayloadType(payloadType) != VXL_SUCCESS)
            return VXL_ERROR;
        int status = VXL_SUCCESS;
        uint32_t i = 0;
        for (; i < messages.count && status == VXL_SUCCESS; i++)
            status = enqueueOne(op, *o, messages.properties[i], messages.payload(i),
                                messages.indicator(i), messages.msgId(i));
        // The loop also steps i past a failing element, which the subtraction takes back. If the
        // third of five fails, i is 3 and the count becomes 2; if all succeed, it becomes 5.
        if (messages.done)
            *messages.done = status == VXL_SUCCESS ? i : i - 1;
        // Every outcome past open() goes through finish(), which settles an immediate operation's
        // transaction.
        return op.finish(status);
    });
}

} // namespace

int VXLAQEnq(VXLSvcCtx *svc, VXLError *error, const char *queueName, VXLEnqOptions *options,
             VXLMsgProps *properties, VXLType *payloadType, void **payload, void **payloadIndicator,
             VXLRaw **msgId, uint32_t flags)
{
    // A single message is passed as arrays of one element. There is no count to report back, hence
    // the null pointer.
    return enqueue(svc, error, queueName, options, payloadType,
                   {1, nullptr, &properties, payload, payloadIndicator, msgId}, flags,
                   VxlFunction::aqEnq);
}

int VXLAQEnqArray(VXLSvcCtx *svc, VXLError *error, const char *queueName, VXLEnqOptions *options,
                  uint32_t *count, VXLMsgProps **properties, VXLType *payloadType,
                  void **payloads,
                  void **payloadIndicators, VXLRaw **msgIds, void *, void *, uint32_t flags)
{
    if (!count)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "count");
    // The count is passed twice: its value as the number of messages to store, its address for the
    // number that were stored.
    return enqueue(svc, error, queueName, options, payloadType,
                   {*count, count, properties, payloads, payloadIndicators, msgIds}, flags,
                   VxlFunction::aqEnqArray);
}
