// LOB handles: temporary LOBs read and written in pieces, their sizes, the
// closing rules, LOB variables bound and fetched, BFILEs opened around a
// read, and the connection's close taking its LOBs with it.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "stmtTestSupport.h"
#include "zelLob.h"

namespace {

// Every handle in lobs stands for one reference the fixture owes. Tests take handles through
// tempLob or fetchOne, or push their own; a test that releases a handle itself must keep it out of
// lobs, or TearDown would release it a second time.
class ZelLobTest : public ZelStmtTestBase {
protected:
    void TearDown() override
    {
        // The handles go before the base teardown, while the connection they were made on is still
        // the fixture's. A closed LOB must be releasable too, so this check also covers handles a
        // test has closed.
        for (zelLob *lob : lobs)
            EXPECT_EQ(zelLob_release(lob), 0) << lastMessage();
        ZelStmtTestBase::TearDown();
    }

    // Returns null after recording a failure when the LOB cannot be made. The caller gets a
    // borrowed handle: the reference stays with lobs.
    zelLob *tempLob(uint32_t type)
    {
        zelLob *lob = nullptr;
        EXPECT_EQ(zelConn_newTempLob(conn, type, &lob), 0) << lastMessage();
        if (lob)
            lobs.push_back(lob);
        return lob;
    }

    // Gives -1 when the statement could not be prepared, otherwise the status of the execute, so
    // callers compare with 0 in both cases.
    int run(const std::string &sql)
    {
        zelStmt *stmt = prepare(sql);
        return stmt ? zelStmt_execute(stmt, 0, nullptr) : -1;
    }

    // The whole value, read in pieces of `piece` characters or bytes.
    std::string readAll(zelLob *lob, uint64_t piece)
    {
        // The room is in bytes while piece counts characters for a CLOB: 3 characters ask for 12
        // bytes, a BLOB piece of 3 for 3.
        uint64_t room = 0;
        EXPECT_EQ(zelLob_getBufferSize(lob, piece, &room), 0);
        std::vector<char> buffer(room);
        std::string all;
        // Offsets start at 1 and move in the LOB's own unit, not by the bytes received. For
        // "hello" in pieces of 4 the reads start at 1, 5 and 9; the last one lies past the end,
        // gives length 0 and ends the loop.
        for (uint64_t offset = 1;; offset += piece) {
            // The length goes in as the capacity and comes out as the bytes stored, so it is set
            // afresh for each read. Otherwise a piece of short characters would shrink the room
            // for the next one.
            uint64_t length = room;
            EXPECT_EQ(zelLob_readBytes(lob, offset, piece, buffer.data(),
                    &length), 0) << lastMessage();
            if (length == 0)
                break;
            all.append(buffer.data(), length);
        }
        return all;
    }

    // The LOB the only query column holds in its first row.
    zelLob *fetchOne(const std::string &sql)
    {
        // A failure in any step, or a query without a row, gives null, which callers check before
        // they use the handle.
        zelStmt *stmt = prepare(sql);
        uint32_t index = 0, numRows = 0;
        int more = 0;
        if (!stmt || zelStmt_execute(stmt, 0, nullptr) < 0 ||
                zelStmt_fetchRows(stmt, 1, &index, &numRows, &more) < 0 ||
                numRows != 1)
            return nullptr;
        zelLob *lob = stmt->queryVars[0]->buffer.externalData[index]
                .value.asLob;
        // The handle belongs to the statement's variable. The added reference is the one lobs
        // gives back in TearDown, and it keeps the handle usable whatever the variable does with
        // its element.
        EXPECT_EQ(zelLob_addRef(lob), 0);
        lobs.push_back(lob);
        return lob;
    }

    // One owned reference per entry, released in the order the handles were added.
    std::vector<zelLob *> lobs;
};

// sizes in bytes for characters: the environment is UTF-8 for both
// character sets, four bytes at most per character
TEST_F(ZelLobTest, BufferSizeByType)
{
    struct Case {
        uint32_t type;
        uint64_t chars, bytes;
    };
    for (const Case &c : { Case { ZEL_DB_TYPE_CLOB, 5, 20 },
            Case { ZEL_DB_TYPE_NCLOB, 5, 20 },
            Case { ZEL_DB_TYPE_BLOB, 5, 5 } }) {
        SCOPED_TRACE(c.type);
        zelLob *lob = tempLob(c.type);
        uint64_t bytes = 0;
        ASSERT_EQ(zelLob_getBufferSize(lob, c.chars, &bytes), 0);
        EXPECT_EQ(bytes, c.bytes);
    }
    // A null output pointer is refused with an error that names the parameter.
    EXPECT_EQ(zelLob_getBufferSize(tempLob(ZEL_DB_TYPE_BLOB), 5, nullptr),
            -1);
    EXPECT_TRUE(failedWith("ZEL-1046", "check parameter sizeInBytes"));
}

TEST_F(ZelLobTest, TemporaryOfBfileTypeIsRefused)
{
    // Starts as null so that the last check can tell that the refused call stored no handle.
    zelLob *lob = nullptr;
    EXPECT_EQ(zelConn_newTempLob(conn, ZEL_DB_TYPE_BFILE, &lob), -1);
    EXPECT_TRUE(failedWith("ZEL-1021: Varenta type 2020 is invalid",
            "check lob type"));
    EXPECT_EQ(lob, nullptr);
}

// pieces of 3 characters whose byte boundaries fall inside characters of
// 1 to 4 bytes; the length counts characters
TEST_F(ZelLobTest, MultiByteTextReadInPieces)
{
    // Each round adds 4 characters in 1 + 2 + 3 + 4 = 10 bytes, so the text has 200 characters in
    // 500 bytes.
    std::string text;
    for (int i = 0; i < 50; i++)
        text += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"; // a é € 😀
    zelLob *lob = tempLob(ZEL_DB_TYPE_CLOB);
    // The write takes its length in bytes, 500 here, while the size asked for below comes back in
    // characters, 200.
    ASSERT_EQ(zelLob_writeBytes(lob, 1, text.data(), text.size()), 0)
            << lastMessage();
    uint64_t size = 0;
    ASSERT_EQ(zelLob_getSize(lob, &size), 0);
    EXPECT_EQ(size, 200u);
    // 1 reads each character alone and 200 takes the text in one call. 3 and 7 do not divide 200,
    // so their last piece is short: 7 gives 28 full pieces and one of 4 characters.
    for (uint64_t piece : { 1u, 3u, 7u, 200u })
        EXPECT_EQ(readAll(lob, piece), text) << piece;

    // a buffer too small for the characters asked gives whole ones only
    char small[5];
    // From character 2 the three characters need 2 + 3 + 4 = 9 bytes. Five bytes hold the first
    // two exactly, and the four-byte one is left out rather than cut.
    uint64_t length = sizeof small;
    ASSERT_EQ(zelLob_readBytes(lob, 2, 3, small, &length), 0);
    EXPECT_EQ(std::string(small, length), "\xc3\xa9\xe2\x82\xac");
}

TEST_F(ZelLobTest, TenMegabytesRoundTrip)
{
    const size_t total = 10 * 1024 * 1024, piece = 1024 * 1024;
    std::string value(total, '\0');
    // A fixed seed gives the same bytes on every run. The varied content matters: with a constant
    // fill, a piece written or read at a wrong offset would go unnoticed.
    uint32_t state = 12345;
    for (char &c : value) {
        state = state * 1103515245 + 12345;
        c = (char) (state >> 16);
    }
    zelLob *lob = tempLob(ZEL_DB_TYPE_BLOB);
    // The buffer counts from 0 and the LOB from 1, so the ten pieces start at 1, 1048577 and so
    // on. Each must begin right after the one before it.
    for (size_t at = 0; at < total; at += piece)
        ASSERT_EQ(zelLob_writeBytes(lob, at + 1, value.data() + at, piece),
                0) << lastMessage();
    uint64_t size = 0;
    ASSERT_EQ(zelLob_getSize(lob, &size), 0);
    EXPECT_EQ(size, total);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both ten-megabyte values on a
    // mismatch.
    EXPECT_TRUE(readAll(lob, piece) == value);
}

TEST_F(ZelLobTest, ClosedLobRefusesEverythingButCloseAndRelease)
{
    zelLob *lob = tempLob(ZEL_DB_TYPE_CLOB);
    ASSERT_EQ(zelLob_close(lob), 0) << lastMessage();
    // A second close is accepted and does nothing harmful to the handle, whose release in TearDown
    // must still succeed.
    EXPECT_EQ(zelLob_close(lob), 0);
    char buffer[8];
    uint64_t length = sizeof buffer;
    EXPECT_EQ(zelLob_readBytes(lob, 1, 1, buffer, &length), -1);
    EXPECT_TRUE(failedWith("ZEL-1040: LOB was already closed",
            "check closed"));
    uint64_t size = 0;
    EXPECT_EQ(zelLob_getSize(lob, &size), -1);
    EXPECT_TRUE(failedWith("ZEL-1040"));
}

// a copy of a temporary LOB is a value of its own
TEST_F(ZelLobTest, CopyOfTemporaryIsIndependent)
{
    zelLob *lob = tempLob(ZEL_DB_TYPE_CLOB);
    ASSERT_EQ(zelLob_writeBytes(lob, 1, "abc", 3), 0);
    zelLob *copy = nullptr;
    ASSERT_EQ(zelLob_copy(lob, &copy), 0) << lastMessage();
    // The copy is a handle with its own reference, so it needs its own entry beside the original.
    lobs.push_back(copy);
    // A write replaces only the characters it covers: "abc" becomes "xbc" and keeps its length.
    ASSERT_EQ(zelLob_writeBytes(lob, 1, "x", 1), 0);
    EXPECT_EQ(readAll(copy, 10), "abc");
    EXPECT_EQ(readAll(lob, 10), "xbc");
}

// a fresh element's locator holds no value: setting bytes trims it, which
// makes it a temporary LOB instead of failing
TEST_F(ZelLobTest, BytesIntoFreshLobElement)
{
    zelVar *var = newVar(ZEL_DB_TYPE_CLOB, ZEL_NATIVE_LOB);
    ASSERT_NE(var, nullptr) << lastMessage();
    // This handle belongs to the variable's element and no reference is added, so it must not go
    // into lobs.
    zelLob *lob = var->buffer.externalData[0].value.asLob;
    ASSERT_NE(lob, nullptr);
    // Trimming the empty locator has to succeed by itself, before any value is set. The call takes
    // the error structure directly, hence message() in place of lastMessage().
    EXPECT_EQ(zelLob_trim(lob, 0, error()), 0) << message();
    ASSERT_EQ(zelVar_setFromBytes(var, 0, "hello", 5), 0) << lastMessage();
    // Reading through the handle taken before the set shows that the bytes went into the element's
    // existing LOB and not into a replacement.
    EXPECT_EQ(readAll(lob, 4), "hello");
    EXPECT_FALSE(var->buffer.externalData[0].isNull);
}

// text bound as a LOB goes into the row; the fetched locator reads it
TEST_F(ZelLobTest, LobBoundAndFetched)
{
    ASSERT_EQ(run("create table docs (id number(9), body clob, data blob)"),
            0) << lastMessage();
    zelLob *body = tempLob(ZEL_DB_TYPE_CLOB);
    zelLob *data = tempLob(ZEL_DB_TYPE_BLOB);
    // Four characters in 6 bytes; the size check after the fetch expects 4.
    ASSERT_EQ(zelLob_writeBytes(body, 1, "gr\xc3\xbc\xc3\x9f", 6), 0);
    // The value begins with a zero byte, so its length is passed explicitly here and again in the
    // comparison at the end.
    ASSERT_EQ(zelLob_writeBytes(data, 1, "\0\1\2", 3), 0);
    zelVar *bodyVar = newVar(ZEL_DB_TYPE_CLOB, ZEL_NATIVE_LOB);
    zelVar *dataVar = newVar(ZEL_DB_TYPE_BLOB, ZEL_NATIVE_LOB);
    ASSERT_EQ(zelVar_setFromLob(bodyVar, 0, body), 0) << lastMessage();
    ASSERT_EQ(zelVar_setFromLob(dataVar, 0, data), 0) << lastMessage();
    // The variable has a single element, so position 1 is already out of range. The refused call
    // leaves element 0 as set, and the insert below uses it.
    EXPECT_EQ(zelVar_setFromLob(dataVar, 1, data), -1);
    EXPECT_TRUE(failedWith("ZEL-1009"));
    zelStmt *insert = prepare("insert into docs values (1, :1, :2)");
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, bodyVar), 0);
    ASSERT_EQ(zelStmt_bindByPos(insert, 2, dataVar), 0);
    ASSERT_EQ(zelStmt_execute(insert, 0, nullptr), 0) << lastMessage();

    zelLob *fetched = fetchOne("select body from docs");
    ASSERT_NE(fetched, nullptr) << lastMessage();
    uint64_t size = 0;
    ASSERT_EQ(zelLob_getSize(fetched, &size), 0);
    EXPECT_EQ(size, 4u);
    // Pieces of 3 split the value into three characters and one, with two-byte characters on both
    // sides of the cut.
    EXPECT_EQ(readAll(fetched, 3), "gr\xc3\xbc\xc3\x9f");
    zelLob *bytes = fetchOne("select data from docs");
    ASSERT_NE(bytes, nullptr) << lastMessage();
    EXPECT_EQ(readAll(bytes, 2), std::string("\0\1\2", 3));
}

// a locator fetched from the row writes that row, in the transaction
TEST_F(ZelLobTest, RowLobWrittenThroughItsLocator)
{
    ASSERT_EQ(run("create table docs (id number(9), body clob)"), 0);
    ASSERT_EQ(run("insert into docs values (1, 'x')"), 0);
    // The row is committed first so that the rollback below undoes the LOB write alone and not the
    // insert.
    ASSERT_EQ(zelConn_commit(conn), 0);
    zelLob *lob = fetchOne("select body from docs where id = 1");
    ASSERT_NE(lob, nullptr) << lastMessage();
    ASSERT_EQ(zelLob_writeBytes(lob, 1, "\xc3\xa9t\xc3\xa9", 5), 0)
            << lastMessage();
    // The write through the locator is undone with the transaction, so a new fetch finds "x"
    // again.
    ASSERT_EQ(zelConn_rollback(conn), 0);
    EXPECT_EQ(readAll(fetchOne("select body from docs"), 2), "x");
    // The locator fetched before the rollback still writes its row. Three characters replace the
    // single one, so the value grows as well.
    ASSERT_EQ(zelLob_writeBytes(lob, 1, "\xc3\xa9t\xc3\xa9", 5), 0);
    ASSERT_EQ(zelConn_commit(conn), 0);
    EXPECT_EQ(readAll(fetchOne("select body from docs"), 2),
            "\xc3\xa9t\xc3\xa9");
}

// a temporary LOB still open when its connection closes is closed with
// it: the handle then refuses calls, and its release frees the rest
TEST_F(ZelLobTest, ConnectionCloseClosesItsLobs)
{
    zelConn *other = connect();
    ASSERT_NE(other, nullptr) << lastMessage();
    // These handles stay out of lobs: they belong to the other connection, and the test releases
    // them itself below.
    zelLob *lob = nullptr;
    ASSERT_EQ(zelConn_newTempLob(other, ZEL_DB_TYPE_BLOB, &lob), 0);
    ASSERT_EQ(zelLob_writeBytes(lob, 1, "abc", 3), 0);
    zelLob *second = nullptr;
    ASSERT_EQ(zelConn_newTempLob(other, ZEL_DB_TYPE_CLOB, &second), 0);
    // Closes with two LOBs still open, one holding data and one never written.
    ASSERT_EQ(zelConn_close(other, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    // The close takes the locator away but leaves the handle's memory to its holder, which is why
    // the fields can still be read here.
    EXPECT_EQ(lob->locator, nullptr);
    EXPECT_EQ(second->locator, nullptr);
    uint64_t size = 0;
    EXPECT_EQ(zelLob_getSize(lob, &size), -1);
    EXPECT_TRUE(failedWith("ZEL-1040"));
    EXPECT_EQ(zelLob_release(second), 0);
    EXPECT_EQ(zelLob_release(lob), 0);
    dispose(other);
}

// temporary LOBs released last on another thread while their connection
// closes (in a threaded environment): each is freed once, never while the
// session ends
TEST_F(ZelLobTest, LastReleaseRacingTheConnectionClose)
{
    // Which side comes first differs from run to run, so the race is repeated with a new
    // connection each round.
    for (int round = 0; round < 20; round++) {
        zelConn *other = connectThreaded();
        ASSERT_NE(other, nullptr) << lastMessage();
        // Each handle carries the one reference closeWhileReleasing gives back through
        // zelLob_release; none may be added to lobs.
        std::vector<zelLob *> racing(8, nullptr);
        for (zelLob *&lob : racing)
            ASSERT_EQ(zelConn_newTempLob(other, ZEL_DB_TYPE_BLOB, &lob), 0)
                    << lastMessage();
        closeWhileReleasing(other, racing, zelLob_release);
        // Whichever side got to a LOB first, it must have left the connection's list of open LOBs.
        EXPECT_EQ(other->openLobs->numUsedSlots, 0u);
        dispose(other);
    }
}

// Adds a directory with a nine-byte file on disk, known to the database as notes_dir, and ways to
// ask the client library itself whether a BFILE is open.
class ZelBfileTest : public ZelLobTest {
protected:
    void SetUp() override
    {
        ZelLobTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zelbfileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string path = dir + "/notes.txt";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "file text", 9), 9);
        close(fd);
        // The directory is created over a separate admin connection that is dropped at once; the
        // tests then reach it by name from conn.
        zelConn *admin = connect(zelTestDatabase::adminUser,
                zelTestDatabase::adminPassword);
        ASSERT_NE(admin, nullptr) << lastMessage();
        zelStmt *create = nullptr;
        std::string sql = "create directory notes_dir as '" + dir + "'";
        ASSERT_EQ(zelConn_prepareStmt(admin, sql.data(), sql.size(),
                &create), 0) << lastMessage();
        EXPECT_EQ(zelStmt_execute(create, 0, nullptr), 0) << lastMessage();
        EXPECT_EQ(zelStmt_release(create), 0);
        dispose(admin);
    }

    // The error handle was allocated under the environment of conn, so it is freed before the base
    // teardown. The file goes before its directory because rmdir removes only an empty one.
    void TearDown() override
    {
        if (vxlError)
            ZEL_TEST_VXL(VXLHandleFree)(vxlError, VXL_HTYPE_ERROR);
        ZelLobTest::TearDown();
        unlink((dir + "/notes.txt").c_str());
        rmdir(dir.c_str());
    }

    // Fetches into a variable made here, so the handle belongs to that variable and must not be
    // released by the caller. Null means that one of the steps failed.
    zelLob *bfile()
    {
        // The directory was created with an unquoted name, which the database keeps in capitals;
        // bfilename takes it as a string and needs that form.
        zelStmt *stmt = prepare(
                "select bfilename('NOTES_DIR', 'notes.txt') from dual");
        zelVar *var = newVar(ZEL_DB_TYPE_BFILE, ZEL_NATIVE_LOB);
        uint32_t index = 0, numRows = 0;
        int more = 0;
        // The array size is lowered to 1 to match the variable's single element. The define
        // follows the execute, and both must come before the fetch that fills the variable.
        if (!stmt || !var || zelStmt_setFetchArraySize(stmt, 1) < 0 ||
                zelStmt_execute(stmt, 0, nullptr) < 0 ||
                zelStmt_define(stmt, 1, var) < 0 ||
                zelStmt_fetchRows(stmt, 1, &index, &numRows, &more) < 0)
            return nullptr;
        return var->buffer.externalData[index].value.asLob;
    }

    // Asks the client library directly instead of the driver, so the answer is the locator's real
    // state. A failed call leaves -1, which counts as not open and is recorded as a failure.
    bool isOpen(zelLob *lob)
    {
        int open = -1;
        EXPECT_EQ(ZEL_TEST_VXL(VXLLobIsOpen)(conn->handle, probeError(),
                lob->locator, &open), VXL_SUCCESS);
        return open == 1;
    }

    // Allocated on first use and then kept for the whole test. A handle of its own keeps these
    // probes apart from the driver's error handling.
    VXLError *probeError()
    {
        if (!vxlError) {
            void *handle = nullptr;
            EXPECT_EQ(ZEL_TEST_VXL(VXLHandleAlloc)(conn->header.env->handle,
                    &handle, VXL_HTYPE_ERROR, 0, nullptr), VXL_SUCCESS);
            vxlError = static_cast<VXLError *>(handle);
        }
        return vxlError;
    }

    std::string dir;
    // Null until the first probe; TearDown frees it only if it was allocated.
    VXLError *vxlError = nullptr;
};

// a closed BFILE is opened for the read and closed after it; one the
// caller opened stays open
TEST_F(ZelBfileTest, OpenedOnlyWhenNeeded)
{
    zelLob *lob = bfile();
    ASSERT_NE(lob, nullptr) << lastMessage();
    EXPECT_FALSE(isOpen(lob));
    // Four reads, at 1, 5, 9 and 13, the last one empty. Each finds the file closed and has to
    // leave it closed.
    EXPECT_EQ(readAll(lob, 4), "file text");
    EXPECT_FALSE(isOpen(lob));

    // Opened behind the driver's back, so the driver can learn of it only by asking the locator,
    // not from a flag of its own.
    ASSERT_EQ(ZEL_TEST_VXL(VXLLobOpen)(conn->handle, probeError(),
            lob->locator, VXL_LOB_READONLY), VXL_SUCCESS);
    EXPECT_EQ(readAll(lob, 100), "file text");
    EXPECT_TRUE(isOpen(lob));
    uint64_t size = 0;
    ASSERT_EQ(zelLob_getSize(lob, &size), 0);
    EXPECT_EQ(size, 9u);
    // A BFILE can only be read, so the write must fail even while the file is open.
    EXPECT_EQ(zelLob_writeBytes(lob, 1, "x", 1), -1);
    EXPECT_TRUE(failedWith("ZKV-22286"));
}

} // namespace
