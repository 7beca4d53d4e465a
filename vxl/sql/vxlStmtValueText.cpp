// vxlStmtValueText.cpp - hexadecimal text of bytes and the shortest text
// of binary doubles.
#include "vxlStmtValueText.h"

#include "vxlSqlFunctionValues.h"
#include "vxlStmtErrors.h"

#include <charconv>
#include <cmath>

namespace {

// Gives the value 0 to 15 of a digit of either case, or -1 so that the caller can refuse the whole
// text.
int digitOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string vxlValueText_hex(const void *data, size_t size)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; i++) {
        // The high half of the byte comes first: 0x3A is written as "3A".
        text[2 * i] = DIGITS[bytes[i] >> 4];
        text[2 * i + 1] = DIGITS[bytes[i] & 0xf];
    }
    return text;
}

std::string vxlValueText_real(double value, bool binaryFloat)
{
    // Handled before to_chars, which would spell these values "nan" and "inf".
    if (std::isnan(value))
        return "Nan";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";
    char text[64];
    auto single = static_cast<float>(value);
    // The float overload is taken only when narrowing loses nothing; a double's own digits would
    // otherwise be cut to a float's.
    auto result = binaryFloat && static_cast<double>(single) == value
                      ? std::to_chars(text, text + sizeof text, single)
                      : std::to_chars(text, text + sizeof text, value);
    std::string shown(text, result.ptr);
    for (char &c : shown)
        if (c == 'e')
            c = 'E';
    return shown;
}

bool vxlValueText_bytes(std::string_view hex, std::string &bytes)
{
    // Rounded up, so an odd digit count still has room: "ABC" takes 2 bytes.
    bytes.assign((hex.size() + 1) / 2, '\0');
    size_t odd = hex.size() % 2;
    for (size_t i = 0; i < hex.size(); i++) {
        int digit = digitOf(hex[i]);
        if (digit < 0)
            return false;
        // Counts half bytes from the front, shifted by one for an odd count: the digits of "ABC"
        // land at 1, 2 and 3, giving 0A BC.
        size_t at = i + odd;
        bytes[at / 2] = static_cast<char>(bytes[at / 2] | (at % 2 ? digit : digit << 4));
    }
    return true;
}

void vxlValueText_storeRaw(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, args[0]);
        return;
    }
    std::string bytes;
    if (!vxlValueText_bytes(vxlSqlValues::textOf(args[0]), bytes)) {
        vxlSqlValues::raise(context, VXL_ERR_INVALID_HEX);
        return;
    }
    // `bytes` is local, so SQLITE_TRANSIENT has the engine take its own copy before this returns.
    sqlite3_result_blob(context, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}
