// Handles and descriptors: the registry of live records, kinds, invalid
// handles, attributes, extra memory, descriptor arrays, and the
// environment's memory callbacks.
#include "vxlInternal.h"
#include "vxlRegistry.h"
#include "vxlTestSupport.h"

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

// A descriptor kind of this suite only, so that the generic descriptor
// paths are tested apart from the value types.
struct TestDescriptor : VxlHandle {
    // Must differ from the type of every other registered kind. A test below also counts on 199,
    // the number before it, being unregistered.
    static constexpr uint32_t TYPE = 200;
    // Constructions less destructions. The tests compare it with exact numbers, so each must leave
    // it at 0 for the next. It is atomic so that threads could create descriptors too.
    static inline std::atomic<int> live{0};

    TestDescriptor() { live++; }
    ~TestDescriptor() { live--; }
    // Gives each record bytes that a test can overwrite to see whether neighbours in an array
    // overlap.
    uint32_t payload[4];
};

namespace {

// Must stand above the registration that uses it: objects of one source file are initialised in
// the order of their definitions.
const VxlKind testDescriptorKind = vxlKindOf<TestDescriptor>(true, "test", nullptr, nullptr);
// Runs during static initialisation, so type 200 is known before the first test starts.
const VxlKindRegistration registration(testDescriptorKind);

class VxlHandles : public VxlEnvTest {};

TEST_F(VxlHandles, AllocatedHandlesAreFreedOnceAndByTheirOwnType)
{
    void *session = nullptr;
    ASSERT_EQ(VXLHandleAlloc(env, &session, VXL_HTYPE_SESSION, 0, nullptr), VXL_SUCCESS);
    ASSERT_NE(session, nullptr);
    // A wrong type, or the descriptor function for a handle, must refuse and leave the session
    // alive. The successful free that follows proves that neither attempt released it.
    EXPECT_EQ(VXLHandleFree(session, VXL_HTYPE_ERROR), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLDescriptorFree(session, VXL_HTYPE_SESSION), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLHandleFree(session, VXL_HTYPE_SESSION), VXL_SUCCESS);
    // Nothing is allocated between the two frees, so the address cannot have been handed out again
    // and the second one must be refused.
    EXPECT_EQ(VXLHandleFree(session, VXL_HTYPE_SESSION), VXL_INVALID_HANDLE);
}

TEST_F(VxlHandles, ForeignPointersAreRefusedWithoutBeingRead)
{
    // Ordinary memory with no zero bytes in it, so whatever it might be read as, it does not look
    // like an empty record.
    uint64_t notAHandle[16] = {};
    std::memset(notAHandle, 0xA5, sizeof notAHandle);
    void *out = nullptr;
    // Each function is tried with null and with the foreign address, first as the handle it works
    // on and then, with a good environment, as the error handle.
    for (void *bogus : {static_cast<void *>(nullptr), static_cast<void *>(notAHandle)}) {
        EXPECT_EQ(VXLHandleAlloc(bogus, &out, VXL_HTYPE_ERROR, 0, nullptr), VXL_INVALID_HANDLE);
        EXPECT_EQ(VXLHandleFree(bogus, VXL_HTYPE_ERROR), VXL_INVALID_HANDLE);
        EXPECT_EQ(VXLHandleFree(bogus, VXL_HTYPE_ENV), VXL_INVALID_HANDLE);
        uint16_t id;
        EXPECT_EQ(VXLAttrGet(bogus, VXL_HTYPE_ENV, &id, nullptr, VXL_ATTR_CHARSET_ID, error),
                  VXL_INVALID_HANDLE);
        EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &id, nullptr, VXL_ATTR_CHARSET_ID,
                             static_cast<VXLError *>(bogus)),
                  VXL_INVALID_HANDLE);
    }
    // An error handle is not a parent, and an environment is not an error handle.
    EXPECT_EQ(VXLHandleAlloc(error, &out, VXL_HTYPE_SESSION, 0, nullptr), VXL_INVALID_HANDLE);
    uint16_t id;
    // This one is a live record, only of another kind, so being registered is not enough: the kind
    // is checked for the error argument as well.
    EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &id, nullptr, VXL_ATTR_CHARSET_ID,
                         reinterpret_cast<VXLError *>(env)),
              VXL_INVALID_HANDLE);
}

TEST_F(VxlHandles, ACopyOfALiveRecordIsNotAHandle)
{
    // Aligned as strictly as a real record, so that the copy cannot be refused merely for its
    // alignment.
    alignas(std::max_align_t) unsigned char copy[sizeof(VXLEnv)];
    // The copy has every byte of the environment, including whatever marks its kind. Only its
    // address differs, so the refusals below show that the address decides what is a handle.
    std::memcpy(copy, static_cast<void *>(env), sizeof copy);
    void *out = nullptr;
    EXPECT_EQ(VXLHandleAlloc(copy, &out, VXL_HTYPE_ERROR, 0, nullptr), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLHandleFree(copy, VXL_HTYPE_ENV), VXL_INVALID_HANDLE);
    // The original still works after the attempt to free its copy.
    EXPECT_EQ(VXLHandleAlloc(env, &out, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
}

// The registry never reads what its addresses point at: these are of
// regions no heap reaches, and each test removes what it adds.
const void *address(uintptr_t value)
{
    return reinterpret_cast<const void *>(value);
}

TEST(VxlRegistry, RecordsAreLiveFromAddingToTheirOneRemoval)
{
    // Records start at multiples of 8, so the highest possible address is 2^48 - 8 and the next
    // multiple, 2^48, is out of range.
    const uintptr_t region = 0x4b4b00000000u, highest = (uintptr_t(1) << 48) - 8;
    // One bit stands for 8 bytes, so a word of 64 bits covers 512 bytes and a leaf of 4096 bits
    // covers 32768. The offsets 8, 512 and 32768 therefore reach the next bit, the next word and
    // the next leaf. Offset 12 is not a multiple of 8.
    const struct {
        uintptr_t address;
        bool accepted;
    } cases[] = {
        {8, true},
        {highest, true},
        {region, true},
        {region + 8, true},         // the same word
        {region + 64 * 8, true},    // the next word
        {region + 4096 * 8, true},  // the next leaf
        {region + 12, false},       // no record starts there
        {highest + 8, false},       // beyond user space
    };
    // Everything is added before anything is removed. A removal that cleared a neighbour's bit as
    // well would then show up when the loop below reaches that neighbour.
    for (const auto &c : cases)
        EXPECT_EQ(vxlRegistry_add(address(c.address)), c.accepted) << std::hex << c.address;
    // An accepted address is present, is removed once, and is then gone for both functions. For a
    // refused address all four answers are false.
    for (const auto &c : cases) {
        EXPECT_EQ(vxlRegistry_contains(address(c.address)), c.accepted) << std::hex << c.address;
        EXPECT_EQ(vxlRegistry_remove(address(c.address)), c.accepted) << std::hex << c.address;
        EXPECT_FALSE(vxlRegistry_contains(address(c.address))) << std::hex << c.address;
        EXPECT_FALSE(vxlRegistry_remove(address(c.address))) << std::hex << c.address;
    }
}

// The threads' records share words of the registry and, on the first
// round, nodes nobody has made yet; of two threads removing one record
// only one is told it was there.
TEST(VxlRegistry, ChangesOfManyThreadsInOneWordAreNotLost)
{
    // The threads' own records take bits 0 to 7 of one word and the shared record takes bit 8. The
    // thread count must stay below 64 for them all to remain in that word.
    constexpr int threadCount = 8, rounds = 2000;
    const uintptr_t region = 0x2d2d00000000u;
    const void *shared = address(region + 8 * threadCount);
    // Holds the threads back until all eight have arrived, so that their rounds overlap instead of
    // running one after another.
    std::barrier start(threadCount);
    std::atomic<int> failures{0}, sharedRemovals{0};
    std::vector<std::thread> threads;
    ASSERT_TRUE(vxlRegistry_add(shared));
    // The index is captured by value because the loop goes on changing it. The other captures are
    // references, which stay valid because every thread is joined before the test ends.
    for (int t = 0; t < threadCount; t++)
        threads.emplace_back([&, t] {
            const void *own = address(region + 8 * t);
            start.arrive_and_wait();
            // Each thread owns its bit alone, so each answer is predictable. If the word were
            // changed by a plain read and write, one thread could put back an old value and undo
            // another's change, and one of the four answers would be wrong.
            for (int i = 0; i < rounds; i++)
                if (!vxlRegistry_add(own) || !vxlRegistry_contains(own) ||
                    !vxlRegistry_remove(own) || vxlRegistry_contains(own))
                    failures++;
            // All eight threads try to remove the same record, and the count below must come to
            // exactly one.
            if (vxlRegistry_remove(shared))
                sharedRemovals++;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sharedRemovals, 1);
}

TEST_F(VxlHandles, TypesThatCannotBeAllocatedAreRecordedOnTheEnvironment)
{
    // The refusals cover unknown numbers, small and large, a registered descriptor type asked for
    // as a handle, a handle type asked for as a descriptor, and 199, which has a registered
    // neighbour but no kind of its own.
    struct Case {
        uint32_t type;
        bool descriptor;
    } cases[] = {
        {VXL_HTYPE_ENV, false}, // environments come from VXLEnvNlsCreate only
        {77, false},
        {100000, false},
        {TestDescriptor::TYPE, false},
        {VXL_HTYPE_ERROR, true},
        {199, true},
    };
    for (const Case &c : cases) {
        // Starts as a non-null pointer, so the null seen after the failure must have been written
        // by the call.
        void *out = env;
        int result = c.descriptor ? VXLDescriptorAlloc(env, &out, c.type, 0, nullptr)
                                  : VXLHandleAlloc(env, &out, c.type, 0, nullptr);
        EXPECT_EQ(result, VXL_ERROR) << c.type;
        EXPECT_EQ(out, nullptr);
        // The allocation functions take no error handle, so their errors are found on the
        // environment they were given.
        VxlTestError e = vxlTestError(env, VXL_HTYPE_ENV);
        EXPECT_EQ(e.code, 21502);
        // The last word follows the function that was called, not the kind the number belongs to:
        // type 200 asked for as a handle is "not a valid handle type".
        EXPECT_EQ(e.message, "ZKV-21502: " + std::to_string(c.type) + " is not a valid " +
                                 (c.descriptor ? "descriptor" : "handle") + " type");
    }
    // The type is valid here. The missing output pointer alone causes the failure, and it is
    // reported as a null argument.
    EXPECT_EQ(VXLHandleAlloc(env, nullptr, VXL_HTYPE_ERROR, 0, nullptr), VXL_ERROR);
    EXPECT_EQ(vxlTestError(env, VXL_HTYPE_ENV).code, 21501);
}

TEST_F(VxlHandles, ExtraMemoryIsAlignedAndOwnedByTheHandle)
{
    void *handle = nullptr, *extra = nullptr;
    ASSERT_EQ(VXLHandleAlloc(env, &handle, VXL_HTYPE_SESSION, 100, &extra), VXL_SUCCESS);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(extra) % alignof(std::max_align_t), 0u);
    std::memset(extra, 0x5A, 100); // must be writable in full (ASan checks)
    // Extra memory that the caller has no pointer to receive is refused as a null argument instead
    // of being allocated out of reach.
    EXPECT_EQ(VXLHandleAlloc(env, &handle, VXL_HTYPE_SESSION, 100, nullptr), VXL_ERROR);
    EXPECT_EQ(vxlTestError(env, VXL_HTYPE_ENV).code, 21501);
}

TEST_F(VxlHandles, FreeingTheEnvironmentFreesEverythingUnderIt)
{
    std::vector<void *> handles;
    for (uint32_t type : {VXL_HTYPE_ERROR, VXL_HTYPE_SESSION, VXL_HTYPE_SESSION}) {
        void *handle = nullptr, *extra = nullptr;
        ASSERT_EQ(VXLHandleAlloc(env, &handle, type, 16, &extra), VXL_SUCCESS);
        handles.push_back(handle);
    }
    void *descriptor = nullptr;
    ASSERT_EQ(VXLDescriptorAlloc(env, &descriptor, TestDescriptor::TYPE, 0, nullptr), VXL_SUCCESS);
    void *array[3];
    ASSERT_EQ(vxlHandle_createArray(env, testDescriptorKind, 3, array), VXL_SUCCESS);
    // One single descriptor and three in the array.
    EXPECT_EQ(TestDescriptor::live, 4);

    ASSERT_EQ(VXLHandleFree(env, VXL_HTYPE_ENV), VXL_SUCCESS);
    // The destructors ran for the single descriptor and for each record of the array, so the
    // memory was not simply dropped.
    EXPECT_EQ(TestDescriptor::live, 0);
    // The fixture's error handle went with its environment, although this test did not create it.
    // Each address kept from before must now be refused, the environment's own included.
    EXPECT_EQ(VXLHandleFree(error, VXL_HTYPE_ERROR), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLDescriptorFree(descriptor, TestDescriptor::TYPE), VXL_INVALID_HANDLE);
    EXPECT_EQ(vxlHandle_freeArray(array, TestDescriptor::TYPE), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLHandleFree(env, VXL_HTYPE_ENV), VXL_INVALID_HANDLE);
    // Clears the fixture's pointer, so that nothing running after this body can use the freed
    // environment.
    env = nullptr;
}

TEST_F(VxlHandles, DescriptorArraysLiveAndDieAsOneBlock)
{
    void *array[5];
    ASSERT_EQ(vxlHandle_createArray(env, testDescriptorKind, 5, array), VXL_SUCCESS);
    EXPECT_EQ(TestDescriptor::live, 5);
    for (void *descriptor : array) {
        // Gives the typed record of a live descriptor. After the block is freed, the same call on
        // one of its addresses gives null.
        TestDescriptor *record = vxlHandle_as<TestDescriptor>(descriptor);
        ASSERT_NE(record, nullptr);
        // Fills the payload to its last byte before the next record is looked up. If the records
        // overlapped, this would damage the next one and its lookup or the final free would fail.
        std::memset(record->payload, 0xFF, sizeof record->payload);
        // A record of an array cannot be freed alone, because the array is one allocation.
        EXPECT_EQ(VXLDescriptorFree(descriptor, TestDescriptor::TYPE), VXL_INVALID_HANDLE);
    }
    // The array is known by its first record, so starting at the second is refused, as is a wrong
    // type. Neither attempt may release anything, since the correct call after them must succeed.
    EXPECT_EQ(vxlHandle_freeArray(array + 1, TestDescriptor::TYPE), VXL_INVALID_HANDLE);
    EXPECT_EQ(vxlHandle_freeArray(array, VXL_HTYPE_SESSION), VXL_INVALID_HANDLE);
    EXPECT_EQ(vxlHandle_freeArray(array, TestDescriptor::TYPE), VXL_SUCCESS);
    EXPECT_EQ(TestDescriptor::live, 0);
    EXPECT_EQ(vxlHandle_as<TestDescriptor>(array[2]), nullptr);
    EXPECT_EQ(vxlHandle_freeArray(array, TestDescriptor::TYPE), VXL_INVALID_HANDLE);

    // An array of no descriptors is an error with a code of its own, not an empty success.
    EXPECT_EQ(vxlHandle_createArray(env, testDescriptorKind, 0, array), VXL_ERROR);
    EXPECT_EQ(vxlTestError(env, VXL_HTYPE_ENV).code, 21514);
}

TEST_F(VxlHandles, ThreadsAllocateAndFreeUnderOneEnvironment)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Makes 1600 pairs of allocation and release, during which eight threads keep changing what
    // the one environment owns.
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; i++) {
                void *handle = nullptr;
                if (VXLHandleAlloc(env, &handle, VXL_HTYPE_ERROR, 0, nullptr) != VXL_SUCCESS ||
                    VXLHandleFree(handle, VXL_HTYPE_ERROR) != VXL_SUCCESS)
                    failures++;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

class VxlAttributes : public VxlEnvTest {};

TEST_F(VxlAttributes, EnvironmentAttributes)
{
    uint16_t id = 0;
    uint32_t length = 0;
    // The length reported is the size of the value, 2 bytes here. The next call passes null for
    // it, which is allowed when the caller does not need it.
    EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &id, &length, VXL_ATTR_CHARSET_ID, error), VXL_SUCCESS);
    EXPECT_EQ(id, VXL_CHARSET_UTF8);
    EXPECT_EQ(length, sizeof(uint16_t));
    EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &id, nullptr, VXL_ATTR_NCHARSET_ID, error), VXL_SUCCESS);
    EXPECT_EQ(id, VXL_CHARSET_UTF8);

    // Starts at neither 0 nor 1, so the 0 expected below must have been written by the call.
    uint8_t cache = 7;
    EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &cache, nullptr, VXL_ATTR_KIVO_METADATA_CACHE, error),
              VXL_SUCCESS);
    EXPECT_EQ(cache, 0);
    uint8_t on = 1;
    // A length of 0 is accepted for this one-byte value, while the next test shows a length of 4
    // being refused.
    EXPECT_EQ(VXLAttrSet(env, VXL_HTYPE_ENV, &on, 0, VXL_ATTR_KIVO_METADATA_CACHE, error), VXL_SUCCESS);
    EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &cache, nullptr, VXL_ATTR_KIVO_METADATA_CACHE, error),
              VXL_SUCCESS);
    EXPECT_EQ(cache, 1);
}

TEST_F(VxlAttributes, RefusedAttributesAreRecordedOnTheErrorHandle)
{
    uint16_t id = VXL_CHARSET_ASCII;
    uint8_t flag = 1;
    void *session = nullptr;
    ASSERT_EQ(VXLHandleAlloc(env, &session, VXL_HTYPE_SESSION, 0, nullptr), VXL_SUCCESS);
    // The calls are stored as lambdas and run in the loop below, where each one replaces the
    // previous record on the error handle. They capture by reference, so they use the session
    // allocated above.
    struct Case {
        std::function<int()> call;
        const char *message;
    } cases[] = {
        {[&] { return VXLAttrGet(env, VXL_HTYPE_ENV, &id, nullptr, 9999, error); },
         "ZKV-21503: attribute 9999 is not valid for a handle of kind environment"},
        {[&] { return VXLAttrSet(env, VXL_HTYPE_ENV, &id, 0, VXL_ATTR_CHARSET_ID, error); },
         "ZKV-21504: attribute 31 of a handle of kind environment cannot be set"},
        {[&] { return VXLAttrSet(env, VXL_HTYPE_ENV, &flag, 4, VXL_ATTR_KIVO_METADATA_CACHE, error); },
         "ZKV-21505: length 4 is not valid for attribute 624 of a handle of kind environment"},
        {[&] { return VXLAttrSet(env, VXL_HTYPE_ENV, nullptr, 0, VXL_ATTR_KIVO_METADATA_CACHE, error); },
         "ZKV-21501: argument value must not be null"},
        {[&] { return VXLAttrGet(env, VXL_HTYPE_ENV, nullptr, nullptr, VXL_ATTR_CHARSET_ID, error); },
         "ZKV-21501: argument value must not be null"},
        {[&] { return VXLAttrSet(error, VXL_HTYPE_ERROR, &flag, 0, VXL_ATTR_IS_RECOVERABLE, error); },
         "ZKV-21504: attribute 472 of a handle of kind error cannot be set"},
        {[&] { return VXLAttrSet(session, VXL_HTYPE_SESSION, nullptr, 3, VXL_ATTR_EDITION, error); },
         "ZKV-21501: argument value must not be null"},
        {[&] { return VXLAttrGet(session, VXL_HTYPE_SESSION, &id, nullptr, VXL_ATTR_CHARSET_ID, error); },
         "ZKV-21503: attribute 31 is not valid for a handle of kind session"},
    };
    for (const Case &c : cases) {
        // Passes the message along so that a failure names its case, since every call fails from
        // the same line.
        EXPECT_EQ(c.call(), VXL_ERROR) << c.message;
        VxlTestError e = vxlTestError(error);
        EXPECT_EQ(e.message, c.message);
        // Skips "ZKV-" and reads the five digits after it, so "ZKV-21503: ..." must come with code
        // 21503. The number in the text and the one returned cannot drift apart.
        EXPECT_EQ(e.code, std::stoi(std::string(c.message + 4, 5)));
    }
}

TEST_F(VxlAttributes, SessionTextAttributesKeepTheirBytes)
{
    void *session = nullptr;
    ASSERT_EQ(VXLHandleAlloc(env, &session, VXL_HTYPE_SESSION, 0, nullptr), VXL_SUCCESS);
    const char *text = nullptr;
    // Starts at 99 so that the length of 0 for an attribute not yet set must have been stored by
    // the call. The text is then an empty string and not null.
    uint32_t length = 99;
    EXPECT_EQ(VXLAttrGet(session, VXL_HTYPE_SESSION, &text, &length, VXL_ATTR_DRIVER_NAME, error),
              VXL_SUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0u);

    const char name[] = "Zelkit : 4.4.0-dev";
    // The length of 18 leaves out the terminator, as the comparison below confirms.
    ASSERT_EQ(VXLAttrSet(session, VXL_HTYPE_SESSION, name, 18, VXL_ATTR_DRIVER_NAME, error),
              VXL_SUCCESS);
    // The zero in the middle would end a C string after one byte, so all three come back only if
    // the length is what counts.
    const char edition[] = {'e', '\0', 'x'}; // bytes, not a C string
    ASSERT_EQ(VXLAttrSet(session, VXL_HTYPE_SESSION, edition, 3, VXL_ATTR_EDITION, error),
              VXL_SUCCESS);
    EXPECT_EQ(VXLAttrGet(session, VXL_HTYPE_SESSION, &text, &length, VXL_ATTR_DRIVER_NAME, error),
              VXL_SUCCESS);
    // Read after the edition was set, which shows that the two attributes are stored apart.
    EXPECT_EQ(std::string(text, length), name);
    EXPECT_EQ(VXLAttrGet(session, VXL_HTYPE_SESSION, &text, &length, VXL_ATTR_EDITION, error),
              VXL_SUCCESS);
    EXPECT_EQ(std::string(text, length), std::string(edition, 3));

    // Null is accepted together with length 0 and empties the attribute. Null with a length of 3
    // is refused in the test above.
    ASSERT_EQ(VXLAttrSet(session, VXL_HTYPE_SESSION, nullptr, 0, VXL_ATTR_EDITION, error), VXL_SUCCESS);
    EXPECT_EQ(VXLAttrGet(session, VXL_HTYPE_SESSION, &text, &length, VXL_ATTR_EDITION, error),
              VXL_SUCCESS);
    EXPECT_EQ(length, 0u);
}

TEST_F(VxlAttributes, ErrorHandlesAreNotRecoverableByDefault)
{
    // Starts at 9 so that the 0 must come from the call.
    uint8_t recoverable = 9;
    EXPECT_EQ(VXLAttrGet(error, VXL_HTYPE_ERROR, &recoverable, nullptr, VXL_ATTR_IS_RECOVERABLE, error),
              VXL_SUCCESS);
    EXPECT_EQ(recoverable, 0);
}

// Memory callbacks that count, and fail once a budget of allocations is
// spent.
struct CountingMemory {
    // Only granted allocations are counted, never refused ones, so frees can be compared with
    // allocations even after a shortage.
    std::atomic<int> allocations{0}, frees{0}, reallocations{0};
    // Large enough that a test which does not set it never runs out.
    std::atomic<int> budget{1 << 30};

    static void *allocate(void *context, size_t size)
    {
        auto *self = static_cast<CountingMemory *>(context);
        // Compares the value before the decrement: a budget of 3 grants three requests, at 3, 2
        // and 1, and refuses the fourth at 0. Refusals push it further below zero, so a test must
        // assign a new budget and not add to it.
        if (self->budget-- <= 0)
            return nullptr;
        self->allocations++;
        return std::malloc(size);
    }
    // Reallocations have their own count and neither use the budget nor change the other two
    // counts.
    static void *reallocate(void *context, void *memory, size_t size)
    {
        static_cast<CountingMemory *>(context)->reallocations++;
        return std::realloc(memory, size);
    }
    static void release(void *context, void *memory)
    {
        static_cast<CountingMemory *>(context)->frees++;
        std::free(memory);
    }
    // Passes this object as the callbacks' context, so it must outlive the environment. In the
    // tests it does, as each frees the environment before the object goes out of scope.
    int createEnv(VXLEnv **env)
    {
        return VXLEnvNlsCreate(env, VXL_MODE_THREADED, this, allocate, reallocate, release, 0,
                               nullptr, VXL_CHARSET_UTF8, VXL_CHARSET_UTF8);
    }
};

TEST(VxlMemory, EveryAllocationOfTheEnvironmentGoesThroughItsCallbacks)
{
    CountingMemory memory;
    VXLEnv *env = nullptr;
    ASSERT_EQ(memory.createEnv(&env), VXL_SUCCESS);
    void *error = nullptr, *session = nullptr, *descriptor = nullptr, *array[2];
    ASSERT_EQ(VXLHandleAlloc(env, &error, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLHandleAlloc(env, &session, VXL_HTYPE_SESSION, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLAttrSet(session, VXL_HTYPE_SESSION, "driver", 6, VXL_ATTR_DRIVER_NAME,
                         static_cast<VXLError *>(error)),
              VXL_SUCCESS);
    ASSERT_EQ(VXLDescriptorAlloc(env, &descriptor, TestDescriptor::TYPE, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(vxlHandle_createArray(env, testDescriptorKind, 2, array), VXL_SUCCESS);
    // The session's text takes an allocation apart from its handle, while the array of two
    // descriptors takes a single block.
    EXPECT_EQ(memory.allocations, 6); // env, error, session, its text, descriptor, array block
    EXPECT_EQ(VXLHandleFree(session, VXL_HTYPE_SESSION), VXL_SUCCESS);
    // The session handle and its driver name.
    EXPECT_EQ(memory.frees, 2);
    EXPECT_EQ(VXLHandleFree(env, VXL_HTYPE_ENV), VXL_SUCCESS);
    // Freeing the environment returns the other four, its own record among them, which makes 2 + 4
    // = 6.
    EXPECT_EQ(memory.frees, memory.allocations);
}

TEST(VxlMemory, OutOfMemoryFailsTheCallAndLeavesThingsAsTheyWere)
{
    CountingMemory memory;
    memory.budget = 0;
    // Any non-null value will do, to show that the failed call sets the pointer to null.
    VXLEnv *env = reinterpret_cast<VXLEnv *>(&memory);
    EXPECT_EQ(memory.createEnv(&env), VXL_ERROR);
    // The environment's own record could not be allocated, so unlike other failed creations this
    // one returns nothing that could hold the reason.
    EXPECT_EQ(env, nullptr);

    memory.budget = 3; // env, error handle, session handle
    ASSERT_EQ(memory.createEnv(&env), VXL_SUCCESS);
    void *error = nullptr, *session = nullptr, *more = nullptr, *array[2];
    ASSERT_EQ(VXLHandleAlloc(env, &error, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLHandleAlloc(env, &session, VXL_HTYPE_SESSION, 0, nullptr), VXL_SUCCESS);

    // The fourth request is the first to be refused, and every one after it fails too.
    EXPECT_EQ(VXLHandleAlloc(env, &more, VXL_HTYPE_SESSION, 0, nullptr), VXL_ERROR);
    EXPECT_EQ(more, nullptr);
    // The shortage can still be reported, so recording an error must not depend on getting memory.
    EXPECT_EQ(vxlTestError(env, VXL_HTYPE_ENV).message, "ZKV-21500: out of memory");
    EXPECT_EQ(vxlHandle_createArray(env, testDescriptorKind, 2, array), VXL_ERROR);
    // Even a text of one byte needs an allocation. This call has an error handle, so its reason is
    // recorded there and not on the environment.
    EXPECT_EQ(VXLAttrSet(session, VXL_HTYPE_SESSION, "x", 1, VXL_ATTR_EDITION,
                         static_cast<VXLError *>(error)),
              VXL_ERROR);
    EXPECT_EQ(vxlTestError(error).code, 21500);

    EXPECT_EQ(VXLHandleFree(env, VXL_HTYPE_ENV), VXL_SUCCESS);
    // Three were granted and three come back. The failed calls neither kept memory nor released
    // something they never had.
    EXPECT_EQ(memory.frees, memory.allocations);
    EXPECT_EQ(TestDescriptor::live, 0);
}

TEST(VxlMemory, CallbacksComeAllThreeOrNotAtAll)
{
    CountingMemory memory;
    VXLEnv *env = nullptr;
    // The reallocation callback is missing, and the other two are not used on their own either.
    ASSERT_EQ(VXLEnvNlsCreate(&env, 0, &memory, CountingMemory::allocate, nullptr,
                              CountingMemory::release, 0, nullptr, 0, 0),
              VXL_ERROR);
    // As with other refused arguments, the environment comes back to carry the reason and must be
    // freed.
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(vxlTestError(env, VXL_HTYPE_ENV).code, 21513);
    EXPECT_EQ(memory.allocations, 0); // the process allocator served the environment
    EXPECT_EQ(VXLHandleFree(env, VXL_HTYPE_ENV), VXL_SUCCESS);
}

} // namespace
