// varCreateTest.cpp - variables: the buffer layout each type gets, the
// refusals of creation, the public setters with their positions and
// sizes, and the variable's hold on its connection.
#include <cstring>

#include "varTestSupport.h"

namespace {

// One row of the layout table: the type pair and size passed to creation, then what the resulting
// variable must look like. The flags tell which arrays of zelVarBuffer exist.
struct zelTestLayout {
    uint32_t dbType;
    uint32_t nativeType;
    uint32_t size;              // asked for
    uint32_t sizeInBytes;       // given
    // Set when values live in chunks: dynamicBytes is then allocated in place of data, and
    // sizeInBytes is 0.
    bool isDynamic;
    bool hasReturnCode;
    // Set when the value handed to the caller is text made from a number; it then lies in
    // tempBuffer, while data holds the library's number.
    bool hasTempBuffer;
    // Set when elements own a handle object of the driver, as rowids do.
    bool hasReferences;
    bool slotIsDescriptor;      // data holds descriptor pointers
};

// The VARCHAR rows pin the edges of the size: 0 is raised to 1 byte, 32767 is the last size kept
// in one block, and 32768 turns the variable dynamic. LONG and LONG RAW are dynamic whatever size
// is asked for, and NUMBER ignores the size, as the row asking for 5 shows.
const zelTestLayout zelTestLayouts[] = {
    { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 100, 100, false, true, false,
            false, false },
    { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 0, 1, false, true, false,
            false, false },
    { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 32767, 32767, false, true,
            false, false, false },
    { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 32768, 0, true, false, false,
            false, false },
    { ZEL_DB_TYPE_RAW, ZEL_NATIVE_BYTES, 40000, 0, true, false, false,
            false, false },
    { ZEL_DB_TYPE_NCHAR, ZEL_NATIVE_BYTES, 20, 20, false, true, false,
            false, false },
    { ZEL_DB_TYPE_LONG, ZEL_NATIVE_BYTES, 10, 0, true, false, false, false,
            false },
    { ZEL_DB_TYPE_LONG_RAW, ZEL_NATIVE_BYTES, 0, 0, true, false, false,
            false, false },
    { ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 0, VXL_NUMBER_SIZE, false,
            false, false, false, false },
    { ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 5, VXL_NUMBER_SIZE, false,
            false, false, false, false },
    { ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0, VXL_NUMBER_SIZE, false,
            true, true, false, false },
    { ZEL_DB_TYPE_BINARY_FLOAT, ZEL_NATIVE_FLOAT, 0, 4, false, false, false,
            false, false },
    { ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE, 0, 8, false, false,
            false, false, false },
    { ZEL_DB_TYPE_BINARY_INTEGER, ZEL_NATIVE_INT64, 0, 8, false, false,
            false, false, false },
    { ZEL_DB_TYPE_NATIVE_UINT, ZEL_NATIVE_UINT64, 0, 8, false, false,
            false, false, false },
    { ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, 0, 4, false, false, false,
            false, false },
    { ZEL_DB_TYPE_DATE, ZEL_NATIVE_TIMESTAMP, 0, 8, false, false, false,
            false, false },
    { ZEL_DB_TYPE_DATE, ZEL_NATIVE_DOUBLE, 0, 8, false, false, false,
            false, false },
    { ZEL_DB_TYPE_TIMESTAMP, ZEL_NATIVE_TIMESTAMP, 0, 8, false, false,
            false, false, true },
    { ZEL_DB_TYPE_TIMESTAMP_TZ, ZEL_NATIVE_DOUBLE, 0, 8, false, false,
            false, false, true },
    { ZEL_DB_TYPE_TIMESTAMP_LTZ, ZEL_NATIVE_TIMESTAMP, 0, 8, false, false,
            false, false, true },
    { ZEL_DB_TYPE_INTERVAL_DS, ZEL_NATIVE_INTERVAL_DS, 0, 8, false, false,
            false, false, true },
    { ZEL_DB_TYPE_INTERVAL_YM, ZEL_NATIVE_INTERVAL_YM, 0, 8, false, false,
            false, false, true },
    { ZEL_DB_TYPE_ROWID, ZEL_NATIVE_ROWID, 0, 8, false, false, false, true,
            true },
};

class ZelVarLayoutTest : public ZelVarTest,
        public ::testing::WithParamInterface<zelTestLayout> {
};

}  // namespace

// Creates a variable for each table row and checks which arrays were allocated, then where each
// element starts and that it begins as null.
TEST_P(ZelVarLayoutTest, BuffersFollowTheType)
{
    const zelTestLayout &layout = GetParam();
    // More than one element is needed to prove the stride: with a 100-byte VARCHAR, element 2 must
    // start at data + 200.
    const uint32_t count = 3;
    zelVar *var = newVar(layout.dbType, layout.nativeType, count,
            layout.size);
    ASSERT_NE(var, nullptr) << lastMessage();
    const zelVarBuffer &buffer = var->buffer;

    EXPECT_EQ(var->sizeInBytes, layout.sizeInBytes);
    EXPECT_EQ(var->isDynamic, layout.isDynamic);
    // Only the dynamic layouts in the table ask for renewal before a fetch; the rowid and
    // timestamp rows expect false even though they hold descriptors.
    EXPECT_EQ(var->renewBeforeFetch, layout.isDynamic);
    EXPECT_EQ(buffer.maxArraySize, count);
    // A variable that is not an array counts as full from the start. Array variables begin at 0
    // instead, see ArrayVariablesStartEmpty.
    EXPECT_EQ(buffer.actualArraySize, count);
    EXPECT_EQ(buffer.dynamicBytes != nullptr, layout.isDynamic);
    EXPECT_EQ(buffer.data != nullptr, !layout.isDynamic);
    EXPECT_EQ(buffer.returnCode != nullptr, layout.hasReturnCode);
    EXPECT_EQ(buffer.tempBuffer != nullptr, layout.hasTempBuffer);
    EXPECT_EQ(buffer.references != nullptr, layout.hasReferences);
    // Lengths are kept in 32 bits; the 16-bit array must stay unallocated, so code that reads
    // lengths has one place to look.
    EXPECT_EQ(buffer.actualLength32 != nullptr, !layout.isDynamic);
    EXPECT_EQ(buffer.actualLength16, nullptr);
    for (uint32_t i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        // Null is recorded twice, as -1 in the indicator for the library and as isNull for the
        // caller. Both must agree before a value is set.
        EXPECT_EQ(buffer.indicator[i], -1);
        EXPECT_EQ(buffer.externalData[i].isNull, 1);
        if (!layout.isDynamic) {
            // The length starts as the full element size, not 0, although the element is null.
            EXPECT_EQ(buffer.actualLength32[i], layout.sizeInBytes);
        }
        // For descriptor types the slot is the pointer stored in data, so comparing it with an
        // offset into data would be wrong; it only has to be set.
        if (layout.slotIsDescriptor) {
            EXPECT_NE(zelVar_slot(var, &buffer, i), nullptr);
        } else if (!layout.isDynamic) {
            EXPECT_EQ(zelVar_slot(var, &buffer, i),
                    buffer.data + i * layout.sizeInBytes);
        }
        if (layout.hasReferences) {
            // each element owns a rowid whose descriptor is its slot
            zelRowid *rowid = static_cast<zelRowid *>(buffer.references[i]);
            ASSERT_NE(rowid, nullptr);
            EXPECT_EQ(buffer.externalData[i].value.asRowid, rowid);
            EXPECT_EQ(zelVar_slot(var, &buffer, i), rowid->handle);
        }
        if (layout.nativeType == ZEL_NATIVE_BYTES && !layout.isDynamic) {
            // the value points at its element for good
            char *expected = layout.hasTempBuffer ?
                    buffer.tempBuffer + i * ZEL_NUMBER_AS_TEXT_CHARS :
                    buffer.data + i * layout.sizeInBytes;
            EXPECT_EQ(buffer.externalData[i].value.asBytes.ptr, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, ZelVarLayoutTest,
        ::testing::ValuesIn(zelTestLayouts));

TEST_F(ZelVarTest, TextValuesNameTheirCharacterSet)
{
    zelVar *chars = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 10);
    zelVar *nchars = newVar(ZEL_DB_TYPE_NVARCHAR, ZEL_NATIVE_BYTES, 1, 10);
    ASSERT_TRUE(chars && nchars) << lastMessage();
    EXPECT_STREQ(chars->buffer.externalData[0].value.asBytes.encoding,
            conn->header.env->encoding);
    EXPECT_STREQ(nchars->buffer.externalData[0].value.asBytes.encoding,
            conn->header.env->nencoding);
    // The same pointer, not just equal text: the value borrows the environment's string, so it
    // must not be freed or changed through the variable.
    EXPECT_EQ(nchars->buffer.externalData[0].value.asBytes.encoding,
            conn->header.env->nencoding);
}

TEST_F(ZelVarTest, ArrayVariablesStartEmpty)
{
    zelVar *var = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 5, 0, true);
    // Starts at a value that cannot be right, so that a call which writes nothing is noticed.
    uint32_t numElements = 99;
    ASSERT_NE(var, nullptr) << lastMessage();
    EXPECT_TRUE(var->isArray);
    ASSERT_EQ(zelVar_getNumElementsInArray(var, &numElements), 0);
    EXPECT_EQ(numElements, 0u);

    // The limit is inclusive: with five elements, 6 is refused and 5 accepted. The message names
    // the size the variable has, not the one requested.
    EXPECT_EQ(zelVar_setNumElementsInArray(var, 6), -1);
    EXPECT_TRUE(failedWith("ZEL-1018: array size of 5 is too small"));
    ASSERT_EQ(zelVar_setNumElementsInArray(var, 5), 0) << lastMessage();
    ASSERT_EQ(zelVar_getNumElementsInArray(var, &numElements), 0);
    EXPECT_EQ(numElements, 5u);
    EXPECT_EQ(zelVar_getNumElementsInArray(var, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter numElements cannot be a "
            "NULL pointer", "check parameter numElements"));
}

namespace {

// Arguments for a creation that must fail, with the message and the action the error has to carry.
struct zelTestRefusal {
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // GoogleTest accepts there.
    const char *name;
    uint32_t dbType;
    uint32_t nativeType;
    uint32_t maxArraySize;
    uint32_t size;
    bool isArray;
    const char *message;
    const char *action;
};

// The rows cover the array size, the type number, use in an array and the type pair. In
// BufferAbove2GiB neither number is too large by itself: 65540 * 32767 is 2147549180, past the
// 2147483647 a signed 32-bit size can hold. LongInArray is refused for its isArray flag, since
// varPiecesTest.cpp creates the same type with two elements outside an array.
const zelTestRefusal zelTestRefusals[] = {
    { "NoElements", ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 0, 10, false,
            "ZEL-1031: array size cannot be zero", "check max array size" },
    { "BufferAbove2GiB", ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 65540,
            32767, false, "ZEL-1015: array size of 65540 is too large",
            "check max array size" },
    { "UnknownType", 2028, ZEL_NATIVE_BYTES, 1, 0, false,
            "ZEL-1021: Varenta type 2028 is invalid", "check type" },
    { "LongInArray", ZEL_DB_TYPE_LONG, ZEL_NATIVE_BYTES, 2, 0, true,
            "ZEL-1013: not supported", "check can be in array" },
    { "TextAsInteger", ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_INT64, 1, 10, false,
            "ZEL-1014: conversion between Varenta type 2001 and native type "
            "3000 is not implemented", "validate types" },
    { "NumberAsFloat", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_FLOAT, 1, 0, false,
            "ZEL-1014: conversion between Varenta type 2010 and native type "
            "3002 is not implemented", "validate types" },
    { "DateAsBytes", ZEL_DB_TYPE_DATE, ZEL_NATIVE_BYTES, 1, 0, false,
            "ZEL-1014: conversion between Varenta type 2011 and native type "
            "3004 is not implemented", "validate types" },
};

class ZelVarRefusalTest : public ZelVarTest,
        public ::testing::WithParamInterface<zelTestRefusal> {
};

}  // namespace

TEST_P(ZelVarRefusalTest, CreationIsRefused)
{
    const zelTestRefusal &refusal = GetParam();
    // Creation must give no variable at all, and the error it leaves is read straight after,
    // before another call can replace it.
    EXPECT_EQ(newVar(refusal.dbType, refusal.nativeType,
            refusal.maxArraySize, refusal.size, refusal.isArray), nullptr);
    EXPECT_TRUE(failedWith(refusal.message, refusal.action));
}

// The lambda replaces the default numeric suffixes, so a failure shows the row's name.
INSTANTIATE_TEST_SUITE_P(Cases, ZelVarRefusalTest,
        ::testing::ValuesIn(zelTestRefusals),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(ZelVarTest, NewVarChecksItsConnectionAndOutputs)
{
    zelVar *var = nullptr;
    zelData *data = nullptr;

    EXPECT_EQ(zelConn_newVar(conn, ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 1,
            0, 0, nullptr, nullptr, &data), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter var cannot be a NULL "
            "pointer", "check parameter var"));
    EXPECT_EQ(zelConn_newVar(conn, ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 1,
            0, 0, nullptr, &var, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter data cannot be a NULL "
            "pointer", "check parameter data"));
    // Closing ends the session but leaves the caller's reference, so the next call passes a live
    // handle and fails for being not connected instead of for a bad handle.
    ASSERT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    EXPECT_EQ(zelConn_newVar(conn, ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 1,
            0, 0, nullptr, &var, &data), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected"));
}

TEST_F(ZelVarTest, VariableOutlivesTheCallersConnectionReference)
{
    zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 10);
    ASSERT_NE(var, nullptr) << lastMessage();
    // One reference belongs to the test and one to the variable, which took its own when it was
    // created.
    EXPECT_EQ(conn->header.refCount, 2u);
    // the caller's reference goes; the variable's keeps the connection
    dispose(conn);
    // Setting a value reaches the connection through the variable, so this would fail if creation
    // had only borrowed the pointer.
    EXPECT_EQ(zelVar_setFromBytes(var, 0, "abc", 3), 0) << lastMessage();
    // Read through var->conn because the test has given up its own reference; the one left is the
    // variable's.
    EXPECT_EQ(var->conn->header.refCount, 1u);
    // The test releases the variable itself below, so the fixture's list must no longer hold it,
    // or it would be released twice.
    vars.clear();
    EXPECT_EQ(zelVar_release(var), 0);
    // The first release dropped the last reference, and the handle check must turn a stale handle
    // into an error rather than release again.
    EXPECT_EQ(zelVar_release(var), -1);
    EXPECT_TRUE(failedWith("ZEL-1002: invalid zelVar handle"));
}

TEST_F(ZelVarTest, SetFromBytesChecksSizesAndPositions)
{
    zelVar *text = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 2, 10);
    // A number with bytes as its native type takes text, so its limit is the room in tempBuffer
    // and not the size of the stored number.
    zelVar *number = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 1);
    zelVar *real = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 1);
    ASSERT_TRUE(text && number && real) << lastMessage();
    std::string longest(ZEL_NUMBER_AS_TEXT_CHARS, '1');

    // Ten bytes fill the element exactly. With a stride of 10, position 1 starts at data + 10, and
    // the write must also set the length and clear isNull.
    EXPECT_EQ(zelVar_setFromBytes(text, 1, "0123456789", 10), 0);
    EXPECT_EQ(text->buffer.actualLength32[1], 10u);
    EXPECT_EQ(text->buffer.externalData[1].isNull, 0);
    EXPECT_EQ(memcmp(text->buffer.data + 10, "0123456789", 10), 0);
    EXPECT_EQ(zelVar_setFromBytes(text, 0, "0123456789a", 11), -1);
    EXPECT_TRUE(failedWith("ZEL-1019: buffer size of 10 is too small",
            "check source length"));
    // Positions count from zero, so with two elements 2 is the first one out of range.
    EXPECT_EQ(zelVar_setFromBytes(text, 2, "a", 1), -1);
    EXPECT_TRUE(failedWith("ZEL-1009: zero-based position 2 is not valid "
            "with max array size of 2"));
    // A null pointer is refused only along with a length. The same pointer with length 0 is an
    // empty value, which succeeds and stores a length of 0.
    EXPECT_EQ(zelVar_setFromBytes(text, 0, nullptr, 3), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter value cannot be a NULL "
            "pointer while corresponding length parameter is non-zero",
            "check parameter value"));
    EXPECT_EQ(zelVar_setFromBytes(text, 0, nullptr, 0), 0) << lastMessage();
    EXPECT_EQ(text->buffer.actualLength32[0], 0u);
    // The claimed length is far beyond the one byte behind the pointer, so it must be refused
    // before anything is copied. The general limit is tested ahead of the element's size: the
    // error is ZEL-1057 and not the ZEL-1019 that 11 bytes gave.
    EXPECT_EQ(zelVar_setFromBytes(text, 0, "a", 1073741823), -1);
    EXPECT_TRUE(failedWith("ZEL-1057: buffer size of 1073741823 is too "
            "large (max 1073741822)"));

    // The longest text allowed for a number is exactly ZEL_NUMBER_AS_TEXT_CHARS, without room for
    // a terminator; the extra digit added next must be refused.
    EXPECT_EQ(zelVar_setFromBytes(number, 0, longest.data(),
            (uint32_t) longest.size()), 0) << lastMessage();
    longest += '1';
    EXPECT_EQ(zelVar_setFromBytes(number, 0, longest.data(),
            (uint32_t) longest.size()), -1);
    EXPECT_TRUE(failedWith("ZEL-1019: buffer size of 22 is too small"));

    // A variable whose native type is double has no bytes to set, whatever the length; its value
    // goes in through externalData.
    EXPECT_EQ(zelVar_setFromBytes(real, 0, "1", 1), -1);
    EXPECT_TRUE(failedWith("ZEL-1013: not supported", "native type"));
}

TEST_F(ZelVarTest, ReturnedDataChecksItsArguments)
{
    zelVar *var = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 2);
    ASSERT_NE(var, nullptr) << lastMessage();
    // Both outputs start with something other than the expected answer, which shows that they are
    // overwritten even when there is nothing to return.
    uint32_t numElements = 7;
    zelData *data = var->buffer.externalData;

    // Asking before any RETURNING data has arrived is not an error: the call succeeds with a count
    // of 0 and no data.
    ASSERT_EQ(zelVar_getReturnedData(var, 1, &numElements, &data), 0);
    EXPECT_EQ(numElements, 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(zelVar_getReturnedData(var, 2, &numElements, &data), -1);
    EXPECT_TRUE(failedWith("ZEL-1009: zero-based position 2 is not valid "
            "with max array size of 2"));
    EXPECT_EQ(zelVar_getReturnedData(var, 0, nullptr, &data), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter numElements"));
    EXPECT_EQ(zelVar_getReturnedData(var, 0, &numElements, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter data"));
}

TEST_F(ZelVarTest, RenewedRowidLeavesTheOneACallerKept)
{
    zelVar *var = newVar(ZEL_DB_TYPE_ROWID, ZEL_NATIVE_ROWID, 2);
    ASSERT_NE(var, nullptr) << lastMessage();
    zelRowid *kept = var->buffer.externalData[1].value.asRowid;
    // Plays a caller who keeps a fetched rowid. With this reference the count is 2, and renewal
    // may drop only the variable's.
    ASSERT_EQ(zelRowid_addRef(kept), 0);

    // Renewal makes a new rowid for the element instead of reusing the old one; otherwise the next
    // fetch would change the value under the caller who kept it.
    ASSERT_EQ(zelVar_renewHandles(var, &var->buffer, error()), 0)
            << message();
    zelRowid *fresh = var->buffer.externalData[1].value.asRowid;
    EXPECT_NE(fresh, kept);
    // Three places must move to the new rowid together: the value shown to the caller, the owning
    // reference, and the slot the library writes to. If one stayed behind, a fetch would fill a
    // rowid nobody reads.
    EXPECT_EQ(var->buffer.references[1], fresh);
    EXPECT_EQ(zelVar_slot(var, &var->buffer, 1), fresh->handle);
    // The variable let go of its reference, so the caller's is the last and the release below ends
    // the old rowid.
    EXPECT_EQ(kept->header.refCount, 1u);
    EXPECT_EQ(zelRowid_release(kept), 0) << lastMessage();
}
