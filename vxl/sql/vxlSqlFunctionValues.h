// vxlSqlFunctionValues.h - what the library's SQL functions share: the
// text of an argument, raising the database's errors, text results and
// the registration of a table of functions.
#ifndef VXL_SQL_FUNCTION_VALUES_H
#define VXL_SQL_FUNCTION_VALUES_H

#include "vxlInternal.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace vxlSqlValues {

inline std::string_view textOf(sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    return {reinterpret_cast<const char *>(text),
            text ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0};
}

// Raises "ZKV-nnnnn: text", which the engine's error table keeps as it is.
template <class... Args>
void raise(sqlite3_context *context, int32_t code, const char *format, Args... args)
{
    VxlErrorRecord record;
    vxlError_record(record, code, format, args...);
    sqlite3_result_error(context, record.message, static_cast<int>(record.length));
}

inline void resultText(sqlite3_context *context, const std::string &text)
{
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

inline constexpr int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
inline constexpr int clock = SQLITE_UTF8 | SQLITE_INNOCUOUS; // reads the time

struct Function {
    const char *name;
    int arguments;
    int flags;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
};

// Creates every function of a table; the engine's status.
template <size_t N>
int registerAll(sqlite3 *db, const Function (&functions)[N])
{
    int status = SQLITE_OK;
    for (const Function &f : functions)
        if (status == SQLITE_OK)
            status = sqlite3_create_function(db, f.name, f.arguments, f.flags, nullptr,
                                             f.function, nullptr, nullptr);
    return status;
}

} // namespace vxlSqlValues

#endif // VXL_SQL_FUNCTION_VALUES_H
