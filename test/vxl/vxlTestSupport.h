// vxlTestSupport.h - small helpers shared by the client library's suites.
#ifndef VXL_TEST_SUPPORT_H
#define VXL_TEST_SUPPORT_H

#include "vxl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Sets (or, with none, removes) a setting for the life of the object.
class ScopedSetting {
public:
    ScopedSetting(const char *name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedSetting()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

// The error record 1 of an error handle or environment, in UTF-8.
struct VxlTestError {
    int result;
    int32_t code;
    std::string message;
};

inline VxlTestError vxlTestError(void *handle, uint32_t type = VXL_HTYPE_ERROR)
{
    char buffer[4096] = {};
    int32_t code = 0;
    int result = VXLErrorGet(handle, 1, nullptr, &code, buffer, sizeof buffer, type);
    return {result, code, buffer};
}

// An environment (threaded, UTF-8) with one error handle.
class VxlEnvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VXLEnvNlsCreate(&env, envMode, nullptr, nullptr, nullptr, nullptr,
                                  0, nullptr, VXL_CHARSET_UTF8, VXL_CHARSET_UTF8),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLHandleAlloc(env, reinterpret_cast<void **>(&error), VXL_HTYPE_ERROR, 0,
                                 nullptr),
                  VXL_SUCCESS);
    }
    void TearDown() override
    {
        if (env) {
            EXPECT_EQ(VXLHandleFree(env, VXL_HTYPE_ENV), VXL_SUCCESS);
        }
    }
    // The code of the error the last failing call recorded on `error`.
    int32_t lastCode() { return vxlTestError(error).code; }

    VXLEnv *env = nullptr;
    VXLError *error = nullptr;
    uint32_t envMode = VXL_MODE_THREADED; // a suite may set it in its constructor
};

#endif // VXL_TEST_SUPPORT_H
