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

// Gives the block's working copy of an array bind, reading the caller's elements at the first use
// in the run. Later calls get the same copy, so reads see what earlier assignments put there, not
// the caller's buffers.
int VxlBlockRun::loadArray(uint32_t slot, BindArray *&array)
{
    array = &arrays_[slot];
    if (array->loaded)
        return VXL_SUCCESS;
    // A slot past the end of the binds counts as unbound, like an empty one; both fail here before
    // anything dereferences the bind.
    const VXLBind *bind = slot < stmt_.binds.size() ? stmt_.binds[slot] : nullptr;
    if (!bind)
        return vxlError_set(error(), VXL_ERR_NOT_ALL_BOUND);
    if (!bind->maxArrayLength)
        return vxlError_set(error(), VXL_ERR_NOT_AN_ARRAY);
    // The caller's count is capped at the maximum: 12 current elements under a maximum of 10 load
    // 10. A bind with a maximum must also carry a current-length pointer, as it is read here
    // without a test.
    uint32_t count = std::min(*bind->currentArrayLength, bind->maxArrayLength);
    array->values.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        VxlBlockValue value;
        if (readElement(*bind, i, value) != VXL_SUCCESS)
            return VXL_ERROR;
        array->values.push_back(std::move(value));
    }
    // Set only after every element was read, so a load that failed halfway does not pass for a
    // complete one.
    array->loaded = true;
    return VXL_SUCCESS;
}

// The name goes to the collection statement as its first parameter. Limit has no case of its own
// and takes the default, as would any kind not listed.
static const char *vxlBlockArray_methodOf(VxlBlockRef::Kind kind)
{
    switch (kind) {
    case VxlBlockRef::Kind::element: return "ELEMENT";
    case VxlBlockRef::Kind::count: return "COUNT";
    case VxlBlockRef::Kind::first: return "FIRST";
    case VxlBlockRef::Kind::last: return "LAST";
    case VxlBlockRef::Kind::next: return "NEXT";
    case VxlBlockRef::Kind::prior: return "PRIOR";
    case VxlBlockRef::Kind::exists: return "EXISTS";
    default: return "LIMIT";
    }
}

// Tells an object bind without a maximum array length from an array bind. An unbound slot is no
// collection, so callers go on to loadArray, which reports the missing bind.
bool VxlBlockRun::isCollection(uint32_t slot) const
{
    const VXLBind *bind = slot < stmt_.binds.size() ? stmt_.binds[slot] : nullptr;
    return bind && !bind->maxArrayLength && bind->buffers.dataType == VXL_TYPE_OBJECT;
}

// Runs one collection method through a statement kept in engines_, with method, collection, index
// and value as parameters 1 to 4. Arguments a method has no use for are bound as nulls. The bind
// itself is not changed: a method that alters the collection returns the altered one in out, and
// the caller has to assign it.
int VxlBlockRun::collectionCall(uint32_t slot, const char *method, const VxlBlockValue &index,
                                const VxlBlockValue &value, VxlBlockValue &out)
{
    VxlBlockValue collection;
    if (readBind(slot, collection) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlStatement &engine = engines_.collection(call_, work_);
    vxlBlockValue_bind(engine, 1, VxlBlockValue::ofText(method));
    vxlBlockValue_bind(engine, 2, collection);
    vxlBlockValue_bind(engine, 3, index);
    vxlBlockValue_bind(engine, 4, value);
    // The row result is not looked at; the status afterwards tells whether the call failed.
    engine.row();
    if (engine.status() != VXL_SUCCESS)
        return VXL_ERROR;
    out = vxlBlockValue_fromColumn(engine, 0);
    return VXL_SUCCESS;
}

// Evaluates the index first, then answers from the collection statement or from the loaded array.
// Where a method has no answer, out stays null and the call still succeeds; only reading an
// element outside the array is an error.
int VxlBlockRun::readArray(const VxlBlockRef &ref, VxlBlockValue &out)
{
    VxlBlockValue indexValue;
    if (ref.index && eval(*ref.index, indexValue) != VXL_SUCCESS)
        return VXL_ERROR;
    if (isCollection(ref.slot))
        return collectionCall(ref.slot, vxlBlockArray_methodOf(ref.kind), indexValue, {}, out);
    BindArray *array = nullptr;
    if (loadArray(ref.slot, array) != VXL_SUCCESS)
        return VXL_ERROR;
    int64_t count = static_cast<int64_t>(array->values.size());
    int64_t index = 0;
    if (ref.index && !vxlBlockValue_integer(indexValue, index))
        return vxlError_set(error(), VXL_ERR_VALUE, "an index must be a number");
    out = VxlBlockValue{};
    switch (ref.kind) {
    case VxlBlockRef::Kind::element:
        // Indexes start at 1 while the vector starts at 0, hence the index - 1 below.
        if (index < 1 || index > count)
            return vxlError_set(error(), VXL_ERR_NO_DATA_FOUND);
        out = array->values[static_cast<size_t>(index - 1)];
        break;
    case VxlBlockRef::Kind::count:
        out = VxlBlockValue::ofInteger(count);
        break;
    case VxlBlockRef::Kind::first:
    case VxlBlockRef::Kind::last:
        // An empty array has neither first nor last element, so both give null, while COUNT gives
        // 0.
        if (count)
            out = VxlBlockValue::ofInteger(ref.kind == VxlBlockRef::Kind::first ? 1 : count);
        break;
    case VxlBlockRef::Kind::next:
        if (index < count)
            out = VxlBlockValue::ofInteger(index < 1 ? 1 : index + 1);
        break;
    case VxlBlockRef::Kind::prior:
        // An index past the end steps back to the last element: with 3 elements, 9 gives 3, 3
        // gives 2 and 1 gives null. The test of count keeps an empty array from answering 0.
        if (index > 1 && count)
            out = VxlBlockValue::ofInteger(index > count ? count : index - 1);
        break;
    case VxlBlockRef::Kind::exists:
        out = VxlBlockValue::ofInteger(index >= 1 && index <= count);
        break;
    case VxlBlockRef::Kind::limit:
        out = VxlBlockValue::ofInteger(stmt_.binds[ref.slot]->maxArrayLength);
        break;
    default:
        break;
    }
    return VXL_SUCCESS;
}

// Changes one element of the working copy, or, for a collection, has SET build a changed
// collection and assigns that to the bind as a whole.
int VxlBlockRun::assignElement(const VxlBlockRef &ref, VxlBlockValue value)
{
    VxlBlockValue indexValue;
    if (eval(*ref.index, indexValue) != VXL_SUCCESS)
        return VXL_ERROR;
    if (isCollection(ref.slot)) {
        VxlBlockValue changed;
        if (collectionCall(ref.slot, "SET", indexValue, value, changed) != VXL_SUCCESS)
            return VXL_ERROR;
        // A reference to the entire bind, so that assign replaces the collection instead of coming
        // back here for an element.
        VxlBlockRef whole;
        whole.kind = VxlBlockRef::Kind::bind;
        whole.slot = ref.slot;
        return assign(whole, std::move(changed));
    }
    BindArray *array = nullptr;
    if (loadArray(ref.slot, array) != VXL_SUCCESS)
        return VXL_ERROR;
    int64_t index = 0;
    if (!vxlBlockValue_integer(indexValue, index))
        return vxlError_set(error(), VXL_ERR_VALUE, "an index must be a number");
    const VXLBind &bind = *stmt_.binds[ref.slot];
    // With a maximum of 10, index 65546 is still taken and 65547 fails. The sum is made in 64 bits
    // so that a large maximum cannot wrap it.
    if (index < 1 || index > int64_t{bind.maxArrayLength} + vxlBlockArrayBeyondMaximum)
        return vxlError_set(error(), VXL_ERR_ARRAY_INDEX, static_cast<long long>(index),
                            bind.maxArrayLength);
    // Writing past the end fills the gap with nulls: index 5 on 2 elements leaves 3 and 4 null and
    // makes the count 5.
    if (static_cast<size_t>(index) > array->values.size())
        array->values.resize(static_cast<size_t>(index));
    array->values[static_cast<size_t>(index - 1)] = std::move(value);
    array->written = true;
    return VXL_SUCCESS;
}

// Looks for growth past the bind's maximum without touching the caller's memory. writeArray makes
// no such test itself, so this one has to come first.
int VxlBlockRun::checkArrayFits(uint32_t slot, const BindArray &array)
{
    const VXLBind &bind = *stmt_.binds[slot];
    if (array.values.size() > bind.maxArrayLength)
        return vxlError_set(error(), VXL_ERR_ARRAY_INDEX,
                            static_cast<long long>(array.values.size()), bind.maxArrayLength);
    return VXL_SUCCESS;
}

// Copies the elements to the caller and sets the count last: if an element cannot be written, the
// caller's count keeps its old value, though earlier elements may already be replaced.
int VxlBlockRun::writeArray(uint32_t slot, const BindArray &array)
{
    const VXLBind &bind = *stmt_.binds[slot];
    for (size_t i = 0; i < array.values.size(); i++)
        if (writeValue(bind, array.values[i], static_cast<uint32_t>(i)) != VXL_SUCCESS)
            return VXL_ERROR;
    *bind.currentArrayLength = static_cast<uint32_t>(array.values.size());
    return VXL_SUCCESS;
}

// An array bind keeps its elements from 1 without gaps: it takes EXTEND,
// TRIM and DELETE of all its elements; a collection takes them as its type
// does.
int VxlBlockRun::collectionMethod(const VxlBlockStmt &s)
{
    // Stays null when the method was called without an argument, which the branches below rely on.
    VxlBlockValue argument;
    if (!s.exprs.empty() && eval(s.exprs[0], argument) != VXL_SUCCESS)
        return VXL_ERROR;
    uint32_t slot = s.target.slot;
    if (isCollection(slot)) {
        VxlBlockValue changed;
        if (collectionCall(slot, s.name.c_str(), argument, {}, changed) != VXL_SUCCESS)
            return VXL_ERROR;
        return assign(s.target, std::move(changed));
    }
    BindArray *array = nullptr;
    if (loadArray(slot, array) != VXL_SUCCESS)
        return VXL_ERROR;
    // EXTEND and TRIM without an argument, or with a null one, work on one element.
    int64_t number = 1;
    if (!argument.isNull() && !vxlBlockValue_integer(argument, number))
        return vxlError_set(error(), VXL_ERR_VALUE, "an index or count must be a number");
    size_t count = array->values.size();
    if (s.name == "DELETE") {
        // Deleting a single element would leave a gap, which an array bind cannot hold.
        if (!argument.isNull())
            return vxlError_set(error(), VXL_ERR_VALUE,
                                "an array bind deletes only all its elements");
        array->values.clear();
    } else if (s.name == "EXTEND") {
        // New elements are null: EXTEND(2) on 3 elements gives 5. The limit is the one
        // assignElement uses, so neither way of growing gets further than the other.
        if (number < 0 || static_cast<int64_t>(count) + number >
                              int64_t{stmt_.binds[slot]->maxArrayLength} + vxlBlockArrayBeyondMaximum)
            return vxlError_set(error(), VXL_ERR_ARRAY_INDEX, static_cast<long long>(count + number),
                                stmt_.binds[slot]->maxArrayLength);
        array->values.resize(count + static_cast<size_t>(number));
    } else {
        // Any name other than DELETE and EXTEND is handled as TRIM. TRIM(2) on 5 elements leaves
        // 3; trimming an empty array by one fails.
        if (number < 0 || number > static_cast<int64_t>(count))
            return vxlError_set(error(), VXL_ERR_VALUE, "a trim of more elements than the array holds");
        array->values.resize(count - static_cast<size_t>(number));
    }
    array->written = true;
    return VXL_SUCCESS;
}
