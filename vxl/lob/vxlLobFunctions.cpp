// vxlLobFunctions.cpp - bfilename(), empty_clob(), empty_blob() and
// length(), which knows LOB values kept in chunks. The directory name is taken as
// written: directory objects are named in upper case unless quoted when
// made, so bfilename('DATA_DIR', 'a.txt') names DATA_DIR.
#include "vxlLobFunctions.h"

#include "vxlEngine.h"
#include "vxlLobChunks.h"
#include "vxlLobFile.h"

#include <sqlite3.h>

namespace {

void bfilename(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto text = [](sqlite3_value *value) {
        const unsigned char *p = sqlite3_value_text(value);
        return std::string(p ? reinterpret_cast<const char *>(p) : "",
                           static_cast<size_t>(sqlite3_value_bytes(value)));
    };
    std::string stored = vxlLobFile_storedForm(text(args[0]), text(args[1]));
    sqlite3_result_blob(context, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

// An empty value (not null), to which a locator fetched from the row can
// then write.
void emptyClob(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_text(context, "", 0, SQLITE_STATIC);
}

void emptyBlob(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_zeroblob(context, 0);
}

// The engine's length() (characters of text up to a NUL, bytes of a
// blob, the text of a number), and for the header of a value kept in
// chunks that value's bytes, as for any LOB value the row keeps as bytes.
void length(sqlite3_context *context, int, sqlite3_value **args)
{
    switch (sqlite3_value_type(args[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_BLOB: {
        size_t size = static_cast<size_t>(sqlite3_value_bytes(args[0]));
        VxlLobHeader header;
        bool chunked = size == VXL_LOB_HEADER_SIZE &&
                       vxlLobChunks_parse(sqlite3_value_blob(args[0]), size, header);
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(chunked ? header.bytes : size));
        return;
    }
    default: {
        const unsigned char *text = sqlite3_value_text(args[0]);
        int64_t count = 0;
        for (const unsigned char *p = text; p && *p; p++)
            count += (*p & 0xC0) != 0x80;
        sqlite3_result_int64(context, count);
    }
    }
}

// vxl_lob_length(v, character): LENGTH of a LOB column. A header gives
// the length it records, in characters of a character LOB, and a CLOB
// kept as the engine's blob counts its characters; other values as
// length().
void lobLength(sqlite3_context *context, int count, sqlite3_value **args)
{
    bool character = sqlite3_value_int(args[1]) != 0;
    if (sqlite3_value_type(args[0]) != SQLITE_BLOB) {
        length(context, count, args);
        return;
    }
    const char *data = static_cast<const char *>(sqlite3_value_blob(args[0]));
    size_t size = static_cast<size_t>(sqlite3_value_bytes(args[0]));
    VxlLobHeader header;
    uint64_t result = 0;
    if (vxlLobChunks_parse(data, size, header))
        result = character ? header.chars : header.bytes;
    else
        result = character ? vxlLob_countCharacters(data, size) : size;
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(result));
}

} // namespace

int vxlLobFunctions_register(VXLError *error, sqlite3 *db)
{
    if (sqlite3_create_function(db, "bfilename", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                bfilename, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "empty_clob", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                emptyClob, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "empty_blob", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                emptyBlob, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "length", 1,
                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                length, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "vxl_lob_length", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                                lobLength, nullptr, nullptr) != SQLITE_OK)
        return vxlEngine_error(error, db);
    return VXL_SUCCESS;
}
