// handleTest.cpp - the registry of live handles, reference counts, handle
// lists and the pool of VXL error handles an environment's calls share.
#include <atomic>
#include <barrier>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "zelTestSupport.h"

// The registry never reads what its addresses point at, so these tests use
// addresses of regions no heap reaches; each removes what it adds.
static const void *zelTest_address(uintptr_t address)
{
    return reinterpret_cast<const void *>(address);
}

TEST(HandleRegistry, OnlyAlignedUserSpaceAddressesThatWereAddedAreLive)
{
    const uintptr_t region = 0x5a5a00000000u;
    const uintptr_t highest = (uintptr_t(1) << 48) - 8;
    const struct {
        uintptr_t address;
        bool accepted;
    } cases[] = {
        { 8, true },                  // the lowest
        { highest, true },            // the highest
        { region, true },
        { region + 8, true },         // the same word
        { region + 64 * 8, true },    // the next word
        { region + 4096 * 8, true },  // the next leaf
        { region + 4, false },        // no record starts there
        { highest + 8, false },       // beyond user space
        { ~uintptr_t(7), false },
    };
    const size_t numCases = sizeof(cases) / sizeof(cases[0]);

    for (const auto &c : cases)
        EXPECT_EQ(zelHandleRegistry_add(zelTest_address(c.address)),
                c.accepted) << std::hex << c.address;
    // removing one leaves its neighbours live
    for (size_t removed = 0; removed <= numCases; removed++) {
        for (size_t i = 0; i < numCases; i++)
            EXPECT_EQ(zelHandleRegistry_contains(
                    zelTest_address(cases[i].address)),
                    cases[i].accepted && i >= removed)
                    << std::hex << cases[i].address << " after " << removed;
        if (removed < numCases)
            zelHandleRegistry_remove(zelTest_address(cases[removed].address));
    }
}

// The threads' addresses share the registry's words and, on the first
// round, nodes no thread has made yet: no change of one thread may undo
// another's.
TEST(HandleRegistry, ChangesOfManyThreadsInOneWordAreNotLost)
{
    const int numThreads = 8, rounds = 2000;
    const uintptr_t region = 0x3c3c00000000u;
    const void *untouched = zelTest_address(region + 8 * numThreads);
    std::barrier start(numThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;

    ASSERT_TRUE(zelHandleRegistry_add(untouched));
    for (int t = 0; t < numThreads; t++) {
        threads.emplace_back([&, t] {
            const void *own = zelTest_address(region + 8 * t);
            start.arrive_and_wait();
            for (int round = 0; round < rounds; round++) {
                if (!zelHandleRegistry_add(own) ||
                        !zelHandleRegistry_contains(own) ||
                        !zelHandleRegistry_contains(untouched))
                    failures++;
                zelHandleRegistry_remove(own);
                if (zelHandleRegistry_contains(own))
                    failures++;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    zelHandleRegistry_remove(untouched);
}

// A live handle's bytes elsewhere are not a handle: the check asks the
// registry, not the memory.
TEST_F(ZelContextTest, ACopyOfALiveHandleIsRefused)
{
    zelContext copy;
    zelVersionInfo version;

    std::memcpy(&copy, context, sizeof(copy));
    EXPECT_EQ(zelContext_getClientVersion(&copy, &version), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1002: invalid zelContext handle");
    EXPECT_EQ(zelContext_getClientVersion(context, &version), 0);
}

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

    // The handles of calls on `numThreads` threads that all hold theirs
    // at once, each given back as its thread ends.
    std::set<VXLError *> borrowAtOnce(int numThreads)
    {
        std::barrier allBorrowed(numThreads);
        std::mutex lock;
        std::set<VXLError *> borrowed;
        std::vector<std::thread> threads;
        for (int i = 0; i < numThreads; i++)
            threads.emplace_back([&] {
                zelTestErrorContext call;
                VXLError *handle = borrow(call);
                allBorrowed.arrive_and_wait();
                std::lock_guard<std::mutex> guard(lock);
                borrowed.insert(handle);
            });
        for (std::thread &thread : threads)
            thread.join();
        return borrowed;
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
    std::set<VXLError *> seen;

    for (int round = 0; round < 2; round++) {
        std::set<VXLError *> borrowed = borrowAtOnce(numThreads);
        seen.insert(borrowed.begin(), borrowed.end());
        EXPECT_EQ(env->errorHandles->numUsedSlots, (uint32_t) numThreads);
    }
    EXPECT_EQ(seen.size(), (size_t) numThreads);
    EXPECT_EQ(env->errorHandles->numSlots, 16u);
}

// Handles given back on other threads serve this one before a new one is
// made, also when every one of them went back on a thread of its own.
TEST_F(ZelHandlePoolTest, HandlesGivenBackOnOtherThreadsComeBeforeNewOnes)
{
    const int numThreads = 12;
    std::set<VXLError *> released = borrowAtOnce(numThreads);

    std::vector<zelTestErrorContext> calls(numThreads + 1);
    std::set<VXLError *> reused;
    for (int i = 0; i < numThreads; i++)
        reused.insert(borrow(calls[i]));
    EXPECT_EQ(reused, released);
    EXPECT_EQ(env->errorHandles->numUsedSlots, (uint32_t) numThreads);
    EXPECT_EQ(released.count(borrow(calls[numThreads])), 0u);
    EXPECT_EQ(env->errorHandles->numUsedSlots, numThreads + 1u);
}
