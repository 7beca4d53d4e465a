// vxlCharset.cpp - the table of character sets and the codecs behind it.
#include "vxlCharset.h"

#include <array>
#include <cstring>

namespace {

using UpperHalf = std::array<char16_t, 128>;

// In ISO-8859-1 the byte value is the code point, so slot i, which stands for byte 0x80 + i, holds
// 0x80 + i. The other two tables start from this one.
constexpr UpperHalf latin1Upper()
{
    UpperHalf upper{};
    for (size_t i = 0; i < upper.size(); i++)
        upper[i] = static_cast<char16_t>(0x80 + i);
    return upper;
}

// ISO-8859-15 replaces eight symbols of ISO-8859-1 (euro sign, letters with
// caron, ligatures).
constexpr UpperHalf latin9Upper()
{
    UpperHalf upper = latin1Upper();
    // Slots are indexed by byte minus 0x80: byte 0xA4 is slot 0x24 and becomes U+20AC, the euro
    // sign.
    upper[0xA4 - 0x80] = 0x20AC;
    upper[0xA6 - 0x80] = 0x0160;
    upper[0xA8 - 0x80] = 0x0161;
    upper[0xB4 - 0x80] = 0x017D;
    upper[0xB8 - 0x80] = 0x017E;
    upper[0xBC - 0x80] = 0x0152;
    upper[0xBD - 0x80] = 0x0153;
    upper[0xBE - 0x80] = 0x0178;
    return upper;
}

// windows-1252 is ISO-8859-1 with printable characters in 0x80-0x9F; five
// bytes there have no character.
constexpr UpperHalf windows1252Upper()
{
    UpperHalf upper = latin1Upper();
    // Entries for bytes 0x80 to 0x9F in order. The zeros at 0x81, 0x8D, 0x8F, 0x90 and 0x9D make
    // decodeSingleByte refuse those bytes.
    constexpr char16_t c1[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (size_t i = 0; i < 32; i++)
        upper[i] = c1[i];
    return upper;
}

// The tables are built at compile time and have static storage, so CHARSETS can keep plain
// pointers into them.
constexpr UpperHalf LATIN1 = latin1Upper();
constexpr UpperHalf LATIN9 = latin9Upper();
constexpr UpperHalf WINDOWS1252 = windows1252Upper();

// Each alias list must end with nullptr, because vxlCharset_byIanaName walks it without a count.
const char *const ASCII_ALIASES[] = {"ASCII", "ANSI_X3.4-1968", "ISO646-US", "us",
                                     "IBM367", "cp367", "csASCII", "iso-ir-6", nullptr};
const char *const LATIN1_ALIASES[] = {"ISO_8859-1", "ISO_8859-1:1987", "latin1", "l1",
                                      "IBM819", "CP819", "csISOLatin1", "iso-ir-100",
                                      nullptr};
const char *const LATIN9_ALIASES[] = {"ISO_8859-15", "Latin-9", "latin9", "csISO885915",
                                      nullptr};
const char *const WINDOWS1252_ALIASES[] = {"cp1252", "cswindows1252", nullptr};
const char *const UTF8_ALIASES[] = {"utf8", "csUTF8", nullptr};
const char *const UTF16_ALIASES[] = {"csUTF16", nullptr};

// The lookups scan this table from the top and return the first match, so ids and names must not
// repeat. A single-byte set with a null upperHalf, as for US-ASCII, has no characters above 0x7F.
const VxlCharset CHARSETS[] = {
    {VXL_CHARSET_ASCII, "US7ASCII", "US-ASCII", ASCII_ALIASES, VxlCharsetForm::singleByte, 1,
     nullptr},
    {VXL_CHARSET_ISO8859_1, "WE8ISO8859P1", "ISO-8859-1", LATIN1_ALIASES,
     VxlCharsetForm::singleByte, 1, LATIN1.data()},
    {VXL_CHARSET_ISO8859_15, "WE8ISO8859P15", "ISO-8859-15", LATIN9_ALIASES,
     VxlCharsetForm::singleByte, 1, LATIN9.data()},
    {VXL_CHARSET_WINDOWS1252, "WE8MSWIN1252", "windows-1252", WINDOWS1252_ALIASES,
     VxlCharsetForm::singleByte, 1, WINDOWS1252.data()},
    {VXL_CHARSET_UTF8, "AL32UTF8", "UTF-8", UTF8_ALIASES, VxlCharsetForm::utf8, 4, nullptr},
    // A character outside the basic plane takes two 16-bit units.
    {VXL_CHARSET_UTF16, "UTF16", "UTF-16", UTF16_ALIASES, VxlCharsetForm::utf16, 4, nullptr},
};

// Folds A to Z only, independent of the locale. The last comparison holds only if both strings end
// together, so "utf8" does not match "utf8x".
bool equalsIgnoreCase(const char *a, const char *b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

bool isContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// Each decoder reads one character and returns the bytes it took, or 0
// when the bytes at src are not a character of the set.
size_t decodeUtf8(const uint8_t *src, size_t length, char32_t &ch)
{
    // Reads the first byte unchecked, so length must be at least 1; the loops that call the
    // decoders run only while bytes remain.
    uint8_t b0 = src[0];
    if (b0 < 0x80) {
        ch = b0;
        return 1;
    }
    size_t need;
    uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, so the range starts at 0xC2. They
    // end in the final else, as do stray continuation bytes and anything above 0xF4.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
        ch = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        ch = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        ch = b0 & 0x07;
        // F0 90 80 80 is U+10000; a smaller second byte would encode a value that fits in three
        // bytes.
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so src[1] is not read past the end of the text.
    if (length < need || src[1] < low || src[1] > high)
        return 0;
    for (size_t i = 1; i < need; i++) {
        if (!isContinuation(src[i]))
            return 0;
        // Each further byte adds six bits. For E2 82 AC, ch goes from 0x2 to 0x82 to 0x20AC.
        ch = (ch << 6) | (src[i] & 0x3F);
    }
    return need;
}

char16_t loadUnit(const uint8_t *src)
{
    // Copied with memcpy because src may lie at an odd address. Units are in the byte order of the
    // machine.
    char16_t unit;
    std::memcpy(&unit, src, sizeof unit);
    return unit;
}

void storeUnit(uint8_t *dst, char16_t unit)
{
    std::memcpy(dst, &unit, sizeof unit);
}

size_t decodeUtf16(const uint8_t *src, size_t length, char32_t &ch)
{
    if (length < 2)
        return 0;
    char16_t unit = loadUnit(src);
    if (unit < 0xD800 || unit > 0xDFFF) {
        ch = unit;
        return 2;
    }
    // A low surrogate cannot come first, and a high one needs two more bytes for its partner.
    if (unit >= 0xDC00 || length < 4)
        return 0;
    char16_t second = loadUnit(src + 2);
    if (second < 0xDC00 || second > 0xDFFF)
        return 0;
    // Each surrogate carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    ch = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (second - 0xDC00);
    return 4;
}

size_t decodeSingleByte(const VxlCharset &charset, uint8_t byte, char32_t &ch)
{
    if (byte < 0x80) {
        ch = byte;
        return 1;
    }
    if (!charset.upperHalf || !charset.upperHalf[byte - 0x80])
        return 0;
    ch = charset.upperHalf[byte - 0x80];
    return 1;
}

size_t decode(const VxlCharset &charset, const uint8_t *src, size_t length, char32_t &ch)
{
    switch (charset.form) {
    case VxlCharsetForm::utf8:
        return decodeUtf8(src, length, ch);
    case VxlCharsetForm::utf16:
        return decodeUtf16(src, length, ch);
    case VxlCharsetForm::singleByte:
        break;
    }
    return decodeSingleByte(charset, src[0], ch);
}

// Writes ch into out (room for 4 bytes) and returns the bytes written.
size_t encode(const VxlCharset &charset, char32_t ch, uint8_t *out)
{
    // ch is not checked here: it must be a code point as the decoders produce them, at most
    // U+10FFFF and no surrogate.
    switch (charset.form) {
    case VxlCharsetForm::utf8:
        if (ch < 0x80) {
            out[0] = static_cast<uint8_t>(ch);
            return 1;
        }
        if (ch < 0x800) {
            out[0] = static_cast<uint8_t>(0xC0 | (ch >> 6));
            out[1] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
            return 2;
        }
        if (ch < 0x10000) {
            out[0] = static_cast<uint8_t>(0xE0 | (ch >> 12));
            out[1] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
            out[2] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
            return 3;
        }
        // U+1F600 becomes F0 9F 98 80.
        out[0] = static_cast<uint8_t>(0xF0 | (ch >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((ch >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
        return 4;
    case VxlCharsetForm::utf16:
        if (ch < 0x10000) {
            storeUnit(out, static_cast<char16_t>(ch));
            return 2;
        }
        // The reverse of decodeUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D
        // give D83D and lower ten 0x200 give DE00.
        storeUnit(out, static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)));
        storeUnit(out + 2, static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
        return 4;
    case VxlCharsetForm::singleByte:
        break;
    }
    if (ch < 0x80) {
        out[0] = static_cast<uint8_t>(ch);
        return 1;
    }
    // The replacement stands unless the table holds ch. The euro sign becomes 0xA4 in ISO-8859-15,
    // 0x80 in windows-1252 and '?' in ISO-8859-1. Empty slots hold 0 and cannot match, as ch is at
    // least 0x80 here.
    out[0] = '?';
    if (charset.upperHalf)
        for (size_t i = 0; i < 128; i++)
            if (charset.upperHalf[i] == ch) {
                out[0] = static_cast<uint8_t>(0x80 + i);
                break;
            }
    return 1;
}

} // namespace

const VxlCharset *vxlCharset_byId(uint16_t id)
{
    for (const VxlCharset &charset : CHARSETS)
        if (charset.id == id)
            return &charset;
    return nullptr;
}

const VxlCharset *vxlCharset_byName(const char *name)
{
    for (const VxlCharset &charset : CHARSETS)
        if (equalsIgnoreCase(charset.name, name))
            return &charset;
    return nullptr;
}

const VxlCharset *vxlCharset_byIanaName(const char *name)
{
    for (const VxlCharset &charset : CHARSETS) {
        if (equalsIgnoreCase(charset.ianaName, name))
            return &charset;
        for (const char *const *alias = charset.aliases; *alias; alias++)
            if (equalsIgnoreCase(*alias, name))
                return &charset;
    }
    return nullptr;
}

size_t vxlCharset_terminatorSize(const VxlCharset &charset)
{
    return charset.form == VxlCharsetForm::utf16 ? 2 : 1;
}

VxlConvertResult vxlCharset_convert(const VxlCharset &to, void *dst, size_t dstSize,
                                    const VxlCharset &from, const void *src,
                                    size_t srcLength)
{
    auto *in = static_cast<const uint8_t *>(src);
    auto *out = static_cast<uint8_t *>(dst);
    size_t pos = 0, written = 0;
    bool overflow = false;
    while (pos < srcLength) {
        char32_t ch;
        size_t taken = decode(from, in + pos, srcLength - pos, ch);
        // Malformed input ends the conversion at once, and dst may already hold the characters
        // before it.
        if (!taken)
            return {VxlConvertStatus::malformed, pos};
        // Encoding goes through a small buffer so that a character that does not fit is left out
        // whole rather than written in part.
        uint8_t encoded[4];
        size_t size = encode(to, ch, encoded);
        // Past the end of dst, keep counting so the caller learns the size.
        if (!overflow && size <= dstSize - written)
            std::memcpy(out + written, encoded, size);
        else
            overflow = true;
        // After the first character that does not fit, nothing more is copied, so dst holds a
        // prefix of whole characters. Bytes 1 + 2 + 3 into a dst of 4 write 3 and report 6. No
        // terminator is added.
        written += size;
        pos += taken;
    }
    return {overflow ? VxlConvertStatus::tooSmall : VxlConvertStatus::ok, written};
}

size_t vxlCharset_fit(const VxlCharset &charset, const void *text, size_t length,
                      size_t limit)
{
    if (length <= limit)
        return length;
    auto *bytes = static_cast<const uint8_t *>(text);
    size_t end = limit;
    switch (charset.form) {
    case VxlCharsetForm::utf8:
        // bytes[end] is the first byte left out, readable because length exceeds limit. If it
        // continues a character, the cut moves back to that character's lead byte: 61 E2 82 AC
        // with limit 3 gives 1.
        while (end > 0 && isContinuation(bytes[end]))
            end--;
        break;
    case VxlCharsetForm::utf16:
        // Rounds down to whole 16-bit units, then drops a high surrogate left at the end without
        // its partner.
        end &= ~size_t(1);
        if (end >= 2) {
            char16_t last = loadUnit(bytes + end - 2);
            if (last >= 0xD800 && last < 0xDC00)
                end -= 2;
        }
        break;
    case VxlCharsetForm::singleByte:
        break;
    }
    return end;
}

size_t vxlCharset_sanitizeUtf8(char *text, size_t length)
{
    auto *bytes = reinterpret_cast<uint8_t *>(text);
    size_t pos = 0;
    while (pos < length) {
        char32_t ch;
        size_t taken = decodeUtf8(bytes + pos, length - pos, ch);
        if (!taken) {
            // The lead byte tells how long the character should be. It counts as cut off only if
            // the text ends too early and all remaining bytes are continuation bytes: 61 E2 82
            // returns 1.
            size_t need = bytes[pos] >= 0xF0 ? 4 : bytes[pos] >= 0xE0 ? 3 : bytes[pos] >= 0xC0 ? 2 : 0;
            bool cutOff = need > length - pos;
            for (size_t i = pos + 1; cutOff && i < length; i++)
                cutOff = isContinuation(bytes[i]);
            if (cutOff)
                return pos;
            // One byte is replaced by one byte, so nothing moves, and decoding resumes at the next
            // byte: E2 28 A1 becomes "?(?".
            bytes[pos] = '?';
            taken = 1;
        }
        pos += taken;
    }
    return length;
}

int vxlCharset_convertText(VXLError *error, uint16_t dstId, void *dst, size_t dstSize,
                           uint16_t srcId, const void *src, size_t srcLength,
                           size_t *resultLength)
{
    const VxlCharset *to = vxlCharset_byId(dstId);
    if (!to)
        return vxlError_set(error, VXL_ERR_INVALID_CHARSET, dstId);
    const VxlCharset *from = vxlCharset_byId(srcId);
    if (!from)
        return vxlError_set(error, VXL_ERR_INVALID_CHARSET, srcId);
    if (srcLength && !src)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "src");
    // A null dst with dstSize 0 is allowed: nothing is copied, and for a non-empty text the error
    // then states the bytes needed.
    if (dstSize && !dst)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "dst");
    VxlConvertResult result = vxlCharset_convert(*to, dst, dstSize, *from, src, srcLength);
    switch (result.status) {
    case VxlConvertStatus::malformed:
        return vxlError_set(error, VXL_ERR_MALFORMED_TEXT, from->ianaName, result.length);
    case VxlConvertStatus::tooSmall:
        return vxlError_set(error, VXL_ERR_BUFFER_TOO_SMALL, dstSize, result.length);
    case VxlConvertStatus::ok:
        break;
    }
    // Set on success only; when dst is too small, the needed size appears just in the error's
    // message.
    if (resultLength)
        *resultLength = result.length;
    return VXL_SUCCESS;
}
