// benchRows.h - what the fetch and insert benchmarks share: a database
// file in a scratch data directory of its own, the rows they move
// (NUMBER(9), VARCHAR2(40), BINARY_DOUBLE), the driver's array insert of
// them, and the engine file opened directly for the bare loops.
#ifndef BENCH_ROWS_H
#define BENCH_ROWS_H

#include <filesystem>
#include <sqlite3.h>

#include "benchSupport.h"

// A scratch data directory (VXL_DATA_DIR) for the program's file
// databases, removed with everything in it at the end.
class benchDataDir {
public:
    benchDataDir()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") +
                "/varenta-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            bench_fail("data directory", pattern);
        path = pattern;
        setenv("VXL_DATA_DIR", path.c_str(), 1);
    }
    ~benchDataDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    benchDataDir(const benchDataDir &) = delete;
    benchDataDir &operator=(const benchDataDir &) = delete;

    // The file of the database a connect string names.
    std::string fileOf(const std::string &connectString) const
    {
        return path + "/" + connectString + ".db";
    }

    std::string path;
};

// The rows: id i + 1, a name of 20 to 40 characters, a double.
struct benchRows {
    explicit benchRows(uint32_t count) : count(count)
    {
        names.reserve(count);
        for (uint32_t i = 0; i < count; i++) {
            char text[48];
            int length = std::snprintf(text, sizeof text, "row %09u ", i);
            std::string name(text, static_cast<size_t>(length));
            name.append(6 + i % 21, static_cast<char>('a' + i % 26));
            names.push_back(std::move(name));
        }
    }
    static int64_t id(uint32_t i) { return static_cast<int64_t>(i) + 1; }
    static double value(uint32_t i) { return i * 0.5 + 0.25; }

    const uint32_t count;
    std::vector<std::string> names;
};

constexpr const char *benchTableColumns =
        "(id number(9), name varchar2(40), val binary_double)";

// Runs a statement without binds on the connection.
inline void bench_run(zelContext *context, zelConn *conn, const std::string &sql)
{
    zelStmt *stmt = nullptr;
    if (zelConn_prepareStmt(conn, sql.data(), (uint32_t) sql.size(), &stmt) < 0 ||
            zelStmt_execute(stmt, 0, nullptr) < 0)
        bench_fail(sql.c_str(), bench_lastError(context));
    zelStmt_release(stmt);
}

// The driver's insert of every row into `table`: one variable of
// rows.count elements per column and one execute of rows.count
// iterations, committed.
inline void bench_insertRows(zelContext *context, zelConn *conn,
        const std::string &table, const benchRows &rows)
{
    zelVar *ids, *names, *values;
    zelData *idData, *nameData, *valueData;
    if (zelConn_newVar(conn, ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, rows.count,
                0, 0, nullptr, &ids, &idData) < 0 ||
            zelConn_newVar(conn, ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES,
                rows.count, 40, 0, nullptr, &names, &nameData) < 0 ||
            zelConn_newVar(conn, ZEL_DB_TYPE_BINARY_DOUBLE,
                ZEL_NATIVE_DOUBLE, rows.count, 0, 0, nullptr, &values,
                &valueData) < 0)
        bench_fail("variables", bench_lastError(context));
    for (uint32_t i = 0; i < rows.count; i++) {
        idData[i].isNull = 0;
        idData[i].value.asInt64 = benchRows::id(i);
        const std::string &name = rows.names[i];
        if (zelVar_setFromBytes(names, i, name.data(), (uint32_t) name.size()) < 0)
            bench_fail("set name", bench_lastError(context));
        valueData[i].isNull = 0;
        valueData[i].value.asDouble = benchRows::value(i);
    }
    std::string sql = "insert into " + table + " (id, name, val) values (:1, :2, :3)";
    zelStmt *stmt = nullptr;
    if (zelConn_prepareStmt(conn, sql.data(), (uint32_t) sql.size(), &stmt) < 0 ||
            zelStmt_bindByPos(stmt, 1, ids) < 0 ||
            zelStmt_bindByPos(stmt, 2, names) < 0 ||
            zelStmt_bindByPos(stmt, 3, values) < 0 ||
            zelStmt_executeMany(stmt, 0, rows.count) < 0 ||
            zelConn_commit(conn) < 0)
        bench_fail("insert", bench_lastError(context));
    zelStmt_release(stmt);
    zelVar_release(ids);
    zelVar_release(names);
    zelVar_release(values);
}

// A connection of the engine itself to a database file.
inline sqlite3 *bench_openEngine(const std::string &file, int flags)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK)
        bench_fail("engine open", db ? sqlite3_errmsg(db) : file);
    return db;
}

inline sqlite3_stmt *bench_engineStatement(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        bench_fail(sql.c_str(), sqlite3_errmsg(db));
    return stmt;
}

inline void bench_engineRun(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        bench_fail(sql, sqlite3_errmsg(db));
}

#endif
