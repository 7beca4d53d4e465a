// vxlStoreTriggers.cpp - the triggers and functions that store NUMBER(p,s)
// values at their scale and CHAR(n) values at their length.
#include "vxlStoreTriggers.h"

#include "vxlEngine.h"
#include "vxlLobChunks.h"
#include "vxlNumber.h"
#include "vxlSqlTextFunctions.h"
#include "vxlSqlType.h"
#include "vxlStmtRowid.h"
#include "vxlStmtValueText.h"
#include "vxlTranslate.h"
#include "vxlTranslateTime.h"

#include <sqlite3.h>

#include <string_view>
#include <vector>

namespace {

std::string_view textOf(sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    return {reinterpret_cast<const char *>(text),
            text ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0};
}

void resultText(sqlite3_context *context, const std::string &text)
{
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void storeNumber(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlDecimal value;
    int type = sqlite3_value_type(args[0]);
    if (type == SQLITE_INTEGER && sqlite3_value_int(args[1]) >= 0) {
        sqlite3_result_value(context, args[0]); // whole already, no text made
        return;
    }
    std::string_view text = textOf(args[0]);
    if (type == SQLITE_NULL || type == SQLITE_BLOB ||
        vxlDecimal_parse(text.data(), text.size(), &value) != VxlNumberStatus::ok) {
        sqlite3_result_value(context, args[0]); // the column's check refuses it
        return;
    }
    VxlDecimal result = vxlSqlNumber_rounded(value, sqlite3_value_int(args[1]), false);
    char formatted[VXL_NUMBER_TEXT_MAX];
    resultText(context, std::string(formatted, vxlDecimal_format(&result, formatted)));
}

void storeChar(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, args[0]);
        return;
    }
    std::string text(textOf(args[0]));
    size_t length = static_cast<size_t>(sqlite3_value_int(args[1]));
    size_t have = text.size();
    if (sqlite3_value_int(args[2])) {
        have = 0;
        for (char c : text)
            have += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }
    if (have < length)
        text.append(length - have, ' ');
    resultText(context, text);
}

// A column the triggers store, and the stored form it takes.
// `when` tells cheaply (the engine's own functions) whether a value may
// differ from its stored form, which a row's insert then checks with the
// function: a whole number never needs rounding to places >= 0, a CHAR
// value as long as its column no padding.
struct Stored {
    std::string name;
    std::string form; // vxl_store_...(%, ...) with % for the value
    std::string when; // the same
    // How the value and its stored form compare: a CHAR column compares
    // with trailing blanks ignored, which would take a value short of its
    // length for its padded form.
    std::string collation;
};

std::string formOf(const std::string &form, const std::string &value)
{
    std::string text;
    for (char c : form)
        text += c == '%' ? value : std::string(1, c);
    return text;
}

// Drops the table's store triggers (none is fine).
int dropTriggers(VxlCall &call, VxlWork &work, const std::string &table)
{
    std::string sql;
    for (const char *suffix : {"$I", "$U"})
        sql += "DROP TRIGGER IF EXISTS " + vxlTranslate_quoted("VXL$STORE$" + table + suffix) + ";";
    if (vxlEngine_run(call, work, sql) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlLobChunks_dropTriggers(call, work, table);
}

// Makes the table's store triggers from its columns.
int createTriggers(VxlCall &call, VxlWork &work, const std::string &table)
{
    std::vector<Stored> columns;
    std::vector<std::string> lobColumns; // CLOB, NCLOB and BLOB
    {
        VxlStatement info(call, work, "SELECT name, type FROM pragma_table_info(?1)");
        info.bind(1, table);
        while (info.row()) {
            VxlColumnType type;
            if (!vxlSqlType_fromDeclared(info.text(1), type))
                continue;
            std::string length = std::to_string(type.length);
            // Not for scale 0 (NUMBER(p), INTEGER): a trigger runs for
            // every row, which would make inserts into the everyday
            // integer key several times slower; the translation rounds
            // the values it gives such columns instead.
            if (type.dbType == 2010 && type.form == VxlStoredForm::number && !type.numberStar &&
                type.scale != -127 && type.scale != 0)
                columns.push_back({info.text(0), "vxl_store_number(%, " + std::to_string(type.scale) + ")",
                                   type.scale > 0 ? "% GLOB '*[.eE]*'" : "% IS NOT NULL", ""});
            else if (type.dbType == 2003 || type.dbType == 2004)
                columns.push_back({info.text(0),
                                   "vxl_store_char(%, " + length + ", " + (type.charSemantics ? "1" : "0") + ")",
                                   (type.charSemantics ? "length(%) < " : "length(CAST(% AS BLOB)) < ") + length,
                                   " COLLATE BINARY"});
            else if (type.form == VxlStoredForm::json) // JSON given as text or a number
                columns.push_back({info.text(0), "vxl_store_json(%)",
                                   "typeof(%) IN ('text', 'integer', 'real')", ""});
            else if (type.dbType == 2006 || type.dbType == 2025) // RAW given as hex text
                columns.push_back({info.text(0), "vxl_store_raw(%)", "typeof(%) = 'text'", ""});
            else if (std::string form, when; vxlTranslateTime_storeForm(type, form, when))
                columns.push_back({info.text(0), form, when, ""});
            else if (type.dbType >= 2017 && type.dbType <= 2019)
                lobColumns.push_back(info.text(0));
        }
        if (info.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (vxlLobChunks_createTriggers(call, work, table, lobColumns) != VXL_SUCCESS)
        return VXL_ERROR;
    if (columns.empty())
        return VXL_SUCCESS;
    std::string when, set, names;
    for (const Stored &column : columns) {
        std::string name = vxlTranslate_quoted(column.name), value = "NEW." + name;
        when += (when.empty() ? "(" : " OR (") + formOf(column.when, value) + " AND " + value +
                " IS NOT " + formOf(column.form, value) + column.collation + ")";
        set += (set.empty() ? "" : ", ") + name + " = " + formOf(column.form, name);
        names += (names.empty() ? "" : ", ") + name;
    }
    std::string body = " FOR EACH ROW WHEN " + when + " BEGIN UPDATE " + vxlTranslate_quoted(table) + " SET " +
                       set + " WHERE rowid = NEW.rowid; END;";
    std::string sql = "CREATE TRIGGER " + vxlTranslate_quoted("VXL$STORE$" + table + "$I") + " AFTER INSERT ON " +
                      vxlTranslate_quoted(table) + body + "CREATE TRIGGER " + vxlTranslate_quoted("VXL$STORE$" + table + "$U") +
                      " AFTER UPDATE OF " + names + " ON " + vxlTranslate_quoted(table) + body;
    return vxlEngine_run(call, work, sql);
}

} // namespace

int vxlStoreTriggers_before(VxlCall &call, VxlWork &work, const VxlTranslation &translation,
                            bool alter)
{
    if (!translation.droppedTable.empty())
        return vxlLobChunks_before(call, work, translation.droppedTable);
    if (!alter || translation.storeTable.empty())
        return VXL_SUCCESS;
    if (vxlLobChunks_before(call, work, translation.storeTable) != VXL_SUCCESS)
        return VXL_ERROR;
    return dropTriggers(call, work, translation.storeTable);
}

int vxlStoreTriggers_after(VxlCall &call, VxlWork &work, const VxlTranslation &translation)
{
    if (!translation.droppedTable.empty())
        return vxlLobChunks_after(call, work, "");
    if (!translation.copiedTable.empty())
        return vxlLobChunks_ownCopies(call, work, translation.copiedTable);
    if (translation.storeTable.empty())
        return VXL_SUCCESS;
    const std::string &table =
        translation.renamedTo.empty() ? translation.storeTable : translation.renamedTo;
    if (vxlLobChunks_after(call, work, table) != VXL_SUCCESS)
        return VXL_ERROR;
    return createTriggers(call, work, table);
}

int vxlStoreFunctions_register(sqlite3 *db)
{
    const VxlSqlFunction functions[] = {{"vxl_store_number", 2, storeNumber},
                                        {"vxl_store_char", 3, storeChar},
                                        {"vxl_store_raw", 1, vxlValueText_storeRaw},
                                        {"vxl_rowid_row", 1, vxlStmtRowid_rowOf}};
    int status = vxlSqlFunction_registerPure(db, functions, sizeof functions / sizeof functions[0]);
    return status == SQLITE_OK ? vxlLobChunks_registerFunctions(db) : status;
}
