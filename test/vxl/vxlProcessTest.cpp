// The library's version setting, process initialisation and its exports.
#include "vxlTestSupport.h"

#include <dlfcn.h>

#include <array>

namespace {

using Version = std::array<int, 5>;

// Checks the version the library reports, its process initialisation and the names it exports.
// Version tests place a value in VXL_CLIENT_VERSION with a scoped setting and read the five parts
// back through this function, so the library has to look at the setting on each call. Malformed
// values are compared with the version reported when nothing is set. The export test stands apart:
// it loads the shared library by itself and looks names up in it.
Version clientVersion()
{
    // No valid part is negative, so a part the call fails to write stays at -1 and cannot pass for
    // a real one.
    Version v{-1, -1, -1, -1, -1};
    VXLClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
    return v;
}

Version builtInVersion()
{
    // Removes any value the test run's own environment may hold, which would otherwise be reported
    // instead. The object lives until the version has been read.
    ScopedSetting unset("VXL_CLIENT_VERSION", nullptr);
    return clientVersion();
}

TEST(VxlClientVersion, BuiltInVersionIsModern)
{
    Version v = builtInVersion();
    // A floor and not an exact number, so the built-in version can move up without a change here.
    EXPECT_GE(v[0], 23);
    for (int part : v)
        EXPECT_TRUE(part >= 0 && part <= 99);
}

TEST(VxlClientVersion, WellFormedSettingIsReported)
{
    // Parts run from 0 to 99, both ends included, and leading zeros are read as decimal: "07"
    // gives 7.
    struct Case {
        const char *setting;
        Version expected;
    } cases[] = {
        {"11.1.0.0.0", {11, 1, 0, 0, 0}},
        {"19.11.0.0.0", {19, 11, 0, 0, 0}},
        {"23.4.1.24.5", {23, 4, 1, 24, 5}},
        {"0.0.0.0.0", {0, 0, 0, 0, 0}},
        {"99.99.99.99.99", {99, 99, 99, 99, 99}},
        {"07.01.0.0.0", {7, 1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ScopedSetting setting("VXL_CLIENT_VERSION", c.setting);
        EXPECT_EQ(clientVersion(), c.expected) << c.setting;
    }
}

TEST(VxlClientVersion, MalformedSettingGivesBuiltInVersion)
{
    // Read before the loop, while no malformed value is set, to serve as the reference for all
    // rows.
    Version builtIn = builtInVersion();
    // A value counts only as five parts joined by dots, each from 0 to 99, with nothing before,
    // between or after them. "100.0.0.0.0" and "23.100.0.0.0" are one over the limit, four and six
    // parts are both refused, and the last row is too large for a 32-bit int. One bad part rejects
    // the whole value: "23.4.0.0.x" must not yield 23.4.
    const char *cases[] = {"", "abc", "23", "23.4", "23.4.0.0", "23.4.0.0.0.0", "23.4.0.0.",
                           "23..0.0.0", "100.0.0.0.0", "23.100.0.0.0", "-1.0.0.0.0",
                           " 23.4.0.0.0", "23.4.0.0.0 ", "23.4.0.0.x", "23,4,0,0,0",
                           "999999999999.0.0.0.0"};
    for (const char *c : cases) {
        ScopedSetting setting("VXL_CLIENT_VERSION", c);
        EXPECT_EQ(clientVersion(), builtIn) << '"' << c << '"';
    }
}

TEST(VxlClientVersion, NullOutputsAreSkipped)
{
    ScopedSetting setting("VXL_CLIENT_VERSION", "21.3.0.0.0");
    // Only the second part is asked for, so 3 from "21.3.0.0.0" shows that the null outputs
    // neither stop the call nor shift the parts.
    int minor = -1;
    VXLClientVersion(nullptr, &minor, nullptr, nullptr, nullptr);
    EXPECT_EQ(minor, 3);
}

TEST(VxlThreadProcessInit, RepeatedCallsAreHarmless)
{
    // There is no result to compare; the test passes when both calls return.
    VXLThreadProcessInit();
    VXLThreadProcessInit();
}

// libvxl.so exports the VXL API and nothing of its inner workings.
TEST(VxlLibrary, ExportsOnlyTheApi)
{
    // RTLD_NOW resolves every function reference at load, so one that cannot be found fails here
    // and not at a later call. RTLD_LOCAL keeps the library's names out of the global scope.
    void *library = dlopen(VXL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    // Must stop the test: on Linux a null handle is RTLD_DEFAULT, and the lookups below would then
    // search the running program instead of this library.
    ASSERT_NE(library, nullptr) << dlerror();
    // The list is kept by hand, so a new API function is covered only once its name is added. The
    // names in the second loop are mangled and include the parameter types, so they have to follow
    // any change to those functions' signatures for the null result to keep its meaning.
    for (const char *name : {"VXLClientVersion", "VXLThreadProcessInit", "VXLEnvNlsCreate",
                             "VXLHandleAlloc", "VXLHandleFree", "VXLDescriptorAlloc",
                             "VXLDescriptorFree", "VXLAttrGet", "VXLAttrSet", "VXLErrorGet",
                             "VXLThreadKeyInit", "VXLThreadKeyDestroy", "VXLThreadKeyGet",
                             "VXLThreadKeySet", "VXLNlsEnvironmentVariableGet",
                             "VXLNlsCharSetNameToId", "VXLNlsCharSetIdToName", "VXLNlsNameMap",
                             "VXLNlsNumericInfoGet", "VXLNlsCharSetConvert", "VXLServerAttach",
                             "VXLServerDetach", "VXLSessionBegin", "VXLSessionEnd",
                             "VXLPasswordChange", "VXLPing", "VXLBreak", "VXLServerRelease",
                             "VXLServerRelease2", "VXLMemoryAlloc", "VXLMemoryFree",
                             "VXLContextSetValue", "VXLContextGetValue", "VXLParamGet",
                             "VXLShardingKeyColumnAdd", "VXLSessionPoolCreate",
                             "VXLSessionPoolDestroy", "VXLSessionGet", "VXLSessionRelease",
                             "VXLTransCommit", "VXLTransRollback", "VXLTransStart",
                             "VXLTransDetach", "VXLTransPrepare", "VXLTransForget", "VXLDBStartup",
                             "VXLDBShutdown", "VXLDatabaseCreate", "VXLDatabaseUserCreate",
                             "VXLDatabaseDrop", "VXLDatabaseCreateUsers", "VXLTransRecover", "VXLTestControl",
                             "VXLStmtPrepare2", "VXLStmtRelease", "VXLStmtExecute",
                             "VXLStmtFetch2", "VXLStmtGetBindInfo", "VXLStmtGetNextResult",
                             "VXLBindByPos", "VXLBindByPos2", "VXLBindByName", "VXLBindByName2",
                             "VXLBindDynamic", "VXLDefineByPos", "VXLDefineByPos2",
                             "VXLDefineDynamic"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Internal functions of the framework (C++ names).
    for (const char *name : {"_Z15vxlHandle_checkPKvj", "_Z20vxlRegistry_containsPKv",
                             "_Z12vxlError_setP8VXLErroriPKcz"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
