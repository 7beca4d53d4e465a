// vxlKivoDocument.cpp - documents in their columns: stored content and
// what a row reads back as, keys, versions and timestamps.
#include "vxlKivoCall.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlJson.h"
#include "vxlKivoErrors.h"
#include "vxlTranslate.h"

#include <chrono>
#include <ctime>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sqlite3.h>

namespace {

const char HEX[] = "0123456789ABCDEF";

// Two digits for each byte, high half first: 0xA7 gives 10 and 7, hence "A7".
std::string hex(const uint8_t *bytes, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; i++) {
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 15];
    }
    return out;
}

// Content is JSON unless the document's media type says it is something
// else (a collection with a media type column keeps any content).
bool isJsonMedia(const VXLKivoColl &coll, const VXLKivoDoc &doc)
{
    // Without a media type column the document's media type could not be kept, so it is ignored
    // and the content must be JSON. The comparison below is exact: a parameter or another letter
    // case makes the type something else.
    if (coll.metadata.mediaTypeColumn.empty() || doc.mediaType.length() == 0)
        return true;
    return std::string_view(doc.mediaType.data(), doc.mediaType.length()) == "application/json";
}

// A missing column is selected as NULL, so the columns after it keep their positions for
// vxlKivo_readRow.
std::string column(const std::string &name)
{
    return name.empty() ? std::string("NULL") : vxlTranslate_quoted(name);
}

} // namespace

int32_t vxlKivoCall_code(VxlCall &call)
{
    VXLError *self = vxlHandle_as<VXLError>(call.error());
    return self ? self->errors.code : 0;
}

std::string vxlKivo_nowStored()
{
    using namespace std::chrono;
    auto now = system_clock::now().time_since_epoch();
    int64_t micros = duration_cast<microseconds>(now).count();
    time_t seconds = static_cast<time_t>(micros / 1000000);
    struct tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    // The clock is read in microseconds, and the three fixed zeros fill the fraction up to nine
    // digits. The fixed width makes text order the same as time order.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d000", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(micros % 1000000));
    return text;
}

std::string vxlKivo_isoOf(std::string_view stored)
{
    // Text too short for a date and time, such as that of an empty column, is returned unchanged,
    // without a "Z".
    if (stored.size() < 19)
        return std::string(stored);
    // 26 characters are the 19 of date and time, the point and six digits, so 03:04:05.678901000
    // ends as 03:04:05.678901Z. Index 10 is the blank between date and time.
    std::string iso(stored.substr(0, std::min<size_t>(stored.size(), 26)));
    iso[10] = 'T';
    return iso + "Z";
}

int vxlKivo_uuid(VXLError *error, std::string &out)
{
    uint8_t bytes[16];
    // RAND_bytes returns 1 on success; on anything else the buffer must not become a key.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    out = hex(bytes, sizeof bytes);
    return VXL_SUCCESS;
}

std::string vxlKivo_sha256(const std::string &content)
{
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t *>(content.data()), content.size(), digest);
    return hex(digest, sizeof digest);
}

int vxlKivo_storedContent(VXLError *error, const VXLKivoColl &coll, const VXLKivoDoc &doc,
                          std::string &stored, bool &isBlob)
{
    const VxlKivoMetadata &m = coll.metadata;
    std::string given(doc.content.data(), doc.content.length());
    // True for the json kind too, because its encoded form is bytes; it tells the caller how to
    // bind the value.
    isBlob = m.content != VxlKivoContent::text;
    bool json = isJsonMedia(coll, doc);
    // Other media in a binary column are kept byte for byte, with no check of their encoding.
    if (m.content == VxlKivoContent::blob && !json) {
        stored = std::move(given);
        return VXL_SUCCESS;
    }
    std::string utf8;
    if (!vxlKivo_utf8(given, doc.charsetId, utf8))
        return vxlError_set(error, VXL_ERR_KIVO_NOT_JSON, coll.name.c_str(),
                            "its text is not valid in its encoding");
    if (!json) {
        stored = std::move(utf8);
        return VXL_SUCCESS;
    }
    // For text and binary columns the parse is just a check: the tree is dropped and the given
    // text is stored, its spacing and member order intact. The json kind stores the encoded tree
    // instead.
    VxlErrorRecord record;
    VxlJsonTree root;
    if (vxlJsonText_parse(record, utf8, root) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_KIVO_NOT_JSON, coll.name.c_str(), record.message);
    // JSON is kept as UTF-8 in text and binary columns, so that filters
    // read every document alike.
    if (m.content == VxlKivoContent::json)
        stored = vxlJsonBinary_encode(*root);
    else
        stored = std::move(utf8);
    return VXL_SUCCESS;
}

int vxlKivo_readContent(VXLError *error, const VXLKivoColl &coll, const VxlStatement &row,
                        int col, uint32_t docFormat, VxlKivoRow &out)
{
    out.hasContent = row.type(col) != SQLITE_NULL;
    out.content.clear();
    // 873 holds for text values and for decoded JSON, both given as UTF-8; raw bytes replace it
    // with what is detected further down.
    out.charsetId = 873;
    if (!out.hasContent)
        return VXL_SUCCESS;
    size_t size = 0;
    // The choice goes by the type of this value, not of the column, as SQLite can keep text in a
    // BLOB column. A null pointer from blob() is read as text too.
    const void *data = row.type(col) == SQLITE_BLOB ? row.blob(col, size) : nullptr;
    if (!data) {
        out.content = row.textView(col);
        return VXL_SUCCESS;
    }
    // Binary JSON is recognised by its bytes, whatever content kind the metadata gives.
    if (vxlJsonBinary_is(data, size)) {
        VxlErrorRecord record;
        VxlJsonTree root;
        if (vxlJsonBinary_decode(record, data, size, root) != VXL_SUCCESS)
            return vxlJson_report(error, record);
        out.content = vxlJsonText_write(*root);
        return VXL_SUCCESS;
    }
    out.content.assign(static_cast<const char *>(data), size);
    out.charsetId = vxlKivo_detectCharset(data, size);
    // Text asked for: binary JSON content comes as UTF-8.
    if (docFormat == VXL_KIVO_DOC_FORMAT_TEXT && coll.metadata.content == VxlKivoContent::blob &&
        (out.charsetId == 2000 || out.charsetId == 2002)) {
        std::string utf8;
        // If the conversion fails, the bytes and their detected character set are returned as they
        // are, without an error.
        if (vxlKivo_utf8(out.content, out.charsetId, utf8)) {
            out.content = std::move(utf8);
            out.charsetId = 873;
        }
    }
    return VXL_SUCCESS;
}

std::string vxlKivo_documentSql(const VxlKivoMetadata &m)
{
    // The cast can read the bytes as text because vxlKivo_storedContent keeps JSON in binary
    // columns as UTF-8. With a media type column the CASE has no ELSE, so content that is not JSON
    // yields null.
    std::string content = vxlTranslate_quoted(m.contentColumn);
    std::string text = m.content == VxlKivoContent::json   ? "vxl_kivo_text(" + content + ")"
                       : m.content == VxlKivoContent::blob ? "CAST(" + content + " AS TEXT)"
                                                           : content;
    // Where a document may be of another media type, only JSON is read.
    if (!m.mediaTypeColumn.empty())
        text = "CASE WHEN json_valid(" + text + ") THEN " + text + " END";
    return text;
}

std::string vxlKivo_selectList(const VxlKivoMetadata &m)
{
    // vxlKivo_readRow reads these by number, 0 for the key to 5 for the content; a change of order
    // has to be made in both.
    return column(m.keyColumn) + ", " + column(m.versionColumn) + ", " + column(m.createdColumn) +
           ", " + column(m.lastModifiedColumn) + ", " + column(m.mediaTypeColumn) + ", " +
           column(m.contentColumn);
}

int vxlKivo_readRow(VXLError *error, const VXLKivoColl &coll, const VxlStatement &row,
                    uint32_t docFormat, VxlKivoRow &out)
{
    out.key = row.textView(0);
    out.version = row.textView(1);
    out.created = vxlKivo_isoOf(row.textView(2));
    out.lastModified = vxlKivo_isoOf(row.textView(3));
    // Without a media type of its own a document is JSON.
    out.mediaType = row.type(4) == SQLITE_NULL ? std::string("application/json")
                                               : std::string(row.textView(4));
    return vxlKivo_readContent(error, coll, row, 5, docFormat, out);
}
