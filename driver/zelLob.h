// zelLob.h - LOB handles around the library's LOB locators (zelLob.cpp):
// temporary LOBs, reading, writing, trimming, copying and closing. A LOB
// holds a reference on its connection and sits in the connection's list
// of open LOBs, so that closing the connection closes it.
#ifndef ZEL_LOB_H
#define ZEL_LOB_H

#include "zel.h"
#include "zelConvert.h"
#include "zelHandle.h"

struct zelLob {
    zelHandleHeader header;
    zelConn *conn;              // one reference
    uint32_t openSlot;          // in the connection's open LOBs
    const zelDbType *type;      // CLOB, NCLOB, BLOB or BFILE
    VXLLobLocator *locator;     // null once closed
    bool closing;               // under the environment's lock
    // The locator was made a temporary LOB or assigned one (which copies
    // into a temporary LOB of its own): only then does closing ask the
    // library whether there is a temporary LOB to free. A row's LOB,
    // fetched into a fresh locator, never is one.
    bool mayBeTemporary;
};

// A LOB of the type with a fresh locator, in the connection's list.
int zelLob_create(zelConn *conn, const zelDbType *type, zelLob **lob,
        zelErrorContext *error);
// Makes the locator a new, empty temporary LOB of the session.
int zelLob_createTemporary(zelLob *lob, zelErrorContext *error);
// Cuts the LOB to newSize; a locator without a value gets a temporary LOB.
int zelLob_trim(zelLob *lob, uint64_t newSize, zelErrorContext *error);
// The LOB's value becomes these bytes (none for length 0).
int zelLob_replaceBytes(zelLob *lob, const char *value, uint64_t length,
        zelErrorContext *error);
// Reads as zelLob_readBytes does, inside a call already checked.
int zelLob_readInto(zelLob *lob, uint64_t offset, uint64_t amount,
        char *value, uint64_t *valueLength, zelErrorContext *error);
int zelLob_getLength(zelLob *lob, uint64_t *size, zelErrorContext *error);
// Bytes needed for sizeInChars characters.
uint64_t zelLob_bufferSizeFor(const zelLob *lob, uint64_t sizeInChars);

// Closes every LOB still open on a connection that is closing.
void zelLob_closeAllOf(zelConn *conn, zelErrorContext *error);
void zelLob_free(void *handle, zelErrorContext *error);

#endif // ZEL_LOB_H
