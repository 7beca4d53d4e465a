// versionTest.cpp - the minimum client versions features check.
#include "zelTestSupport.h"

// Checks the two tests that features apply to the client library's version: a plain minimum, and a
// rule that accepts separate release ranges. Version records are filled by hand, so the loaded
// library's version plays no part.
TEST(VersionCheck, ClientMinimum)
{
    zelTestErrorContext call;
    zelVersionInfo version = {};

    version.major = 12;
    version.minor = 1;
    EXPECT_EQ(zelVersion_checkClient(&version, 12, 1, &call.error), 0);
    // The minor number counts only when the majors are equal: 12.1 satisfies 11.2 although 1 is
    // below 2.
    EXPECT_EQ(zelVersion_checkClient(&version, 11, 2, &call.error), 0);
    ASSERT_EQ(zelVersion_checkClient(&version, 12, 2, &call.error), -1);
    EXPECT_EQ(call.message(), "ZEL-1050: Varenta Client library is at version "
            "12.1 but version 12.2 or higher is needed");
    EXPECT_STREQ(call.error.buffer->action, "check Varenta Client version");
    EXPECT_EQ(zelVersion_checkClient(&version, 18, 1, &call.error), -1);
}

TEST(VersionCheck, ClientDbruReleases)
{
    // Versions are not simply ordered here: 19.11 passes while the later 20.20 fails, and
    // acceptance resumes at 21.3.
    const struct {
        int major, minor;
        bool accepted;
    } cases[] = {
        { 19, 11, true }, { 19, 10, false }, { 20, 9, false }, { 20, 20, false },
        { 21, 3, true }, { 21, 2, false }, { 22, 0, true }, { 23, 1, true },
        { 18, 20, false },
    };
    for (const auto &c : cases) {
        zelTestErrorContext call;
        zelVersionInfo version = {};
        version.major = c.major;
        version.minor = c.minor;
        int status = zelVersion_checkClientDbru(&version, &call.error);
        EXPECT_EQ(status, c.accepted ? 0 : -1) << c.major << "." << c.minor;
        if (!c.accepted) {
            EXPECT_EQ(call.message(), "ZEL-1079: Varenta Client library is at "
                    "version " + std::to_string(c.major) + "." +
                    std::to_string(c.minor) + " but either version 19.11 (or "
                    "later DBRU) or version 21.3 (or higher) is needed");
        }
    }
}
