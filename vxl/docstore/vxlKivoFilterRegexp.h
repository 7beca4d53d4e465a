// vxlKivoFilterRegexp.h - the engine's REGEXP for $regex: regexp(pattern,
// text), which the engine calls for `text REGEXP pattern`, on every engine
// connection. Patterns are ECMAScript regular expressions over the bytes of
// the text, searched (not anchored), and run in time polynomial in the
// text's length: back-references are refused, so no pattern can make a
// query run away or exhaust the stack.
#ifndef VXL_KIVO_FILTER_REGEXP_H
#define VXL_KIVO_FILTER_REGEXP_H

#include <string>
#include <string_view>

struct sqlite3;

int vxlKivoRegexp_register(sqlite3 *db);

// Whether a pattern compiles; otherwise `reason` says why.
bool vxlKivoRegexp_check(std::string_view pattern, std::string &reason);

#endif // VXL_KIVO_FILTER_REGEXP_H
