// varValueTest.cpp - values through variables: every native type stored
// into the buffer and loaded back, with the edge values of each; stored
// elements in the library's own format; the refusals of storing and
// loading; NUMBER text in UTF-16 environments; 16-bit lengths of old
// clients.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "convertTestSupport.h"
#include "varTestSupport.h"

namespace {

// Checks that values survive the trip between a variable's externalData, which the caller reads
// and writes, and its buffer, which holds the client library's format. A row of the table below
// becomes one test: the value goes into one element, a helper stores the elements, wipes the
// caller's side and loads them back, and the result is compared with the row. The remaining tests
// make the store and load calls on chosen elements and change raw data, indicators, return codes
// or lengths between them. Variables are made on the fixture's conn, so a test that swaps conn or
// its environment's version changes the variables made afterwards.
struct zelTestValue {
    const char *name;
    uint32_t dbType;
    uint32_t nativeType;
    // Bytes per element, handed to newVar; rows whose type needs no size leave it 0.
    uint32_t size;
    zelDataValue value;         // all but bytes
    std::string text;           // bytes
    std::string expectedText;   // bytes loaded back; empty: text itself
};

// Fraction and zone offset default to zero, so plain dates name six numbers only. The fraction
// counts nanoseconds: 999999999 is the largest below a full second.
zelDataValue zelTest_timestamp(int16_t year, uint8_t month, uint8_t day,
        uint8_t hour, uint8_t minute, uint8_t second, uint32_t fsecond = 0,
        int8_t tzHour = 0, int8_t tzMinute = 0)
{
    zelDataValue value = {};
    value.asTimestamp = { year, month, day, hour, minute, second, fsecond,
            tzHour, tzMinute };
    return value;
}

// Must stay above the table: objects of one source file are initialised in the order they are
// defined, and the table's rows copy this string while they are built.
const std::string zelTest38Digits = "12345678901234567890123456789012345678";

// Rows sit at the edges of their types. Dates held as doubles count milliseconds from 1970-01-01,
// so -86400000 is the day before and 253402300799000 is 9999-12-31 23:59:59. Number text comes
// back without an exponent, hence the separate expected text for 1e125 and 1.5e-3. The accented
// VARCHAR has five characters but needs size 6, as one of them takes two bytes in UTF-8. The RAW
// string is given its length because it contains zero bytes.
const zelTestValue zelTestValues[] = {
    { "BinaryIntegerMin", ZEL_DB_TYPE_BINARY_INTEGER, ZEL_NATIVE_INT64, 0,
            { .asInt64 = INT64_MIN }, "", "" },
    { "BinaryIntegerMax", ZEL_DB_TYPE_BINARY_INTEGER, ZEL_NATIVE_INT64, 0,
            { .asInt64 = INT64_MAX }, "", "" },
    { "NativeUintMax", ZEL_DB_TYPE_NATIVE_UINT, ZEL_NATIVE_UINT64, 0,
            { .asUint64 = UINT64_MAX }, "", "" },
    { "NumberInt64Min", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 0,
            { .asInt64 = INT64_MIN }, "", "" },
    { "NumberInt64Max", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 0,
            { .asInt64 = INT64_MAX }, "", "" },
    { "NumberUint64Max", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_UINT64, 0,
            { .asUint64 = UINT64_MAX }, "", "" },
    { "NumberDoubleTenth", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = 0.1 }, "", "" },
    { "NumberDoubleNearTop", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = -9.99e125 }, "", "" },
    { "NumberDoubleSmallest", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = 1e-130 }, "", "" },
    { "BinaryDoubleNegativeZero", ZEL_DB_TYPE_BINARY_DOUBLE,
            ZEL_NATIVE_DOUBLE, 0, { .asDouble = -0.0 }, "", "" },
    { "BinaryDoubleInfinity", ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE,
            0, { .asDouble = HUGE_VAL }, "", "" },
    { "BinaryDoubleMax", ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = DBL_MAX }, "", "" },
    { "BinaryFloatMin", ZEL_DB_TYPE_BINARY_FLOAT, ZEL_NATIVE_FLOAT, 0,
            { .asFloat = FLT_MIN }, "", "" },
    { "BooleanTrue", ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, 0,
            { .asBoolean = 1 }, "", "" },
    { "BooleanFalse", ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, 0,
            { .asBoolean = 0 }, "", "" },
    { "NumberText38Digits", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0, {},
            zelTest38Digits, "" },
    { "NumberText40Digits", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0, {},
            "-" + zelTest38Digits + "91", "" },
    { "NumberTextFraction", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0, {},
            "-0.5", "" },
    { "NumberTextExponent", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0, {},
            "1e125", "1" + std::string(125, '0') },
    { "NumberTextSmall", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0, {},
            "1.5e-3", "0.0015" },
    { "VarcharUtf8", ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 6, {},
            "h\xc3\xa9llo", "" },
    { "VarcharEmpty", ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 6, {}, "", "" },
    { "RawWithZeros", ZEL_DB_TYPE_RAW, ZEL_NATIVE_BYTES, 4, {},
            std::string("\0\x01\xff\0", 4), "" },
    { "CharFull", ZEL_DB_TYPE_CHAR, ZEL_NATIVE_BYTES, 3, {}, "abc", "" },
    { "DateFirst", ZEL_DB_TYPE_DATE, ZEL_NATIVE_TIMESTAMP, 0,
            zelTest_timestamp(-4712, 1, 1, 0, 0, 0), "", "" },
    { "DateLast", ZEL_DB_TYPE_DATE, ZEL_NATIVE_TIMESTAMP, 0,
            zelTest_timestamp(9999, 12, 31, 23, 59, 59), "", "" },
    { "TimestampNanoseconds", ZEL_DB_TYPE_TIMESTAMP, ZEL_NATIVE_TIMESTAMP,
            0, zelTest_timestamp(2024, 2, 29, 13, 14, 15, 999999999), "",
            "" },
    { "TimestampTzNegativeOffset", ZEL_DB_TYPE_TIMESTAMP_TZ,
            ZEL_NATIVE_TIMESTAMP, 0,
            zelTest_timestamp(2001, 7, 4, 1, 2, 3, 4000, -5, -30), "", "" },
    { "TimestampTzPositiveOffset", ZEL_DB_TYPE_TIMESTAMP_TZ,
            ZEL_NATIVE_TIMESTAMP, 0,
            zelTest_timestamp(1969, 12, 31, 23, 59, 59, 0, 14, 0), "", "" },
    { "DateMsEpoch", ZEL_DB_TYPE_DATE, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = 0 }, "", "" },
    { "DateMsBeforeEpoch", ZEL_DB_TYPE_DATE, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = -86400000 }, "", "" },
    { "DateMsLast", ZEL_DB_TYPE_DATE, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = 253402300799000.0 }, "", "" },
    { "TimestampMs", ZEL_DB_TYPE_TIMESTAMP, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = 1500000000123.0 }, "", "" },
    { "TimestampTzMs", ZEL_DB_TYPE_TIMESTAMP_TZ, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = -1.0 }, "", "" },
    { "TimestampLtzMs", ZEL_DB_TYPE_TIMESTAMP_LTZ, ZEL_NATIVE_DOUBLE, 0,
            { .asDouble = 1500000000123.0 }, "", "" },
    { "IntervalDayToSecond", ZEL_DB_TYPE_INTERVAL_DS, ZEL_NATIVE_INTERVAL_DS,
            0, { .asIntervalDS = { -1, -2, -3, -4, -5 } }, "", "" },
    { "IntervalYearToMonth", ZEL_DB_TYPE_INTERVAL_YM, ZEL_NATIVE_INTERVAL_YM,
            0, { .asIntervalYM = { 999999999, 11 } }, "", "" },
};

// Joins the connection and error context of the fixture with a table row as parameter. The fixture
// is built anew for each row, so no variable carries over.
class ZelVarValueTest : public ZelVarTest,
        public ::testing::WithParamInterface<zelTestValue> {
};

// Stores every element, forgets the records' values and loads them back.
void zelTest_roundTrip(zelVar *var, zelErrorContext *error)
{
    zelVarBuffer *buffer = &var->buffer;
    // Covers the full capacity of the variable, not just the elements a test filled, so unset
    // elements must be storable as nulls. A failed assertion leaves only this helper, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    for (uint32_t i = 0; i < buffer->maxArraySize; i++)
        ASSERT_EQ(zelVar_storeValue(var, buffer, i, error), 0)
                << error->buffer->message;
    for (uint32_t i = 0; i < buffer->maxArraySize; i++) {
        zelData *data = &buffer->externalData[i];
        // Marking the element null first means that a later isNull of 0 can only come from
        // loading.
        data->isNull = 1;
        // For bytes only the length is cleared. The value also holds the pointer to the element's
        // memory, set when the variable was made, and zeroing the whole value would lose it.
        if (var->nativeType == ZEL_NATIVE_BYTES)
            data->value.asBytes.length = 0;
        else
            data->value = zelDataValue{};
    }
    // Runs as a separate pass after all elements are stored and wiped, so an element that
    // overwrote its neighbour would show up here.
    for (uint32_t i = 0; i < buffer->maxArraySize; i++)
        ASSERT_EQ(zelVar_loadValue(var, buffer, i, false, error), 0)
                << error->buffer->message;
}

void zelTest_expectSameValue(uint32_t nativeType, const zelDataValue &a,
        const zelDataValue &b)
{
    switch (nativeType) {
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_UINT64:
            // Signed and unsigned integers occupy the same eight bytes of the value, so one
            // comparison serves both: INT64_MIN is compared as 2 to the power of 63.
            EXPECT_EQ(a.asUint64, b.asUint64);
            break;
        case ZEL_NATIVE_BOOLEAN:
            EXPECT_EQ(a.asBoolean, b.asBoolean);
            break;
        case ZEL_NATIVE_FLOAT:
            // Compares bits, with no tolerance for rounding.
            EXPECT_EQ(memcmp(&a.asFloat, &b.asFloat, sizeof(float)), 0)
                    << a.asFloat << " " << b.asFloat;
            break;
        case ZEL_NATIVE_DOUBLE:
            // The == operator takes -0.0 and 0.0 as equal; comparing the bits makes a lost sign in
            // the negative zero row fail.
            EXPECT_EQ(memcmp(&a.asDouble, &b.asDouble, sizeof(double)), 0)
                    << a.asDouble << " " << b.asDouble;
            break;
        case ZEL_NATIVE_TIMESTAMP: {
            // Goes field by field because fields of different widths can leave padding with
            // unspecified content, which memcmp would compare too. A failure also names the field.
            const zelTimestamp &x = a.asTimestamp, &y = b.asTimestamp;
            EXPECT_EQ(x.year, y.year);
            EXPECT_EQ(x.month, y.month);
            EXPECT_EQ(x.day, y.day);
            EXPECT_EQ(x.hour, y.hour);
            EXPECT_EQ(x.minute, y.minute);
            EXPECT_EQ(x.second, y.second);
            EXPECT_EQ(x.fsecond, y.fsecond);
            EXPECT_EQ(x.tzHourOffset, y.tzHourOffset);
            EXPECT_EQ(x.tzMinuteOffset, y.tzMinuteOffset);
            break;
        }
        case ZEL_NATIVE_INTERVAL_DS:
            // Comparing the struct as one block relies on it having no padding; a field of another
            // width added to it would call for a comparison by field.
            EXPECT_EQ(memcmp(&a.asIntervalDS, &b.asIntervalDS,
                    sizeof(zelIntervalDS)), 0);
            break;
        case ZEL_NATIVE_INTERVAL_YM:
            EXPECT_EQ(memcmp(&a.asIntervalYM, &b.asIntervalYM,
                    sizeof(zelIntervalYM)), 0);
            break;
        // A native type added to the table without a case here fails instead of passing unchecked.
        // Bytes end up here too, so callers compare those themselves.
        default:
            ADD_FAILURE() << "no comparison for " << nativeType;
    }
}

}  // namespace

TEST_P(ZelVarValueTest, StoredValueLoadsBack)
{
    const zelTestValue &test = GetParam();
    // element 0 stays null, element 1 has the value
    zelVar *var = newVar(test.dbType, test.nativeType, 2, test.size);
    ASSERT_NE(var, nullptr) << lastMessage();
    zelData *data = var->buffer.externalData;

    if (test.nativeType == ZEL_NATIVE_BYTES) {
        // Bytes go through the setter, which fills the element's own memory and checks the length;
        // the other types are written straight into externalData.
        ASSERT_EQ(zelVar_setFromBytes(var, 1, test.text.data(),
                (uint32_t) test.text.size()), 0) << lastMessage();
    } else {
        data[1].isNull = 0;
        data[1].value = test.value;
    }
    ASSERT_NO_FATAL_FAILURE(zelTest_roundTrip(var, error()));
    // The indicator is the library's null flag, -1 for null and 0 for a value. Since the helper
    // sets isNull to 1 itself, this line is what proves that element 0 was stored as null.
    EXPECT_EQ(var->buffer.indicator[0], -1);
    EXPECT_EQ(var->buffer.indicator[1], 0);
    EXPECT_EQ(data[0].isNull, 1);
    ASSERT_EQ(data[1].isNull, 0);
    if (test.nativeType == ZEL_NATIVE_BYTES) {
        const zelBytes &bytes = data[1].value.asBytes;
        // Builds the string from pointer and length, as a RAW value may contain zero bytes. An
        // empty expectedText stands for the text that went in, which also suits the empty VARCHAR
        // row.
        EXPECT_EQ(std::string(bytes.ptr, bytes.length),
                test.expectedText.empty() ? test.text : test.expectedText);
    } else {
        zelTest_expectSameValue(test.nativeType, data[1].value, test.value);
    }
}

// Row names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Types, ZelVarValueTest,
        ::testing::ValuesIn(zelTestValues),
        [](const auto &info) { return std::string(info.param.name); });

// A value stored through one native type reads back through another from
// the same bytes: the buffer holds the library's own format.
TEST_F(ZelVarTest, StoredElementsAreInTheLibrarysFormat)
{
    zelVar *integer = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64);
    zelVar *text = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES);
    zelVar *dateMs = newVar(ZEL_DB_TYPE_DATE, ZEL_NATIVE_DOUBLE);
    zelVar *date = newVar(ZEL_DB_TYPE_DATE, ZEL_NATIVE_TIMESTAMP);
    ASSERT_TRUE(integer && text && dateMs && date) << lastMessage();

    integer->buffer.externalData[0].isNull = 0;
    integer->buffer.externalData[0].value.asInt64 = -123456;
    ASSERT_EQ(zelVar_storeValue(integer, &integer->buffer, 0, error()), 0)
            << message();
    // Copies the stored number as raw bytes. The indicator is kept outside the data, so it has to
    // be set to 0 by hand before loading.
    memcpy(text->buffer.data, integer->buffer.data, VXL_NUMBER_SIZE);
    text->buffer.indicator[0] = 0;
    ASSERT_EQ(zelVar_loadValue(text, &text->buffer, 0, true, error()), 0)
            << message();
    const zelBytes &bytes = text->buffer.externalData[0].value.asBytes;
    EXPECT_EQ(std::string(bytes.ptr, bytes.length), "-123456");

    dateMs->buffer.externalData[0].isNull = 0;
    // One day plus 3723 seconds, which is 1 hour, 2 minutes and 3 seconds, after 1970-01-01: the
    // expected date is 1970-01-02 01:02:03.
    dateMs->buffer.externalData[0].value.asDouble = 86400000.0 + 3723000.0;
    ASSERT_EQ(zelVar_storeValue(dateMs, &dateMs->buffer, 0, error()), 0)
            << message();
    memcpy(date->buffer.data, dateMs->buffer.data, sizeof(VXLDate));
    date->buffer.indicator[0] = 0;
    ASSERT_EQ(zelVar_loadValue(date, &date->buffer, 0, true, error()), 0);
    zelTest_expectSameValue(ZEL_NATIVE_TIMESTAMP,
            date->buffer.externalData[0].value,
            zelTest_timestamp(1970, 1, 2, 1, 2, 3));
}

TEST_F(ZelVarTest, StoringRefusesWhatTheBufferCannotHold)
{
    zelVar *number = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE);
    zelVar *text = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES);
    zelVar *chars = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 4);
    ASSERT_TRUE(number && text && chars) << lastMessage();

    number->buffer.externalData[0].isNull = 0;
    // NaN has no form in the database's NUMBER, so storing must fail instead of writing some other
    // number.
    number->buffer.externalData[0].value.asDouble = std::nan("");
    EXPECT_EQ(zelVar_storeValue(number, &number->buffer, 0, error()), -1);
    EXPECT_EQ(message(), "ZEL-1055: value is not a number (NaN) and cannot "
            "be used in Varenta numbers");

    // The setter takes any bytes that fit; the text is parsed as a number only when it is stored.
    ASSERT_EQ(zelVar_setFromBytes(text, 0, "12a", 3), 0) << lastMessage();
    EXPECT_EQ(zelVar_storeValue(text, &text->buffer, 0, error()), -1);
    EXPECT_EQ(message(), "ZEL-1043: invalid number");

    // a length changed past the element by hand is not handed on
    ASSERT_EQ(zelVar_setFromBytes(chars, 0, "abcd", 4), 0) << lastMessage();
    // The setter would refuse five bytes for a four-byte element, so the length is raised directly
    // to reach the check made by storing.
    chars->buffer.externalData[0].value.asBytes.length = 5;
    EXPECT_EQ(zelVar_storeValue(chars, &chars->buffer, 0, error()), -1);
    EXPECT_EQ(message(), "ZEL-1019: buffer size of 4 is too small");
}

TEST_F(ZelVarTest, TruncatedElementReportsTheDatabasesCode)
{
    zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 3, 5);
    ASSERT_NE(var, nullptr) << lastMessage();
    // Imitates what a fetch leaves behind for a truncated value: not null, but with a return code.
    // Positions in the message count from zero, so the third element is reported as 2.
    var->buffer.indicator[2] = 0;
    var->buffer.returnCode[2] = 1406;

    EXPECT_EQ(zelVar_loadValue(var, &var->buffer, 2, true, error()), -1);
    EXPECT_EQ(message(), "ZEL-1037: column at array position 2 fetched with "
            "error 1406");
    // The database's own code is kept in the error record as well as in the message text.
    EXPECT_EQ(error()->buffer->code, 1406);
    // a null element's code is not looked at
    var->buffer.indicator[2] = -1;
    EXPECT_EQ(zelVar_loadValue(var, &var->buffer, 2, true, error()), 0);
    EXPECT_EQ(var->buffer.externalData[2].isNull, 1);
}

TEST_F(ZelVarTest, ArrayElementsRoundTripIndependently)
{
    zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 4, 8, true);
    ASSERT_NE(var, nullptr) << lastMessage();
    // The texts are an ordinary one, an empty one and one that fills all 8 bytes. The last entry
    // is never read, since the loops stop at 3.
    const char *texts[] = { "a", "", "abcdefgh", nullptr };

    for (uint32_t i = 0; i < 3; i++)
        ASSERT_EQ(zelVar_setFromBytes(var, i, texts[i],
                (uint32_t) strlen(texts[i])), 0) << lastMessage();
    // Three of four elements are in use, yet the round trip still visits the fourth, which must
    // come back null.
    ASSERT_EQ(zelVar_setNumElementsInArray(var, 3), 0);
    ASSERT_NO_FATAL_FAILURE(zelTest_roundTrip(var, error()));
    for (uint32_t i = 0; i < 3; i++) {
        const zelBytes &bytes = var->buffer.externalData[i].value.asBytes;
        EXPECT_EQ(std::string(bytes.ptr, bytes.length), texts[i]);
    }
    EXPECT_EQ(var->buffer.externalData[3].isNull, 1);
}

TEST_F(ZelVarTest, Utf16EnvironmentsHoldNumberTextInDoubleTheBytes)
{
    zelCommonCreateParams common = {};
    common.encoding = "UTF-16";
    common.nencoding = "UTF-16";
    // The encoding applies to the credentials and database name too, so they are widened as well.
    std::string user = zelTest_widen(zelTestDatabase::user);
    std::string password = zelTest_widen(zelTestDatabase::password);
    std::string connectString = zelTest_widen(database->name);
    // The connect helper measures its strings with strlen, which would stop at the first zero byte
    // of UTF-16 text, so the connection is made directly with explicit lengths. It replaces conn,
    // which newVar uses; the fixture's first connection stays in conns and is still released.
    ASSERT_EQ(zelConn_create(context, user.data(), (uint32_t) user.size(),
            password.data(), (uint32_t) password.size(),
            connectString.data(), (uint32_t) connectString.size(), &common,
            nullptr, &conn), 0) << lastMessage();
    conns.push_back(conn);
    // Internal calls take their encoding and handles from the error context's environment, so it
    // has to follow the new connection.
    zelErrorContext_setEnv(error(), conn->header.env);
    zelVar *var = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 2);
    ASSERT_NE(var, nullptr) << lastMessage();
    std::string longest = zelTest_widen(std::string(172, '9'));

    // An element takes 172 characters of two bytes, so the second one starts at byte 344.
    EXPECT_EQ(var->buffer.externalData[1].value.asBytes.ptr,
            var->buffer.tempBuffer + 344);
    EXPECT_EQ(zelVar_setFromBytes(var, 0, longest.data(),
            (uint32_t) longest.size()), 0) << lastMessage();
    // One byte more, 345 in all, is already refused.
    EXPECT_EQ(zelVar_setFromBytes(var, 0, (longest + "9").data(),
            (uint32_t) longest.size() + 1), -1);
    EXPECT_TRUE(failedWith("ZEL-1019"));
    // 172 digits fit the element but not a number
    std::string seven = zelTest_widen("7");
    ASSERT_EQ(zelVar_setFromBytes(var, 0, seven.data(),
            (uint32_t) seven.size()), 0) << lastMessage();
    std::string text = zelTest_widen("-12.5");
    ASSERT_EQ(zelVar_setFromBytes(var, 1, text.data(),
            (uint32_t) text.size()), 0) << lastMessage();
    ASSERT_NO_FATAL_FAILURE(zelTest_roundTrip(var, error()));
    const zelBytes &bytes = var->buffer.externalData[1].value.asBytes;
    EXPECT_EQ(std::string(bytes.ptr, bytes.length), text);
}

TEST_F(ZelVarTest, OldClientsKeepSixteenBitLengths)
{
    zelEnv *env = conn->header.env;
    // The replacement version is a local object, so the saved pointer must be back in the
    // environment before this test returns and the connection is released.
    const zelVersionInfo *saved = env->versionInfo;
    zelVersionInfo old = *saved;
    old.major = 11;
    old.minor = 2;
    env->versionInfo = &old;
    zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 2, 300);
    // Made after the VARCHAR variable on purpose: its refusal has to be the last error when the
    // message is checked below.
    zelVar *boolean = newVar(ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN);
    // Restored before the first assertion that can end the test early.
    env->versionInfo = saved;
    EXPECT_EQ(boolean, nullptr);
    EXPECT_TRUE(failedWith("ZEL-1050: Varenta Client library is at version "
            "11.2 but version 12.1 or higher is needed"));
    ASSERT_NE(var, nullptr) << lastMessage();

    EXPECT_EQ(var->buffer.actualLength32, nullptr);
    ASSERT_NE(var->buffer.actualLength16, nullptr);
    // A new variable's lengths start at the full element size.
    EXPECT_EQ(var->buffer.actualLength16[0], 300);
    ASSERT_EQ(zelVar_setFromBytes(var, 1, "xyz", 3), 0) << lastMessage();
    EXPECT_EQ(var->buffer.actualLength16[1], 3);
    // The version is back to the real one here, yet the variable goes on with the 16-bit lengths
    // it was created with.
    ASSERT_NO_FATAL_FAILURE(zelTest_roundTrip(var, error()));
    const zelBytes &bytes = var->buffer.externalData[1].value.asBytes;
    EXPECT_EQ(std::string(bytes.ptr, bytes.length), "xyz");
}
