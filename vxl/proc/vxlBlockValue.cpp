// vxlBlockValue.cpp - values of block variables between the engine and
// typed variables.
#include "vxlBlockValue.h"

#include "vxlLobChunks.h"

#include "vxlBlockErrors.h"
#include "vxlEngine.h"
#include "vxlLobChunks.h"
#include "vxlInternal.h"
#include "vxlNumber.h"

#include <sqlite3.h>

#include <cmath>

namespace {

// The number a text holds, as the engine keeps it best: an integer when it
// is one, a real when its digits survive one, else its canonical text.
bool numberOfText(const std::string &text, VxlBlockValue &out)
{
    // Only spaces are trimmed. An empty text, or one of nothing but spaces, gives npos here and
    // counts as no number.
    size_t start = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (start == std::string::npos)
        return false;
    VxlDecimal number;
    if (vxlDecimal_parse(text.data() + start, end - start + 1, &number) != VxlNumberStatus::ok)
        return false;
    int64_t integer = 0;
    // No digits, or a point at or after the last digit, means no fraction. So 12 can become an
    // integer, while 12.5, or a whole number that does not fit 64 bits, takes the text branch
    // below.
    bool integral = number.count == 0 || number.pointIndex >= number.count;
    if (integral && vxlDecimal_toInt64(&number, &integer) == VxlNumberStatus::ok) {
        out = VxlBlockValue::ofInteger(integer);
    } else {
        // Success can therefore still leave Kind::text, now with the formatted digits. The text
        // passed in may be out's own string (vxlBlockValue_convert does this), so the digits go to
        // a local buffer before that string is overwritten.
        char digits[VXL_NUMBER_TEXT_MAX];
        out.kind = VxlBlockValue::Kind::text;
        out.text.assign(digits, vxlDecimal_format(&number, digits));
    }
    out.form = VxlStoredForm::number;
    return true;
}

// The length of a text in characters (UTF-8).
size_t characters(const std::string &text)
{
    size_t count = 0;
    // Continuation bytes of UTF-8 have the top bits 10 and are not counted: "é" is C3 A9, where C3
    // adds one and A9 adds none, so its length is 1.
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace

VxlBlockValue VxlBlockValue::ofInteger(int64_t v)
{
    VxlBlockValue value;
    value.kind = Kind::integer;
    value.integer = v;
    value.form = VxlStoredForm::number;
    return value;
}

VxlBlockValue VxlBlockValue::ofText(std::string v)
{
    VxlBlockValue value;
    // An empty text leaves the value at Kind::null, so an empty text column read by
    // vxlBlockValue_fromColumn is null to the block as well.
    if (!v.empty()) {
        value.kind = Kind::text;
        value.text = std::move(v);
    }
    return value;
}

VxlBlockValue vxlBlockValue_fromColumn(const VxlStatement &engine, int column)
{
    VxlBlockValue value;
    switch (engine.type(column)) {
    case SQLITE_INTEGER:
        value = VxlBlockValue::ofInteger(engine.integer(column));
        break;
    case SQLITE_FLOAT:
        value.kind = VxlBlockValue::Kind::real;
        value.real = engine.real(column);
        value.form = VxlStoredForm::number;
        break;
    case SQLITE_TEXT:
        value = VxlBlockValue::ofText(std::string(engine.textView(column)));
        break;
    case SQLITE_BLOB: {
        size_t size = 0;
        const void *data = engine.blob(column, size);
        value.kind = VxlBlockValue::Kind::bytes;
        value.text.assign(static_cast<const char *>(data), size);
        value.form = VxlStoredForm::bytes;
        // a LOB value kept in chunks, whole (its header if that fails)
        vxlLobChunks_resolve(nullptr, engine.work(), value.text);
        break;
    }
    default:
        break;
    }
    // A declared type that is understood overrides the form guessed from the storage class, for a
    // null too. This is how a date column stored as text keeps its date form; without such a type
    // the guess stands.
    VxlColumnType type;
    if (vxlSqlType_fromDeclared(engine.declaredType(column), type))
        value.form = type.form;
    return value;
}

void vxlBlockValue_bind(VxlStatement &engine, int slot, const VxlBlockValue &value)
{
    // Only the kind chooses the engine's type; the form is not passed on, so a number held as
    // Kind::text is bound as text.
    switch (value.kind) {
    case VxlBlockValue::Kind::null: engine.bindNull(slot); break;
    case VxlBlockValue::Kind::integer: engine.bind(slot, value.integer); break;
    case VxlBlockValue::Kind::real: engine.bind(slot, value.real); break;
    case VxlBlockValue::Kind::text: engine.bind(slot, std::string_view(value.text)); break;
    case VxlBlockValue::Kind::bytes: engine.bindBlob(slot, value.text.data(), value.text.size()); break;
    }
}

std::string vxlBlockValue_text(const VxlBlockValue &value)
{
    switch (value.kind) {
    case VxlBlockValue::Kind::integer:
        return std::to_string(value.integer);
    case VxlBlockValue::Kind::real: {
        VxlDecimal number;
        // A real with no decimal form falls back to the C library's notation instead of failing,
        // as this function has no way to report an error.
        if (vxlDecimal_fromDouble(value.real, &number) != VxlNumberStatus::ok)
            return std::to_string(value.real);
        char digits[VXL_NUMBER_TEXT_MAX];
        return std::string(digits, vxlDecimal_format(&number, digits));
    }
    case VxlBlockValue::Kind::null:
        return std::string();
    default:
        return value.text;
    }
}

int vxlBlockValue_convert(VXLError *error, const VxlColumnType &type, VxlBlockValue &value)
{
    // Null fits every type and skips the checks, but it still takes the type's form.
    if (value.isNull()) {
        value.form = type.form;
        return VXL_SUCCESS;
    }
    switch (type.form) {
    case VxlStoredForm::number:
    case VxlStoredForm::real:
    case VxlStoredForm::boolean:
    case VxlStoredForm::rowidAlias:
        if (value.kind == VxlBlockValue::Kind::text && !numberOfText(value.text, value))
            return vxlError_set(error, VXL_ERR_VALUE, "character to number conversion error");
        if (value.kind == VxlBlockValue::Kind::bytes)
            return vxlError_set(error, VXL_ERR_VALUE, "bytes are no number");
        // An integer type keeps whole numbers: a fraction rounds.
        if (type.form == VxlStoredForm::number && type.scale == 0 && type.precision > 0 &&
            value.kind == VxlBlockValue::Kind::real && std::fabs(value.real) < 9e18)
            value = VxlBlockValue::ofInteger(static_cast<int64_t>(std::llround(value.real)));
        // Any real other than zero is true: 0.4 becomes 1. Rounding it instead would give 0.
        if (type.form == VxlStoredForm::boolean && value.kind == VxlBlockValue::Kind::real)
            value = VxlBlockValue::ofInteger(value.real != 0);
        break;
    case VxlStoredForm::bytes:
        if (value.kind != VxlBlockValue::Kind::bytes) {
            // The text must be taken while the kind is still the old one, since vxlBlockValue_text
            // switches on it. The integer 12 becomes the two bytes "12".
            std::string text = vxlBlockValue_text(value);
            value.kind = VxlBlockValue::Kind::bytes;
            value.text = std::move(text);
        }
        break;
    case VxlStoredForm::text: {
        // Bytes stay Kind::bytes under a text type; only numbers are rewritten as text here.
        if (value.kind != VxlBlockValue::Kind::text && value.kind != VxlBlockValue::Kind::bytes)
            value = VxlBlockValue::ofText(vxlBlockValue_text(value));
        // The limit counts characters or bytes as the type says: "é" fits a length of 1 in
        // characters but needs 2 in bytes. A length of 0 sets no limit.
        size_t size = type.charSemantics ? characters(value.text) : value.text.size();
        if (type.length && size > type.length)
            return vxlError_set(error, VXL_ERR_VALUE, "character string buffer too small");
        break;
    }
    default: // dates, timestamps and intervals keep the text of their stored form
        if (value.kind != VxlBlockValue::Kind::text)
            value = VxlBlockValue::ofText(vxlBlockValue_text(value));
        break;
    }
    // Reached only on success; after an error the form is not the type's, so the value should not
    // be used as converted.
    value.form = type.form;
    return VXL_SUCCESS;
}

bool vxlBlockValue_true(const VxlBlockValue &value)
{
    switch (value.kind) {
    case VxlBlockValue::Kind::integer: return value.integer != 0;
    case VxlBlockValue::Kind::real: return value.real != 0;
    case VxlBlockValue::Kind::text: {
        VxlBlockValue number;
        return numberOfText(value.text, number) && vxlBlockValue_true(number);
    }
    // Null and bytes are not true.
    default: return false;
    }
}

bool vxlBlockValue_integer(const VxlBlockValue &value, int64_t &out)
{
    // Works on a copy, so the caller's value keeps its kind and text.
    VxlBlockValue number = value;
    if (number.kind == VxlBlockValue::Kind::text && !numberOfText(number.text, number))
        return false;
    if (number.kind == VxlBlockValue::Kind::integer) {
        out = number.integer;
        return true;
    }
    // The bound stays below 2^63 (about 9.22e18), so llround cannot overflow; NaN fails the
    // comparison too. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. When false is
    // returned, out is left untouched.
    if (number.kind == VxlBlockValue::Kind::real && std::fabs(number.real) < 9e18) {
        out = static_cast<int64_t>(std::llround(number.real));
        return true;
    }
    return false;
}
