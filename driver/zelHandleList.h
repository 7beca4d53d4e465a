// zelHandleList.h - the lists in which a connection keeps the handles that
// depend on it (zelHandleList.cpp).
#ifndef ZEL_HANDLE_LIST_H
#define ZEL_HANDLE_LIST_H

#include <mutex>

#include "zelError.h"

#define ZEL_HANDLE_SLOTS_INCREMENT 8


struct zelHandleList {
    void **handles;
    uint32_t numSlots;
    uint32_t numUsedSlots;
    uint32_t currentPos;
    std::mutex lock;
};

int zelHandleList_create(zelHandleList **list, zelErrorContext *error);
int zelHandleList_addHandle(zelHandleList *list, void *handle,
        uint32_t *slot, zelErrorContext *error);
void zelHandleList_removeHandle(zelHandleList *list, uint32_t slot);
// Removes the handle from its slot unless the owner of the list took it
// out already (the owner closing its handles holds the list's lock).
void zelHandleList_removeIfHeld(zelHandleList *list, uint32_t slot,
        const void *handle);
// Takes the next handle from slot *pos on out of the list and moves *pos
// past it; none once no slot from *pos on holds one. The lock is held only
// while the handle is taken out.
void *zelHandleList_takeNext(zelHandleList *list, uint32_t *pos);
void zelHandleList_free(zelHandleList *list);

// Takes every handle out of the list, in slot order, and hands it to close;
// the list's lock is held throughout, so a handle's own last release waits
// for its close here to end.
template <typename Handle, typename Close>
void zelHandleList_closeEach(zelHandleList *list, Close &&close)
{
    std::lock_guard<std::mutex> guard(list->lock);
    for (uint32_t slot = 0; slot < list->numSlots; slot++) {
        Handle *handle = static_cast<Handle *>(list->handles[slot]);
        if (!handle)
            continue;
        close(handle);
        list->handles[slot] = nullptr;
        list->numUsedSlots--;
    }
}

#endif // ZEL_HANDLE_LIST_H
