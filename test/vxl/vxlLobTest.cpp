// LOBs: temporary LOBs counted in characters, row LOBs changed in place
// inside the session's transaction and in pieces, copies of values no row
// stands behind, and BFILEs under directory objects.
#include "vxlDbTestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

class VxlLobTest : public VxlDbTest {
protected:
    void SetUp() override
    {
        VxlDbTest::SetUp();
        s = connectAs("scott", "tiger");
    }

    VXLLobLocator *locator()
    {
        void *lob = nullptr;
        EXPECT_EQ(VXLDescriptorAlloc(env, &lob, VXL_DTYPE_LOB, 0, nullptr), VXL_SUCCESS);
        return static_cast<VXLLobLocator *>(lob);
    }

    // Fetches the first row of a one-column query into a locator of `type`.
    int32_t fetchInto(const std::string &query, uint16_t type, VXLLobLocator *lob,
                      int16_t *indicator = nullptr, bool prefetch = false)
    {
        uint8_t on = 1;
        VXLStmt *stmt = nullptr;
        VXLDefine *define = nullptr;
        int32_t code = 0;
        if (VXLStmtPrepare2(s.svc, &stmt, error, query.data(), vxlLength(query), nullptr, 0,
                            VXL_NTV_SYNTAX, VXL_PREP_DEFAULT) != VXL_SUCCESS ||
            VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0) != VXL_SUCCESS ||
            VXLDefineByPos(stmt, &define, error, 1, &lob, sizeof lob, type, indicator, nullptr,
                           nullptr, 0) != VXL_SUCCESS ||
            (prefetch && VXLAttrSet(define, VXL_HTYPE_DEFINE, &on, 0,
                                    VXL_ATTR_LOBPREFETCH_LENGTH, error) != VXL_SUCCESS) ||
            VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0) != VXL_SUCCESS)
            code = lastCode();
        if (stmt)
            VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DEFAULT);
        return code;
    }

    // Runs a statement through the statement interface, which gives table
    // columns their declared types; the error code, 0 on success.
    int32_t exec(const std::string &text)
    {
        VXLStmt *stmt = nullptr;
        int32_t code = 0;
        if (VXLStmtPrepare2(s.svc, &stmt, error, text.data(), vxlLength(text), nullptr, 0,
                            VXL_NTV_SYNTAX, VXL_PREP_DEFAULT) != VXL_SUCCESS ||
            VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0) != VXL_SUCCESS)
            code = lastCode();
        if (stmt)
            VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DEFAULT);
        return code;
    }

    // Writes at offset; the error code, 0 on success.
    int32_t write(VXLLobLocator *lob, uint64_t offset, const std::string &data)
    {
        uint64_t bytes = data.size(), chars = 0;
        int result = VXLLobWrite2(s.svc, error, lob, &bytes, &chars, offset, data.data(),
                                  data.size(), VXL_ONE_PIECE, nullptr, nullptr, 0, 0);
        return result == VXL_SUCCESS ? 0 : lastCode();
    }

    // Up to `amount` characters or bytes from offset (room: 4 bytes each).
    std::string read(VXLLobLocator *lob, uint64_t offset, uint64_t amount)
    {
        std::string buffer(amount * 4, '\0');
        uint64_t bytes = amount, chars = amount;
        EXPECT_EQ(VXLLobRead2(s.svc, error, lob, &bytes, &chars, offset, buffer.data(),
                              buffer.size(), VXL_ONE_PIECE, nullptr, nullptr, 0, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        return buffer.substr(0, bytes);
    }

    // The first row of a one-column query defined as text or bytes of up
    // to `room` bytes (a type of long values, so that nothing is cut).
    std::string fetchWhole(const std::string &query, uint16_t type, size_t room)
    {
        std::string buffer(room, '\0');
        uint16_t code = 0;
        VXLStmt *stmt = nullptr;
        VXLDefine *define = nullptr;
        uint32_t actual = 0;
        EXPECT_EQ(VXLStmtPrepare2(s.svc, &stmt, error, query.data(), vxlLength(query), nullptr, 0,
                                  VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
        EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, 1, buffer.data(),
                                  static_cast<int64_t>(room), type, nullptr, &actual, &code, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DEFAULT);
        return buffer.substr(0, actual);
    }

    uint64_t length(VXLLobLocator *lob)
    {
        uint64_t n = 0;
        EXPECT_EQ(VXLLobGetLength2(s.svc, error, lob, &n), VXL_SUCCESS)
            << vxlTestError(error).message;
        return n;
    }

    VxlTestSession s;
};

TEST_F(VxlLobTest, TemporaryClobCountsCharacters)
{
    VXLLobLocator *lob = locator();
    ASSERT_EQ(VXLLobCreateTemporary(s.svc, error, lob, 0, 1, VXL_TEMP_CLOB, 1,
                                    VXL_DURATION_SESSION),
              VXL_SUCCESS);
    EXPECT_EQ(write(lob, 1, "h\xc3\xa9"), 0);
    EXPECT_EQ(write(lob, 3, "llo"), 0);
    EXPECT_EQ(length(lob), 5u);
    EXPECT_EQ(read(lob, 2, 3), "\xc3\xa9ll");
    EXPECT_EQ(write(lob, 2, "e"), 0); // a narrower character in place of a wider one
    EXPECT_EQ(read(lob, 1, 10), "hello");
    EXPECT_EQ(write(lob, 8, "!"), 0); // the gap is filled with spaces
    EXPECT_EQ(read(lob, 1, 10), "hello  !");
    EXPECT_EQ(read(lob, 9, 1), "");
    ASSERT_EQ(VXLLobTrim2(s.svc, error, lob, 5), VXL_SUCCESS);
    EXPECT_EQ(read(lob, 1, 10), "hello");
    EXPECT_EQ(VXLLobTrim2(s.svc, error, lob, 6), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22926);

    int temporary = 0;
    ASSERT_EQ(VXLLobIsTemporary(env, error, lob, &temporary), VXL_SUCCESS);
    EXPECT_EQ(temporary, 1);
    ASSERT_EQ(VXLLobFreeTemporary(s.svc, error, lob), VXL_SUCCESS);
    // no value any more
    EXPECT_EQ(VXLLobTrim2(s.svc, error, lob, 0), VXL_INVALID_HANDLE);
    uint64_t n = 0;
    EXPECT_EQ(VXLLobGetLength2(s.svc, error, lob, &n), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22275);
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

// a session's end frees the temporary LOBs still held, also copies made
// by assigning them; one freed before, or a locator gone, is left alone
TEST_F(VxlLobTest, TemporaryLobsEndWithTheirSession)
{
    VxlTestSession mine = s;
    s = connectAs("scott", "tiger");
    VXLLobLocator *kept = locator(), *copy = locator(), *freed = locator(), *gone = locator();
    for (VXLLobLocator *lob : {kept, freed, gone}) {
        ASSERT_EQ(VXLLobCreateTemporary(s.svc, error, lob, 0, 1, VXL_TEMP_BLOB, 1,
                                        VXL_DURATION_SESSION),
                  VXL_SUCCESS);
        ASSERT_EQ(write(lob, 1, std::string(1 << 20, 'x')), 0);
    }
    ASSERT_EQ(VXLLobLocatorAssign(s.svc, error, kept, &copy), VXL_SUCCESS);
    ASSERT_EQ(VXLLobFreeTemporary(s.svc, error, freed), VXL_SUCCESS);
    VXLDescriptorFree(gone, VXL_DTYPE_LOB);
    end(s);
    s = mine;
    for (VXLLobLocator *lob : {kept, copy}) {
        int temporary = 1;
        ASSERT_EQ(VXLLobIsTemporary(env, error, lob, &temporary), VXL_SUCCESS);
        EXPECT_EQ(temporary, 0);
        uint64_t n = 0;
        EXPECT_EQ(VXLLobGetLength2(s.svc, error, lob, &n), VXL_ERROR);
        EXPECT_EQ(lastCode(), 22275);
    }
    // a locator may take a new temporary LOB on another session
    ASSERT_EQ(VXLLobCreateTemporary(s.svc, error, kept, 0, 1, VXL_TEMP_BLOB, 1,
                                    VXL_DURATION_SESSION),
              VXL_SUCCESS);
    EXPECT_EQ(length(kept), 0u);
    for (VXLLobLocator *lob : {kept, copy, freed})
        VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

// text in another character set: written and read as UTF-16, whole
// characters only, a surrogate pair counting as one
TEST_F(VxlLobTest, TextInTheCallersCharacterSet)
{
    VXLLobLocator *lob = locator();
    ASSERT_EQ(VXLLobCreateTemporary(s.svc, error, lob, 0, 2, VXL_TEMP_CLOB, 1,
                                    VXL_DURATION_SESSION),
              VXL_SUCCESS);
    const char16_t utf16[] = u"a\u00e9\u20ac\U0001F600b";
    uint64_t bytes = sizeof utf16 - 2, chars = 0;
    ASSERT_EQ(VXLLobWrite2(s.svc, error, lob, &bytes, &chars, 1, utf16, bytes, VXL_ONE_PIECE,
                           nullptr, nullptr, VXL_CHARSET_UTF16, 2),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(chars, 5u);
    EXPECT_EQ(length(lob), 5u);
    struct Case {
        uint64_t offset, want, room, bytes, chars;
    };
    for (const Case &c : {Case{1, 0, 5, 4, 2}, Case{3, 2, 16, 6, 2}, Case{4, 0, 3, 0, 0},
                          Case{4, 0, 6, 6, 2}}) {
        SCOPED_TRACE(c.offset * 100 + c.room);
        char16_t out[8] = {};
        uint64_t gotBytes = 0, gotChars = c.want;
        ASSERT_EQ(VXLLobRead2(s.svc, error, lob, &gotBytes, &gotChars, c.offset, out, c.room,
                              VXL_ONE_PIECE, nullptr, nullptr, VXL_CHARSET_UTF16, 2),
                  VXL_SUCCESS);
        EXPECT_EQ(gotBytes, c.bytes);
        EXPECT_EQ(gotChars, c.chars);
        EXPECT_EQ(std::u16string(out, gotBytes / 2),
                  std::u16string(utf16 + (c.offset == 1 ? 0 : c.offset == 3 ? 2 : 3), gotBytes / 2));
    }
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

// a locator fetched from a table's row changes that row, inside the
// session's transaction: another session sees it after the commit only,
// and a rollback undoes it
TEST_F(VxlLobTest, RowLobChangesInTheTransaction)
{
    ASSERT_EQ(exec("create table t (id number(9), c clob, b blob)"), 0);
    ASSERT_EQ(sql(s.svc, "insert into t values (1, 'abc', x'010203')"), 0);
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    VxlTestSession other = connectAs("scott", "tiger");

    VXLLobLocator *c = locator(), *b = locator();
    ASSERT_EQ(fetchInto("select c from t where id = 1", VXL_TYPE_CLOB, c), 0)
        << vxlTestError(error).message;
    ASSERT_EQ(fetchInto("select t.b from t where id = 1", VXL_TYPE_BLOB, b), 0);
    EXPECT_EQ(write(c, 4, "d\xc3\xa9"), 0) << vxlTestError(error).message; // grows
    EXPECT_EQ(write(b, 2, std::string("\x09", 1)), 0);                       // in place
    EXPECT_EQ(read(c, 1, 10), "abcd\xc3\xa9");
    EXPECT_EQ(length(c), 5u);
    EXPECT_EQ(value(other.svc, "select c from t"), "abc");
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(other.svc, "select c from t"), "abcd\xc3\xa9");
    EXPECT_EQ(value(other.svc, "select hex(b) from t"), "010903");

    ASSERT_EQ(VXLLobTrim2(s.svc, error, c, 1), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(read(c, 1, 10), "a");
    ASSERT_EQ(VXLTransRollback(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(read(c, 1, 10), "abcd\xc3\xa9");

    // the row gone, the locator has nothing to reach
    ASSERT_EQ(sql(s.svc, "delete from t"), 0);
    uint64_t n = 0;
    EXPECT_EQ(VXLLobGetLength2(s.svc, error, c, &n), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21874);
    // nor does another session's call reach it
    EXPECT_EQ(VXLLobGetLength2(other.svc, error, b, &n), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21873);
    VXLDescriptorFree(c, VXL_DTYPE_LOB);
    VXLDescriptorFree(b, VXL_DTYPE_LOB);
}

// reads keep the row's value open from one call to the next: another
// session's commit still shows in the next read, and every other call of
// the session (a query, a commit) sees past the value kept open
TEST_F(VxlLobTest, ReadsInPiecesSeeOthersCommits)
{
    ASSERT_EQ(exec("create table t (id number(9), b blob)"), 0);
    ASSERT_EQ(sql(s.svc, "insert into t values (1, x'01020304')"), 0);
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    VxlTestSession other = connectAs("scott", "tiger");
    VXLLobLocator *b = locator();
    ASSERT_EQ(fetchInto("select b from t where id = 1", VXL_TYPE_BLOB, b), 0);
    EXPECT_EQ(read(b, 1, 2), "\x01\x02");
    ASSERT_EQ(sql(other.svc, "update t set b = x'05060708'"), 0);
    ASSERT_EQ(VXLTransCommit(other.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(read(b, 3, 2), "\x07\x08");
    EXPECT_EQ(length(b), 4u);

    ASSERT_EQ(sql(other.svc, "insert into t values (2, x'09')"), 0);
    ASSERT_EQ(VXLTransCommit(other.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "2");
    EXPECT_EQ(read(b, 1, 1), "\x05");
    ASSERT_EQ(sql(s.svc, "insert into t values (3, null)"), 0);
    EXPECT_EQ(read(b, 4, 1), "\x08");
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(value(other.svc, "select count(*) from t"), "3");
    VXLDescriptorFree(b, VXL_DTYPE_LOB);
}

// a small value prefetched with the row reads as fetched; a change
// through the locator goes to the row, which it reads from then on
TEST_F(VxlLobTest, PrefetchedValueReadsAsFetched)
{
    ASSERT_EQ(exec("create table t (id number(9), c clob)"), 0);
    ASSERT_EQ(exec("insert into t values (1, 'abc')"), 0);
    VXLLobLocator *lob = locator();
    ASSERT_EQ(fetchInto("select c from t", VXL_TYPE_CLOB, lob, nullptr, true), 0);
    ASSERT_EQ(exec("update t set c = 'uvwxyz'"), 0);
    EXPECT_EQ(read(lob, 1, 10), "abc");
    EXPECT_EQ(length(lob), 3u);
    EXPECT_EQ(write(lob, 7, "!"), 0);
    EXPECT_EQ(read(lob, 1, 10), "uvwxyz!");
    EXPECT_EQ(value(s.svc, "select c from t"), "uvwxyz!");
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

// a row value written from null in pieces and read back in pieces, with
// characters across the pieces in which the library walks the value
TEST_F(VxlLobTest, RowLobInPieces)
{
    ASSERT_EQ(exec("create table t (id number(9), c clob)"), 0);
    ASSERT_EQ(sql(s.svc, "insert into t values (1, null)"), 0);
    ASSERT_EQ(exec("insert into t values (2, empty_clob())"), 0);
    VXLLobLocator *lob = locator();
    int16_t indicator = 0;
    ASSERT_EQ(fetchInto("select c from t where id = 1", VXL_TYPE_CLOB, lob, &indicator), 0);
    EXPECT_EQ(indicator, -1);
    ASSERT_EQ(fetchInto("select c from t where id = 2", VXL_TYPE_CLOB, lob, &indicator), 0);
    EXPECT_EQ(indicator, 0); // empty, not null
    EXPECT_EQ(length(lob), 0u);
    EXPECT_EQ(write(lob, 1, "x"), 0);
    ASSERT_EQ(sql(s.svc, "update t set c = null where id = 2"), 0);
    EXPECT_EQ(length(lob), 0u); // null reads as empty

    const std::string unit = "a\xc3\xa9\xe2\x82\xac"; // 3 characters, 6 bytes
    const size_t units = 200000, piece = 50000;    // 1.2 MB in 4 writes
    std::string text;
    for (size_t i = 0; i < piece; i++)
        text += unit;
    for (size_t i = 0; i < units / piece; i++)
        ASSERT_EQ(write(lob, 1 + i * piece * 3, text), 0) << vxlTestError(error).message;
    EXPECT_EQ(length(lob), units * 3);
    EXPECT_EQ(value(s.svc, "select length(c) from t where id = 2"), std::to_string(units * 6));
    // this euro sign's bytes straddle the first megabyte
    uint64_t at = 3 * 174762 + 3;
    EXPECT_EQ(read(lob, at, 2), unit.substr(3) + "a");
    std::string all;
    for (uint64_t offset = 1; offset <= units * 3; offset += 100000)
        all += read(lob, offset, 100000);
    EXPECT_TRUE(all.size() == units * 6 && all.substr(0, 12) == unit + unit);
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

// A model of a character LOB's text: writes and trims by character
// offsets on UTF-8 text, as the locator does them.
uint64_t modelChars(const std::string &text)
{
    uint64_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

size_t modelByte(const std::string &text, uint64_t position)
{
    size_t at = 0;
    for (uint64_t c = 1; c < position && at < text.size(); c++)
        do
            at++;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return at;
}

void modelWrite(std::string &text, uint64_t offset, const std::string &given)
{
    uint64_t chars = modelChars(text);
    if (offset > chars + 1)
        text.append(offset - chars - 1, ' ');
    size_t start = modelByte(text, offset);
    size_t end = modelByte(text, offset + modelChars(given));
    text.replace(start, end - start, given);
}

// a value grown past its row into chunks: writes inside it that change
// its size, across chunk boundaries, past its end, and trims, give what
// the same edits give a plain text, read in pieces, fetched as text and
// through length()
TEST_F(VxlLobTest, ChunkedClobEditsMatchPlainText)
{
    ASSERT_EQ(exec("create table t (id number(9), c clob)"), 0);
    ASSERT_EQ(exec("insert into t values (1, empty_clob())"), 0);
    VXLLobLocator *lob = locator();
    ASSERT_EQ(fetchInto("select c from t", VXL_TYPE_CLOB, lob), 0);
    const std::string unit = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"; // 4 characters, 10 bytes
    std::string piece, model;
    for (int i = 0; i < 40000; i++)
        piece += unit;
    for (uint64_t offset = 1; offset <= 3 * 160000; offset += 160000) { // 1.2 MB
        ASSERT_EQ(write(lob, offset, piece), 0) << vxlTestError(error).message;
        modelWrite(model, offset, piece);
    }
    struct Edit {
        uint64_t offset;
        std::string text; // empty: trim to offset
    };
    const Edit edits[] = {
        {5, "xyz"},                          // narrower characters inside the first chunk
        {419000, std::string(9000, 'q')},    // across the first chunk's end
        {419400, unit + unit + unit},        // wider ones inside the moved text
        {200000, std::string(1500000, 'w')}, // more than a chunk in the middle
        {2500000, "end"},                    // past the end: a gap of spaces
        {900000, ""},                        // trimmed inside a chunk
        {899990, unit},                      // over the new end
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.offset);
        if (edit.text.empty()) {
            ASSERT_EQ(VXLLobTrim2(s.svc, error, lob, edit.offset), VXL_SUCCESS)
                << vxlTestError(error).message;
            model.resize(modelByte(model, edit.offset + 1));
        } else {
            ASSERT_EQ(write(lob, edit.offset, edit.text), 0) << vxlTestError(error).message;
            modelWrite(model, edit.offset, edit.text);
        }
        EXPECT_EQ(length(lob), modelChars(model));
    }
    std::string all;
    for (uint64_t offset = 1; offset <= length(lob); offset += 300001)
        all += read(lob, offset, 300001);
    EXPECT_TRUE(all == model);
    EXPECT_EQ(read(lob, 899990, 2), unit.substr(0, 3)); // "a\xc3\xa9"
    EXPECT_EQ(value(s.svc, "select length(c) from t"), std::to_string(model.size()));
    EXPECT_TRUE(fetchWhole("select c from t", VXL_TYPE_LONG, model.size() + 10) == model);
    EXPECT_TRUE(value(s.svc, "select c from t") == model);
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

// a value in chunks keeps the row's rules: a rollback undoes its move into
// chunks, other sessions see it after the commit, a delete takes it, and
// SQL that copies it into another row copies the value
TEST_F(VxlLobTest, ChunkedBlobFollowsItsRow)
{
    ASSERT_EQ(exec("create table t (id number(9), b blob)"), 0);
    ASSERT_EQ(exec("insert into t values (1, x'0102')"), 0);
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    VxlTestSession other = connectAs("scott", "tiger");
    VXLLobLocator *lob = locator();
    const std::string big(3 << 20, '\x5a');
    ASSERT_EQ(fetchInto("select b from t", VXL_TYPE_BLOB, lob), 0);
    ASSERT_EQ(write(lob, 3, big), 0) << vxlTestError(error).message;
    EXPECT_EQ(length(lob), big.size() + 2);
    ASSERT_EQ(VXLTransRollback(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(length(lob), 2u);
    EXPECT_EQ(read(lob, 1, 4), "\x01\x02");

    ASSERT_EQ(write(lob, 3, big), 0);
    ASSERT_EQ(write(lob, 2, "\x07"), 0); // in place
    EXPECT_EQ(value(other.svc, "select length(b) from t"), "2");
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(other.svc, "select length(b) from t"), std::to_string(big.size() + 2));
    VxlTestSession mine = s;
    s = other;
    VXLLobLocator *seen = locator();
    ASSERT_EQ(fetchInto("select b from t", VXL_TYPE_BLOB, seen, nullptr, true), 0);
    EXPECT_EQ(read(seen, 1, 3), "\x01\x07\x5a");
    EXPECT_EQ(read(seen, big.size() + 2, 4), "\x5a");
    // a join gives a copy of the whole value, bytes define the whole value
    ASSERT_EQ(fetchInto("select t.b from t join t u on t.id = u.id", VXL_TYPE_BLOB, seen), 0);
    EXPECT_EQ(length(seen), big.size() + 2);
    EXPECT_EQ(fetchWhole("select b from t", VXL_TYPE_LONG_RAW, big.size() + 8).size(),
              big.size() + 2);
    s = mine;

    // SQL copies the whole value into a row of its own
    EXPECT_EQ(exec("insert into t select 2, b from t"), 0);
    EXPECT_EQ(exec("update t set b = b"), 0);
    // bound, the locator gives its value: a row of its own
    {
        VXLStmt *stmt = nullptr;
        VXLBind *bind = nullptr;
        const std::string insert = "insert into t values (3, :1)";
        ASSERT_EQ(VXLStmtPrepare2(s.svc, &stmt, error, insert.data(), vxlLength(insert), nullptr,
                                  0, VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLBindByPos(stmt, &bind, error, 1, &lob, sizeof lob, VXL_TYPE_BLOB, nullptr,
                               nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DEFAULT);
    }
    ASSERT_EQ(exec("delete from t where id = 1"), 0);
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    for (const char *query :
         {"select length(b) from t where id = 3", "select length(b) from t where id = 2"})
        EXPECT_EQ(value(other.svc, query), std::to_string(big.size() + 2));
    uint64_t n = 0;
    EXPECT_EQ(VXLLobGetLength2(s.svc, error, lob, &n), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21874);
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
    VXLDescriptorFree(seen, VXL_DTYPE_LOB);
}

// another user's row LOB in chunks is reached under the grants: read with
// SELECT on the table, not written without UPDATE
TEST_F(VxlLobTest, ChunkedValueOfAnotherSchemaObeysGrants)
{
    ASSERT_EQ(exec("create table t (id number(9), b blob)"), 0);
    ASSERT_EQ(exec("insert into t values (1, empty_blob())"), 0);
    ASSERT_EQ(exec("insert into t values (2, x'0102')"), 0);
    VXLLobLocator *lob = locator();
    ASSERT_EQ(fetchInto("select b from t where id = 1", VXL_TYPE_BLOB, lob), 0);
    ASSERT_EQ(write(lob, 1, std::string(3 << 20, 'g')), 0);
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    ASSERT_EQ(VXLDatabaseUserCreate(env, error, connect.data(), vxlLength(connect), "bob", 3,
                                    "pw", 2, 0),
              VXL_SUCCESS);
    ASSERT_EQ(sql(s.svc, "grant select on t to bob"), 0) << vxlTestError(error).message;
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    VxlTestSession mine = s;
    s = connectAs("bob", "pw");
    VXLLobLocator *seen = locator();
    ASSERT_EQ(fetchInto("select b from scott.t where id = 1", VXL_TYPE_BLOB, seen), 0)
        << vxlTestError(error).message;
    EXPECT_EQ(length(seen), 3u << 20);
    EXPECT_EQ(read(seen, (3 << 20) - 1, 4), "gg");
    EXPECT_EQ(write(seen, 1, "x"), 1031);               // in place
    EXPECT_EQ(write(seen, (3 << 20) + 1, "x"), 1031);   // growing
    EXPECT_EQ(VXLLobTrim2(s.svc, error, seen, 1), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1031);
    ASSERT_EQ(fetchInto("select b from scott.t where id = 2", VXL_TYPE_BLOB, seen), 0);
    EXPECT_EQ(write(seen, 1, "x"), 1031); // a small value in the row, in place
    // A locator asks again once the privileges changed, either way.
    VxlTestSession bob = s;
    s = mine;
    ASSERT_EQ(sql(s.svc, "grant update on t to bob"), 0) << vxlTestError(error).message;
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    s = bob;
    EXPECT_EQ(write(seen, 1, "y"), 0) << vxlTestError(error).message;
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    s = mine;
    ASSERT_EQ(sql(s.svc, "revoke update on t from bob"), 0) << vxlTestError(error).message;
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    s = bob;
    EXPECT_EQ(write(seen, 1, "z"), 1031);
    end(s);
    s = mine;
    EXPECT_EQ(length(lob), 3u << 20);
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
    VXLDescriptorFree(seen, VXL_DTYPE_LOB);
}

// values in chunks go with the table, the column or the user they belong
// to: the next value moved into chunks takes the number the gone one had
// (the header's bytes 9 to 16, as SQL sees them)
TEST_F(VxlLobTest, ValuesGoneWithTheirTableColumnOrUserTakeTheirChunks)
{
    const std::string big(1 << 21, 'b');
    VxlTestSession admin = connectAs("admin", "secret");
    ASSERT_EQ(sql(admin.svc, "create user amy identified by pa"), 0);
    VxlTestSession amy = connectAs("amy", "pa");
    VxlTestSession scott = s;
    auto grow = [&](VxlTestSession &who, const std::string &table) {
        s = who;
        ASSERT_EQ(exec("create table " + table + " (id number(9), b blob, c clob)"), 0);
        ASSERT_EQ(exec("insert into " + table + " values (1, empty_blob(), null)"), 0);
        VXLLobLocator *lob = locator();
        ASSERT_EQ(fetchInto("select b from " + table, VXL_TYPE_BLOB, lob), 0);
        ASSERT_EQ(write(lob, 1, big), 0) << vxlTestError(error).message;
        VXLDescriptorFree(lob, VXL_DTYPE_LOB);
        ASSERT_EQ(VXLTransCommit(who.svc, error, 0), VXL_SUCCESS);
        s = scott;
    };
    auto number = [&](const std::string &table) {
        return value(s.svc, "select substr(hex(b), 17, 16) from " + table);
    };
    const struct {
        const char *how;
        std::function<void()> remove;
    } cases[] = {
        {"drop table", [&] { ASSERT_EQ(exec("drop table t2"), 0) << vxlTestError(error).message; }},
        {"drop column",
         [&] {
             ASSERT_EQ(exec("alter table t2 drop column b"), 0) << vxlTestError(error).message;
             ASSERT_EQ(exec("drop table t2"), 0);
         }},
        {"drop user cascade",
         [&] {
             end(amy);
             ASSERT_EQ(sql(admin.svc, "drop user amy cascade"), 0) << vxlTestError(error).message;
         }},
    };
    grow(scott, "t1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        grow(std::string(c.how) == "drop user cascade" ? amy : scott, "t2");
        c.remove();
        grow(scott, "t3");
        EXPECT_EQ(number("t3"), "0000000000000002");
        ASSERT_EQ(exec("drop table t3"), 0);
    }
    EXPECT_EQ(number("t1"), "0000000000000001");
    end(admin);
}

// 64 MB written to a row of a file database and read back in 1 MB pieces:
// the process's peak memory grows by far less than the value
TEST_F(VxlLobTest, LargeValueInPiecesInBoundedMemory)
{
    VxlDataDir data;
    std::string saved = switchToNewDatabase("lobs", "boss", "pw");
    VxlTestSession mine = s;
    s = connectAs("boss", "pw");
    ASSERT_EQ(exec("create table t (id number(9), b blob)"), 0);
    ASSERT_EQ(exec("insert into t values (1, empty_blob())"), 0);
    ASSERT_EQ(exec("insert into t values (2, x'0102')"), 0);
    VXLLobLocator *lob = locator();
    ASSERT_EQ(fetchInto("select b from t where id = 1", VXL_TYPE_BLOB, lob), 0);
    auto peak = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss; // kilobytes
    };
    const size_t piece = 1 << 20, pieces = 64;
    std::string bytes(piece, '\0');
    long before = peak();
    for (size_t i = 0; i < pieces; i++) {
        bytes.assign(piece, static_cast<char>(i));
        ASSERT_EQ(write(lob, 1 + i * piece, bytes), 0) << vxlTestError(error).message;
    }
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(length(lob), piece * pieces);
    for (size_t i = 0; i < pieces; i++) {
        std::string got = read(lob, 1 + i * piece, piece);
        ASSERT_TRUE(got.size() == piece && got.find_first_not_of(static_cast<char>(i)) ==
                                               std::string::npos)
            << i;
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // the sanitizers hold on to freed memory (quarantine, shadow, history),
    // so the peak tells nothing about the store there: the release build
    // checks the bound
    (void)before;
#else
    const long bound = 24 * 1024;
    EXPECT_LT(peak() - before, bound) << "peak grew by " << peak() - before << " kB";
#endif
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
    end(s);
    s = mine;
    connect = saved;
}

// without one table behind the column, the locator holds a copy
TEST_F(VxlLobTest, ValuesWithoutRowAreCopies)
{
    ASSERT_EQ(exec("create table t (id number(9), c clob)"), 0);
    ASSERT_EQ(sql(s.svc, "insert into t values (1, 'abc')"), 0);
    VXLLobLocator *lob = locator();
    for (const char *query : {"select c from t union all select c from t",
                              "select c || 'd' from t",
                              "select t.c from t join t u on t.id = u.id"}) {
        SCOPED_TRACE(query);
        ASSERT_EQ(fetchInto(query, VXL_TYPE_CLOB, lob), 0) << vxlTestError(error).message;
        EXPECT_EQ(read(lob, 1, 10).substr(0, 3), "abc");
        EXPECT_EQ(write(lob, 1, "x"), 21870);
    }
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

class VxlBfileTest : public VxlLobTest {
protected:
    void SetUp() override
    {
        VxlLobTest::SetUp();
        char pattern[] = "/tmp/vxlbfileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        outside = dir + "-outside";
        file(dir + "/a.txt", "inside");
        file(outside, "secret");
        ASSERT_EQ(symlink(outside.c_str(), (dir + "/link").c_str()), 0);
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
        admin = connectAs("admin", "secret");
    }

    void TearDown() override
    {
        for (const char *name : {"/a.txt", "/link"})
            unlink((dir + name).c_str());
        rmdir((dir + "/sub").c_str());
        rmdir(dir.c_str());
        unlink(outside.c_str());
        VxlLobTest::TearDown();
    }

    static void file(const std::string &path, const std::string &text)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), (ssize_t) text.size());
        close(fd);
    }

    // Opens the BFILE of a name in DATA_DIR; the error code, 0 on success.
    int32_t openFile(VXLLobLocator *lob, const std::string &name)
    {
        int32_t code = fetchInto("select bfilename('DATA_DIR', '" + name + "') from dual",
                                 VXL_TYPE_BFILE, lob);
        if (code)
            return code;
        return VXLLobOpen(s.svc, error, lob, VXL_LOB_READONLY) == VXL_SUCCESS ? 0 : lastCode();
    }

    std::string dir, outside;
    VxlTestSession admin;
};

TEST_F(VxlBfileTest, DirectoryObjectsNeedThePrivilege)
{
    std::string create = "create directory data_dir as '" + dir + "'";
    EXPECT_EQ(sql(s.svc, create), 1031);
    EXPECT_EQ(sql(admin.svc, "create directory data_dir as 'relative/path'"), 21872);
    EXPECT_EQ(sql(admin.svc, create), 0) << vxlTestError(error).message;
    EXPECT_EQ(sql(admin.svc, create), 955);
    EXPECT_EQ(sql(admin.svc, "create or replace directory data_dir as '" + dir + "';"), 0);
    EXPECT_EQ(sql(admin.svc, "drop directory data_dir"), 0);
    EXPECT_EQ(sql(admin.svc, "drop directory data_dir"), 4043);
    EXPECT_EQ(sql(admin.svc, "create directory data_dir"), 900);
}

TEST_F(VxlBfileTest, ReadOnlyInsideItsDirectory)
{
    ASSERT_EQ(sql(admin.svc, "create directory data_dir as '" + dir + "'"), 0);
    VXLLobLocator *lob = locator();
    ASSERT_EQ(fetchInto("select bfilename('DATA_DIR', 'a.txt') from dual", VXL_TYPE_BFILE, lob),
              0);
    char buffer[16];
    uint64_t bytes = 0, chars = 0;
    EXPECT_EQ(VXLLobRead2(s.svc, error, lob, &bytes, &chars, 1, buffer, sizeof buffer,
                          VXL_ONE_PIECE, nullptr, nullptr, 0, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 22289);
    EXPECT_EQ(length(lob), 6u); // known without opening it
    ASSERT_EQ(VXLLobOpen(s.svc, error, lob, VXL_LOB_READONLY), VXL_SUCCESS);
    EXPECT_EQ(read(lob, 2, 3), "nsi");
    EXPECT_EQ(write(lob, 1, "x"), 22286);
    EXPECT_EQ(VXLLobOpen(s.svc, error, lob, VXL_LOB_READONLY), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22293);
    ASSERT_EQ(VXLLobClose(s.svc, error, lob), VXL_SUCCESS);

    struct Case {
        const char *name;
        int32_t code;
    };
    for (const Case &c : {Case{"missing.txt", 22285}, Case{"../a.txt", 22284},
                          Case{"sub/../a.txt", 22284}, Case{"link", 22284}, Case{"sub", 22284},
                          Case{"..", 22284},
                          Case{"", 22275} /* '' is null: no BFILE */}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openFile(lob, c.name), c.code);
    }
    ASSERT_EQ(sql(admin.svc, "drop directory data_dir"), 0);
    EXPECT_EQ(openFile(lob, "a.txt"), 22285);
    VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

// SQL over LOB values kept in chunks: functions, operators, comparisons,
// copies into other tables and the rows of RETURNING see the value, as
// they do for a value in its row
class VxlLobSqlTest : public VxlLobTest {
protected:
    // Row 1 of t(id, c, b) holds values moved into chunks, row 2 small
    // ones of the same shape, in their row.
    void SetUp() override
    {
        VxlLobTest::SetUp();
        ASSERT_EQ(exec("create table t (id number(9), c clob, b blob)"), 0);
        ASSERT_EQ(exec("insert into t values (1, empty_clob(), empty_blob())"), 0);
        std::string hex;
        for (size_t i = 0; i < middle(2) + 2; i++)
            hex += "55";
        ASSERT_EQ(exec("insert into t values (2, '" + text(2) + "', x'" + hex + "5A0B')"), 0);
        VXLLobLocator *lob = locator();
        ASSERT_EQ(fetchInto("select c from t where id = 1", VXL_TYPE_CLOB, lob), 0);
        ASSERT_EQ(write(lob, 1, text(1)), 0) << vxlTestError(error).message;
        ASSERT_EQ(fetchInto("select b from t where id = 1", VXL_TYPE_BLOB, lob), 0);
        ASSERT_EQ(write(lob, 1, bytes(1)), 0) << vxlTestError(error).message;
        VXLDescriptorFree(lob, VXL_DTYPE_LOB);
        ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    }

    static size_t middle(int id) { return id == 1 ? 1200000 : 10; }
    static std::string text(int id)
    {
        return "h\xc3\xa9llo " + std::string(middle(id), 'x') + " tail";
    }
    static std::string bytes(int id) { return std::string(middle(id) + 2, '\x55') + "\x5a\x0b"; }
};

TEST_F(VxlLobSqlTest, FunctionsAndOperatorsSeeTheValue)
{
    struct Case {
        const char *expression;
        std::function<std::string(int id)> expected;
    };
    const Case cases[] = {
        {"substr(c, 1, 5)", [](int) { return std::string("h\xc3\xa9llo"); }},
        {"substr(c || '!', -5)", [](int) { return std::string("tail!"); }},
        {"instr(c, 'tail')", [](int id) { return std::to_string(middle(id) + 8); }},
        {"length(c)", [](int id) { return std::to_string(middle(id) + 11); }},
        {"length(b)", [](int id) { return std::to_string(middle(id) + 4); }},
        {"case when c like 'h%llo x%tail' then 'y' else 'n' end",
         [](int) { return std::string("y"); }},
        {"case when c < 'i' and c > 'h' then 'y' else 'n' end",
         [](int) { return std::string("y"); }},
        {"(select count(*) from t u where u.c = t.c)", [](int) { return std::string("1"); }},
        {"hex(substr(b, -2))", [](int) { return std::string("5A0B"); }},
    };
    for (const Case &c : cases) {
        for (int id : {1, 2}) {
            SCOPED_TRACE(std::string(c.expression) + " of row " + std::to_string(id));
            EXPECT_EQ(fetchWhole(std::string("select ") + c.expression +
                                     " from t where id = " + std::to_string(id),
                                 VXL_TYPE_LONG, 64),
                      c.expected(id));
        }
    }
    // a condition in WHERE reads the value too
    EXPECT_EQ(fetchWhole("select id from t where c like '%tail' and length(c) > 100",
                         VXL_TYPE_LONG, 64),
              "1");
    // the reading functions are the translation's own: a header written as
    // a literal would reach any value's chunks
    for (const char *call : {"select vxl_lob_text(c) from t", "select \"VXL_LOB_BYTES\"(b) from t"})
        EXPECT_EQ(exec(call), 904) << call;
}

// a table made from a query holds values of its own: the source's rows
// going (and their chunks with them) leave the copies whole, whether the
// query names the columns or takes them all
TEST_F(VxlLobSqlTest, TableMadeFromAQueryKeepsItsValues)
{
    ASSERT_EQ(exec("create table named as select id, c, b from t"), 0);
    ASSERT_EQ(exec("create table every as select * from t"), 0);
    ASSERT_EQ(exec("insert into named select id + 10, c, b from t"), 0);
    ASSERT_EQ(exec("delete from t"), 0);
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    for (const char *table : {"named", "every"})
        for (int id : {1, 2, 11}) {
            if (id == 11 && std::string(table) == "every")
                continue;
            SCOPED_TRACE(std::string(table) + " " + std::to_string(id));
            std::string where = std::string(" from ") + table + " where id = " + std::to_string(id);
            int source = id % 10;
            EXPECT_TRUE(fetchWhole("select c" + where, VXL_TYPE_LONG, 2 << 20) == text(source));
            EXPECT_TRUE(fetchWhole("select b" + where, VXL_TYPE_LONG_RAW, 2 << 20) ==
                        bytes(source));
        }
}

// RETURNING gives the value a row holds, not its header
TEST_F(VxlLobSqlTest, ReturningGivesTheValue)
{
    for (const char *sql : {"update t set id = id where id = 1 returning c into :1",
                            "delete from t where id = 1 returning c into :1"}) {
        SCOPED_TRACE(sql);
        VXLStmt *stmt = nullptr;
        VXLBind *bind = nullptr;
        std::string out(2 << 20, '\0');
        uint32_t actual = 0;
        ASSERT_EQ(VXLStmtPrepare2(s.svc, &stmt, error, sql, vxlLength(std::string(sql)), nullptr,
                                  0, VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLBindByPos2(stmt, &bind, error, 1, out.data(),
                                static_cast<int64_t>(out.size()), VXL_TYPE_LONG, nullptr,
                                &actual, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DEFAULT);
        EXPECT_TRUE(out.substr(0, actual) == text(1)) << actual;
    }
}

} // namespace
