// contextTest.cpp - contexts: interface versions, the client version, the
// defaults of the create-parameter records, and what every public function
// does with a bad handle or a missing pointer.
#include <cstring>
#include <functional>
#include <regex>

#include "zelTestSupport.h"

// Drives the context functions from creation to destruction and compares statuses, error records,
// defaults and trace lines with literal values. The fixture tests share a ready context, while the
// plain tests make their own, mostly because they vary what is fixed at creation, such as version
// or encoding. A failed creation is read from the info record passed to it; other failures are
// mostly read through lastError() right after the call, before another call replaces the record.
struct InterfaceVersionCase {
    unsigned major, minor;
    bool accepted;
};

// Major 4 with a minor up to the library's own 4 is accepted. 4.5 asks for more than the library
// has, and 3.9 and 5.0 show that another major is refused whatever its minor.
TEST(ContextCreate, AcceptsInterfaces40To44Only)
{
    const InterfaceVersionCase cases[] = {
        { 4, 0, true }, { 4, 2, true }, { 4, 4, true }, { 4, 5, false },
        { 3, 0, false }, { 3, 9, false }, { 5, 0, false },
    };
    for (const InterfaceVersionCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        zelContextCreateParams params = {};
        params.varentaClientLibDir = VARENTA_LIB_DIR;
        zelContext *context = nullptr;
        zelErrorInfo info = {};
        int status = zelContext_createWithParams(c.major, c.minor, &params,
                &context, &info);
        if (c.accepted) {
            ASSERT_EQ(status, 0);
            zelContext_destroy(context);
            continue;
        }
        ASSERT_EQ(status, -1);
        char expected[200];
        // The major goes in twice, first alone and then with the minor: 4.5 gives "requires Zelkit
        // 4 (min 4.5)".
        snprintf(expected, sizeof(expected), "ZEL-1020: application requires "
                "Zelkit %u (min %u.%u) but is using a shared library at "
                "version 4.4", c.major, c.major, c.minor);
        // Built from the pointer and messageLength, so a wrong length fails the comparison as well
        // as a wrong text.
        EXPECT_EQ(std::string(info.message, info.messageLength), expected);
        EXPECT_STREQ(info.action, "check version");
        EXPECT_STREQ(info.fnName, "zelContext_createWithParams");
        EXPECT_STREQ(info.sqlState, "HY000");
        EXPECT_EQ(info.code, 0);
    }
}

TEST(ContextCreate, MissingOutContextIsRefused)
{
    zelContextCreateParams params = {};
    params.varentaClientLibDir = VARENTA_LIB_DIR;
    zelErrorInfo info = {};

    // There is nowhere to put a context, so the info record is the only place where the reason can
    // arrive.
    ASSERT_EQ(zelContext_createWithParams(4, 4, &params, nullptr, &info), -1);
    EXPECT_EQ(std::string(info.message, info.messageLength),
            "ZEL-1046: parameter context cannot be a NULL pointer");
    EXPECT_STREQ(info.action, "check context handle");
}

TEST_F(ZelContextTest, ClientVersionComesFromTheLibrary)
{
    zelVersionInfo version = {};

    ASSERT_EQ(zelContext_getClientVersion(context, &version), 0);
    EXPECT_GE(version.major, 23);
    // Each part has its own decimal places: 23.4.0.24.5 becomes 2304002405. The ull suffix is
    // needed because 23 * 100000000 is already beyond a 32-bit int.
    EXPECT_EQ(version.fullVersion, version.major * 100000000ull +
            version.minor * 1000000 + version.update * 10000 +
            version.portRelease * 100 + version.portUpdate);
}

TEST_F(ZelContextTest, SuccessLeavesACleanRecord)
{
    zelVersionInfo version;

    // Fails on purpose to leave an error in the record. The next call has to clear it, otherwise
    // the checks below would see the old message.
    ASSERT_EQ(zelContext_getClientVersion(context, nullptr), -1);
    ASSERT_EQ(zelContext_getClientVersion(context, &version), 0);
    zelErrorInfo info = lastError();
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.messageLength, 0u);
    EXPECT_STREQ(info.action, "start");
    EXPECT_STREQ(info.fnName, "zelContext_getClientVersion");
    EXPECT_STREQ(info.sqlState, "00000");
    EXPECT_STREQ(info.encoding, "UTF-8");
    EXPECT_EQ(info.isWarning, 0);
}

TEST_F(ZelContextTest, CommonParamsDefaultToTheDriversOwn)
{
    zelCommonCreateParams params;
    // Filled with 0xff so that a field the init function forgets keeps a value that matches no
    // default; zeroed memory would hide a forgotten 0 or null.
    memset(&params, 0xff, sizeof(params));

    ASSERT_EQ(zelContext_initCommonCreateParams(context, &params), 0);
    EXPECT_EQ(params.createMode, 0u);
    EXPECT_STREQ(params.encoding, "UTF-8");
    EXPECT_STREQ(params.nencoding, "UTF-8");
    EXPECT_EQ(params.edition, nullptr);
    EXPECT_EQ(params.editionLength, 0u);
    EXPECT_EQ(std::string(params.driverName, params.driverNameLength),
            "Zelkit : 4.4.0-dev");
    EXPECT_EQ(params.driverNameLength, 18u);
    EXPECT_EQ(params.kivoMetadataCache, 0);
    EXPECT_EQ(params.stmtCacheSize, 20u);
}

TEST(ContextParams, CommonParamsTakeTheContextsDefaults)
{
    // One encoding is given and both encoding and nencoding must take it. The driver name likewise
    // replaces the built-in "Zelkit : 4.4.0-dev".
    zelContext *context = zelTest_createContext(4, "ISO-8859-1", "my app");
    ASSERT_NE(context, nullptr);
    zelCommonCreateParams params = {};

    ASSERT_EQ(zelContext_initCommonCreateParams(context, &params), 0);
    EXPECT_STREQ(params.encoding, "ISO-8859-1");
    EXPECT_STREQ(params.nencoding, "ISO-8859-1");
    EXPECT_EQ(std::string(params.driverName, params.driverNameLength),
            "my app");
    zelContext_destroy(context);
}

TEST(ContextParams, OldInterfacesGetTheShorterCommonRecord)
{
    for (unsigned minor : { 0u, 1u }) {
        zelContext *context = zelTest_createContext(minor);
        ASSERT_NE(context, nullptr);
        zelCommonCreateParams params = {};
        // 777 is a marker, not a setting. For interfaces 4.0 and 4.1 the record is taken to end
        // before stmtCacheSize, so the init call must leave the marker alone.
        params.stmtCacheSize = 777;
        ASSERT_EQ(zelContext_initCommonCreateParams(context, &params), 0);
        EXPECT_EQ(params.stmtCacheSize, 777u) << "minor " << minor;
        // Shows that the call did fill the part of the record these interfaces share with later
        // ones, so the untouched marker does not come from a call that did nothing.
        EXPECT_EQ(params.driverNameLength, 18u);
        zelContext_destroy(context);
    }
}

TEST_F(ZelContextTest, PoolParamsDefaults)
{
    zelPoolCreateParams params;
    // As with the common parameters, the fill makes skipped fields visible, above all the many
    // whose default is 0 or null.
    memset(&params, 0xff, sizeof(params));

    ASSERT_EQ(zelContext_initPoolCreateParams(context, &params), 0);
    EXPECT_EQ(params.minSessions, 1u);
    EXPECT_EQ(params.maxSessions, 1u);
    EXPECT_EQ(params.sessionIncrement, 0u);
    EXPECT_EQ(params.pingInterval, 60);
    EXPECT_EQ(params.pingTimeout, 5000);
    // A pool is homogeneous unless told otherwise, so a caller who wants to acquire with separate
    // credentials has to set this to 0 after the init call.
    EXPECT_EQ(params.homogeneous, 1);
    EXPECT_EQ(params.externalAuth, 0);
    EXPECT_EQ(params.getMode, 1);
    EXPECT_EQ(params.outPoolName, nullptr);
    EXPECT_EQ(params.timeout, 0u);
    EXPECT_EQ(params.waitTimeout, 0u);
    EXPECT_EQ(params.maxLifetimeSession, 0u);
    EXPECT_EQ(params.stateFixupCallback, nullptr);
    EXPECT_EQ(params.maxSessionsPerShard, 0u);
}

TEST_F(ZelContextTest, SubscrParamsDefaults)
{
    zelSubscrCreateParams params;
    memset(&params, 0xff, sizeof(params));

    ASSERT_EQ(zelContext_initSubscrCreateParams(context, &params), 0);
    EXPECT_EQ(params.subscrNamespace, 2u);
    EXPECT_EQ(params.groupingType, 1);
    EXPECT_EQ(params.protocol, 0u);
    EXPECT_EQ(params.qos, 0u);
    EXPECT_EQ(params.name, nullptr);
    EXPECT_EQ(params.callback, nullptr);
    EXPECT_EQ(params.groupingClass, 0);
    EXPECT_EQ(params.clientInitiated, 0);
    EXPECT_EQ(params.outRegId, 0u);
}

// every public function that takes a context, called with the given one
static const std::pair<const char *, std::function<int(zelContext *)>>
        zelContextFunctions[] = {
    { "zelContext_getClientVersion", [](zelContext *context) {
        // Left unset because this table is only run with bad handles, where the call has to fail
        // and the record is not read.
        zelVersionInfo version;
        return zelContext_getClientVersion(context, &version);
    } },
    { "zelContext_initCommonCreateParams", [](zelContext *context) {
        zelCommonCreateParams params;
        return zelContext_initCommonCreateParams(context, &params);
    } },
    { "zelContext_initPoolCreateParams", [](zelContext *context) {
        zelPoolCreateParams params;
        return zelContext_initPoolCreateParams(context, &params);
    } },
    { "zelContext_initSubscrCreateParams", [](zelContext *context) {
        zelSubscrCreateParams params;
        return zelContext_initSubscrCreateParams(context, &params);
    } },
    { "zelContext_destroy", [](zelContext *context) {
        // Destroying is in the table too: a handle that was already destroyed must be refused, not
        // released a second time.
        return zelContext_destroy(context);
    } },
};

TEST_F(ZelContextTest, BadHandlesFailWithTheExpectedType)
{
    zelContext *destroyed = zelTest_createContext();
    ASSERT_EQ(zelContext_destroy(destroyed), 0);
    zelErrorRecord notAContext = {};
    // Three ways to be bad: null, a context already destroyed, and the address of a zeroed record
    // that was never a context.
    zelContext *badHandles[] = { nullptr, destroyed,
            reinterpret_cast<zelContext *>(&notAContext) };

    // The table's string is also the expected fnName below, so it must match the function's name
    // exactly.
    for (const auto &[name, call] : zelContextFunctions) {
        for (zelContext *handle : badHandles) {
            SCOPED_TRACE(name);
            ASSERT_EQ(call(handle), -1);
            zelErrorInfo info = lastError();
            EXPECT_EQ(std::string(info.message, info.messageLength),
                    "ZEL-1002: invalid zelContext handle");
            EXPECT_STREQ(info.action, "check main handle");
            EXPECT_STREQ(info.fnName, name);
        }
    }
    // zelContext_getErrorInfo is kept out of the table because it reports its own failure in the
    // record it is given, and with the action "check handle" instead of "check main handle".
    for (zelContext *handle : badHandles) {
        zelErrorInfo info = {};
        EXPECT_EQ(zelContext_getErrorInfo(handle, &info), -1);
        EXPECT_EQ(std::string(info.message, info.messageLength),
                "ZEL-1002: invalid zelContext handle");
        EXPECT_STREQ(info.action, "check handle");
    }
}

TEST_F(ZelContextTest, AHandleOfAnotherTypeIsNamedByTheExpectedType)
{
    zelTestErrorContext call;

    // The context is live and valid, only of the wrong type. The message names the type that was
    // asked for, zelConn, not the type that was passed.
    ASSERT_EQ(zelHandle_check(context, ZEL_HTYPE_CONN, "check main handle",
            &call.error), -1);
    EXPECT_EQ(call.message(), "ZEL-1002: invalid zelConn handle");
}

TEST_F(ZelContextTest, MissingPointersAreNamed)
{
    // Each string is the parameter's name as the driver reports it, and it appears in both the
    // message and the action: "versionInfo" gives "check parameter versionInfo".
    const std::pair<const char *, std::function<int()>> cases[] = {
        { "versionInfo", [&] {
            return zelContext_getClientVersion(context, nullptr);
        } },
        { "params", [&] {
            return zelContext_initCommonCreateParams(context, nullptr);
        } },
        { "params", [&] {
            return zelContext_initPoolCreateParams(context, nullptr);
        } },
        { "params", [&] {
            return zelContext_initSubscrCreateParams(context, nullptr);
        } },
    };
    for (const auto &[parameter, call] : cases) {
        ASSERT_EQ(call(), -1);
        zelErrorInfo info = lastError();
        EXPECT_EQ(std::string(info.message, info.messageLength),
                std::string("ZEL-1046: parameter ") + parameter +
                " cannot be a NULL pointer");
        EXPECT_EQ(std::string(info.action),
                std::string("check parameter ") + parameter);
    }
}

TEST(ContextTrace, CreateAndDestroyTraceCallsAndReferences)
{
    // Declared outside the block because the expected text needs the address after tracing and
    // capture have ended.
    zelContext *context;
    std::string output;
    {
        zelTestTrace trace(ZEL_TRACE_LEVEL_FNS | ZEL_TRACE_LEVEL_REFS, "");
        testing::internal::CaptureStderr();
        context = zelTest_createContext();
        zelContext_destroy(context);
        output = testing::internal::GetCapturedStderr();
    }
    char pointer[32];
    snprintf(pointer, sizeof(pointer), "%p", (void *) context);
    std::string p(pointer);
    // The whole output is compared, so an extra, missing or reordered line fails. The start line
    // of the create call has no address, since no context exists yet, while both destroy lines
    // carry it. The count goes to 1 on creation and to 0 before the destroy call ends.
    EXPECT_EQ(output,
            "fn start zelContext_createWithParams\n"
            "ref " + p + " (zelContext) -> 1 [NEW]\n"
            "fn end zelContext_createWithParams -> 0\n"
            "fn start zelContext_destroy(" + p + ")\n"
            "ref " + p + " (zelContext) -> 0\n"
            "fn end zelContext_destroy(" + p + ") -> 0\n");
}
