// vxlBind.cpp - binds by position and name, defines by position, and the
// placeholders of a statement (VXLStmtGetBindInfo). A bind or define only
// records the caller's buffers; values move at execute and fetch.
#include "vxlStmt.h"

#include "vxlBlock.h"
#include "vxlSessionHandles.h"
#include "vxlStmtCursor.h"
#include "vxlStmtErrors.h"
#include "vxlStmtValues.h"

#include <algorithm>

namespace {

// Reached through bindKind, which pairs this function with VXLBind, so the cast below relies on
// the two staying together. The reading type given to vxlAttr_getScalar is the width the caller's
// value is written in; changing it changes what callers must pass.
int bindAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
                VXLError *error)
{
    const auto *bind = static_cast<const VXLBind *>(handle);
    switch (attribute) {
    case VXL_ATTR_CHARSET_FORM:
        return vxlAttr_getScalar<uint8_t>(bind->buffers.charsetForm, value, valueLength);
    case VXL_ATTR_MAXDATA_SIZE:
        return vxlAttr_getScalar<uint32_t>(bind->buffers.maxDataSize, value, valueLength);
    case VXL_ATTR_ROWS_RETURNED:
        return vxlAttr_getScalar<uint32_t>(bind->rowsReturned, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Shared by binds and defines. The value is read into a local and checked before it reaches
// `form`, so a refused one leaves the handle as it was: a form of 1 stays 1 after an attempt to
// set 3, which gives VXL_ERR_INVALID_MODE.
int setForm(VxlHandle *handle, uint32_t attribute, uint8_t &form, const void *value,
            uint32_t valueLength, VXLError *error)
{
    uint8_t given = 0;
    if (vxlAttr_setScalar(handle, attribute, given, value, valueLength, error) != VXL_SUCCESS)
        return VXL_ERROR;
    if (given != 1 && given != 2)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, given);
    form = given;
    return VXL_SUCCESS;
}

int bindAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
                VXLError *error)
{
    auto *bind = static_cast<VXLBind *>(handle);
    switch (attribute) {
    case VXL_ATTR_CHARSET_FORM:
        return setForm(handle, attribute, bind->buffers.charsetForm, value, valueLength, error);
    case VXL_ATTR_MAXDATA_SIZE:
        return vxlAttr_setScalar(handle, attribute, bind->buffers.maxDataSize, value, valueLength,
                                 error);
    // A known attribute that can be read but not set; it gets its own case so that the caller
    // hears of a read-only attribute rather than of an unknown one.
    case VXL_ATTR_ROWS_RETURNED:
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Defines have no VXL_ATTR_MAXDATA_SIZE or VXL_ATTR_ROWS_RETURNED: asking for either ends in
// vxlAttr_invalid, though a bind answers both.
int defineAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                  uint32_t *valueLength, VXLError *error)
{
    const auto *define = static_cast<const VXLDefine *>(handle);
    if (attribute == VXL_ATTR_CHARSET_FORM)
        return vxlAttr_getScalar<uint8_t>(define->buffers.charsetForm, value, valueLength);
    if (attribute == VXL_ATTR_LOBPREFETCH_LENGTH)
        return vxlAttr_getScalar<uint8_t>(define->buffers.lobPrefetchLength, value, valueLength);
    return vxlAttr_invalid(handle, attribute, error);
}

int defineAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
                  VXLError *error)
{
    auto *define = static_cast<VXLDefine *>(handle);
    if (attribute == VXL_ATTR_CHARSET_FORM)
        return setForm(handle, attribute, define->buffers.charsetForm, value, valueLength, error);
    if (attribute == VXL_ATTR_LOBPREFETCH_LENGTH)
        return vxlAttr_setScalar(handle, attribute, define->buffers.lobPrefetchLength, value, valueLength,
                                 error);
    return vxlAttr_invalid(handle, attribute, error);
}

// The kinds are handed to slot when it makes a record, and they carry the attribute functions with
// the type. A handle made with the wrong kind would be cast to the wrong struct in those
// functions.
const VxlKind bindKind = vxlKindOf<VXLBind>(false, "bind", bindAttrGet, bindAttrSet);
const VxlKind defineKind = vxlKindOf<VXLDefine>(false, "define", defineAttrGet, defineAttrSet);

// Checks what every bind and define is given; a dynamic one (mode
// VXL_DATA_AT_EXEC, the same bit as VXL_DYNAMIC_FETCH) has no buffers.
int checkBuffers(VXLError *error, void *value, int64_t valueSize, uint16_t dataType,
                 uint32_t mode, const char *what)
{
    // Both modes are compared whole, not as bits, so any other bit set alongside VXL_DATA_AT_EXEC
    // is refused too. Defines pass this test with VXL_DYNAMIC_FETCH because it has the same value.
    if (mode != 0 && mode != VXL_DATA_AT_EXEC)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    if (!vxlStmtValues_supported(dataType, valueSize))
        return vxlError_set(error, VXL_ERR_DATA_TYPE, dataType, static_cast<long long>(valueSize),
                            what);
    // A null value is accepted when its size is 0, or when the mode is dynamic and no buffer is
    // expected yet. A null value with a size of 10 in mode 0 is refused here, before anything is
    // recorded.
    if (!value && valueSize && mode != VXL_DATA_AT_EXEC)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
    return VXL_SUCCESS;
}

// The record of slot `index` of a statement's list, made on first use.
template <class T>
int slot(VXLStmt *stmt, std::vector<T *> &list, uint32_t index, const VxlKind &kind,
         VXLError *error, T *&record)
{
    // Slots may be filled in any order, and the ones skipped stay null. Binding position 3 first
    // gives index 2, so the list grows to three entries with the first two null; whoever walks the
    // list must expect that.
    if (list.size() <= index)
        list.resize(index + 1, nullptr);
    // An existing record is used again, so binding or defining the same position twice gives the
    // same handle with new buffers, and a handle the caller kept from the first call stays the
    // current one.
    if (!list[index]) {
        if (vxlHandle_createOwned(stmt->env, kind, list[index]) != VXL_SUCCESS)
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    }
    record = list[index];
    return VXL_SUCCESS;
}

// The common body of the four bind calls. A non-null name decides the position and the one passed
// in is ignored; with a null name the position counts. Callers fill at most one of lengths16 and
// lengths32. All checks come before slot, so a refused call leaves an earlier bind of that
// position untouched.
int bind(VXLStmt *stmt, VXLBind **bindOut, VXLError *error, uint32_t position,
         const char *name, int32_t nameLength, void *value, int64_t valueSize,
         uint16_t dataType, void *indicator, uint16_t *lengths16, uint32_t *lengths32,
         uint16_t *returnCodes, uint32_t maxArrayLength, uint32_t *currentArrayLength,
         uint32_t mode)
{
    int checked = VXL_SUCCESS;
    VXLStmt *record = vxlStmt_checked(stmt, error, checked);
    if (!record)
        return checked;
    if (!bindOut)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "bind");
    // With an array the element count lives in the caller's variable, so the pointer to it is
    // required as soon as maxArrayLength is not 0.
    if (maxArrayLength && !currentArrayLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "currentArrayLength");
    if (checkBuffers(error, value, valueSize, dataType, mode, "a bind") != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlGuard(error, [&] {
        const VxlStmtText &text = record->entry->text;
        // The database takes no values into the definition of an object.
        if (text.type == VXL_STMT_CREATE || text.type == VXL_STMT_DROP ||
            text.type == VXL_STMT_ALTER)
            return vxlError_set(error, VXL_ERR_BIND_NAME);
        if (name) {
            // Checked before the cast to size_t, where a length of -1 would turn into a huge one.
            if (nameLength <= 0)
                return vxlError_set(error, VXL_ERR_BIND_NAME);
            // The name goes through the same key form the placeholders are compared by, so the
            // match is on keys and not on the spelling the caller gave.
            std::string key = vxlStmtText_key(name, static_cast<size_t>(nameLength));
            auto found = std::find_if(text.placeholders.begin(), text.placeholders.end(),
                                      [&](const VxlPlaceholder &p) { return p.key == key; });
            if (found == text.placeholders.end())
                return vxlError_set(error, VXL_ERR_BIND_NAME);
            position = found->position;
        } else if (position == 0 || position > text.distinct) {
            // Positions run from 1 to text.distinct: with two distinct placeholders, 0 and 3 both
            // end here. Keeping 0 out also matters for the index below, since position - 1 is
            // unsigned and would wrap round.
            return vxlError_set(error, VXL_ERR_BIND_NAME);
        }
        // Arrays bind only to procedural blocks, whose elements they are.
        if (maxArrayLength && !vxlBlock_is(text.type))
            return vxlError_set(error, VXL_ERR_NOT_SUPPORTED_YET, "an array bind of a statement that is no block");
        VXLBind *target = nullptr;
        if (slot(record, record->binds, position - 1, bindKind, error, target) != VXL_SUCCESS)
            return VXL_ERROR;
        target->position = position;
        // The character set form and the maximum data size are attributes set on the handle, not
        // arguments of this call. They are read from the old buffers and put into the new ones, so
        // a form of 2 set after the first bind is still 2 after binding the position again.
        target->buffers = VxlBuffers{value, valueSize, dataType, static_cast<int16_t *>(indicator),
                                     lengths16, lengths32, returnCodes, target->buffers.charsetForm,
                                     target->buffers.maxDataSize};
        target->maxArrayLength = maxArrayLength;
        // A count pointer given without a maximum is dropped, and a plain bind after an array bind
        // of the same position clears the old pointer.
        target->currentArrayLength = maxArrayLength ? currentArrayLength : nullptr;
        target->dynamic = mode == VXL_DATA_AT_EXEC;
        *bindOut = target;
        return VXL_SUCCESS;
    });
}

// The common body of both define calls. Like bind, it checks everything before slot, so a refused
// call changes no earlier define.
int define(VXLStmt *stmt, VXLDefine **defineOut, VXLError *error, uint32_t position, void *value,
           int64_t valueSize, uint16_t dataType, void *indicator, uint16_t *lengths16,
           uint32_t *lengths32, uint16_t *returnCodes, uint32_t mode)
{
    int checked = VXL_SUCCESS;
    VXLStmt *record = vxlStmt_checked(stmt, error, checked);
    if (!record)
        return checked;
    if (!defineOut)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "define");
    // Positions start at 1; 0 would wrap round in position - 1 below.
    if (position == 0)
        return vxlError_set(error, VXL_ERR_NOT_IN_SELECT_LIST);
    if (checkBuffers(error, value, valueSize, dataType, mode, "a define") != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlGuard(error, [&] {
        // The select list can be checked only when the statement has its engine statement and is a
        // SELECT: with three visible columns, position 4 is refused. Otherwise the define is
        // recorded without an upper limit here.
        const VxlStatement *engine = record->entry->engine.get();
        if (engine && record->entry->text.type == VXL_STMT_SELECT &&
            position > vxlStmtCursor_visible(*record->entry, *engine))
            return vxlError_set(error, VXL_ERR_NOT_IN_SELECT_LIST);
        VXLDefine *target = nullptr;
        if (slot(record, record->defines, position - 1, defineKind, error, target) != VXL_SUCCESS)
            return VXL_ERROR;
        target->position = position;
        // The character set form set on the handle survives a new define of the position. The
        // maximum data size is 0, as defines have no attribute to set it.
        target->buffers = VxlBuffers{value, valueSize, dataType, static_cast<int16_t *>(indicator),
                                     lengths16, lengths32, returnCodes, target->buffers.charsetForm,
                                     0};
        target->dynamic = mode == VXL_DYNAMIC_FETCH;
        *defineOut = target;
        return VXL_SUCCESS;
    });
}

} // namespace

// The calls without a 2 take 16-bit lengths and a 32-bit value size, which widens to 64 bits on
// the way into bind. The null name selects binding by position.
int VXLBindByPos(VXLStmt *stmt, VXLBind **bindOut, VXLError *error, uint32_t position,
                 void *value, int32_t valueSize, uint16_t dataType, void *indicator,
                 uint16_t *actualLengths, uint16_t *returnCodes, uint32_t maxArrayLength,
                 uint32_t *currentArrayLength, uint32_t mode)
{
    return bind(stmt, bindOut, error, position, nullptr, 0, value, valueSize, dataType,
                indicator, actualLengths, nullptr, returnCodes, maxArrayLength,
                currentArrayLength, mode);
}

// The 32-bit lengths go into the other length argument; swapping the two would have the caller's
// array read and written at the wrong width.
int VXLBindByPos2(VXLStmt *stmt, VXLBind **bindOut, VXLError *error, uint32_t position,
                  void *value, int64_t valueSize, uint16_t dataType, void *indicator,
                  uint32_t *actualLengths, uint16_t *returnCodes, uint32_t maxArrayLength,
                  uint32_t *currentArrayLength, uint32_t mode)
{
    return bind(stmt, bindOut, error, position, nullptr, 0, value, valueSize, dataType,
                indicator, nullptr, actualLengths, returnCodes, maxArrayLength,
                currentArrayLength, mode);
}

int VXLBindByName(VXLStmt *stmt, VXLBind **bindOut, VXLError *error, const char *name,
                  int32_t nameLength, void *value, int32_t valueSize, uint16_t dataType,
                  void *indicator, uint16_t *actualLengths, uint16_t *returnCodes,
                  uint32_t maxArrayLength, uint32_t *currentArrayLength, uint32_t mode)
{
    // Without this, a null name would look to bind like a bind by position 0 and be reported as
    // VXL_ERR_BIND_NAME. It runs before bind has checked any handle, so the error handle is tested
    // first; if that fails, the call goes on to vxlStmt_checked in bind.
    if (!name && vxlHandle_as<VXLError>(error))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "name");
    return bind(stmt, bindOut, error, 0, name, nameLength, value, valueSize, dataType, indicator,
                actualLengths, nullptr, returnCodes, maxArrayLength, currentArrayLength, mode);
}

int VXLBindByName2(VXLStmt *stmt, VXLBind **bindOut, VXLError *error, const char *name,
                   int32_t nameLength, void *value, int64_t valueSize, uint16_t dataType,
                   void *indicator, uint32_t *actualLengths, uint16_t *returnCodes,
                   uint32_t maxArrayLength, uint32_t *currentArrayLength, uint32_t mode)
{
    if (!name && vxlHandle_as<VXLError>(error))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "name");
    return bind(stmt, bindOut, error, 0, name, nameLength, value, valueSize, dataType, indicator,
                nullptr, actualLengths, returnCodes, maxArrayLength, currentArrayLength, mode);
}

int VXLDefineByPos(VXLStmt *stmt, VXLDefine **defineOut, VXLError *error, uint32_t position,
                   void *value, int32_t valueSize, uint16_t dataType, void *indicator,
                   uint16_t *actualLengths, uint16_t *returnCodes, uint32_t mode)
{
    return define(stmt, defineOut, error, position, value, valueSize, dataType, indicator,
                  actualLengths, nullptr, returnCodes, mode);
}

int VXLDefineByPos2(VXLStmt *stmt, VXLDefine **defineOut, VXLError *error, uint32_t position,
                    void *value, int64_t valueSize, uint16_t dataType, void *indicator,
                    uint32_t *actualLengths, uint16_t *returnCodes, uint32_t mode)
{
    return define(stmt, defineOut, error, position, value, valueSize, dataType, indicator,
                  nullptr, actualLengths, returnCodes, mode);
}

// Lists the placeholders a page at a time, duplicates included, starting at the 1-based
// startPosition. The caller's arrays need room for `size` entries; indicatorNames,
// indicatorNameLengths and binds may be null.
int VXLStmtGetBindInfo(VXLStmt *stmt, VXLError *error, uint32_t size, uint32_t startPosition,
                       int32_t *found, char *names[], uint8_t nameLengths[],
                       char *indicatorNames[], uint8_t indicatorNameLengths[],
                       uint8_t duplicates[], VXLBind *binds[])
{
    int checked = VXL_SUCCESS;
    VXLStmt *record = vxlStmt_checked(stmt, error, checked);
    if (!record)
        return checked;
    if (!found || !names || !nameLengths || !duplicates)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "found, names, nameLengths or duplicates");
    const std::vector<VxlPlaceholder> &all = record->entry->text.placeholders;
    // Also the way out for a statement without placeholders, as any start is then past the end.
    // `found` and the arrays are not written.
    if (startPosition == 0 || startPosition > all.size())
        return VXL_NO_DATA;
    size_t first = startPosition - 1;
    // With five placeholders, a start of 4 and a size of 10, first is 3 and count is min(10, 2) =
    // 2.
    size_t count = std::min<size_t>(size, all.size() - first);
    for (size_t i = 0; i < count; i++) {
        const VxlPlaceholder &p = all[first + i];
        // The caller gets a pointer to the name the statement holds, not a copy: it must not be
        // changed or freed, and is to be read together with its length.
        names[i] = const_cast<char *>(p.name.data());
        // The length is reported in one byte, so a longer name is cut to 255 instead of wrapping:
        // 300 would otherwise come out as 44.
        nameLengths[i] = static_cast<uint8_t>(std::min<size_t>(p.name.size(), 255));
        if (indicatorNames)
            indicatorNames[i] = nullptr;
        if (indicatorNameLengths)
            indicatorNameLengths[i] = 0;
        duplicates[i] = p.duplicate;
        // Looked up by the placeholder's position, not by its place in this list, so placeholders
        // sharing a position report the same bind. A position past the end of binds, or one
        // skipped there, has not been bound and gives null.
        if (binds)
            binds[i] = p.position <= record->binds.size() ? record->binds[p.position - 1] : nullptr;
    }
    // The sign says whether placeholders remain. Of five with a size of 2, starts 1 and 3 give -2
    // and start 5 gives 1; the next start is the old one plus the absolute value. A size of 0
    // gives 0 in either case.
    bool more = first + count < all.size();
    *found = more ? -static_cast<int32_t>(count) : static_cast<int32_t>(count);
    return VXL_SUCCESS;
}
