// vxlMemory.cpp - the memory of an environment: its callbacks, or the
// process allocator when it has none, and the text buffers records own.
#include "vxlInternal.h"

#include <cstdlib>
#include <cstring>

void *VxlAllocator::allocate(size_t size) const
{
    return mallocFn ? mallocFn(context, size) : std::malloc(size);
}

void *VxlAllocator::reallocate(void *memory, size_t size) const
{
    return reallocFn ? reallocFn(context, memory, size) : std::realloc(memory, size);
}

void VxlAllocator::release(void *memory) const
{
    if (!memory)
        return;
    if (freeFn)
        freeFn(context, memory);
    else
        std::free(memory);
}

VxlText::~VxlText()
{
    if (allocator_)
        allocator_->release(data_);
}

bool VxlText::assign(const VxlAllocator &allocator, const void *data, size_t length)
{
    char *copy = static_cast<char *>(allocator.allocate(length + 1));
    if (!copy)
        return false;
    if (length)
        std::memcpy(copy, data, length);
    copy[length] = '\0';
    if (allocator_)
        allocator_->release(data_);
    allocator_ = &allocator;
    data_ = copy;
    length_ = length;
    return true;
}
