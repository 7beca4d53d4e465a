// vxlParam.cpp - parameter descriptors, lists of them, VXLParamGet.
#include "vxlParam.h"

#include "vxlDbErrors.h"
#include "vxlSessionHandles.h"
#include "vxlStmt.h"
#include "vxlTypeDescribe.h"

namespace {

// The cast is unchecked: this function is reached through paramKind, whose records are VXLParam.
int paramAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                 uint32_t *valueLength, VXLError *error)
{
    const auto *param = static_cast<const VXLParam *>(handle);
    switch (attribute) {
    case VXL_ATTR_APP_CONTEXT_NAMESPACE:
        return vxlAttr_getText(param->ns, value, valueLength);
    case VXL_ATTR_APP_CONTEXT_NAME:
        return vxlAttr_getText(param->name, value, valueLength);
    case VXL_ATTR_APP_CONTEXT_VALUE:
        return vxlAttr_getText(param->value, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int paramAttrSet(VxlHandle *handle, uint32_t attribute, const void *value,
                 uint32_t valueLength, VXLError *error)
{
    auto *param = static_cast<VXLParam *>(handle);
    constexpr uint32_t MAX_LENGTH = 4000;
    // Tested before the attribute is, so an overlong value for an unknown attribute reports its
    // length. A length of 4000 passes and 4001 does not.
    if (valueLength > MAX_LENGTH)
        return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, valueLength, attribute, MAX_LENGTH);
    switch (attribute) {
    case VXL_ATTR_APP_CONTEXT_NAMESPACE:
        return vxlAttr_setText(handle, param->ns, value, valueLength, error);
    case VXL_ATTR_APP_CONTEXT_NAME:
        return vxlAttr_setText(handle, param->name, value, valueLength, error);
    case VXL_ATTR_APP_CONTEXT_VALUE:
        return vxlAttr_setText(handle, param->value, value, valueLength, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Not registered: parameters are obtained, never allocated.
const VxlKind paramKind = vxlKindOf<VXLParam>(true, "parameter", paramAttrGet, paramAttrSet);

} // namespace

// The new block is complete before the old one is freed, so when memory runs out the session keeps
// its former list. Entries handed out from the old list end with it.
int vxlParam_replaceList(VXLSession *session, uint32_t count, VXLParam *&list, VXLError *error)
{
    // An empty list is kept as a null pointer, which vxlParam_count reads as 0.
    if (count == 0) {
        vxlParam_freeList(list);
        list = nullptr;
        return VXL_SUCCESS;
    }
    // One record more than the entries, for the list itself: a count of 3 makes 4 records, with
    // records[0] the list and records[1] to records[3] its entries.
    std::vector<void *> records(count + 1);
    if (vxlHandle_createArray(session->env, paramKind, count + 1, records.data()) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    auto *created = static_cast<VXLParam *>(records[0]);
    // The list holds plain pointers to its neighbours in the block; they are freed with the block,
    // not one by one.
    for (uint32_t i = 1; i <= count; i++)
        created->entries.push_back(static_cast<VXLParam *>(records[i]));
    vxlParam_freeList(list);
    list = created;
    return VXL_SUCCESS;
}

void vxlParam_freeList(VXLParam *list)
{
    // A list already gone with its environment is no longer live: skipped.
    void *first = list;
    // The free call works on a local copy of the pointer, so the caller's own pointer keeps its
    // old value and must be reset, as vxlParam_replaceList does.
    if (list)
        vxlHandle_freeArray(&first, VXL_DTYPE_PARAM);
}

uint32_t vxlParam_count(const VXLParam *list)
{
    return list ? static_cast<uint32_t>(list->entries.size()) : 0;
}

// Serves three kinds of owner, chosen by handleType: a statement, an error with batch errors, or a
// list. The error handle is checked first because the later failures are recorded on it. What
// comes back in param is the owner's own pointer for batch errors and context entries, not a copy.
int VXLParamGet(const void *handle, uint32_t handleType, VXLError *error, void **param,
                uint32_t position)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    if (handleType == VXL_HTYPE_STMT) {
        VXLStmt *stmt = vxlHandle_as<VXLStmt>(handle);
        if (!stmt)
            return VXL_INVALID_HANDLE;
        if (!param)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "param");
        return vxlGuard(error, [&] { return vxlStmt_paramGet(stmt, error, param, position); });
    }
    if (handleType == VXL_HTYPE_ERROR) {
        // Batch errors count from 0.
        auto *owner = vxlHandle_as<VXLError>(handle);
        if (!owner)
            return VXL_INVALID_HANDLE;
        if (!param)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "param");
        // With two batch errors positions 0 and 1 are valid and 2 is refused; an empty batch
        // refuses every position.
        if (position >= owner->batch.size())
            return vxlError_set(error, VXL_ERR_INVALID_POSITION, position,
                                static_cast<uint32_t>(owner->batch.size()));
        *param = owner->batch[position];
        return VXL_SUCCESS;
    }
    if (handleType != VXL_DTYPE_PARAM)
        return vxlError_set(error, VXL_ERR_INVALID_TYPE, handleType, "list");
    // Only lists are read here; a column's descriptor is a parameter too.
    const VXLParam *list = vxlHandle_as<VXLParam>(handle);
    if (!list)
        return VXL_INVALID_HANDLE;
    if (!param)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "param");
    // Records of one type can have different kinds, so the kind's address tells the context lists
    // made here from other lists, which have their own reader.
    if (list->kind != &paramKind)
        return vxlTypeDescribe_listEntry(list, error, param, position);
    uint32_t count = vxlParam_count(list);
    // List positions count from 1: with 3 entries, position 3 reads entries[2]. Zero must be
    // refused here, since position - 1 would wrap around. A context entry passed as a list has no
    // entries of its own, so its count is 0 and every position fails.
    if (position == 0 || position > count)
        return vxlError_set(error, VXL_ERR_INVALID_POSITION, position, count);
    *param = list->entries[position - 1];
    return VXL_SUCCESS;
}
