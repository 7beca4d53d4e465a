// zelVar.h - variables: the buffers of one bind position or query column in
// the layout the client library reads on execute and writes on fetch, with
// the zelData records callers see them through. Creating, freeing and the
// public functions (zelVar.cpp), buffers and per-element handles
// (zelVarBuffer.cpp), moving values between records and buffers
// (zelVarValue.cpp), chunked storage of long values (zelVarChunks.cpp) and
// the pieces the library streams long values through (zelVarPieces.cpp).
#ifndef ZEL_VAR_H
#define ZEL_VAR_H

#include "zelConvert.h"
#include "zelHandle.h"

// the largest element kept in the buffer; longer ones live in chunks
#define ZEL_VAR_MAX_BUFFERED_SIZE 32767

// chunks are allocated in multiples of this, chunk lists grow by 8 entries
#define ZEL_VAR_CHUNK_SIZE 65536
#define ZEL_VAR_CHUNKS_INCREMENT 8

// the longest value set from bytes
#define ZEL_VAR_MAX_BYTES_LENGTH 1073741822u

// one piece of a long value
struct zelBytesChunk {
    char *ptr;
    uint32_t length;            // bytes in use
    uint32_t allocatedLength;
};

// the chunks of one element of a dynamic variable; kept between fetches
struct zelDynamicBytes {
    uint32_t numChunks;
    uint32_t allocatedChunks;
    zelBytesChunk *chunks;
};

// the storage of a variable's elements
struct zelVarBuffer {
    uint32_t maxArraySize;
    uint32_t actualArraySize;
    int16_t *indicator;         // -1 null, 0 value present
    uint16_t *returnCode;       // native bytes, not dynamic
    uint16_t *actualLength16;   // clients before 12 (main buffer only)
    uint32_t *actualLength32;
    void **objectIndicator;
    void **references;          // driver handles the elements own
    zelDynamicBytes *dynamicBytes;
    char *tempBuffer;           // NUMBER as text
    zelData *externalData;
    char *data;                 // in the library's format; not dynamic
};

struct zelVar {
    zelHandleHeader header;
    zelConn *conn;                  // holds a reference
    const zelDbType *type;
    uint32_t nativeType;
    bool renewBeforeFetch;
    bool isArray;
    uint32_t sizeInBytes;           // 0 when dynamic
    bool isDynamic;
    zelObjectType *objectType;      // holds a reference
    zelVarBuffer buffer;
    zelVarBuffer *returnBuffers;    // one per execute row, made on demand
    // the call executing or fetching with the variable, for the pieces
    // the library streams; none outside such a call
    zelErrorContext *error;
};

// Creates a variable holding a reference to its connection (and object
// type); a failure frees whatever was built.
int zelVar_create(zelConn *conn, uint32_t dbTypeNum, uint32_t nativeType,
        uint32_t maxArraySize, uint32_t size, bool isArray,
        zelObjectType *objectType, zelVar **var, zelErrorContext *error);

// The free routine of variables.
void zelVar_free(void *handle, zelErrorContext *error);

// LOB elements (zelVarLob.cpp): a fresh LOB for element pos, and an
// element's value replaced by bytes.
int zelVar_renewLob(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        zelErrorContext *error);
int zelVar_setLobBytes(zelVar *var, uint32_t pos, const char *value,
        uint32_t valueLength, zelErrorContext *error);
// Element pos of the main buffer stands for lob, which it holds a
// reference to (in place of the one it held).
void zelVar_holdLob(zelVar *var, uint32_t pos, zelLob *lob,
        zelErrorContext *error);

// ZEL-1009 for an element position outside the variable.
int zelVar_checkPosition(const zelVar *var, uint32_t pos,
        zelErrorContext *error);

// Object elements (zelVarObject.cpp): a null element given an empty
// instance before an execute, an instance the library stored wrapped in an
// object after one or after a fetch, and an element emptied before a fetch.
int zelVar_storeObject(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        zelErrorContext *error);
// a new object of its own for a row a DML RETURNING execute returns
int zelVar_storeReturnedObject(zelVar *var, zelVarBuffer *buffer,
        uint32_t pos, zelErrorContext *error);
int zelVar_loadObject(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        bool inFetch, zelErrorContext *error);
void zelVar_renewObject(zelVarBuffer *buffer, uint32_t pos);
// The instances and indicators of an object variable made known to its
// bind or define.
int zelVar_bindObject(zelVar *var, zelConn *conn, VXLBind *bind,
        zelErrorContext *error);
int zelVar_defineObject(zelVar *var, zelConn *conn, VXLDefine *define,
        zelErrorContext *error);

// Buffers (zelVarBuffer.cpp): allocated for the main buffer and each DML
// RETURNING row; freeing tolerates a buffer built only partly.
int zelVar_allocBuffers(zelVar *var, zelVarBuffer *buffer,
        zelErrorContext *error);
void zelVar_freeBuffers(zelVar *var, zelVarBuffer *buffer,
        zelErrorContext *error);
int zelVar_renewHandles(zelVar *var, zelVarBuffer *buffer,
        zelErrorContext *error);
// Whether an element of a cursor variable is the statement `stmt`: binding
// such a variable to its own statement would make each hold the other.
bool zelVar_holdsStmt(const zelVar *var, const zelStmt *stmt);
// the bytes of the decimal text a NUMBER element is held as
uint32_t zelVar_numberTextSize(const zelVar *var);
// what the library reads and writes for an element
void *zelVar_slot(const zelVar *var, const zelVarBuffer *buffer,
        uint32_t pos);

// Values (zelVarValue.cpp): externalData[pos] into the buffer before an
// execute, and the buffer's element into externalData[pos] after one or
// after a fetch.
int zelVar_storeValue(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        zelErrorContext *error);
int zelVar_loadValue(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        bool inFetch, zelErrorContext *error);

// Chunks (zelVarChunks.cpp).
// Makes chunk 0 hold at least size bytes and empties the list.
int zelVar_ensureChunk(zelDynamicBytes *dynamicBytes, uint32_t size,
        zelErrorContext *error);
// Appends a chunk (65536 bytes when new) to the list and returns it.
int zelVar_appendChunk(zelDynamicBytes *dynamicBytes, zelBytesChunk **chunk,
        zelErrorContext *error);
// Joins the chunks of an element into one, its only chunk.
int zelVar_consolidateChunks(zelDynamicBytes *dynamicBytes,
        zelErrorContext *error);
void zelVar_freeChunks(zelDynamicBytes *dynamicBytes);

// The library's callbacks of dynamic binds and defines (zelVarPieces.cpp);
// their context is the variable, whose error context receives failures.
// The value of an in-bind element: of the execute row, or of the element
// of an array variable.
int32_t zelVar_bindInput(void *context, VXLBind *bind, uint32_t iteration,
        uint32_t index, void **buffer, uint32_t *length, uint8_t *piece,
        void **indicator);
// Where row index of those execute row iteration returned goes.
int32_t zelVar_bindOutput(void *context, VXLBind *bind, uint32_t iteration,
        uint32_t index, void **buffer, uint32_t **length, uint8_t *piece,
        void **indicator, uint16_t **returnCode);
// Where the next piece of fetched row iteration goes.
int32_t zelVar_fetchPiece(void *context, VXLDefine *define,
        uint32_t iteration, void **buffer, uint32_t **length, uint8_t *piece,
        void **indicator, uint16_t **returnCode);

#endif // ZEL_VAR_H
