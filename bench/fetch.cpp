// fetch.cpp - a query of 1,000,000 rows (NUMBER(9), VARCHAR2(40),
// BINARY_DOUBLE) fetched through the driver with fetch arrays of 1,000,
// beside the engine's own step loop over the same database file (prepare,
// step, read each column), in rows per second. --quick: 100,000 rows.
#include "benchRows.h"

namespace {

// Used both as the size of each column variable and as the limit of each fetch, so a fetch cannot
// return more rows than the variables hold.
constexpr uint32_t fetchArraySize = 1000;

// What the loops add up from each row, so that every value is read.
struct Totals {
    // The ids of 1,000,000 rows add up to 500,000,500,000, which needs more than 32 bits.
    int64_t ids = 0;
    uint64_t nameBytes = 0;
    double values = 0;
    uint64_t rows = 0;
};

// The driver's fetch: execute, a variable of the column's own type defined
// on each column (as the binding layer does), then fetch arrays until the
// query ends.
Totals driverFetch(zelContext *context, zelConn *conn, const std::string &sql)
{
    zelStmt *stmt = nullptr;
    uint32_t numColumns = 0;
    if (zelConn_prepareStmt(conn, sql.data(), (uint32_t) sql.size(), &stmt) < 0 ||
            zelStmt_setFetchArraySize(stmt, fetchArraySize) < 0 ||
            zelStmt_execute(stmt, 0, &numColumns) < 0 || numColumns != 3)
        bench_fail("query", bench_lastError(context));
    zelVar *vars[3];
    zelData *data[3];
    // Column positions count from 1, the arrays from 0.
    for (uint32_t pos = 1; pos <= 3; pos++) {
        zelQueryInfo info;
        // The variable takes the native type the driver proposes, while the loop below reads
        // int64, bytes and double. The select list must therefore keep the order id, name, val,
        // with types that map to these.
        if (zelStmt_getQueryInfo(stmt, pos, &info) < 0 ||
                zelConn_newVar(conn, info.typeInfo.dbType,
                    info.typeInfo.defaultNativeType, fetchArraySize,
                    info.typeInfo.clientSizeInBytes, 0, nullptr,
                    &vars[pos - 1], &data[pos - 1]) < 0 ||
                zelStmt_define(stmt, pos, vars[pos - 1]) < 0)
            bench_fail("define", bench_lastError(context));
    }
    Totals totals;
    // Starts at 1 so that the first fetch takes place; after that each fetch sets it. A last fetch
    // that brings no rows adds nothing to the totals.
    int moreRows = 1;
    while (moreRows) {
        uint32_t index = 0, fetched = 0;
        if (zelStmt_fetchRows(stmt, fetchArraySize, &index, &fetched,
                &moreRows) < 0)
            bench_fail("fetch", bench_lastError(context));
        // index is where this fetch's rows begin in the variables: index 0 with 1,000 fetched
        // reads elements 0 to 999. Null flags are not looked at, since bench_insertRows writes no
        // nulls.
        for (uint32_t row = index; row < index + fetched; row++) {
            totals.ids += data[0][row].value.asInt64;
            totals.nameBytes += data[1][row].value.asBytes.length;
            totals.values += data[2][row].value.asDouble;
        }
        totals.rows += fetched;
    }
    for (zelVar *var : vars)
        zelVar_release(var);
    zelStmt_release(stmt);
    return totals;
}

// The engine alone over the same file.
Totals engineFetch(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *stmt = bench_engineStatement(db, sql);
    Totals totals;
    int step;
    // The status is kept so that the end of the rows can be told from an error after the loop.
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        totals.ids += sqlite3_column_int64(stmt, 0);
        // Called for its effect: it makes the engine produce the name as UTF-8 text, whose length
        // sqlite3_column_bytes then reports.
        sqlite3_column_text(stmt, 1);
        totals.nameBytes += (uint64_t) sqlite3_column_bytes(stmt, 1);
        totals.values += sqlite3_column_double(stmt, 2);
        totals.rows++;
    }
    if (step != SQLITE_DONE)
        bench_fail("engine step", sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return totals;
}

// The engine's name of the table the database's SQL calls `table`.
std::string engineTableName(sqlite3 *db, const std::string &table)
{
    // Matches the name itself or any name ending in a dot and the name, ignoring case, so both
    // BENCH_ROWS and X.BENCH_ROWS would be found for bench_rows. The first match is used.
    sqlite3_stmt *stmt = bench_engineStatement(db,
            "select name from sqlite_schema where type = 'table' and "
            "(upper(name) = upper(?1) or upper(name) like '%.' || upper(?1))");
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_ROW)
        bench_fail("engine table", table);
    // The text belongs to the statement and must be copied before the finalize.
    std::string name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return name;
}

// Comparing the doubles with != is sound here: each value is a multiple of 0.25 and the sum for
// 1,000,000 rows is 250,000,000,000, which a double holds exactly.
void checkSame(const Totals &driver, const Totals &engine, uint32_t count)
{
    if (driver.rows != count || engine.rows != count ||
            driver.ids != engine.ids || driver.nameBytes != engine.nameBytes ||
            driver.values != engine.values)
        bench_fail("check", "the driver and the engine read different rows");
}

}  // namespace

int main(int argc, char **argv)
{
    const bool quick = bench_isQuick(argc, argv);
    const uint32_t count = quick ? 100000 : 1000000;
    // Comes first so that VXL_DATA_DIR is set before the driver context exists, and so that the
    // directory is removed last, after the inner block has dropped the database.
    benchDataDir dataDir;
    zelContext *context = bench_createContext();
    {
        // false asks for a file database, which the engine can open by its path.
        benchDatabase database("bench_fetch", false);
        zelConn *conn = bench_connect(context, database);
        bench_run(context, conn, std::string("create table bench_rows ") +
                benchTableColumns);
        benchRows rows(count);
        bench_insertRows(context, conn, "bench_rows", rows);

        // Opened after bench_insertRows has committed, so the rows are visible, and read-only, so
        // the bare loop cannot change the driver's file.
        sqlite3 *db = bench_openEngine(dataDir.fileOf(database.connectString),
                SQLITE_OPEN_READONLY);
        // The quotes keep a name with a dot in it one identifier; unquoted, the engine would read
        // the part before the dot as a schema.
        std::string engineSql = "select id, name, val from \"" +
                engineTableName(db, "bench_rows") + "\"";
        const std::string sql = "select id, name, val from bench_rows";
        // Each run overwrites these, so the check below compares the totals of the last run on
        // either side.
        Totals driverTotals, engineTotals;
        int runs = quick ? 3 : 5;
        double driverSeconds = bench_median(runs,
                [&] { driverTotals = driverFetch(context, conn, sql); });
        double engineSeconds = bench_median(runs,
                [&] { engineTotals = engineFetch(db, engineSql); });
        checkSame(driverTotals, engineTotals, count);
        sqlite3_close(db);

        double driverRate = count / driverSeconds;
        double engineRate = count / engineSeconds;
        std::printf("fetch %u rows (fetch array %u), driver: %.0f rows/s\n",
                count, fetchArraySize, driverRate);
        std::printf("fetch %u rows, engine step loop: %.0f rows/s\n", count,
                engineRate);
        // The count is the same on both sides, so dividing the rates this way round gives the
        // ratio of the times: 2 s against 1 s prints 2.00.
        std::printf("fetch, driver time / engine time: %.2f (goal: within 3)\n",
                engineRate / driverRate);
        bench_close(conn);
    }
    zelContext_destroy(context);
    return 0;
}
