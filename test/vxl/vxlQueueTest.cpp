// vxlQueueTest.cpp - message queues: their SQL, options, enqueue and
// dequeue in and out of transactions, waiting, and what a killed process
// leaves.
#include "vxlDbTestSupport.h"
#include "vxlQueue.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace {

// Fixture for the queue tests: each one starts with scott's session `s` and a raw queue `q`. The
// helpers reduce a call to a plain value, so that a test reads as a list of calls and expected
// results: enq, commit and rollback give 0 or the error code, deq gives the payload or "error
// <code>". They share the fixture's `error` handle, so a code has to be read before another call
// replaces it.
class VxlQueueTest : public VxlDbTest {
protected:
    // Payload types are object types' descriptors.
    VxlQueueTest() { envMode = VXL_MODE_THREADED | VXL_MODE_OBJECT; }

    // MAX RETRIES 1 is part of what the tests count on: a first rolled back dequeue leaves the
    // message in q, the second sends it to the exception queue.
    void SetUp() override
    {
        VxlDbTest::SetUp();
        s = connectAs("scott", "tiger");
        ASSERT_EQ(sql(s.svc, "create queue q payload raw max retries 1"), 0)
            << vxlTestError(error).message;
    }
    void TearDown() override
    {
        // Descriptors go before the base class takes down its part, since they were allocated from
        // `env`. Freeing one needs the type it was allocated with, which is why `kinds` is kept
        // beside the list.
        for (void *d : descriptors)
            VXLDescriptorFree(d, kinds[d]);
        VxlDbTest::TearDown();
    }

    // Allocates a descriptor that lives until TearDown, so callers don't free it. T has to be the
    // struct that belongs to `type`: the cast from void * checks nothing. The check is an EXPECT
    // because ASSERT macros work only in functions that return void.
    template <class T>
    T *descriptor(uint32_t type)
    {
        void *d = nullptr;
        EXPECT_EQ(VXLDescriptorAlloc(env, &d, type, 0, nullptr), VXL_SUCCESS);
        descriptors.push_back(d);
        kinds[d] = type;
        return static_cast<T *>(d);
    }
    // The default argument is the same visibility a test gets by passing no options to enq;
    // IMMEDIATE has to be asked for.
    VXLEnqOptions *enqOptions(uint32_t visibility = VXL_AQ_VISIBILITY_ON_COMMIT)
    {
        auto *o = descriptor<VXLEnqOptions>(VXL_DTYPE_AQENQ_OPTIONS);
        EXPECT_EQ(VXLAttrSet(o, VXL_DTYPE_AQENQ_OPTIONS, &visibility, 0, VXL_ATTR_AQ_VISIBILITY,
                             error),
                  VXL_SUCCESS);
        return o;
    }
    // Dequeue options: REMOVE, on commit, no wait, unless changed.
    VXLDeqOptions *deqOptions(uint32_t wait = 0)
    {
        auto *o = descriptor<VXLDeqOptions>(VXL_DTYPE_AQDEQ_OPTIONS);
        // Only the wait is set here. The other values are the descriptor's own defaults, which
        // OptionsReadBackAndRefuseValuesOutOfRange checks on fresh descriptors.
        setDeq(o, VXL_ATTR_AQ_WAIT, wait);
        return o;
    }
    // A failing ASSERT here returns from this helper and not from the test, which goes on with the
    // option unchanged and the failure recorded.
    void setDeq(VXLDeqOptions *o, uint32_t attribute, uint32_t value)
    {
        ASSERT_EQ(VXLAttrSet(o, VXL_DTYPE_AQDEQ_OPTIONS, &value, 0, attribute, error), VXL_SUCCESS)
            << vxlTestError(error).message;
    }
    void setDeqText(VXLDeqOptions *o, uint32_t attribute, const std::string &text)
    {
        setText(o, VXL_DTYPE_AQDEQ_OPTIONS, attribute, text);
    }
    VXLMsgProps *props() { return descriptor<VXLMsgProps>(VXL_DTYPE_AQMSG_PROPERTIES); }
    void setProp(VXLMsgProps *m, uint32_t attribute, int32_t value)
    {
        ASSERT_EQ(VXLAttrSet(m, VXL_DTYPE_AQMSG_PROPERTIES, &value, 0, attribute, error),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }
    int32_t prop(VXLMsgProps *m, uint32_t attribute)
    {
        // No test expects -99, so a read that leaves the value untouched shows up in the
        // comparison as well.
        int32_t value = -99;
        EXPECT_EQ(VXLAttrGet(m, VXL_DTYPE_AQMSG_PROPERTIES, &value, nullptr, attribute, error),
                  VXL_SUCCESS);
        return value;
    }

    // Enqueues `payload`; the code (0 on success). The message id goes to *id.
    int32_t enq(VXLSvcCtx *svc, const std::string &payload, VXLMsgProps *m = nullptr,
                VXLEnqOptions *o = nullptr, const char *queue = "q", std::string *id = nullptr)
    {
        // Both raws start as null: the assignment allocates the payload, the enqueue the message
        // id. They are let go at the end of the helper on success and failure alike, so a test
        // deals in strings.
        VXLRaw *raw = nullptr, *msgId = nullptr;
        VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>(payload.data()),
                          vxlLength(payload), &raw);
        // Without options or properties of the caller's, new ones are allocated for this call, so
        // nothing set for one message carries over to the next. The null type stands for a raw
        // payload.
        int result = VXLAQEnq(svc, error, queue, o ? o : enqOptions(), m ? m : props(), nullptr,
                              reinterpret_cast<void **>(&raw), nullptr, &msgId, 0);
        if (id && msgId)
            *id = bytes(msgId);
        VXLRawResize(env, error, 0, &raw);
        VXLRawResize(env, error, 0, &msgId);
        // The code is read after the two resizes, so whatever is put between the enqueue and this
        // line must leave the error in `error` as it is.
        return result == VXL_SUCCESS ? 0 : lastCode();
    }
    std::string bytes(const VXLRaw *raw)
    {
        // A null raw becomes an empty string. A dequeue that returns no payload therefore gives
        // "", which differs from the "error ..." text of a failed one.
        return raw ? std::string(reinterpret_cast<const char *>(VXLRawPtr(env, raw)),
                                 VXLRawSize(env, raw))
                   : std::string();
    }
    // Dequeues one message: its payload, or "error <code>".
    std::string deq(VXLSvcCtx *svc, VXLDeqOptions *o = nullptr, VXLMsgProps *m = nullptr,
                    const char *queue = "q", std::string *id = nullptr)
    {
        // A null raw asks the dequeue to allocate the payload itself. The indicator is passed as
        // the address of a pointer to `flag`, as the call takes a pointer to the caller's
        // indicator pointer.
        VXLRaw *raw = nullptr, *msgId = nullptr;
        int16_t flag = 0;
        int16_t *indicator = &flag;
        int result = VXLAQDeq(svc, error, queue, o ? o : deqOptions(), m ? m : props(), nullptr,
                              reinterpret_cast<void **>(&raw),
                              reinterpret_cast<void **>(&indicator), &msgId, 0);
        // The code goes into the text at once, before the calls below can touch `error`. Payloads
        // in these tests must not begin with "error ", or they could not be told from a failure.
        std::string out = result == VXL_SUCCESS ? bytes(raw) : "error " + std::to_string(lastCode());
        // The id is written after a failure too, and is empty if the call gave none, so an id from
        // an earlier call does not linger.
        if (id)
            *id = bytes(msgId);
        VXLRawResize(env, error, 0, &raw);
        VXLRawResize(env, error, 0, &msgId);
        return out;
    }
    // Dequeues until the queue is empty: the payloads joined by commas
    // (and the error that ended it, unless it was 25228).
    std::string drain(VXLSvcCtx *svc, VXLDeqOptions *o = nullptr, const char *queue = "q")
    {
        // Repeats deq with the same options until it reports 25228. With "a", "b" and "c" waiting,
        // the result is "a,b,c". The removals stay in the caller's transaction. Do not pass browse
        // options with FIRST_MSG navigation: these return the first message each time, so the loop
        // would not end.
        std::string all;
        for (std::string one; (one = deq(svc, o, nullptr, queue)) != "error 25228";) {
            if (!all.empty())
                all += ',';
            all += one;
            // Any other error is put in the result and ends the loop, because a lasting one, such
            // as a wrong consumer name, would come back forever.
            if (one.rfind("error ", 0) == 0)
                break;
        }
        return all;
    }
    int32_t commit(VXLSvcCtx *svc)
    {
        // Works on the session's whole transaction, so queue work and SQL done through the same
        // `svc` are committed together.
        return VXLTransCommit(svc, error, 0) == VXL_SUCCESS ? 0 : lastCode();
    }
    int32_t rollback(VXLSvcCtx *svc)
    {
        return VXLTransRollback(svc, error, 0) == VXL_SUCCESS ? 0 : lastCode();
    }

    // Scott's session, the one most tests enqueue with; tests that need a second view open another
    // session themselves.
    VxlTestSession s;
    std::vector<void *> descriptors;
    // The type each descriptor was allocated with, by its address; filled by descriptor() and read
    // in TearDown.
    std::map<void *, uint32_t> kinds;
};

TEST_F(VxlQueueTest, StatementsManageQueuesInTheirSchema)
{
    // The cases run in order and build on each other. t2 names q as its exception queue, so
    // dropping q gives 24040 until t2 is dropped, then succeeds, and a second drop finds no queue
    // and gives 24010. Inserting or moving a case changes what the later ones meet.
    struct Case {
        const char *sql;
        int32_t code;
    } cases[] = {
        {"create queue q payload raw", 955},
        {"create queue t2 payload raw multiple consumers exception queue q max retries 3", 0},
        {"create queue t3 payload raw max retries 1 max retries 2", 24011},
        {"create queue t4 payload", 24011},
        {"create queue t5 payload json", 0},
        {"create queue t7 payload nosuch_t", 4043},
        {"create queue t6 payload raw exception queue nosuch", 24010},
        {"alter queue q add subscriber 'a'", 24039},
        {"alter queue t2 add subscriber 'a'", 0},
        {"alter queue t2 add subscriber 'a'", 24034},
        {"alter queue t2 remove subscriber 'b'", 24035},
        {"alter queue nosuch add subscriber 'a'", 24010},
        {"drop queue q", 24040}, // t2's exception queue
        {"drop queue t2", 0},
        {"drop queue q", 0},
        {"drop queue q", 24010},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sql(s.svc, c.sql), c.code) << c.sql << ": " << vxlTestError(error).message;

    // Another user's queue needs the schema's name and a grant.
    VxlTestSession admin = connectAs("admin", "secret");
    // A new queue, because the cases above have dropped q.
    ASSERT_EQ(sql(s.svc, "create queue mine payload raw"), 0);
    // A bare name is looked up in the caller's own schema, so for admin `mine` does not exist.
    EXPECT_EQ(enq(admin.svc, "x", nullptr, nullptr, "mine"), 24010);
    EXPECT_EQ(enq(admin.svc, "x", nullptr, nullptr, "scott.mine"), 0)
        << vxlTestError(error).message; // an administrator reaches every schema
    ASSERT_EQ(sql(admin.svc, "create user amy identified by pw"), 0);
    VxlTestSession amy = connectAs("amy", "pw");
    // Without a grant amy gets 24010, the code of a queue that does not exist, and so is not told
    // that there is one.
    EXPECT_EQ(deq(amy.svc, nullptr, nullptr, "scott.mine"), "error 24010");
}

TEST_F(VxlQueueTest, OptionsReadBackAndRefuseValuesOutOfRange)
{
    // The endless wait does no harm here: these options are only set and read back, not used in a
    // dequeue.
    VXLDeqOptions *o = deqOptions(VXL_AQ_WAIT_FOREVER);
    // `value` has to differ from `defaultValue`, or reading it back would not prove that the set
    // took effect. `bad` is a value outside the attribute's range, which for navigation is 0 and
    // for the others a number above.
    struct Case {
        uint32_t attribute, defaultValue, value, bad;
    } cases[] = {
        {VXL_ATTR_AQ_VISIBILITY, VXL_AQ_VISIBILITY_ON_COMMIT, VXL_AQ_VISIBILITY_IMMEDIATE, 3},
        {VXL_ATTR_AQ_DEQ_MODE, VXL_AQ_DEQ_REMOVE, VXL_AQ_DEQ_BROWSE, 5},
        {VXL_ATTR_AQ_NAVIGATION, VXL_AQ_NAV_NEXT_MSG, VXL_AQ_NAV_FIRST_MSG, 0},
    };
    for (const Case &c : cases) {
        // The default is read from a new descriptor, since `o` has been changed by the cases
        // before.
        auto *fresh = descriptor<VXLDeqOptions>(VXL_DTYPE_AQDEQ_OPTIONS);
        uint32_t value = 0;
        ASSERT_EQ(VXLAttrGet(fresh, VXL_DTYPE_AQDEQ_OPTIONS, &value, nullptr, c.attribute, error),
                  VXL_SUCCESS);
        EXPECT_EQ(value, c.defaultValue) << c.attribute;
        setDeq(o, c.attribute, c.value);
        ASSERT_EQ(VXLAttrGet(o, VXL_DTYPE_AQDEQ_OPTIONS, &value, nullptr, c.attribute, error),
                  VXL_SUCCESS);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(VXLAttrSet(o, VXL_DTYPE_AQDEQ_OPTIONS, &c.bad, 0, c.attribute, error), VXL_ERROR);
        EXPECT_EQ(lastCode(), 25233);
    }
    setDeqText(o, VXL_ATTR_AQ_CORRELATION, "ab%");
    // Text attributes come back as a pointer and a length, so the string is built from both and
    // does not count on a terminating zero.
    const char *text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VXLAttrGet(o, VXL_DTYPE_AQDEQ_OPTIONS, &text, &length, VXL_ATTR_AQ_CORRELATION,
                         error),
              VXL_SUCCESS);
    EXPECT_EQ(std::string(text, length), "ab%");

    VXLMsgProps *m = props();
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_PRIORITY), 1);
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_EXPIRATION), -1);
    // The same -1 that is the default of the expiration is refused for a delay, which has no
    // negative meaning.
    int32_t negative = -1;
    EXPECT_EQ(VXLAttrSet(m, VXL_DTYPE_AQMSG_PROPERTIES, &negative, 0, VXL_ATTR_AQ_DELAY, error),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 25238);
    // The attempts are counted by the queue and not given by the enqueuer; the test asks that the
    // set is refused and leaves the code open.
    EXPECT_EQ(VXLAttrSet(m, VXL_DTYPE_AQMSG_PROPERTIES, &negative, 0, VXL_ATTR_AQ_ATTEMPTS, error),
              VXL_ERROR);

    // A message id to dequeue is 16 bytes.
    VXLRaw *raw = nullptr;
    // Five bytes instead of sixteen: the length is checked when the option is set, before any
    // dequeue.
    VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>("short"), 5, &raw);
    EXPECT_EQ(VXLAttrSet(o, VXL_DTYPE_AQDEQ_OPTIONS, &raw, 5, VXL_ATTR_AQ_DEQ_MSGID, error),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 25237);
    VXLRawResize(env, error, 0, &raw);
}

TEST_F(VxlQueueTest, APayloadTypeOtherThanRawIsRefused)
{
    const std::string ddl = "create type point_t as object (x number)";
    VXLStmt *stmt = nullptr;
    ASSERT_EQ(VXLStmtPrepare2(s.svc, &stmt, error, ddl.data(), vxlLength(ddl), nullptr, 0,
                              VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DEFAULT);
    VXLType *raw = nullptr, *point = nullptr;
    // RAW is asked for by its schema, SYS, to get a descriptor that names the raw type explicitly.
    // Passing it must work just as the null type does in enq.
    ASSERT_EQ(VXLTypeByName(env, error, s.svc, "SYS", 3, "RAW", 3, nullptr, 0,
                            VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &raw),
              VXL_SUCCESS);
    ASSERT_EQ(VXLTypeByName(env, error, s.svc, nullptr, 0, "point_t", 7, nullptr, 0,
                            VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &point),
              VXL_SUCCESS);
    VXLRaw *payload = nullptr;
    VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>("x"), 1, &payload);
    // The order matters: raw goes first and succeeds, point_t goes last and fails, so the code
    // read after the loop is that of point_t.
    for (VXLType *type : {raw, point})
        EXPECT_EQ(VXLAQEnq(s.svc, error, "q", enqOptions(), props(), type,
                           reinterpret_cast<void **>(&payload), nullptr, nullptr, 0),
                  type == raw ? VXL_SUCCESS : VXL_ERROR);
    EXPECT_EQ(lastCode(), 25215);
    VXLRawResize(env, error, 0, &payload);
}

TEST_F(VxlQueueTest, MessagesComeByPriorityThenInEnqueueOrder)
{
    // Higher numbers come first, and equal ones keep the order of enqueue. Here b and d share 5, a
    // and c share 1, and e has -2, below the default of 1, which gives b,d,a,c,e.
    struct Sent {
        const char *payload;
        int32_t priority;
    } sent[] = {{"a", 1}, {"b", 5}, {"c", 1}, {"d", 5}, {"e", -2}};
    for (const Sent &m : sent) {
        VXLMsgProps *p = props();
        setProp(p, VXL_ATTR_AQ_PRIORITY, m.priority);
        ASSERT_EQ(enq(s.svc, m.payload, p), 0) << vxlTestError(error).message;
    }
    ASSERT_EQ(commit(s.svc), 0);
    EXPECT_EQ(drain(s.svc), "b,d,a,c,e");
}

TEST_F(VxlQueueTest, DequeueSelectsByIdCorrelationAndCondition)
{
    std::string idOfB;
    const char *correlations[] = {"order-1", "order_2", "invoice", "order-3"};
    const char *payloads[] = {"a", "b", "c", "d"};
    // The priority rises with i, so with no selection the order would be d,c,b,a. Message b is not
    // the first in that order, which shows that the dequeue by id really picks it.
    for (int i = 0; i < 4; i++) {
        VXLMsgProps *p = props();
        setText(p, VXL_DTYPE_AQMSG_PROPERTIES, VXL_ATTR_AQ_CORRELATION, correlations[i]);
        setProp(p, VXL_ATTR_AQ_PRIORITY, i);
        ASSERT_EQ(enq(s.svc, payloads[i], p, nullptr, "q", i == 1 ? &idOfB : nullptr), 0);
    }
    ASSERT_EQ(commit(s.svc), 0);
    ASSERT_EQ(idOfB.size(), 16u);

    VXLDeqOptions *byId = deqOptions();
    VXLRaw *raw = nullptr;
    VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>(idOfB.data()), 16, &raw);
    ASSERT_EQ(VXLAttrSet(byId, VXL_DTYPE_AQDEQ_OPTIONS, &raw, 16, VXL_ATTR_AQ_DEQ_MSGID, error),
              VXL_SUCCESS);
    // The raw is let go before the options are used, so the attribute has to hold the 16 bytes
    // itself and not the pointer.
    VXLRawResize(env, error, 0, &raw);
    std::string id;
    EXPECT_EQ(deq(s.svc, byId, nullptr, "q", &id), "b");
    EXPECT_EQ(id, idOfB);
    // The id still stands in the options, but the session has removed b, so there is nothing left
    // to match, although the removal is not committed.
    EXPECT_EQ(deq(s.svc, byId), "error 25228");

    // _ is one character, % any text; both match exactly otherwise.
    VXLDeqOptions *pattern = deqOptions();
    // Order-1 and order-3 are left to match, b being gone. The message d has priority 3 and a has
    // 0, so d comes first; "invoice" has no match.
    setDeqText(pattern, VXL_ATTR_AQ_CORRELATION, "order_%");
    VXLMsgProps *got = props();
    EXPECT_EQ(deq(s.svc, pattern, got), "d");
    const char *text = nullptr;
    uint32_t length = 0;
    VXLAttrGet(got, VXL_DTYPE_AQMSG_PROPERTIES, &text, &length, VXL_ATTR_AQ_CORRELATION, error);
    EXPECT_EQ(std::string(text, length), "order-3");

    VXLDeqOptions *condition = deqOptions();
    // Two messages are left: a with priority 0 meets the first half, c with "invoice" the second.
    // The condition selects and does not sort, so c with priority 2 still comes before a.
    setDeqText(condition, VXL_ATTR_AQ_DEQ_CONDITION, "priority < 1 or corrid = 'invoice'");
    EXPECT_EQ(drain(s.svc, condition), "c,a");

    // A condition reaches nothing but the message's properties.
    for (const char *bad : {"(select count(*) from t) > 0", "priority = 1; drop table x",
                            "1 = 1 -- ", "hex(msgid) = ''", "priority = \"ID\""}) {
        // The queue is empty for this session by now, so an accepted condition would give 25228.
        // The 25235 shows that the text itself was refused: a subquery, a second statement, a
        // comment, a function on the id and a quoted name.
        VXLDeqOptions *o = deqOptions();
        setDeqText(o, VXL_ATTR_AQ_DEQ_CONDITION, bad);
        EXPECT_EQ(deq(s.svc, o), "error 25235") << bad;
    }
}

TEST_F(VxlQueueTest, OnCommitWorkIsSeenAfterCommitAndUndoneByRollback)
{
    VxlTestSession other = connectAs("scott", "tiger");
    ASSERT_EQ(enq(s.svc, "kept"), 0);
    EXPECT_EQ(deq(other.svc), "error 25228"); // not before the commit
    ASSERT_EQ(commit(s.svc), 0);
    // The rolled back enqueue is checked further down: if "undone" had stayed, it would show up in
    // q once "kept" has moved away.
    ASSERT_EQ(enq(s.svc, "undone"), 0);
    ASSERT_EQ(rollback(s.svc), 0);

    // A dequeue rolled back puts the message back and counts an attempt.
    VXLMsgProps *m = props();
    // The count in the properties is that of earlier rollbacks, not including the dequeue under
    // way. It goes 0, then 1 after the first rollback, and 2 when the message is read from the
    // exception queue.
    EXPECT_EQ(deq(other.svc, nullptr, m), "kept");
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_ATTEMPTS), 0);
    ASSERT_EQ(rollback(other.svc), 0);
    EXPECT_EQ(deq(other.svc, nullptr, m), "kept");
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_ATTEMPTS), 1);
    // MAX RETRIES 1: the second rollback moves it to the exception queue.
    ASSERT_EQ(rollback(other.svc), 0);
    EXPECT_EQ(deq(other.svc), "error 25228");
    std::string id;
    // The queue was created without naming an exception queue, so it has one of its own, called
    // aq$_q_e after q.
    EXPECT_EQ(deq(other.svc, nullptr, m, "aq$_q_e"), "kept");
    // Too many retries leave the same state as a passed expiration, so the state alone does not
    // tell which of the two moved the message.
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_MSG_STATE), VXL_AQ_MSG_EXPIRED);
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_ATTEMPTS), 2);
    ASSERT_EQ(commit(other.svc), 0);
    EXPECT_EQ(deq(other.svc, nullptr, nullptr, "aq$_q_e"), "error 25228");
}

TEST_F(VxlQueueTest, ImmediateVisibilityCommitsOnItsOwn)
{
    VxlTestSession other = connectAs("scott", "tiger");
    ASSERT_EQ(enq(s.svc, "now", nullptr, enqOptions(VXL_AQ_VISIBILITY_IMMEDIATE)), 0);
    ASSERT_EQ(rollback(s.svc), 0); // nothing of the session's to undo
    VXLDeqOptions *o = deqOptions();
    setDeq(o, VXL_ATTR_AQ_VISIBILITY, VXL_AQ_VISIBILITY_IMMEDIATE);
    // Another session sees the message although `s` has not committed and has even rolled back.
    EXPECT_EQ(deq(other.svc, o), "now");
    ASSERT_EQ(rollback(other.svc), 0);
    EXPECT_EQ(deq(s.svc), "error 25228"); // its removal was committed

    // The database has one writer: immediate work cannot run beside pending work.
    ASSERT_EQ(enq(s.svc, "pending"), 0);
    // The enqueue of "pending" holds the writer in an open transaction of the same session. The
    // immediate one would need a transaction of its own beside it, and is refused with 25234
    // instead of waiting.
    EXPECT_EQ(enq(s.svc, "now", nullptr, enqOptions(VXL_AQ_VISIBILITY_IMMEDIATE)), 25234);
    EXPECT_EQ(deq(s.svc), "pending"); // the session's own work goes on
}

TEST_F(VxlQueueTest, BrowseNavigatesAndLockedHoldsTheMessage)
{
    for (const char *p : {"a", "b", "c"})
        ASSERT_EQ(enq(s.svc, p), 0);
    ASSERT_EQ(commit(s.svc), 0);
    VXLDeqOptions *browse = deqOptions();
    setDeq(browse, VXL_ATTR_AQ_DEQ_MODE, VXL_AQ_DEQ_BROWSE);
    // Browsing removes nothing, but the position moves on with each call under the default
    // NEXT_MSG, so the drain passes each message once and ends.
    EXPECT_EQ(drain(s.svc, browse), "a,b,c");
    // FIRST_MSG starts over at the head of the queue, which is why two calls in a row give a.
    setDeq(browse, VXL_ATTR_AQ_NAVIGATION, VXL_AQ_NAV_FIRST_MSG);
    EXPECT_EQ(deq(s.svc, browse), "a");
    EXPECT_EQ(deq(s.svc, browse), "a");

    VXLDeqOptions *locked = deqOptions();
    setDeq(locked, VXL_ATTR_AQ_DEQ_MODE, VXL_AQ_DEQ_LOCKED);
    // Unlike REMOVE, a locked dequeue hands out the payload and leaves the message in the queue.
    EXPECT_EQ(deq(s.svc, locked), "a");
    EXPECT_EQ(deq(s.svc, browse), "a"); // still there
    VXLDeqOptions *noData = deqOptions();
    setDeq(noData, VXL_ATTR_AQ_DEQ_MODE, VXL_AQ_DEQ_REMOVE_NO_DATA);
    // The empty string means success with no payload, since a failure would read "error ...". That
    // a was removed shows in the last drain, which begins with b.
    EXPECT_EQ(deq(s.svc, noData), "");
    ASSERT_EQ(commit(s.svc), 0);
    EXPECT_EQ(drain(s.svc), "b,c");
}

TEST_F(VxlQueueTest, NextTransactionSkipsTheRestOfAGroup)
{
    // The messages enqueued up to one commit form a group: a1 and a2 are the first, b1 is the
    // second.
    for (const char *p : {"a1", "a2"})
        ASSERT_EQ(enq(s.svc, p), 0);
    ASSERT_EQ(commit(s.svc), 0);
    ASSERT_EQ(enq(s.svc, "b1"), 0);
    ASSERT_EQ(commit(s.svc), 0);
    VXLDeqOptions *o = deqOptions();
    setDeq(o, VXL_ATTR_AQ_DEQ_MODE, VXL_AQ_DEQ_BROWSE);
    EXPECT_EQ(deq(s.svc, o), "a1");
    // Having read a1, the session stands in the first group; the next one starts at b1, so a2 is
    // passed over.
    setDeq(o, VXL_ATTR_AQ_NAVIGATION, VXL_AQ_NAV_NEXT_TRANSACTION);
    EXPECT_EQ(deq(s.svc, o), "b1");
}

TEST_F(VxlQueueTest, EverySubscriberReadsItsOwnCopy)
{
    ASSERT_EQ(sql(s.svc, "create queue mq payload raw multiple consumers"), 0);
    // With no subscriber there is nobody to keep the message for, so the enqueue fails rather than
    // storing it.
    EXPECT_EQ(enq(s.svc, "x", nullptr, nullptr, "mq"), 24033);
    ASSERT_EQ(sql(s.svc, "alter queue mq add subscriber 'a'"), 0);
    ASSERT_EQ(sql(s.svc, "alter queue mq add subscriber 'b'"), 0);
    ASSERT_EQ(enq(s.svc, "m1", nullptr, nullptr, "mq"), 0);
    ASSERT_EQ(commit(s.svc), 0);

    // On a queue with multiple consumers the dequeue has to say for whom it reads; without a name
    // it gives 25231.
    EXPECT_EQ(deq(s.svc, deqOptions(), nullptr, "mq"), "error 25231");
    VXLDeqOptions *a = deqOptions(), *b = deqOptions(), *c = deqOptions();
    setDeqText(a, VXL_ATTR_AQ_CONSUMER_NAME, "a");
    setDeqText(b, VXL_ATTR_AQ_CONSUMER_NAME, "b");
    setDeqText(c, VXL_ATTR_AQ_CONSUMER_NAME, "c");
    EXPECT_EQ(drain(s.svc, a, "mq"), "m1");
    // The name c was not added as a subscriber, which is an error of its own and not an empty
    // queue.
    EXPECT_EQ(deq(s.svc, c, nullptr, "mq"), "error 24035");
    ASSERT_EQ(sql(s.svc, "alter queue mq remove subscriber 'b'"), 0); // takes its copy
    EXPECT_EQ(deq(s.svc, a, nullptr, "mq"), "error 25228");
    // For a queue with a single consumer the rule is reversed: no name is right and finds q merely
    // empty, while giving one, as below, is refused with 25232.
    EXPECT_EQ(deq(s.svc, deqOptions(), nullptr, "q"), "error 25228");
    VXLDeqOptions *single = deqOptions();
    setDeqText(single, VXL_ATTR_AQ_CONSUMER_NAME, "a");
    EXPECT_EQ(deq(s.svc, single, nullptr, "q"), "error 25232");
}

TEST_F(VxlQueueTest, DelaysHoldMessagesBackAndExpiredOnesMoveToTheExceptionQueue)
{
    VXLMsgProps *delayed = props(), *expiring = props();
    setProp(delayed, VXL_ATTR_AQ_DELAY, 60);
    // The high priority would put "later" first if it were ready, so seeing "soon gone" below
    // proves that the delay holds it back.
    setProp(delayed, VXL_ATTR_AQ_PRIORITY, 9);
    setProp(expiring, VXL_ATTR_AQ_EXPIRATION, 30);
    ASSERT_EQ(enq(s.svc, "later", delayed), 0);
    ASSERT_EQ(enq(s.svc, "soon gone", expiring), 0);
    ASSERT_EQ(commit(s.svc), 0);
    VXLDeqOptions *browse = deqOptions();
    setDeq(browse, VXL_ATTR_AQ_DEQ_MODE, VXL_AQ_DEQ_BROWSE);
    setDeq(browse, VXL_ATTR_AQ_NAVIGATION, VXL_AQ_NAV_FIRST_MSG);
    EXPECT_EQ(deq(s.svc, browse), "soon gone");

    // The shift is in milliseconds, the delay and expiration in seconds. At 31 seconds the
    // expiration of 30 has passed and the delay of 60 has not; 30 more make 61, and the delayed
    // message is ready.
    vxlQueue_shiftClock(31'000);
    EXPECT_EQ(deq(s.svc), "error 25228"); // expired, the delayed one not yet ready
    EXPECT_EQ(drain(s.svc, nullptr, "aq$_q_e"), "soon gone");
    vxlQueue_shiftClock(30'000);
    VXLMsgProps *m = props();
    EXPECT_EQ(deq(s.svc, nullptr, m), "later");
    // The delay reads back as it was set, not as the time that is left.
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_DELAY), 60);
    // Takes back the 31'000 and 30'000 from above, so the clock is not left shifted for later
    // tests. The checks after the first shift are EXPECTs, so this line is reached even when one
    // of them fails.
    vxlQueue_shiftClock(-61'000);
}

TEST_F(VxlQueueTest, AWaitingDequeueWakesAtAnotherSessionsCommit)
{
    VxlTestSession producer = connectAs("scott", "tiger");
    ASSERT_EQ(enq(producer.svc, "first"), 0); // pending while the consumer waits
    std::string got;
    auto start = std::chrono::steady_clock::now();
    std::thread consumer([&] { got = deq(s.svc, deqOptions(30)); });
    // Gives the consumer time to get into its wait. If it were slower than this, the message would
    // simply be there already: the test would pass but not exercise the waking.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(commit(producer.svc), 0);
    consumer.join();
    EXPECT_EQ(got, "first");
    // Far below the 30 seconds of the wait, so a dequeue that notices the message only when its
    // time is up fails here.
    EXPECT_LT(vxlElapsedMs(start), 5000);
    ASSERT_EQ(commit(s.svc), 0);

    // A delayed message ends the wait once it is ready.
    VXLMsgProps *p = props();
    // This time the commit comes before the dequeue, so no commit can wake it: the wait itself has
    // to end after the second of delay, well before the 30 seconds.
    setProp(p, VXL_ATTR_AQ_DELAY, 1);
    ASSERT_EQ(enq(producer.svc, "delayed", p), 0);
    ASSERT_EQ(commit(producer.svc), 0);
    EXPECT_EQ(deq(s.svc, deqOptions(30)), "delayed");
}

TEST_F(VxlQueueTest, AWaitEndsWithItsTimeOrABreak)
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(deq(s.svc, deqOptions(1)), "error 25228");
    // The empty queue must not be reported early: the error may come only after the full second
    // that was asked for.
    EXPECT_GE(vxlElapsedMs(start), 1000);

    std::string got;
    std::thread waiting([&] { got = deq(s.svc, deqOptions(VXL_AQ_WAIT_FOREVER)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The break gets an error handle of its own, as the dequeue waiting in the other thread is
    // using `error`.
    VXLError *other = alloc<VXLError>(VXL_HTYPE_ERROR);
    ASSERT_EQ(VXLBreak(s.svc, other), VXL_SUCCESS);
    // With an endless wait on an empty queue, the thread ends only if the break reaches it; 1013
    // tells that from a wait that ran out.
    waiting.join();
    EXPECT_EQ(got, "error 1013");
}

TEST_F(VxlQueueTest, ArraysEnqueueAndDequeueInOneCall)
{
    constexpr uint32_t N = 5;
    VXLMsgProps *in[N], *out[N];
    // The arrays start as null so that the calls allocate the raws. `ids` and `got` are passed
    // again to later calls and let go once, at the end.
    VXLRaw *payloads[N] = {}, *ids[N] = {}, *got[N] = {};
    int16_t flags[N] = {};
    void *indicators[N];
    for (uint32_t i = 0; i < N; i++) {
        in[i] = props();
        out[i] = props();
        indicators[i] = &flags[i];
        // Payloads are "m0" to "m4": one digit each, so N must not go above 10.
        const uint8_t text[2] = {'m', uint8_t('0' + i)};
        VXLRawAssignBytes(env, error, text, 2, &payloads[i]);
    }
    // The count works both ways: the number of messages asked for on entry, the number handled on
    // return. It has to be set again before each call, or the next would ask for as many as the
    // last one returned.
    uint32_t count = N;
    ASSERT_EQ(VXLAQEnqArray(s.svc, error, "q", enqOptions(), &count, in, nullptr,
                            reinterpret_cast<void **>(payloads), nullptr, ids, nullptr, nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(count, N);
    ASSERT_EQ(commit(s.svc), 0);
    count = N;
    ASSERT_EQ(VXLAQDeqArray(s.svc, error, "q", deqOptions(), &count, out, nullptr,
                            reinterpret_cast<void **>(got), indicators, ids,
                            nullptr, nullptr, 0),
              VXL_SUCCESS);
    EXPECT_EQ(count, N);
    // The properties were left at their defaults, so the priorities are equal and the messages
    // come in the order of the array.
    for (uint32_t i = 0; i < N; i++)
        EXPECT_EQ(bytes(got[i]), (std::string{'m', char('0' + i)}));
    // Fewer than asked for is no error; none at all is 25228.
    ASSERT_EQ(enq(s.svc, "last"), 0);
    count = N;
    ASSERT_EQ(VXLAQDeqArray(s.svc, error, "q", deqOptions(), &count, out, nullptr,
                            reinterpret_cast<void **>(got), indicators, ids, nullptr, nullptr, 0),
              VXL_SUCCESS);
    // Message "last" is not committed, but the session sees its own enqueue. The array call
    // returns that one instead of failing for the four that are missing.
    EXPECT_EQ(count, 1u);
    count = N;
    EXPECT_EQ(VXLAQDeqArray(s.svc, error, "q", deqOptions(), &count, out, nullptr,
                            reinterpret_cast<void **>(got), indicators, ids, nullptr, nullptr, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 25228);
    // The count is set on failure too, so a caller that looks only at it does not read stale
    // entries.
    EXPECT_EQ(count, 0u);
    for (uint32_t i = 0; i < N; i++) {
        VXLRawResize(env, error, 0, &payloads[i]);
        VXLRawResize(env, error, 0, &ids[i]);
        VXLRawResize(env, error, 0, &got[i]);
    }
}

// Queues of JSON documents and of an object type: a payload of the
// queue's kind comes back exactly as it went, to another session.
class VxlQueuePayloadTest : public VxlQueueTest {
protected:
    // The types are created before the queue that uses them, and point_t is looked up once they
    // exist. The session `other` is the reader in the tests where a payload has to pass from one
    // session to another.
    void SetUp() override
    {
        VxlQueueTest::SetUp();
        other = connectAs("scott", "tiger");
        for (const char *ddl :
             {"create type point_t as object (x number, label varchar2(20), at timestamp)",
              "create type other_t as object (x number)", "create queue jq payload json",
              "create queue oq payload point_t"})
            ASSERT_EQ(sql(s.svc, ddl), 0) << ddl << ": " << vxlTestError(error).message;
        point = type("point_t");
    }
    void TearDown() override
    {
        // Instances are freed while `env` is still there, before the base class takes it down.
        // Whatever a test receives from a dequeue has to be put in this list to be freed.
        for (void *instance : instances)
            VXLObjectFree(env, error, instance, 0);
        VxlQueueTest::TearDown();
    }
    VXLType *type(const char *name)
    {
        VXLType *t = nullptr;
        // With no schema given, the name is looked up from scott's session `s`.
        EXPECT_EQ(VXLTypeByName(env, error, s.svc, nullptr, 0, name, vxlLength(std::string(name)),
                                nullptr, 0, VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &t),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        return t;
    }
    VXLJson *json(const std::string &text = "")
    {
        auto *j = descriptor<VXLJson>(VXL_DTYPE_JSON);
        // Without text the descriptor is left unparsed, to be filled by a dequeue; with text it
        // holds the document to send.
        if (!text.empty()) {
            EXPECT_EQ(VXLJsonTextBufferParse(s.svc, j, text.data(), text.size(),
                                             VXL_JSON_PARSE_REPLACE, VXL_JSON_TEXT_UTF8, error),
                      VXL_SUCCESS);
        }
        return j;
    }
    std::string text(VXLJson *j)
    {
        char buffer[512];
        // Goes in as the size of the buffer and comes back as the length of the text, so documents
        // in these tests have to fit in 512 bytes.
        uint64_t length = sizeof buffer;
        if (VXLJsonToTextBuffer(s.svc, j, buffer, &length, error) != VXL_SUCCESS)
            return "error " + std::to_string(lastCode());
        return std::string(buffer, length);
    }
    // A point_t (or other_t) with x and label set.
    void *object(double x, const std::string &label, VXLType *t = nullptr)
    {
        void *o = nullptr;
        // With no type given the object is a point_t. Only then is the label set, as other_t has
        // nothing but x.
        EXPECT_EQ(VXLObjectNew(env, error, s.svc, VXL_TYPECODE_OBJECT, t ? t : point, nullptr,
                               VXL_DURATION_SESSION, 1, &o),
                  VXL_SUCCESS);
        instances.push_back(o);
        VXLNumber n;
        VXLNumberFromReal(error, &x, sizeof x, &n);
        // Attributes are named in capitals though the statements declare them in small letters, as
        // unquoted names are stored in capitals.
        setAttr(o, t ? t : point, "X", &n);
        if (!t) {
            VXLString *str = nullptr;
            VXLStringAssignText(env, error, label.data(),
                                vxlLength(label), &str);
            setAttr(o, point, "LABEL", &str);
            // The string is let go right after the set, so the attribute must keep its own copy of
            // the text.
            VXLStringResize(env, error, 0, &str);
        }
        return o;
    }
    void setAttr(void *o, VXLType *t, const char *name, const void *value)
    {
        uint32_t length = vxlLength(std::string(name));
        // Takes a path of names; here the path is one name long, which is enough as no attribute
        // is itself an object. The value is the address of a VXLNumber for x, but of a VXLString
        // pointer for the label.
        ASSERT_EQ(VXLObjectSetAttr(env, error, o, nullptr, t, &name, &length, 1, nullptr, 0, 0,
                                   nullptr, value),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }
    // "x/label" of a point_t, "null" for an atomically null one.
    std::string show(void *o, void *indicator)
    {
        // The indicator struct begins with the flag for the object as a whole; -1 there means that
        // the object is null and has no attributes to read.
        if (static_cast<int16_t *>(indicator)[0] == -1)
            return "null";
        // The lengths below are those of these names and have to be changed with them.
        const char *names[] = {"X", "LABEL"};
        uint32_t lengths[] = {1, 5};
        int16_t null = 0;
        void *value = nullptr, *nullStruct = nullptr;
        std::string out;
        EXPECT_EQ(VXLObjectGetAttr(env, error, o, indicator, point, &names[0], &lengths[0], 1,
                                   nullptr, 0, &null, &nullStruct, &value, nullptr),
                  VXL_SUCCESS);
        double x = 0;
        VXLNumberToReal(error, static_cast<VXLNumber *>(value), sizeof x, &x);
        // to_string writes six decimals, so 2.5 appears as "2.500000" in what the tests expect.
        out = std::to_string(x);
        EXPECT_EQ(VXLObjectGetAttr(env, error, o, indicator, point, &names[1], &lengths[1], 1,
                                   nullptr, 0, &null, &nullStruct, &value, nullptr),
                  VXL_SUCCESS);
        // For a string the value is the address of the VXLString pointer, hence one step more than
        // for the number above.
        auto *str = *static_cast<VXLString **>(value);
        return out + "/" + std::string(reinterpret_cast<const char *>(VXLStringPtr(env, str)),
                                       VXLStringSize(env, str));
    }
    int32_t enqPayload(VXLSvcCtx *svc, const char *queue, VXLType *t, void *payload,
                       void *indicator = nullptr)
    {
        // The payload goes in by address whatever its kind, so one helper serves raws, documents
        // and objects. What the queue makes of it depends on `t`, which is null for raw and JSON.
        return VXLAQEnq(svc, error, queue, enqOptions(), props(), t, &payload,
                        indicator ? &indicator : nullptr, nullptr, 0) == VXL_SUCCESS
                   ? 0
                   : lastCode();
    }

    VxlTestSession other;
    VXLType *point = nullptr;
    std::vector<void *> instances;
};

TEST_F(VxlQueuePayloadTest, AJsonDocumentComesBackExactlyToAnotherSession)
{
    // Chosen to show any loss on the way: a number of 21 digits, more than a double can hold, text
    // outside ASCII, a null and a boolean. It has no spaces between its parts, as the text is
    // compared character by character.
    const std::string doc = R"({"id":12345678901234567890.5,"tags":["a","é"],"n":null,"ok":true})";
    ASSERT_EQ(enqPayload(s.svc, "jq", nullptr, json(doc)), 0) << vxlTestError(error).message;
    ASSERT_EQ(commit(s.svc), 0);
    VXLJson *got = json();
    // The dequeue takes the address of a pointer; here that points to an existing descriptor,
    // which is filled. Objects, in the next test, may start from null instead.
    void *payload = got;
    ASSERT_EQ(VXLAQDeq(other.svc, error, "jq", deqOptions(), props(), nullptr, &payload, nullptr,
                       nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(text(got), doc);
}

TEST_F(VxlQueuePayloadTest, AnObjectComesBackExactlyToAnotherSession)
{
    // 2.5 is exact in binary, so the comparison at the end is not troubled by rounding.
    void *sent = object(2.5, "héllo");
    void *sentInd = nullptr;
    VXLObjectGetInd(env, error, sent, &sentInd);
    ASSERT_EQ(enqPayload(s.svc, "oq", point, sent, sentInd), 0) << vxlTestError(error).message;
    ASSERT_EQ(commit(s.svc), 0);
    // Dequeued with no instance given: a new one, with its indicator.
    VXLType *theirs = nullptr;
    // The reader looks the type up through its own session, by schema and name, and does not
    // borrow the sender's `point`.
    ASSERT_EQ(VXLTypeByName(env, error, other.svc, "SCOTT", 5, "POINT_T", 7, nullptr, 0,
                            VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &theirs),
              VXL_SUCCESS);
    void *got = nullptr, *gotInd = nullptr;
    ASSERT_EQ(VXLAQDeq(other.svc, error, "oq", deqOptions(), props(), theirs, &got, &gotInd,
                       nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    // The dequeue created this instance, so it is the test that has to see to its freeing.
    instances.push_back(got);
    EXPECT_EQ(show(got, gotInd), "2.500000/héllo");
}

TEST_F(VxlQueuePayloadTest, APayloadOfAnotherKindOrTypeIsRefused)
{
    VXLRaw *raw = nullptr;
    VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>("x"), 1, &raw);
    // The codes tell two mistakes apart. With the queue's own type but an instance of another, the
    // answer is 22318; when the type given does not match the queue, or is left out for an object
    // queue, it is 25215.
    struct Case {
        const char *queue;
        VXLType *type;
        void *payload;
        int32_t code;
    } cases[] = {
        {"oq", point, object(1, "a", type("other_t")), 22318}, // another type's instance
        {"oq", type("other_t"), object(1, "a", type("other_t")), 25215},
        {"oq", nullptr, object(1, "a"), 25215},
        {"jq", point, object(1, "a"), 25215},
        {"jq", nullptr, raw, 40444},           // bytes are no JSON document
        {"q", point, object(1, "a"), 25215},
        {"q", nullptr, json("{\"a\": 1}"), 25215}, // a raw queue takes bytes only
        {"q", nullptr, object(1, "a"), 25215},
    };
    for (const Case &c : cases)
        EXPECT_EQ(enqPayload(s.svc, c.queue, c.type, c.payload), c.code) << c.queue;
    VXLRawResize(env, error, 0, &raw);
    // An exception queue keeps its queue's payload.
    EXPECT_EQ(sql(s.svc, "create queue x payload other_t exception queue oq"), 25215);
    // The same statement fails for two reasons: first nums_t does not exist, then it does but is
    // an array and not an object type. The name x can be used again because none of these
    // statements creates a queue.
    EXPECT_EQ(sql(s.svc, "create queue x payload nums_t"), 4043);
    ASSERT_EQ(sql(s.svc, "create type nums_t as varray(3) of number"), 0);
    EXPECT_EQ(sql(s.svc, "create queue x payload nums_t"), 22316);
}

TEST_F(VxlQueuePayloadTest, ArraysOfObjectsAndDocumentsGoInOneCall)
{
    constexpr uint32_t N = 3;
    VXLMsgProps *in[N], *out[N];
    // `got` starts as null for the dequeue to create the objects, while `gotDocs` needs
    // descriptors allocated beforehand.
    void *objects[N], *docs[N], *got[N] = {}, *gotInd[N] = {}, *gotDocs[N];
    for (uint32_t i = 0; i < N; i++) {
        in[i] = props();
        out[i] = props();
        objects[i] = object(i, "p" + std::to_string(i));
        docs[i] = json("[" + std::to_string(i) + "]");
        gotDocs[i] = json();
    }
    uint32_t count = N;
    // One type serves the whole array. The same properties in `in` are used again for the
    // documents below.
    ASSERT_EQ(VXLAQEnqArray(s.svc, error, "oq", enqOptions(), &count, in, point, objects, nullptr,
                            nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    count = N;
    ASSERT_EQ(VXLAQEnqArray(s.svc, error, "jq", enqOptions(), &count, in, nullptr, docs, nullptr,
                            nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    ASSERT_EQ(commit(s.svc), 0);
    count = N;
    ASSERT_EQ(VXLAQDeqArray(other.svc, error, "oq", deqOptions(), &count, out, point, got, gotInd,
                            nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    // An ASSERT, because the loop below reads N entries and a shorter result would leave null
    // objects among them.
    ASSERT_EQ(count, N);
    count = N;
    ASSERT_EQ(VXLAQDeqArray(other.svc, error, "jq", deqOptions(), &count, out, nullptr, gotDocs,
                            nullptr, nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    ASSERT_EQ(count, N);
    for (uint32_t i = 0; i < N; i++) {
        instances.push_back(got[i]);
        // For i = 1 both sides read "1.000000/p1".
        EXPECT_EQ(show(got[i], gotInd[i]), std::to_string(double(i)) + "/p" + std::to_string(i));
        EXPECT_EQ(text(static_cast<VXLJson *>(gotDocs[i])), "[" + std::to_string(i) + "]");
    }
}

TEST_F(VxlQueuePayloadTest, AQueuesTypeIsKeptAndResolvedLikeOtherTypes)
{
    // The queue oq was created with this type, so a plain drop is refused; FORCE, further down,
    // goes through.
    EXPECT_EQ(sql(s.svc, "drop type point_t"), 2303);
    // Another schema's type needs EXECUTE on it.
    VxlTestSession admin = connectAs("admin", "secret");
    EXPECT_EQ(sql(admin.svc, "create queue aq payload scott.point_t"), 0);
    ASSERT_EQ(sql(admin.svc, "create user blake identified by pw"), 0);
    VxlTestSession blake = connectAs("blake", "pw");
    // Without the grant the type is reported as missing, 4043, and not as forbidden. After the
    // grant the same statement succeeds.
    EXPECT_EQ(sql(blake.svc, "create queue bq payload scott.point_t"), 4043);
    ASSERT_EQ(sql(s.svc, "grant execute on point_t to blake"), 0);
    EXPECT_EQ(sql(blake.svc, "create queue bq payload scott.point_t"), 0)
        << vxlTestError(error).message;
    // Forced out and declared anew, the type cannot read what the queue
    // keeps of the old one: the message stays rather than being lost.
    ASSERT_EQ(enqPayload(s.svc, "oq", point, object(1, "a")), 0);
    ASSERT_EQ(commit(s.svc), 0);
    EXPECT_EQ(sql(s.svc, "drop type point_t force"), 0);
    ASSERT_EQ(sql(s.svc, "create type point_t as object (y varchar2(5))"), 0);
    // Looked up again, since `point` still describes the type that was dropped.
    VXLType *anew = type("point_t");
    // The second round is the proof: had the first one taken the message, the queue would be empty
    // and the code 25228 instead of 22320.
    for (int attempt = 0; attempt < 2; attempt++) {
        void *got = nullptr, *gotInd = nullptr;
        EXPECT_EQ(VXLAQDeq(s.svc, error, "oq", deqOptions(), props(), anew, &got, &gotInd,
                           nullptr, 0),
                  VXL_ERROR);
        EXPECT_EQ(lastCode(), 22320) << vxlTestError(error).message;
        // A failed dequeue may still have created the instance, which then has to be freed as
        // well.
        if (got)
            instances.push_back(got);
        EXPECT_EQ(commit(s.svc), 0); // the failed dequeue took nothing
    }
}

// A process killed in the middle of a dequeue: the message stays, for the
// next consumer, and counts no attempt.
class VxlQueueKillTest : public VxlQueueTest {
protected:
    void SetUp() override
    {
        VxlQueueTest::SetUp();
        // The base SetUp has put `s` and q in the database that `connect` named until now. From
        // here on, connections go to the file database, which a second process can open and which
        // has no queue q.
        memory = connect;
        connect = "queuekill";
        ASSERT_EQ(VXLDatabaseCreate(env, error, connect.data(), vxlLength(connect), "admin", 5,
                                    "secret", 6, nullptr, 0, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }
    void TearDown() override
    {
        // Put back first, so that the base class finds the name it started with.
        connect = memory; // the file database goes with the data directory
        VxlQueueTest::TearDown();
    }
    // A member, so the directory is there before SetUp creates the database and lasts until after
    // TearDown.
    VxlDataDir data;
    std::string memory;
};

TEST_F(VxlQueueKillTest, AMessageBeingDequeuedByAKilledProcessIsThereAfterwards)
{
    // The parent has not connected to the file database yet, so the child inherits no connection
    // to it and opens its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VxlTestSession admin = connectAs("admin", "secret");
        // The enqueue is committed, so the message is on file; the dequeue after it is left open
        // for the kill to interrupt.
        bool ok = sql(admin.svc, "create queue work payload raw") == 0 &&
                  enq(admin.svc, "job", nullptr, nullptr, "work") == 0 && commit(admin.svc) == 0 &&
                  deq(admin.svc, nullptr, nullptr, "work") == "job";
        // _exit leaves without running the test framework's ending or any destructors in the
        // copied process. The status 1 tells the parent that the preparation failed.
        if (!ok)
            _exit(1);
        // SIGKILL cannot be caught, so no code of the process gets to roll back or close anything.
        raise(SIGKILL); // in the middle: dequeued, not committed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Asks for the signal itself, which sets the intended death apart from the _exit above.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the other process failed";
    VxlTestSession admin = connectAs("admin", "secret");
    VXLMsgProps *m = props();
    EXPECT_EQ(deq(admin.svc, nullptr, m, "work"), "job");
    // Being killed is not a rollback: the count stays 0, and the message is not brought closer to
    // the exception queue.
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_ATTEMPTS), 0);
    ASSERT_EQ(commit(admin.svc), 0);
    EXPECT_EQ(deq(admin.svc, nullptr, nullptr, "work"), "error 25228");
}

// A dequeue rolled back by a process that ends right after the rollback:
// the attempt is on file, and MAX RETRIES counts across processes. Every
// use of the file database before the last is a child's, so that no
// process inherits another's connections.
TEST_F(VxlQueueKillTest, ARolledBackDequeueCountsItsAttemptForTheNextProcess)
{
    // Made before the fork, so each child has its own copy. Browsing shows the count without being
    // a dequeue that a rollback would count.
    VXLDeqOptions *browse = deqOptions();
    setDeq(browse, VXL_ATTR_AQ_DEQ_MODE, VXL_AQ_DEQ_BROWSE);
    VXLMsgProps *m = props();
    // Each round is one process. The first creates the queue, sees 0 attempts and rolls back a
    // dequeue; the second sees 1 and rolls back another, which makes 2, more than the one retry
    // allowed.
    for (int32_t attempts = 0; attempts < 2; attempts++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            VxlTestSession admin = connectAs("admin", "secret");
            bool ok = attempts > 0 ||
                      (sql(admin.svc, "create queue work payload raw max retries 1") == 0 &&
                       enq(admin.svc, "job", nullptr, nullptr, "work") == 0 &&
                       commit(admin.svc) == 0);
            // The browse comes before the removing dequeue, so `m` shows the count left by the
            // process before. The removal uses other properties, and its rollback adds the attempt
            // that the next process has to find.
            ok = ok && deq(admin.svc, browse, m, "work") == "job" &&
                 prop(m, VXL_ATTR_AQ_ATTEMPTS) == attempts &&
                 deq(admin.svc, nullptr, nullptr, "work") == "job" && rollback(admin.svc) == 0;
            _exit(ok ? 0 : 1); // nothing after the rollback runs
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Stops at the first failed child, since the next round depends on the queue and the count
        // it should have left.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the process of attempt " << attempts << " failed";
    }
    // The second rollback went past MAX RETRIES 1.
    VxlTestSession admin = connectAs("admin", "secret");
    EXPECT_EQ(deq(admin.svc, browse, nullptr, "work"), "error 25228");
    // The exception queue is named after its queue, as aq$_q_e is for q. It holds the message with
    // its count of 2, taken in two processes that are both gone.
    EXPECT_EQ(deq(admin.svc, nullptr, m, "aq$_work_e"), "job");
    EXPECT_EQ(prop(m, VXL_ATTR_AQ_ATTEMPTS), 2);
    ASSERT_EQ(commit(admin.svc), 0);
}

} // namespace
