// vxlLobText.cpp - reading whole characters of a character LOB's text into
// a caller's buffer, in the caller's character set.
#include "vxlLobRow.h"

#include "vxlCharset.h"

#include <algorithm>
#include <cstring>

namespace {

size_t advanceCharacters(std::string_view text, uint64_t chars)
{
    size_t at = 0;
    for (uint64_t c = 0; c < chars && at < text.size(); c++) {
        at++;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            at++;
    }
    return at;
}

// The text without a character cut off at its end (a piece of a longer
// text may end inside one).
std::string_view completeCharacters(std::string_view text)
{
    size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        lead--;
    if (lead == 0)
        return text.substr(0, 0);
    lead--;
    unsigned char c = static_cast<unsigned char>(text[lead]);
    size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    return lead + length > text.size() ? text.substr(0, lead) : text;
}

} // namespace

int vxlLob_readCharacters(VXLError *error, std::string_view text, uint64_t want,
                          uint16_t charset, void *buffer, uint64_t room, uint64_t &bytes,
                          uint64_t &chars, size_t &usedBytes)
{
    bytes = chars = 0;
    usedBytes = 0;
    text = completeCharacters(text);
    uint64_t count = vxlLob_countCharacters(text.data(), text.size());
    if (want && want < count)
        count = want;
    // A character takes at least one byte in every character set.
    count = std::min<uint64_t>(count, room);
    std::string converted;
    // The first n characters in the target character set, in `out`.
    auto measure = [&](uint64_t n, std::string_view &out) -> int {
        out = text.substr(0, advanceCharacters(text, n));
        if (charset == VXL_CHARSET_UTF8)
            return VXL_SUCCESS;
        converted.resize(out.size() * 4 + 4);
        size_t written = 0;
        if (vxlCharset_convertText(error, charset, converted.data(), converted.size(),
                                   VXL_CHARSET_UTF8, out.data(), out.size(),
                                   &written) != VXL_SUCCESS)
            return VXL_ERROR;
        out = std::string_view(converted.data(), written);
        return VXL_SUCCESS;
    };
    std::string_view out;
    if (measure(count, out) != VXL_SUCCESS)
        return VXL_ERROR;
    if (out.size() > room) { // the most characters that fit: fit <= n < tooMany
        uint64_t fit = 0, tooMany = count;
        while (tooMany - fit > 1) {
            uint64_t middle = fit + (tooMany - fit) / 2;
            if (measure(middle, out) != VXL_SUCCESS)
                return VXL_ERROR;
            (out.size() <= room ? fit : tooMany) = middle;
        }
        count = fit;
        if (measure(count, out) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (!out.empty())
        std::memcpy(buffer, out.data(), out.size());
    bytes = out.size();
    chars = count;
    usedBytes = advanceCharacters(text, count);
    return VXL_SUCCESS;
}
