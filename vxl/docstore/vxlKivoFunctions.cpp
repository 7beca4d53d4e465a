// vxlKivoFunctions.cpp - vxl_kivo_text: a JSON column's documents as the
// JSON text that filters and indexes over fields read.
#include "vxlKivoFunctions.h"

#include "vxlJson.h"
#include "vxlSqlFunctionValues.h"

#include <sqlite3.h>

namespace {

// Passes text on unread, decodes a blob as binary JSON and writes it as text; any other type gives
// null. One argument is registered, so args[0] exists.
void kivoText(sqlite3_context *context, int, sqlite3_value **args)
{
    // Exceptions must not pass through the engine's C code, so running out of memory becomes an
    // SQL error here.
    try {
        int type = sqlite3_value_type(args[0]);
        if (type == SQLITE_TEXT) {
            sqlite3_result_value(context, args[0]);
            return;
        }
        // Only receives the decoder's error: a blob that does not decode gives null and the
        // statement goes on.
        VxlErrorRecord record;
        VxlJsonTree root;
        if (type != SQLITE_BLOB ||
            vxlJsonBinary_decode(record, sqlite3_value_blob(args[0]),
                                 static_cast<size_t>(sqlite3_value_bytes(args[0])), root) != VXL_SUCCESS) {
            sqlite3_result_null(context);
            return;
        }
        vxlSqlValues::resultText(context, vxlJsonText_write(*root));
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    }
}

} // namespace

int vxlKivoFunctions_register(sqlite3 *db)
{
    const vxlSqlValues::Function functions[] = {{"vxl_kivo_text", 1, vxlSqlValues::pure, kivoText}};
    return vxlSqlValues::registerAll(db, functions);
}
