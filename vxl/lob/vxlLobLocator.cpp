// vxlLobLocator.cpp - the locator descriptor and its character positions.
#include "vxlLob.h"

#include "vxlLobFile.h"
#include "vxlLobTemporary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const VxlKind lobKind = vxlKindOf<VXLLobLocator>(true, "LOB locator", nullptr, nullptr);
const VxlKindRegistration registration(lobKind);

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

// Counts the bytes that are not continuation bytes, so the text has to be UTF-8; a character cut
// off at the end still counts by its lead byte.
uint64_t vxlLob_countCharacters(const char *text, size_t length)
{
    // Eight bytes at a time: a continuation byte has its top bit set and
    // the next one clear, and every other byte starts a character.
    constexpr uint64_t tops = 0x8080808080808080u;
    uint64_t count = 0;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
        uint64_t word = 0;
        // Copied rather than cast, since text + i may be unaligned. Byte order doesn't matter: the
        // count only looks at bits within each byte.
        std::memcpy(&word, text + i, sizeof word);
        // one bit a byte moved to its lowest place; the product sums them
        // in its top byte
        uint64_t continuations = (word & ~(word << 1) & tops) >> 7;
        // For "aé" plus five ASCII letters, one continuation bit is set, so 8 - 1 = 7 characters
        // are added. The sum is at most 8 and can't overflow its byte.
        count += sizeof word - ((continuations * 0x0101010101010101u) >> 56);
    }
    for (; i < length; i++)
        count += !isContinuation(text[i]);
    return count;
}

VXLLobLocator::~VXLLobLocator()
{
    vxlLobTemporary_detach(*this);
    vxlLobFile_close(*this);
}

// Positions are 1 based; 0 would wrap in the subtraction. The cursor remembers the last answer, so
// ascending calls scan only the new part, while a smaller position restarts at the beginning. In
// "aéb", position 3 gives byte 3.
size_t VXLLobLocator::byteOf(uint64_t position)
{
    if (!isCharacter())
        return static_cast<size_t>(position - 1);
    if (position < cursorChar) {
        cursorChar = 1;
        cursorByte = 0;
    }
    cursorByte = advance(cursorByte, position - cursorChar);
    cursorChar = position;
    return cursorByte;
}

// `from` must be a character's first byte. Stops at the value's end when fewer characters remain.
size_t VXLLobLocator::advance(size_t from, uint64_t chars) const
{
    if (!isCharacter())
        return static_cast<size_t>(std::min<uint64_t>(from + chars, value.size()));
    size_t at = from;
    for (uint64_t c = 0; c < chars && at < value.size(); c++) {
        at++;
        while (at < value.size() && isContinuation(value[at]))
            at++;
    }
    return at;
}

void VXLLobLocator::setValue(VxlLobSource from, std::string text)
{
    vxlLobTemporary_detach(*this);
    vxlLobFile_close(*this);
    source = from;
    value = std::move(text);
    // Counted from `value`, because `text` has been moved from.
    characters = isCharacter() ? vxlLob_countCharacters(value.data(), value.size()) : value.size();
    cursorChar = 1;
    cursorByte = 0;
    open = false;
    cached = false;
}

void VXLLobLocator::assignTo(VXLLobLocator &target) const
{
    // Assigning to itself would otherwise close its own file and detach its own temporary.
    if (&target == this)
        return;
    vxlLobFile_close(target);
    vxlLobTemporary_detach(target);
    if (source == VxlLobSource::temporary)
        vxlLobTemporary_attachLike(target, *this);
    target.source = source;
    target.lobType = lobType;
    target.charsetForm = charsetForm;
    target.value = value;
    target.characters = characters;
    target.directory = directory;
    target.fileName = fileName;
    target.rowSchema = rowSchema;
    target.rowTable = rowTable;
    target.rowColumn = rowColumn;
    target.rowid = rowid;
    target.rowConnection = rowConnection;
    target.cached = cached;
    // The open file stays with this locator; the copy has to open its own.
    target.open = false;
    target.cursorChar = 1;
    target.cursorByte = 0;
}
