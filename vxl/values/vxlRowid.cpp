// Rowid descriptors and their text form.
#include "vxlRowid.h"


namespace {

const VxlKind rowidKind = vxlKindOf<VXLRowid>(true, "rowid", nullptr, nullptr);
// The position in the namespace matters: objects of one file are initialised in order of
// declaration, so rowidKind has to stay above the registration that takes it.
const VxlKindRegistration registration(rowidKind);

// A character's index is its six-bit value; digitOf spells out the same order by ranges, so the
// two must change together.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int OBJECT_CHARS = 6;
constexpr int ROW_CHARS = 12;
static_assert(OBJECT_CHARS + ROW_CHARS == VXL_ROWID_TEXT_LENGTH);

// Fills the text from its last character backwards, because the lowest six bits come off first: 65
// in six characters gives "AAAABB". Unused leading places become 'A', and no terminator is
// written.
void encode(uint64_t value, int chars, char *text)
{
    for (int i = chars - 1; i >= 0; i--) {
        text[i] = ALPHABET[value & 63];
        value >>= 6;
    }
}

int digitOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Decodes `chars` characters into a value of at most `limit`.
bool decode(const char *text, int chars, uint64_t limit, uint64_t *value)
{
    uint64_t result = 0;
    for (int i = 0; i < chars; i++) {
        const int digit = digitOf(text[i]);
        // Testing against limit >> 6 before the shift keeps high bits from being lost. Six
        // characters carry 36 bits, so for a 32-bit limit the first one can be at most 'D' (3).
        if (digit < 0 || result > limit >> 6)
            return false;
        result = result << 6 | static_cast<uint64_t>(digit);
        if (result > limit)
            return false;
    }
    *value = result;
    return true;
}

} // namespace

void vxlRowid_set(VXLRowid *rowid, uint32_t objectId, int64_t rowNumber)
{
    rowid->isSet = true;
    rowid->objectId = objectId;
    rowid->rowNumber = rowNumber;
}

void vxlRowid_format(uint32_t objectId, int64_t rowNumber, char text[VXL_ROWID_TEXT_LENGTH])
{
    encode(objectId, OBJECT_CHARS, text);
    // The cast keeps the bit pattern, so a negative row number survives the round trip: -1 becomes
    // "AP//////////".
    encode(static_cast<uint64_t>(rowNumber), ROW_CHARS, text + OBJECT_CHARS);
}

bool vxlRowid_parse(const char *text, size_t length, uint32_t *objectId, int64_t *rowNumber)
{
    // Both halves are decoded into locals first, so the caller's outputs stay untouched when
    // either half is rejected.
    uint64_t object = 0;
    uint64_t row = 0;
    if (length != VXL_ROWID_TEXT_LENGTH || !decode(text, OBJECT_CHARS, UINT32_MAX, &object) ||
        !decode(text + OBJECT_CHARS, ROW_CHARS, UINT64_MAX, &row))
        return false;
    *objectId = static_cast<uint32_t>(object);
    *rowNumber = static_cast<int64_t>(row);
    return true;
}

int VXLRowidToChar(const VXLRowid *rowid, char *buffer, uint16_t *bufferLength, VXLError *error)
{
    // The error handle is checked first because the later failures, apart from a bad rowid handle,
    // are reported through it.
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    const VXLRowid *self = vxlHandle_as<VXLRowid>(rowid);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (!bufferLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "bufferLength");
    if (!self->isSet)
        return vxlError_set(error, VXL_ERR_ROWID_UNSET);
    // The caller's size is saved before the required length overwrites it. From here on the length
    // is reported even on failure, and a size of 0 asks for the length alone, with no buffer
    // needed.
    const uint16_t size = *bufferLength;
    *bufferLength = VXL_ROWID_TEXT_LENGTH;
    if (size == 0)
        return VXL_SUCCESS;
    if (size < VXL_ROWID_TEXT_LENGTH)
        return vxlError_set(error, VXL_ERR_BUFFER_TOO_SMALL, size_t{size}, size_t{VXL_ROWID_TEXT_LENGTH});
    if (!buffer)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "buffer");
    vxlRowid_format(self->objectId, self->rowNumber, buffer);
    return VXL_SUCCESS;
}
