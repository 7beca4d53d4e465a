// Rowids: the text form and VXLRowidToChar with its sizing call.
#include "vxlRowid.h"
#include "vxlTestSupport.h"

#include <climits>
#include <string>

// Checks the rowid text against fixed strings in both directions, then drives the public call
// through its whole length protocol. The fixture supplies an allocated but unset rowid, and the
// one call test relies on its order: each step starts from the length the last one left.
TEST(VxlRowidText, FormatsAndParsesBack)
{
    // Six base-64 digits hold the object id and twelve the row number's 64 bits, high digits
    // first: 12345 = 3*4096 + 57 gives AAADA5, and -1 gives AP and ten slashes.
    const struct {
        uint32_t objectId;
        int64_t rowNumber;
        const char *text;
    } cases[] = {
        {0, 0, "AAAAAAAAAAAAAAAAAA"},
        {1, 1, "AAAAABAAAAAAAAAAAB"},
        {64, 63, "AAAABAAAAAAAAAAAA/"},
        {UINT32_MAX, INT64_MAX, "D/////AH//////////"},
        {12345, -1, "AAADA5AP//////////"},
        {7, INT64_MIN, "AAAAAHAIAAAAAAAAAA"},
    };
    for (const auto &c : cases) {
        char text[VXL_ROWID_TEXT_LENGTH];
        vxlRowid_format(c.objectId, c.rowNumber, text);
        EXPECT_EQ(std::string(text, sizeof text), c.text);
        uint32_t objectId = 0;
        int64_t rowNumber = 0;
        ASSERT_TRUE(vxlRowid_parse(c.text, VXL_ROWID_TEXT_LENGTH, &objectId, &rowNumber)) << c.text;
        EXPECT_EQ(objectId, c.objectId);
        EXPECT_EQ(rowNumber, c.rowNumber);
    }

    uint32_t objectId;
    int64_t rowNumber;
    // Wrong lengths, a character outside the alphabet, then values too wide: a leading E is 4,
    // needing a 33rd bit.
    for (const std::string bad : {"", "AAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAA", "AAAAA.AAAAAAAAAAAA",
                                  "E/////AAAAAAAAAAAA", "AAAAAAAQAAAAAAAAAA", "AAAAAABAAAAAAAAAAA"})
        EXPECT_FALSE(vxlRowid_parse(bad.data(), bad.size(), &objectId, &rowNumber)) << bad;
    // Passed as a literal because a std::string built from it would stop at the NUL.
    EXPECT_FALSE(vxlRowid_parse("AAAAAAAAAAAAAAAA\0A", VXL_ROWID_TEXT_LENGTH, &objectId, &rowNumber));
}

class VxlRowidCalls : public VxlEnvTest {
protected:
    void SetUp() override
    {
        VxlEnvTest::SetUp();
        ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&rowid), VXL_DTYPE_ROWID, 0, nullptr),
                  VXL_SUCCESS);
    }
    VXLRowid *rowid = nullptr;
};

TEST_F(VxlRowidCalls, SizingCallThenText)
{
    uint16_t length = 0;
    char buffer[32] = {};
    // A rowid never set has no text.
    EXPECT_EQ(VXLRowidToChar(rowid, buffer, &length, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1840);

    vxlRowid_set(rowid, 12345, -1);
    ASSERT_EQ(VXLRowidToChar(rowid, nullptr, &length, error), VXL_SUCCESS);
    EXPECT_EQ(length, VXL_ROWID_TEXT_LENGTH);

    // One byte short: the needed length comes back and the buffer stays untouched.
    length = VXL_ROWID_TEXT_LENGTH - 1;
    EXPECT_EQ(VXLRowidToChar(rowid, buffer, &length, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21509);
    EXPECT_EQ(length, VXL_ROWID_TEXT_LENGTH);
    EXPECT_EQ(buffer[0], '\0');

    length = sizeof buffer;
    ASSERT_EQ(VXLRowidToChar(rowid, buffer, &length, error), VXL_SUCCESS);
    EXPECT_EQ(std::string(buffer, length), "AAADA5AP//////////");
    EXPECT_EQ(buffer[length], '\0');

    // Length is now 18, so a null buffer is an error here, unlike the sizing call with 0.
    EXPECT_EQ(VXLRowidToChar(rowid, nullptr, &length, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);
    EXPECT_EQ(VXLRowidToChar(rowid, buffer, nullptr, error), VXL_ERROR);
    EXPECT_EQ(VXLRowidToChar(rowid, buffer, &length, nullptr), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLRowidToChar(reinterpret_cast<VXLRowid *>(error), buffer, &length, error), VXL_INVALID_HANDLE);
}
