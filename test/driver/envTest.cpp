// envTest.cpp - environments: character sets by name and id, the national
// character set, bytes per character, modes, base dates and the memory
// callbacks handed to VXL.
#include <cstring>

#include "zelTestSupport.h"

namespace {

// Starts environments with different character sets and modes, then reads the fields the driver
// filled in or the error it recorded. SetUp only allocates the environment; each test starts it
// through init with the options it is about, and a refused start leaves it in place to be tried
// again or freed. The environment and its error context live side by side, and TearDown frees the
// environment while that error context still exists.
class ZelEnvTest : public ZelContextTest {
protected:
    void SetUp() override
    {
        ZelContextTest::SetUp();
        call = std::make_unique<zelTestErrorContext>();
        ASSERT_EQ(zelEnv_allocate(&env, &call->error), 0);
    }

    void TearDown() override
    {
        // Null when the allocation failed or when the test has already freed the environment
        // itself.
        if (env)
            zelEnv_free(env, &call->error);
        call.reset();
        ZelContextTest::TearDown();
    }

    // Hands back the status instead of asserting, because several tests expect the start to be
    // refused. A null name leaves the choice of that character set to the driver.
    int init(const char *encoding, const char *nencoding,
            uint32_t createMode = ZEL_MODE_CREATE_DEFAULT)
    {
        zelCommonCreateParams params = {};
        params.encoding = encoding;
        params.nencoding = nencoding;
        return zelEnv_init(env, context, &params, nullptr, createMode,
                &call->error);
    }

    zelEnv *env = nullptr;
    std::unique_ptr<zelTestErrorContext> call;
};

}  // namespace

TEST_F(ZelEnvTest, NationalCharsetComesFromTheNlsSettings)
{
    uint16_t nlsNcharsetId = 0;
    // The expected id is asked from VXL, since it depends on the settings of the machine that runs
    // the test.
    ASSERT_EQ(zelVxl_nlsEnvironmentVariableGet(VXL_NLS_NCHARSET_ID,
            &nlsNcharsetId, &call->error), 0);

    ASSERT_EQ(init("UTF-8", nullptr), 0) << call->message();
    EXPECT_EQ(env->charsetId, ZEL_CHARSET_ID_UTF8);
    EXPECT_STREQ(env->encoding, "UTF-8");
    EXPECT_EQ(env->ncharsetId, nlsNcharsetId);
    EXPECT_EQ(env->maxBytesPerCharacter, 4u);
    EXPECT_FALSE(env->threaded);
}

TEST_F(ZelEnvTest, SameNationalCharsetSharesBytesPerCharacter)
{
    ASSERT_EQ(init("UTF-8", "UTF-8", ZEL_MODE_CREATE_THREADED |
            ZEL_MODE_CREATE_EVENTS), 0) << call->message();
    EXPECT_EQ(env->ncharsetId, ZEL_CHARSET_ID_UTF8);
    EXPECT_STREQ(env->nencoding, "UTF-8");
    EXPECT_EQ(env->nmaxBytesPerCharacter, env->maxBytesPerCharacter);
    EXPECT_TRUE(env->threaded);
    EXPECT_TRUE(env->events);
}

TEST_F(ZelEnvTest, OtherNationalCharsetTakesFourBytes)
{
    ASSERT_EQ(init("ISO-8859-1", "UTF-8"), 0) << call->message();
    EXPECT_EQ(env->maxBytesPerCharacter, 1u);
    EXPECT_EQ(env->nmaxBytesPerCharacter, 4u);
}

TEST_F(ZelEnvTest, IanaNamesAreMappedBothWays)
{
    // The two sets differ, so an id or name stored in the wrong one of the two places would show.
    ASSERT_EQ(init("ISO-8859-1", "ASCII"), 0) << call->message();
    EXPECT_EQ(env->charsetId, VXL_CHARSET_ISO8859_1);
    EXPECT_STREQ(env->encoding, "ISO-8859-1");
    EXPECT_EQ(env->ncharsetId, ZEL_CHARSET_ID_ASCII);
    EXPECT_STREQ(env->nencoding, "ASCII");
}

TEST_F(ZelEnvTest, Utf16WithAByteOrderFailsBeforeAnyEnvironment)
{
    for (const char *name : { "UTF-16LE", "UTF-16BE" }) {
        ASSERT_EQ(init(name, nullptr), -1);
        EXPECT_EQ(call->message(), "ZEL-1013: not supported");
        EXPECT_STREQ(call->error.buffer->action, "check encoding");
        // A null handle shows that the name was refused before VXL made an environment.
        EXPECT_EQ(env->handle, nullptr);
    }
    // Now the main name is good and the national one is bad: both are checked before the
    // environment is made.
    ASSERT_EQ(init("UTF-8", "UTF-16LE"), -1);
    EXPECT_EQ(env->handle, nullptr);
}

TEST_F(ZelEnvTest, UnknownCharsetNameIsNamed)
{
    ASSERT_EQ(init("NO-SUCH-SET", nullptr), -1);
    EXPECT_EQ(call->message(), "ZEL-1026: invalid character set NO-SUCH-SET");
    EXPECT_STREQ(call->error.buffer->action, "lookup charset");
}

TEST_F(ZelEnvTest, BaseDatesAreMadeOnceForEachType)
{
    ASSERT_EQ(init("UTF-8", nullptr), 0) << call->message();
    void *first, *second, *withTimeZone;

    ASSERT_EQ(zelEnv_getBaseDate(env, 2012, &first, &call->error), 0)
            << call->message();
    ASSERT_EQ(zelEnv_getBaseDate(env, 2012, &second, &call->error), 0);
    // The same pointer means the second call returned the descriptor the first one made. The test
    // frees neither.
    EXPECT_EQ(first, second);
    ASSERT_EQ(zelEnv_getBaseDate(env, 2013, &withTimeZone, &call->error), 0);
    EXPECT_NE(withTimeZone, first);

    int16_t year;
    uint8_t month, day;
    ASSERT_EQ(ZEL_TEST_VXL(VXLDateTimeGetDate)(env->handle, call->error.handle,
            static_cast<VXLDateTime *>(first), &year, &month, &day), 0);
    // The base date is the Unix epoch, 1970-01-01.
    EXPECT_EQ(year, 1970);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);

    EXPECT_EQ(zelEnv_getBaseDate(env, 2001, &first, &call->error), -1);
    EXPECT_EQ(call->message(), "ZEL-1008: data type 2001 is not supported");
    EXPECT_STREQ(call->error.buffer->action, "get base date");
}

TEST_F(ZelEnvTest, MemoryTracingHandsVxlTheTracedCallbacks)
{
    std::string output;
    {
        zelTestTrace trace(ZEL_TRACE_LEVEL_MEM, "");
        testing::internal::CaptureStderr();
        ASSERT_EQ(init("UTF-8", nullptr), 0) << call->message();
        // Freed here and not in TearDown, so that the lines about freed memory fall into the
        // captured output.
        zelEnv_free(env, &call->error);
        // Keeps TearDown from freeing the environment a second time.
        env = nullptr;
        output = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(output.find("VXL allocated "), std::string::npos) << output;
    EXPECT_NE(output.find("VXL freed ptr at "), std::string::npos);
    EXPECT_NE(output.find("(allocate handle pool)\n"), std::string::npos);
}

TEST_F(ZelEnvTest, RefusedEnvironmentReportsTheDatabaseReason)
{
    const uint32_t unknownModeBit = 0x80;

    // The refusal comes from VXL, as the ZKV- prefix shows, so errorNum, which numbers the
    // driver's own errors, stays at none.
    ASSERT_EQ(init("UTF-8", nullptr, unknownModeBit), -1);
    EXPECT_EQ(call->message().substr(0, 11), "ZKV-21506: ");
    EXPECT_STREQ(call->error.buffer->action, "create env");
    EXPECT_EQ(call->error.buffer->errorNum, ZEL_ERR_NONE);
}
