// vxlLobRow.h - LOBs that live in a row: a locator fetched from a table's
// LOB column addresses that row's value (schema, table, column, rowid) and
// reads and writes it there with the engine's incremental blob I/O, a piece
// at a time, so a large value is never held whole. Writes run in the
// session's transaction: others see them after commit, a rollback undoes
// them. A write that changes the value's size rebuilds it through a
// scratch row of the session's temporary schema, still a piece at a time.
// A CLOB changed so keeps its UTF-8 text as the engine's blob.
//
// Queries learn rowids by a column the library adds at the end of a
// single-table query whose LOB columns come from that table
// (vxlLobRow_addRowid); in other queries a LOB column is fetched as a
// copy of its value, which cannot be changed through its locator.
#ifndef VXL_LOB_ROW_H
#define VXL_LOB_ROW_H

#include "vxlFunction.h"
#include "vxlLob.h"

#include <memory>
#include <string>
#include <string_view>

class VxlCall;
class VxlStatement;
struct VxlWork;

// Reads and length questions keep the last row value they opened open on
// the session's connection, so that reading a large value in pieces does
// not seek it from its start in every call. That holds the connection's
// read snapshot, so every other call on the session lets the value go
// first, and a read after another session's commit or rollback opens it
// again.
bool vxlLobRow_keepsOpen(VxlFunction function);
void vxlLobRow_release(VxlWork &work);

// For a query: when `engine` reads LOB columns of the one table of a
// simple query, `engineSql` gets the rowid column and `engine` is made
// again from it (hiding that column). Anything else leaves both as they
// were; nothing here fails the query.
void vxlLobRow_addRowid(VxlCall &call, VxlWork &work, std::string &engineSql,
                        std::unique_ptr<VxlStatement> &engine);

// Length in characters (CLOB) or bytes.
int vxlLobRow_length(VxlCall &call, VXLLobLocator &lob, uint64_t &length);
// Reads as VXLLobRead2 does (whole characters, converted to `charset`).
int vxlLobRow_read(VxlCall &call, VXLLobLocator &lob, uint64_t offset, uint64_t want,
                   uint16_t charset, void *buffer, uint64_t room, uint64_t &bytes,
                   uint64_t &chars);
// Writes `given` (UTF-8 text of `givenChars` characters, or bytes) at
// offset, as VXLLobWrite2 does.
int vxlLobRow_write(VxlCall &call, VXLLobLocator &lob, uint64_t offset, std::string_view given,
                    uint64_t givenChars);
int vxlLobRow_trim(VxlCall &call, VXLLobLocator &lob, uint64_t newLength);
// The whole value, to bind it.
int vxlLobRow_value(VXLError *error, VXLLobLocator &lob, VxlWork &work, std::string &value);

// Reads up to `want` whole characters of UTF-8 `text` (0: no limit),
// converted to `charset`, as many as fit `room` bytes, into buffer;
// `usedBytes` is how much of `text` they took.
int vxlLob_readCharacters(VXLError *error, std::string_view text, uint64_t want,
                          uint16_t charset, void *buffer, uint64_t room, uint64_t &bytes,
                          uint64_t &chars, size_t &usedBytes);

#endif // VXL_LOB_ROW_H
