// vxlKivoFilterDocument.cpp - vxl_kivo_json(content) for document filters.
#include "vxlKivoFilterDocument.h"

#include "vxlJson.h"
#include "vxlSqlFunctionValues.h"

namespace {

// Turns a stored content value into JSON text for SQL. Returning without setting a result yields
// SQL null, which is how non-blobs, undecodable bytes and invalid JSON all end. Binary JSON is
// tried first and is decoded and rewritten; other bytes are only parsed as a check.
void documentText(sqlite3_context *context, int, sqlite3_value **args)
{
    // SQLite calls this through a C function pointer, so an allocation failure is turned into an
    // SQL error here.
    try {
        if (sqlite3_value_type(args[0]) != SQLITE_BLOB)
            return; // null
        const void *bytes = sqlite3_value_blob(args[0]);
        size_t size = static_cast<size_t>(sqlite3_value_bytes(args[0]));
        VxlErrorRecord record;
        VxlJsonTree root;
        if (vxlJsonBinary_is(bytes, size)) {
            if (vxlJsonBinary_decode(record, bytes, size, root) == VXL_SUCCESS)
                vxlSqlValues::resultText(context, vxlJsonText_write(*root));
            return;
        }
        std::string_view text(static_cast<const char *>(bytes), size);
        // The original bytes are returned, not a rewriting of the parsed tree.
        if (vxlJsonText_parse(record, text, root) == VXL_SUCCESS)
            sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    }
}

} // namespace

int vxlKivoDocumentText_register(sqlite3 *db)
{
    const vxlSqlValues::Function functions[] = {
        {"vxl_kivo_json", 1, vxlSqlValues::pure, documentText},
    };
    return vxlSqlValues::registerAll(db, functions);
}
