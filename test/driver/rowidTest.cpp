// rowidTest.cpp - rowid handles: the text built once and kept, widened in
// UTF-16 environments, the library's refusal passed on, a text longer than
// announced refused, and the public checks of handle and parameters.
//
// Rows do not exist before statements do, so the text of a rowid comes
// from a stand-in for VXLRowidToChar put into the function's slot.
#include <cstring>

#include "convertTestSupport.h"

namespace {

const char zelTestRowidText[] = "AAAAAAAAAAAAAAAAAB";
const uint16_t zelTestRowidLength = sizeof(zelTestRowidText) - 1;

int zelTestRowidCalls;
bool zelTestRowidSizingFails;

// Answers a sizing call with the text's length (unless the first call is to
// fail) and writes the text into a buffer of any other size, which must
// have room for it.
int zelTestRowidToChar(const VXLRowid *, char *buffer,
        uint16_t *bufferLength, VXLError *)
{
    if (zelTestRowidCalls++ == 0 && zelTestRowidSizingFails)
        return VXL_ERROR;
    if (*bufferLength == 0) {
        *bufferLength = zelTestRowidLength;
        return VXL_SUCCESS;
    }
    memcpy(buffer, zelTestRowidText, zelTestRowidLength);
    *bufferLength = zelTestRowidLength;
    return VXL_SUCCESS;
}

class ZelRowidTest : public ZelValueTest {
protected:
    void TearDown() override
    {
        zelVxlSymbols.VXLRowidToChar.address.store(nullptr);
        ZelValueTest::TearDown();
    }

    zelRowid *newRowid(zelEnv *rowidEnv)
    {
        zelRowid *rowid = nullptr;
        EXPECT_EQ(zelRowid_allocate(rowidEnv, &rowid, error()), 0)
                << message();
        return rowid;
    }

    void useStandIn(bool sizingFails = false)
    {
        zelTestRowidCalls = 0;
        zelTestRowidSizingFails = sizingFails;
        zelVxlSymbols.VXLRowidToChar.address.store(zelTestRowidToChar);
    }
};

}  // namespace

TEST_F(ZelRowidTest, TextIsBuiltOnceAndKept)
{
    useStandIn();
    zelRowid *rowid = newRowid(env);
    const char *value, *again;
    uint32_t length, lengthAgain;

    ASSERT_EQ(zelRowid_getStringValue(rowid, &value, &length), 0)
            << lastMessage();
    EXPECT_EQ(std::string(value, length), zelTestRowidText);
    EXPECT_EQ(zelTestRowidCalls, 2);
    ASSERT_EQ(zelRowid_getStringValue(rowid, &again, &lengthAgain), 0);
    EXPECT_EQ(again, value);
    EXPECT_EQ(lengthAgain, length);
    EXPECT_EQ(zelTestRowidCalls, 2);
    EXPECT_EQ(zelRowid_release(rowid), 0);
}

TEST_F(ZelRowidTest, Utf16EnvironmentsGetTheTextWidened)
{
    useStandIn();
    zelRowid *rowid = newRowid(createEnv("UTF-16"));
    const char *value;
    uint32_t length;

    ASSERT_EQ(zelRowid_getStringValue(rowid, &value, &length), 0)
            << lastMessage();
    EXPECT_EQ(std::string(value, length), zelTest_widen(zelTestRowidText));
    EXPECT_EQ(zelRowid_release(rowid), 0);
}

TEST_F(ZelRowidTest, FailuresToGetTheTextAreReported)
{
    // the library refuses a rowid that addresses no row; and when the
    // sizing call fails and the next call, given no room, only reports the
    // length it needs, the text is refused instead of read beyond its buffer
    struct Case {
        bool useStandIn;
        std::string messageStart;
    };
    const Case cases[] = {
        { false, "ZKV-01840:" },
        { true, "ZEL-1019: buffer size of 0 is too small" },
    };
    for (const Case &c : cases) {
        if (c.useStandIn)
            useStandIn(true);
        zelRowid *rowid = newRowid(env);
        const char *value;
        uint32_t length;

        EXPECT_EQ(zelRowid_getStringValue(rowid, &value, &length), -1);
        EXPECT_EQ(lastMessage().substr(0, c.messageStart.size()),
                c.messageStart);
        EXPECT_STREQ(lastError().action, "get rowid as string");
        EXPECT_STREQ(lastError().fnName, "zelRowid_getStringValue");
        EXPECT_EQ(zelRowid_release(rowid), 0);
    }
}

TEST_F(ZelRowidTest, HandleAndParametersAreChecked)
{
    zelRowid *rowid = newRowid(env);
    const char *value;
    uint32_t length;

    EXPECT_EQ(zelRowid_getStringValue(rowid, nullptr, &length), -1);
    EXPECT_EQ(lastMessage(), "ZEL-1046: parameter value cannot be a NULL "
            "pointer");
    EXPECT_STREQ(lastError().action, "check parameter value");
    EXPECT_EQ(zelRowid_getStringValue(rowid, &value, nullptr), -1);
    EXPECT_STREQ(lastError().action, "check parameter valueLength");

    // two references: the handle lives until the second release
    ASSERT_EQ(zelRowid_addRef(rowid), 0);
    ASSERT_EQ(zelRowid_release(rowid), 0);
    EXPECT_EQ(zelRowid_getStringValue(rowid, nullptr, &length), -1);
    EXPECT_STREQ(lastError().action, "check parameter value");
    ASSERT_EQ(zelRowid_release(rowid), 0);
    for (zelRowid *invalid : { rowid, static_cast<zelRowid *>(nullptr),
            reinterpret_cast<zelRowid *>(context) }) {
        EXPECT_EQ(zelRowid_getStringValue(invalid, &value, &length), -1);
        EXPECT_EQ(lastMessage(), "ZEL-1002: invalid zelRowid handle");
        EXPECT_STREQ(lastError().action, "check main handle");
    }
    EXPECT_EQ(zelRowid_release(rowid), -1);
}
