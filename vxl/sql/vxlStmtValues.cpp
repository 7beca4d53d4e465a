// vxlStmtValues.cpp - bound elements to the engine, columns to defines.
#include "vxlStmtValues.h"
#include "vxlStmtRowid.h"
#include "vxlStmtValueText.h"

#include "vxlBindLob.h"
#include "vxlJsonBind.h"
#include "vxlObjectBind.h"
#include "vxlStmtDynamic.h"

#include "vxlCharset.h"
#include "vxlDbErrors.h"
#include "vxlNumber.h"
#include "vxlSqlType.h"
#include "vxlStmtErrors.h"
#include "vxlStored.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// The engine keeps text in UTF-8.
constexpr uint16_t ENGINE_CHARSET = VXL_CHARSET_UTF8;

// Character set form 2 selects the environment's national character set; any other form takes its
// ordinary one.
uint16_t charsetOf(const VxlBuffers &buffers, VXLEnv *env)
{
    return buffers.charsetForm == 2 ? env->ncharsetId : env->charsetId;
}

bool isText(uint16_t type)
{
    return type == VXL_TYPE_VARCHAR || type == VXL_TYPE_CHAR || type == VXL_TYPE_LONG;
}

bool isBytes(uint16_t type)
{
    return type == VXL_TYPE_RAW || type == VXL_TYPE_LONG_RAW;
}

bool isIntegerSize(int64_t size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// Widens with sign extension. Any size other than 1, 2 or 4 is read as 8 bytes, so the size must
// be one isIntegerSize accepts. memcpy is used because a caller's element need not be aligned for
// its type.
int64_t readSigned(const void *p, int64_t size)
{
    switch (size) {
    case 1: return *static_cast<const int8_t *>(p);
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, p, 4); return v; }
    default: { int64_t v; std::memcpy(&v, p, 8); return v; }
    }
}

uint64_t readUnsigned(const void *p, int64_t size)
{
    switch (size) {
    case 1: return *static_cast<const uint8_t *>(p);
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, p, 8); return v; }
    }
}

// Writes an integer into `size` bytes; false when it does not fit.
bool writeInteger(void *p, int64_t size, bool isSigned, int64_t value)
{
    if (!isSigned && value < 0)
        return false;
    int bits = static_cast<int>(size * 8);
    // An 8-byte target needs no range test, and the shifts by 64 bits it would take are undefined.
    // For 2 signed bytes the range is -32768 to 32767; for 2 unsigned bytes it is 0 to 65535.
    if (bits < 64) {
        int64_t low = isSigned ? -(int64_t{1} << (bits - 1)) : 0;
        int64_t high = isSigned ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
        if (value < low || value > high)
            return false;
    }
    std::memcpy(p, &value, static_cast<size_t>(size)); // little-endian machines
    return true;
}

// A number as the engine holds it, exactly: an integer when it is one that
// fits; a real when its digits survive one (up to 15 significant digits
// do, and the engine writes such a real into a NUMBER column as the same
// digits), so that it also compares as a number with expressions; else
// its stored decimal text, exact to the last of its 40 digits.
int bindNumber(VxlStatement &engine, int slot, const VxlDecimal &value, VXLError *error)
{
    constexpr int REAL_DIGITS = 15;
    int64_t integer = 0;
    // No digits means zero, and a decimal point at or after the last digit leaves no fraction. An
    // integer beyond int64 fails the conversion and goes on to the two forms below.
    bool integral = value.count == 0 || value.pointIndex >= value.count;
    if (integral && vxlDecimal_toInt64(&value, &integer) == VxlNumberStatus::ok) {
        engine.bind(slot, integer);
        return engine.status();
    }
    double real = 0;
    if (value.count <= REAL_DIGITS && vxlDecimal_toDouble(&value, &real) == VxlNumberStatus::ok) {
        engine.bind(slot, real);
        return engine.status();
    }
    // Reached with more than 15 digits, or when no double could be made. The value goes through
    // the database's own number encoding to get its stored text, which is bound without `lasting`
    // because the string ends with this function.
    VXLNumber number;
    vxlDecimal_encode(&value, number.bytes);
    std::string stored;
    if (vxlStored_numberToText(error, &number, stored) != VXL_SUCCESS)
        return VXL_ERROR;
    engine.bind(slot, std::string_view(stored));
    return engine.status();
}

// The number a column holds, from whatever the engine keeps (its engine
// type `kept`).
template <class Row>
VxlNumberStatus columnNumber(const Row &engine, int column, int kept, VxlDecimal &out)
{
    switch (kept) {
    case SQLITE_INTEGER:
        vxlDecimal_fromInt64(engine.integer(column), &out);
        return VxlNumberStatus::ok;
    case SQLITE_FLOAT:
        return vxlDecimal_fromDouble(engine.real(column), &out);
    // Text, and anything else that is neither integer nor real, is parsed after the blanks around
    // it are dropped: for " 12 " start is 1 and end is 2, leaving "12". A value that is empty or
    // all blanks is badText.
    default: {
        std::string_view text = engine.textView(column);
        size_t start = text.find_first_not_of(' ');
        size_t end = text.find_last_not_of(' ');
        if (start == std::string_view::npos)
            return VxlNumberStatus::badText;
        text = text.substr(start, end - start + 1);
        return vxlDecimal_parse(text.data(), text.size(), &out);
    }
    }
}

// Sets the indicator, length and return code of a defined element.
void finish(const VxlBuffers &b, uint32_t index, int16_t indicator, uint32_t length,
            uint16_t code)
{
    // The indicator and return code arrays are optional, and setLength copes with missing length
    // arrays, so callers need not test for any of them.
    if (b.indicators)
        b.indicators[index] = indicator;
    b.setLength(index, length);
    if (b.returnCodes)
        b.returnCodes[index] = code;
}

// Copies bytes into a defined element, cutting them to its size (1406).
void defineBytes(const VxlBuffers &b, uint32_t index, const void *data, size_t size,
                 bool pad, int32_t *warning)
{
    // Copies what fits and reports the outcome through finish. `pad` fills the rest of the element
    // with blanks, as a CHAR define needs, and the reported length then covers the blanks too.
    size_t room = static_cast<size_t>(b.valueSize);
    size_t copied = size < room ? size : room;
    // An empty value may come with a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (copied)
        std::memcpy(b.element(index), data, copied);
    if (size > room) {
        // On a cut the indicator carries the full size, or -2 when that does not fit 16 bits. 40
        // bytes into an element of 10 give indicator 40, length 10 and return code 1406.
        finish(b, index, size < 32768 ? static_cast<int16_t>(size) : -2,
               static_cast<uint32_t>(room), 1406);
        *warning = 1406;
        return;
    }
    if (pad && copied < room) {
        std::memset(static_cast<char *>(b.element(index)) + copied, ' ', room - copied);
        copied = room;
    }
    finish(b, index, 0, static_cast<uint32_t>(copied), 0);
}

} // namespace

uint32_t VxlBuffers::length(uint32_t index) const
{
    // The 32-bit array wins when both are set. With neither, an element counts as filling its
    // whole buffer.
    if (lengths32)
        return lengths32[index];
    if (lengths16)
        return lengths16[index];
    return static_cast<uint32_t>(valueSize);
}

void VxlBuffers::setLength(uint32_t index, uint32_t length) const
{
    if (lengths32)
        lengths32[index] = length;
    else if (lengths16)
        lengths16[index] = static_cast<uint16_t>(length);
}

bool vxlStmtValues_supported(uint16_t dataType, int64_t valueSize)
{
    // Checked first because the text and byte types below accept any other size, zero included.
    if (valueSize < 0)
        return false;
    if (isText(dataType) || isBytes(dataType))
        return true;
    // The element is a pointer to a descriptor or handle, not the value itself, so only the size
    // of a pointer will do.
    if (vxlBindLob_isLobType(dataType))
        return valueSize == sizeof(void *);
    switch (dataType) {
    case VXL_TYPE_INTEGER:
    case VXL_TYPE_UNSIGNED:
        return isIntegerSize(valueSize);
    case VXL_TYPE_FLOAT:
    case VXL_TYPE_DOUBLE:
    case VXL_TYPE_DB_FLOAT:
    case VXL_TYPE_DB_DOUBLE:
        return valueSize == 4 || valueSize == 8;
    case VXL_TYPE_NUMBER:
        return valueSize >= 1 && valueSize <= VXL_NUMBER_SIZE;
    case VXL_TYPE_BOOLEAN:
        return valueSize == 4;
    case VXL_TYPE_ROWID_DESC:
    case VXL_TYPE_JSON:
    case VXL_TYPE_OBJECT:
        return valueSize == sizeof(void *);
    case VXL_TYPE_CURSOR: // a statement handle a block opens a query into
        return valueSize == sizeof(VXLStmt *) || valueSize == 0;
    default:
        return vxlStmtTimeValues_handles(dataType) &&
               vxlStmtTimeValues_supported(dataType, valueSize);
    }
}

// Sends the types that have modules of their own to them first, then binds text, bytes and numbers
// here. The fixed-size reads further down trust b.valueSize, so type and size must already satisfy
// vxlStmtValues_supported.
int vxlStmtValues_bind(VxlStatement &engine, int slot, const VxlBuffers &b, uint32_t index,
                       VXLEnv *env, VXLError *error, bool lasting)
{
    // Objects leave before the null test below, so their indicators are left to
    // vxlObjectBind_bind.
    if (b.dataType == VXL_TYPE_OBJECT)
        return vxlObjectBind_bind(engine, slot, b, index, error);
    // Indicator -1 or a missing value buffer binds null. The steps after this one may therefore
    // rely on b.value being set.
    if ((b.indicators && b.indicators[index] == -1) || !b.value) {
        engine.bindNull(slot);
        return engine.status();
    }
    if (vxlBindLob_isLobType(b.dataType))
        return vxlBindLob_bind(engine, slot, b, index, error);
    const void *p = b.element(index);
    uint16_t type = b.dataType;
    if (vxlStmtTimeValues_handles(type))
        return vxlStmtTimeValues_bind(engine, slot, b, index, error);
    if (type == VXL_TYPE_ROWID_DESC)
        return vxlStmtRowid_bind(engine, slot, p, error);
    if (type == VXL_TYPE_JSON)
        return vxlJsonBind_bind(engine, slot, b, index, error);
    if (isText(type) || isBytes(type)) {
        // A length beyond the value's buffer, or beyond the maximum data
        // size the bind was given, is refused rather than cut.
        uint32_t length = b.length(index);
        // A maxDataSize of 0 sets no limit of its own. With a valueSize of 100 and a maxDataSize
        // of 40, a length of 41 is refused.
        int64_t most = b.maxDataSize && b.maxDataSize < b.valueSize ? b.maxDataSize : b.valueSize;
        if (length > most)
            return vxlError_set(error, VXL_ERR_BIND_TOO_LARGE, length,
                                static_cast<uint32_t>(std::min<int64_t>(most, UINT32_MAX)));
        if (length == 0) { // the database's empty text is null
            engine.bindNull(slot);
        } else if (isBytes(type)) {
            // `lasting` is passed on because p points straight into the bind's buffer; the same
            // holds for UTF-8 text below.
            engine.bindBlob(slot, p, length, lasting);
        } else {
            uint16_t from = charsetOf(b, env);
            if (from == ENGINE_CHARSET) {
                engine.bind(slot, std::string_view(static_cast<const char *>(p), length),
                            lasting);
            } else {
                // Leaves four output bytes for each input byte, the length of the longest UTF-8
                // character.
                std::string text(size_t{length} * 4, '\0');
                size_t written = 0;
                if (vxlCharset_convertText(error, ENGINE_CHARSET, text.data(), text.size(), from,
                                           p, length, &written) != VXL_SUCCESS)
                    return VXL_ERROR;
                // The converted text is a local string, so it is bound without `lasting` even when
                // the caller's buffers would stay put.
                engine.bind(slot, std::string_view(text.data(), written));
            }
        }
        return engine.status();
    }
    switch (type) {
    case VXL_TYPE_INTEGER:
    case VXL_TYPE_BOOLEAN:
        engine.bind(slot, readSigned(p, b.valueSize));
        break;
    case VXL_TYPE_UNSIGNED: {
        uint64_t value = readUnsigned(p, b.valueSize);
        // The engine's integers are signed 64-bit. A larger value goes through bindNumber:
        // 18446744073709551615 has 20 digits, too many for a real, and is bound as decimal text.
        if (value <= INT64_MAX) {
            engine.bind(slot, static_cast<int64_t>(value));
        } else {
            VxlDecimal number;
            vxlDecimal_fromUint64(value, &number);
            return bindNumber(engine, slot, number, error);
        }
        break;
    }
    case VXL_TYPE_FLOAT:
    case VXL_TYPE_DOUBLE:
    case VXL_TYPE_DB_FLOAT:
    case VXL_TYPE_DB_DOUBLE:
        // The width decides, not the type code. A float widens exactly, so 0.1 in 4 bytes is bound
        // as 0.10000000149011612, which a text define of a BINARY_FLOAT column can turn back into
        // "0.1".
        if (b.valueSize == 4) {
            float value;
            std::memcpy(&value, p, 4);
            engine.bind(slot, static_cast<double>(value));
        } else {
            double value;
            std::memcpy(&value, p, 8);
            engine.bind(slot, value);
        }
        break;
    case VXL_TYPE_NUMBER: {
        // The caller's element may be shorter than a full number, so it is copied into a
        // zero-filled array of full size before decoding. valueSize must not exceed
        // VXL_NUMBER_SIZE here.
        uint8_t bytes[VXL_NUMBER_SIZE] = {};
        std::memcpy(bytes, p, static_cast<size_t>(b.valueSize));
        VxlDecimal number;
        if (vxlDecimal_decode(bytes, &number) != VxlNumberStatus::ok)
            return vxlError_set(error, VXL_ERR_NUMBER_MALFORMED);
        return bindNumber(engine, slot, number, error);
    }
    default:
        return vxlError_set(error, VXL_ERR_DATA_TYPE, type, static_cast<long long>(b.valueSize),
                            "a bind");
    }
    return engine.status();
}

// Works by the define's type first and by what the engine keeps second. Each path ends by setting
// indicator, length and return code, through finish or in the module it hands over to; a path that
// returns an error here leaves them as they were.
template <class Row>
int vxlStmtValues_define(const Row &engine, int column, VxlStoredForm form, const VxlBuffers &b,
                         uint32_t index, VXLEnv *env, VXLError *error, int32_t *warning)
{
    // Without a value buffer nothing is delivered, and the indicator and length are not touched
    // either.
    if (!b.value)
        return VXL_SUCCESS;
    uint16_t type = b.dataType;
    // LOB and JSON defines leave before the null test, so a null column reaches their own
    // functions.
    if (vxlBindLob_isLobType(type))
        return vxlBindLob_define(engine, column, b, index, error);
    if (type == VXL_TYPE_JSON)
        return vxlJsonBind_define(engine, column, b, index, error);
    // Read once: each look at the current row is a call into the engine.
    const int kept = engine.type(column);
    if (type == VXL_TYPE_OBJECT) {
        size_t size = 0;
        // Only a blob is passed on as an object's data. Null is told by the separate flag, so any
        // other kind of value arrives as not null with no data.
        const void *data = kept == SQLITE_BLOB ? engine.blob(column, size) : nullptr;
        return vxlObjectBind_define(kept == SQLITE_NULL, data, size, b, index, env, error);
    }
    if (kept == SQLITE_NULL) {
        // The value buffer keeps its old content. A null is no error even without an indicator
        // array: the call succeeds, with 1405 as return code and warning.
        finish(b, index, -1, 0, b.indicators ? 0 : 1405);
        if (!b.indicators)
            *warning = 1405;
        return VXL_SUCCESS;
    }
    void *p = b.element(index);
    // A LOB value kept in chunks, read whole for a define of text or bytes.
    bool chunked = false;
    std::string whole;
    // Only blobs are looked up as chunked values. For other kinds, and for defines of other types,
    // `chunked` stays false and the column is read directly below.
    if (kept == SQLITE_BLOB && (isBytes(type) || isText(type)) &&
        vxlBindLob_chunkedValue(engine, column, error, chunked, whole) != VXL_SUCCESS)
        return VXL_ERROR;
    if (vxlStmtTimeValues_handles(type)) {
        int valueType = engine.type(column);
        // The text is read only when the value is text; for other kinds the time functions get an
        // empty view and go by valueType.
        std::string_view text = valueType == SQLITE_TEXT ? engine.textView(column) : std::string_view();
        if (vxlStmtTimeValues_define(valueType, text, form, b, index, error) != VXL_SUCCESS)
            return VXL_ERROR;
        finish(b, index, 0, static_cast<uint32_t>(b.valueSize), 0);
        return VXL_SUCCESS;
    }
    if (isBytes(type)) {
        // For a chunked value this size stands; otherwise engine.blob replaces it with the size of
        // the column's blob.
        size_t size = whole.size();
        const void *data = chunked ? whole.data() : engine.blob(column, size);
        defineBytes(b, index, data, size, false, warning);
        return VXL_SUCCESS;
    }
    if (isText(type)) {
        // From here `text` is a view into the row, `whole`, `canonical` or `converted`. Those
        // strings must live until defineBytes has copied the bytes.
        std::string_view text = engine.textView(column);
        std::string canonical; // a NUMBER column's value in the engine's exponent form
        // The first case that fits decides the text. Chunked values come first, since their column
        // does not hold the text itself. Exponent forms of numbers are rewritten without an error
        // handle, so one that cannot be converted raises nothing and goes on to the later test.
        // When no case fits, the engine's text is delivered as it is.
        if (chunked && form == VxlStoredForm::text) {
            text = whole;
        } else if (chunked) {
            // A chunked value whose form is not text is bytes, shown as hexadecimal.
            canonical = vxlValueText_hex(whole.data(), whole.size());
            text = canonical;
        } else if (kept == SQLITE_FLOAT && form == VxlStoredForm::real) {
            // Stays false for a VxlRowCopy, where the declared type is not looked up and the text
            // is that of the double.
            bool binaryFloat = false;
            if constexpr (std::is_same_v<Row, VxlStatement>) { // a column's declared type
                VxlColumnType declared;
                binaryFloat = vxlSqlType_fromDeclared(engine.declaredType(column), declared) &&
                              declared.dbType == 2007; // BINARY_FLOAT
            }
            canonical = vxlValueText_real(engine.real(column), binaryFloat);
            text = canonical;
        } else if (kept == SQLITE_BLOB) {
            size_t size = 0;
            const void *data = engine.blob(column, size);
            // A blob in a JSON column is shown as JSON text; if that fails, or in a column of
            // another form, it is shown as hexadecimal.
            if (form != VxlStoredForm::json || !vxlJsonBind_text(data, size, canonical))
                canonical = vxlValueText_hex(data, size);
            text = canonical;
        } else if (form == VxlStoredForm::number && kept == SQLITE_TEXT &&
            text.find_first_of("eE") != std::string_view::npos &&
            vxlStored_numberCanonical(nullptr, text, canonical) == VXL_SUCCESS)
            text = canonical;
        else if (engine.type(column) == SQLITE_TEXT && vxlStmtTimeValues_text(text, form, canonical))
            text = canonical;
        uint16_t to = charsetOf(b, env);
        std::string converted;
        if (to != ENGINE_CHARSET) {
            // Room for four output bytes per UTF-8 byte and four more; the string is cut to use
            // through `written`, not resized.
            converted.resize(text.size() * 4 + 4);
            size_t written = 0;
            if (vxlCharset_convertText(error, to, converted.data(), converted.size(),
                                       ENGINE_CHARSET, text.data(), text.size(),
                                       &written) != VXL_SUCCESS)
                return VXL_ERROR;
            text = std::string_view(converted.data(), written);
        }
        // A cut text ends at a character boundary.
        size_t fit = text.size() > static_cast<size_t>(b.valueSize)
                         ? vxlCharset_fit(*vxlCharset_byId(to), text.data(), text.size(),
                                          static_cast<size_t>(b.valueSize))
                         : text.size();
        // Only the `fit` bytes are passed, so defineBytes sees no cut and reports success. In a
        // CHAR define it also blanks the bytes a character that did not fit leaves over.
        defineBytes(b, index, text.data(), fit, type == VXL_TYPE_CHAR, warning);
        if (fit < text.size()) {
            // Replaces what defineBytes has just reported, so it must come after it. "aé" is 3
            // bytes in UTF-8: into an element of 2 only "a" fits, giving indicator 3, length 1 and
            // return code 1406.
            finish(b, index, text.size() < 32768 ? static_cast<int16_t>(text.size()) : -2,
                   static_cast<uint32_t>(fit), 1406);
            *warning = 1406;
        }
        return VXL_SUCCESS;
    }
    switch (type) {
    case VXL_TYPE_INTEGER:
    case VXL_TYPE_UNSIGNED:
    case VXL_TYPE_BOOLEAN: {
        // Integers, reals and text all pass through VxlDecimal, so one conversion and range check
        // serves every kind the engine keeps.
        VxlDecimal number;
        if (columnNumber(engine, column, kept, number) != VxlNumberStatus::ok)
            return vxlError_set(error, VXL_ERR_INVALID_NUMBER);
        bool ok;
        if (type == VXL_TYPE_UNSIGNED) {
            uint64_t value = 0;
            // The bound is tested only below 8 bytes, as a shift by 64 is undefined. One byte
            // takes values below 256.
            ok = vxlDecimal_toUint64(&number, &value) == VxlNumberStatus::ok &&
                 (b.valueSize == 8 || value < (uint64_t{1} << (b.valueSize * 8)));
            if (ok)
                std::memcpy(p, &value, static_cast<size_t>(b.valueSize));
        } else {
            int64_t value = 0;
            // A BOOLEAN is delivered as 0 or 1, whatever nonzero integer the column holds.
            ok = vxlDecimal_toInt64(&number, &value) == VxlNumberStatus::ok &&
                 writeInteger(p, b.valueSize, true, type == VXL_TYPE_BOOLEAN ? value != 0 : value);
        }
        // The element is written only after the value has passed its range check, so on this error
        // its old content remains.
        if (!ok)
            return vxlError_set(error, VXL_ERR_INTEGER_OVERFLOW);
        break;
    }
    case VXL_TYPE_FLOAT:
    case VXL_TYPE_DOUBLE:
    case VXL_TYPE_DB_FLOAT:
    case VXL_TYPE_DB_DOUBLE: {
        double value = 0;
        // Text is parsed as a decimal, which drops blanks and refuses what is not a number; other
        // kinds are read as a real directly.
        if (kept == SQLITE_TEXT) {
            VxlDecimal number;
            if (columnNumber(engine, column, kept, number) != VxlNumberStatus::ok)
                return vxlError_set(error, VXL_ERR_INVALID_NUMBER);
            vxlDecimal_toDouble(&number, &value);
        } else {
            value = engine.real(column);
        }
        if (b.valueSize == 4) {
            float narrow = static_cast<float>(value);
            std::memcpy(p, &narrow, 4);
        } else {
            std::memcpy(p, &value, 8);
        }
        break;
    }
    case VXL_TYPE_NUMBER: {
        VxlDecimal number;
        VxlNumberStatus status = columnNumber(engine, column, kept, number);
        // Overflow has an error of its own, apart from a value that is not a number at all.
        if (status == VxlNumberStatus::overflow)
            return vxlError_set(error, VXL_ERR_NUMBER_OVERFLOW, "a number");
        if (status != VxlNumberStatus::ok)
            return vxlError_set(error, VXL_ERR_INVALID_NUMBER);
        uint8_t bytes[VXL_NUMBER_SIZE];
        vxlDecimal_encode(&number, bytes);
        // The first byte counts the bytes that follow it, so a first byte of 3 makes a number of 4
        // bytes.
        size_t size = static_cast<size_t>(bytes[0]) + 1;
        if (size > static_cast<size_t>(b.valueSize)) {
            // A number cut short would be a different number, so nothing is copied. The needed
            // size goes into the indicator, and the call still succeeds with a warning.
            finish(b, index, static_cast<int16_t>(size), static_cast<uint32_t>(b.valueSize), 1406);
            *warning = 1406;
            return VXL_SUCCESS;
        }
        std::memcpy(p, bytes, size);
        // A number's length varies, so its encoded size is reported here and the shared ending
        // below, which reports the whole buffer, is passed by.
        finish(b, index, 0, static_cast<uint32_t>(size), 0);
        return VXL_SUCCESS;
    }
    default:
        return vxlError_set(error, VXL_ERR_DATA_TYPE, type, static_cast<long long>(b.valueSize),
                            "a define");
    }
    // Shared by the integer and floating types, whose values fill the element exactly.
    finish(b, index, 0, static_cast<uint32_t>(b.valueSize), 0);
    return VXL_SUCCESS;
}

// The template's body is in this source file, so other sources can link only to the row types
// instantiated here; a new row type needs a line of its own.
template int vxlStmtValues_define<VxlStatement>(const VxlStatement &, int, VxlStoredForm,
                                                const VxlBuffers &, uint32_t, VXLEnv *,
                                                VXLError *, int32_t *);
template int vxlStmtValues_define<VxlRowCopy>(const VxlRowCopy &, int, VxlStoredForm,
                                              const VxlBuffers &, uint32_t, VXLEnv *, VXLError *,
                                              int32_t *);
