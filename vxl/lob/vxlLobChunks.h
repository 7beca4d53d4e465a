// vxlLobChunks.h - the stored form of a large row LOB. A value that a
// locator grows beyond VXL_LOB_INLINE_MAX bytes moves out of its row into
// chunks: rows of the database's table "VXL$LOB$CHUNK" (lob, seq, bytes,
// chars, data), each at most VXL_LOB_CHUNK_BYTES bytes and, for character
// LOBs, whole UTF-8 characters. The row's column then holds a header of
// VXL_LOB_HEADER_SIZE bytes: a mark, the value's number (`lob`) and its
// length in bytes and characters. A read or write touches only the chunks
// it covers, so appending costs what is appended and a value is never
// held whole.
//
// Every table with LOB columns has the library's triggers for them: after
// a delete, or an update that replaces a header, the value's chunks go;
// a header that SQL itself puts into a row (a copy of another row's value)
// is refused, since only its own row may own the chunks.
#ifndef VXL_LOB_CHUNKS_H
#define VXL_LOB_CHUNKS_H

#include "vxlLob.h"

#include <string>
#include <string_view>
#include <vector>

class VxlCall;
class VxlLobBlob;
struct VxlWork;
struct sqlite3;

#define VXL_ERR_LOB_CHUNKED_COPY 21875, "a LOB kept in chunks cannot be copied by SQL; read it through a locator and bind its value instead"

// Values up to this size stay in their rows.
constexpr size_t VXL_LOB_INLINE_MAX = size_t{1} << 20;
constexpr size_t VXL_LOB_CHUNK_BYTES = size_t{1} << 20;
constexpr size_t VXL_LOB_HEADER_SIZE = 32;

struct VxlLobHeader {
    int64_t id = 0;
    uint64_t bytes = 0, chars = 0;
};

// A chunk of a value, where it starts in the value (0 based).
struct VxlLobChunk {
    int64_t rowid, seq;
    uint64_t bytes, chars;
    uint64_t startByte, startChar;
};

// True when the value is a header (and then fills `out`).
bool vxlLobChunks_parse(const void *data, size_t size, VxlLobHeader &out);
// Reads the header from the row's open value, when it holds one.
int vxlLobChunks_headerOf(VXLError *error, const VxlLobBlob &row, bool &chunked,
                          VxlLobHeader &out);

// As vxlLobRow_read, _write and _trim, for a value kept in chunks.
int vxlLobChunks_read(VxlCall &call, VXLLobLocator &lob, const VxlLobHeader &header,
                      uint64_t offset, uint64_t want, uint16_t charset, void *buffer,
                      uint64_t room, uint64_t &bytes, uint64_t &chars);
int vxlLobChunks_write(VxlCall &call, VXLLobLocator &lob, const VxlLobHeader &header,
                       uint64_t offset, std::string_view given, uint64_t givenChars);
int vxlLobChunks_trim(VxlCall &call, VXLLobLocator &lob, const VxlLobHeader &header,
                      uint64_t newLength);
// Moves the row's value (open in `row`) into chunks; `out` is its header.
int vxlLobChunks_convert(VxlCall &call, VXLLobLocator &lob, VxlLobBlob &row,
                         VxlLobHeader &out);
// Replaces a header in `value` by the whole value it stands for.
int vxlLobChunks_resolve(VXLError *error, VxlWork &work, std::string &value);

// The table's triggers for its LOB columns (none without them), made
// after every CREATE TABLE and ALTER TABLE, dropped before an ALTER TABLE.
int vxlLobChunks_dropTriggers(VxlCall &call, VxlWork &work, const std::string &table);
int vxlLobChunks_createTriggers(VxlCall &call, VxlWork &work, const std::string &table,
                                const std::vector<std::string> &lobColumns);
// Around a DROP TABLE or an ALTER TABLE (whose dropped columns take
// their values) and the drops of DROP USER ... CASCADE: the numbers of the
// table's values kept in chunks are read before it, and after it succeeded
// the chunks of those that `table` (its name now; empty when it is gone)
// holds no more go. The engine runs no trigger for them.
int vxlLobChunks_before(VxlCall &call, VxlWork &work, const std::string &table);
int vxlLobChunks_after(VxlCall &call, VxlWork &work, const std::string &table);
// After a CREATE TABLE ... AS SELECT: the headers the new table took from
// its query are replaced by the values they stand for, since the chunks
// belong to the source's rows (character values in columns of text
// affinity, bytes elsewhere).
int vxlLobChunks_ownCopies(VxlCall &call, VxlWork &work, const std::string &table);

// While one lives, this thread's statements may write headers (the
// library's own writes of a value's header).
class VxlLobStoring {
public:
    VxlLobStoring();
    ~VxlLobStoring();
    VxlLobStoring(const VxlLobStoring &) = delete;
    VxlLobStoring &operator=(const VxlLobStoring &) = delete;
};

// vxl_lob_id(v): the number of the value a header stands for, else null;
// vxl_lob_storing(): 1 while the library writes a header itself; and the
// functions of vxlLobWhole_register.
int vxlLobChunks_registerFunctions(sqlite3 *db);
// vxl_lob_text(v), vxl_lob_bytes(v): the whole value of a CLOB or BLOB
// column's value, read from its chunks when it is a header
// (vxlLobWhole.cpp).
int vxlLobWhole_register(sqlite3 *db);

#endif // VXL_LOB_CHUNKS_H
