// vxlAlterModify.cpp - a table made anew with modified columns.
#include "vxlAlterModify.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlSessionCore.h"
#include "vxlStmtDdl.h"
#include "vxlStoreTriggers.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

using Kind = VxlSqlTokenKind;

// A column of CREATE TABLE as the engine keeps it, in parts: its name, its
// type (the declared type with the library's NOT NULL, COLLATE and CHECK
// (vxl_...) that go with it), DEFAULT, NULL or NOT NULL, and the rest.
struct ColumnParts {
    std::string name;
    std::string type;
    std::string defaultValue; // the expression after DEFAULT
    int nullability = 0;      // 0 not said, 1 NULL, 2 NOT NULL
    std::string rest;
};

std::string folded(std::string_view name)
{
    if (!name.empty() && name.front() == '"')
        return std::string(name.substr(1, name.size() - 2));
    std::string upper(name);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

ColumnParts split(std::string_view text)
{
    std::vector<VxlSqlToken> all = vxlTranslate_tokens(text), t;
    for (const VxlSqlToken &token : all)
        if (token.kind != Kind::space && token.kind != Kind::comment)
            t.push_back(token);
    auto at = [&](size_t i) {
        return i < t.size() ? text.substr(t[i].start, t[i].end - t[i].start) : std::string_view();
    };
    auto is = [&](size_t i, const char *word) {
        std::string_view w = at(i);
        return w.size() == std::strlen(word) && strncasecmp(w.data(), word, w.size()) == 0;
    };
    // The end of the parenthesized group that starts at i.
    auto closing = [&](size_t i) {
        for (int depth = 0; i < t.size(); i++) {
            if (at(i) == "(")
                depth++;
            else if (at(i) == ")" && --depth == 0)
                return i;
        }
        return t.size() - 1;
    };
    auto piece = [&](size_t from, size_t to) { // tokens from..to as written
        return std::string(text.substr(t[from].start, t[to].end - t[from].start));
    };
    ColumnParts parts;
    if (t.empty())
        return parts;
    parts.name = std::string(at(0));
    size_t i = 1;
    if (i < t.size() && t[i].kind == Kind::string) {
        size_t end = i;
        for (size_t j = i + 1; j < t.size();) {
            if (is(j, "COLLATE") && j + 1 < t.size()) {
                end = j = j + 1;
            } else if (is(j, "CHECK") && at(j + 1) == "(" && at(j + 2).size() > 4 &&
                       strncasecmp(at(j + 2).data(), "vxl_", 4) == 0) {
                end = j = closing(j + 1);
            } else {
                break;
            }
            j++;
        }
        parts.type = piece(i, end);
        i = end + 1;
    }
    for (; i < t.size(); i++) {
        if (is(i, "NOT") && is(i + 1, "NULL")) {
            parts.nullability = 2;
            i++;
        } else if (is(i, "NULL")) {
            parts.nullability = 1;
        } else if (is(i, "DEFAULT") && i + 1 < t.size()) {
            size_t end = i + 1;
            if (at(end) == "(")
                end = closing(end);
            else if ((at(end) == "-" || at(end) == "+") && end + 1 < t.size())
                end++;
            parts.defaultValue = piece(i + 1, end);
            i = end;
        } else if (is(i, "CHECK") && at(i + 1) == "(") {
            size_t end = closing(i + 1);
            parts.rest.append(1, ' ').append(piece(i, end));
            i = end;
        } else {
            parts.rest.append(1, ' ').append(at(i));
        }
    }
    return parts;
}

std::string joined(const ColumnParts &parts)
{
    std::string text = parts.name;
    if (!parts.type.empty())
        text += " " + parts.type;
    text += parts.rest;
    if (!parts.defaultValue.empty())
        text += " DEFAULT " + parts.defaultValue;
    if (parts.nullability == 2)
        text += " NOT NULL";
    return text;
}

// The items of CREATE TABLE name (items) tail, and where they are.
bool columnsOf(std::string_view create, std::vector<std::string> &items, size_t &open, size_t &close)
{
    std::vector<VxlSqlToken> t = vxlTranslate_tokens(create);
    int depth = 0;
    size_t itemStart = 0;
    open = close = std::string::npos;
    for (const VxlSqlToken &token : t) {
        std::string_view s = create.substr(token.start, token.end - token.start);
        if (token.kind != Kind::symbol)
            continue;
        if (s == "(" && depth++ == 0) {
            open = token.start;
            itemStart = token.end;
        } else if (s == ")" && --depth == 0) {
            close = token.start;
            items.emplace_back(create.substr(itemStart, token.start - itemStart));
            return true;
        } else if (s == "," && depth == 1) {
            items.emplace_back(create.substr(itemStart, token.start - itemStart));
            itemStart = token.end;
        }
    }
    return false;
}

// Runs the library's statements of the change, in turn.
int runAll(VxlCall &call, VxlWork &work, const std::vector<std::string> &statements)
{
    for (const std::string &sql : statements) {
        VxlStatement statement(call, work, sql);
        if (statement.run() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

int rebuild(VxlCall &call, VxlWork &work, const VxlTranslation &translation)
{
    const std::string &table = translation.storeTable;
    std::string create;
    std::vector<std::string> dependents; // indexes and triggers, made again afterwards
    std::vector<std::string> columns;
    bool rowidAlias = false;
    {
        VxlStatement read(call, work,
                          "SELECT type, sql FROM main.sqlite_schema WHERE tbl_name = ?1 AND sql IS"
                          " NOT NULL AND type IN ('table', 'index', 'trigger')");
        read.bind(1, table);
        while (read.row())
            (std::string_view(read.text(0)) == "table" ? create : dependents.emplace_back()) =
                read.text(1);
        if (read.status() != VXL_SUCCESS)
            return VXL_ERROR;
        VxlStatement info(call, work, "SELECT name, type, pk FROM pragma_table_info(?1)");
        info.bind(1, table);
        int keys = 0;
        bool integerKey = false;
        while (info.row()) {
            columns.push_back(vxlTranslate_quoted(info.text(0)));
            if (info.integer(2)) {
                keys++;
                integerKey = strcasecmp(info.text(1), "INTEGER") == 0;
            }
        }
        if (info.status() != VXL_SUCCESS)
            return VXL_ERROR;
        rowidAlias = keys == 1 && integerKey; // its key is the row id already
    }
    std::vector<std::string> items;
    size_t open = 0, close = 0;
    if (create.empty() || !columnsOf(create, items, open, close))
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_TABLE, table.c_str());
    for (const std::string &change : translation.modified) {
        ColumnParts wanted = split(change);
        bool found = false;
        for (std::string &item : items) {
            ColumnParts parts = split(item);
            if (parts.name.empty() || folded(parts.name) != folded(wanted.name))
                continue;
            found = true;
            if (!wanted.type.empty())
                parts.type = wanted.type;
            if (!wanted.defaultValue.empty())
                parts.defaultValue = wanted.defaultValue == "NULL" ? std::string() : wanted.defaultValue;
            if (wanted.nullability)
                parts.nullability = wanted.nullability;
            parts.rest += wanted.rest;
            item = joined(parts);
        }
        if (!found)
            return vxlError_set(call.error(), VXL_ERR_NO_SUCH_COLUMN, folded(wanted.name).c_str());
    }
    std::string fresh = table + "$MODIFY", list;
    for (const std::string &column : columns)
        list += (list.empty() ? "" : ", ") + column;
    if (!rowidAlias)
        list = "rowid, " + list;
    std::string definition = "CREATE TABLE " + vxlTranslate_quoted(fresh) + "(";
    for (size_t i = 0; i < items.size(); i++)
        definition.append(i ? ", " : "").append(items[i]);
    definition += create.substr(close);
    std::vector<std::string> statements = {
        definition,
        "INSERT INTO " + vxlTranslate_quoted(fresh) + " (" + list + ") SELECT " + list + " FROM " +
            vxlTranslate_quoted(table),
        "DROP TABLE " + vxlTranslate_quoted(table),
        "ALTER TABLE " + vxlTranslate_quoted(fresh) + " RENAME TO " + vxlTranslate_quoted(table),
    };
    statements.insert(statements.end(), dependents.begin(), dependents.end());
    return runAll(call, work, statements);
}


// The change itself, with the connection's foreign keys off.
int change(VxlCall &call, VxlWork &work, const VxlTranslation &translation)
{
    if (vxlStoreTriggers_before(call, work, translation, true) != VXL_SUCCESS)
        return VXL_ERROR;
    // Views and triggers naming the table are kept as written while it is
    // away for a moment, rather than checked against the schema.
    if (vxlEngine_run(call, work, "PRAGMA legacy_alter_table = ON") != VXL_SUCCESS)
        return VXL_ERROR;
    int status = rebuild(call, work, translation);
    VxlStatement(work, nullptr, nullptr, "PRAGMA legacy_alter_table = OFF").run();
    if (status != VXL_SUCCESS || vxlStoreTriggers_after(call, work, translation) != VXL_SUCCESS)
        return VXL_ERROR;
    // The rows were copied before the store triggers of the new types were
    // made: each value of a column of a new type is stored again through
    // them (rounded to a NUMBER's scale, padded to a CHAR's length).
    std::vector<std::string> restore;
    for (const std::string &item : translation.modified)
        if (ColumnParts parts = split(item); !parts.type.empty())
            restore.push_back("UPDATE " + vxlTranslate_quoted(translation.storeTable) + " SET " +
                              parts.name + " = " + parts.name);
    if (runAll(call, work, restore) != VXL_SUCCESS)
        return VXL_ERROR;
    // The keys were not looked at while the table was away: they must hold.
    VxlStatement check(call, work, "PRAGMA foreign_key_check");
    if (check.row())
        return vxlError_set(call.error(), VXL_ERR_PARENT_KEY_NOT_FOUND);
    return check.status();
}

} // namespace

int vxlAlterModify_run(VxlCall &call, const VxlTranslation &translation)
{
    // Dropping the old table would count its child rows as broken keys
    // (deferred or not): the keys are off for the change, which commits
    // (as DDL does) before they are on again. The change runs in a
    // transaction of its own: the statement committed what was pending.
    VxlWork &work = call.session().activeWork();
    if (vxlEngine_run(call, work, "PRAGMA foreign_keys = OFF") != VXL_SUCCESS)
        return VXL_ERROR;
    int status = vxlStmtDdl_after(call, change(call, work, translation));
    VxlStatement(work, nullptr, nullptr, "PRAGMA foreign_keys = ON").run();
    return status;
}
