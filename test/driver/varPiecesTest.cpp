// varPiecesTest.cpp - long values and streamed pieces: chunks of values
// set from bytes, a value fetched in three chunks joined into one and its
// block reused by the next fetch, the rows of DML RETURNING in buffers per
// execute row, callbacks outside a call, and variables whose making fails
// part of the way (run under the sanitizers, these show nothing leaks).
//
// Statements are not built yet: the tests call the callbacks as the
// library would, and stand-ins take the place of the library functions
// whose answers they need.
#include <cstring>

#include "varTestSupport.h"

namespace {

// the rows the stand-in for VXLAttrGet reports a RETURNING bind gave
uint32_t zelTestRowsReturned;

// Answers only the question how many rows a RETURNING bind gave, since no real bind exists; other
// attributes go on to the library, which other code still needs.
int zelTestAttrGet(const void *handle, uint32_t type, void *value,
        uint32_t *valueLength, uint32_t attribute, VXLError *error)
{
    if (type == VXL_HTYPE_BIND && attribute == VXL_ATTR_ROWS_RETURNED) {
        *static_cast<uint32_t *>(value) = zelTestRowsReturned;
        return VXL_SUCCESS;
    }
    return ZEL_TEST_VXL(VXLAttrGet)(handle, type, value, valueLength,
            attribute, error);
}

// a descriptor allocation that fails once the given number succeeded
int zelTestDescriptorsLeft;

int zelTestDescriptorAlloc(void *parent, void **descriptor, uint32_t type,
        size_t extraMemorySize, void **extraMemory)
{
    // Counts down before allocating. With 2 left, two calls reach the library, and the third finds
    // 0 and fails, as does each one after it until the counter is set again.
    if (zelTestDescriptorsLeft-- <= 0)
        return VXL_ERROR;
    return ZEL_TEST_VXL(VXLDescriptorAlloc)(parent, descriptor, type,
            extraMemorySize, extraMemory);
}

// Fails without touching its output, so the caller must not rely on a descriptor pointer after the
// error.
int zelTestArrayDescriptorAllocFails(void *, void **, uint32_t, uint32_t)
{
    return VXL_ERROR;
}

// Bytes that tell their position apart.
std::string zelTest_pattern(size_t length, char seed)
{
    std::string text(length, '\0');
    // The pattern repeats every 251 bytes, which does not divide the chunk size of 65536. The
    // second chunk therefore starts 25 steps into the pattern, and chunks that were swapped or
    // repeated would show up in a comparison.
    for (size_t i = 0; i < length; i++)
        text[i] = (char) (seed + i % 251);
    return text;
}

// Plays the library's side of a piecewise fetch, and loads the result for comparison. var->error
// must be set before fetchInPieces is called, or the callback fails.
class ZelVarPiecesTest : public ZelVarTest {
protected:
    // Fetches a value into row as the library would, in pieces of the
    // given lengths.
    void fetchInPieces(zelVar *var, uint32_t row, const std::string &value,
            const std::vector<uint32_t> &pieces)
    {
        size_t offset = 0;
        for (uint32_t pieceLength : pieces) {
            void *buffer, *indicator;
            uint32_t *length;
            uint16_t *returnCode;
            uint8_t piece = VXL_PIECE_NEXT;
            // The callback hands out where to write and, in length, how much fits there. The code
            // below writes the data and then puts the real length and indicator back through the
            // returned pointers, as the variable reads them from there when it loads.
            ASSERT_EQ(zelVar_fetchPiece(var, nullptr, row, &buffer, &length,
                    &piece, &indicator, &returnCode), VXL_CONTINUE)
                    << message();
            ASSERT_LE(pieceLength, *length);
            memcpy(buffer, value.data() + offset, pieceLength);
            *length = pieceLength;
            *static_cast<int16_t *>(indicator) = 0;
            offset += pieceLength;
        }
        // Guards the test itself: the piece lengths must add up to the whole value.
        ASSERT_EQ(offset, value.size());
    }

    std::string loaded(zelVar *var, zelVarBuffer *buffer, uint32_t pos)
    {
        // EXPECT rather than ASSERT, because GoogleTest allows fatal assertions only in functions
        // that return void.
        EXPECT_EQ(zelVar_loadValue(var, buffer, pos, true, error()), 0)
                << message();
        const zelBytes &bytes = buffer->externalData[pos].value.asBytes;
        return std::string(bytes.ptr, bytes.length);
    }
};

}  // namespace

TEST_F(ZelVarPiecesTest, BytesOfADynamicElementGoIntoItsFirstChunk)
{
    // 32768 is the smallest VARCHAR size that makes a variable dynamic, so its values go into
    // chunks.
    zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 2, 32768);
    ASSERT_NE(var, nullptr) << lastMessage();
    std::string value = zelTest_pattern(100000, 'a');

    // The value is longer than the size asked for at creation; a dynamic element grows to fit it.
    ASSERT_EQ(zelVar_setFromBytes(var, 1, value.data(),
            (uint32_t) value.size()), 0) << lastMessage();
    const zelDynamicBytes &dynamicBytes = var->buffer.dynamicBytes[1];
    EXPECT_EQ(dynamicBytes.numChunks, 1u);
    EXPECT_EQ(dynamicBytes.chunks[0].length, 100000u);
    // Space comes in steps of 65536, so 100000 bytes take two steps, 131072, in a single chunk.
    EXPECT_EQ(dynamicBytes.chunks[0].allocatedLength, 2u * 65536);
    EXPECT_EQ(var->buffer.externalData[1].value.asBytes.ptr,
            dynamicBytes.chunks[0].ptr);

    // Element 0 was never set but is stored too, which is what gives it the null indicator read
    // below.
    for (uint32_t i = 0; i < 2; i++)
        ASSERT_EQ(zelVar_storeValue(var, &var->buffer, i, error()), 0);
    void *buffer, *indicator;
    uint32_t length;
    uint8_t piece = VXL_PIECE_NEXT;
    // The variable is not an array, so the execute row, here 1, picks the element and the index
    // stays 0. The piece goes in as NEXT and must come back as ONE, because the whole value is
    // handed out at once.
    ASSERT_EQ(zelVar_bindInput(var, nullptr, 1, 0, &buffer, &length, &piece,
            &indicator), VXL_CONTINUE);
    EXPECT_EQ(buffer, dynamicBytes.chunks[0].ptr);
    EXPECT_EQ(length, 100000u);
    EXPECT_EQ(piece, VXL_PIECE_ONE);
    EXPECT_EQ(*static_cast<int16_t *>(indicator), 0);
    // the element never set is null and has nothing to hand out
    ASSERT_EQ(zelVar_bindInput(var, nullptr, 0, 0, &buffer, &length, &piece,
            &indicator), VXL_CONTINUE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(*static_cast<int16_t *>(indicator), -1);
    // Execute row 2 lies past the two elements and must fail rather than read beyond the arrays.
    EXPECT_EQ(zelVar_bindInput(var, nullptr, 2, 0, &buffer, &length, &piece,
            &indicator), VXL_ERROR);
}

TEST_F(ZelVarPiecesTest, BufferedElementIsHandedOutInPlace)
{
    // 32767 is the largest size still held in one block, so this variable has data and no chunks.
    zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 3, 32767,
            true);
    ASSERT_NE(var, nullptr) << lastMessage();
    ASSERT_EQ(zelVar_setFromBytes(var, 2, "abc", 3), 0) << lastMessage();
    ASSERT_EQ(zelVar_storeValue(var, &var->buffer, 2, error()), 0);
    void *buffer, *indicator;
    uint32_t length;
    uint8_t piece;

    // an array variable's element is the index, not the execute row
    ASSERT_EQ(zelVar_bindInput(var, nullptr, 0, 2, &buffer, &length, &piece,
            &indicator), VXL_CONTINUE);
    // The library gets the address inside data, 2 * 32767 = 65534 bytes in, with no copy made. The
    // indicator likewise points into the variable's own array.
    EXPECT_EQ(buffer, var->buffer.data + 2 * 32767);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(indicator, &var->buffer.indicator[2]);
}

TEST_F(ZelVarPiecesTest, ThreeChunkValueIsJoinedAndItsBlockReused)
{
    zelVar *var = newVar(ZEL_DB_TYPE_LONG, ZEL_NATIVE_BYTES, 2);
    ASSERT_NE(var, nullptr) << lastMessage();
    // Callbacks have no error parameter of their own and report through var->error; without it
    // they refuse to run.
    var->error = error();
    // 132072 bytes: two full chunks and a third with 1000 bytes.
    std::string first = zelTest_pattern(2 * 65536 + 1000, 'x');

    // Required before each fetch: it sets the chunk count back to 0, so new pieces do not follow
    // those of the previous value.
    ASSERT_EQ(zelVar_renewHandles(var, &var->buffer, error()), 0);
    ASSERT_NO_FATAL_FAILURE(fetchInPieces(var, 1, first,
            { 65536, 65536, 1000 }));
    // Counted before loading, since loading is what joins the chunks.
    EXPECT_EQ(var->buffer.dynamicBytes[1].numChunks, 3u);
    EXPECT_EQ(loaded(var, &var->buffer, 1), first);
    const zelDynamicBytes &dynamicBytes = var->buffer.dynamicBytes[1];
    EXPECT_EQ(dynamicBytes.numChunks, 1u);
    // The joined block has exactly the value's size, with no rounding to 65536, and the chunks
    // after it are emptied so that nothing points at their old memory.
    EXPECT_EQ(dynamicBytes.chunks[0].allocatedLength, first.size());
    EXPECT_EQ(dynamicBytes.chunks[1].ptr, nullptr);
    char *block = dynamicBytes.chunks[0].ptr;
    EXPECT_EQ(var->buffer.externalData[1].value.asBytes.ptr, block);
    // Row 0 received no piece. It must load as null with an empty value, untouched by its
    // neighbour's chunks.
    EXPECT_EQ(loaded(var, &var->buffer, 0), "");
    EXPECT_EQ(var->buffer.externalData[0].isNull, 1);

    // the next fetch gets the joined block as its first chunk, whole
    std::string second = zelTest_pattern(first.size(), 'q');
    ASSERT_EQ(zelVar_renewHandles(var, &var->buffer, error()), 0);
    // Only the count is reset; the memory stays with the chunk for the next value.
    EXPECT_EQ(dynamicBytes.numChunks, 0u);
    // One piece of 132072 bytes is accepted only if the whole joined block is offered, since a
    // fresh chunk would hold 65536.
    ASSERT_NO_FATAL_FAILURE(fetchInPieces(var, 1, second,
            { (uint32_t) second.size() }));
    EXPECT_EQ(loaded(var, &var->buffer, 1), second);
    EXPECT_EQ(dynamicBytes.chunks[0].ptr, block);
    EXPECT_EQ(var->buffer.externalData[1].value.asBytes.ptr, block);

    // a value of one chunk is used where it is
    ASSERT_EQ(zelVar_renewHandles(var, &var->buffer, error()), 0);
    ASSERT_NO_FATAL_FAILURE(fetchInPieces(var, 1, "short", { 5 }));
    EXPECT_EQ(loaded(var, &var->buffer, 1), "short");
    EXPECT_EQ(var->buffer.externalData[1].value.asBytes.ptr, block);
}

TEST_F(ZelVarPiecesTest, ReturnedRowsGoToABufferPerExecuteRow)
{
    // Replaces the library's entry in the symbol table for as long as standIn lives, so the row
    // count can be chosen by the test.
    zelTestVxlStandIn<decltype(&VXLAttrGet)> standIn(
            zelVxlSymbols.VXLAttrGet, zelTestAttrGet);
    // The two elements stand for two execute rows. How many rows each of them returns is separate
    // and may be larger.
    zelVar *var = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 2);
    ASSERT_NE(var, nullptr) << lastMessage();
    var->error = error();

    // execute row 0 returns three rows and row 1 one
    auto returnRows = [&](uint32_t iteration, uint32_t numRows,
            int64_t first) {
        zelTestRowsReturned = numRows;
        for (uint32_t index = 0; index < numRows; index++) {
            void *buffer, *indicator;
            uint32_t *length;
            uint16_t *returnCode;
            // Passed in as FIRST to show that the callback changes it: a number has a fixed size
            // and is taken in ONE piece.
            uint8_t piece = VXL_PIECE_FIRST;
            ASSERT_EQ(zelVar_bindOutput(var, nullptr, iteration, index,
                    &buffer, &length, &piece, &indicator, &returnCode),
                    VXL_CONTINUE) << message();
            EXPECT_EQ(piece, VXL_PIECE_ONE);
            EXPECT_EQ(*length, (uint32_t) VXL_NUMBER_SIZE);
            zelDataValue value = {};
            // Distinct values per row, 10, 11, 12 for execute row 0, show whether rows were mixed
            // up.
            value.asInt64 = first + index;
            ASSERT_EQ(zelConvert_intToNumber(&value, true,
                    static_cast<VXLNumber *>(buffer), error()), 0);
            *static_cast<int16_t *>(indicator) = 0;
        }
    };
    ASSERT_NO_FATAL_FAILURE(returnRows(0, 3, 10));
    ASSERT_NO_FATAL_FAILURE(returnRows(1, 1, -7));
    // One load per execute row converts everything that row returned, so two calls cover the four
    // values.
    for (uint32_t row = 0; row < 2; row++)
        ASSERT_EQ(zelVar_loadValue(var, &var->buffer, row, false, error()),
                0) << message();

    uint32_t numElements;
    zelData *data;
    ASSERT_EQ(zelVar_getReturnedData(var, 0, &numElements, &data), 0);
    ASSERT_EQ(numElements, 3u);
    for (int64_t i = 0; i < 3; i++) {
        EXPECT_EQ(data[i].isNull, 0);
        EXPECT_EQ(data[i].value.asInt64, 10 + i);
    }
    ASSERT_EQ(zelVar_getReturnedData(var, 1, &numElements, &data), 0);
    ASSERT_EQ(numElements, 1u);
    EXPECT_EQ(data[0].value.asInt64, -7);
    // After RETURNING the element count is 3, neither the two elements the variable was made with
    // nor the total of four rows.
    ASSERT_EQ(zelVar_getNumElementsInArray(var, &numElements), 0);
    EXPECT_EQ(numElements, 3u);

    // more rows make the buffer again, fewer keep it
    ASSERT_NO_FATAL_FAILURE(returnRows(0, 5, 0));
    // Five rows do not fit the buffer made for three. Pointers into externalData taken before this
    // point no longer hold.
    EXPECT_EQ(var->returnBuffers[0].maxArraySize, 5u);
    zelData *grown = var->returnBuffers[0].externalData;
    ASSERT_NO_FATAL_FAILURE(returnRows(0, 2, 0));
    EXPECT_EQ(var->returnBuffers[0].externalData, grown);
    // The room for five stays, but only two rows count as valid.
    EXPECT_EQ(var->returnBuffers[0].actualArraySize, 2u);

    // a row beyond those returned is refused
    void *buffer, *indicator;
    uint32_t *length;
    uint16_t *returnCode;
    uint8_t piece = VXL_PIECE_ONE;
    // The limit is the two rows returned, not the five the buffer could hold; otherwise index 2
    // would expose a leftover from the previous execute.
    EXPECT_EQ(zelVar_bindOutput(var, nullptr, 0, 2, &buffer, &length, &piece,
            &indicator, &returnCode), VXL_ERROR);
    EXPECT_EQ(message(), "ZEL-1009: zero-based position 2 is not valid with "
            "max array size of 2");
}

TEST_F(ZelVarPiecesTest, ReturnedLongValueTakesItsPieces)
{
    zelTestVxlStandIn<decltype(&VXLAttrGet)> standIn(
            zelVxlSymbols.VXLAttrGet, zelTestAttrGet);
    zelVar *var = newVar(ZEL_DB_TYPE_LONG_RAW, ZEL_NATIVE_BYTES, 1);
    ASSERT_NE(var, nullptr) << lastMessage();
    var->error = error();
    // Five bytes more than one chunk holds, so the value needs a second piece.
    std::string value = zelTest_pattern(65536 + 5, 'r');
    zelTestRowsReturned = 1;

    size_t offset = 0;
    // The first call opens the value and NEXT continues it. Both use index 0, so the second piece
    // must be added to the same row rather than start another.
    for (uint8_t kind : { VXL_PIECE_ONE, VXL_PIECE_NEXT }) {
        void *buffer, *indicator;
        uint32_t *length;
        uint16_t *returnCode;
        uint8_t piece = kind;
        ASSERT_EQ(zelVar_bindOutput(var, nullptr, 0, 0, &buffer, &length,
                &piece, &indicator, &returnCode), VXL_CONTINUE)
                << message();
        // Takes as much as the callback offers: 65536 bytes the first time and the remaining 5 the
        // second.
        uint32_t pieceLength = (uint32_t) std::min<size_t>(*length,
                value.size() - offset);
        memcpy(buffer, value.data() + offset, pieceLength);
        *length = pieceLength;
        *static_cast<int16_t *>(indicator) = 0;
        offset += pieceLength;
    }
    ASSERT_EQ(zelVar_loadValue(var, &var->buffer, 0, false, error()), 0)
            << message();
    // The result is found in the buffer of execute row 0; the variable's own buffer is not used
    // for returned rows.
    const zelBytes &bytes = var->returnBuffers[0].externalData[0].value.asBytes;
    EXPECT_EQ(std::string(bytes.ptr, bytes.length), value);
}

TEST_F(ZelVarPiecesTest, CallbacksOutsideACallFail)
{
    zelVar *var = newVar(ZEL_DB_TYPE_LONG, ZEL_NATIVE_BYTES, 1);
    ASSERT_NE(var, nullptr) << lastMessage();
    void *buffer, *indicator;
    uint32_t *length;
    uint16_t *returnCode;
    uint8_t piece = VXL_PIECE_ONE;

    // var->error is not set yet, so there is no place for a message and the status is the only
    // sign of failure.
    EXPECT_EQ(zelVar_fetchPiece(var, nullptr, 0, &buffer, &length, &piece,
            &indicator, &returnCode), VXL_ERROR);
    EXPECT_EQ(zelVar_bindOutput(var, nullptr, 0, 0, &buffer, &length,
            &piece, &indicator, &returnCode), VXL_ERROR);
    // With an error context the call gets past that check and fails on the position instead: one
    // element means 1 is out of range.
    var->error = error();
    EXPECT_EQ(zelVar_fetchPiece(var, nullptr, 1, &buffer, &length, &piece,
            &indicator, &returnCode), VXL_ERROR);
    EXPECT_EQ(message(), "ZEL-1009: zero-based position 1 is not valid with "
            "max array size of 1");
}

TEST_F(ZelVarPiecesTest, FailedDescriptorsLeaveNothingBehind)
{
    {
        zelTestVxlStandIn<decltype(&VXLArrayDescriptorAlloc)> standIn(
                zelVxlSymbols.VXLArrayDescriptorAlloc,
                zelTestArrayDescriptorAllocFails);
        // Timestamp descriptors are allocated as an array in one call, so this fails before any
        // exists.
        EXPECT_EQ(newVar(ZEL_DB_TYPE_TIMESTAMP_TZ, ZEL_NATIVE_TIMESTAMP, 4),
                nullptr);
        EXPECT_TRUE(failedWith("", "allocate descriptors"));
    }
    {
        // two of five rowids are made when the third fails
        zelTestVxlStandIn<decltype(&VXLDescriptorAlloc)> standIn(
                zelVxlSymbols.VXLDescriptorAlloc, zelTestDescriptorAlloc);
        zelTestDescriptorsLeft = 2;
        // Rowids are allocated one by one, so here creation must undo the two already made.
        EXPECT_EQ(newVar(ZEL_DB_TYPE_ROWID, ZEL_NATIVE_ROWID, 5), nullptr);
        EXPECT_TRUE(failedWith("", "allocate descriptor"));
    }
    // Only the test's reference remains: both failed variables gave back the hold they had taken
    // on the connection.
    EXPECT_EQ(conn->header.refCount, 1u);
}

TEST_F(ZelVarPiecesTest, FailedReturnBufferLeavesTheVariableUsable)
{
    zelTestVxlStandIn<decltype(&VXLAttrGet)> attrStandIn(
            zelVxlSymbols.VXLAttrGet, zelTestAttrGet);
    zelVar *var = newVar(ZEL_DB_TYPE_ROWID, ZEL_NATIVE_ROWID, 2);
    ASSERT_NE(var, nullptr) << lastMessage();
    var->error = error();
    void *buffer, *indicator;
    uint32_t *length;
    uint16_t *returnCode;
    uint8_t piece = VXL_PIECE_ONE;

    {
        zelTestVxlStandIn<decltype(&VXLDescriptorAlloc)> standIn(
                zelVxlSymbols.VXLDescriptorAlloc, zelTestDescriptorAlloc);
        // Three rows are reported but one descriptor can be made, so the buffer for execute row 1
        // fails on its second rowid.
        zelTestDescriptorsLeft = 1;
        zelTestRowsReturned = 3;
        EXPECT_EQ(zelVar_bindOutput(var, nullptr, 1, 0, &buffer, &length,
                &piece, &indicator, &returnCode), VXL_ERROR);
    }
    // The array of return buffers survives, but the failed entry must be back to empty. A size of
    // 0 makes the next call build it anew; had 3 been left there, that call would take a half-made
    // buffer for a usable one.
    ASSERT_NE(var->returnBuffers, nullptr);
    EXPECT_EQ(var->returnBuffers[1].maxArraySize, 0u);
    EXPECT_EQ(var->returnBuffers[1].references, nullptr);
    // the next execute finds the memory it needs
    ASSERT_EQ(zelVar_bindOutput(var, nullptr, 1, 0, &buffer, &length,
            &piece, &indicator, &returnCode), VXL_CONTINUE) << message();
    zelRowid *rowid = static_cast<zelRowid *>(
            var->returnBuffers[1].references[0]);
    // For a rowid the library is given the descriptor itself, the one owned by the rowid the
    // caller will see.
    EXPECT_EQ(buffer, rowid->handle);
}
