// vxlInternal.h - the framework every part of the library is built on:
// environment memory, the common header of handles and descriptors, kinds
// and their registration, handle checks, error recording and attribute
// helpers.
//
// A handle or descriptor is a record that starts with VxlHandle. Its kind
// (VxlKind) says how big the record is, how it is built and torn down and
// how its attributes are read and written. Every record is allocated in the
// memory of its environment and kept in the environment's list, so freeing
// the environment frees it. Public functions find their records with
// vxlHandle_as<T>(), which looks the address up among the live records
// before touching it: a pointer freed before the call, or foreign, is
// refused without being read. The check keeps nothing alive, though: a
// record another thread frees while a call uses it is read after its free,
// and an address a new record took over passes as that record. Callers
// that share handles across threads keep them alive until their calls end.
#ifndef VXL_INTERNAL_H
#define VXL_INTERNAL_H

#include "vxl.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

// ---- environment memory -------------------------------------------------

// The memory callbacks of one environment; the process allocator when the
// environment was created without callbacks.
struct VxlAllocator {
    VXLMallocFn mallocFn = nullptr;
    VXLReallocFn reallocFn = nullptr;
    VXLFreeFn freeFn = nullptr;
    void *context = nullptr;

    void *allocate(size_t size) const;                 // none when out of memory
    void *reallocate(void *memory, size_t size) const; // none when out of memory
    void release(void *memory) const;                  // accepts none
};

// A byte string owned by a record, kept in the memory of its environment
// and always followed by a zero byte. Records are torn down before their
// environment, so the allocator outlives the text.
class VxlText {
public:
    VxlText() = default;
    VxlText(const VxlText &) = delete;
    VxlText &operator=(const VxlText &) = delete;
    ~VxlText();

    // Replaces the text; false (text unchanged) when out of memory.
    bool assign(const VxlAllocator &allocator, const void *data, size_t length);
    const char *data() const { return data_ ? data_ : ""; }
    size_t length() const { return length_; }

private:
    const VxlAllocator *allocator_ = nullptr;
    char *data_ = nullptr;
    size_t length_ = 0;
};

// ---- handles, descriptors and their kinds -------------------------------

struct VxlHandle;
struct VxlKind;

using VxlAttrGetFn = int (*)(const VxlHandle *handle, uint32_t attribute,
                             void *value, uint32_t *valueLength, VXLError *error);
using VxlAttrSetFn = int (*)(VxlHandle *handle, uint32_t attribute,
                             const void *value, uint32_t valueLength,
                             VXLError *error);

// One kind of handle or descriptor. Kinds register themselves at load time
// (VxlKindRegistration); the type numbers of handles and descriptors never
// overlap, so a type number names one kind.
struct VxlKind {
    uint32_t type;        // VXL_HTYPE_... or the descriptor type number
    bool descriptor;      // allocated by VXLDescriptorAlloc, not VXLHandleAlloc
    const char *name;     // used in messages: "... for a handle of kind session"
    size_t size;          // size of the record
    VxlHandle *(*construct)(void *memory); // builds the record in zeroed memory
    void (*destruct)(VxlHandle *handle);   // releases what the record owns
    VxlAttrGetFn attrGet; // none: the kind has no readable attributes
    VxlAttrSetFn attrSet; // none: the kind has no writable attributes
};

// Builds the kind of record type T (derived from VxlHandle, default
// constructible, with its type number in T::TYPE).
template <class T>
constexpr VxlKind vxlKindOf(bool descriptor, const char *name,
                            VxlAttrGetFn attrGet, VxlAttrSetFn attrSet)
{
    return VxlKind{T::TYPE, descriptor, name, sizeof(T),
                   [](void *memory) -> VxlHandle * { return new (memory) T(); },
                   [](VxlHandle *handle) { static_cast<T *>(handle)->~T(); },
                   attrGet, attrSet};
}

// Registers a kind; declare one at namespace scope in the kind's source:
//     static const VxlKindRegistration registration(timestampKind);
struct VxlKindRegistration {
    explicit VxlKindRegistration(const VxlKind &kind);
};

// The common header of every handle and descriptor record.
struct VxlHandle {
    uint32_t check;           // VXL_LIVE_CHECK while live, 0 once freed
    const VxlKind *kind;
    VXLEnv *env;              // owning environment (itself for an environment)
    VxlHandle *prev, *next;   // neighbours in the environment's list
    void *extraMemory;        // caller's extra memory asked for at allocation
    VxlHandle *block;         // the array block holding the record, or none
    bool libraryOwned;        // made by the library for its caller, which must not free it
};

inline constexpr uint32_t VXL_LIVE_CHECK = 0x484C5856u;

// The live record at address `handle` when it is of kind `type`; none for a
// null, freed, foreign or other-kind pointer.
VxlHandle *vxlHandle_check(const void *handle, uint32_t type);

template <class T>
T *vxlHandle_as(const void *handle)
{
    return static_cast<T *>(vxlHandle_check(handle, T::TYPE));
}

// ---- errors -------------------------------------------------------------

struct VxlErrorRecord;

// Longest message kept, terminator included (UTF-8).
inline constexpr size_t VXL_MESSAGE_SIZE = 3072;

// The one error record of an error handle or an environment.
struct VxlErrorRecord {
    int32_t code = 0;          // ZKV number; 0 while nothing is recorded
    bool recoverable = false;  // retrying the call may succeed
    uint32_t offset = 0;       // byte of the SQL text a failed statement was blamed at
    uint32_t length = 0;       // bytes of message
    char message[VXL_MESSAGE_SIZE] = {}; // "ZKV-nnnnn: text", UTF-8
};

// Records "ZKV-<code>: <formatted text>" and returns VXL_ERROR, so that a
// call site can return it. With no valid error handle it records nothing
// and still returns VXL_ERROR. Messages are written as pairs of number and
// format (VXL_ERR_... below) so that one condition always has one number.
int vxlError_set(VXLError *error, int32_t code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Fills an error record the same way, for errors that are carried before
// they reach an error handle; returns VXL_ERROR.
int vxlError_record(VxlErrorRecord &record, int32_t code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The same for the record of an environment (handle allocation failures,
// environment creation).
int vxlEnv_setError(VXLEnv *env, int32_t code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Message numbers. 21500-21599 belong to the core (this file); numbers,
// dates, intervals and rowids use 1400-1499, 1800-1899 and 22000-22099 in
// their own headers; each later area takes a range of its own and lists it
// in docs/vxl.md.
#define VXL_ERR_OUT_OF_MEMORY         21500, "out of memory"
#define VXL_ERR_NULL_ARGUMENT         21501, "argument %s must not be null"
#define VXL_ERR_INVALID_TYPE          21502, "%u is not a valid %s type"
#define VXL_ERR_INVALID_ATTRIBUTE     21503, "attribute %u is not valid for a handle of kind %s"
#define VXL_ERR_READ_ONLY_ATTRIBUTE   21504, "attribute %u of a handle of kind %s cannot be set"
#define VXL_ERR_ATTRIBUTE_LENGTH      21505, "length %u is not valid for attribute %u of a handle of kind %s"
#define VXL_ERR_INVALID_MODE          21506, "mode 0x%x is not valid"
#define VXL_ERR_INVALID_CHARSET       21507, "character set id %u is not valid"
#define VXL_ERR_MALFORMED_TEXT        21508, "text is not valid %s at byte %zu"
#define VXL_ERR_BUFFER_TOO_SMALL      21509, "buffer of %zu bytes is too small for %zu bytes"
#define VXL_ERR_INVALID_NLS_ITEM      21510, "NLS item %u is not valid"
#define VXL_ERR_THREAD_KEY            21511, "thread key operation failed with system error %d"
#define VXL_ERR_INVALID_SETTING       21512, "setting %s does not name a known character set"
#define VXL_ERR_MEMORY_CALLBACKS      21513, "the three memory callbacks must be given together"
#define VXL_ERR_ARRAY_COUNT           21514, "an array of %u descriptors is not valid"

// Runs the body of a public function that works with standard containers:
// memory running out inside it fails the call with ZKV-21500 instead of
// unwinding into the caller.
template <class Body>
int vxlGuard(VXLError *error, Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    }
}

// ---- environments and error handles --------------------------------------

struct VXLEnv : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_ENV;

    VxlAllocator allocator;
    uint32_t mode = 0;            // VXL_MODE_... bits
    uint16_t charsetId = 0;       // character set of texts
    uint16_t ncharsetId = 0;      // national character set
    std::atomic<uint8_t> kivoMetadataCache{0};
    // Where notifications would be received; kept, not used (no listener).
    uint32_t subscrPort = 0;
    VxlText subscrAddress;

    std::mutex handlesLock;       // guards the list of handles below
    VxlHandle *handles = nullptr; // records allocated under the environment

    std::mutex errorLock;         // the environment may be shared by threads
    VxlErrorRecord errors;
};

// An error handle is used by one thread at a time, so it has no lock.
struct VXLError : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_ERROR;

    VxlErrorRecord errors;
    // The failed iterations of the last execute with batch errors that
    // reported here, as error handles this one owns (VXLParamGet), each
    // with its iteration.
    std::vector<VXLError *> batch;
    uint32_t rowOffset = 0;

    ~VXLError();
};

// Forgets the batch errors of an error handle.
void vxlError_clearBatch(VXLError *error);
// Adds one: the error `from` holds now, for iteration rowOffset.
int vxlError_addBatch(VXLError *error, const VxlErrorRecord &from, uint32_t rowOffset);


// Allocates a record of `kind` in the environment's memory, with `extraSize`
// bytes of caller memory after it, and links it into the environment.
// Failures are recorded on the environment.
int vxlHandle_create(VXLEnv *env, const VxlKind &kind, size_t extraSize,
                     void **extraMemory, VxlHandle **handle);

// Frees a record made by vxlHandle_create, also one the library owns.
// Its kind's destructor may free further records of the environment.
int vxlHandle_destroy(VxlHandle *record);

// Allocates `count` descriptors of `kind` in one block, which the
// environment keeps as one entry; records[i] receives descriptor i. Each is
// a live record for vxlHandle_as, but only the whole block can be freed.
// Failures are recorded on the environment.
int vxlHandle_createArray(VXLEnv *env, const VxlKind &kind, uint32_t count,
                          void **records);

// Frees a block given the array vxlHandle_createArray filled;
// VXL_INVALID_HANDLE unless records[0] is the first record of a live block
// of kind `type`.
int vxlHandle_freeArray(void **records, uint32_t type);

// ---- attribute helpers for the kinds' attrGet/attrSet -------------------

// The error for an attribute the kind does not have.
int vxlAttr_invalid(const VxlHandle *handle, uint32_t attribute, VXLError *error);
// The error for setting an attribute that can only be read.
int vxlAttr_readOnly(const VxlHandle *handle, uint32_t attribute, VXLError *error);
// Checks the length given with a scalar attribute (0 or the type's size).
int vxlAttr_checkLength(const VxlHandle *handle, uint32_t attribute,
                        uint32_t valueLength, size_t size, VXLError *error);

template <class V>
int vxlAttr_getScalar(V source, void *value, uint32_t *valueLength)
{
    *static_cast<V *>(value) = source;
    if (valueLength)
        *valueLength = sizeof(V);
    return VXL_SUCCESS;
}

template <class V>
int vxlAttr_setScalar(const VxlHandle *handle, uint32_t attribute, V &target,
                      const void *value, uint32_t valueLength, VXLError *error)
{
    if (!value)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
    if (vxlAttr_checkLength(handle, attribute, valueLength, sizeof(V), error) != VXL_SUCCESS)
        return VXL_ERROR;
    target = *static_cast<const V *>(value);
    return VXL_SUCCESS;
}

// Text attributes: read as (const char *) and length, set from pointer and
// length (a null pointer only with length 0).
int vxlAttr_getText(const VxlText &text, void *value, uint32_t *valueLength);
int vxlAttr_setText(const VxlHandle *handle, VxlText &text, const void *value,
                    uint32_t valueLength, VXLError *error);

#endif // VXL_INTERNAL_H
