// convertTestSupport.h - what the value suites share: environments of a
// chosen character set, with a call's error context that uses them.
#ifndef CONVERT_TEST_SUPPORT_H
#define CONVERT_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "zelTestSupport.h"

class ZelValueTest : public ZelContextTest {
protected:
    void SetUp() override
    {
        ZelContextTest::SetUp();
        call = std::make_unique<zelTestErrorContext>();
        env = createEnv("UTF-8");
    }

    void TearDown() override
    {
        for (zelEnv *created : envs)
            zelEnv_free(created, &call->error);
        call.reset();
        ZelContextTest::TearDown();
    }

    // A new environment; the call's error context uses it from now on.
    zelEnv *createEnv(const char *encoding)
    {
        zelCommonCreateParams params = {};
        zelEnv *created = nullptr;

        params.encoding = encoding;
        EXPECT_EQ(zelEnv_allocate(&created, &call->error), 0);
        envs.push_back(created);
        EXPECT_EQ(zelEnv_init(created, context, &params, nullptr,
                ZEL_MODE_CREATE_DEFAULT, &call->error), 0) << message();
        return created;
    }

    zelErrorContext *error()
    {
        return &call->error;
    }

    std::string message() const
    {
        return call->message();
    }

    std::string action() const
    {
        return call->error.buffer->action;
    }

    std::unique_ptr<zelTestErrorContext> call;
    std::vector<zelEnv *> envs;
    zelEnv *env = nullptr;
};

// Text as UTF-16 units in the machine's byte order.
inline std::string zelTest_widen(const std::string &text)
{
    std::string wide;
    for (char c : text) {
        uint16_t unit = (uint8_t) c;
        wide.append(reinterpret_cast<const char *>(&unit), sizeof(unit));
    }
    return wide;
}

#endif // CONVERT_TEST_SUPPORT_H
