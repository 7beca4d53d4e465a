// vxlCatalogGuard.cpp - what session SQL may not do: reach the catalog's
// tables by any route, put anything over their names, attach files, load
// extensions, or change how the database keeps its data safe.
#include "vxlCatalog.h"

#include "vxlNames.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Every name that starts with vxl_ belongs to the catalog, whoever made it.
bool catalogName(const char *name)
{
    return name && strncasecmp(name, "vxl_", 4) == 0;
}

// The next token of SQL text from `at`: a word, a quoted name (unquoted),
// or a single other character; comments and white space are skipped.
// Empty at the end.
std::string nextToken(std::string_view sql, size_t &at)
{
    for (;;) {
        while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
            at++;
        if (sql.compare(at, 2, "--") == 0) {
            size_t end = sql.find('\n', at);
            at = end == std::string_view::npos ? sql.size() : end;
        } else if (sql.compare(at, 2, "/*") == 0) {
            size_t end = sql.find("*/", at + 2);
            at = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    if (at >= sql.size())
        return {};
    char c = sql[at];
    char close = c == '"' ? '"' : c == '`' ? '`' : c == '[' ? ']' : 0;
    if (close) {
        size_t end = sql.find(close, at + 1);
        if (end == std::string_view::npos)
            end = sql.size();
        std::string name(sql.substr(at + 1, end - at - 1));
        at = end + 1;
        return name;
    }
    size_t start = at;
    while (at < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[at])) ||
                               sql[at] == '_' || sql[at] == '$'))
        at++;
    if (at == start)
        at++;
    return std::string(sql.substr(start, at - start));
}

// What the authorizer never sees: the new name of ALTER TABLE ... RENAME
// TO, and VACUUM, which rewrites the whole database under every other
// session (and with INTO writes a file of the caller's choosing).
bool refusedText(std::string_view sql)
{
    size_t at = 0;
    std::string first = nextToken(sql, at);
    if (strcasecmp(first.c_str(), "vacuum") == 0)
        return true;
    if (strcasecmp(first.c_str(), "alter") != 0)
        return false;
    for (std::string token = nextToken(sql, at); !token.empty(); token = nextToken(sql, at)) {
        if (strcasecmp(token.c_str(), "rename") != 0)
            continue;
        if (strcasecmp(nextToken(sql, at).c_str(), "to") != 0)
            return false; // a column is renamed
        return catalogName(nextToken(sql, at).c_str());
    }
    return false;
}

// Pragmas a session may read but never set: they would switch off what
// keeps the data safe and shared (the log, syncing, other sessions'
// access) or make the schema writable.
bool guardedPragma(const char *name)
{
    for (const char *guarded : {"journal_mode", "synchronous", "locking_mode", "writable_schema",
                                "temp_store_directory", "data_store_directory", "mmap_size"})
        if (strcasecmp(name, guarded) == 0)
            return true;
    return false;
}

int guard(int action, const char *third, const char *fourth)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        // A pragma's argument may name a table (table_info(vxl_user) ...).
        if (catalogName(fourth) || (fourth && guardedPragma(third)))
            return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return fourth && strcasecmp(fourth, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ALTER_TABLE:
        // Third: the schema; fourth: the table (the new name of a rename is
        // checked in the text).
        return catalogName(fourth) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
        // Third: the index or trigger; fourth: its table.
        return catalogName(third) || catalogName(fourth) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        // Every other action names the object it creates, reads, changes
        // or drops in its third argument (a table, view or virtual table;
        // the fourth is a column or a module).
        return catalogName(third) ? SQLITE_DENY : SQLITE_OK;
    }
}

// The catalog's guard first, then the rights of schemas (vxlNames.h).
int authorize(void *work, int action, const char *third, const char *fourth, const char *,
              const char *via)
{
    int verdict = guard(action, third, fourth);
    if (verdict != SQLITE_OK)
        return verdict;
    return vxlNames_authorize(*static_cast<VxlWork *>(work), action, third, fourth, via);
}

} // namespace

void vxlCatalog_protect(VxlWork &work)
{
    sqlite3_set_authorizer(work.db, authorize, &work);
    work.refuses = refusedText;
}
