// vxlLobChunkTriggers.cpp - the triggers that keep a table's LOB chunks
// with their rows, and the SQL functions they use.
#include "vxlLobChunks.h"

#include "vxlEngine.h"
#include "vxlSqlTextFunctions.h"
#include "vxlTranslate.h"

#include <sqlite3.h>

namespace {

thread_local int storing = 0;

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

int vxlLobChunks_registerFunctions(sqlite3 *db)
{
    const VxlSqlFunction pure[] = {{"vxl_lob_id", 1, lobId}};
    int status = vxlSqlFunction_registerPure(db, pure, 1);
    if (status != SQLITE_OK)
        return status;
    return sqlite3_create_function(db, "vxl_lob_storing", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                   nullptr, lobStoring, nullptr, nullptr);
}
