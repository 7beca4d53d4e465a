// vxlLobRow.cpp - reading and writing a row's LOB in place, a piece at a
// time, with the engine's incremental blob I/O.
#include "vxlLobRow.h"

#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlGrants.h"
#include "vxlLobBlob.h"
#include "vxlLobChunks.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace {

constexpr size_t PIECE = size_t{1} << 20;
constexpr const char *SCRATCH = "temp.\"vxl$lob_scratch\"";

std::string quotedName(const std::string &name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string qualifiedTable(const VXLLobLocator &lob)
{
    return quotedName(lob.rowSchema) + "." + quotedName(lob.rowTable);
}

bool isLead(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

void setCursor(VXLLobLocator &lob, const VxlLobBlob &blob, uint64_t character, size_t byte)
{
    lob.cursorChar = character;
    lob.cursorByte = byte;
    lob.cursorStamp = blob.version();
}

// Copies n bytes between values, a piece at a time.
int copyBytes(VXLError *error, const VxlLobBlob &from, size_t fromAt, const VxlLobBlob &to, size_t toAt,
              size_t n)
{
    std::string piece(std::min(n, PIECE), '\0');
    for (size_t done = 0; done < n;) {
        size_t step = std::min(PIECE, n - done);
        if (from.read(error, piece.data(), step, fromAt + done) != VXL_SUCCESS ||
            to.write(error, piece.data(), step, toAt + done) != VXL_SUCCESS)
            return VXL_ERROR;
        done += step;
    }
    return VXL_SUCCESS;
}

// The byte where character `position` (1 based) starts, found from the
// locator's last position when it lies before; `reached` is the position
// found: less than asked when the text ends first (byte is then the size,
// reached one past the last character).
int seekCharacter(VXLError *error, VXLLobLocator &lob, const VxlLobBlob &blob, uint64_t position,
                  size_t &byte, uint64_t &reached)
{
    if (lob.cursorStamp != blob.version()) { // the row changed since: the cursor is no guide
        lob.cursorChar = 1;
        lob.cursorByte = 0;
    }
    size_t size = blob.size();
    if (!lob.isCharacter()) {
        byte = static_cast<size_t>(std::min<uint64_t>(position - 1, size));
        reached = byte + 1;
        return VXL_SUCCESS;
    }
    uint64_t c = 1;
    size_t at = 0;
    if (lob.cursorChar <= position && lob.cursorByte <= size) {
        c = lob.cursorChar;
        at = lob.cursorByte;
    }
    // Character c starts at `at`; each lead byte after it starts the next.
    byte = size;
    reached = at < size ? c + 1 : c;
    std::string piece;
    uint64_t need = position - c, found = 0;
    for (size_t from = at + 1; need > 0 && from < size; from += piece.size()) {
        piece.resize(std::min(PIECE, size - from));
        if (blob.read(error, piece.data(), piece.size(), from) != VXL_SUCCESS)
            return VXL_ERROR;
        for (size_t i = 0; i < piece.size(); i++) {
            if (isLead(piece[i]) && ++found == need) {
                byte = from + i;
                break;
            }
        }
        if (found == need)
            break;
    }
    if (need == 0) {
        byte = at;
        reached = c;
    } else if (found == need) {
        reached = position;
    } else {
        reached = at < size ? c + found + 1 : c;
    }
    if (byte < size)
        setCursor(lob, blob, reached, byte);
    return VXL_SUCCESS;
}

sqlite3 *sessionDb(VxlCall &call)
{
    return call.session().activeWork().db;
}

// Makes the row's value `newSize` bytes built by `fill` into a scratch
// value, then copies it back: both a piece at a time.
int rebuild(VxlCall &call, VXLLobLocator &lob, size_t newSize,
            const std::function<int(const VxlLobBlob &scratch)> &fill)
{
    VXLError *error = call.error();
    VxlWork &work = call.session().activeWork();
    VxlStatement make(call, work,
                      std::string("CREATE TEMP TABLE IF NOT EXISTS \"vxl$lob_scratch\"(v BLOB)"));
    if (make.run() != VXL_SUCCESS)
        return VXL_ERROR;
    VxlStatement add(call, work, std::string("INSERT INTO ") + SCRATCH + "(v) VALUES(zeroblob(?1))");
    add.bind(1, static_cast<int64_t>(newSize));
    if (add.run() != VXL_SUCCESS)
        return VXL_ERROR;
    int64_t scratchRow = sqlite3_last_insert_rowid(work.db);
    int result;
    {
        VxlLobBlob scratch;
        result = scratch.open(error, work.db, "temp", "vxl$lob_scratch", "v", scratchRow, true);
        if (result == VXL_SUCCESS)
            result = fill(scratch);
    }
    if (result == VXL_SUCCESS) {
        std::string sql = "UPDATE " + qualifiedTable(lob) + " SET " + quotedName(lob.rowColumn) +
                          " = zeroblob(?1) WHERE rowid = ?2";
        VxlStatement set(call, work, sql);
        set.bind(1, static_cast<int64_t>(newSize)).bind(2, lob.rowid);
        result = set.run();
        if (result == VXL_SUCCESS && set.changes() == 0)
            result = vxlError_set(error, VXL_ERR_LOB_ROW_GONE);
    }
    if (result == VXL_SUCCESS) {
        VxlLobBlob scratch, row;
        result = scratch.open(error, work.db, "temp", "vxl$lob_scratch", "v", scratchRow, false);
        if (result == VXL_SUCCESS)
            result = row.open(error, work.db, lob, true);
        if (result == VXL_SUCCESS)
            result = copyBytes(error, scratch, 0, row, 0, newSize);
    }
    VxlStatement drop(call, work, std::string("DELETE FROM ") + SCRATCH + " WHERE rowid = ?1");
    drop.bind(1, scratchRow);
    int dropped = drop.run();
    lob.cursorChar = 1;
    lob.cursorByte = 0;
    return result == VXL_SUCCESS ? dropped : result;
}

int checkSession(VxlCall &call, const VXLLobLocator &lob)
{
    if (lob.rowConnection != sessionDb(call))
        return vxlError_set(call.error(), VXL_ERR_LOB_OTHER_SESSION);
    return VXL_SUCCESS;
}

// What a write's right to the locator's column depends on: the session's
// privileges (and current schema), whose rights run now, and the column.
// The privileges are brought up to date first, for the check's engine
// authorization too: a grant or revoke since the session's last
// statement counts.
int writeRights(VxlCall &call, const VxlWork &work, const VXLLobLocator &lob, std::string &key)
{
    VxlDatabase &database = call.session().database();
    database.grants().follow(database);
    std::shared_ptr<const VxlGrants> grants;
    if (database.grants().current(call, database, grants) != VXL_SUCCESS)
        return VXL_ERROR;
    key = vxlNames_sessionKey(call);
    for (const std::string *part : {&work.rightsOf, &lob.rowSchema, &lob.rowTable, &lob.rowColumn})
        key.append(1, '\0').append(*part);
    return VXL_SUCCESS;
}

// Opens the row's value to change it, in the session's write transaction.
// The engine's blob I/O asks no rights, so an UPDATE of the column is
// prepared first: its authorization refuses a session that may not change
// the row (ZKV-01031) before anything is written. A locator keeps what it
// was allowed under and asks again only when that changed.
int openToWrite(VxlCall &call, VXLLobLocator &lob, VxlLobBlob &blob)
{
    VxlWork &work = call.session().activeWork();
    if (checkSession(call, lob) != VXL_SUCCESS)
        return VXL_ERROR;
    std::string rights;
    if (writeRights(call, work, lob, rights) != VXL_SUCCESS)
        return VXL_ERROR;
    if (rights != lob.writeAllowed) {
        std::string column = quotedName(lob.rowColumn);
        VxlStatement allowed(call, work,
                             "UPDATE " + qualifiedTable(lob) + " SET " + column + " = " + column +
                                 " WHERE rowid = ?1");
        if (allowed.status() != VXL_SUCCESS)
            return VXL_ERROR;
        lob.writeAllowed = std::move(rights);
    }
    if (vxlWork_beginWrite(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return blob.open(call.error(), work.db, lob, true);
}

} // namespace

bool vxlLobRow_keepsOpen(VxlFunction function)
{
    return function == VxlFunction::lobRead || function == VxlFunction::lobGetLength;
}

void vxlLobRow_release(VxlWork &work)
{
    if (!work.heldLob)
        return;
    sqlite3_blob_close(work.heldLob->blob);
    sqlite3_blob_close(work.heldLob->chunk);
    delete work.heldLob;
    work.heldLob = nullptr;
}

int vxlLobRow_length(VxlCall &call, VXLLobLocator &lob, uint64_t &length)
{
    VXLError *error = call.error();
    VxlLobBlob blob;
    if (checkSession(call, lob) != VXL_SUCCESS ||
        blob.openKept(error, call.session().activeWork(), lob) != VXL_SUCCESS)
        return VXL_ERROR;
    bool chunked = false;
    VxlLobHeader header;
    if (vxlLobChunks_headerOf(error, blob, chunked, header) != VXL_SUCCESS)
        return VXL_ERROR;
    if (chunked) {
        length = lob.isCharacter() ? header.chars : header.bytes;
        return VXL_SUCCESS;
    }
    size_t size = blob.size();
    if (!lob.isCharacter()) {
        length = size;
        return VXL_SUCCESS;
    }
    length = 0;
    std::string piece;
    for (size_t at = 0; at < size; at += piece.size()) {
        piece.resize(std::min(PIECE, size - at));
        if (blob.read(error, piece.data(), piece.size(), at) != VXL_SUCCESS)
            return VXL_ERROR;
        length += vxlLob_countCharacters(piece.data(), piece.size());
    }
    return VXL_SUCCESS;
}

int vxlLobRow_read(VxlCall &call, VXLLobLocator &lob, uint64_t offset, uint64_t want,
                   uint16_t charset, void *buffer, uint64_t room, uint64_t &bytes,
                   uint64_t &chars)
{
    VXLError *error = call.error();
    bytes = chars = 0;
    VxlLobBlob blob;
    if (checkSession(call, lob) != VXL_SUCCESS ||
        blob.openKept(error, call.session().activeWork(), lob) != VXL_SUCCESS)
        return VXL_ERROR;
    bool chunked = false;
    VxlLobHeader header;
    if (vxlLobChunks_headerOf(error, blob, chunked, header) != VXL_SUCCESS)
        return VXL_ERROR;
    if (chunked)
        return vxlLobChunks_read(call, lob, header, offset, want, charset, buffer, room, bytes,
                                 chars);
    size_t start = 0;
    uint64_t reached = 0;
    if (seekCharacter(error, lob, blob, offset, start, reached) != VXL_SUCCESS)
        return VXL_ERROR;
    size_t size = blob.size();
    if (reached < offset || start >= size)
        return VXL_SUCCESS;
    if (!lob.isCharacter()) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(want ? std::min(want, room) : room,
                                                          size - start));
        if (blob.read(error, buffer, n, start) != VXL_SUCCESS)
            return VXL_ERROR;
        bytes = chars = n;
        return VXL_SUCCESS;
    }
    // At most four bytes of text for each byte of room.
    std::string text(static_cast<size_t>(std::min<uint64_t>(size - start, room * 4 + 4)), '\0');
    size_t used = 0;
    if (blob.read(error, text.data(), text.size(), start) != VXL_SUCCESS ||
        vxlLob_readCharacters(error, text, want, charset, buffer, room, bytes, chars, used) !=
            VXL_SUCCESS)
        return VXL_ERROR;
    setCursor(lob, blob, offset + chars, start + used);
    return VXL_SUCCESS;
}

int vxlLobRow_write(VxlCall &call, VXLLobLocator &lob, uint64_t offset, std::string_view given,
                    uint64_t givenChars)
{
    VXLError *error = call.error();
    VxlLobBlob blob;
    bool chunked = false;
    VxlLobHeader header;
    if (openToWrite(call, lob, blob) != VXL_SUCCESS ||
        vxlLobChunks_headerOf(error, blob, chunked, header) != VXL_SUCCESS)
        return VXL_ERROR;
    if (chunked)
        return vxlLobChunks_write(call, lob, header, offset, given, givenChars);
    size_t size = blob.size(), start = 0, end = 0;
    uint64_t reached = 0, endReached = 0;
    if (seekCharacter(error, lob, blob, offset, start, reached) != VXL_SUCCESS)
        return VXL_ERROR;
    size_t pad = static_cast<size_t>(offset - reached); // the gap before the offset
    if (pad) {
        end = start;
    } else {
        if (seekCharacter(error, lob, blob, offset + givenChars, end, endReached) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    size_t newSize = start + pad + given.size() + (size - end);
    // A value outgrowing its row moves into chunks; so does one of a
    // header's size, which its row could not tell from a header.
    if (newSize > VXL_LOB_INLINE_MAX || newSize == VXL_LOB_HEADER_SIZE) {
        if (vxlLobChunks_convert(call, lob, blob, header) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlLobChunks_write(call, lob, header, offset, given, givenChars);
    }
    if (newSize == size) { // the same room: in place
        if (blob.write(error, given.data(), given.size(), start) != VXL_SUCCESS)
            return VXL_ERROR;
        setCursor(lob, blob, offset + givenChars, start + given.size());
        return VXL_SUCCESS;
    }
    int result = rebuild(call, lob, newSize, [&](const VxlLobBlob &scratch) {
        std::string fill(std::min(pad, PIECE), lob.isCharacter() ? ' ' : '\0');
        for (size_t done = 0; done < pad; done += std::min(PIECE, pad - done))
            if (scratch.write(error, fill.data(), std::min(PIECE, pad - done), start + done) !=
                VXL_SUCCESS)
                return VXL_ERROR;
        if (copyBytes(error, blob, 0, scratch, 0, start) != VXL_SUCCESS ||
            scratch.write(error, given.data(), given.size(), start + pad) != VXL_SUCCESS ||
            copyBytes(error, blob, end, scratch, start + pad + given.size(), size - end) !=
                VXL_SUCCESS)
            return VXL_ERROR;
        blob.close(); // before the row changes under it
        return VXL_SUCCESS;
    });
    return result;
}

int vxlLobRow_trim(VxlCall &call, VXLLobLocator &lob, uint64_t newLength)
{
    VXLError *error = call.error();
    VxlLobBlob blob;
    bool chunked = false;
    VxlLobHeader header;
    if (openToWrite(call, lob, blob) != VXL_SUCCESS ||
        vxlLobChunks_headerOf(error, blob, chunked, header) != VXL_SUCCESS)
        return VXL_ERROR;
    if (chunked)
        return vxlLobChunks_trim(call, lob, header, newLength);
    size_t end = 0;
    uint64_t reached = 0;
    if (seekCharacter(error, lob, blob, newLength + 1, end, reached) != VXL_SUCCESS)
        return VXL_ERROR;
    if (reached < newLength + 1)
        return vxlError_set(error, VXL_ERR_LOB_TRIM_LENGTH);
    if (end == blob.size())
        return VXL_SUCCESS;
    if (end == VXL_LOB_HEADER_SIZE) {
        if (vxlLobChunks_convert(call, lob, blob, header) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlLobChunks_trim(call, lob, header, newLength);
    }
    return rebuild(call, lob, end, [&](const VxlLobBlob &scratch) {
        if (copyBytes(error, blob, 0, scratch, 0, end) != VXL_SUCCESS)
            return VXL_ERROR;
        blob.close();
        return VXL_SUCCESS;
    });
}

int vxlLobRow_value(VXLError *error, VXLLobLocator &lob, VxlWork &work, std::string &value)
{
    VxlLobBlob blob;
    if (blob.open(error, work.db, lob, false) != VXL_SUCCESS)
        return VXL_ERROR;
    value.resize(blob.size());
    if (blob.read(error, value.data(), value.size(), 0) != VXL_SUCCESS)
        return VXL_ERROR;
    blob.close();
    return vxlLobChunks_resolve(error, work, value);
}
