// zelTestSupport.h - what the driver suites share: a context against the
// real client library, the calling thread's error, trace settings that
// restore themselves, and an error context for calling internal functions.
#ifndef ZEL_TEST_SUPPORT_H
#define ZEL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "zelImpl.h"

// A function of the loaded client library, for checking what the driver
// left in it.
#define ZEL_TEST_VXL(name) \
    reinterpret_cast<decltype(&::name)>(zelLibrary_lookup(#name))

// Creates a context with the library directory of this build.
inline zelContext *zelTest_createContext(unsigned minorVersion =
        ZEL_MINOR_VERSION, const char *defaultEncoding = nullptr,
        const char *defaultDriverName = nullptr)
{
    zelContextCreateParams params = {};
    zelContext *context = nullptr;
    zelErrorInfo info;

    params.varentaClientLibDir = VARENTA_LIB_DIR;
    params.defaultEncoding = defaultEncoding;
    params.defaultDriverName = defaultDriverName;
    if (zelContext_createWithParams(ZEL_MAJOR_VERSION, minorVersion, &params,
            &context, &info) < 0)
        ADD_FAILURE() << std::string(info.message, info.messageLength);
    return context;
}

// A test that holds a fresh context.
class ZelContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = zelTest_createContext();
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override
    {
        zelContext_destroy(context);
    }

    // The calling thread's error as a public caller sees it.
    zelErrorInfo lastError()
    {
        zelErrorInfo info = {};
        zelContext_getErrorInfo(context, &info);
        return info;
    }

    std::string lastMessage()
    {
        zelErrorInfo info = lastError();
        return std::string(info.message, info.messageLength);
    }

    zelContext *context = nullptr;
};

// Trace settings for the length of a test.
class zelTestTrace {
public:
    zelTestTrace(unsigned long level, const char *prefix = nullptr)
    {
        zelTrace_configure(std::to_string(level).c_str(), prefix);
    }
    ~zelTestTrace()
    {
        zelTrace_configure(nullptr, nullptr);
    }
};

// An error context on the calling thread's record, as a public call has
// one after its entry check; the borrowed error handle goes back at the end.
class zelTestErrorContext {
public:
    explicit zelTestErrorContext(const char *fnName = "test")
    {
        if (!zelGlobal_isInitialized())
            zelContext_destroy(zelTest_createContext());
        error = { zelGlobal_getProcessErrorRecord(), nullptr, nullptr };
        EXPECT_EQ(zelError_getThreadRecord(fnName, &error), 0);
    }
    ~zelTestErrorContext()
    {
        zelErrorContext_releaseHandle(&error);
    }

    std::string message() const
    {
        return std::string(error.buffer->message,
                error.buffer->messageLength);
    }

    zelErrorContext error;
};

#endif // ZEL_TEST_SUPPORT_H
