// vxlHandle.cpp - kinds, live-record checks, and the allocation and freeing
// of handles, descriptors and descriptor arrays.
#include "vxlInternal.h"
#include "vxlRecord.h"
#include "vxlRegistry.h"

#include <cassert>
#include <cstring>

namespace {

// Type numbers of handles and descriptors stay below this bound.
constexpr uint32_t KIND_TABLE_SIZE = 256;

// Filled by static registrations before any public function can run, and
// constant afterwards, so it is read without a lock.
const VxlKind *kindTable[KIND_TABLE_SIZE];

const VxlKind *findKind(uint32_t type)
{
    return type < KIND_TABLE_SIZE ? kindTable[type] : nullptr;
}

// The size of a record rounded up so that what follows it is aligned.
size_t alignedSize(const VxlKind &kind)
{
    constexpr size_t align = alignof(std::max_align_t);
    return (kind.size + align - 1) / align * align;
}

void link(VXLEnv *env, VxlHandle *record)
{
    std::lock_guard guard(env->handlesLock);
    record->next = env->handles;
    if (env->handles)
        env->handles->prev = record;
    env->handles = record;
}

void unlink(VXLEnv *env, VxlHandle *record)
{
    std::lock_guard guard(env->handlesLock);
    if (record->prev)
        record->prev->next = record->next;
    else
        env->handles = record->next;
    if (record->next)
        record->next->prev = record->prev;
}

// Frees a record of the environment's list; of two threads freeing it,
// the second gets VXL_INVALID_HANDLE.
int destroyListed(VxlHandle *record)
{
    if (!vxlRegistry_remove(record))
        return VXL_INVALID_HANDLE;
    VXLEnv *env = record->env;
    unlink(env, record);
    vxlRecord_destroy(record, env->allocator);
    return VXL_SUCCESS;
}

// The descriptors of one vxlHandle_createArray call follow this record in
// its memory, `stride` bytes apart.
struct DescriptorBlock : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_DESCRIPTOR_BLOCK;

    const VxlKind *elementKind = nullptr;
    uint32_t count = 0; // descriptors built
    size_t stride = 0;

    VxlHandle *element(uint32_t index) const
    {
        return reinterpret_cast<VxlHandle *>(static_cast<char *>(extraMemory) + index * stride);
    }

    ~DescriptorBlock()
    {
        for (uint32_t i = 0; i < count; i++) {
            VxlHandle *descriptor = element(i);
            vxlRegistry_remove(descriptor);
            descriptor->check = 0;
            elementKind->destruct(descriptor);
        }
    }
};

const VxlKind blockKind = vxlKindOf<DescriptorBlock>(false, "descriptor array", nullptr, nullptr);

int allocate(void *parent, void **out, uint32_t type, size_t extraSize,
             void **extraMemory, bool descriptor)
{
    VXLEnv *env = vxlHandle_as<VXLEnv>(parent);
    if (!env)
        return VXL_INVALID_HANDLE;
    const char *what = descriptor ? "descriptor" : "handle";
    if (!out)
        return vxlEnv_setError(env, VXL_ERR_NULL_ARGUMENT, what);
    *out = nullptr;
    const VxlKind *kind = findKind(type);
    if (!kind || kind->descriptor != descriptor)
        return vxlEnv_setError(env, VXL_ERR_INVALID_TYPE, type, what);
    if (extraSize && !extraMemory)
        return vxlEnv_setError(env, VXL_ERR_NULL_ARGUMENT, "extraMemory");
    VxlHandle *record = nullptr;
    if (vxlHandle_create(env, *kind, extraSize, extraMemory, &record) != VXL_SUCCESS)
        return VXL_ERROR;
    *out = record;
    return VXL_SUCCESS;
}

int release(void *handle, uint32_t type, bool descriptor)
{
    VxlHandle *record = vxlHandle_check(handle, type);
    // A descriptor of an array block goes only with its block, and what
    // the library owns only by the library.
    if (!record || record->kind->descriptor != descriptor || record->block ||
        record->libraryOwned)
        return VXL_INVALID_HANDLE;
    if (type == VXL_HTYPE_ENV) {
        vxlEnv_destroy(static_cast<VXLEnv *>(record));
        return VXL_SUCCESS;
    }
    return destroyListed(record);
}

} // namespace

VxlKindRegistration::VxlKindRegistration(const VxlKind &kind)
{
    assert(kind.type < KIND_TABLE_SIZE && !kindTable[kind.type]);
    kindTable[kind.type] = &kind;
}

// A freed or foreign pointer is found missing from the registry before any
// of it is read; a live record stays live while it is read here, as its
// caller owns it for the length of the call.
VxlHandle *vxlHandle_check(const void *handle, uint32_t type)
{
    if (!handle || !vxlRegistry_contains(handle))
        return nullptr;
    auto *record = static_cast<VxlHandle *>(const_cast<void *>(handle));
    // A column's parameter descriptor is also read as a describe handle.
    uint32_t kindType = record->kind->type;
    if (record->check != VXL_LIVE_CHECK ||
        (kindType != type && !(type == VXL_HTYPE_DESCRIBE && kindType == VXL_DTYPE_PARAM)))
        return nullptr;
    return record;
}

VxlHandle *vxlRecord_create(const VxlAllocator &allocator, const VxlKind &kind,
                            size_t extraSize)
{
    size_t offset = alignedSize(kind);
    if (extraSize > SIZE_MAX - offset)
        return nullptr;
    void *memory = allocator.allocate(offset + extraSize);
    if (!memory)
        return nullptr;
    std::memset(memory, 0, offset + extraSize);
    VxlHandle *record = kind.construct(memory);
    assert(static_cast<void *>(record) == memory); // records are freed by their address
    record->kind = &kind;
    record->extraMemory = extraSize ? static_cast<char *>(memory) + offset : nullptr;
    record->check = VXL_LIVE_CHECK;
    if (!vxlRegistry_add(record)) {
        kind.destruct(record);
        allocator.release(memory);
        return nullptr;
    }
    return record;
}

void vxlRecord_destroy(VxlHandle *record, VxlAllocator allocator)
{
    record->check = 0;
    record->kind->destruct(record);
    allocator.release(record);
}

int vxlHandle_create(VXLEnv *env, const VxlKind &kind, size_t extraSize,
                     void **extraMemory, VxlHandle **handle)
{
    VxlHandle *record = vxlRecord_create(env->allocator, kind, extraSize);
    if (!record)
        return vxlEnv_setError(env, VXL_ERR_OUT_OF_MEMORY);
    record->env = env;
    link(env, record);
    if (extraMemory)
        *extraMemory = record->extraMemory;
    *handle = record;
    return VXL_SUCCESS;
}

int vxlHandle_destroy(VxlHandle *record)
{
    return destroyListed(record);
}

int vxlHandle_createArray(VXLEnv *env, const VxlKind &kind, uint32_t count, void **records)
{
    size_t stride = alignedSize(kind);
    if (count == 0)
        return vxlEnv_setError(env, VXL_ERR_ARRAY_COUNT, count);
    if (count > SIZE_MAX / stride)
        return vxlEnv_setError(env, VXL_ERR_OUT_OF_MEMORY);
    VxlHandle *record = vxlRecord_create(env->allocator, blockKind, count * stride);
    if (!record)
        return vxlEnv_setError(env, VXL_ERR_OUT_OF_MEMORY);
    auto *block = static_cast<DescriptorBlock *>(record);
    block->env = env;
    block->elementKind = &kind;
    block->stride = stride;
    for (uint32_t i = 0; i < count; i++) {
        VxlHandle *descriptor = kind.construct(block->element(i));
        descriptor->kind = &kind;
        descriptor->env = env;
        descriptor->block = block;
        descriptor->check = VXL_LIVE_CHECK;
        if (!vxlRegistry_add(descriptor)) {
            kind.destruct(descriptor);
            vxlRegistry_remove(block);
            vxlRecord_destroy(block, env->allocator); // tears down those built
            return vxlEnv_setError(env, VXL_ERR_OUT_OF_MEMORY);
        }
        block->count++;
        records[i] = descriptor;
    }
    link(env, block);
    return VXL_SUCCESS;
}

int vxlHandle_freeArray(void **records, uint32_t type)
{
    VxlHandle *first = records ? vxlHandle_check(records[0], type) : nullptr;
    if (!first || !first->block)
        return VXL_INVALID_HANDLE;
    auto *block = static_cast<DescriptorBlock *>(first->block);
    if (block->element(0) != first)
        return VXL_INVALID_HANDLE;
    return destroyListed(block);
}

int VXLHandleAlloc(void *parent, void **handle, uint32_t type,
                   size_t extraMemorySize, void **extraMemory)
{
    return allocate(parent, handle, type, extraMemorySize, extraMemory, false);
}

int VXLHandleFree(void *handle, uint32_t type)
{
    return release(handle, type, false);
}

int VXLDescriptorAlloc(void *parent, void **descriptor, uint32_t type,
                       size_t extraMemorySize, void **extraMemory)
{
    return allocate(parent, descriptor, type, extraMemorySize, extraMemory, true);
}

int VXLDescriptorFree(void *descriptor, uint32_t type)
{
    return release(descriptor, type, true);
}
