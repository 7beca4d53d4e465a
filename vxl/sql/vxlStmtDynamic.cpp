// vxlStmtDynamic.cpp - dynamic binds and defines: values through the
// caller's callbacks, piece after piece (vxlStmtDynamic.h).
#include "vxlStmtDynamic.h"

#include "vxlBindLob.h"
#include "vxlCharset.h"
#include "vxlDbErrors.h"
#include "vxlLob.h"
#include "vxlObjectBind.h"
#include "vxlReturningReread.h"
#include "vxlStmtErrors.h"
#include "vxlStmtValues.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// Types whose values are handed out as bytes, and so can come in pieces.
bool inPieces(uint16_t type)
{
    // Types left out here are delivered in one call, and on input may keep the size they were
    // bound with.
    return type == VXL_TYPE_VARCHAR || type == VXL_TYPE_CHAR || type == VXL_TYPE_LONG ||
           type == VXL_TYPE_RAW || type == VXL_TYPE_LONG_RAW;
}

bool isTextType(uint16_t type)
{
    return type == VXL_TYPE_VARCHAR || type == VXL_TYPE_CHAR || type == VXL_TYPE_LONG;
}

// Form 2 selects the national character set of the environment; other forms use the ordinary one.
uint16_t charsetFor(const VxlBuffers &as, VXLEnv *env)
{
    return as.charsetForm == 2 ? env->ncharsetId : env->charsetId;
}

// The slot a handle-valued element's buffers read: a callback hands out an
// instance or a LOB locator itself, or a slot holding one. `held` keeps a
// handle handed out itself while the slot is used.
void *handedOutSlot(uint16_t type, void *buffer, void *&held)
{
    if (type == VXL_TYPE_OBJECT)
        return vxlObjectBind_handedOutSlot(buffer, held);
    // The result may point at the caller's own `held`, so that variable has to outlive the use of
    // the slot. A non-null `held` also tells the caller that the slot is the size of a pointer.
    if (vxlBindLob_isLobType(type) && vxlHandle_as<VXLLobLocator>(buffer)) {
        held = buffer;
        return &held;
    }
    return buffer;
}

// The whole value a column gives a text or bytes element of type `as`,
// converted as a define of that type converts it (without CHAR's blanks).
template <class Row>
int valueBytes(const Row &row, int column, VxlStoredForm form, const VxlBuffers &as,
               std::string &value, VXLEnv *env, VXLError *error, int32_t *warning)
{
    // Works by estimate and trim: reserve an upper bound, let the ordinary define convert into it
    // as a single element, then cut the string to the length reported.
    size_t size = 0;
    if (row.type(column) == SQLITE_BLOB)
    {
        // Only the size matters here; the bytes are read again by the define below.
        row.blob(column, size);
        // as text: two hexadecimal digits a byte; a JSON document's text
        // takes at most 8 bytes for one stored ("false," for its tag)
        if (isTextType(as.dataType))
            size *= form == VxlStoredForm::json ? 8 : 2;
    } else
        size = row.textView(column).size();
    // Room for the value in any character set, and for a number's full
    // decimal text where the engine wrote an exponent.
    constexpr size_t NUMBER_TEXT = 200;
    // A 100-byte blob as text counts 200 digits, so 400 bytes are reserved in UTF-8 and 1000 in
    // another character set (200 * 4 + 200).
    if (isTextType(as.dataType))
        size = (charsetFor(as, env) == VXL_CHARSET_UTF8 ? size : size * 4) + NUMBER_TEXT;
    value.resize(size);
    int16_t indicator = 0;
    uint32_t length = 0;
    uint16_t code = 0;
    // VARCHAR stands in for CHAR because blank padding would fill the whole estimated buffer and
    // be delivered as part of the value.
    uint16_t type = as.dataType == VXL_TYPE_CHAR ? VXL_TYPE_VARCHAR : as.dataType;
    // The indicator and code are local: deliver() handles null before calling this, and reports to
    // the caller's own fields itself.
    VxlBuffers whole{value.data(), static_cast<int64_t>(size), type, &indicator, nullptr, &length,
                     &code, as.charsetForm, 0};
    if (vxlStmtValues_define(row, column, form, whole, 0, env, error, warning) != VXL_SUCCESS)
        return VXL_ERROR;
    value.resize(length);
    return VXL_SUCCESS;
}

// Where a piece goes, as a callback hands it out.
struct Piece {
    void *buffer = nullptr;
    // Read as the room in the buffer, then overwritten with the number of bytes placed there.
    uint32_t *length = nullptr;
    uint8_t piece = VXL_PIECE_ONE;
    // Untyped because an object's define stores an indicator structure here, while other types use
    // a 16-bit number.
    void *indicator = nullptr;
    uint16_t *code = nullptr;

    int16_t *indicator16() const { return static_cast<int16_t *>(indicator); }
};

// Delivers column `column` of a row through `handOut`, which asks the
// callback of placeholder or column `number` where the next piece goes.
template <class Row, class HandOut>
int deliver(const Row &row, int column, VxlStoredForm form, const VxlBuffers &as,
            uint32_t number, HandOut &&handOut, VXLEnv *env, VXLError *error, int32_t *warning)
{
    // The first request always goes out as VXL_PIECE_ONE, even for a null, since only the callback
    // knows where indicator, length and code live.
    Piece to;
    int32_t result = handOut(to);
    if (result != VXL_CONTINUE)
        return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, number, result);
    // Tested before the buffer check below, so a callback may hand out no buffer for a null.
    // Without an indicator the null is reported as warning 1405, and in the code field if there is
    // one.
    if (row.type(column) == SQLITE_NULL) {
        if (to.indicator)
            *to.indicator16() = -1;
        else
            *warning = 1405;
        if (to.length)
            *to.length = 0;
        if (to.code)
            *to.code = to.indicator ? 0 : 1405;
        return VXL_SUCCESS;
    }
    if (!to.buffer || !to.length)
        return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, number, result);
    if (as.dataType == VXL_TYPE_OBJECT) {
        // An instance of the bind's type receives the value; an empty slot
        // gets a new one, whose indicator structure lands in to.indicator.
        void *held = nullptr;
        VxlBuffers element{handedOutSlot(as.dataType, to.buffer, held), sizeof(void *),
                           as.dataType, nullptr, nullptr, to.length, to.code, as.charsetForm, 0};
        element.objectType = as.objectType;
        element.objectIndicators = &to.indicator;
        return vxlStmtValues_define(row, column, form, element, 0, env, error, warning);
    }
    if (!inPieces(as.dataType)) {
        void *held = nullptr;
        void *slot = handedOutSlot(as.dataType, to.buffer, held);
        // When the callback gives a plain buffer, its length field must already hold that buffer's
        // size; when it gives a locator itself, the size is that of the pointer.
        VxlBuffers element{slot, held ? static_cast<int64_t>(sizeof held) : *to.length,
                           as.dataType, to.indicator16(), nullptr, to.length, to.code,
                           as.charsetForm, 0};
        return vxlStmtValues_define(row, column, form, element, 0, env, error, warning);
    }
    std::string value;
    if (valueBytes(row, column, form, as, value, env, error, warning) != VXL_SUCCESS)
        return VXL_ERROR;
    // A 10-byte value given 4 bytes of room each time and no code field goes out as 4, 4 and 2
    // bytes. With a code field, the first piece that does not fit ends the delivery as a
    // truncation instead.
    for (size_t done = 0;;) {
        size_t room = *to.length;
        size_t count = std::min(room, value.size() - done);
        bool cut = done + count < value.size() && to.code;
        // Applies to truncation only. Pieces that will be continued may split a character, as the
        // caller joins them again.
        if (cut && isTextType(as.dataType)) // a cut text ends at a character boundary
            count = vxlCharset_fit(*vxlCharset_byId(charsetFor(as, env)), value.data() + done,
                                   value.size() - done, room);
        if (count)
            std::memcpy(to.buffer, value.data() + done, count);
        *to.length = static_cast<uint32_t>(count);
        done += count;
        if (cut) {
            *to.code = 1406;
            // The indicator tells the full length when 16 bits can hold it: 300 for a value of 300
            // bytes cut to 100, but -2 for one of 40000.
            if (to.indicator)
                *to.indicator16() = value.size() < 32768 ? static_cast<int16_t>(value.size()) : -2;
            *warning = 1406;
            return VXL_SUCCESS;
        }
        // An empty value leaves here on the first pass, with length 0.
        if (done == value.size())
            break;
        if (count == 0) // no room was given: the value would never end
            return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, number, result);
        // Cleared so that a callback which fails to set a field is not taken to mean the previous
        // piece's buffer or length again.
        to = Piece{};
        to.piece = VXL_PIECE_NEXT;
        if ((result = handOut(to)) != VXL_CONTINUE)
            return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, number, result);
        if (!to.buffer || !to.length)
            return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, number, result);
    }
    // Written through the pointers of the last piece, so with several pieces the indicator and
    // code given for earlier ones are not filled in here.
    if (to.indicator)
        *to.indicator16() = 0;
    if (to.code)
        *to.code = 0;
    return VXL_SUCCESS;
}

// Delivers the returned rows of one INTO placeholder.
int deliverReturned(const std::vector<VxlRowCopy> &rows, int column, VXLBind &bind,
                    uint32_t iteration, VXLEnv *env, VXLError *error, int32_t *warning)
{
    constexpr VxlStoredForm form = VxlStoredForm::text; // an expression's value as it is
    // Set before any callback runs, since the callbacks receive this bind.
    bind.rowsReturned = static_cast<uint32_t>(rows.size());
    // Without an out callback the bind's own buffers are used; further rows are dropped, and no
    // row at all reads as a null.
    if (!bind.out) { // an element per iteration: its first row
        if (rows.empty()) {
            if (bind.buffers.indicators)
                bind.buffers.indicators[iteration] = -1;
            return VXL_SUCCESS;
        }
        return vxlStmtValues_define(rows.front(), column, form, bind.buffers, iteration, env,
                                    error, warning);
    }
    // The callback is asked anew for each row, with the row's number as index. An error ends the
    // loop, but rows already delivered stay with the caller.
    for (uint32_t index = 0; index < rows.size(); index++) {
        auto handOut = [&](Piece &to) {
            return bind.out(bind.outContext, &bind, iteration, index, &to.buffer, &to.length,
                            &to.piece, &to.indicator, &to.code);
        };
        if (deliver(rows[index], column, form, bind.buffers, bind.position, handOut, env, error,
                    warning) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

} // namespace

// The engine's row memory lasts only until its next step, so everything a later define could ask
// for is copied out here.
VxlRowCopy::VxlRowCopy(const VxlStatement &engine)
{
    cells_.reserve(static_cast<size_t>(engine.columns()));
    for (int column = 0; column < engine.columns(); column++) {
        // Braces evaluate left to right, so the type is read first, before fetching the text can
        // convert a number in place.
        Cell cell{engine.type(column), engine.integer(column), engine.real(column), {}};
        if (cell.type == SQLITE_BLOB) {
            size_t size = 0;
            const void *data = engine.blob(column, size);
            cell.bytes.assign(static_cast<const char *>(data), size);
        } else if (cell.type != SQLITE_NULL) {
            // Numbers keep their text next to their integer and real values, so they can be
            // delivered as text too.
            cell.bytes = engine.textView(column);
        }
        cells_.push_back(std::move(cell));
    }
}

const void *VxlRowCopy::blob(int column, size_t &size) const
{
    // The column is not range checked, and the pointer returned is good only as long as this copy.
    const std::string &bytes = cells_[static_cast<size_t>(column)].bytes;
    size = bytes.size();
    return bytes.data();
}

int vxlStmtDynamic_bind(VxlStatement &engine, int slot, VXLBind &bind, uint32_t iteration,
                        VXLEnv *env, VXLError *error)
{
    if (!bind.in)
        return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, bind.position, 0);
    void *buffer = nullptr;
    uint32_t length = 0;
    void *indicator = nullptr;
    std::string pieces; // of a value given in several
    bool several = false;
    // The callback may change `piece`, so `asked` remembers the request. Answering ONE to the
    // first request gives the whole value; any other answer starts a collection that asks for NEXT
    // until LAST or ONE comes back.
    for (uint8_t piece = VXL_PIECE_ONE;; piece = VXL_PIECE_NEXT) {
        uint8_t asked = piece;
        int32_t result = bind.in(bind.inContext, &bind, iteration, 0, &buffer, &length, &piece,
                                 &indicator);
        if (result != VXL_CONTINUE)
            return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, bind.position, result);
        if (length && !buffer)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "buffer");
        // A value given whole is used from the caller's buffer, without a copy into `pieces`.
        if (asked == VXL_PIECE_ONE && piece == VXL_PIECE_ONE)
            break;
        several = true;
        pieces.append(static_cast<const char *>(buffer), length);
        if (piece == VXL_PIECE_LAST || piece == VXL_PIECE_ONE)
            break;
    }
    // The indicator seen is the one left by the last call, so a value given in pieces can still
    // turn out null, and its collected bytes are then ignored.
    const auto *nullness = static_cast<const int16_t *>(indicator);
    if (nullness && *nullness == -1) {
        engine.bindNull(slot);
        return engine.status();
    }
    void *data = several ? pieces.data() : buffer;
    int64_t size = several ? static_cast<int64_t>(pieces.size()) : length;
    // For a type that cannot come in pieces, the callback's length counts only if the size given
    // at bind time is not a supported one.
    const VxlBuffers &as = bind.buffers;
    // A fixed-size value keeps the size it was bound with.
    int64_t valueSize = inPieces(as.dataType) || !vxlStmtValues_supported(as.dataType, as.valueSize)
                            ? size
                            : as.valueSize;
    VxlBuffers value{data, valueSize, as.dataType, nullptr, nullptr, nullptr, nullptr,
                     as.charsetForm, as.maxDataSize};
    void *held = nullptr;
    value.value = handedOutSlot(as.dataType, data, held);
    // The slot now holds a handle, so the size must be that of a pointer, not the length the
    // callback reported.
    if (held)
        value.valueSize = sizeof held;
    value.objectType = as.objectType;
    return vxlStmtValues_bind(engine, slot, value, 0, env, error);
}

int vxlStmtDynamic_define(const VxlStatement &engine, int column, VxlStoredForm form,
                          VXLDefine &define, uint32_t index, VXLEnv *env, VXLError *error,
                          int32_t *warning)
{
    if (!define.callback)
        return vxlError_set(error, VXL_ERR_CALLBACK_FAILED, define.position, 0);
    // Adapts the define's callback to what deliver() expects; deliverReturned does the same for a
    // bind, so both share one set of rules for pieces and nulls.
    auto handOut = [&](Piece &to) {
        return define.callback(define.context, &define, index, &to.buffer, &to.length, &to.piece,
                               &to.indicator, &to.code);
    };
    return deliver(engine, column, form, define.buffers, define.position, handOut, env, error,
                   warning);
}

int vxlStmtDynamic_returning(VxlStatement &engine, VxlStatement *reread, VXLStmt &stmt,
                             uint32_t iteration, VXLError *error, int32_t *warning)
{
    const std::vector<uint32_t> &into = stmt.entry->translation.returningInto;
    // With a reread the engine gives one column more than the values returned: 3 columns then
    // match 2 INTO placeholders.
    size_t columns = static_cast<size_t>(engine.columns()) - (reread ? 1 : 0);
    if (columns != into.size())
        return columns > into.size() ? vxlError_set(error, VXL_ERR_TOO_MANY_VALUES)
                                     : vxlError_set(error, VXL_ERR_NOT_ENOUGH_VALUES);
    // Rows are collected before delivery because the loop below goes placeholder by placeholder
    // and so passes over all of them once for each.
    std::vector<VxlRowCopy> rows;
    if (reread) {
        if (vxlReturningReread_rows(engine, *reread, stmt.entry->translation.returningRowidSlot, error,
                                    [&](VxlStatement &row) { rows.emplace_back(row); }) != VXL_SUCCESS)
            return VXL_ERROR;
    } else {
        while (engine.row())
            rows.emplace_back(engine);
        // row() also ends the loop on a failure, so the status decides whether the rows are
        // complete.
        if (engine.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    for (size_t j = 0; j < into.size(); j++) {
        // Placeholder positions count from 1: if `into` holds 3 and 4, column 0 goes to binds[2]
        // and column 1 to binds[3].
        VXLBind *bind = stmt.binds[into[j] - 1]; // bound: the execute checked
        if (deliverReturned(rows, static_cast<int>(j), *bind, iteration, stmt.env, error,
                            warning) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

int VXLBindDynamic(VXLBind *bind, VXLError *error, void *inContext, VXLBindInCallback inCallback,
                   void *outContext, VXLBindOutCallback outCallback)
{
    VXLBind *record = vxlHandle_as<VXLBind>(bind);
    // The error handle is checked before anything else is reported, since later failures are
    // written into it.
    if (!vxlHandle_as<VXLError>(error) || !record)
        return VXL_INVALID_HANDLE;
    if (!record->dynamic)
        return vxlError_set(error, VXL_ERR_NOT_DYNAMIC, "bind", record->position);
    // Callbacks are only stored here. A null `in` fails once a value is needed, while a null `out`
    // makes returned rows go to the bind's own buffers.
    record->in = inCallback;
    record->inContext = inContext;
    record->out = outCallback;
    record->outContext = outContext;
    return VXL_SUCCESS;
}

int VXLDefineDynamic(VXLDefine *define, VXLError *error, void *context, VXLDefineCallback callback)
{
    VXLDefine *record = vxlHandle_as<VXLDefine>(define);
    if (!vxlHandle_as<VXLError>(error) || !record)
        return VXL_INVALID_HANDLE;
    if (!record->dynamic)
        return vxlError_set(error, VXL_ERR_NOT_DYNAMIC, "define", record->position);
    // Replaces the callback set before; a null one is accepted here and fails in
    // vxlStmtDynamic_define when a value is delivered.
    record->callback = callback;
    record->context = context;
    return VXL_SUCCESS;
}
