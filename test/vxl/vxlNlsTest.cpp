// National language support: settings, names and ids, character set facts
// and conversions, including malformed input.
#include "vxlTestSupport.h"

#include <cstring>
#include <string>

namespace {

// Checks the VXLNls calls with tables of cases that each test loops over, so a new case is usually
// one more row. The fixture's helpers fold a call's outcome into one string, the name or converted
// bytes on success and a text in angle brackets on failure, so a single comparison covers both. A
// failed conversion leaves its code and message in the shared error handle, and the tests read
// them straight after the call. The tests of settings and of an environment's own set do without
// the fixture, as they need no environment or a separate one for each set.
class VxlNls : public VxlEnvTest {
protected:
    std::string idToName(uint16_t id)
    {
        char buffer[100] = {};
        // Both arms become a std::string here, which copies the name out of the local buffer
        // before it goes away.
        return VXLNlsCharSetIdToName(env, buffer, sizeof buffer, id) == VXL_SUCCESS ? buffer : "<error>";
    }
    // The call takes no error handle, so a failure has no code to show and reads just "<error>".
    std::string nameMap(const char *name, uint32_t direction)
    {
        char buffer[100] = {};
        return VXLNlsNameMap(env, buffer, sizeof buffer, name, direction) == VXL_SUCCESS ? buffer
                                                                                       : "<error>";
    }
    // Converts and returns the bytes written, or "<error NNNNN>".
    std::string convert(uint16_t to, uint16_t from, const std::string &text, size_t dstSize = 64)
    {
        // The string's size is the capacity the call is told, so a test can probe the exact limit
        // through dstSize.
        std::string dst(dstSize, '\0');
        // A value no case can produce: if the call succeeded without setting it, substr would
        // return the whole zero-padded buffer and the comparison would fail.
        size_t written = 12345;
        int result = VXLNlsCharSetConvert(env, error, to, dst.data(), dst.size(), from, text.data(),
                                          text.size(), &written);
        if (result != VXL_SUCCESS)
            return "<error " + std::to_string(lastCode()) + ">";
        return dst.substr(0, written);
    }
};

// Gives the units' bytes in the machine's own order, with no byte order mark. The explicit length
// keeps the zero bytes: u"a" is two bytes, one of them zero.
std::string utf16Bytes(const std::u16string &units)
{
    return std::string(reinterpret_cast<const char *>(units.data()), units.size() * 2);
}

TEST_F(VxlNls, NamesToIds)
{
    // Lookup ignores case but is otherwise exact: a trailing space or an IANA spelling finds
    // nothing. An id of 0 means no such set.
    struct Case {
        const char *name;
        uint16_t id;
    } cases[] = {
        {"US7ASCII", 1},         {"WE8ISO8859P1", 31},  {"we8iso8859p1", 31},
        {"WE8ISO8859P15", 46},   {"WE8MSWIN1252", 178}, {"AL32UTF8", 873},
        {"UTF16", 1000},         {"UTF-8", 0},          {"ISO-8859-1", 0},
        {"", 0},                 {"AL32UTF8 ", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VXLNlsCharSetNameToId(env, c.name), c.id) << c.name;
    // The call returns an id and no status, so a null name or environment also shows up as 0.
    EXPECT_EQ(VXLNlsCharSetNameToId(env, nullptr), 0);
    EXPECT_EQ(VXLNlsCharSetNameToId(nullptr, "AL32UTF8"), 0);
}

TEST_F(VxlNls, IdsToNames)
{
    EXPECT_EQ(idToName(1), "US7ASCII");
    EXPECT_EQ(idToName(31), "WE8ISO8859P1");
    EXPECT_EQ(idToName(873), "AL32UTF8");
    EXPECT_EQ(idToName(1000), "UTF16");
    EXPECT_EQ(idToName(0), "<error>");
    EXPECT_EQ(idToName(2), "<error>");
    // Eight bytes hold the letters of "US7ASCII" but not its terminator, so even the shorter name
    // is refused; nine are just enough.
    char small[8];
    EXPECT_EQ(VXLNlsCharSetIdToName(env, small, sizeof small, 31), VXL_ERROR); // 13 bytes needed
    EXPECT_EQ(VXLNlsCharSetIdToName(env, small, sizeof small, 1), VXL_ERROR);  // 9 bytes needed
    char exact[9];
    EXPECT_EQ(VXLNlsCharSetIdToName(env, exact, sizeof exact, 1), VXL_SUCCESS);
    EXPECT_EQ(VXLNlsCharSetIdToName(nullptr, exact, sizeof exact, 1), VXL_INVALID_HANDLE);
}

TEST_F(VxlNls, NameMapBothWays)
{
    // The direction says which kind of name is wanted back. Input matches in any case and by
    // alias, while the result has one fixed spelling, as "latin1" and "iso_8859-1" both give
    // "WE8ISO8859P1". A name already of the wanted kind is an error, and so is an unknown
    // direction.
    struct Case {
        const char *name;
        uint32_t direction;
        const char *expected;
    } cases[] = {
        {"ISO-8859-1", VXL_NLS_MAP_TO_DATABASE, "WE8ISO8859P1"},
        {"latin1", VXL_NLS_MAP_TO_DATABASE, "WE8ISO8859P1"},
        {"iso_8859-1", VXL_NLS_MAP_TO_DATABASE, "WE8ISO8859P1"},
        {"US-ASCII", VXL_NLS_MAP_TO_DATABASE, "US7ASCII"},
        {"ASCII", VXL_NLS_MAP_TO_DATABASE, "US7ASCII"},
        {"utf-8", VXL_NLS_MAP_TO_DATABASE, "AL32UTF8"},
        {"UTF-16", VXL_NLS_MAP_TO_DATABASE, "UTF16"},
        {"ISO-8859-15", VXL_NLS_MAP_TO_DATABASE, "WE8ISO8859P15"},
        {"Windows-1252", VXL_NLS_MAP_TO_DATABASE, "WE8MSWIN1252"},
        {"AL32UTF8", VXL_NLS_MAP_TO_DATABASE, "<error>"}, // not an IANA name
        {"KOI8-R", VXL_NLS_MAP_TO_DATABASE, "<error>"},
        {"WE8ISO8859P1", VXL_NLS_MAP_TO_IANA, "ISO-8859-1"},
        {"we8iso8859p15", VXL_NLS_MAP_TO_IANA, "ISO-8859-15"},
        {"WE8MSWIN1252", VXL_NLS_MAP_TO_IANA, "windows-1252"},
        {"US7ASCII", VXL_NLS_MAP_TO_IANA, "US-ASCII"},
        {"AL32UTF8", VXL_NLS_MAP_TO_IANA, "UTF-8"},
        {"UTF16", VXL_NLS_MAP_TO_IANA, "UTF-16"},
        {"ISO-8859-1", VXL_NLS_MAP_TO_IANA, "<error>"},
        {"AL32UTF8", 7, "<error>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nameMap(c.name, c.direction), c.expected) << c.name << " " << c.direction;
    char buffer[100];
    EXPECT_EQ(VXLNlsNameMap(env, buffer, sizeof buffer, nullptr, VXL_NLS_MAP_TO_IANA), VXL_ERROR);
    // "UTF-8" needs six bytes with its terminator, so five is one too few.
    EXPECT_EQ(VXLNlsNameMap(env, buffer, 5, "AL32UTF8", VXL_NLS_MAP_TO_IANA), VXL_ERROR);
    EXPECT_EQ(VXLNlsNameMap(nullptr, buffer, sizeof buffer, "AL32UTF8", VXL_NLS_MAP_TO_IANA),
              VXL_INVALID_HANDLE);
}

TEST(VxlNlsSettings, CharacterSetItemsFollowTheSettings)
{
    // A setting may use either the database's name or the IANA one, in any case. With none set the
    // id is 873.
    struct Case {
        const char *setting; // none: not set
        int result;
        uint16_t id;
    } cases[] = {
        {nullptr, VXL_SUCCESS, 873},
        {"", VXL_SUCCESS, 873},
        {"WE8ISO8859P1", VXL_SUCCESS, 31},
        {"ISO-8859-1", VXL_SUCCESS, 31},
        {"us7ascii", VXL_SUCCESS, 1},
        {"UTF-16", VXL_SUCCESS, 1000},
        {"no-such-set", VXL_ERROR, 0},
    };
    // The same table runs for both items, each read from its own variable.
    for (uint16_t item : {VXL_NLS_CHARSET_ID, VXL_NLS_NCHARSET_ID}) {
        const char *name = item == VXL_NLS_CHARSET_ID ? "VXL_NLS_CHARSET" : "VXL_NLS_NCHARSET";
        for (const Case &c : cases) {
            // A named object, not a temporary, so that it lives until the end of this pass and
            // spans the call below.
            ScopedSetting setting(name, c.setting);
            uint16_t id = 0;
            size_t size = 0;
            EXPECT_EQ(VXLNlsEnvironmentVariableGet(&id, 0, item, &size), c.result) << name;
            // After a failure only the status counts; the id in that row is a filler.
            if (c.result == VXL_SUCCESS) {
                EXPECT_EQ(id, c.id) << name << "=" << (c.setting ? c.setting : "<unset>");
                EXPECT_EQ(size, sizeof(uint16_t));
            }
        }
    }
    uint16_t id;
    // An unknown item, a nonzero second argument and a null destination are each refused.
    EXPECT_EQ(VXLNlsEnvironmentVariableGet(&id, 0, 92, nullptr), VXL_ERROR);
    EXPECT_EQ(VXLNlsEnvironmentVariableGet(&id, 1, VXL_NLS_CHARSET_ID, nullptr), VXL_ERROR);
    EXPECT_EQ(VXLNlsEnvironmentVariableGet(nullptr, 0, VXL_NLS_CHARSET_ID, nullptr), VXL_ERROR);
}

TEST(VxlNlsInfo, MaxBytesPerCharacterOfTheEnvironmentsSet)
{
    // UTF-16 needs four bytes at most because a character beyond U+FFFF takes two units of two
    // bytes.
    struct Case {
        uint16_t charset;
        int32_t bytes;
    } cases[] = {{1, 1}, {31, 1}, {46, 1}, {178, 1}, {873, 4}, {1000, 4}};
    for (const Case &c : cases) {
        // The character set is given when the environment is created, so each row needs its own.
        VXLEnv *env = nullptr;
        void *error = nullptr;
        ASSERT_EQ(VXLEnvNlsCreate(&env, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                  c.charset, c.charset),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLHandleAlloc(env, &error, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
        auto *e = static_cast<VXLError *>(error);
        int32_t bytes = 0;
        EXPECT_EQ(VXLNlsNumericInfoGet(env, e, &bytes, VXL_NLS_MAX_BYTES_PER_CHAR), VXL_SUCCESS);
        EXPECT_EQ(bytes, c.bytes) << c.charset;
        EXPECT_EQ(VXLNlsNumericInfoGet(env, e, &bytes, 90), VXL_ERROR);
        // Read before the next failing call, which is given the same error handle.
        EXPECT_EQ(vxlTestError(e).code, 21510);
        EXPECT_EQ(VXLNlsNumericInfoGet(env, e, nullptr, VXL_NLS_MAX_BYTES_PER_CHAR), VXL_ERROR);
        EXPECT_EQ(VXLNlsNumericInfoGet(env, nullptr, &bytes, VXL_NLS_MAX_BYTES_PER_CHAR),
                  VXL_INVALID_HANDLE);
        VXLHandleFree(env, VXL_HTYPE_ENV);
    }
}

TEST_F(VxlNls, ConversionsBetweenEverySet)
{
    // Each character drops out at a different point: é is missing only from ASCII, € also from
    // ISO-8859-1, and the emoji from every single-byte set. A hex escape swallows any hex digits
    // after it, so take care when changing the letter that follows one.
    const std::string utf8 = "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80"; // "héllo € 😀"
    struct Case {
        uint16_t charset;
        std::string bytes; // utf8 in that set, unmappable characters as '?'
        // False where a '?' has replaced a character, since the original cannot be recovered from
        // it.
        bool roundTrips;
    } cases[] = {
        {VXL_CHARSET_UTF8, utf8, true},
        {VXL_CHARSET_UTF16, utf16Bytes(u"h\u00e9llo \u20ac \U0001F600"), true},
        {VXL_CHARSET_ISO8859_1, "h\xe9llo ? ?", false},
        {VXL_CHARSET_ISO8859_15, "h\xe9llo \xa4 ?", false},
        {VXL_CHARSET_WINDOWS1252, "h\xe9llo \x80 ?", false},
        {VXL_CHARSET_ASCII, "h?llo ? ?", false},
    };
    for (const Case &c : cases) {
        // Replacement is per character, not per byte: the three bytes of € become one '?'.
        EXPECT_EQ(convert(c.charset, VXL_CHARSET_UTF8, utf8), c.bytes) << c.charset;
        if (c.roundTrips) {
            EXPECT_EQ(convert(VXL_CHARSET_UTF8, c.charset, c.bytes), utf8) << c.charset;
        }
    }
    // Single-byte sets decode their upper halves.
    EXPECT_EQ(convert(VXL_CHARSET_UTF8, VXL_CHARSET_ISO8859_15, "\xa4\xbe"), "\xe2\x82\xac\xc5\xb8");
    // The same € and Ÿ as in the ISO-8859-15 check, but at 0x80 and 0x9f instead of 0xa4 and 0xbe.
    EXPECT_EQ(convert(VXL_CHARSET_UTF8, VXL_CHARSET_WINDOWS1252, "\x80\x9f"), "\xe2\x82\xac\xc5\xb8");
    // In ISO-8859-1 each byte is its own code point, so 0x80 becomes the control character U+0080
    // and not €.
    EXPECT_EQ(convert(VXL_CHARSET_UTF8, VXL_CHARSET_ISO8859_1, "\x80\xff"), "\xc2\x80\xc3\xbf");
    // The time-zone text that base dates are built with.
    EXPECT_EQ(convert(VXL_CHARSET_UTF16, VXL_CHARSET_ASCII, "+00:00", 20), utf16Bytes(u"+00:00"));
    EXPECT_EQ(convert(VXL_CHARSET_UTF8, VXL_CHARSET_ASCII, ""), "");
}

TEST_F(VxlNls, MalformedTextIsRefusedWithItsOffset)
{
    // Malformed input fails the whole conversion, unlike an unmappable character, which becomes
    // '?'. The offset is where the bad sequence starts, not where the fault shows: "ok" followed
    // by a cut-off € reports 2. For UTF-16 it still counts bytes, so a bad second unit is at 2.
    struct Case {
        uint16_t from;
        std::string bytes;
        std::string message;
    } cases[] = {
        {VXL_CHARSET_UTF8, "ab\x80", "UTF-8 at byte 2"},            // stray continuation
        {VXL_CHARSET_UTF8, "\xc0\xaf", "UTF-8 at byte 0"},          // overlong
        {VXL_CHARSET_UTF8, "x\xe0\x80\xaf", "UTF-8 at byte 1"},     // overlong, 3 bytes
        {VXL_CHARSET_UTF8, "\xed\xa0\x80", "UTF-8 at byte 0"},      // surrogate
        {VXL_CHARSET_UTF8, "\xf4\x90\x80\x80", "UTF-8 at byte 0"},  // above U+10FFFF
        {VXL_CHARSET_UTF8, "ok\xe2\x82", "UTF-8 at byte 2"},        // cut off
        {VXL_CHARSET_UTF8, "\xff", "UTF-8 at byte 0"},
        {VXL_CHARSET_ASCII, "a\x80", "US-ASCII at byte 1"},
        {VXL_CHARSET_WINDOWS1252, "\x81", "windows-1252 at byte 0"},
        {VXL_CHARSET_UTF16, "abc", "UTF-16 at byte 2"},             // odd length
        {VXL_CHARSET_UTF16, utf16Bytes(u"a") + utf16Bytes(std::u16string(1, u'\xd800')),
         "UTF-16 at byte 2"},                                        // lone high surrogate
        {VXL_CHARSET_UTF16, utf16Bytes(std::u16string(1, u'\xdc00')), "UTF-16 at byte 0"},
        {VXL_CHARSET_UTF16, utf16Bytes(std::u16string{u'\xd800', u'a'}), "UTF-16 at byte 0"},
    };
    for (const Case &c : cases) {
        // The target is UTF-8 even for the UTF-8 rows, which shows that converting a set to itself
        // still validates the text.
        EXPECT_EQ(convert(VXL_CHARSET_UTF8, c.from, c.bytes), "<error 21508>") << c.message;
        EXPECT_EQ(vxlTestError(error).message, "ZKV-21508: text is not valid " + c.message);
    }
}

TEST_F(VxlNls, RefusedConversions)
{
    // Five letters of two bytes each need 10 bytes. Nine fail, and exactly 10 succeed below, so no
    // room for a terminator is asked for.
    EXPECT_EQ(convert(VXL_CHARSET_UTF16, VXL_CHARSET_UTF8, "hello", 9), "<error 21509>");
    EXPECT_EQ(vxlTestError(error).message, "ZKV-21509: buffer of 9 bytes is too small for 10 bytes");
    EXPECT_EQ(convert(VXL_CHARSET_UTF16, VXL_CHARSET_UTF8, "hello", 10), utf16Bytes(u"hello"));
    // Neither 2 nor 0 is a known set; the target and the source are each checked.
    EXPECT_EQ(convert(2, VXL_CHARSET_UTF8, "x"), "<error 21507>");
    EXPECT_EQ(convert(VXL_CHARSET_UTF8, 0, "x"), "<error 21507>");

    size_t written;
    char dst[8];
    // A null source with a nonzero length is an ordinary error, with its code in the error handle.
    EXPECT_EQ(VXLNlsCharSetConvert(env, error, VXL_CHARSET_UTF8, dst, sizeof dst, VXL_CHARSET_UTF8,
                                   nullptr, 3, &written),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);
    // Without an error handle there is nowhere to leave a code, so the status itself tells the
    // reason.
    EXPECT_EQ(VXLNlsCharSetConvert(env, nullptr, VXL_CHARSET_UTF8, dst, sizeof dst,
                                   VXL_CHARSET_UTF8, "x", 1, &written),
              VXL_INVALID_HANDLE);
    // A live handle of the wrong kind, not a null one: the call has to recognise that it is no
    // environment.
    EXPECT_EQ(VXLNlsCharSetConvert(reinterpret_cast<VXLEnv *>(error), error, VXL_CHARSET_UTF8, dst,
                                   sizeof dst, VXL_CHARSET_UTF8, "x", 1, &written),
              VXL_INVALID_HANDLE);
}

} // namespace
