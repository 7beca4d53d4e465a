// lob.cpp - LOBs through the driver beside the engine's own blob I/O over
// the same data: a BLOB written and read in 1 MB pieces (MB/s), a row's
// BLOB built by appending to its locator (MB/s, the driver alone), and
// small CLOBs fetched from a table and read whole (rows/s).
#include "benchSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// One megabyte, 1048576 bytes, the unit in which the BLOB tests read and write. Because a piece is
// a megabyte, a number of pieces divided by seconds is already a rate in MB/s.
constexpr size_t piece = 1 << 20;

// Driver calls return 0 or -1, so a negative status is a failure. The error text has to be fetched
// before another driver call, as the thread's record describes only the latest one.
void check(zelContext *context, int status, const char *what)
{
    if (status < 0)
        bench_fail(what, bench_lastError(context));
}

// A step that succeeds ends in SQLITE_DONE or SQLITE_ROW rather than SQLITE_OK, so all three pass
// and the same helper can judge a step as well as an open, exec or prepare.
void checkEngine(sqlite3 *db, int status, const char *what)
{
    if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW)
        bench_fail(what, sqlite3_errmsg(db));
}

// The caller owns the returned statement and must release it. A query comes back executed but with
// no row fetched here, so a variable can still be defined on its column before the first fetch.
zelStmt *run(zelContext *context, zelConn *conn, const std::string &sql)
{
    zelStmt *stmt = nullptr;
    check(context, zelConn_prepareStmt(conn, sql.data(), sql.size(), &stmt),
            "prepare");
    check(context, zelStmt_execute(stmt, 0, nullptr), "execute");
    return stmt;
}

void engineRun(sqlite3 *db, const char *sql)
{
    checkEngine(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

// Used both as the element count of a LOB variable and as the statement's fetch array size, since
// a defined variable needs at least as many elements as that size.
constexpr uint32_t fetchRows = 100;

// A LOB variable defined on the query's first column.
zelVar *defineLob(zelContext *context, zelConn *conn, zelStmt *stmt,
        uint32_t type, zelData **values)
{
    // The caller must release the variable, and only after its last use of *values, which is valid
    // only while the variable lives.
    zelVar *var = nullptr;
    check(context, zelConn_newVar(conn, type, ZEL_NATIVE_LOB, fetchRows, 0,
            0, nullptr, &var, values), "var");
    check(context, zelStmt_setFetchArraySize(stmt, fetchRows), "array size");
    check(context, zelStmt_define(stmt, 1, var), "define");
    return var;
}

struct Rates {
    double write, read;
};

// Reads a row's BLOB of `pieces` MB in 1 MB pieces, from its fetch on.
double driverRowRead(zelContext *context, zelConn *conn, int id, int pieces)
{
    // The clock covers prepare, execute, define and fetch as well as the reads, and stops before
    // the handles are released.
    double start = bench_now();
    zelStmt *stmt = run(context, conn,
            "select b from blobs where id = " + std::to_string(id));
    zelData *fetched = nullptr;
    zelVar *column = defineLob(context, conn, stmt, ZEL_DB_TYPE_BLOB, &fetched);
    uint32_t index = 0, rows = 0;
    int more = 0;
    // Asks for a single row although the variable has room for 100. The driver reports in `index`
    // which element received it, so the LOB is taken from there and not from element 0.
    check(context, zelStmt_fetchRows(stmt, 1, &index, &rows, &more), "fetch");
    std::string buffer(piece, '\0');
    for (int i = 0; i < pieces; i++) {
        // Goes in as the room in the buffer and comes back as the bytes read, so it is set anew
        // for each piece. A smaller result means the BLOB is shorter than `pieces` MB.
        uint64_t length = piece;
        // LOB offsets count from 1: piece 0 starts at 1, piece 2 at 1 + 2 * 1048576 = 2097153.
        check(context, zelLob_readBytes(fetched[index].value.asLob,
                1 + (uint64_t) i * piece, piece, buffer.data(), &length),
                "read");
        if (length != piece)
            bench_fail("read", "short piece");
    }
    double read = bench_now() - start;
    zelStmt_release(stmt);
    zelVar_release(column);
    return pieces / read;
}

// A BLOB of `pieces` MB: a temporary LOB written piece by piece and
// inserted, then read piece by piece from the row (which keeps a value
// bound whole in the row itself).
Rates driverBlob(zelContext *context, zelConn *conn, int pieces)
{
    std::string data(piece, 'x');
    // The delete runs before the clock starts but is committed together with the insert, by the
    // one commit below.
    zelStmt *stmt = run(context, conn, "delete from blobs");
    zelStmt_release(stmt);
    double start = bench_now();
    zelLob *lob = nullptr;
    check(context, zelConn_newTempLob(conn, ZEL_DB_TYPE_BLOB, &lob), "lob");
    for (int i = 0; i < pieces; i++)
        check(context, zelLob_writeBytes(lob, 1 + (uint64_t) i * piece,
                data.data(), piece), "write");
    zelVar *var = nullptr;
    zelData *values = nullptr;
    check(context, zelConn_newVar(conn, ZEL_DB_TYPE_BLOB, ZEL_NATIVE_LOB, 1, 0,
            0, nullptr, &var, &values), "var");
    // The variable takes its own reference to the LOB, so the one held in `lob` still has to be
    // released at the end.
    check(context, zelVar_setFromLob(var, 0, lob), "set lob");
    const std::string insert = "insert into blobs values (1, :1)";
    check(context, zelConn_prepareStmt(conn, insert.data(), insert.size(),
            &stmt), "prepare");
    check(context, zelStmt_bindByPos(stmt, 1, var), "bind");
    check(context, zelStmt_execute(stmt, 0, nullptr), "insert");
    check(context, zelConn_commit(conn), "commit");
    double wrote = bench_now() - start;
    zelStmt_release(stmt);
    zelVar_release(var);
    zelLob_release(lob);

    return { pieces / wrote, driverRowRead(context, conn, 1, pieces) };
}

// A row's BLOB of `pieces` MB built by appending to its locator in 1 MB
// pieces, then read back in 1 MB pieces (MB/s).
Rates driverRowAppend(zelContext *context, zelConn *conn, int pieces)
{
    std::string data(piece, 'x');
    zelStmt_release(run(context, conn, "delete from blobs"));
    // empty_blob() gives the row a LOB of length zero instead of a null, so the select below
    // yields a locator to write through. Both statements are committed before the clock starts.
    zelStmt_release(run(context, conn,
            "insert into blobs values (2, empty_blob())"));
    check(context, zelConn_commit(conn), "commit");
    double start = bench_now();
    zelStmt *stmt = run(context, conn, "select b from blobs where id = 2");
    zelData *fetched = nullptr;
    zelVar *column = defineLob(context, conn, stmt, ZEL_DB_TYPE_BLOB, &fetched);
    uint32_t index = 0, rows = 0;
    int more = 0;
    check(context, zelStmt_fetchRows(stmt, 1, &index, &rows, &more), "fetch");
    // Piece i starts right behind the i * 1048576 bytes already written, so going through the
    // pieces in order makes each write extend the BLOB by 1 MB.
    for (int i = 0; i < pieces; i++)
        check(context, zelLob_writeBytes(fetched[index].value.asLob,
                1 + (uint64_t) i * piece, data.data(), piece), "append");
    check(context, zelConn_commit(conn), "commit");
    double wrote = bench_now() - start;
    zelStmt_release(stmt);
    zelVar_release(column);
    return { pieces / wrote, driverRowRead(context, conn, 2, pieces) };
}

// The same with the engine's incremental blob I/O.
Rates engineBlob(sqlite3 *db, int pieces)
{
    std::string data(piece, 'x');
    engineRun(db, "delete from blobs");
    double start = bench_now();
    // One transaction spans the insert and the piece writes. Without it the insert would commit on
    // its own, ahead of the data.
    engineRun(db, "begin");
    sqlite3_stmt *stmt = nullptr;
    checkEngine(db, sqlite3_prepare_v2(db,
            "insert into blobs values (1, zeroblob(?1))", -1, &stmt, nullptr),
            "prepare");
    // Incremental blob I/O cannot change a blob's size, so the row is inserted at its full length
    // first: 8 pieces reserve 8 * 1048576 = 8388608 zero bytes, which the writes then replace.
    sqlite3_bind_int64(stmt, 1, (sqlite3_int64) pieces * piece);
    checkEngine(db, sqlite3_step(stmt), "insert");
    sqlite3_finalize(stmt);
    sqlite3_blob *blob = nullptr;
    checkEngine(db, sqlite3_blob_open(db, "main", "blobs", "b",
            sqlite3_last_insert_rowid(db), 1, &blob), "open");
    for (int i = 0; i < pieces; i++)
        checkEngine(db, sqlite3_blob_write(blob, data.data(), piece,
                i * (int) piece), "write");
    // The write handle is closed before the commit, because to the engine an open one is a write
    // still in progress.
    sqlite3_blob_close(blob);
    engineRun(db, "commit");
    double wrote = bench_now() - start;

    start = bench_now();
    // The 1 is the rowid and the 0 asks for read access only. `id` is an ordinary column, not the
    // rowid; the row has rowid 1 because the table was emptied first and the engine numbers from 1
    // again.
    checkEngine(db, sqlite3_blob_open(db, "main", "blobs", "b", 1, 0, &blob),
            "open");
    std::string buffer(piece, '\0');
    for (int i = 0; i < pieces; i++)
        checkEngine(db, sqlite3_blob_read(blob, buffer.data(), piece,
                i * (int) piece), "read");
    sqlite3_blob_close(blob);
    double read = bench_now() - start;
    return { pieces / wrote, pieces / read };
}

// Every CLOB of the table fetched and read whole.
double driverClobs(zelContext *context, zelConn *conn, int count)
{
    // The whole body is what gets timed, so preparing, defining and releasing count towards the
    // rate along with the fetches and reads.
    return count / bench_median(3, [&] {
        zelStmt *stmt = run(context, conn, "select c from clobs");
        zelData *values = nullptr;
        zelVar *column = defineLob(context, conn, stmt, ZEL_DB_TYPE_CLOB, &values);
        // Room for the 1000 characters asked for below at up to four bytes each in UTF-8, 4000
        // bytes. The table's texts have 100 characters, so one read takes a whole CLOB.
        std::string buffer(4096, '\0');
        int more = 1, seen = 0;
        // Starts at 1 to force the first fetch. A last fetch may bring no rows; the inner loop is
        // then skipped and `more` ends the outer one.
        while (more) {
            uint32_t index = 0, rows = 0;
            check(context, zelStmt_fetchRows(stmt, fetchRows, &index, &rows,
                    &more), "fetch");
            for (uint32_t row = index; row < index + rows; row++, seen++) {
                // Reset for each row, since the previous read left its own byte count here and the
                // driver takes the value as the buffer's size.
                uint64_t length = buffer.size();
                check(context, zelLob_readBytes(values[row].value.asLob, 1,
                        1000, buffer.data(), &length), "read");
            }
        }
        if (seen != count)
            bench_fail("clobs", "rows missing");
        zelStmt_release(stmt);
        zelVar_release(column);
    });
}

double engineClobs(sqlite3 *db, int count)
{
    return count / bench_median(3, [&] {
        sqlite3_stmt *stmt = nullptr;
        checkEngine(db, sqlite3_prepare_v2(db, "select c from clobs", -1,
                &stmt, nullptr), "prepare");
        // Each value read into a buffer, as the driver's side reads it.
        std::string buffer(4096, '\0');
        int seen = 0;
        size_t bytes = 0;
        // Any result but SQLITE_ROW ends the loop, an error included, which then shows up as too
        // few rows in the count check.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The text is requested before its size, so that the size is that of the UTF-8 form
            // just produced.
            const unsigned char *text = sqlite3_column_text(stmt, 0);
            size_t size = (size_t) sqlite3_column_bytes(stmt, 0);
            std::memcpy(buffer.data(), text, std::min(size, buffer.size()));
            bytes += size;
            seen++;
        }
        sqlite3_finalize(stmt);
        if (seen != count || bytes == 0)
            bench_fail("clobs", "rows missing");
    });
}

}  // namespace

int main(int argc, char **argv)
{
    const bool quick = bench_isQuick(argc, argv);
    const int pieces = quick ? 8 : 100;
    const int clobs = quick ? 1000 : 10000;
    zelContext *context = bench_createContext();
    benchDatabase database("bench_lob");
    zelConn *conn = bench_connect(context, database);
    sqlite3 *db = nullptr;
    checkEngine(db, sqlite3_open(":memory:", &db), "open engine");
    // The engine on a database file in write-ahead-log mode, where the
    // driver's database of the same kind lies (synchronous off, as the
    // library has it there).
    const char *shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id in the name keeps runs at the same time from sharing a file.
    const std::string filePath = std::string(shm) + "/bench_lob_engine_" +
            std::to_string(getpid()) + ".db";
    sqlite3 *fileDb = nullptr;
    checkEngine(fileDb, sqlite3_open(filePath.c_str(), &fileDb), "open engine file");
    engineRun(fileDb, "pragma journal_mode=wal");
    engineRun(fileDb, "pragma synchronous=off");
    // This database gets no clobs table: the CLOB test compares the driver with the in-memory
    // engine only.
    engineRun(fileDb, "create table blobs (id integer, b blob)");

    zelStmt_release(run(context, conn,
            "create table blobs (id number(9), b blob)"));
    engineRun(db, "create table blobs (id integer, b blob)");
    zelStmt_release(run(context, conn,
            "create table clobs (id number(9), c clob)"));
    engineRun(db, "create table clobs (id integer, c text)");
    const std::string text(100, 'c');
    // Both sides run this same text. The recursion counts up from 1 and stops once v reaches the
    // limit, so 1000 gives the rows 1 to 1000.
    const std::string fill = "insert into clobs with recursive n(v) as "
            "(select 1 union all select v + 1 from n where v < " +
            std::to_string(clobs) + ") select v, '" + text + "' from n";
    zelStmt_release(run(context, conn, fill));
    engineRun(db, fill.c_str());
    check(context, zelConn_commit(conn), "commit");

    Rates engine = engineBlob(db, pieces);
    Rates engineFile = engineBlob(fileDb, pieces);
    Rates row = driverRowAppend(context, conn, pieces);
    // Ratios here are engine over driver: 2000 MB/s against the driver's 1000 prints 2.00, and a
    // figure above 1 means the engine was faster.
    std::printf("BLOB of %d MB written to its row in 1 MB pieces: %.0f MB/s, "
            "engine %.0f MB/s in memory (ratio %.2f), %.0f MB/s on a WAL file "
            "(ratio %.2f)\n", pieces, row.write, engine.write,
            engine.write / row.write, engineFile.write,
            engineFile.write / row.write);
    std::printf("BLOB of %d MB read from its row in 1 MB pieces: %.0f MB/s, "
            "engine %.0f MB/s in memory (ratio %.2f), %.0f MB/s on a WAL file "
            "(ratio %.2f)\n", pieces, row.read, engine.read,
            engine.read / row.read, engineFile.read,
            engineFile.read / row.read);
    Rates bound = driverBlob(context, conn, pieces);
    std::printf("BLOB of %d MB written as a temporary LOB in 1 MB pieces and "
            "bound: %.0f MB/s; read from its row: %.0f MB/s\n", pieces,
            bound.write, bound.read);
    if (!quick) {
        // The last of the 1024 pieces starts at 1 + 1023 * 1048576 = 1072693249. The row is
        // deleted afterwards, so the CLOB test runs without it.
        Rates large = driverRowAppend(context, conn, 1024);
        std::printf("BLOB of 1 GB written to its row in 1 MB pieces: %.0f MB/s, "
                "read: %.0f MB/s\n", large.write, large.read);
        zelStmt_release(run(context, conn, "delete from blobs"));
        check(context, zelConn_commit(conn), "commit");
    }
    double rows = driverClobs(context, conn, clobs);
    double engineRows = engineClobs(db, clobs);
    std::printf("%d CLOBs of 100 characters fetched and read: %.0f rows/s, "
            "engine %.0f rows/s (ratio %.2f)\n", clobs, rows, engineRows,
            engineRows / rows);

    sqlite3_close(db);
    sqlite3_close(fileDb);
    // Runs after the close. The results are ignored, because the engine normally deletes the two
    // side files itself when the last connection closes.
    for (const char *suffix : {"", "-wal", "-shm"})
        std::remove((filePath + suffix).c_str());
    bench_close(conn);
    zelContext_destroy(context);
    return 0;
}
