// handleTest.cpp - reference counts, handle lists and the pool of VXL error
// handles an environment's calls share.
#include <barrier>
#include <set>
#include <thread>
#include <vector>

#include "zelTestSupport.h"

TEST(HandleRefCount, LastReleaseClearsTheCheckAndFrees)
{
    zelContext *context = zelTest_createContext();
    ASSERT_NE(context, nullptr);
    zelTestErrorContext call;
    std::string output;
    {
        zelTestTrace trace(ZEL_TRACE_LEVEL_REFS, "");
        testing::internal::CaptureStderr();
        zelHandle_setRefCount(context, &call.error, 1);
        zelHandle_setRefCount(context, &call.error, -1);
        zelHandle_setRefCount(context, &call.error, -1);
        output = testing::internal::GetCapturedStderr();
    }
    char pointer[32];
    snprintf(pointer, sizeof(pointer), "%p", (void *) context);
    std::string p(pointer);
    EXPECT_EQ(output, "ref " + p + " (zelContext) -> 2\n"
            "ref " + p + " (zelContext) -> 1\n"
            "ref " + p + " (zelContext) -> 0\n");
    zelVersionInfo version;
    EXPECT_EQ(zelContext_getClientVersion(context, &version), -1);
}

TEST(HandleList, FreedSlotsAreReusedBeforeTheListGrows)
{
    zelTestErrorContext call;
    zelHandleList *list;
    int handles[10];
    uint32_t slot;

    ASSERT_EQ(zelHandleList_create(&list, &call.error), 0);
    for (uint32_t i = 0; i < 8; i++) {
        ASSERT_EQ(zelHandleList_addHandle(list, &handles[i], &slot,
                &call.error), 0);
        EXPECT_EQ(slot, i);
    }
    zelHandleList_removeHandle(list, 3);
    ASSERT_EQ(zelHandleList_addHandle(list, &handles[8], &slot, &call.error),
            0);
    EXPECT_EQ(slot, 3u);
    EXPECT_EQ(list->numSlots, 8u);

    // a ninth handle grows the list by eight and takes the first new slot
    ASSERT_EQ(zelHandleList_addHandle(list, &handles[9], &slot, &call.error),
            0);
    EXPECT_EQ(slot, 8u);
    EXPECT_EQ(list->numSlots, 16u);
    EXPECT_EQ(list->numUsedSlots, 9u);
    EXPECT_EQ(list->handles[3], &handles[8]);
    EXPECT_EQ(list->handles[0], &handles[0]);
    zelHandleList_free(list);
}

// An environment of the real library and error contexts that use it.
class ZelHandlePoolTest : public ZelContextTest {
protected:
    void SetUp() override
    {
        ZelContextTest::SetUp();
        zelTestErrorContext call;
        zelCommonCreateParams params = {};
        ASSERT_EQ(zelEnv_allocate(&env, &call.error), 0);
        ASSERT_EQ(zelEnv_init(env, context, &params, nullptr,
                ZEL_MODE_CREATE_THREADED, &call.error), 0) << call.message();
    }

    void TearDown() override
    {
        zelTestErrorContext call;
        zelEnv_free(env, &call.error);
        ZelContextTest::TearDown();
    }

    // One call's worth of work that needs a VXL error handle.
    VXLError *borrow(zelTestErrorContext &call)
    {
        int32_t value;
        zelErrorContext_setEnv(&call.error, env);
        EXPECT_EQ(zelVxl_nlsNumericInfoGet(env->handle, &value,
                VXL_NLS_MAX_BYTES_PER_CHAR, &call.error), 0);
        return call.error.handle;
    }

    zelEnv *env = nullptr;
};

TEST_F(ZelHandlePoolTest, ReleasedHandlesComeBackFirstInFirstOut)
{
    zelTestErrorContext call1, call2, call3, call4;
    VXLError *first = borrow(call1);
    VXLError *second = borrow(call2);
    ASSERT_NE(first, second);
    zelErrorContext_releaseHandle(&call1.error);
    zelErrorContext_releaseHandle(&call2.error);

    EXPECT_EQ(borrow(call3), first);
    EXPECT_EQ(borrow(call4), second);
}

TEST_F(ZelHandlePoolTest, SixteenThreadsShareAtMostSixteenHandles)
{
    const int numThreads = 16;
    std::barrier allBorrowed(numThreads);
    std::mutex lock;
    std::set<VXLError *> seen;

    for (int round = 0; round < 2; round++) {
        std::vector<std::thread> threads;
        for (int i = 0; i < numThreads; i++) {
            threads.emplace_back([&] {
                zelTestErrorContext call;
                VXLError *handle = borrow(call);
                allBorrowed.arrive_and_wait();
                std::lock_guard<std::mutex> guard(lock);
                seen.insert(handle);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(env->errorHandles->numUsedSlots, (uint32_t) numThreads);
    }
    EXPECT_EQ(seen.size(), (size_t) numThreads);
    EXPECT_EQ(env->errorHandles->numSlots, 16u);
}
