// Error records: recording, VXLErrorGet in each character set, cutting
// long messages, and errors of environment creation.
#include "vxlCharset.h"
#include "vxlInternal.h"
#include "vxlTestSupport.h"

#include <cstring>
#include <string>

namespace {

// The one id serves as both the character set and the national one, with mode 0, no memory
// callbacks and no extra memory. The check is EXPECT because gtest's ASSERT macros return without
// a value and so do not compile in a function that returns one. The caller frees the result.
VXLEnv *createEnv(uint16_t charset)
{
    VXLEnv *env = nullptr;
    EXPECT_EQ(VXLEnvNlsCreate(&env, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, charset,
                              charset),
              VXL_SUCCESS);
    return env;
}

// The handle belongs to the environment, so the tests free only env and the error handle goes with
// it.
VXLError *createError(VXLEnv *env)
{
    void *error = nullptr;
    EXPECT_EQ(VXLHandleAlloc(env, &error, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
    return static_cast<VXLError *>(error);
}

// Supplies the env and error members that the tests below use without creating them.
class VxlErrors : public VxlEnvTest {};

TEST_F(VxlErrors, NothingRecordedIsNoData)
{
    char buffer[64];
    int32_t code = -1;
    // Error handles and environments each hold a record of their own, so both are asked.
    EXPECT_EQ(VXLErrorGet(error, 1, nullptr, &code, buffer, sizeof buffer, VXL_HTYPE_ERROR),
              VXL_NO_DATA);
    EXPECT_EQ(VXLErrorGet(env, 1, nullptr, &code, buffer, sizeof buffer, VXL_HTYPE_ENV),
              VXL_NO_DATA);
    // Still the starting value: a call that finds no record leaves the code untouched.
    EXPECT_EQ(code, -1);
}

TEST_F(VxlErrors, RecordOneCarriesCodeTextAndState)
{
    // Recording returns VXL_ERROR itself, so a failing function can record its reason and return
    // in one statement.
    EXPECT_EQ(vxlError_set(error, VXL_ERR_INVALID_CHARSET, 4242u), VXL_ERROR);
    // The state takes five characters and a terminator. It starts as x's so that HY000 can only
    // have come from the call.
    char buffer[128], state[6] = "xxxxx";
    int32_t code = 0;
    ASSERT_EQ(VXLErrorGet(error, 1, state, &code, buffer, sizeof buffer, VXL_HTYPE_ERROR),
              VXL_SUCCESS);
    EXPECT_EQ(code, 21507);
    EXPECT_STREQ(buffer, "ZKV-21507: character set id 4242 is not valid");
    EXPECT_STREQ(state, "HY000");
    // There is one record only, and reading it does not clear it.
    EXPECT_EQ(VXLErrorGet(error, 2, nullptr, &code, buffer, sizeof buffer, VXL_HTYPE_ERROR),
              VXL_NO_DATA);
    EXPECT_EQ(vxlTestError(error).code, 21507);
}

TEST_F(VxlErrors, BadArgumentsOfErrorGet)
{
    // With a record in place, none of the refusals below can be mistaken for a lack of data.
    vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    char buffer[16];
    int32_t code;
    // The type must match the handle: a live error handle passed as an environment or a session
    // counts as an invalid handle, just like a null one.
    EXPECT_EQ(VXLErrorGet(error, 1, nullptr, &code, buffer, sizeof buffer, VXL_HTYPE_ENV),
              VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLErrorGet(error, 1, nullptr, &code, buffer, sizeof buffer, VXL_HTYPE_SESSION),
              VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLErrorGet(nullptr, 1, nullptr, &code, buffer, sizeof buffer, VXL_HTYPE_ERROR),
              VXL_INVALID_HANDLE);
    // From here the handle is good and an output argument is bad, which gives VXL_ERROR instead. A
    // size of 0 is refused because not even the terminator would fit.
    EXPECT_EQ(VXLErrorGet(error, 1, nullptr, nullptr, buffer, sizeof buffer, VXL_HTYPE_ERROR),
              VXL_ERROR);
    EXPECT_EQ(VXLErrorGet(error, 1, nullptr, &code, nullptr, 16, VXL_HTYPE_ERROR), VXL_ERROR);
    EXPECT_EQ(VXLErrorGet(error, 1, nullptr, &code, buffer, 0, VXL_HTYPE_ERROR), VXL_ERROR);
    // An invalid error handle records nothing and still fails the call.
    EXPECT_EQ(vxlError_set(nullptr, VXL_ERR_OUT_OF_MEMORY), VXL_ERROR);
}

TEST_F(VxlErrors, ShortBuffersGetWholeCharactersAndATerminator)
{
    // The t ends the hex escape before it because it is not a hex digit. A letter from a to f in
    // its place would be read as part of the escape.
    vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "\xc3\xa9t\xc3\xa9"); // "été"
    const std::string full = "ZKV-21501: argument \xc3\xa9t\xc3\xa9 must not be null";
    // Sizes include the terminator. "ZKV-21501: argument " has 20 bytes, so size 21 holds just
    // that. Size 22 has room for one more byte, but é needs two and is dropped whole, and size 23
    // takes it. The last case is an exact fit.
    struct Case {
        uint32_t size;
        std::string expected;
    } cases[] = {
        {1, ""},
        {11, "ZKV-21501:"},
        {21, "ZKV-21501: argument "}, // the two-byte é does not fit in byte 21
        {22, "ZKV-21501: argument "},
        {23, "ZKV-21501: argument \xc3\xa9"},
        {static_cast<uint32_t>(full.size() + 1), full},
    };
    for (const Case &c : cases) {
        // The X's expose a missing terminator: c_str() would then run on to the string's own zero
        // after c.size bytes and give a longer text than expected.
        std::string buffer(c.size, 'X');
        int32_t code;
        ASSERT_EQ(VXLErrorGet(error, 1, nullptr, &code, buffer.data(), c.size, VXL_HTYPE_ERROR),
                  VXL_SUCCESS);
        EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.size;
    }
}

TEST_F(VxlErrors, MessagesAreValidUtf8AndAtMostTheRecordsSize)
{
    // Bytes of another character set in an argument become '?'.
    vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "caf\xe9");
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, but the argument ends there, so this one
    // byte becomes one question mark.
    EXPECT_EQ(vxlTestError(error).message, "ZKV-21501: argument caf? must not be null");

    // A long argument is cut at a character boundary within the record.
    std::string longName;
    // 4000 bytes of two-byte characters. The test relies on this being more than a record holds,
    // so the count must grow if VXL_MESSAGE_SIZE ever passes it.
    for (int i = 0; i < 2000; i++)
        longName += "\xc3\xa9";
    vxlError_set(error, VXL_ERR_NULL_ARGUMENT, longName.c_str());
    std::string message = vxlTestError(error).message;
    // One byte of the record is kept for the terminator. A cut between two-byte characters wastes
    // at most one more, hence the two bounds.
    EXPECT_LE(message.size(), VXL_MESSAGE_SIZE - 1);
    EXPECT_GE(message.size(), VXL_MESSAGE_SIZE - 2);
    // An even number of bytes after the prefix means that no é was cut in half.
    EXPECT_EQ((message.size() - std::strlen("ZKV-21501: argument ")) % 2, 0u);
}

TEST(VxlErrorCharsets, MessagesComeInTheEnvironmentsCharacterSet)
{
    // The argument is always recorded as UTF-8 and only the environment's character set differs. A
    // character the set lacks becomes one question mark, not one for each byte: ASCII gives two
    // for the five bytes of é€. The euro sign is 0xA4 in ISO 8859-15, 0x80 in Windows-1252 and
    // absent from ISO 8859-1.
    struct Case {
        uint16_t charset;
        std::string expected; // bytes of "ZKV-21501: argument é€ must not be null"
    } cases[] = {
        {VXL_CHARSET_UTF8, "ZKV-21501: argument \xc3\xa9\xe2\x82\xac must not be null"},
        {VXL_CHARSET_ISO8859_1, "ZKV-21501: argument \xe9? must not be null"},
        {VXL_CHARSET_ISO8859_15, "ZKV-21501: argument \xe9\xa4 must not be null"},
        {VXL_CHARSET_WINDOWS1252, "ZKV-21501: argument \xe9\x80 must not be null"},
        {VXL_CHARSET_ASCII, "ZKV-21501: argument ?? must not be null"},
    };
    for (const Case &c : cases) {
        VXLEnv *env = createEnv(c.charset);
        // The error handle is given no character set of its own, so the expected bytes show that
        // it follows its environment.
        VXLError *error = createError(env);
        vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "\xc3\xa9\xe2\x82\xac");
        char buffer[128];
        int32_t code;
        ASSERT_EQ(VXLErrorGet(error, 1, nullptr, &code, buffer, sizeof buffer, VXL_HTYPE_ERROR),
                  VXL_SUCCESS);
        EXPECT_EQ(std::string(buffer), c.expected) << c.charset;
        VXLHandleFree(env, VXL_HTYPE_ENV);
    }
}

TEST(VxlErrorCharsets, Utf16MessagesAreUnitsWithAZeroUnitAtTheEnd)
{
    VXLEnv *env = createEnv(VXL_CHARSET_UTF16);
    VXLError *error = createError(env);
    vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "\xf0\x9f\x98\x80"); // U+1F600
    std::u16string expected = u"ZKV-21501: argument \U0001F600 must not be null";

    char16_t units[128];
    // No unit is zero beforehand, so the end of the string must have been written by the call.
    std::memset(units, 0xFF, sizeof units);
    int32_t code;
    // The size is given in bytes, here 256 for 128 units, although the buffer holds UTF-16.
    ASSERT_EQ(VXLErrorGet(error, 1, nullptr, &code, units, sizeof units, VXL_HTYPE_ERROR),
              VXL_SUCCESS);
    EXPECT_EQ(code, 21501);
    EXPECT_EQ(std::u16string(units), expected);

    // Cut before the surrogate pair rather than inside it.
    uint32_t size = static_cast<uint32_t>((std::u16string(u"ZKV-21501: argument ").size() + 1) * 2 + 2);
    // The size is (20 + 1) * 2 + 2 = 44 bytes, or 22 units: the 20 of the prefix, the zero unit
    // and one spare. U+1F600 needs two units, so the spare one must stay unused.
    ASSERT_EQ(VXLErrorGet(error, 1, nullptr, &code, units, size, VXL_HTYPE_ERROR), VXL_SUCCESS);
    EXPECT_EQ(std::u16string(units), u"ZKV-21501: argument ");
    // A buffer too small for the zero unit is refused.
    EXPECT_EQ(VXLErrorGet(error, 1, nullptr, &code, units, 1, VXL_HTYPE_ERROR), VXL_ERROR);
    VXLHandleFree(env, VXL_HTYPE_ENV);
}

TEST(VxlEnvCreate, FailuresLeaveTheEnvironmentWithTheReason)
{
    // Only the last case, whose character set id is 0, looks at this setting. The others pass ids
    // of their own and must fail for their own reason in spite of it.
    ScopedSetting charset("VXL_NLS_CHARSET", "no-such-charset");
    struct Case {
        uint32_t mode;
        uint16_t charset, ncharset;
        const char *message;
    } cases[] = {
        {0x10, VXL_CHARSET_UTF8, VXL_CHARSET_UTF8, "ZKV-21506: mode 0x10 is not valid"},
        {0, 9999, VXL_CHARSET_UTF8, "ZKV-21507: character set id 9999 is not valid"},
        {0, VXL_CHARSET_UTF8, 2, "ZKV-21507: character set id 2 is not valid"},
        {0, 0, VXL_CHARSET_UTF8,
         "ZKV-21512: setting VXL_NLS_CHARSET does not name a known character set"},
    };
    for (const Case &c : cases) {
        VXLEnv *env = nullptr;
        EXPECT_EQ(VXLEnvNlsCreate(&env, c.mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                  c.charset, c.ncharset),
                  VXL_ERROR);
        // A failed creation still hands back an environment, because there is no error handle yet
        // and the reason has to be kept somewhere. The caller must free it as usual.
        ASSERT_NE(env, nullptr);
        VxlTestError e = vxlTestError(env, VXL_HTYPE_ENV);
        EXPECT_EQ(e.result, VXL_SUCCESS);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(VXLHandleFree(env, VXL_HTYPE_ENV), VXL_SUCCESS);
    }
    // Without a place for the environment there is nothing to carry a record, so the result is all
    // the caller gets.
    EXPECT_EQ(VXLEnvNlsCreate(nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0),
              VXL_ERROR);
}

TEST(VxlEnvCreate, ModesCharacterSetsAndExtraMemory)
{
    ScopedSetting charset("VXL_NLS_CHARSET", "ISO-8859-15");
    ScopedSetting ncharset("VXL_NLS_NCHARSET", nullptr);
    VXLEnv *env = nullptr;
    void *extra = nullptr;
    // Both ids are 0, which leaves the choice to the settings, and the three modes are combined to
    // show that they are accepted together.
    ASSERT_EQ(VXLEnvNlsCreate(&env, VXL_MODE_THREADED | VXL_MODE_OBJECT | VXL_MODE_EVENTS,
                              nullptr, nullptr, nullptr, nullptr, 32, &extra, 0, 0),
              VXL_SUCCESS);
    ASSERT_NE(extra, nullptr);
    // Writes all 32 bytes, so that a memory checker would notice a block that is too short.
    std::memset(extra, 0, 32);
    VXLError *error = createError(env);
    uint16_t id = 0, nid = 0;
    EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &id, nullptr, VXL_ATTR_CHARSET_ID, error), VXL_SUCCESS);
    EXPECT_EQ(VXLAttrGet(env, VXL_HTYPE_ENV, &nid, nullptr, VXL_ATTR_NCHARSET_ID, error), VXL_SUCCESS);
    EXPECT_EQ(id, VXL_CHARSET_ISO8859_15); // from the setting
    EXPECT_EQ(nid, VXL_CHARSET_UTF8);      // the default when not set
    VXLHandleFree(env, VXL_HTYPE_ENV);
}

} // namespace
