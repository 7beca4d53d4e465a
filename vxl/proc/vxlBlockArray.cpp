// vxlBlockArray.cpp - arrays bound to a block: a placeholder bound with a
// maximum array length is a collection indexed from 1, holding the
// caller's current elements when the block starts; the elements the block
// assigns (the highest index written sets the count) go back into the
// caller's buffers and count when it ends. While it runs the block's
// collection may grow past the bind's maximum: only handing it back fails
// then, where no handler of the block can take the error.
#include "vxlBlockErrors.h"
#include "vxlBlockRun.h"
#include "vxlStmt.h"
#include "vxlStmtErrors.h"

// How far past a bind's maximum a block's collection may grow before an
// assignment itself fails; it keeps a stray index from asking for memory
// without end.
static constexpr int64_t vxlBlockArrayBeyondMaximum = 65536;

int VxlBlockRun::loadArray(uint32_t slot, BindArray *&array)
{
    array = &arrays_[slot];
    if (array->loaded)
        return VXL_SUCCESS;
    const VXLBind *bind = slot < stmt_.binds.size() ? stmt_.binds[slot] : nullptr;
    if (!bind)
        return vxlError_set(error(), VXL_ERR_NOT_ALL_BOUND);
    if (!bind->maxArrayLength)
        return vxlError_set(error(), VXL_ERR_NOT_AN_ARRAY);
    uint32_t count = std::min(*bind->currentArrayLength, bind->maxArrayLength);
    array->values.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        VxlBlockValue value;
        if (readElement(*bind, i, value) != VXL_SUCCESS)
            return VXL_ERROR;
        array->values.push_back(std::move(value));
    }
    array->loaded = true;
    return VXL_SUCCESS;
}

int VxlBlockRun::readArray(const VxlBlockRef &ref, VxlBlockValue &out)
{
    BindArray *array = nullptr;
    if (loadArray(ref.slot, array) != VXL_SUCCESS)
        return VXL_ERROR;
    int64_t count = static_cast<int64_t>(array->values.size());
    int64_t index = 0;
    if (ref.index) {
        VxlBlockValue value;
        if (eval(*ref.index, value) != VXL_SUCCESS)
            return VXL_ERROR;
        if (!vxlBlockValue_integer(value, index))
            return vxlError_set(error(), VXL_ERR_VALUE, "an index must be a number");
    }
    out = VxlBlockValue{};
    switch (ref.kind) {
    case VxlBlockRef::Kind::element:
        if (index < 1 || index > count)
            return vxlError_set(error(), VXL_ERR_NO_DATA_FOUND);
        out = array->values[static_cast<size_t>(index - 1)];
        break;
    case VxlBlockRef::Kind::count:
        out = VxlBlockValue::ofInteger(count);
        break;
    case VxlBlockRef::Kind::first:
    case VxlBlockRef::Kind::last:
        if (count)
            out = VxlBlockValue::ofInteger(ref.kind == VxlBlockRef::Kind::first ? 1 : count);
        break;
    case VxlBlockRef::Kind::next:
        if (index < count)
            out = VxlBlockValue::ofInteger(index < 1 ? 1 : index + 1);
        break;
    case VxlBlockRef::Kind::prior:
        if (index > 1 && count)
            out = VxlBlockValue::ofInteger(index > count ? count : index - 1);
        break;
    default:
        break;
    }
    return VXL_SUCCESS;
}

int VxlBlockRun::assignElement(const VxlBlockRef &ref, VxlBlockValue value)
{
    BindArray *array = nullptr;
    if (loadArray(ref.slot, array) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlBlockValue indexValue;
    int64_t index = 0;
    if (eval(*ref.index, indexValue) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!vxlBlockValue_integer(indexValue, index))
        return vxlError_set(error(), VXL_ERR_VALUE, "an index must be a number");
    const VXLBind &bind = *stmt_.binds[ref.slot];
    if (index < 1 || index > int64_t{bind.maxArrayLength} + vxlBlockArrayBeyondMaximum)
        return vxlError_set(error(), VXL_ERR_ARRAY_INDEX, static_cast<long long>(index),
                            bind.maxArrayLength);
    if (static_cast<size_t>(index) > array->values.size())
        array->values.resize(static_cast<size_t>(index));
    array->values[static_cast<size_t>(index - 1)] = std::move(value);
    array->written = true;
    return VXL_SUCCESS;
}

int VxlBlockRun::checkArrayFits(uint32_t slot, const BindArray &array)
{
    const VXLBind &bind = *stmt_.binds[slot];
    if (array.values.size() > bind.maxArrayLength)
        return vxlError_set(error(), VXL_ERR_ARRAY_INDEX,
                            static_cast<long long>(array.values.size()), bind.maxArrayLength);
    return VXL_SUCCESS;
}

int VxlBlockRun::writeArray(uint32_t slot, const BindArray &array)
{
    const VXLBind &bind = *stmt_.binds[slot];
    for (size_t i = 0; i < array.values.size(); i++)
        if (writeValue(bind, array.values[i], static_cast<uint32_t>(i)) != VXL_SUCCESS)
            return VXL_ERROR;
    *bind.currentArrayLength = static_cast<uint32_t>(array.values.size());
    return VXL_SUCCESS;
}
