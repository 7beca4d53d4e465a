// vxlKivo.h - the document store: the records behind its handles, a
// collection's metadata, and what the calls of the store share.
//
// A collection is a table of its schema ("SCHEMA.NAME" to the engine) with
// a row of main."VXL$KIVO" holding its metadata as JSON text; documents
// are the table's rows. Every call runs on the session's active work, in
// the session's transaction, and a call that writes runs inside a
// savepoint of its own, so that a failure leaves nothing of it behind.
#ifndef VXL_KIVO_H
#define VXL_KIVO_H

#include "vxlInternal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VxlCall;
struct VxlWork;

// ---- metadata --------------------------------------------------------------

enum class VxlKivoKeyMethod { uuid, client, sequence };
enum class VxlKivoVersionMethod { none, uuid, hash, sequential };
enum class VxlKivoContent { json, blob, text };

// What a collection's metadata says (docs/vxl.md "The document store").
// A column name that is empty means the collection has no such column.
struct VxlKivoMetadata {
    std::string schema;       // owner of the table (catalog case)
    std::string table;        // the table's name in its schema
    std::string keyColumn = "ID";
    VxlKivoKeyMethod keyMethod = VxlKivoKeyMethod::uuid;
    std::string contentColumn = "JSON_DOCUMENT";
    std::string contentType = "BLOB"; // JSON, BLOB, CLOB or VARCHAR2
    VxlKivoContent content = VxlKivoContent::blob;
    std::string versionColumn = "VERSION";
    VxlKivoVersionMethod versionMethod = VxlKivoVersionMethod::uuid;
    std::string lastModifiedColumn = "LAST_MODIFIED";
    std::string createdColumn = "CREATED_ON";
    std::string mediaTypeColumn;
    bool readOnly = false;

    // The engine name of the table ("SCHEMA.TABLE").
    std::string engineTable() const;
};

// Reads metadata text (none or empty: the defaults) for a collection of
// `schema` named `name`; ZKV-40650 naming what is wrong.
int vxlKivoMetadata_parse(VXLError *error, const char *text, uint32_t length,
                          const std::string &schema, const std::string &name,
                          VxlKivoMetadata &out);
// The canonical JSON text of metadata: one form for one meaning, so that
// two texts of the same metadata compare equal.
std::string vxlKivoMetadata_text(const VxlKivoMetadata &metadata);

// Reading and writing the small JSON texts of the store (metadata, index
// specifications, the data guide).
struct VXLJsonNode;
const VXLJsonNode *vxlKivo_field(const VXLJsonNode &object, const char *name);
bool vxlKivo_isString(const VXLJsonNode *node);
std::string vxlKivo_jsonString(const std::string &text);

// ---- records ----------------------------------------------------------------

struct VXLKivoColl : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_KIVO_COLL;

    std::string schema;        // the collection's schema
    std::string name;          // its name there, as the caller wrote it
    VxlText nameText;          // attribute 535
    VxlText descriptor;        // attribute 536: the canonical metadata
    VxlKivoMetadata metadata;
};

struct VXLKivoDoc : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_KIVO_DOC;

    VxlText key;
    VxlText version;
    VxlText lastModified;
    VxlText created;
    VxlText mediaType;
    VxlText content;
    bool hasContent = false;
    uint16_t charsetId = 0;   // 0 unknown, 873, 2000, 2002
    uint32_t detect = 0;      // attribute 569
};

struct VXLKivoCollCursor : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_KIVO_COLL_CURSOR;

    std::string schema; // the schema listed
    std::vector<std::pair<std::string, std::string>> collections; // name, metadata text
    size_t next = 0;
};

struct VXLKivoOperOptions : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_KIVO_OPER_OPTIONS;

    VxlText key;
    VxlText version;
    VxlText filter;
    VxlText hint;
    std::vector<std::string> keys;
    bool keysSet = false;
    uint32_t skip = 0;
    uint32_t limit = 0;
    uint32_t fetchArraySize = 0;
    uint8_t lock = 0;
};

struct VXLKivoOutOptions : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_KIVO_OUT_OPTIONS;

    uint32_t docCount = 0;
};

// One document a find read: the values of its row.
struct VxlKivoRow {
    std::string key, version, lastModified, created, mediaType, content;
    bool hasContent = false;
    uint16_t charsetId = 0;
};

struct VXLKivoDocCursor : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_KIVO_DOC_CURSOR;

    std::vector<VxlKivoRow> rows;
    size_t next = 0;
};

// ---- shared by the calls -----------------------------------------------------

// A new record of kind T under `env`, made by a call for its caller (freed
// with VXLHandleFree); none when out of memory (recorded on error).
template <class T>
T *vxlKivo_make(VXLEnv *env, VXLError *error);

// Sets a record's text; ZKV-21500 when out of memory.
int vxlKivo_setText(VXLError *error, const VxlHandle *owner, VxlText &text, const std::string &value);

// A new document record holding a row's values.
VXLKivoDoc *vxlKivo_docOf(VXLEnv *env, VXLError *error, const VxlKivoRow &row);

// Detects the encoding of JSON content: 2000 or 2002 for UTF-16 (by a
// byte-order mark or the zero bytes of its first character), 873 for
// valid UTF-8, 0 for anything else.
uint16_t vxlKivo_detectCharset(const void *data, size_t size);
// Content as UTF-8 text (UTF-16 converted, a byte-order mark dropped);
// false when it is not valid text of its encoding.
bool vxlKivo_utf8(const std::string &content, uint16_t charsetId, std::string &utf8);

// Runs a call's changes inside a savepoint: opens the write transaction and
// sets the savepoint; finish() releases it on success and rolls back to it
// on failure, then commits when the mode asks for it.
class VxlKivoChange {
public:
    VxlKivoChange(VxlCall &call, VxlWork &work) : call_(call), work_(work) {}
    ~VxlKivoChange();
    int begin();
    int finish(int status, uint32_t mode, bool keepOnFailure = false);

private:
    VxlCall &call_;
    VxlWork &work_;
    bool open_ = false;
};

// Commits the session's transaction when the mode asks for it.
int vxlKivo_commitIf(VxlCall &call, VxlWork &work, uint32_t mode, int status);

#endif // VXL_KIVO_H
