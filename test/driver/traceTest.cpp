// traceTest.cpp - the trace level and prefix settings, the expansion of the
// prefix, and traced memory.
#include <regex>

#include "zelTestSupport.h"

// Exercises the trace settings, the prefix expansion and the traced output, working on settings
// shared by the whole process. zelTrace_configure takes the level text first and the prefix
// second. This helper installs a prefix, expands it into a local array and resets both settings to
// null before returning a copy, so a test that fails on the result still leaves the defaults for
// the next one.
static std::string expandPrefix(const char *prefix, size_t formatLength = 10)
{
    char buffer[ZEL_TRACE_EXPANSION_SIZE];
    zelTrace_configure(nullptr, prefix);
    zelTrace_expandPrefix(formatLength, buffer);
    zelTrace_configure(nullptr, nullptr);
    return buffer;
}

TEST(TraceSettings, LevelIsTheLeadingDecimalNumber)
{
    // Text without a leading number gives 0, "64x" stops at the x, and "-1" must give 0 rather
    // than wrap to a huge unsigned level.
    const std::pair<const char *, unsigned long> cases[] = {
        { nullptr, 0 }, { "abc", 0 }, { "127", 127 }, { "64x", 64 },
        { "-1", 0 }, { "", 0 },
    };
    for (const auto &[text, level] : cases) {
        zelTrace_configure(text, nullptr);
        EXPECT_EQ(zelTraceLevel, level) << (text ? text : "(unset)");
    }
    zelTrace_configure(nullptr, nullptr);
}

TEST(TraceSettings, PrefixOf64OrMoreCharactersIsIgnored)
{
    // 63 characters is the longest prefix accepted. One more and the prefix is dropped whole, not
    // cut, so the default form appears.
    std::string prefix63(63, 'p'), prefix64(64, 'p');

    EXPECT_EQ(expandPrefix(prefix63.c_str()), prefix63);
    std::string fallback = expandPrefix(prefix64.c_str());
    EXPECT_TRUE(std::regex_match(fallback, std::regex(
            R"(ZELK \[\d{5,}\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}: )")))
            << fallback;
}

TEST(TracePrefix, DirectivesAndLiterals)
{
    // Unknown directives are copied with their percent sign, "%%" stays doubled, and a lone
    // percent at the end vanishes.
    const std::pair<const char *, const char *> cases[] = {
        { "plain: ", "plain: " },
        { "%x%y", "%x%y" },
        { "100%%", "100%%" },
        { "end%", "end" },
        { "%s%n%p ", "%s%n%p " },
    };
    for (const auto &[prefix, expanded] : cases)
        EXPECT_EQ(expandPrefix(prefix), expanded) << prefix;
}

TEST(TracePrefix, ExpansionStopsWhenLittleSpaceIsLeft)
{
    // A format length of 491 leaves room for one prefix character and 492 for none; 2000 must not
    // make the remaining space wrap around.
    EXPECT_EQ(expandPrefix("abcdef", 491), "a");
    EXPECT_EQ(expandPrefix("abcdef", 492), "");
    EXPECT_EQ(expandPrefix("abcdef", 2000), "");
}

TEST(TraceWriter, ThreadDateAndTimeSeparatedByBars)
{
    zelTestTrace trace(1, "%i|%d|%t|");
    testing::internal::CaptureStderr();
    zelTrace("hello %d\n", 42);
    std::string line = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(std::regex_match(line, std::regex(
            R"(\d{5,}\|\d{4}-\d\d-\d\d\|\d\d:\d\d:\d\d\.\d{3}\|hello 42\n)")))
            << line;
}

TEST(TraceWriter, MemoryIsTracedWithItsAction)
{
    zelTestTrace trace(ZEL_TRACE_LEVEL_MEM, "");
    zelTestErrorContext call;
    void *memory;

    testing::internal::CaptureStderr();
    ASSERT_EQ(zelMemory_alloc(16, true, "allocate something", &memory,
            &call.error), 0);
    zelMemory_free(memory);
    std::string output = testing::internal::GetCapturedStderr();

    char pointer[32];
    // The address changes from run to run, so the expected lines are built from the pointer just
    // returned.
    snprintf(pointer, sizeof(pointer), "%p", memory);
    EXPECT_EQ(output, std::string("allocated 16 bytes at ") + pointer +
            " (allocate something)\nfreed ptr at " + pointer + "\n");
}
