// vxlKivoFilterRegexp.cpp - regexp(pattern, text) for the engine's REGEXP.
#include "vxlKivoFilterRegexp.h"

#include "vxlKivoFilter.h"
#include "vxlSqlFunctionValues.h"

#include <regex>

namespace {

// The library's regular expressions: ECMAScript syntax, matched by the
// breadth-first engine (libstdc++'s polynomial mode), whose recursion is
// bounded by the pattern rather than the text.
constexpr auto SYNTAX = std::regex::ECMAScript | std::regex_constants::__polynomial;

void deleteRegex(void *regex) { delete static_cast<std::regex *>(regex); }

// NULL for a null pattern or text; a pattern is compiled once per
// statement (kept as the engine's auxiliary data of argument 0).
void regexpFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    try {
        auto *regex = static_cast<std::regex *>(sqlite3_get_auxdata(context, 0));
        if (!regex) {
            std::string_view pattern = vxlSqlValues::textOf(args[0]);
            try {
                regex = new std::regex(pattern.begin(), pattern.end(), SYNTAX);
            } catch (const std::regex_error &e) {
                vxlSqlValues::raise(context, VXL_ERR_KIVO_REGEX, e.what());
                return;
            }
            sqlite3_set_auxdata(context, 0, regex, deleteRegex);
            // The engine may have freed it at once (out of memory).
            regex = static_cast<std::regex *>(sqlite3_get_auxdata(context, 0));
            if (!regex)
                return sqlite3_result_error_nomem(context);
        }
        std::string_view text = vxlSqlValues::textOf(args[1]);
        sqlite3_result_int(context, std::regex_search(text.begin(), text.end(), *regex) ? 1 : 0);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (const std::regex_error &e) {
        vxlSqlValues::raise(context, VXL_ERR_KIVO_REGEX, e.what());
    }
}

} // namespace

int vxlKivoRegexp_register(sqlite3 *db)
{
    const vxlSqlValues::Function functions[] = {
        {"regexp", 2, vxlSqlValues::pure, regexpFunction},
    };
    return vxlSqlValues::registerAll(db, functions);
}

bool vxlKivoRegexp_check(std::string_view pattern, std::string &reason)
{
    try {
        std::regex regex(pattern.begin(), pattern.end(), SYNTAX);
        return true;
    } catch (const std::regex_error &e) {
        reason = e.what();
        return false;
    }
}
