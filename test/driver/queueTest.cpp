// Queues through the driver: options and message properties, raw
// messages enqueued and dequeued one at a time and in arrays, the empty
// result of a dequeue that finds nothing, the reused message buffer, and
// a dequeue on one connection woken by another's commit.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "stmtTestSupport.h"
#include "zelQueue.h"

namespace {

// Tests message queues over real connections, from options and properties to arrays of messages
// and a blocking dequeue. Before each test a raw queue named q is created, with a handle to it on
// the fixture's own connection; tests that need a second party open another connection and a
// handle of their own there. Messages are enqueued on one handle and dequeued on the same or
// another one, and another connection sees them only after a commit. Handles made by the helpers
// go into two lists that are released at the end, before the base class tears down.
class ZelQueueTest : public ZelStmtTestBase {
protected:
    void SetUp() override
    {
        // The base class has to go first: the statement and the queue handle below both need its
        // connection.
        ZelStmtTestBase::SetUp();
        zelStmt *stmt = prepare("create queue q payload raw");
        ASSERT_NE(stmt, nullptr) << lastMessage();
        ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        queue = newQueue(conn);
    }
    // Releases messages and queues while the base class's set-up still stands, and checks every
    // release, so a handle released too often in a test shows up here.
    void TearDown() override
    {
        for (zelMsgProps *props : messages)
            EXPECT_EQ(zelMsgProps_release(props), 0) << lastMessage();
        for (zelQueue *q : queues)
            EXPECT_EQ(zelQueue_release(q), 0) << lastMessage();
        ZelStmtTestBase::TearDown();
    }

    // The handle belongs to the connection given, so a test can look at the same queue from two
    // sides. An empty name gives length 0 and is passed on as it is.
    zelQueue *newQueue(zelConn *on, const char *name = "q")
    {
        zelQueue *q = nullptr;
        EXPECT_EQ(zelConn_newQueue(on, name, (uint32_t) strlen(name), nullptr,
                &q), 0) << lastMessage();
        queues.push_back(q);
        return q;
    }
    // The payload goes in with its length, so it need not be text. The message stays listed until
    // the end of the test, even after it has been enqueued.
    zelMsgProps *message(const std::string &payload)
    {
        zelMsgProps *props = nullptr;
        EXPECT_EQ(zelConn_newMsgProps(conn, &props), 0) << lastMessage();
        messages.push_back(props);
        EXPECT_EQ(zelMsgProps_setPayloadBytes(props, payload.data(),
                (uint32_t) payload.size()), 0) << lastMessage();
        return props;
    }
    // A dequeued message, released at the end.
    zelMsgProps *keep(zelMsgProps *props)
    {
        // A dequeue that finds nothing yields null, which is a normal result and must not be put
        // on the release list.
        if (props)
            messages.push_back(props);
        return props;
    }
    // Reads only the byte form; the null argument declines the object form.
    std::string payload(zelMsgProps *props)
    {
        const char *value = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(zelMsgProps_getPayload(props, nullptr, &value, &length), 0);
        // A string must not be built from a null pointer, so a missing value becomes an empty
        // string.
        return std::string(value ? value : "", length);
    }
    std::string msgId(zelMsgProps *props)
    {
        const char *value = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(zelMsgProps_getMsgId(props, &value, &length), 0);
        return std::string(value ? value : "", length);
    }
    // These are the queue handle's own options, so the wait set here governs its later dequeues;
    // some tests call this only for that effect. With a wait of 0 an empty queue answers at once.
    zelDeqOptions *deqOptions(zelQueue *q, uint32_t wait = 0)
    {
        zelDeqOptions *options = nullptr;
        EXPECT_EQ(zelQueue_getDeqOptions(q, &options), 0) << lastMessage();
        EXPECT_EQ(zelDeqOptions_setWait(options, wait), 0) << lastMessage();
        return options;
    }

    zelQueue *queue = nullptr;
    std::vector<zelQueue *> queues;
    std::vector<zelMsgProps *> messages;
};

// Goes through the setters and getters in tables of function pointers, so a further option of the
// same shape needs only one more row.
TEST_F(ZelQueueTest, OptionsAndPropertiesReadBackWhatWasSet)
{
    zelDeqOptions *deq = deqOptions(queue, 7);
    struct Case {
        int (*set)(zelDeqOptions *, uint32_t);
        int (*get)(zelDeqOptions *, uint32_t *);
        uint32_t value;
    } numbers[] = {
        {zelDeqOptions_setMode, zelDeqOptions_getMode, 1},
        {zelDeqOptions_setNavigation, zelDeqOptions_getNavigation, 2},
        {zelDeqOptions_setVisibility, zelDeqOptions_getVisibility, 1},
        {zelDeqOptions_setWait, zelDeqOptions_getWait, 4294967295u},
    };
    for (const Case &c : numbers) {
        uint32_t value = 0;
        ASSERT_EQ(c.set(deq, c.value), 0) << lastMessage();
        ASSERT_EQ(c.get(deq, &value), 0) << lastMessage();
        EXPECT_EQ(value, c.value);
    }
    struct Text {
        int (*set)(zelDeqOptions *, const char *, uint32_t);
        int (*get)(zelDeqOptions *, const char **, uint32_t *);
    } texts[] = {
        {zelDeqOptions_setCondition, zelDeqOptions_getCondition},
        {zelDeqOptions_setConsumerName, zelDeqOptions_getConsumerName},
        {zelDeqOptions_setCorrelation, zelDeqOptions_getCorrelation},
        {zelDeqOptions_setTransformation, zelDeqOptions_getTransformation},
    };
    for (const Text &t : texts) {
        const char *value = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(t.set(deq, "abc", 3), 0) << lastMessage();
        ASSERT_EQ(t.get(deq, &value, &length), 0) << lastMessage();
        // The text comes back with a length and is compared by it, without relying on a
        // terminator.
        EXPECT_EQ(std::string(value, length), "abc");
    }
    // A missing value pointer, and a value the library refuses.
    EXPECT_EQ(zelDeqOptions_getCondition(deq, nullptr, nullptr), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1046: parameter value cannot be a NULL pointer");
    // The driver passes the mode on unchecked, so the error is the library's own code and not a
    // ZEL message.
    EXPECT_EQ(zelDeqOptions_setMode(deq, 9), -1);
    EXPECT_EQ(lastError().code, 25233);

    // 16 bytes is also the size of the identifier a message gets when it is enqueued.
    std::string id(16, 'x');
    const char *value = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(zelDeqOptions_setMsgId(deq, id.data(), 16), 0) << lastMessage();
    ASSERT_EQ(zelDeqOptions_getMsgId(deq, &value, &length), 0) << lastMessage();
    EXPECT_EQ(std::string(value, length), id);

    zelEnqOptions *enq = nullptr;
    ASSERT_EQ(zelQueue_getEnqOptions(queue, &enq), 0);
    uint32_t visibility = 0;
    ASSERT_EQ(zelEnqOptions_setVisibility(enq, 1), 0);
    ASSERT_EQ(zelEnqOptions_getVisibility(enq, &visibility), 0);
    EXPECT_EQ(visibility, 1u);
    EXPECT_EQ(zelEnqOptions_setDeliveryMode(enq, 2), 0) << lastMessage();

    zelMsgProps *props = message("p");
    int32_t priority = 0;
    // A negative priority has to survive the round trip with its sign.
    ASSERT_EQ(zelMsgProps_setPriority(props, -4), 0);
    ASSERT_EQ(zelMsgProps_getPriority(props, &priority), 0);
    EXPECT_EQ(priority, -4);
    EXPECT_EQ(msgId(props), ""); // none before an enqueue
}

// Follows one message across two connections, checking what the receiver sees before and after the
// sender's commit.
TEST_F(ZelQueueTest, AMessageGoesFromOneConnectionToAnother)
{
    zelConn *other = connect();
    ASSERT_NE(other, nullptr);
    zelQueue *theirs = newQueue(other);
    zelMsgProps *sent = message("hello");
    ASSERT_EQ(zelMsgProps_setCorrelation(sent, "c1", 2), 0);
    ASSERT_EQ(zelQueue_enqOne(queue, sent), 0) << lastMessage();
    // The identifier is there as soon as the enqueue returns, before the commit, and is compared
    // with the received one below.
    std::string id = msgId(sent);
    EXPECT_EQ(id.size(), 16u);

    deqOptions(theirs, 0);
    zelMsgProps *got = nullptr;
    // Finding nothing counts as success: the status is 0 and only the null message tells.
    ASSERT_EQ(zelQueue_deqOne(theirs, &got), 0) << lastMessage();
    EXPECT_EQ(got, nullptr); // not committed yet: an empty result
    ASSERT_EQ(zelConn_commit(conn), 0);
    ASSERT_EQ(zelQueue_deqOne(theirs, &got), 0) << lastMessage();
    ASSERT_NE(keep(got), nullptr);
    EXPECT_EQ(payload(got), "hello");
    EXPECT_EQ(msgId(got), id);
    const char *text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(zelMsgProps_getCorrelation(got, &text, &length), 0);
    EXPECT_EQ(std::string(text, length), "c1");
    uint16_t mode = 0;
    ASSERT_EQ(zelMsgProps_getDeliveryMode(got, &mode), 0);
    EXPECT_EQ(mode, 1);
    // The commit makes the removal of the message final.
    ASSERT_EQ(zelConn_commit(other), 0);

    // The count works both ways: it goes in as the room in the array, 10, and comes back as the
    // number of messages delivered, 0.
    uint32_t count = 10;
    zelMsgProps *many[10] = {};
    ASSERT_EQ(zelQueue_deqMany(theirs, &count, many), 0) << lastMessage();
    EXPECT_EQ(count, 0u);
}

// Sends 10000 distinct payloads in 20 batches of 500 and reads them back up to 300 at a time, so
// the two sizes never line up.
TEST_F(ZelQueueTest, ArraysMoveManyMessagesWithNothingLostOrTwice)
{
    constexpr uint32_t total = 10000, batch = 500;
    std::vector<zelMsgProps *> sent;
    for (uint32_t done = 0; done < total; done += batch) {
        // Forgets only the pointers of the last batch; the messages themselves stay on the
        // fixture's list.
        sent.clear();
        for (uint32_t i = done; i < done + batch; i++)
            sent.push_back(message(std::to_string(i)));
        ASSERT_EQ(zelQueue_enqMany(queue, batch, sent.data()), 0)
                << lastMessage();
    }
    ASSERT_EQ(zelConn_commit(conn), 0);
    deqOptions(queue, 0);
    std::set<std::string> seen;
    std::vector<zelMsgProps *> got(300);
    for (;;) {
        // Each call overwrites the count with what it delivered, so it must be set back to 300
        // before the next one.
        uint32_t count = (uint32_t) got.size();
        ASSERT_EQ(zelQueue_deqMany(queue, &count, got.data()), 0)
                << lastMessage();
        if (count == 0)
            break;
        for (uint32_t i = 0; i < count; i++) {
            // The insertion fails for a payload seen before, which catches duplicates. The size of
            // the set at the end catches losses.
            EXPECT_TRUE(seen.insert(payload(got[i])).second) << payload(got[i]);
            // Released at once and not listed, since the array slot is reused by the next call.
            zelMsgProps_release(got[i]);
        }
    }
    ASSERT_EQ(zelConn_commit(conn), 0);
    EXPECT_EQ(seen.size(), total);
    // the dequeues reused the enqueues' larger buffer; the last one, which
    // found nothing, kept the messages it had prepared
    EXPECT_EQ(queue->buffer.numElements, batch);
    // Index 299 is the last of the 300 slots the final dequeue asked for.
    EXPECT_NE(queue->buffer.props[299], nullptr);
}

// Separates what the driver refuses before calling the library from what the library refuses,
// which is reported with the position of the message.
TEST_F(ZelQueueTest, EnqueueChecksItsArgumentsAndReportsTheFailingMessage)
{
    EXPECT_EQ(zelQueue_enqMany(queue, 0, nullptr), 0);
    EXPECT_EQ(queue->enqOptions, nullptr); // nothing made for nothing

    // Created directly because the message helper would give it a payload.
    zelMsgProps *empty = nullptr;
    ASSERT_EQ(zelConn_newMsgProps(conn, &empty), 0);
    messages.push_back(empty);
    EXPECT_EQ(zelQueue_enqOne(queue, empty), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1070: no payload provided in message properties");
    // A valid handle of the wrong kind is recognised and refused as well.
    EXPECT_EQ(zelQueue_enqOne(queue, reinterpret_cast<zelMsgProps *>(queue)), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1002: invalid zelMsgProps handle");

    // The third message names an exception queue that does not exist.
    zelMsgProps *batch[] = {message("a"), message("b"), message("c")};
    ASSERT_EQ(zelMsgProps_setExceptionQ(batch[2], "nosuch", 6), 0);
    EXPECT_EQ(zelQueue_enqMany(queue, 3, batch), -1);
    EXPECT_EQ(lastError().code, 24010);
    // The offset counts from 0, so 2 is the third message.
    EXPECT_EQ(lastError().offset, 2u);

    zelQueue *q = nullptr;
    EXPECT_EQ(zelConn_newQueue(conn, nullptr, 3, nullptr, &q), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1053: parameter name cannot be a NULL pointer "
            "while corresponding length parameter is non-zero");
    // Making a handle does not check that the queue exists; the mistake comes to light at the
    // first enqueue.
    zelQueue *unnamed = newQueue(conn, "");
    EXPECT_EQ(zelQueue_enqOne(unnamed, message("x")), -1);
    EXPECT_EQ(lastError().code, 24010);
}

// A queue handle takes either bytes or objects, depending on whether it was made with an object
// type.
TEST_F(ZelQueueTest, APayloadOfTheOtherKindIsRefused)
{
    zelStmt *stmt = prepare("create type point_t as object (x number)");
    ASSERT_NE(stmt, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
    zelObjectType *type = nullptr;
    // The type was created with an unquoted name, which is stored in upper case, and so it is
    // looked up that way.
    ASSERT_EQ(zelConn_getObjectType(conn, "POINT_T", 7, &type), 0) << lastMessage();
    zelObject *obj = nullptr;
    ASSERT_EQ(zelObjectType_createObject(type, &obj), 0) << lastMessage();
    // The message is given bytes first and an object afterwards. It is then refused by the raw
    // queue, so the bytes set earlier do not help.
    zelMsgProps *withObject = message("bytes too");
    ASSERT_EQ(zelMsgProps_setPayloadObject(withObject, obj), 0) << lastMessage();
    EXPECT_EQ(zelQueue_enqOne(queue, withObject), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1071: payload type in message properties must "
            "match the payload type of the queue");

    zelQueue *objectQueue = nullptr;
    // The name is that of the raw queue, yet the handle is made without complaint: the kind of
    // payload is checked against the handle when enqueuing.
    ASSERT_EQ(zelConn_newQueue(conn, "q", 1, type, &objectQueue), 0);
    queues.push_back(objectQueue);
    EXPECT_EQ(zelQueue_enqOne(objectQueue, message("raw")), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1071: payload type in message properties must "
            "match the payload type of the queue");
    // The fixture keeps no list of objects and types, so the test releases these itself.
    EXPECT_EQ(zelObject_release(obj), 0);
    EXPECT_EQ(zelObjectType_release(type), 0);
}

// One thread waits on its own connection while the main thread enqueues and commits on the other.
TEST_F(ZelQueueTest, AWaitingDequeueWakesWhenAnotherConnectionCommits)
{
    zelConn *other = connect();
    ASSERT_NE(other, nullptr);
    zelQueue *theirs = newQueue(other);
    // The wait must outlast the pause below by far, or the dequeue could give up before the
    // message arrives.
    deqOptions(theirs, 30);
    zelMsgProps *got = nullptr;
    int status = -1;
    // The thread writes got and status, and the test reads them only after the join.
    std::thread consumer([&] { status = zelQueue_deqOne(theirs, &got); });
    // Gives the consumer time to begin waiting. Should it start later than this, it finds the
    // message already committed and the test still passes, only without a wake-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(zelQueue_enqOne(queue, message("wake")), 0) << lastMessage();
    // The enqueue alone would not wake the consumer, as the message is visible to it only from
    // here on.
    ASSERT_EQ(zelConn_commit(conn), 0);
    consumer.join();
    ASSERT_EQ(status, 0);
    ASSERT_NE(keep(got), nullptr);
    EXPECT_EQ(payload(got), "wake");
    ASSERT_EQ(zelConn_commit(other), 0);
}

} // namespace
