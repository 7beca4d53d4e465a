// zelVarChunks.cpp - the chunked storage of long values: elements of a
// dynamic variable keep their chunks between fetches and only reset them,
// and a value that came in several chunks is joined into one.
#include <cstring>

#include "zelError.h"
#include "zelMemory.h"
#include "zelVar.h"

// size rounded up to whole chunks
static uint32_t zelVar_roundToChunks(uint32_t size)
{
    return (uint32_t) (((uint64_t) size + ZEL_VAR_CHUNK_SIZE - 1) /
            ZEL_VAR_CHUNK_SIZE * ZEL_VAR_CHUNK_SIZE);
}

// Makes room for one more chunk entry in the list.
static int zelVar_growChunkList(zelDynamicBytes *dynamicBytes,
        zelErrorContext *error)
{
    uint32_t allocatedChunks = dynamicBytes->allocatedChunks +
            ZEL_VAR_CHUNKS_INCREMENT;
    void *memory;

    if (zelMemory_alloc(allocatedChunks * sizeof(zelBytesChunk), true,
            "allocate chunks", &memory, error) < 0)
        return -1;
    if (dynamicBytes->chunks)
        memcpy(memory, dynamicBytes->chunks,
                dynamicBytes->allocatedChunks * sizeof(zelBytesChunk));
    zelMemory_free(dynamicBytes->chunks);
    dynamicBytes->chunks = static_cast<zelBytesChunk *>(memory);
    dynamicBytes->allocatedChunks = allocatedChunks;
    return 0;
}

int zelVar_ensureChunk(zelDynamicBytes *dynamicBytes, uint32_t size,
        zelErrorContext *error)
{
    dynamicBytes->numChunks = 0;
    if (!dynamicBytes->chunks && zelVar_growChunkList(dynamicBytes,
            error) < 0)
        return -1;
    zelBytesChunk *chunk = &dynamicBytes->chunks[0];
    if (chunk->allocatedLength >= size)
        return 0;
    zelMemory_free(chunk->ptr);
    chunk->ptr = nullptr;
    chunk->allocatedLength = 0;
    chunk->length = 0;
    uint32_t allocatedLength = zelVar_roundToChunks(size);
    void *memory;
    if (zelMemory_alloc(allocatedLength, false, "allocate chunk", &memory,
            error) < 0)
        return -1;
    chunk->ptr = static_cast<char *>(memory);
    chunk->allocatedLength = allocatedLength;
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_appendChunk()
//   A chunk kept from an earlier value is reused with whatever size it has
// (a consolidated one is larger than a chunk); only a slot never used gets
// new memory.
//-----------------------------------------------------------------------------
int zelVar_appendChunk(zelDynamicBytes *dynamicBytes, zelBytesChunk **chunk,
        zelErrorContext *error)
{
    if (dynamicBytes->numChunks == dynamicBytes->allocatedChunks &&
            zelVar_growChunkList(dynamicBytes, error) < 0)
        return -1;
    zelBytesChunk *next = &dynamicBytes->chunks[dynamicBytes->numChunks];
    if (!next->ptr) {
        void *memory;
        if (zelMemory_alloc(ZEL_VAR_CHUNK_SIZE, false, "allocate chunk",
                &memory, error) < 0)
            return -1;
        next->ptr = static_cast<char *>(memory);
        next->allocatedLength = ZEL_VAR_CHUNK_SIZE;
    }
    next->length = 0;
    dynamicBytes->numChunks++;
    *chunk = next;
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_consolidateChunks()
//   One allocation of the summed length takes the chunks in order; the old
// chunks are freed and the joined block becomes chunk 0. A failure leaves
// the chunks as they were.
//-----------------------------------------------------------------------------
int zelVar_consolidateChunks(zelDynamicBytes *dynamicBytes,
        zelErrorContext *error)
{
    uint64_t total = 0;
    void *memory;

    for (uint32_t i = 0; i < dynamicBytes->numChunks; i++)
        total += dynamicBytes->chunks[i].length;
    if (total > UINT32_MAX)
        return zelError_set(error, "check consolidated length",
                ZEL_ERR_NOT_SUPPORTED);
    uint32_t allocatedLength = total > 0 ? (uint32_t) total : 1;
    if (zelMemory_alloc(allocatedLength, false,
            "allocate consolidated chunk", &memory, error) < 0)
        return -1;
    char *joined = static_cast<char *>(memory);
    size_t offset = 0;
    for (uint32_t i = 0; i < dynamicBytes->numChunks; i++) {
        zelBytesChunk *chunk = &dynamicBytes->chunks[i];
        if (chunk->length > 0)
            memcpy(joined + offset, chunk->ptr, chunk->length);
        offset += chunk->length;
    }
    for (uint32_t i = 0; i < dynamicBytes->numChunks; i++) {
        zelMemory_free(dynamicBytes->chunks[i].ptr);
        dynamicBytes->chunks[i] = zelBytesChunk{};
    }
    dynamicBytes->chunks[0].ptr = joined;
    dynamicBytes->chunks[0].length = (uint32_t) total;
    dynamicBytes->chunks[0].allocatedLength = allocatedLength;
    dynamicBytes->numChunks = 1;
    return 0;
}

void zelVar_freeChunks(zelDynamicBytes *dynamicBytes)
{
    if (!dynamicBytes->chunks)
        return;
    for (uint32_t i = 0; i < dynamicBytes->allocatedChunks; i++)
        zelMemory_free(dynamicBytes->chunks[i].ptr);
    zelMemory_free(dynamicBytes->chunks);
    dynamicBytes->chunks = nullptr;
    dynamicBytes->allocatedChunks = 0;
    dynamicBytes->numChunks = 0;
}
