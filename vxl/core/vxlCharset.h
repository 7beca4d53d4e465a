// vxlCharset.h - the character sets the library knows and the conversion
// of text between them. Every conversion goes through Unicode code points:
// decode one character from the source set, encode it into the target set.
#ifndef VXL_CHARSET_H
#define VXL_CHARSET_H

#include "vxlInternal.h"

enum class VxlCharsetForm { singleByte, utf8, utf16 };

struct VxlCharset {
    uint16_t id;
    const char *name;            // character set name, "AL32UTF8"
    const char *ianaName;        // preferred IANA name, "UTF-8"
    const char *const *aliases;  // further IANA names, ended by none
    VxlCharsetForm form;
    uint8_t maxBytesPerChar;
    // Single-byte sets: the code points of bytes 0x80-0xFF, 0 where a byte
    // has no character; none when only 0x00-0x7F are characters.
    const char16_t *upperHalf;
};

const VxlCharset *vxlCharset_byId(uint16_t id);
// By character set name, ignoring case.
const VxlCharset *vxlCharset_byName(const char *name);
// By IANA name or alias, ignoring case.
const VxlCharset *vxlCharset_byIanaName(const char *name);

// Bytes of the zero character that ends a text in the set (2 for UTF-16).
size_t vxlCharset_terminatorSize(const VxlCharset &charset);

enum class VxlConvertStatus { ok, malformed, tooSmall };

struct VxlConvertResult {
    VxlConvertStatus status;
    // ok: bytes written; malformed: offset of the bad source byte;
    // tooSmall: bytes the whole text needs.
    size_t length;
};

// Converts text; characters the target lacks become its replacement
// character ('?' in single-byte sets).
VxlConvertResult vxlCharset_convert(const VxlCharset &to, void *dst, size_t dstSize,
                                    const VxlCharset &from, const void *src,
                                    size_t srcLength);

// The longest prefix of a well-formed text that fits in `limit` bytes
// without cutting a character.
size_t vxlCharset_fit(const VxlCharset &charset, const void *text, size_t length,
                      size_t limit);

// Makes text valid UTF-8 in place: a character cut off at the end is
// dropped, any other malformed byte becomes '?'. Returns the new length.
size_t vxlCharset_sanitizeUtf8(char *text, size_t length);

// vxlCharset_convert for VXL functions: unknown ids, malformed text and a
// too small dst are recorded on error.
int vxlCharset_convertText(VXLError *error, uint16_t dstId, void *dst, size_t dstSize,
                           uint16_t srcId, const void *src, size_t srcLength,
                           size_t *resultLength);

#endif // VXL_CHARSET_H
