// vxlQueueDequeue.cpp - VXLAQDeq and VXLAQDeqArray.
//
// A dequeue reads the first message that matches in the queue's order
// (higher priority first, then enqueue order). One that changes anything
// (LOCKED, REMOVE) takes the database's writer lock once it saw one and
// looks again under it, so no two sessions take one message. Before it looks it does the queue's
// upkeep in a transaction of its own: messages whose dequeue was rolled
// back count an attempt (when the rollback could not write it), and those
// that expired or were rolled back more often than MAX RETRIES move to
// their exception queue. Finding nothing,
// it lets the lock go and sleeps on the database's queue signal until a
// commit enqueues, a delayed message becomes ready, the wait ends
// (ZKV-25228) or the call is stopped.
#include "vxlQueueCondition.h"
#include "vxlQueueDescriptors.h"
#include "vxlQueueErrors.h"
#include "vxlQueueOperation.h"
#include "vxlQueuePayload.h"

#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlNotifyHub.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

#include <algorithm>
#include <sqlite3.h>
#include <optional>

namespace {

constexpr const char *COLUMNS =
    "ID, MSGID, PRIORITY, DELAY, EXPIRATION, CORRELATION, EXCEPTION_QUEUE, ATTEMPTS, STATE,"
    " DELIVERY_MODE, ORIGINAL_MSGID, GRP, PAYLOAD";

// What a dequeue of these options looks for, worked out once per call.
struct Request {
    const VXLDeqOptions *options = nullptr;
    std::string consumer;
    std::string condition; // engine expression; empty for none
    std::string glob;      // correlation pattern; empty for none
    bool changes = false;  // LOCKED or REMOVE
};

struct Message {
    int64_t id = 0, priority = 0, delay = 0, expiration = 0, attempts = 0, state = 0;
    int64_t deliveryMode = 0, group = 0;
    std::string correlation, exceptionQueue;
    std::vector<uint8_t> msgId, originalMsgId, payload;
    bool payloadNull = false;
};

std::vector<uint8_t> bytesOf(const VxlStatement &row, int column)
{
    size_t size = 0;
    const auto *data = static_cast<const uint8_t *>(row.blob(column, size));
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

int prepareRequest(VxlQueueOperation &op, const VXLDeqOptions &o, Request &r)
{
    VXLError *error = op.call.error();
    r.options = &o;
    r.consumer.assign(o.consumer.data(), o.consumer.length());
    r.changes = o.mode != VXL_AQ_DEQ_BROWSE;
    if (o.transformation.length())
        return vxlError_set(error, VXL_ERR_NO_TRANSFORMATION, o.transformation.data());
    if (o.correlation.length())
        r.glob = vxlQueueCondition_correlationGlob(o.correlation.data());
    if (o.condition.length() &&
        vxlQueueCondition_translate(error, o.condition.data(), r.condition) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!op.queue.multipleConsumers)
        return r.consumer.empty()
                   ? VXL_SUCCESS
                   : vxlError_set(error, VXL_ERR_CONSUMER_NOT_ALLOWED, op.queue.name.c_str());
    if (r.consumer.empty())
        return vxlError_set(error, VXL_ERR_NO_CONSUMER);
    VxlStatement known(op.call, op.work,
                       "SELECT 1 FROM \"VXL$QUEUE$SUBSCRIBER\" WHERE QUEUE = ?1 AND CONSUMER = ?2");
    known.bind(1, op.queue.name).bind(2, r.consumer);
    if (known.row())
        return VXL_SUCCESS;
    if (known.status() != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlError_set(error, VXL_ERR_NOT_SUBSCRIBER, r.consumer.c_str(), op.queue.name.c_str());
}

// The rows of the queue whose dequeue was rolled back since the last upkeep.
std::vector<int64_t> takeRolledBack(VxlQueueOperation &op)
{
    VxlQueueSignal &signal = op.call.session().database().queueSignal();
    std::lock_guard guard(signal.lock);
    std::vector<int64_t> rows;
    auto kept = std::remove_if(signal.rolledBack.begin(), signal.rolledBack.end(),
                               [&](const auto &entry) {
                                   if (entry.first != op.queue.name)
                                       return false;
                                   rows.push_back(entry.second);
                                   return true;
                               });
    signal.rolledBack.erase(kept, signal.rolledBack.end());
    return rows;
}

int anyExpired(VxlQueueOperation &op, int64_t now, bool &expired)
{
    VxlStatement probe(op.call, op.work,
                       "SELECT 1 FROM \"VXL$QUEUE$MESSAGE\" WHERE EXPIRE_TIME IS NOT NULL AND"
                       " EXPIRE_TIME <= ?2 AND QUEUE = ?1 LIMIT 1");
    probe.bind(1, op.queue.name).bind(2, now);
    expired = probe.row();
    return probe.status();
}

// The queue's upkeep, committed on its own (see above). It runs only when
// the transaction is the operation's, so that a rollback of the session's
// work never takes it back.
int keepUp(VxlQueueOperation &op)
{
    if (!op.ownsTransaction() || vxlWork_changed(op.work))
        return VXL_SUCCESS;
    int64_t now = vxlQueueStore_now();
    std::vector<int64_t> rolledBack = takeRolledBack(op);
    bool expired = false;
    if (anyExpired(op, now, expired) != VXL_SUCCESS)
        return VXL_ERROR;
    if (rolledBack.empty() && !expired)
        return VXL_SUCCESS;
    // The upkeep never waits behind another writer: it is left for a
    // later dequeue, and the attempts for it (expired messages are not
    // handed out meanwhile).
    VxlDatabase &database = op.call.session().database();
    if (!database.tryLockWriter(&op.work)) {
        VxlQueueSignal &signal = database.queueSignal();
        std::lock_guard guard(signal.lock);
        for (int64_t row : rolledBack)
            signal.rolledBack.emplace_back(op.queue.name, row);
        return VXL_SUCCESS;
    }
    database.unlockWriter(&op.work);
    if (op.beginWrite() != VXL_SUCCESS)
        return VXL_ERROR;
    VxlStatement attempt(op.call, op.work,
                         "UPDATE \"VXL$QUEUE$MESSAGE\" SET ATTEMPTS = ATTEMPTS + 1 WHERE ID = ?1");
    for (int64_t row : rolledBack) {
        attempt.bind(1, row);
        if (attempt.run() != VXL_SUCCESS)
            return VXL_ERROR;
        attempt.reset();
    }
    // An exception queue keeps what expired in it, marked expired.
    bool moves = !op.queue.exceptionQueue.empty();
    VxlStatement move(op.call, op.work,
                      moves ? VXL_QUEUE_TO_EXCEPTION_QUEUE "QUEUE = ?1 AND"
                              " ((EXPIRE_TIME IS NOT NULL AND EXPIRE_TIME <= ?2) OR ATTEMPTS > ?4)"
                            : "UPDATE \"VXL$QUEUE$MESSAGE\" SET STATE = 3, EXPIRE_TIME = NULL"
                              " WHERE QUEUE = ?1 AND EXPIRE_TIME IS NOT NULL AND EXPIRE_TIME <= ?2");
    move.bind(1, op.queue.name).bind(2, now);
    if (moves)
        move.bind(3, op.queue.exceptionQueue).bind(4, op.queue.maxRetries);
    if (move.run() != VXL_SUCCESS)
        return VXL_ERROR;
    // What moved can be dequeued from the exception queue at once.
    if (move.changes() > 0)
        vxlQueueStore_work(op.work).enqueued = true;
    return vxlWork_commit(op.call, op.work);
}

std::string searchSql(const Request &r)
{
    const VXLDeqOptions &o = *r.options;
    std::string sql = std::string("SELECT ") + COLUMNS +
                      " FROM \"VXL$QUEUE$MESSAGE\" WHERE QUEUE = ?1 AND CONSUMER = ?2 AND"
                      " READY_TIME <= ?3 AND (EXPIRE_TIME IS NULL OR EXPIRE_TIME > ?3)";
    if (!o.msgId.empty())
        sql += " AND MSGID = ?4";
    if (!r.glob.empty())
        sql += " AND CORRELATION GLOB ?5";
    bool positioned = o.position.valid;
    if (positioned && o.mode == VXL_AQ_DEQ_BROWSE && o.navigation == VXL_AQ_NAV_NEXT_MSG)
        sql += " AND (PRIORITY < ?6 OR (PRIORITY = ?6 AND ID > ?7))";
    if (positioned && o.navigation == VXL_AQ_NAV_NEXT_TRANSACTION)
        sql += " AND GRP <> ?8";
    if (!r.condition.empty())
        sql += " AND (" + r.condition + ")";
    return sql + " ORDER BY PRIORITY DESC, ID LIMIT 1";
}

int search(VxlQueueOperation &op, const Request &r, Message &m, bool &found)
{
    const VXLDeqOptions &o = *r.options;
    std::string sql = searchSql(r);
    VxlStatement row(op.call, op.work, sql);
    row.bind(1, op.queue.name).bind(2, r.consumer).bind(3, vxlQueueStore_now());
    if (!o.msgId.empty())
        row.bindBlob(4, o.msgId.data(), o.msgId.size());
    if (!r.glob.empty())
        row.bind(5, r.glob);
    if (sql.find("?6") != std::string::npos)
        row.bind(6, o.position.priority).bind(7, o.position.id);
    if (sql.find("?8") != std::string::npos)
        row.bind(8, o.position.group);
    found = row.row();
    if (!found)
        return row.status();
    m.id = row.integer(0);
    m.msgId = bytesOf(row, 1);
    m.priority = row.integer(2);
    m.delay = row.integer(3);
    m.expiration = row.integer(4);
    m.correlation = row.textView(5);
    m.exceptionQueue = row.textView(6);
    m.attempts = row.integer(7);
    m.state = row.integer(8);
    m.deliveryMode = row.integer(9);
    m.originalMsgId = bytesOf(row, 10);
    m.group = row.integer(11);
    m.payloadNull = row.type(12) == SQLITE_NULL;
    m.payload = bytesOf(row, 12);
    return VXL_SUCCESS;
}

// When the next message of the consumer that is still delayed becomes
// ready; none when there is none.
int nextReady(VxlQueueOperation &op, const Request &r, std::optional<int64_t> &when)
{
    VxlStatement row(op.call, op.work,
                     "SELECT MIN(READY_TIME) FROM \"VXL$QUEUE$MESSAGE\" WHERE QUEUE = ?1 AND"
                     " CONSUMER = ?2 AND READY_TIME > ?3");
    row.bind(1, op.queue.name).bind(2, r.consumer).bind(3, vxlQueueStore_now());
    when.reset();
    if (row.row() && row.type(0) != SQLITE_NULL)
        when = row.integer(0);
    return row.status();
}

int take(VxlQueueOperation &op, const Request &r, const Message &m)
{
    uint32_t mode = r.options->mode;
    if (mode != VXL_AQ_DEQ_REMOVE && mode != VXL_AQ_DEQ_REMOVE_NO_DATA)
        return VXL_SUCCESS;
    VxlStatement remove(op.call, op.work, "DELETE FROM \"VXL$QUEUE$MESSAGE\" WHERE ID = ?1");
    remove.bind(1, m.id);
    if (remove.run() != VXL_SUCCESS)
        return VXL_ERROR;
    if (!op.immediate)
        vxlQueueStore_work(op.work).removed.emplace_back(op.queue.name, m.id);
    return VXL_SUCCESS;
}

int deliver(VxlQueueOperation &op, VXLDeqOptions &o, const Message &m, VXLMsgProps *props,
            void **payload, void **indicator, VXLRaw **msgId)
{
    VXLError *error = op.call.error();
    VXLEnv *env = props->env;
    o.position = {op.queue.name, true, m.priority, m.id, m.group};
    props->priority = static_cast<int32_t>(m.priority);
    props->delay = static_cast<int32_t>(m.delay);
    props->expiration = static_cast<int32_t>(m.expiration);
    props->attempts = static_cast<int32_t>(m.attempts);
    props->state = static_cast<uint32_t>(m.state);
    props->deliveryMode = static_cast<uint16_t>(m.deliveryMode);
    props->originalMsgId = m.originalMsgId;
    if (!props->correlation.assign(env->allocator, m.correlation.data(), m.correlation.size()) ||
        !props->exceptionQueue.assign(env->allocator, m.exceptionQueue.data(),
                                      m.exceptionQueue.size()))
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    if (o.mode != VXL_AQ_DEQ_REMOVE_NO_DATA && payload &&
        vxlQueuePayload_deliver(error, env, op.queue.payload, op.payloadType, m.payload,
                                m.payloadNull, payload, indicator) != VXL_SUCCESS)
        return VXL_ERROR;
    return msgId ? vxlQueue_storeRaw(env, error, m.msgId, msgId) : VXL_SUCCESS;
}

// One message, waiting for it as the options say when `wait`; found false
// when none was there (without waiting) or none came in time. The message
// found is taken (take) only once it was delivered, so that a payload
// that cannot be read leaves it in the queue.
int dequeueOne(VxlQueueOperation &op, const Request &r, bool wait, Message &m, bool &found)
{
    using Clock = VxlCall::Clock;
    uint32_t seconds = wait ? r.options->wait : 0;
    std::optional<Clock::time_point> deadline;
    if (seconds != VXL_AQ_WAIT_FOREVER)
        deadline = Clock::now() + std::chrono::seconds(seconds);
    VxlQueueSignal &signal = op.call.session().database().queueSignal();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard guard(signal.lock);
            seen = signal.generation;
        }
        // Looking needs no lock: only a message seen takes the writer lock,
        // under which it is looked for again (another session may have
        // taken it meanwhile).
        if ((r.changes && keepUp(op) != VXL_SUCCESS) || search(op, r, m, found) != VXL_SUCCESS)
            return VXL_ERROR;
        if (found && r.changes && !vxlWork_changed(op.work) &&
            (op.beginWrite() != VXL_SUCCESS || search(op, r, m, found) != VXL_SUCCESS))
            return VXL_ERROR;
        if (found)
            return VXL_SUCCESS;
        if (seconds == 0 || (deadline && Clock::now() >= *deadline))
            return VXL_SUCCESS;
        std::optional<int64_t> ready;
        if (nextReady(op, r, ready) != VXL_SUCCESS)
            return VXL_ERROR;
        std::optional<Clock::time_point> until = deadline;
        if (ready) {
            auto at = Clock::now() + std::chrono::milliseconds(*ready - vxlQueueStore_now());
            if (!until || at < *until)
                until = at;
        }
        op.releaseIdle();
        VxlDequeueWatch othersCommits(op.call.session().database());
        int status = op.call.wait(signal.lock, signal.raised,
                                  [&] { return signal.generation != seen; }, until);
        if (status == VXL_ERROR)
            return VXL_ERROR;
    }
}

int dequeue(VXLSvcCtx *svc, VXLError *error, const char *queueName, VXLDeqOptions *options,
            VXLType *payloadType, const VxlQueueMessages &messages, uint32_t flags,
            VxlFunction function)
{
    VXLDeqOptions *o = vxlHandle_as<VXLDeqOptions>(options);
    if (!o)
        return VXL_INVALID_HANDLE;
    if (int checked = vxlQueueMessages_check(error, flags, messages); checked != VXL_SUCCESS)
        return checked;
    return vxlGuard(error, [&] {
        VxlCall call(function, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        bool browse = o->mode == VXL_AQ_DEQ_BROWSE;
        // LOCKED holds its message until the session's transaction ends.
        VxlQueueOperation op(call, o->mode == VXL_AQ_DEQ_LOCKED ? VXL_AQ_VISIBILITY_ON_COMMIT
                                                                : o->visibility);
        Request r;
        if (op.open(queueName, int(browse ? VxlNameUse::select : VxlNameUse::remove)) !=
                VXL_SUCCESS ||
            op.checkPayloadType(payloadType) != VXL_SUCCESS ||
            prepareRequest(op, *o, r) != VXL_SUCCESS)
            return VXL_ERROR;
        int status = VXL_SUCCESS;
        uint32_t i = 0;
        for (; i < messages.count; i++) {
            Message m;
            bool found = false;
            status = dequeueOne(op, r, i == 0, m, found);
            if (status == VXL_SUCCESS && !found)
                break;
            if (status == VXL_SUCCESS)
                status = deliver(op, *o, m, messages.properties[i], messages.payload(i),
                                 messages.indicator(i), messages.msgId(i));
            if (status == VXL_SUCCESS)
                status = take(op, r, m);
            if (status != VXL_SUCCESS)
                break;
        }
        if (messages.done)
            *messages.done = i;
        if (status == VXL_SUCCESS && i == 0)
            status = vxlError_set(error, VXL_ERR_DEQ_TIMEOUT, op.queue.name.c_str());
        return op.finish(status);
    });
}

} // namespace

int VXLAQDeq(VXLSvcCtx *svc, VXLError *error, const char *queueName, VXLDeqOptions *options,
             VXLMsgProps *properties, VXLType *payloadType, void **payload, void **payloadIndicator,
             VXLRaw **msgId, uint32_t flags)
{
    return dequeue(svc, error, queueName, options, payloadType,
                   {1, nullptr, &properties, payload, payloadIndicator, msgId}, flags,
                   VxlFunction::aqDeq);
}

int VXLAQDeqArray(VXLSvcCtx *svc, VXLError *error, const char *queueName, VXLDeqOptions *options,
                  uint32_t *count, VXLMsgProps **properties, VXLType *payloadType,
                  void **payloads,
                  void **payloadIndicators, VXLRaw **msgIds, void *, void *, uint32_t flags)
{
    if (!count)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "count");
    return dequeue(svc, error, queueName, options, payloadType,
                   {*count, count, properties, payloads, payloadIndicators, msgIds}, flags,
                   VxlFunction::aqDeqArray);
}
