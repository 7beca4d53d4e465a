// zelMemory.h - the driver's traced memory and owned buffers
// (zelMemory.cpp).
#ifndef ZEL_MEMORY_H
#define ZEL_MEMORY_H

#include <cstddef>
#include <new>

#include "zelError.h"

// Allocates memory (zeroed when asked), traced at memory level; a failure
// records ZEL-1001 with the action text.
int zelMemory_alloc(size_t size, bool zeroed, const char *action,
        void **ptr, zelErrorContext *error);

// Frees memory from zelMemory_alloc, traced at memory level; null is fine.
void zelMemory_free(void *ptr);

// Replaces an array of handle slots by a zeroed one of newNumSlots slots
// that starts with the old numSlots ones (none at first); on failure the
// old array stays.
int zelMemory_growSlots(void ***slots, uint32_t numSlots, uint32_t newNumSlots,
        const char *action, zelErrorContext *error);

// Allocates and value-initialises an object of a type with C++ members.
template <typename T>
int zelMemory_new(const char *action, T **object, zelErrorContext *error)
{
    void *memory;

    if (zelMemory_alloc(sizeof(T), true, action, &memory, error) < 0)
        return -1;
    *object = new (memory) T();
    return 0;
}

// Destroys and frees an object from zelMemory_new; null is fine.
template <typename T>
void zelMemory_delete(T *object)
{
    if (object) {
        object->~T();
        zelMemory_free(object);
    }
}

// The memory callbacks handed to VXL when memory tracing is on.
void *zelMemory_vxlAlloc(void *context, size_t size);
void *zelMemory_vxlRealloc(void *context, void *memory, size_t size);
void zelMemory_vxlFree(void *context, void *memory);

// A buffer owned by its holder: it grows by replacement (a buffer too small
// for what is needed is freed and one of exactly the needed size takes its
// place) and frees itself.
class zelBuffer {
public:
    zelBuffer() = default;
    zelBuffer(const zelBuffer &) = delete;
    zelBuffer &operator=(const zelBuffer &) = delete;
    ~zelBuffer() { zelMemory_free(ptr); }

    // Makes the buffer hold at least size bytes.
    int ensure(size_t size, const char *action, zelErrorContext *error);

    // Copies a text and its terminator into the buffer.
    int assign(const char *text, const char *action, zelErrorContext *error);

    char *ptr = nullptr;
    size_t size = 0;
};

#endif // ZEL_MEMORY_H
