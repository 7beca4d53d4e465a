// vxlCollCalls.cpp - the collection calls: size, elements, append, trim,
// and the walk over the indexes of nested tables and sparse collections.
//
// Elements are kept by index. A VARRAY is dense from 0; a nested table
// starts dense from 0 and gets holes where elements are deleted (its size
// still counts them, as the element past the end is the next index); a
// sparse collection has the indexes it was given.
#include "vxlNotifyDescriptors.h"
#include "vxlObjectErrors.h"
#include "vxlObjectRecords.h"

#include <climits>

namespace {

// Returns null with the reason in status, so callers pass status on as their own result. The
// element calls below go through here first, which lets them take a valid error handle and a
// collection type as given.
VxlInstance *collectionOf(VXLEnv *env, VXLError *error, const void *collection, int &status)
{
    // No message is recorded for a bad env or error handle, because the error handle may itself be
    // the invalid one. The status alone tells the caller.
    status = VXL_INVALID_HANDLE;
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error))
        return nullptr;
    VxlInstance *found = vxlHandle_as<VxlInstance>(collection);
    if (!found) {
        status = vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
        return nullptr;
    }
    // An instance of a plain object type is also a VxlInstance, so the handle check cannot tell it
    // from a collection. The type definition decides.
    if (!found->def->collection()) {
        status = vxlError_set(error, VXL_ERR_NOT_A_COLLECTION, found->def->fullName().c_str());
        return nullptr;
    }
    status = VXL_SUCCESS;
    return found;
}

// The index one past the last element (0 when empty).
int64_t end(const VxlInstance &c)
{
    // The index is widened before one is added. A last index of INT32_MAX then gives 2147483648
    // and does not overflow, and VXLCollAppend relies on seeing that value.
    return c.elements.empty() ? 0 : static_cast<int64_t>(c.elements.rbegin()->first) + 1;
}

// With elements at 0, 1 and 4, a nested table gives 5, holes included, while a sparse collection
// gives 3. For a dense VARRAY both ways of counting agree.
int32_t collSize(const VxlInstance &c)
{
    return static_cast<int32_t>(c.def->kind == VxlTypeKind::table ? end(c)
                                                                   : static_cast<int64_t>(c.elements.size()));
}

// Sets or adds one element, for both VXLCollAssignElem and VXLCollAppend. An index equal to the
// current end adds an element, and a lower one overwrites an element or fills a hole.
int assignAt(VXLError *error, VxlInstance &c, int32_t index, const void *element,
             const void *elementIndicator)
{
    const VxlTypeDef &def = *c.def;
    // A sparse collection takes whatever index it is given, negative ones too, so the range check
    // covers only the other two kinds.
    if (def.kind != VxlTypeKind::itable) {
        int64_t past = end(c);
        // A VARRAY with limit 5 and 3 elements has past 3 and highest min(3, 4) = 3, so index 3
        // may be added. Once it holds 5, highest is min(5, 4) = 4 and only existing elements can
        // be replaced.
        int64_t highest = def.kind == VxlTypeKind::varray
                              ? std::min<int64_t>(past, static_cast<int64_t>(def.limit) - 1)
                              : std::min<int64_t>(past, INT32_MAX);
        if (index < 0 || index > highest)
            return vxlError_set(error, VXL_ERR_INDEX_OUTSIDE, index, 0, static_cast<int>(highest));
    }
    const int16_t *indicator = static_cast<const int16_t *>(elementIndicator);
    // Leaving out the indicator means the element is not null. A null element needs no value
    // pointer, but any other must have one.
    bool null = indicator && *indicator == -1;
    if (!null && !element)
        return vxlError_set(error, VXL_ERR_VALUE_NONE, def.element.declared.c_str());
    return vxlGuard(error, [&] {
        // try_emplace leaves an existing element alone, and added records whether this call
        // created the slot, which the failure path needs to know.
        auto [at, added] = c.elements.try_emplace(index);
        VxlSlot &slot = at->second;
        if (null) {
            vxlSlot_clear(slot);
            return VXL_SUCCESS;
        }
        // A slot made by this call is taken out again when the value cannot be assigned. Otherwise
        // a failed append would leave the collection one element longer.
        if (vxlSlot_assign(error, c, slot, def.element, element) != VXL_SUCCESS) {
            if (added)
                c.elements.erase(at);
            return VXL_ERROR;
        }
        slot.null = 0;
        return VXL_SUCCESS;
    });
}

} // namespace

// Notification lists are not VxlInstance collections and have their own size call. With a bad env
// or error handle the shortcut is skipped, and collectionOf then reports the invalid handle.
int VXLCollSize(VXLEnv *env, VXLError *error, const void *collection, int32_t *size)
{
    if (vxlNotifyList_is(collection) && vxlHandle_as<VXLEnv>(env) && vxlHandle_as<VXLError>(error))
        return vxlNotifyList_size(error, collection, size);
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, collection, status);
    if (!c)
        return status;
    if (!size)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "size");
    *size = collSize(*c);
    return VXL_SUCCESS;
}

// There is no error handle to report through, so 0 stands for "no upper limit" and also for a
// handle that is not a collection instance.
int VXLCollMax(VXLEnv *env, const void *collection)
{
    (void)env;
    const VxlInstance *c = vxlHandle_as<VxlInstance>(collection);
    return c && c->def->kind == VxlTypeKind::varray ? static_cast<int>(c->def->limit) : 0;
}

// An index without an element is not an error: the call succeeds with exists 0 and null pointers.
// Callers must test exists before they use element.
int VXLCollGetElem(VXLEnv *env, VXLError *error, const void *collection, int32_t index,
                   int *exists, void **element, void **elementIndicator)
{
    if (vxlNotifyList_is(collection) && vxlHandle_as<VXLEnv>(env) && vxlHandle_as<VXLError>(error))
        return vxlNotifyList_element(error, collection, index, exists, element, elementIndicator);
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, collection, status);
    if (!c)
        return status;
    if (!exists || !element)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !exists ? "exists" : "element");
    // A hole, a negative index and an index past the end all end up here as simply not found.
    auto found = c->elements.find(index);
    *exists = found != c->elements.end();
    if (!*exists) {
        *element = nullptr;
        if (elementIndicator)
            *elementIndicator = nullptr;
        return VXL_SUCCESS;
    }
    VxlSlot &slot = found->second;
    *element = vxlSlot_address(slot, c->def->element.typeCode);
    // An embedded instance has an indicator array of its own, which is handed out in place of the
    // slot's single null flag. Either way the pointer leads into the collection itself, so it must
    // not be used after the element is deleted or trimmed.
    if (elementIndicator)
        *elementIndicator = slot.instance ? static_cast<void *>(slot.instance->indicator.data())
                                          : static_cast<void *>(&slot.null);
    return VXL_SUCCESS;
}

int VXLCollAssignElem(VXLEnv *env, VXLError *error, int32_t index, const void *element,
                      const void *elementIndicator, void *collection)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, collection, status);
    if (!c)
        return status;
    return assignAt(error, *c, index, element, elementIndicator);
}

int VXLCollAppend(VXLEnv *env, VXLError *error, const void *element, const void *elementIndicator,
                  void *collection)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, collection, status);
    if (!c)
        return status;
    // The new element goes one past the highest index and never into a hole: with elements at 0, 1
    // and 4 it becomes 5. A full VARRAY is refused by the range check in assignAt.
    int64_t next = end(*c);
    // This must come before the cast to int32_t, which could not hold an end of 2147483648.
    if (next > INT32_MAX)
        return vxlError_set(error, VXL_ERR_INDEX_OUTSIDE, INT32_MAX, 0, INT32_MAX - 1);
    return assignAt(error, *c, static_cast<int32_t>(next), element, elementIndicator);
}

int VXLCollTrim(VXLEnv *env, VXLError *error, int32_t trimAmount, void *collection)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, collection, status);
    if (!c)
        return status;
    // The bound is the number of elements present, without holes, so for a nested table it can be
    // lower than what VXLCollSize gives.
    int32_t count = static_cast<int32_t>(c->elements.size());
    if (trimAmount < 0 || trimAmount > count)
        return vxlError_set(error, VXL_ERR_TRIM_TOO_MANY, trimAmount, count);
    // Each round looks up the last element afresh, so holes are stepped over: trimming 2 from
    // elements 0, 1 and 4 removes 4 and then 1, leaving only 0.
    for (int32_t i = 0; i < trimAmount; i++) {
        auto last = std::prev(c->elements.end());
        vxlSlot_clear(last->second);
        c->elements.erase(last);
    }
    return VXL_SUCCESS;
}

// Counts only the elements present: 3 for a nested table with elements at 0, 1 and 4, where
// VXLCollSize gives 5.
int VXLTableSize(VXLEnv *env, VXLError *error, const void *table, int32_t *size)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, table, status);
    if (!c)
        return status;
    if (!size)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "size");
    *size = static_cast<int32_t>(c->elements.size());
    return VXL_SUCCESS;
}

// The other elements keep their indexes, so deleting in the middle leaves a hole. Deleting the
// highest index moves the end down, and the next append may use that index again.
int VXLTableDelete(VXLEnv *env, VXLError *error, int32_t index, void *table)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, table, status);
    if (!c)
        return status;
    // A VARRAY has to stay dense from 0, and deleting by index could open a hole in it.
    // VXLCollTrim shortens one from the end instead.
    if (c->def->kind == VxlTypeKind::varray)
        return vxlError_set(error, VXL_ERR_VARRAY_DELETE, index);
    auto found = c->elements.find(index);
    if (found == c->elements.end())
        return vxlError_set(error, VXL_ERR_NO_SUCH_ELEMENT, index);
    vxlSlot_clear(found->second);
    c->elements.erase(found);
    return VXL_SUCCESS;
}

int VXLTableExists(VXLEnv *env, VXLError *error, const void *table, int32_t index, int *exists)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, table, status);
    if (!c)
        return status;
    if (!exists)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "exists");
    *exists = c->elements.count(index) != 0;
    return VXL_SUCCESS;
}

namespace {

// The first or last index there is.
int edgeIndex(VXLEnv *env, VXLError *error, const void *table, int32_t *index, bool last)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, table, status);
    if (!c)
        return status;
    if (!index)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "index");
    // An empty collection has no index to give, and this call has no exists output to say so, so
    // it is an error. VXLTableNext and VXLTablePrev report the end of the walk through exists.
    if (c->elements.empty())
        return vxlError_set(error, VXL_ERR_COLLECTION_EMPTY);
    *index = last ? c->elements.rbegin()->first : c->elements.begin()->first;
    return VXL_SUCCESS;
}

} // namespace

int VXLTableFirst(VXLEnv *env, VXLError *error, const void *table, int32_t *index)
{
    return edgeIndex(env, error, table, index, false);
}

int VXLTableLast(VXLEnv *env, VXLError *error, const void *table, int32_t *index)
{
    return edgeIndex(env, error, table, index, true);
}

// The starting index need not have an element, so a walk can go on after deleting the one it
// stands on. With elements at 0, 1 and 4, both 1 and 2 lead to 4. From 4, exists is 0 and
// nextIndex is left unchanged.
int VXLTableNext(VXLEnv *env, VXLError *error, int32_t index, const void *table,
                 int32_t *nextIndex, int *exists)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, table, status);
    if (!c)
        return status;
    if (!nextIndex || !exists)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !nextIndex ? "nextIndex" : "exists");
    auto next = c->elements.upper_bound(index);
    *exists = next != c->elements.end();
    if (*exists)
        *nextIndex = next->first;
    return VXL_SUCCESS;
}

int VXLTablePrev(VXLEnv *env, VXLError *error, int32_t index, const void *table,
                 int32_t *prevIndex, int *exists)
{
    int status = VXL_SUCCESS;
    VxlInstance *c = collectionOf(env, error, table, status);
    if (!c)
        return status;
    if (!prevIndex || !exists)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !prevIndex ? "prevIndex" : "exists");
    // lower_bound gives the first index not below the given one, so the element before it is the
    // nearest one lower. With elements at 0, 1 and 4, both 4 and 3 lead back to 1. From 0, or in
    // an empty collection, it is begin() and nothing precedes it.
    auto at = c->elements.lower_bound(index);
    *exists = at != c->elements.begin();
    if (*exists)
        *prevIndex = std::prev(at)->first;
    return VXL_SUCCESS;
}
