// Thread keys: one value per thread, destructors at thread end, and
// refused keys.
#include "vxlTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Checks that a thread key holds a separate value for each thread, that its destructor runs when a
// thread ends, and that bad keys are refused. The fixture creates a key whose destructor,
// countDestroyed, adds to two counters shared by the whole file. They are atomic because
// destructors run on the ending threads. Tests join their threads before reading the counters,
// since a destructor may run as late as the thread's exit.
std::atomic<int> destroyed{0};
// The sum shows which values were passed: one value destroyed twice and another missed would leave
// the count right but normally not the sum.
std::atomic<intptr_t> destroyedSum{0};

void countDestroyed(void *value)
{
    destroyed++;
    // The values are small integers carried in pointers and are never dereferenced.
    destroyedSum += reinterpret_cast<intptr_t>(value);
}

class VxlThreadKeys : public VxlEnvTest {
protected:
    void SetUp() override
    {
        VxlEnvTest::SetUp();
        // The counters outlive a test, so they are reset before a new key can add to them.
        destroyed = 0;
        destroyedSum = 0;
        ASSERT_EQ(VXLThreadKeyInit(env, error, &key, countDestroyed), VXL_SUCCESS);
        ASSERT_NE(key, nullptr);
    }
    void TearDown() override
    {
        // A test may have destroyed the key itself, which leaves it null. Otherwise it goes before
        // the base TearDown frees the environment this call needs.
        if (key) {
            EXPECT_EQ(VXLThreadKeyDestroy(env, error, &key), VXL_SUCCESS);
        }
        VxlEnvTest::TearDown();
    }
    VXLThreadKey *key = nullptr;
};

TEST_F(VxlThreadKeys, EachThreadSeesItsOwnValueAndItsDestructorRuns)
{
    constexpr int threadCount = 8;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // Counting starts at 1 because 0 would be a null value, for which no destructor runs.
    for (intptr_t t = 1; t <= threadCount; t++)
        threads.emplace_back([&, t] {
            // Each thread uses an error handle of its own, as callers do.
            void *threadError = nullptr;
            if (VXLHandleAlloc(env, &threadError, VXL_HTYPE_ERROR, 0, nullptr) != VXL_SUCCESS) {
                mismatches++;
                return;
            }
            auto *e = static_cast<VXLError *>(threadError);
            // Starts as non-null, so finding null proves that the call wrote it.
            void *value = reinterpret_cast<void *>(1);
            if (VXLThreadKeyGet(env, e, key, &value) != VXL_SUCCESS || value != nullptr)
                mismatches++;
            for (int i = 0; i < 100; i++) {
                VXLThreadKeySet(env, e, key, reinterpret_cast<void *>(t));
                // Yielding between set and get gives other threads a chance to store theirs, so a
                // value shared by mistake would show up.
                std::this_thread::yield();
                VXLThreadKeyGet(env, e, key, &value);
                if (value != reinterpret_cast<void *>(t))
                    mismatches++;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(destroyed, threadCount);
    // The values 1 to 8 add up to 8 * 9 / 2 = 36.
    EXPECT_EQ(destroyedSum, threadCount * (threadCount + 1) / 2);

    // This thread's value is its own and stays until it is changed.
    void *value = reinterpret_cast<void *>(1);
    ASSERT_EQ(VXLThreadKeyGet(env, error, key, &value), VXL_SUCCESS);
    EXPECT_EQ(value, nullptr);
}

TEST_F(VxlThreadKeys, ANullValueRunsNoDestructor)
{
    std::thread([&] {
        VXLThreadKeySet(env, error, key, reinterpret_cast<void *>(5));
        // Replacing the 5 does not run the destructor for it, and the null left at thread end does
        // not either.
        VXLThreadKeySet(env, error, key, nullptr);
    }).join();
    EXPECT_EQ(destroyed, 0);
}

TEST_F(VxlThreadKeys, BadKeysAndCallersAreRefused)
{
    void *value;
    EXPECT_EQ(VXLThreadKeyGet(env, error, nullptr, &value), VXL_INVALID_HANDLE);
    // A live handle of another kind is recognised as no key.
    EXPECT_EQ(VXLThreadKeyGet(env, error, reinterpret_cast<VXLThreadKey *>(error), &value),
              VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLThreadKeyGet(nullptr, error, key, &value), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLThreadKeySet(env, nullptr, key, nullptr), VXL_INVALID_HANDLE);
    // A missing place for the result is an ordinary error with a code on the error handle, unlike
    // a bad handle.
    EXPECT_EQ(VXLThreadKeyGet(env, error, key, nullptr), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);
    EXPECT_EQ(VXLThreadKeyInit(env, error, nullptr, nullptr), VXL_ERROR);
    EXPECT_EQ(VXLThreadKeyDestroy(env, error, nullptr), VXL_INVALID_HANDLE);

    // Destroying sets the caller's pointer to null, so a copy is needed to try the old address
    // afterwards.
    VXLThreadKey *gone = key;
    ASSERT_EQ(VXLThreadKeyDestroy(env, error, &key), VXL_SUCCESS);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(VXLThreadKeyGet(env, error, gone, &value), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLThreadKeyDestroy(env, error, &gone), VXL_INVALID_HANDLE);
}

// A key outlives the environment it was made with.
TEST(VxlThreadKeyLife, KeyIsIndependentOfItsEnvironment)
{
    VXLEnv *first = nullptr, *second = nullptr;
    void *firstError = nullptr, *secondError = nullptr;
    ASSERT_EQ(VXLEnvNlsCreate(&first, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0), VXL_SUCCESS);
    ASSERT_EQ(VXLEnvNlsCreate(&second, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0), VXL_SUCCESS);
    ASSERT_EQ(VXLHandleAlloc(first, &firstError, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLHandleAlloc(second, &secondError, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
    VXLThreadKey *key = nullptr;
    // No destructor is given, since the value stored below is the address of a local variable.
    ASSERT_EQ(VXLThreadKeyInit(first, static_cast<VXLError *>(firstError), &key, nullptr), VXL_SUCCESS);
    // Freeing the first environment before the key is used leaves the second to carry the calls
    // that follow.
    ASSERT_EQ(VXLHandleFree(first, VXL_HTYPE_ENV), VXL_SUCCESS);
    auto *e = static_cast<VXLError *>(secondError);
    int marker;
    void *value = nullptr;
    EXPECT_EQ(VXLThreadKeySet(second, e, key, &marker), VXL_SUCCESS);
    EXPECT_EQ(VXLThreadKeyGet(second, e, key, &value), VXL_SUCCESS);
    EXPECT_EQ(value, &marker);
    EXPECT_EQ(VXLThreadKeyDestroy(second, e, &key), VXL_SUCCESS);
    VXLHandleFree(second, VXL_HTYPE_ENV);
}

} // namespace
