// Subscriptions of the queue namespace: a committed enqueue notifies the
// queue's subscriptions, with the queue's and the consumer's names.
#include "vxlNotifyTestSupport.h"

namespace {

// Registers handles that name a queue, enqueues on the second session and checks which collector
// hears of the commit. SetUp makes a plain queue and one with the consumers A and B, since a
// subscription can name a single consumer. The helpers leave registering and committing to the
// tests, which can therefore roll an enqueue back or expect a registration to fail.
class NotifyQueueTest : public VxlNotifyTest {
protected:
    void SetUp() override
    {
        VxlNotifyTest::SetUp();
        ASSERT_EQ(sql(s.svc, "create queue q payload raw"), 0) << vxlTestError(error).message;
        ASSERT_EQ(sql(s.svc, "create queue mq payload raw multiple consumers"), 0);
        ASSERT_EQ(sql(s.svc, "alter queue mq add subscriber 'A'"), 0);
        ASSERT_EQ(sql(s.svc, "alter queue mq add subscriber 'B'"), 0);
    }

    // Returns a handle that is set up but not yet registered. The name is SCHEMA.QUEUE, or
    // SCHEMA.QUEUE:CONSUMER for a queue with several consumers.
    VXLSubscription *queueHandle(VxlCollector &collector, const std::string &name)
    {
        return handleFor(collector, [&](VXLSubscription *h) {
            set<uint32_t>(h, VXL_ATTR_SUBSCR_NAMESPACE, VXL_SUBSCR_NAMESPACE_AQ);
            setText(h, VXL_HTYPE_SUBSCRIPTION, VXL_ATTR_SUBSCR_NAME, name);
        });
    }

    // Enqueues one message on the other session (visible on commit).
    void enqueue(const char *queue)
    {
        void *options = nullptr, *props = nullptr;
        VXLDescriptorAlloc(env, &options, VXL_DTYPE_AQENQ_OPTIONS, 0, nullptr);
        VXLDescriptorAlloc(env, &props, VXL_DTYPE_AQMSG_PROPERTIES, 0, nullptr);
        VXLRaw *raw = nullptr;
        VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>("m"), 1, &raw);
        EXPECT_EQ(VXLAQEnq(other.svc, error, queue, static_cast<VXLEnqOptions *>(options),
                           static_cast<VXLMsgProps *>(props), nullptr,
                           reinterpret_cast<void **>(&raw), nullptr, nullptr, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        VXLRawResize(env, error, 0, &raw);
        VXLDescriptorFree(options, VXL_DTYPE_AQENQ_OPTIONS);
        VXLDescriptorFree(props, VXL_DTYPE_AQMSG_PROPERTIES);
    }
};

TEST_F(NotifyQueueTest, CommittedEnqueueNotifiesTheQueuesSubscriptions)
{
    VxlCollector single(env, VXL_SUBSCR_NAMESPACE_AQ), consumerB(env, VXL_SUBSCR_NAMESPACE_AQ);
    VXLSubscription *handles[] = {queueHandle(single, "SCOTT.Q"),
                                  queueHandle(consumerB, "SCOTT.MQ:B")};
    ASSERT_EQ(VXLSubscriptionRegister(s.svc, handles, 2, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;

    enqueue("q");
    ASSERT_EQ(VXLTransRollback(other.svc, error, 0), VXL_SUCCESS); // never reported
    // Both messages go out with one commit, yet each subscription gets its own notification,
    // naming just its queue.
    enqueue("mq");
    enqueue("q");
    commit(other);

    std::vector<VxlNotified> got = single.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, 0u);
    EXPECT_EQ(got[0].queue, "SCOTT.Q");
    EXPECT_EQ(got[0].consumer, "");
    got = consumerB.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].queue, "SCOTT.MQ");
    EXPECT_EQ(got[0].consumer, "B");
    // Of the two enqueues on q one was rolled back, so one notification is left. It is counted
    // again here, after consumerB's has arrived.
    EXPECT_EQ(single.received().size(), 1u);
}

TEST_F(NotifyQueueTest, TheNameMustNameAQueueTheUserMayDequeueFrom)
{
    VxlCollector collector(env, VXL_SUBSCR_NAMESPACE_AQ);
    // The first three names are malformed: no schema, no queue after the dot, no consumer after
    // the colon. ADMIN.Q is well formed, but SetUp made q for SCOTT, so it fails with a different
    // code.
    struct Case {
        const char *name;
        int32_t code;
    } cases[] = {{"Q", 24905}, {"SCOTT.", 24905}, {"SCOTT.Q:", 24905}, {"ADMIN.Q", 24010}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VXLSubscription *h = queueHandle(collector, c.name);
        EXPECT_EQ(VXLSubscriptionRegister(s.svc, &h, 1, error, 0), VXL_ERROR);
        EXPECT_EQ(lastCode(), c.code);
        // A refused registration leaves the handle with the caller, so each round frees its own.
        VXLHandleFree(h, VXL_HTYPE_SUBSCRIPTION);
    }
}

} // namespace
