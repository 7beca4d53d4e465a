// vxlLobChunks.cpp - reading and writing a row LOB kept in chunks.
#include "vxlLobChunks.h"

#include "vxlCall.h"
#include "vxlLobBlob.h"
#include "vxlSessionCore.h"

#include <algorithm>

namespace {

// A stored value counts as a header only when it is exactly VXL_LOB_HEADER_SIZE bytes long and
// begins with these eight bytes; headerBytes writes them and vxlLobChunks_parse compares them.
constexpr char MARK[8] = {'\0', 'V', 'X', 'L', 'L', 'O', 'B', '1'};
constexpr const char *CHUNKS = "main.\"VXL$LOB$CHUNK\"";
// Sequence numbers leave room between chunks for those a write inserts.
constexpr int64_t GAP = int64_t{1} << 20;

// Stores the highest byte first whatever the machine's own byte order, so a database file reads
// the same everywhere: 0x0102 becomes six zero bytes, then 01 and 02. get64 is the inverse, and
// the two must change together.
void put64(char *at, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        at[i] = static_cast<char>(v >> (56 - 8 * i));
}

uint64_t get64(const char *at)
{
    uint64_t v = 0;
    // The cast to unsigned char matters: where char is signed, a byte such as 0xFF would widen to
    // a negative number and its sign bits would overwrite the bytes already gathered.
    for (int i = 0; i < 8; i++)
        v = v << 8 | static_cast<unsigned char>(at[i]);
    return v;
}

// Lays out the 32 bytes as mark at 0, id at 8, byte length at 16 and character length at 24.
// vxlLobChunks_parse reads the same offsets.
std::string headerBytes(const VxlLobHeader &header)
{
    std::string out(VXL_LOB_HEADER_SIZE, '\0');
    std::copy(MARK, MARK + 8, out.begin());
    put64(&out[8], static_cast<uint64_t>(header.id));
    put64(&out[16], header.bytes);
    put64(&out[24], header.chars);
    return out;
}

// In UTF-8 the bytes 0x80 to 0xBF only continue a character, so any other byte starts one: of the
// pair C3 A9, C3 is a lead and A9 is not.
bool isLead(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Makes an SQL identifier of any name by doubling the quotes inside it: a"b becomes "a""b".
std::string quotedName(const std::string &name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

using Chunk = VxlLobChunk;

// Lists the value's chunks in order without reading their data. The table stores only lengths, so
// each chunk's start is the sum of those before it: chunks of 100 and 50 bytes start at 0 and 100.
// The search in locate and the ranges in readRange depend on this order.
int loadChunks(VxlWork &work, VxlCall *call, VXLError *error, int64_t id,
               std::vector<Chunk> &out)
{
    VxlStatement query(work, call, error,
                       std::string("SELECT rowid, seq, bytes, chars FROM ") + CHUNKS +
                           " WHERE lob = ?1 ORDER BY seq");
    query.bind(1, id);
    uint64_t bytes = 0, chars = 0;
    while (query.row()) {
        Chunk chunk{query.integer(0), query.integer(1), static_cast<uint64_t>(query.integer(2)),
                    static_cast<uint64_t>(query.integer(3)), bytes, chars};
        bytes += chunk.bytes;
        chars += chunk.chars;
        out.push_back(chunk);
    }
    // The loop ends both at the last row and on a failure; the status tells them apart.
    return query.status();
}

int openChunk(VXLError *error, sqlite3 *db, const Chunk &chunk, bool write, VxlLobBlob &blob)
{
    return blob.open(error, db, "main", "VXL$LOB$CHUNK", "data", chunk.rowid, write);
}

// Reads `n` bytes at `at` of a chunk through the chunk the work keeps open
// for the value's reads.
int readHeld(VXLError *error, sqlite3 *db, VxlHeldLob &held, const Chunk &chunk, char *into,
             size_t n, size_t at)
{
    // Reopening moves the existing handle to another row of the same table and column, which costs
    // less than opening a new one for every chunk.
    int status = held.chunk ? sqlite3_blob_reopen(held.chunk, chunk.rowid)
                            : sqlite3_blob_open(db, "main", "VXL$LOB$CHUNK", "data", chunk.rowid,
                                                0, &held.chunk);
    if (status == SQLITE_OK)
        status = sqlite3_blob_read(held.chunk, into, static_cast<int>(n), static_cast<int>(at));
    if (status == SQLITE_OK)
        return VXL_SUCCESS;
    // The message is taken before the close, which could replace the connection's error. A handle
    // whose reopen failed can't be used again, so it is dropped and the next read opens a fresh
    // one.
    vxlEngine_error(error, db);
    sqlite3_blob_close(held.chunk);
    held.chunk = nullptr;
    return VXL_ERROR;
}

// Reads bytes [from, from + n) of the value into `into` (through the
// work's open chunk when `held`).
int readRange(VXLError *error, sqlite3 *db, const std::vector<Chunk> &chunks, uint64_t from,
              size_t n, char *into, VxlHeldLob *held = nullptr)
{
    for (const Chunk &chunk : chunks) {
        if (n == 0)
            break;
        if (chunk.startByte + chunk.bytes <= from)
            continue;
        size_t at = static_cast<size_t>(from - chunk.startByte);
        size_t step = std::min<size_t>(n, static_cast<size_t>(chunk.bytes) - at);
        VxlLobBlob blob;
        if (held ? readHeld(error, db, *held, chunk, into, step, at) != VXL_SUCCESS
                 : (openChunk(error, db, chunk, false, blob) != VXL_SUCCESS ||
                    blob.read(error, into, step, at) != VXL_SUCCESS))
            return VXL_ERROR;
        into += step;
        from += step;
        n -= step;
    }
    return VXL_SUCCESS;
}

int readChunk(VXLError *error, sqlite3 *db, const Chunk &chunk, std::string &out)
{
    out.resize(static_cast<size_t>(chunk.bytes));
    VxlLobBlob blob;
    if (openChunk(error, db, chunk, false, blob) != VXL_SUCCESS)
        return VXL_ERROR;
    return blob.read(error, out.data(), out.size(), 0);
}

// Where position `position` (1 based: characters of a character LOB,
// else bytes) starts: the chunk (chunks.size() past the end), the byte
// of the value, and the position reached there, less than asked when the
// value ends first.
struct Place {
    size_t chunk;
    uint64_t byte;
    uint64_t reached;
};

// Finds the chunk from the running totals alone; only a character position inside a chunk needs
// that chunk's data, because UTF-8 characters differ in width.
int locate(VXLError *error, sqlite3 *db, bool character, const std::vector<Chunk> &chunks,
           const VxlLobHeader &header, uint64_t position, Place &out)
{
    uint64_t total = character ? header.chars : header.bytes;
    // Both the position just after the value and those further on come here. For a value of 5,
    // positions 6 and 9 both reach 6, so a caller sees an exact append in the first case and a gap
    // of 3 in the second.
    if (position > total) {
        out = {chunks.size(), header.bytes, total + 1};
        return VXL_SUCCESS;
    }
    size_t k = 0;
    // Positions count from 1, so a chunk holds the position equal to its end: with chunks of 100
    // and 50, position 100 stays in the first and 101 moves to the second. The first test keeps k
    // on a real chunk.
    while (k + 1 < chunks.size() &&
           (character ? chunks[k].startChar + chunks[k].chars
                      : chunks[k].startByte + chunks[k].bytes) < position)
        k++;
    const Chunk &chunk = chunks[k];
    out = {k, chunk.startByte, position};
    if (!character) {
        out.byte = position - 1;
        return VXL_SUCCESS;
    }
    uint64_t skip = position - chunk.startChar - 1; // characters before it in the chunk
    if (skip == 0)
        return VXL_SUCCESS;
    std::string data;
    if (readChunk(error, db, chunk, data) != VXL_SUCCESS)
        return VXL_ERROR;
    uint64_t seen = 0;
    // Byte 0 is the lead of the chunk's first character, so counting begins at byte 1 and the lead
    // numbered `skip` starts the wanted character. In "aéb", position 3 gives skip 2, and the
    // second lead after the start is b at byte 3.
    for (size_t i = 1; i < data.size(); i++)
        if (isLead(data[i]) && ++seen == skip) {
            out.byte = chunk.startByte + i;
            break;
        }
    return VXL_SUCCESS;
}

// Sets the row's column to the header, the only write of a header the
// row's triggers let pass.
int storeHeader(VxlCall &call, VxlWork &work, const VXLLobLocator &lob,
                const VxlLobHeader &header)
{
    std::string sql = "UPDATE " + quotedName(lob.rowSchema) + "." + quotedName(lob.rowTable) +
                      " SET " + quotedName(lob.rowColumn) + " = ?1 WHERE rowid = ?2";
    VxlStatement set(call, work, sql);
    std::string bytes = headerBytes(header);
    set.bindBlob(1, bytes.data(), bytes.size()).bind(2, lob.rowid);
    int result;
    {
        // The storing mark covers just this one statement, so that no other statement of the
        // thread can write a header under it.
        VxlLobStoring storing;
        result = set.run();
    }
    // An update that matches no row still succeeds in SQL, so the count of changed rows is what
    // reveals that the locator's row was deleted.
    if (result == VXL_SUCCESS && set.changes() == 0)
        return vxlError_set(call.error(), VXL_ERR_LOB_ROW_GONE);
    return result;
}

// Cuts `data` (which starts at byte `start` of the value) into chunks that
// end on multiples of the chunk size where they can, and on character
// boundaries for character LOBs; the ends of the pieces.
std::vector<size_t> pieceEnds(std::string_view data, uint64_t start, bool character)
{
    std::vector<size_t> ends;
    size_t at = 0;
    while (at < data.size()) {
        // The room is the distance to the next chunk boundary of the whole value, not of `data`. A
        // distance under a quarter chunk is extended by a full chunk to avoid a sliver: at byte
        // 900000 only 148576 bytes remain, so the piece may take 1197152.
        size_t room = VXL_LOB_CHUNK_BYTES - static_cast<size_t>((start + at) % VXL_LOB_CHUNK_BYTES);
        if (room < VXL_LOB_CHUNK_BYTES / 4)
            room += VXL_LOB_CHUNK_BYTES;
        size_t end = std::min(data.size(), at + room);
        if (character)
            while (end < data.size() && end > at + 1 && !isLead(data[end]))
                end--;
        ends.push_back(end);
        at = end;
    }
    return ends;
}

// Inserts the pieces of `data` as chunks of value `id`, numbered from
// `firstSeq` by `step`.
int insertPieces(VxlCall &call, VxlWork &work, int64_t id, std::string_view data,
                 const std::vector<size_t> &ends, bool character, int64_t firstSeq, int64_t step)
{
    VxlStatement insert(call, work,
                        std::string("INSERT INTO ") + CHUNKS +
                            "(lob, seq, bytes, chars, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    VxlBorrowedValues borrowed(insert);
    size_t at = 0;
    int64_t seq = firstSeq;
    for (size_t end : ends) {
        size_t n = end - at;
        // For a byte LOB the two lengths are equal, which lets the other code use `chars` and
        // `bytes` alike.
        uint64_t chars = character ? vxlLob_countCharacters(data.data() + at, n) : n;
        insert.bind(1, id)
            .bind(2, seq)
            .bind(3, static_cast<int64_t>(n))
            .bind(4, static_cast<int64_t>(chars))
            .bindBlob(5, data.data() + at, n, true);
        if (insert.run() != VXL_SUCCESS)
            return VXL_ERROR;
        insert.reset();
        at = end;
        seq += step;
    }
    return VXL_SUCCESS;
}

} // namespace

// The size is tested first, so the comparison never reads beyond a short value. `out` is left
// alone when the answer is false.
bool vxlLobChunks_parse(const void *data, size_t size, VxlLobHeader &out)
{
    const char *bytes = static_cast<const char *>(data);
    if (size != VXL_LOB_HEADER_SIZE || !std::equal(MARK, MARK + 8, bytes))
        return false;
    out.id = static_cast<int64_t>(get64(bytes + 8));
    out.bytes = get64(bytes + 16);
    out.chars = get64(bytes + 24);
    return true;
}

int vxlLobChunks_headerOf(VXLError *error, const VxlLobBlob &row, bool &chunked,
                          VxlLobHeader &out)
{
    chunked = false;
    // The size alone rules out most values without reading them; only one of exactly 32 bytes has
    // to be read and its mark compared.
    if (row.size() != VXL_LOB_HEADER_SIZE)
        return VXL_SUCCESS;
    char bytes[VXL_LOB_HEADER_SIZE];
    if (row.read(error, bytes, sizeof bytes, 0) != VXL_SUCCESS)
        return VXL_ERROR;
    chunked = vxlLobChunks_parse(bytes, sizeof bytes, out);
    return VXL_SUCCESS;
}

// Turns `offset` into a byte with locate, then copies bytes directly or hands text to
// vxlLob_readCharacters. An offset past the end is no error: it returns success with both counts
// 0.
int vxlLobChunks_read(VxlCall &call, VXLLobLocator &lob, const VxlLobHeader &header,
                      uint64_t offset, uint64_t want, uint16_t charset, void *buffer,
                      uint64_t room, uint64_t &bytes, uint64_t &chars)
{
    VXLError *error = call.error();
    VxlWork &work = call.session().activeWork();
    bytes = chars = 0;
    // The work keeps the row's value open for reads (vxlLobRow_read), and
    // with it the value's chunks.
    VxlHeldLob *held = work.heldLob;
    std::vector<Chunk> own;
    if (!held && loadChunks(work, &call, error, header.id, own) != VXL_SUCCESS)
        return VXL_ERROR;
    // The flag, not an empty list, says that the chunks were loaded, so later reads of the held
    // value skip the query.
    if (held && !held->chunksRead) {
        if (loadChunks(work, &call, error, header.id, held->chunks) != VXL_SUCCESS)
            return VXL_ERROR;
        held->chunksRead = true;
    }
    const std::vector<Chunk> &chunks = held ? held->chunks : own;
    Place start{};
    if (locate(error, work.db, lob.isCharacter(), chunks, header, offset, start) != VXL_SUCCESS)
        return VXL_ERROR;
    // Two cases of nothing to read: for 10 bytes, offset 12 reaches only 11, while offset 11 is
    // reached but lies at the end of the value.
    if (start.reached < offset || start.byte >= header.bytes)
        return VXL_SUCCESS;
    uint64_t left = header.bytes - start.byte;
    if (!lob.isCharacter()) {
        // A `want` of 0 asks for as much as fits. With want 50, room 20 and 12 bytes left, n is
        // 12.
        size_t n = static_cast<size_t>(std::min(want ? std::min(want, room) : room, left));
        if (readRange(error, work.db, chunks, start.byte, n, static_cast<char *>(buffer), held) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        bytes = chars = n;
        return VXL_SUCCESS;
    }
    // At most four bytes of text for each byte of room.
    std::string text(static_cast<size_t>(std::min<uint64_t>(left, room * 4 + 4)), '\0');
    size_t used = 0;
    if (readRange(error, work.db, chunks, start.byte, text.size(), text.data(), held) !=
        VXL_SUCCESS)
        return VXL_ERROR;
    return vxlLob_readCharacters(error, text, want, charset, buffer, room, bytes, chars, used);
}

// Replaces as many positions as are given, or fewer at the end of the value, where the rest
// extends it. Equal byte ranges are patched in place; otherwise the touched chunks are rebuilt,
// deleted and inserted anew, and the header follows last if a length changed.
int vxlLobChunks_write(VxlCall &call, VXLLobLocator &lob, const VxlLobHeader &header,
                       uint64_t offset, std::string_view given, uint64_t givenChars)
{
    VXLError *error = call.error();
    VxlWork &work = call.session().activeWork();
    bool character = lob.isCharacter();
    std::vector<Chunk> chunks;
    Place start{}, end{};
    if (loadChunks(work, &call, error, header.id, chunks) != VXL_SUCCESS ||
        locate(error, work.db, character, chunks, header, offset, start) != VXL_SUCCESS)
        return VXL_ERROR;
    // Nonzero only when the write starts beyond the append position: for a value of 5 and offset
    // 9, reached is 6 and three fill positions are needed. Nothing is replaced then, so `end`
    // stays at `start`.
    uint64_t pad = offset - start.reached; // the gap before the offset
    end = start;
    if (!pad && locate(error, work.db, character, chunks, header, offset + givenChars, end) !=
                    VXL_SUCCESS)
        return VXL_ERROR;
    uint64_t from = start.byte, to = end.byte; // the bytes replaced
    size_t n = chunks.size();

    // An open blob can change its bytes but not its size, hence the equal lengths. Character LOBs
    // are kept out because new characters of other widths could straddle a chunk boundary or alter
    // a chunk's character count. No length changes here, so the header stays as it is.
    if (!character && !pad && to - from == given.size()) { // the same room: in place
        for (const Chunk &chunk : chunks) {
            // Clips the replaced range to this chunk. For bytes 90 to 120 over chunks of 100 and
            // 50, the first takes 10 given bytes at 90 and the second takes the next 20 at 0.
            uint64_t lo = std::max(from, chunk.startByte),
                     hi = std::min<uint64_t>(to, chunk.startByte + chunk.bytes);
            if (lo >= hi)
                continue;
            VxlLobBlob blob;
            if (openChunk(error, work.db, chunk, true, blob) != VXL_SUCCESS ||
                blob.write(error, given.data() + (lo - from), static_cast<size_t>(hi - lo),
                           static_cast<size_t>(lo - chunk.startByte)) != VXL_SUCCESS)
                return VXL_ERROR;
        }
        return VXL_SUCCESS;
    }

    // Chunks [first, last) are replaced by their bytes before `from`, the
    // gap, the given bytes and their bytes after `to`; an append fills a
    // last chunk that has room first.
    size_t first = start.chunk;
    if (first == n && n > 0 && chunks[n - 1].bytes < VXL_LOB_CHUNK_BYTES)
        first = n - 1;
    size_t last = first < n ? first + 1 : n;
    // Takes in each further chunk that starts before `to`; one that starts exactly at `to` keeps
    // all its bytes and is left out.
    while (last < n && chunks[last].startByte < to)
        last++;
    std::string built, edge;
    uint64_t dataStart = first < n ? chunks[first].startByte : header.bytes;
    if (first < n) {
        if (readChunk(error, work.db, chunks[first], edge) != VXL_SUCCESS)
            return VXL_ERROR;
        built.assign(edge, 0, static_cast<size_t>(from - dataStart));
    }
    // An append after a full chunk takes the given bytes as they stand.
    bool direct = first == n && !pad;
    built.append(static_cast<size_t>(pad), character ? ' ' : '\0');
    if (!direct)
        built.append(given);
    if (last > first) {
        const Chunk &tail = chunks[last - 1];
        // When one chunk is both first and last, `edge` still holds its data from the read above.
        if (last - 1 != first && readChunk(error, work.db, tail, edge) != VXL_SUCCESS)
            return VXL_ERROR;
        if (to < tail.startByte + tail.bytes)
            built.append(edge, static_cast<size_t>(to - tail.startByte), std::string::npos);
    }
    std::string_view data = direct ? given : std::string_view(built);
    // Passing dataStart keeps the new cuts on the multiples of the whole value, even when the
    // rebuilt part starts elsewhere.
    std::vector<size_t> ends = pieceEnds(data, dataStart, character);
    int64_t pieces = static_cast<int64_t>(ends.size());

    // Numbers for the new chunks between their neighbours; when there is no
    // room, the chunks after them move up.
    int64_t below = first > 0 ? chunks[first - 1].seq : (n ? chunks[0].seq : 0) - GAP * (pieces + 1);
    int64_t above = last < n ? chunks[last].seq : (n ? chunks[n - 1].seq : below) + GAP * (pieces + 1);
    // The pieces need distinct whole numbers strictly between the bounds: between 10 and 13 two
    // fit, 11 and 12, but between 10 and 12 only one does.
    if (above - below <= pieces) {
        int64_t shift = GAP * (pieces + 1);
        VxlStatement move(call, work,
                          std::string("UPDATE ") + CHUNKS +
                              " SET seq = seq + ?2 WHERE lob = ?1 AND seq >= ?3");
        move.bind(1, header.id).bind(2, shift).bind(3, above);
        if (move.run() != VXL_SUCCESS)
            return VXL_ERROR;
        above += shift;
    }
    // The old chunks go before the new ones come, as a new number may equal an old one. The
    // numbers loaded earlier still hold, because the move touched only chunks from `above` on.
    if (last > first) {
        VxlStatement drop(call, work,
                          std::string("DELETE FROM ") + CHUNKS +
                              " WHERE lob = ?1 AND seq >= ?2 AND seq <= ?3");
        drop.bind(1, header.id).bind(2, chunks[first].seq).bind(3, chunks[last - 1].seq);
        if (drop.run() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    int64_t step = (above - below) / (pieces + 1);
    if (insertPieces(call, work, header.id, data, ends, character, below + step, step) !=
        VXL_SUCCESS)
        return VXL_ERROR;

    VxlLobHeader changed = header;
    changed.bytes = header.bytes - (to - from) + pad + given.size();
    // The difference of the reached positions is the number of characters replaced. With 10
    // characters, offset 9 and 5 given, they are 9 and 11, so the new length is 10 - 2 + 5 = 13.
    changed.chars = character ? header.chars - (end.reached - start.reached) + pad + givenChars
                              : changed.bytes;
    if (changed.bytes == header.bytes && changed.chars == header.chars)
        return VXL_SUCCESS;
    return storeHeader(call, work, lob, changed);
}

// Looks up the first position to drop, newLength + 1, deletes the chunks from there on and
// shortens the one the cut falls in. A length beyond the value is refused, and its present length
// changes nothing.
int vxlLobChunks_trim(VxlCall &call, VXLLobLocator &lob, const VxlLobHeader &header,
                      uint64_t newLength)
{
    VXLError *error = call.error();
    VxlWork &work = call.session().activeWork();
    std::vector<Chunk> chunks;
    Place end{};
    if (loadChunks(work, &call, error, header.id, chunks) != VXL_SUCCESS ||
        locate(error, work.db, lob.isCharacter(), chunks, header, newLength + 1, end) !=
            VXL_SUCCESS)
        return VXL_ERROR;
    if (end.reached < newLength + 1)
        return vxlError_set(error, VXL_ERR_LOB_TRIM_LENGTH);
    // This return also protects the next step: at the end of the value end.chunk can be
    // chunks.size(), which is no chunk.
    if (end.byte == header.bytes)
        return VXL_SUCCESS;
    const Chunk &cut = chunks[end.chunk];
    uint64_t keep = end.byte - cut.startByte;
    VxlStatement drop(call, work,
                      std::string("DELETE FROM ") + CHUNKS + " WHERE lob = ?1 AND seq >= ?2");
    // With chunks of 100 and 50 bytes, a trim to 100 gives keep 0 and the second chunk goes whole;
    // a trim to 120 gives keep 20, so only chunks after the second go and it is cut below.
    drop.bind(1, header.id).bind(2, keep ? cut.seq + 1 : cut.seq);
    if (drop.run() != VXL_SUCCESS)
        return VXL_ERROR;
    if (keep) {
        VxlStatement shorten(call, work,
                             std::string("UPDATE ") + CHUNKS +
                                 " SET data = substr(data, 1, ?2), bytes = ?2, chars = ?3"
                                 " WHERE rowid = ?1");
        uint64_t chars = lob.isCharacter() ? newLength - cut.startChar : keep;
        shorten.bind(1, cut.rowid)
            .bind(2, static_cast<int64_t>(keep))
            .bind(3, static_cast<int64_t>(chars));
        if (shorten.run() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    VxlLobHeader changed = header;
    changed.bytes = end.byte;
    changed.chars = lob.isCharacter() ? newLength : end.byte;
    return storeHeader(call, work, lob, changed);
}

// Reads the whole inline value, inserts it as chunks under a new number and stores the header
// last, so a failed insert leaves the column with its old value.
int vxlLobChunks_convert(VxlCall &call, VXLLobLocator &lob, VxlLobBlob &row, VxlLobHeader &out)
{
    VXLError *error = call.error();
    VxlWork &work = call.session().activeWork();
    std::string data(row.size(), '\0');
    if (row.read(error, data.data(), data.size(), 0) != VXL_SUCCESS)
        return VXL_ERROR;
    // Changing a row expires a blob handle open on it, and storeHeader updates this very row.
    row.close(); // before the row changes under it
    {
        // One above the highest number in use, or 1 for an empty table. The block ends the query
        // before the inserts into the same table begin.
        VxlStatement next(call, work,
                          std::string("SELECT coalesce(max(lob), 0) + 1 FROM ") + CHUNKS);
        if (!next.row())
            return VXL_ERROR;
        out.id = next.integer(0);
    }
    bool character = lob.isCharacter();
    out.bytes = data.size();
    out.chars = character ? vxlLob_countCharacters(data.data(), data.size()) : data.size();
    // Numbers start at GAP and go up by GAP, which leaves later writes space to insert between
    // chunks.
    if (insertPieces(call, work, out.id, data, pieceEnds(data, 0, character), character, GAP,
                     GAP) != VXL_SUCCESS)
        return VXL_ERROR;
    return storeHeader(call, work, lob, out);
}

// A value that is no header is returned unchanged with success. The chunks are joined in a
// separate string and moved into `value` at the end, so a failed query leaves the header there.
int vxlLobChunks_resolve(VXLError *error, VxlWork &work, std::string &value)
{
    VxlLobHeader header;
    if (!vxlLobChunks_parse(value.data(), value.size(), header))
        return VXL_SUCCESS;
    VxlStatement query(work, nullptr, error,
                       std::string("SELECT data FROM ") + CHUNKS + " WHERE lob = ?1 ORDER BY seq");
    query.bind(1, header.id);
    std::string whole;
    // The header's length only saves reallocations; what is returned is decided by the chunks
    // found.
    whole.reserve(static_cast<size_t>(header.bytes));
    while (query.row()) {
        size_t size = 0;
        const void *data = query.blob(0, size);
        whole.append(static_cast<const char *>(data), size);
    }
    if (query.status() != VXL_SUCCESS)
        return VXL_ERROR;
    value = std::move(whole);
    return VXL_SUCCESS;
}
