// errorTest.cpp - error records: driver errors, database errors read from
// VXL and their trimming, the check of VXL results, SQL states, and one
// record per thread.
#include <cstring>
#include <thread>

#include "zelTestSupport.h"

namespace {

// The message the stand-in for VXLErrorGet hands out.
std::string fakeMessage;

// Reports success with the fixed code 1234 and the bytes of fakeMessage, whatever handle it is
// asked about. That lets a test pass a null handle.
int fakeErrorGet(void *, uint32_t, char *, int32_t *code, void *buffer,
        uint32_t bufferSize, uint32_t)
{
    *code = 1234;
    // Cut to the caller's buffer, with no terminator added: a message that should end in a zero
    // unit must contain it.
    memcpy(buffer, fakeMessage.data(), std::min<size_t>(fakeMessage.size(),
            bufferSize));
    return VXL_SUCCESS;
}

// Puts the stand-in into the symbol table for the length of a test.
class FakeErrorGet {
public:
    explicit FakeErrorGet(const std::string &message)
    {
        fakeMessage = message;
        // exchange returns the address that was there, which the destructor needs.
        saved = zelVxlSymbols.VXLErrorGet.address.exchange(fakeErrorGet);
    }
    // Runs also when an ASSERT leaves the test early, so later tests get the real function back.
    ~FakeErrorGet()
    {
        zelVxlSymbols.VXLErrorGet.address.store(saved);
    }

private:
    decltype(&VXLErrorGet) saved;
};

// The bytes of the units in the machine's order. The size is taken from the string and not from a
// terminator, because units below 256 contain a zero byte.
std::string utf16(const std::u16string &text)
{
    return std::string(reinterpret_cast<const char *>(text.data()),
            text.size() * 2);
}

// A context and an environment of the given encoding, with an error
// context that uses the environment.
class ZelEnvErrorTest : public ZelContextTest {
protected:
    // Called by the tests and not by SetUp, since each test picks its own encoding.
    void makeEnv(const char *encoding)
    {
        zelCommonCreateParams params = {};
        params.encoding = encoding;
        ASSERT_EQ(zelEnv_allocate(&env, &call->error), 0);
        ASSERT_EQ(zelEnv_init(env, context, &params, nullptr,
                ZEL_MODE_CREATE_THREADED, &call->error), 0)
                << call->message();
    }

    void SetUp() override
    {
        ZelContextTest::SetUp();
        call = std::make_unique<zelTestErrorContext>();
    }

    void TearDown() override
    {
        // Tests that never call makeEnv have no environment to free.
        if (env)
            zelEnv_free(env, &call->error);
        call.reset();
        ZelContextTest::TearDown();
    }

    // A real database error on the call's error handle: text that is not
    // valid UTF-8.
    int failConversion()
    {
        char out[16];
        size_t length;
        // The byte 0xff occurs nowhere in valid UTF-8, so one byte is enough to fail. makeEnv must
        // have run, as the environment's handle is used here.
        return zelVxl_nlsCharSetConvert(env->handle, ZEL_CHARSET_ID_ASCII,
                out, sizeof(out), ZEL_CHARSET_ID_UTF8, "\xff", 1, &length,
                &call->error);
    }

    zelEnv *env = nullptr;
    std::unique_ptr<zelTestErrorContext> call;
};

}  // namespace

TEST(ErrorSet, LongMessagesAreCutToTheRecord)
{
    zelTestErrorContext call;
    std::string name(5000, 'x');

    ASSERT_EQ(zelError_set(&call.error, "lookup charset",
            ZEL_ERR_INVALID_CHARSET, name.c_str()), -1);
    // One byte less than the record holds, which leaves room for the terminator checked next.
    EXPECT_EQ(call.error.buffer->messageLength, ZEL_MAX_MESSAGE_SIZE - 1);
    EXPECT_EQ(call.error.buffer->message[ZEL_MAX_MESSAGE_SIZE - 1], '\0');
    EXPECT_EQ(call.message().substr(0, 36),
            "ZEL-1026: invalid character set xxxx");
    // Without an error context there is nowhere to record the error, but the result is still -1.
    EXPECT_EQ(zelError_set(nullptr, "anything", ZEL_ERR_NO_MEMORY), -1);
}

TEST(ErrorSqlState, ChosenFromCodeAndNumber)
{
    // A database code or a driver error number picks the state. A known code such as 12154 has its
    // own, others fall back to HY000, and a record with neither gives 00000.
    struct Case {
        int32_t code;
        zelErrorNum errorNum;
        const char *sqlState;
    } cases[] = {
        { 12154, ZEL_ERR_NONE, "42S02" },
        { 942, ZEL_ERR_NONE, "HY000" },
        { 0, ZEL_ERR_CONN_CLOSED_BY_DATABASE, "01002" },
        { 0, ZEL_ERR_NO_MEMORY, "HY000" },
        { 0, ZEL_ERR_NONE, "00000" },
    };
    for (const Case &c : cases) {
        zelErrorRecord record = {};
        record.code = c.code;
        record.errorNum = c.errorNum;
        EXPECT_STREQ(zelError_sqlState(&record), c.sqlState)
                << c.code << " / " << c.errorNum;
    }
}

TEST(ErrorFromVxl, TrailingWhiteSpaceIsNotPartOfTheMessage)
{
    // Lengths are in bytes. The first message has 19, and dropping the zero, newline, tab and
    // space leaves 15. In UTF-16, "ab" leaves two units, so 4. Text of nothing but white space
    // keeps one byte in UTF-8 but none in UTF-16.
    struct Case {
        uint16_t charsetId;
        std::string message;
        uint32_t length;
    } cases[] = {
        { ZEL_CHARSET_ID_UTF8, std::string("ZKV-00001: text \t\n\0", 19), 15 },
        { ZEL_CHARSET_ID_UTF8, std::string("   \0", 4), 1 },
        { ZEL_CHARSET_ID_UTF16, utf16(u"ab \n") + std::string(2, '\0'), 4 },
        // units above 127 are never white space
        { ZEL_CHARSET_ID_UTF16, utf16(u"a\u3000 ") + std::string(2, '\0'), 4 },
        { ZEL_CHARSET_ID_UTF16, utf16(u"  ") + std::string(2, '\0'), 0 },
    };
    for (const Case &c : cases) {
        FakeErrorGet fake(c.message);
        zelTestErrorContext call;
        // Zero means the message was read and recorded, not that there was no error.
        ASSERT_EQ(zelError_fromVxl(nullptr, VXL_HTYPE_ERROR, c.charsetId,
                "read error", &call.error), 0);
        EXPECT_EQ(call.error.buffer->messageLength, c.length);
        EXPECT_EQ(call.error.buffer->code, 1234);
        EXPECT_STREQ(call.error.buffer->action, "read error");
    }
}

TEST(ErrorCheck, ResultsThatAreNotErrorsOfTheDatabase)
{
    zelTestErrorContext call;

    EXPECT_EQ(zelError_check(&call.error, VXL_INVALID_HANDLE, "act"), -1);
    EXPECT_EQ(call.message(), "ZEL-1002: invalid VXL handle");
    // The call has no VXL error handle yet, so there is nothing to read the database's message
    // from, and the driver reports that instead.
    EXPECT_EQ(zelError_check(&call.error, VXL_ERROR, "act"), -1);
    EXPECT_EQ(call.message(), "ZEL-1003: VXL error handle is not initialized");
    // With a handle in place the check gets past the previous error and reaches the unknown result
    // 7.
    call.error.handle = zelGlobal_getErrorHandle();
    EXPECT_EQ(zelError_check(&call.error, 7, "act"), -1);
    EXPECT_EQ(call.message(),
            "ZEL-1062: unexpected VXL return value 7 in function test");
    EXPECT_STREQ(call.error.buffer->action, "act");
    // The handle belongs to the process and was only lent to this call, so it is taken out before
    // the call ends.
    call.error.handle = nullptr;
}

TEST_F(ZelEnvErrorTest, DatabaseErrorsKeepTheirNumberAndText)
{
    makeEnv("UTF-8");
    ASSERT_EQ(failConversion(), -1);
    zelErrorRecord *record = call->error.buffer;
    // The code is the same number that the message shows after its prefix.
    EXPECT_EQ(record->code, 21508);
    EXPECT_EQ(call->message().substr(0, 11), "ZKV-21508: ");
    EXPECT_STREQ(record->action, "convert text");
    EXPECT_STREQ(record->encoding, "UTF-8");
    EXPECT_EQ(record->errorNum, ZEL_ERR_NONE);
    EXPECT_EQ(record->isWarning, 0);
    EXPECT_EQ(record->isRecoverable, 0);
    EXPECT_STREQ(zelError_sqlState(record), "HY000");
}

TEST_F(ZelEnvErrorTest, AWarningIsKeptAndTheCallSucceeds)
{
    makeEnv("UTF-8");
    // Leaves a real message on the VXL error handle for the check below to find.
    ASSERT_EQ(failConversion(), -1);
    std::string text = call->message();
    // Empties the driver's record but not the VXL handle, so the text seen below must have been
    // read again.
    zelError_resetRecord(call->error.buffer, "test");

    // The record is filled in and marked as a warning, yet the result is 0, so callers carry on.
    EXPECT_EQ(zelError_check(&call->error, VXL_SUCCESS_WITH_INFO, "warn"), 0);
    EXPECT_EQ(call->error.buffer->isWarning, 1);
    EXPECT_EQ(call->message(), text);
}

TEST_F(ZelEnvErrorTest, MessagesOfAUtf16EnvironmentHaveAnEvenLength)
{
    makeEnv("UTF-16");
    ASSERT_EQ(env->charsetId, ZEL_CHARSET_ID_UTF16);
    ASSERT_EQ(failConversion(), -1);
    uint32_t length = call->error.buffer->messageLength;
    // "ZKV-21508:" alone is 10 units or 20 bytes, so more than 20 means that text follows the
    // number.
    EXPECT_GT(length, 20u);
    // An odd length would mean that a two-byte unit was cut in half.
    EXPECT_EQ(length % 2, 0u);
    EXPECT_STREQ(call->error.buffer->encoding, "UTF-16");
    EXPECT_EQ(call->message().substr(0, 6), utf16(u"ZKV"));
}

TEST_F(ZelEnvErrorTest, ErrorsAreTracedAsTheyAreRecorded)
{
    // Made before the capture begins, so the output holds just the two errors below.
    makeEnv("UTF-8");
    zelTestTrace trace(ZEL_TRACE_LEVEL_ERRORS, "");
    testing::internal::CaptureStderr();
    // The result does not matter here, only the trace line it causes.
    failConversion();
    // An error of the driver's own, which is traced as internal, unlike the VXL error before it.
    // The brackets hold the function and then the action.
    zelError_set(&call->error, "check encoding", ZEL_ERR_NOT_SUPPORTED);
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("VXL error ZKV-21508: "), std::string::npos);
    EXPECT_NE(output.find(" (test / convert text)\n"), std::string::npos);
    EXPECT_NE(output.find("internal error ZEL-1013: not supported "
            "(test / check encoding)\n"), std::string::npos);
}

TEST_F(ZelContextTest, EachThreadHasItsOwnRecord)
{
    // This thread fails first, so its record already holds a message when the other thread fails
    // with a different one.
    ASSERT_EQ(zelContext_initPoolCreateParams(context, nullptr), -1);
    std::string otherThreadMessage;
    std::thread other([&] {
        zelContext_getClientVersion(context, nullptr);
        // Must be read on the failing thread, because lastMessage looks at the record of the
        // thread that calls it.
        otherThreadMessage = lastMessage();
    });
    // The join also makes the string written by the other thread visible here.
    other.join();

    EXPECT_EQ(otherThreadMessage,
            "ZEL-1046: parameter versionInfo cannot be a NULL pointer");
    EXPECT_EQ(lastMessage(),
            "ZEL-1046: parameter params cannot be a NULL pointer");
}

TEST(VxlFree, ARefusedFreeIsOnlyTraced)
{
    zelTestErrorContext call;
    // An error recorded beforehand shows at the end whether the failed frees touched the record.
    zelError_set(&call.error, "earlier", ZEL_ERR_NOT_SUPPORTED);
    std::string output;
    {
        zelTestTrace trace(ZEL_TRACE_LEVEL_UNREPORTED_ERRORS, "");
        testing::internal::CaptureStderr();
        zelVxl_handleFree(nullptr, VXL_HTYPE_ERROR);
        zelVxl_descriptorFree(nullptr, VXL_DTYPE_TIMESTAMP);
        output = testing::internal::GetCapturedStderr();
    }
    char pointer[32];
    // How a null pointer prints depends on the C library, so the expected text is made with the
    // same format.
    snprintf(pointer, sizeof(pointer), "%p", nullptr);
    EXPECT_EQ(output, std::string("free handle ") + pointer +
            ", handleType 2 failed\nfree descriptor " + pointer +
            ", type 68 failed\n");
    EXPECT_EQ(call.message(), "ZEL-1013: not supported");
}

namespace {

// Fails like a thread slot that cannot be read, and leaves the output pointer untouched.
int failingThreadKeyGet(VXLEnv *, VXLError *, VXLThreadKey *, void **)
{
    return VXL_ERROR;
}

}  // namespace

TEST_F(ZelContextTest, UnusableThreadSlotIsReportedFromTheProcessRecord)
{
    zelVersionInfo version;
    auto saved = zelVxlSymbols.VXLThreadKeyGet.address.exchange(
            failingThreadKeyGet);
    int status = zelContext_getClientVersion(context, &version);
    zelErrorInfo info = lastError();
    // Put back before the checks, so the fixture's teardown runs with the real function.
    zelVxlSymbols.VXLThreadKeyGet.address.store(saved);

    EXPECT_EQ(status, -1);
    EXPECT_EQ(std::string(info.message, info.messageLength), "ZEL-1030: "
            "unable to get or set error structure for thread local storage");
    EXPECT_STREQ(info.action, "get TLS error");
    EXPECT_STREQ(info.fnName, "zelContext_getClientVersion");
}
