// vxlDictionary.cpp - the dictionary views as queries over the engine's
// record of the schema.
#include "vxlDictionary.h"

#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlSqlType.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t DB_TYPE_NUMBER = 2010;
constexpr uint32_t DB_TYPE_TIMESTAMP = 2012;      // the timestamps and intervals
constexpr uint32_t DB_TYPE_INTERVAL_YM = 2016;    //   up to here keep fractional digits as scale

std::string literal(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Objects of the schema the engine records, the library's own left out.
std::string ownedBy(const std::string &owner)
{
    return "vxl_dictionary('OWNER', s.name) = " + literal(owner) +
           " AND vxl_dictionary('NAME', s.name) NOT LIKE 'VXL$%'";
}

// The tables `scope` may see besides its own: none, every one ("1"), or a
// list of those granted to it.
std::string grantedTables(const VxlNameScope &scope)
{
    if (!scope.grants)
        return "0";
    if (vxlNames_reachesEverySchema(*scope.grants, scope.user, VxlNameUse::select))
        return "1";
    std::string names;
    for (const auto &[key, privileges] : scope.grants->objects) {
        const auto &[grantee, owner, object] = key;
        if (grantee == scope.user && privileges)
            names += (names.empty() ? "" : ", ") + literal(vxlNames_engineName(owner, object));
    }
    return names.empty() ? "0" : "s.name IN (" + names + ")";
}

// The Varenta type name of a declared type: the canonical text without its
// affinity word, and but for times and intervals without its sizes.
std::string typeName(const char *declared, const VxlColumnType &type)
{
    std::string text = declared;
    size_t blank = text.rfind(' ');
    if (blank == std::string::npos || strncasecmp(text.c_str() + blank + 1, "VXL", 3) != 0) {
        // A plain engine type (a table made from a query).
        return type.dbType == DB_TYPE_NUMBER ? "NUMBER"
               : type.typeCode == 101        ? "BINARY_DOUBLE"
                                             : "VARCHAR2";
    }
    text.resize(blank);
    if (strncasecmp(text.c_str(), "TIMESTAMP", 9) == 0 || strncasecmp(text.c_str(), "INTERVAL", 8) == 0)
        return text;
    size_t open = text.find('(');
    return open == std::string::npos ? text : text.substr(0, open);
}

// vxl_dictionary(field, text): OWNER and NAME of an engine object's name
// (null for a name of no schema); TYPE, LENGTH, PRECISION, SCALE and
// CHAR_LENGTH of a column's declared type (null where the type has none).
void dictionary(sqlite3_context *context, int, sqlite3_value **args)
{
    const char *field = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(args[1]));
    if (!field || !text) {
        sqlite3_result_null(context);
        return;
    }
    if (!std::strcmp(field, "OWNER") || !std::strcmp(field, "NAME")) {
        std::string owner, name;
        if (!vxlNames_split(text, owner, name)) {
            sqlite3_result_null(context);
            return;
        }
        const std::string &part = field[0] == 'O' ? owner : name;
        sqlite3_result_text(context, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
        return;
    }
    VxlColumnType type;
    if (!vxlSqlType_fromDeclared(text, type)) {
        sqlite3_result_null(context);
        return;
    }
    bool number = type.dbType == DB_TYPE_NUMBER;
    bool time = type.dbType >= DB_TYPE_TIMESTAMP && type.dbType <= DB_TYPE_INTERVAL_YM;
    if (!std::strcmp(field, "TYPE")) {
        std::string name = typeName(text, type);
        sqlite3_result_text(context, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    } else if (!std::strcmp(field, "LENGTH")) {
        sqlite3_result_int64(context, type.sizeInBytes);
    } else if (!std::strcmp(field, "CHAR_LENGTH")) {
        sqlite3_result_int64(context, type.sizeInChars);
    } else if (!std::strcmp(field, "PRECISION") && number && !type.numberStar && type.precision) {
        sqlite3_result_int64(context, type.precision);
    } else if (!std::strcmp(field, "SCALE") &&
               ((number && !type.numberStar && type.scale != -127) || time)) {
        sqlite3_result_int64(context, type.scale);
    } else {
        sqlite3_result_null(context);
    }
}

} // namespace

// The objects of the engine's record `scope` may see: its own, and those
// of other schemas granted to it (every one for an administrative user or
// one holding SELECT ANY); the library's own never.
static std::string visibleTo(const VxlNameScope &scope)
{
    return "vxl_dictionary('NAME', s.name) NOT LIKE 'VXL$%' AND (vxl_dictionary('OWNER', s.name) = " +
           literal(scope.user) + " OR " + grantedTables(scope) + ")";
}

bool vxlDictionary_view(const VxlNameScope &scope, const std::string &name, std::string &query)
{
    const std::string tables = "FROM main.sqlite_schema s WHERE s.type = 'table' AND ";
    const std::string tableColumns =
        "vxl_dictionary('NAME', s.name) AS TABLE_NAME, 'VALID' AS STATUS, 'N' AS TEMPORARY ";
    const std::string owner = "vxl_dictionary('OWNER', s.name) AS OWNER, ";
    const std::string objectColumns = "vxl_dictionary('NAME', s.name) AS OBJECT_NAME,"
                                      " upper(s.type) AS OBJECT_TYPE, 'VALID' AS STATUS"
                                      " FROM main.sqlite_schema s WHERE ";
    const std::string columnColumns =
        "vxl_dictionary('NAME', s.name) AS TABLE_NAME, c.name AS COLUMN_NAME,"
        " vxl_dictionary('TYPE', c.type) AS DATA_TYPE,"
        " vxl_dictionary('LENGTH', c.type) AS DATA_LENGTH,"
        " vxl_dictionary('PRECISION', c.type) AS DATA_PRECISION,"
        " vxl_dictionary('SCALE', c.type) AS DATA_SCALE,"
        " CASE WHEN c.\"notnull\" OR c.pk THEN 'N' ELSE 'Y' END AS NULLABLE,"
        " c.cid + 1 AS COLUMN_ID, c.dflt_value AS DATA_DEFAULT,"
        " vxl_dictionary('CHAR_LENGTH', c.type) AS CHAR_LENGTH"
        " FROM main.sqlite_schema s, pragma_table_info(s.name) c"
        " WHERE s.type IN ('table', 'view') AND ";
    if (name == "USER_TABLES") {
        query = "SELECT " + tableColumns + tables + ownedBy(scope.user);
    } else if (name == "ALL_TABLES") {
        query = "SELECT " + owner + tableColumns + tables + visibleTo(scope);
    } else if (name == "USER_OBJECTS") {
        query = "SELECT " + objectColumns + ownedBy(scope.user);
    } else if (name == "ALL_OBJECTS") {
        query = "SELECT " + owner + objectColumns + visibleTo(scope);
    } else if (name == "USER_TAB_COLUMNS") {
        query = "SELECT " + columnColumns + ownedBy(scope.user);
    } else if (name == "ALL_TAB_COLUMNS") {
        query = "SELECT " + owner + columnColumns + visibleTo(scope);
    } else {
        return false;
    }
    return true;
}

int vxlDictionary_register(VXLError *error, VxlWork &work)
{
    if (sqlite3_create_function(work.db, "vxl_dictionary", 2,
                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                dictionary, nullptr, nullptr) != SQLITE_OK)
        return vxlEngine_error(error, work.db);
    return VXL_SUCCESS;
}
