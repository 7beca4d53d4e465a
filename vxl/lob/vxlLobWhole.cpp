// vxlLobWhole.cpp - vxl_lob_text(v) and vxl_lob_bytes(v): a LOB column's
// value as SQL's functions and operators must see it. The translator
// reads LOB columns through them in expressions, and in the select lists
// of everything but a plain query (vxlTranslate.h), so that a value kept
// in chunks is read whole rather than compared, cut or copied as the
// header its row holds. Any other value passes as it is, except that a
// CLOB kept as the engine's blob (a locator write changed its size) reads
// as the text it is.
//
// A table made by CREATE TABLE ... AS SELECT * copies the headers of the
// query's rows as they are (no function stands between), so its values in
// chunks are read whole into its rows after it is made.
#include "vxlLobChunks.h"

#include "vxlEngine.h"
#include "vxlTranslate.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The value a header stands for, read from its chunks on the statement's
// own connection; false (with the engine's message set) when that fails.
bool readWhole(sqlite3_context *context, const VxlLobHeader &header, std::string &out)
{
    sqlite3 *db = sqlite3_context_db_handle(context);
    sqlite3_stmt *chunks = nullptr;
    int status = sqlite3_prepare_v2(
        db, "SELECT data FROM main.\"VXL$LOB$CHUNK\" WHERE lob = ?1 ORDER BY seq", -1, &chunks,
        nullptr);
    if (status == SQLITE_OK) {
        sqlite3_bind_int64(chunks, 1, header.id);
        out.reserve(static_cast<size_t>(header.bytes));
        while ((status = sqlite3_step(chunks)) == SQLITE_ROW)
            out.append(static_cast<const char *>(sqlite3_column_blob(chunks, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(chunks, 0)));
    }
    sqlite3_finalize(chunks);
    if (status == SQLITE_DONE && out.size() == header.bytes)
        return true;
    if (status == SQLITE_DONE)
        sqlite3_result_error(context, "the chunks of a LOB value are incomplete", -1);
    else
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
    return false;
}

void whole(sqlite3_context *context, sqlite3_value *value, bool character)
{
    if (sqlite3_value_type(value) != SQLITE_BLOB) {
        sqlite3_result_value(context, value);
        return;
    }
    const void *data = sqlite3_value_blob(value);
    int size = sqlite3_value_bytes(value);
    VxlLobHeader header;
    if (!vxlLobChunks_parse(data, static_cast<size_t>(size), header)) {
        if (character)
            sqlite3_result_text(context, static_cast<const char *>(data), size, SQLITE_TRANSIENT);
        else
            sqlite3_result_value(context, value);
        return;
    }
    std::string read;
    if (!readWhole(context, header, read))
        return;
    if (read.size() > static_cast<size_t>(sqlite3_limit(sqlite3_context_db_handle(context),
                                                        SQLITE_LIMIT_LENGTH, -1))) {
        sqlite3_result_error_toobig(context);
        return;
    }
    auto length = static_cast<sqlite3_uint64>(read.size());
    char *copy = static_cast<char *>(sqlite3_malloc64(length ? length : 1));
    if (!copy) {
        sqlite3_result_error_nomem(context);
        return;
    }
    read.copy(copy, read.size());
    if (character)
        sqlite3_result_text64(context, copy, length, sqlite3_free, SQLITE_UTF8);
    else
        sqlite3_result_blob64(context, copy, length, sqlite3_free);
}

void lobText(sqlite3_context *context, int, sqlite3_value **args)
{
    whole(context, args[0], true);
}

void lobBytes(sqlite3_context *context, int, sqlite3_value **args)
{
    whole(context, args[0], false);
}

// The engine's rule of text affinity for a declared type.
bool textAffinity(std::string type)
{
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto has = [&](const char *word) { return type.find(word) != std::string::npos; };
    return !has("INT") && (has("CHAR") || has("CLOB") || has("TEXT"));
}

} // namespace

int vxlLobChunks_ownCopies(VxlCall &call, VxlWork &work, const std::string &table)
{
    std::string set, where;
    {
        VxlStatement info(call, work, "SELECT name, type FROM pragma_table_info(?1)");
        info.bind(1, table);
        while (info.row()) {
            std::string name = vxlTranslate_quoted(info.text(0));
            std::string header = "vxl_lob_id(" + name + ") IS NOT NULL";
            set += (set.empty() ? "" : ", ") + name + " = CASE WHEN " + header + " THEN " +
                   (textAffinity(info.text(1)) ? "vxl_lob_text(" : "vxl_lob_bytes(") + name +
                   ") ELSE " + name + " END";
            where += (where.empty() ? "" : " OR ") + header;
        }
        if (info.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (set.empty())
        return VXL_SUCCESS;
    return vxlEngine_run(call, work,
                         "UPDATE " + vxlTranslate_quoted(table) + " SET " + set + " WHERE " + where);
}

int vxlLobWhole_register(sqlite3 *db)
{
    // Not deterministic: the same header reads what its chunks hold now.
    int status = sqlite3_create_function(db, "vxl_lob_text", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                         nullptr, lobText, nullptr, nullptr);
    if (status != SQLITE_OK)
        return status;
    return sqlite3_create_function(db, "vxl_lob_bytes", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                                   lobBytes, nullptr, nullptr);
}
