// vxlLobText.cpp - reading whole characters of a character LOB's text into
// a caller's buffer, in the caller's character set.
#include "vxlLobRow.h"

#include "vxlCharset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The bytes of the UTF-8 character starting at text[at]: its lead byte and
// the continuation bytes after it; 0 for one cut off at the text's end (a
// piece of a longer text may end inside one).
size_t characterAt(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t end = at + 1;
    while (end < text.size() && (byte(end) & 0xC0) == 0x80)
        end++;
    size_t whole = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return end == text.size() && end - at < whole ? 0 : end - at;
}

// The bytes of the first `chars` whole characters of `text` (fewer when it
// has fewer), and of at most `room` bytes; `chars` becomes their count.
// One walk, which takes ASCII eight bytes at a time.
size_t advanceCharacters(std::string_view text, uint64_t &chars, uint64_t room)
{
    size_t at = 0, limit = static_cast<size_t>(std::min<uint64_t>(room, text.size()));
    uint64_t count = 0;
    while (count < chars && at < limit) {
        uint64_t word = 0;
        if (chars - count >= sizeof word && limit - at >= sizeof word) {
            std::memcpy(&word, text.data() + at, sizeof word);
            if ((word & 0x8080808080808080u) == 0) { // eight ASCII characters
                at += sizeof word;
                count += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            at++;
            count++;
            continue;
        }
        size_t size = characterAt(text, at);
        if (size == 0 || at + size > limit)
            break;
        at += size;
        count++;
    }
    chars = count;
    return at;
}

} // namespace

int vxlLob_readCharacters(VXLError *error, std::string_view text, uint64_t want,
                          uint16_t charset, void *buffer, uint64_t room, uint64_t &bytes,
                          uint64_t &chars, size_t &usedBytes)
{
    bytes = chars = 0;
    usedBytes = 0;
    // A character takes at least one byte in every character set.
    uint64_t count = want ? std::min(want, room) : room;
    if (charset == VXL_CHARSET_UTF8) {
        // The text is the caller's form: the characters that fit are copied.
        size_t used = advanceCharacters(text, count, room);
        if (used)
            std::memcpy(buffer, text.data(), used);
        bytes = used;
        chars = count;
        usedBytes = used;
        return VXL_SUCCESS;
    }
    size_t used = advanceCharacters(text, count, UINT64_MAX);
    std::string converted;
    // The first n characters in the target character set, in `out`, and
    // the bytes of `text` they take.
    auto measure = [&](uint64_t n, std::string_view &out, size_t &taken) -> int {
        taken = advanceCharacters(text, n, used);
        converted.resize(taken * 4 + 4);
        size_t written = 0;
        if (vxlCharset_convertText(error, charset, converted.data(), converted.size(),
                                   VXL_CHARSET_UTF8, text.data(), taken,
                                   &written) != VXL_SUCCESS)
            return VXL_ERROR;
        out = std::string_view(converted.data(), written);
        return VXL_SUCCESS;
    };
    std::string_view out;
    if (measure(count, out, used) != VXL_SUCCESS)
        return VXL_ERROR;
    if (out.size() > room) { // the most characters that fit: fit <= n < tooMany
        uint64_t fit = 0, tooMany = count;
        size_t taken = 0;
        while (tooMany - fit > 1) {
            uint64_t middle = fit + (tooMany - fit) / 2;
            if (measure(middle, out, taken) != VXL_SUCCESS)
                return VXL_ERROR;
            (out.size() <= room ? fit : tooMany) = middle;
        }
        count = fit;
        if (measure(count, out, used) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (!out.empty())
        std::memcpy(buffer, out.data(), out.size());
    bytes = out.size();
    chars = count;
    usedBytes = used;
    return VXL_SUCCESS;
}
