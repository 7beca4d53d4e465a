// insert.cpp - 1,000,000 rows (NUMBER(9), VARCHAR2(40), BINARY_DOUBLE)
// inserted through the driver with one array execute of 1,000,000
// iterations in one transaction (one bind variable of 1,000,000 elements
// per column; the driver caps no array below that), beside the engine's
// own prepared insert loop in one transaction into a table of the same
// declared types in a file of its own, in rows per second. Both include
// setting the values; neither includes making the table. --quick: 100,000
// rows.
#include "benchRows.h"

namespace {

// The engine alone: one prepared insert, bound, stepped and reset per row,
// inside one transaction.
void engineInsert(sqlite3 *db, const std::string &table, const benchRows &rows)
{
    bench_engineRun(db, "begin");
    sqlite3_stmt *stmt = bench_engineStatement(db,
            "insert into " + table + " (id, name, val) values (?1, ?2, ?3)");
    for (uint32_t i = 0; i < rows.count; i++) {
        const std::string &name = rows.names[i];
        sqlite3_bind_int64(stmt, 1, benchRows::id(i));
        sqlite3_bind_text(stmt, 2, name.data(), (int) name.size(), SQLITE_STATIC);
        sqlite3_bind_double(stmt, 3, benchRows::value(i));
        if (sqlite3_step(stmt) != SQLITE_DONE)
            bench_fail("engine insert", sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    bench_engineRun(db, "commit");
}

}  // namespace

int main(int argc, char **argv)
{
    const bool quick = bench_isQuick(argc, argv);
    const uint32_t count = quick ? 100000 : 1000000;
    benchDataDir dataDir;
    benchRows rows(count);
    zelContext *context = bench_createContext();
    {
        benchDatabase database("bench_insert", false);
        zelConn *conn = bench_connect(context, database);
        const int runs = 3;
        // A new table for each run: dropping a full one would be a large
        // statement on the session, after which the engine keeps every
        // statement's rollback record in a file.
        int table = 0;
        double driverSeconds = bench_median(runs,
                [&] {
                    bench_insertRows(context, conn, "bench_rows" + std::to_string(table),
                            rows);
                },
                [&] {
                    bench_run(context, conn, "create table bench_rows" +
                            std::to_string(++table) + " " + benchTableColumns);
                });
        bench_close(conn);

        sqlite3 *db = bench_openEngine(dataDir.path + "/bare.db",
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        bench_engineRun(db, "pragma journal_mode=wal");
        table = 0;
        double engineSeconds = bench_median(runs,
                [&] { engineInsert(db, "bench_rows" + std::to_string(table), rows); },
                [&] {
                    bench_engineRun(db, ("create table bench_rows" +
                            std::to_string(++table) + " " + benchTableColumns).c_str());
                });
        sqlite3_close(db);

        double driverRate = count / driverSeconds;
        double engineRate = count / engineSeconds;
        std::printf("insert %u rows (one execute of %u iterations), driver: "
                "%.0f rows/s\n", count, count, driverRate);
        std::printf("insert %u rows, engine prepared insert loop: %.0f rows/s\n",
                count, engineRate);
        std::printf("insert, driver time / engine time: %.2f (goal: within 2)\n",
                engineRate / driverRate);
    }
    zelContext_destroy(context);
    return 0;
}
