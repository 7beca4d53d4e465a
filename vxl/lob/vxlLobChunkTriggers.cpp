// vxlLobChunkTriggers.cpp - the triggers that keep a table's LOB chunks
// with their rows, and the SQL functions they use.
#include "vxlLobChunks.h"

#include "vxlEngine.h"
#include "vxlSqlTextFunctions.h"
#include "vxlSqlType.h"
#include "vxlTranslate.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

thread_local int storing = 0;

// The values in chunks of a table being dropped or altered on this thread
// (read before the statement, on the work it runs on).
struct Dropping {
    const VxlWork *work = nullptr;
    std::vector<int64_t> values;
};
thread_local Dropping dropping;

void lobId(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlLobHeader header;
    if (sqlite3_value_type(args[0]) == SQLITE_BLOB &&
        static_cast<size_t>(sqlite3_value_bytes(args[0])) == VXL_LOB_HEADER_SIZE &&
        vxlLobChunks_parse(sqlite3_value_blob(args[0]), VXL_LOB_HEADER_SIZE, header))
        sqlite3_result_int64(context, header.id);
    else
        sqlite3_result_null(context);
}

void lobStoring(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, storing > 0);
}

std::string triggerName(const std::string &table, const char *suffix)
{
    return vxlTranslate_quoted("VXL$LOB$" + table + suffix);
}

// `form` for each column, with % for the column's name, joined by `glue`.
std::string eachColumn(const std::vector<std::string> &columns, const std::string &form,
                       const char *glue)
{
    std::string out;
    for (const std::string &column : columns) {
        if (!out.empty())
            out += glue;
        for (char c : form)
            out += c == '%' ? vxlTranslate_quoted(column) : std::string(1, c);
    }
    return out;
}

// The numbers of the table's values kept in chunks, read without
// recording a failure.
int heldValues(VxlCall &call, VxlWork &work, const std::string &table, std::vector<int64_t> &out)
{
    std::string sql;
    {
        VxlStatement info(work, &call, nullptr, "SELECT name, type FROM pragma_table_info(?1)");
        info.bind(1, table);
        while (info.row()) {
            VxlColumnType type;
            if (vxlSqlType_fromDeclared(info.text(1), type) && type.dbType >= 2017 &&
                type.dbType <= 2019)
                sql += (sql.empty() ? "" : " UNION ALL ") + std::string("SELECT vxl_lob_id(") +
                       vxlTranslate_quoted(info.text(0)) + ") AS v FROM " +
                       vxlTranslate_quoted(table) + " WHERE v IS NOT NULL";
        }
        if (info.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (sql.empty())
        return VXL_SUCCESS;
    VxlStatement values(work, &call, nullptr, sql);
    while (values.row())
        out.push_back(values.integer(0));
    return values.status();
}

} // namespace

VxlLobStoring::VxlLobStoring()
{
    storing++;
}

VxlLobStoring::~VxlLobStoring()
{
    storing--;
}

int vxlLobChunks_dropTriggers(VxlCall &call, VxlWork &work, const std::string &table)
{
    std::string sql;
    for (const char *suffix : {"$D", "$U", "$I", "$B"})
        sql += "DROP TRIGGER IF EXISTS " + triggerName(table, suffix) + ";";
    return vxlEngine_run(call, work, sql);
}

int vxlLobChunks_createTriggers(VxlCall &call, VxlWork &work, const std::string &table,
                                const std::vector<std::string> &lobColumns)
{
    if (lobColumns.empty())
        return VXL_SUCCESS;
    std::string on = " ON " + vxlTranslate_quoted(table) + " FOR EACH ROW WHEN ";
    std::string names = eachColumn(lobColumns, "%", ", ");
    std::string refuse = " BEGIN SELECT raise(ABORT, 'ZKV-21875: a LOB kept in chunks cannot be "
                         "copied by SQL; read it through a locator and bind its value instead'); "
                         "END;";
    std::string sql =
        "CREATE TABLE IF NOT EXISTS main.\"VXL$LOB$CHUNK\"(lob INTEGER NOT NULL, seq INTEGER NOT "
        "NULL, bytes INTEGER NOT NULL, chars INTEGER NOT NULL, data BLOB NOT NULL);"
        "CREATE INDEX IF NOT EXISTS main.\"VXL$LOB$CHUNK$LOB\" ON \"VXL$LOB$CHUNK\"(lob, seq, "
        "bytes, chars);"
        "CREATE TRIGGER " + triggerName(table, "$D") + " AFTER DELETE" + on +
        eachColumn(lobColumns, "vxl_lob_id(OLD.%) IS NOT NULL", " OR ") +
        " BEGIN DELETE FROM \"VXL$LOB$CHUNK\" WHERE lob IN (" +
        eachColumn(lobColumns, "vxl_lob_id(OLD.%)", ", ") + "); END;"
        "CREATE TRIGGER " + triggerName(table, "$U") + " AFTER UPDATE OF " + names + on +
        eachColumn(lobColumns, "vxl_lob_id(OLD.%) IS NOT vxl_lob_id(NEW.%)", " OR ") +
        " BEGIN DELETE FROM \"VXL$LOB$CHUNK\" WHERE lob IN (" +
        eachColumn(lobColumns, "nullif(vxl_lob_id(OLD.%), vxl_lob_id(NEW.%))", ", ") + "); END;"
        "CREATE TRIGGER " + triggerName(table, "$I") + " BEFORE INSERT" + on +
        eachColumn(lobColumns, "vxl_lob_id(NEW.%) IS NOT NULL", " OR ") + refuse +
        "CREATE TRIGGER " + triggerName(table, "$B") + " BEFORE UPDATE OF " + names + on +
        "NOT vxl_lob_storing() AND (" +
        eachColumn(lobColumns,
                   "(vxl_lob_id(NEW.%) IS NOT NULL AND vxl_lob_id(NEW.%) IS NOT vxl_lob_id(OLD.%))",
                   " OR ") +
        ")" + refuse;
    return vxlEngine_run(call, work, sql);
}

int vxlLobChunks_before(VxlCall &call, VxlWork &work, const std::string &table)
{
    // Read without recording a failure: a session that may drop the table
    // but not read it still drops it, and leaves the chunks behind.
    dropping = Dropping{&work, {}};
    if (heldValues(call, work, table, dropping.values) != VXL_SUCCESS)
        dropping.values.clear();
    return VXL_SUCCESS;
}

int vxlLobChunks_after(VxlCall &call, VxlWork &work, const std::string &table)
{
    Dropping done = std::move(dropping);
    dropping = Dropping{};
    if (done.work != &work || done.values.empty())
        return VXL_SUCCESS;
    std::vector<int64_t> kept;
    if (!table.empty() && heldValues(call, work, table, kept) != VXL_SUCCESS)
        return VXL_SUCCESS; // unreadable now: keep every chunk rather than guess
    std::sort(kept.begin(), kept.end());
    VxlStatement drop(call, work, "DELETE FROM main.\"VXL$LOB$CHUNK\" WHERE lob = ?1");
    for (int64_t value : done.values) {
        if (std::binary_search(kept.begin(), kept.end(), value))
            continue;
        drop.bind(1, value);
        if (drop.run() != VXL_SUCCESS)
            return VXL_ERROR;
        drop.reset();
    }
    return VXL_SUCCESS;
}

int vxlLobChunks_registerFunctions(sqlite3 *db)
{
    const VxlSqlFunction pure[] = {{"vxl_lob_id", 1, lobId}};
    int status = vxlSqlFunction_registerPure(db, pure, 1);
    if (status != SQLITE_OK)
        return status;
    status = sqlite3_create_function(db, "vxl_lob_storing", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                     nullptr, lobStoring, nullptr, nullptr);
    return status == SQLITE_OK ? vxlLobWhole_register(db) : status;
}
