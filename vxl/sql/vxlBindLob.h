// vxlBindLob.h - LOB locators bound and defined in statements. A bound
// locator binds its value (a CLOB's text, a BLOB's bytes, a BFILE's stored
// form); a defined one receives the value of the row's column.
#ifndef VXL_BIND_LOB_H
#define VXL_BIND_LOB_H

#include "vxlStmt.h"

class VxlRowCopy;

// True for VXL_TYPE_CLOB, VXL_TYPE_BLOB and VXL_TYPE_BFILE.
bool vxlBindLob_isLobType(uint16_t dataType);

int vxlBindLob_bind(VxlStatement &engine, int slot, const VxlBuffers &buffers, uint32_t index,
                    VXLError *error);

// A define that keeps VXL_ATTR_LOBPREFETCH_LENGTH also takes a row's value
// of up to VXL_LOB_CHUNK_SIZE bytes with the row, which the locator then
// reads without going back to the row until it changes the row.
int vxlBindLob_define(const VxlStatement &engine, int column, const VxlBuffers &buffers,
                      uint32_t index, VXLError *error);
// A row copied from its statement (the rows of RETURNING) gives a copy of
// the value.
int vxlBindLob_define(const VxlRowCopy &row, int column, const VxlBuffers &buffers,
                      uint32_t index, VXLError *error);

// For a define of text or bytes: whether the column's value is the header
// of a LOB value kept in chunks, and then that value whole. A row copied
// from its statement never reads chunks.
int vxlBindLob_chunkedValue(const VxlStatement &engine, int column, VXLError *error,
                            bool &chunked, std::string &whole);
inline int vxlBindLob_chunkedValue(const VxlRowCopy &, int, VXLError *, bool &chunked,
                                   std::string &)
{
    chunked = false;
    return VXL_SUCCESS;
}

#endif // VXL_BIND_LOB_H
