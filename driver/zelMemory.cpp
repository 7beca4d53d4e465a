// zelMemory.cpp - the driver's own memory, traced at memory level, owned
// buffers, and the memory callbacks handed to VXL when memory is traced.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zelError.h"
#include "zelMemory.h"
#include "zelTrace.h"

// Wraps the C allocator so that a failed allocation fills the error record and, at memory trace
// level, successful allocations and frees of non-null pointers leave a trace message. Slot arrays
// and zelBuffer build on that pair, and both replace memory instead of extending it in place; a
// slot array carries its old entries over, while a buffer drops its contents. The VXL callbacks go
// straight to malloc, realloc and free and trace without testing the level.
int zelMemory_alloc(size_t size, bool zeroed, const char *action,
        void **ptr, zelErrorContext *error)
{
    *ptr = zeroed ? calloc(1, size) : malloc(size);
    if (!*ptr)
        return zelError_set(error, action, ZEL_ERR_NO_MEMORY);
    if (zelTraceLevel & ZEL_TRACE_LEVEL_MEM)
        zelTrace("allocated %u bytes at %p (%s)\n", (unsigned) size, *ptr,
                action);
    return 0;
}

void zelMemory_free(void *ptr)
{
    if (!ptr)
        return;
    if (zelTraceLevel & ZEL_TRACE_LEVEL_MEM)
        zelTrace("freed ptr at %p\n", ptr);
    free(ptr);
}

int zelMemory_growSlots(void ***slots, uint32_t numSlots, uint32_t newNumSlots,
        const char *action, zelErrorContext *error)
{
    void *memory;

    if (zelMemory_alloc(newNumSlots * sizeof(void *), true, action, &memory,
            error) < 0)
        return -1;
    // Growing from 4 slots to 8 copies 4 pointers and leaves the last 4 null from the zeroed
    // allocation, so newNumSlots must not be below numSlots. At 0 slots the old array may be null,
    // which memcpy must not be given.
    if (numSlots > 0)
        memcpy(memory, *slots, numSlots * sizeof(void *));
    zelMemory_free(*slots);
    *slots = static_cast<void **>(memory);
    return 0;
}

int zelBuffer::ensure(size_t needed, const char *action,
        zelErrorContext *error)
{
    if (size >= needed)
        return 0;
    // The old contents are lost here. Clearing both fields before the allocation keeps the
    // destructor from freeing the same pointer again if it fails.
    zelMemory_free(ptr);
    ptr = nullptr;
    size = 0;
    void *memory;
    if (zelMemory_alloc(needed, false, action, &memory, error) < 0)
        return -1;
    ptr = static_cast<char *>(memory);
    size = needed;
    return 0;
}

int zelBuffer::assign(const char *text, const char *action,
        zelErrorContext *error)
{
    size_t length = strlen(text);
    // One byte more than strlen counts, for the terminator: "abc" needs 4.
    if (ensure(length + 1, action, error) < 0)
        return -1;
    memcpy(ptr, text, length + 1);
    return 0;
}

//-----------------------------------------------------------------------------
// memory callbacks of VXL environments: the process allocator, one trace
// message per call
//-----------------------------------------------------------------------------
void *zelMemory_vxlAlloc(void *, size_t size)
{
    void *ptr = malloc(size);
    zelTrace("VXL allocated %u bytes at %p\n", (unsigned) size, ptr);
    return ptr;
}

void *zelMemory_vxlRealloc(void *, void *memory, size_t size)
{
    char message[100];

    // The old address is formatted before the call, because the pointer value must not be used
    // once realloc has released the block.
    snprintf(message, sizeof(message), "VXL reallocated ptr at %p", memory);
    void *ptr = realloc(memory, size);
    zelTrace("%s to %u bytes at %p\n", message, (unsigned) size, ptr);
    return ptr;
}

void zelMemory_vxlFree(void *, void *memory)
{
    char message[100];

    snprintf(message, sizeof(message), "VXL freed ptr at %p", memory);
    free(memory);
    zelTrace("%s\n", message);
}
