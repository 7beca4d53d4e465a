// vxlEngineError.cpp - the table of engine failures and the database
// errors they become.
#include "vxlEngineError.h"

#include "vxlDbErrors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// True for a DELETE statement (its first word).
bool isDelete(std::string_view sql)
{
    // The scan needs no terminator, since the length is tested before each read. For "  DELETE
    // FROM t", `at` stops at 2 and byte 8 is a space, so it matches; "deleted" fails on the letter
    // after the six.
    size_t at = 0;
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
        at++;
    return sql.size() - at >= 6 && strncasecmp(sql.data() + at, "delete", 6) == 0 &&
           (sql.size() - at == 6 || !std::isalnum(static_cast<unsigned char>(sql[at + 6])));
}

// The text after `prefix` when the message starts with it.
bool after(const char *message, const char *prefix, std::string &rest)
{
    // On a mismatch `rest` keeps what it held, so a caller can try one prefix after another with
    // the same string and read it only after a match.
    size_t length = std::strlen(prefix);
    if (std::strncmp(message, prefix, length) != 0)
        return false;
    rest = message + length;
    return true;
}

// "near "X": syntax error" gives X.
bool syntaxError(const char *message, std::string &token)
{
    const char *end = std::strstr(message, "\": syntax error");
    if (std::strncmp(message, "near \"", 6) != 0 || !end)
        return false;
    // The token runs from just past the opening quote to the closing one: near "FORM": syntax
    // error gives FORM.
    token.assign(message + 6, end);
    return true;
}

// A failure the library raised itself inside the engine (an SQL function,
// a raised error) already carries its number: "ZKV-nnnnn: text".
bool ownError(const char *message, int32_t &code, std::string &text)
{
    if (std::strncmp(message, "ZKV-", 4) != 0)
        return false;
    // A message that ends early fails here, because its terminator is no digit; past this loop,
    // reading from byte 9 stays within the string.
    for (int i = 4; i < 9; i++)
        if (!std::isdigit(static_cast<unsigned char>(message[i])))
            return false;
    if (std::strncmp(message + 9, ": ", 2) != 0)
        return false;
    // Base 10 is given so that leading zeros don't make the number octal: "ZKV-00942: text" yields
    // 942, and the text starts at byte 11.
    code = static_cast<int32_t>(std::strtol(message + 4, nullptr, 10));
    text = message + 11;
    // Zero is no error number, so such a message goes on to the other rules of map().
    return code != 0;
}

// "table T has 2 columns but 3 values were supplied", "3 values for 2
// columns": too many or too few values.
bool valueCount(const char *message, bool &tooMany)
{
    long columns = 0, values = 0;
    const char *has = std::strstr(message, " has ");
    // A result of 2 means that both numbers were read. "table T has 2 columns but 3 values were
    // supplied" sets `tooMany`, as 3 > 2.
    if (std::strncmp(message, "table ", 6) == 0 && has &&
        std::sscanf(has, " has %ld columns but %ld values were supplied", &columns, &values) == 2) {
        tooMany = values > columns;
        return true;
    }
    // This wording names the values first, hence the swapped arguments: "2 values for 3 columns"
    // leaves `tooMany` false.
    if (std::sscanf(message, "%ld values for %ld columns", &values, &columns) == 2) {
        tooMany = values > columns;
        return true;
    }
    return false;
}

// Maps a failure with the engine's message to a database error in `record`.
// `firstWord` tells a syntax error at the statement's first word (not a
// statement at all) from one further on.
void map(VxlErrorRecord &record, int extended, const char *message, bool deleting,
         bool firstWord)
{
    std::string rest;
    int32_t code = 0;
    bool tooMany = false;
    // Constraint kinds must be told apart by the extended code, before the mask below reduces them
    // all to the one primary code SQLITE_CONSTRAINT.
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        // The result is ignored on purpose of the number: should the wording differ, `rest` stays
        // empty and the failure is still recorded as a unique violation.
        after(message, "UNIQUE constraint failed: ", rest);
        vxlError_record(record, VXL_ERR_UNIQUE, rest.c_str());
        return;
    case SQLITE_CONSTRAINT_NOTNULL:
        after(message, "NOT NULL constraint failed: ", rest);
        vxlError_record(record, VXL_ERR_CANNOT_INSERT_NULL, rest.c_str());
        return;
    case SQLITE_CONSTRAINT_CHECK:
        after(message, "CHECK constraint failed: ", rest);
        vxlError_record(record, VXL_ERR_CHECK_CONSTRAINT, rest.c_str());
        return;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        // The engine does not say which end of the key failed: a delete can
        // only leave children behind; inserts and updates lose parents.
        if (deleting)
            vxlError_record(record, VXL_ERR_CHILD_RECORD_FOUND);
        else
            vxlError_record(record, VXL_ERR_PARENT_KEY_NOT_FOUND);
        return;
    default:
        break;
    }
    // Tried before the primary codes, since a raised error can arrive under a code that the switch
    // below would turn into the general engine error, losing the number it carries.
    if (ownError(message, code, rest)) {
        vxlError_record(record, code, "%s", rest.c_str());
        return;
    }
    // The low byte of an extended code is its primary code, so variants share a case:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    switch (extended & 0xff) {
    case SQLITE_AUTH:
        vxlError_record(record, VXL_ERR_INSUFFICIENT_PRIVILEGES);
        return;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        vxlError_record(record, VXL_ERR_RESOURCE_BUSY);
        return;
    case SQLITE_READONLY:
        vxlError_record(record, VXL_ERR_READ_ONLY_DATABASE);
        return;
    case SQLITE_NOMEM:
        vxlError_record(record, VXL_ERR_OUT_OF_MEMORY);
        return;
    case SQLITE_INTERRUPT:
        vxlError_record(record, VXL_ERR_CANCELLED);
        return;
    case SQLITE_MISMATCH:
        vxlError_record(record, VXL_ERR_INCONSISTENT_TYPES);
        return;
    // SQLITE_ERROR covers many different conditions, so only the message can tell them apart; the
    // chain after the switch does that, and its first match wins.
    case SQLITE_ERROR:
        break;
    default:
        vxlError_record(record, VXL_ERR_ENGINE, extended, message);
        return;
    }
    if (syntaxError(message, rest)) {
        if (firstWord)
            vxlError_record(record, VXL_ERR_INVALID_SQL);
        else
            vxlError_record(record, VXL_ERR_SQL_SYNTAX, rest.c_str());
    } else if (std::strcmp(message, "incomplete input") == 0) {
        vxlError_record(record, VXL_ERR_UNEXPECTED_END);
    } else if (after(message, "unrecognized token: ", rest)) {
        // One pair of quotes around the token is dropped. The size test keeps a lone quote whole,
        // as it would otherwise count as both the front and the back.
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
            rest = rest.substr(1, rest.size() - 2);
        vxlError_record(record, VXL_ERR_INVALID_CHARACTER, rest.c_str());
    } else if (after(message, "no such table: ", rest) || after(message, "no such view: ", rest)) {
        vxlError_record(record, VXL_ERR_NO_SUCH_TABLE, rest.c_str());
    } else if (after(message, "no such column: ", rest) ||
               after(message, "no such function: ", rest)) {
        vxlError_record(record, VXL_ERR_NO_SUCH_COLUMN, rest.c_str());
    } else if (after(message, "ambiguous column name: ", rest)) {
        vxlError_record(record, VXL_ERR_AMBIGUOUS_COLUMN, rest.c_str());
    } else if (after(message, "duplicate column name: ", rest)) {
        vxlError_record(record, VXL_ERR_DUPLICATE_COLUMN, rest.c_str());
    } else if (after(message, "wrong number of arguments to function ", rest)) {
        vxlError_record(record, VXL_ERR_INVALID_ARGUMENT_COUNT, rest.c_str());
    } else if (after(message, "no such index: ", rest)) {
        vxlError_record(record, VXL_ERR_NO_SUCH_INDEX, rest.c_str());
    } else if (after(message, "no such trigger: ", rest)) {
        vxlError_record(record, VXL_ERR_NO_SUCH_TRIGGER, rest.c_str());
    } else if (after(message, "no such savepoint: ", rest)) {
        vxlError_record(record, VXL_ERR_NO_SUCH_SAVEPOINT, rest.c_str());
    } else if (std::strcmp(message, "integer overflow") == 0) {
        vxlError_record(record, VXL_ERR_NUMERIC_OVERFLOW);
    } else if (valueCount(message, tooMany)) {
        if (tooMany)
            vxlError_record(record, VXL_ERR_TOO_MANY_VALUES);
        else
            vxlError_record(record, VXL_ERR_NOT_ENOUGH_VALUES);
    } else if (after(message, "not authorized", rest)) {
        vxlError_record(record, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    } else if (after(message, "there is already another table or index with this name: ", rest)) {
        vxlError_record(record, VXL_ERR_NAME_IN_USE, rest.c_str());
    } else if (std::strstr(message, " already exists")) {
        // "table T already exists", "index I already exists", ...
        const char *name = std::strchr(message, ' ');
        // The name lies between the first space and the phrase: "table T already exists" gives T,
        // whatever kind of object the message starts with.
        std::string object(name + 1, std::strstr(message, " already exists"));
        if (object.size() >= 2 && object.front() == '"' && object.back() == '"')
            object = object.substr(1, object.size() - 2); // a name of a schema ("SCOTT.T")
        vxlError_record(record, VXL_ERR_NAME_IN_USE, object.c_str());
    } else if (after(message, "cannot modify ", rest) && rest.find(" because it is a view") !=
                                                             std::string::npos) {
        // Cuts the reason off the end, leaving the view's name: "V because it is a view" becomes
        // V.
        rest.resize(rest.find(" because it is a view"));
        vxlError_record(record, VXL_ERR_VIEW_NOT_UPDATABLE, rest.c_str());
    } else {
        // Wording that no rule knows keeps the engine's extended code and message in the error, so
        // nothing of the cause is lost.
        vxlError_record(record, VXL_ERR_ENGINE, extended, message);
    }
}

// Where the engine gives no position for an unknown name: the first place
// the name (or, for a qualified one, its last part) stands as a word.
int locate(std::string_view statement, std::string name)
{
    // The statement may spell a qualified name differently, with spaces or without its schema, so
    // only the part after the last dot is searched for.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(dot + 1);
    // An empty name would match at the first position tried, so it is reported as not found.
    if (name.empty())
        return -1;
    auto isWordByte = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    };
    // Case is ignored, and the bytes on both sides must not belong to a word. Looking for "id" in
    // "SELECT paid, id" passes over byte 9, inside "paid", and returns 13. A name longer than the
    // statement never enters the loop.
    for (size_t at = 0; at + name.size() <= statement.size(); at++) {
        if (strncasecmp(statement.data() + at, name.c_str(), name.size()) == 0 &&
            (at == 0 || !isWordByte(statement[at - 1])) &&
            (at + name.size() == statement.size() || !isWordByte(statement[at + name.size()])))
            return static_cast<int>(at);
    }
    return -1;
}

} // namespace

int32_t vxlEngine_recordFailure(VXLError *error, sqlite3 *db, std::string_view sql, size_t start)
{
    VxlErrorRecord record;
    // SQLite leaves no connection at all when it can't allocate one, so there is no message to
    // read and the failure is taken as lack of memory.
    if (!db) {
        vxlError_record(record, VXL_ERR_OUT_OF_MEMORY);
    } else {
        // substr() throws when it starts past the end, so `start` is held to the length of the
        // text; the result is then an empty statement.
        std::string_view statement = sql.substr(std::min(start, sql.size()));
        size_t firstWord = 0;
        while (firstWord < statement.size() &&
               std::isspace(static_cast<unsigned char>(statement[firstWord])))
            firstWord++;
        // The text belongs to the connection and lasts only until a later engine call replaces it,
        // so it is mapped before anything else runs there.
        const char *message = sqlite3_errmsg(db);
        // Without a statement there is nothing to point into; -1 is also the engine's own answer
        // when it knows no position.
        int offset = statement.empty() ? -1 : sqlite3_error_offset(db);
        std::string name;
        if (offset < 0 && !statement.empty() &&
            (after(message, "no such table: ", name) || after(message, "no such column: ", name) ||
             after(message, "no such function: ", name)))
            offset = locate(statement, name);
        map(record, sqlite3_extended_errcode(db), message, isDelete(statement),
            offset >= 0 && static_cast<size_t>(offset) <= firstWord);
        // The engine counts from the statement, the record from the start of the caller's whole
        // text: a statement at byte 10 blamed at its byte 4 gives 14.
        if (offset >= 0)
            record.offset = static_cast<uint32_t>(start + static_cast<size_t>(offset));
    }
    // The new record replaces the handle's old one whole. Without a live handle the caller still
    // gets the number.
    if (VXLError *self = vxlHandle_as<VXLError>(error))
        self->errors = record;
    return record.code;
}
