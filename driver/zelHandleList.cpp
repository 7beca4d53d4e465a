// zelHandleList.cpp - the lists in which a connection keeps the handles
// that depend on it. A handle remembers its slot so that it can remove
// itself; the list never touches the handles.
#include <cassert>

#include "zelError.h"
#include "zelHandleList.h"
#include "zelMemory.h"

int zelHandleList_create(zelHandleList **list, zelErrorContext *error)
{
    zelHandleList *newList;

    if (zelMemory_new("allocate handle list", &newList, error) < 0)
        return -1;
    if (zelMemory_growSlots(&newList->handles, 0, ZEL_HANDLE_SLOTS_INCREMENT,
            "allocate handle list slots", error) < 0) {
        zelMemory_delete(newList);
        return -1;
    }
    newList->numSlots = ZEL_HANDLE_SLOTS_INCREMENT;
    *list = newList;
    return 0;
}

//-----------------------------------------------------------------------------
// zelHandleList_addHandle()
//   A full list grows by 8 slots and the handle takes the first new one;
// otherwise the search for an empty slot starts where the last one ended
// (or at the slot freed last).
//-----------------------------------------------------------------------------
int zelHandleList_addHandle(zelHandleList *list, void *handle,
        uint32_t *slot, zelErrorContext *error)
{
    std::lock_guard<std::mutex> guard(list->lock);

    assert(handle && "a list holds handles, not empty slots");
    if (list->numUsedSlots == list->numSlots) {
        uint32_t numSlots = list->numSlots + ZEL_HANDLE_SLOTS_INCREMENT;
        if (zelMemory_growSlots(&list->handles, list->numSlots, numSlots,
                "allocate slots", error) < 0)
            return -1;
        list->currentPos = list->numSlots;
        list->numSlots = numSlots;
    }
    while (list->handles[list->currentPos])
        list->currentPos = (list->currentPos + 1) % list->numSlots;
    *slot = list->currentPos;
    list->handles[*slot] = handle;
    list->currentPos = (*slot + 1) % list->numSlots;
    list->numUsedSlots++;
    return 0;
}

void zelHandleList_removeHandle(zelHandleList *list, uint32_t slot)
{
    std::lock_guard<std::mutex> guard(list->lock);

    assert(slot < list->numSlots && list->handles[slot] &&
            "removing a handle the list does not hold");
    assert(list->numUsedSlots > 0);
    list->handles[slot] = nullptr;
    list->numUsedSlots--;
}

void zelHandleList_removeIfHeld(zelHandleList *list, uint32_t slot,
        const void *handle)
{
    std::lock_guard<std::mutex> guard(list->lock);
    if (slot < list->numSlots && list->handles[slot] == handle) {
        list->handles[slot] = nullptr;
        list->numUsedSlots--;
        // the next handle takes this slot without a search (a fetch frees
        // and makes one LOB per row)
        list->currentPos = slot;
    }
}

void *zelHandleList_takeNext(zelHandleList *list, uint32_t *pos)
{
    std::lock_guard<std::mutex> guard(list->lock);
    for (; *pos < list->numSlots; (*pos)++) {
        void *handle = list->handles[*pos];
        if (handle) {
            list->handles[(*pos)++] = nullptr;
            list->numUsedSlots--;
            return handle;
        }
    }
    return nullptr;
}

void zelHandleList_free(zelHandleList *list)
{
    if (!list)
        return;
    zelMemory_free(list->handles);
    zelMemory_delete(list);
}
