// vxlKivoMetadata.cpp - a collection's metadata: read from the caller's
// JSON text, written back in one canonical form.
#include "vxlKivo.h"

#include "vxlJson.h"
#include "vxlKivoErrors.h"
#include "vxlNames.h"

namespace {

// The reader of one metadata text: every failure names what is wrong.
struct Reader {
    VXLError *error;

    int fail(const std::string &what) { return vxlError_set(error, VXL_ERR_KIVO_METADATA, what.c_str()); }

    // A column part ({"name": ..., more}); `present` false when absent.
    int column(const VXLJsonNode &root, const char *part, std::string &name, bool &present,
               std::initializer_list<const char *> more)
    {
        // An absent part is a success that leaves name as it was, so callers put the default there
        // beforehand. The same holds for a part that is present without a "name" member.
        const VXLJsonNode *node = vxlKivo_field(root, part);
        present = node != nullptr;
        if (!node)
            return VXL_SUCCESS;
        if (node->node != VXL_JSON_NODE_OBJECT)
            return fail(std::string(part) + " must be an object");
        // Each member must be known and a string. text() relies on this, as it reads the bytes of
        // a member without looking at its kind.
        for (const auto &[fieldName, value] : node->fields) {
            bool known = fieldName == "name";
            for (const char *m : more)
                known = known || fieldName == m;
            if (!known)
                return fail(std::string(part) + " has no field " + fieldName);
            if (!vxlKivo_isString(value.get()))
                return fail(std::string(part) + "." + fieldName + " must be a string");
        }
        if (const VXLJsonNode *n = vxlKivo_field(*node, "name")) {
            // A quote mark or a dot is refused, as either would carry a meaning of its own in a
            // quoted or qualified SQL name.
            if (n->bytes.empty() || n->bytes.find('"') != std::string::npos ||
                n->bytes.find('.') != std::string::npos)
                return fail(std::string(part) + ".name \"" + n->bytes + "\" is not a column name");
            name = n->bytes;
        }
        return VXL_SUCCESS;
    }

    // Gives the fallback both when the part is absent and when it lacks this member. Call it after
    // column() has accepted the same part.
    std::string text(const VXLJsonNode &root, const char *part, const char *name, const char *fallback)
    {
        const VXLJsonNode *node = vxlKivo_field(root, part);
        const VXLJsonNode *value = node ? vxlKivo_field(*node, name) : nullptr;
        return value ? value->bytes : fallback;
    }
};

// The reverse of the words read in vxlKivoMetadata_parse. The last word stands for every value not
// named before it, so a new method needs its own case here.
const char *keyMethodName(VxlKivoKeyMethod m)
{
    return m == VxlKivoKeyMethod::uuid ? "UUID" : m == VxlKivoKeyMethod::client ? "CLIENT" : "SEQUENCE";
}

// Has no word for the method none, which would come out as SEQUENTIAL. vxlKivoMetadata_text asks
// for a word only when there is a version column, and parsed text with the method none has no such
// column.
const char *versionMethodName(VxlKivoVersionMethod m)
{
    return m == VxlKivoVersionMethod::uuid   ? "UUID"
           : m == VxlKivoVersionMethod::hash ? "SHA256"
                                             : "SEQUENTIAL";
}

} // namespace

// A linear search in which the first of two equal names wins. The pointer belongs to the object's
// tree and is good only as long as that tree lives.
const VXLJsonNode *vxlKivo_field(const VXLJsonNode &object, const char *name)
{
    for (const auto &[fieldName, node] : object.fields)
        if (fieldName == name)
            return node.get();
    return nullptr;
}

// Takes null, so it can be laid directly over vxlKivo_field, and an absent member is then not a
// string.
bool vxlKivo_isString(const VXLJsonNode *node)
{
    return node && node->node == VXL_JSON_NODE_SCALAR && node->scalar == VXL_JSON_STRING;
}

// Puts the text in quote marks, with a backslash before each quote mark and backslash: a"b becomes
// "a\"b".
std::string vxlKivo_jsonString(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Follows the metadata's schema and table, not the collection's name. The two differ when the
// metadata gives a tableName of its own.
std::string VxlKivoMetadata::engineTable() const
{
    return vxlNames_engineName(schema, table);
}

int vxlKivoMetadata_parse(VXLError *error, const char *text, uint32_t length,
                          const std::string &schema, const std::string &name, VxlKivoMetadata &out)
{
    // The target is reset first, so nothing of an earlier use shows through. The schema and name
    // given by the caller are defaults that schemaName and tableName may replace. After a failure
    // the target may be half filled.
    out = VxlKivoMetadata();
    out.schema = schema;
    out.table = name;
    // No text at all keeps the defaults of a new VxlKivoMetadata. That differs from the text {},
    // which goes on below and ends without version, last modified and creation time columns.
    if (!text || length == 0)
        return VXL_SUCCESS;
    VxlErrorRecord record;
    VxlJsonTree root;
    if (vxlJsonText_parse(record, std::string_view(text, length), root) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_KIVO_METADATA, record.message);
    Reader r{error};
    if (root->node != VXL_JSON_NODE_OBJECT)
        return r.fail("it must be a JSON object");
    static const char *const parts[] = {"schemaName", "tableName", "keyColumn", "contentColumn",
                                        "versionColumn", "lastModifiedColumn", "creationTimeColumn",
                                        "mediaTypeColumn", "readOnly"};
    // Unknown names are refused, so a misspelt part cannot silently leave its default in force.
    for (const auto &[fieldName, value] : root->fields) {
        bool known = false;
        for (const char *p : parts)
            known = known || fieldName == p;
        if (!known)
            return r.fail("no field " + fieldName + " is known");
    }
    // One loop serves both names; the first letter, s or t, tells which member receives the value.
    for (const char *p : {"schemaName", "tableName"})
        if (const VXLJsonNode *n = vxlKivo_field(*root, p)) {
            if (!vxlKivo_isString(n) || n->bytes.empty() || n->bytes.find('.') != std::string::npos)
                return r.fail(std::string(p) + " must be a name");
            (p[0] == 's' ? out.schema : out.table) = n->bytes;
        }
    if (const VXLJsonNode *n = vxlKivo_field(*root, "readOnly")) {
        if (n->node != VXL_JSON_NODE_SCALAR || (n->scalar != VXL_JSON_TRUE && n->scalar != VXL_JSON_FALSE))
            return r.fail("readOnly must be true or false");
        out.readOnly = n->scalar == VXL_JSON_TRUE;
    }
    // Set anew by each call of column(). It matters for the version column and the optional
    // columns; the key and content columns exist whether or not the text names them.
    bool present = false;
    if (r.column(*root, "keyColumn", out.keyColumn, present, {"assignmentMethod"}) != VXL_SUCCESS)
        return VXL_ERROR;
    // The comparison is exact, so "uuid" in small letters is refused. UUID holds when either the
    // part or its assignmentMethod is left out.
    std::string method = r.text(*root, "keyColumn", "assignmentMethod", "UUID");
    if (method == "UUID")
        out.keyMethod = VxlKivoKeyMethod::uuid;
    else if (method == "CLIENT")
        out.keyMethod = VxlKivoKeyMethod::client;
    else if (method == "SEQUENCE")
        out.keyMethod = VxlKivoKeyMethod::sequence;
    else
        return r.fail("key assignment method " + method + " is not UUID, CLIENT or SEQUENCE");

    if (r.column(*root, "contentColumn", out.contentColumn, present, {"sqlType"}) != VXL_SUCCESS)
        return VXL_ERROR;
    // The word itself is kept beside the content kind, because CLOB and VARCHAR2 share the kind
    // text and could not be told apart when the metadata is written back.
    out.contentType = r.text(*root, "contentColumn", "sqlType", "BLOB");
    if (out.contentType == "JSON")
        out.content = VxlKivoContent::json;
    else if (out.contentType == "BLOB")
        out.content = VxlKivoContent::blob;
    else if (out.contentType == "CLOB" || out.contentType == "VARCHAR2")
        out.content = VxlKivoContent::text;
    else
        return r.fail("content type " + out.contentType + " is not JSON, BLOB, CLOB or VARCHAR2");

    // Given metadata names the optional columns it wants.
    out.versionColumn.clear();
    // An empty name means that the collection has no such column. The parts read below fill in
    // those that the text asks for.
    out.lastModifiedColumn.clear();
    out.createdColumn.clear();
    // Used when the part is there without a name: {"versionColumn":{}} gives the column VERSION
    // with the method UUID.
    std::string columnName = "VERSION";
    if (r.column(*root, "versionColumn", columnName, present, {"method"}) != VXL_SUCCESS)
        return VXL_ERROR;
    method = r.text(*root, "versionColumn", "method", "UUID");
    if (method == "UUID")
        out.versionMethod = VxlKivoVersionMethod::uuid;
    else if (method == "SHA256")
        out.versionMethod = VxlKivoVersionMethod::hash;
    else if (method == "SEQUENTIAL")
        out.versionMethod = VxlKivoVersionMethod::sequential;
    else if (method == "NONE")
        out.versionMethod = VxlKivoVersionMethod::none;
    else
        return r.fail("version method " + method + " is not UUID, SHA256, SEQUENTIAL or NONE");
    // text() has answered UUID for an absent part too, so present decides here whether there is
    // versioning at all.
    if (!present)
        out.versionMethod = VxlKivoVersionMethod::none;
    // With the method NONE the column stays empty even if the text names one, so an empty
    // versionColumn and the method none go together.
    if (out.versionMethod != VxlKivoVersionMethod::none)
        out.versionColumn = columnName;
    // The target is a reference into out, so the loop below writes straight into the metadata.
    struct Optional {
        const char *part;
        const char *fallback;
        std::string &target;
    } optional[] = {{"lastModifiedColumn", "LAST_MODIFIED", out.lastModifiedColumn},
                    {"creationTimeColumn", "CREATED_ON", out.createdColumn},
                    {"mediaTypeColumn", "MEDIA_TYPE", out.mediaTypeColumn}};
    // The fallback is set again in each round. Without that, a part without a name would take the
    // name of the part before it.
    for (Optional &o : optional) {
        columnName = o.fallback;
        if (r.column(*root, o.part, columnName, present, {}) != VXL_SUCCESS)
            return VXL_ERROR;
        if (present)
            o.target = columnName;
    }
    // Columns hold one thing each.
    std::vector<std::string> names = {out.keyColumn, out.contentColumn, out.versionColumn,
                                      out.lastModifiedColumn, out.createdColumn, out.mediaTypeColumn};
    // Compares each pair once. Empty names are passed over, as several absent columns share the
    // empty name without being in conflict.
    for (size_t i = 0; i < names.size(); i++)
        for (size_t j = i + 1; j < names.size(); j++)
            if (!names[i].empty() && names[i] == names[j])
                return r.fail("column " + names[i] + " is named twice");
    return VXL_SUCCESS;
}

// Writes a text that vxlKivoMetadata_parse reads back. The key, content and readOnly parts are
// written each time, while an optional column without a name is left out, because an absent part
// is read as no column.
std::string vxlKivoMetadata_text(const VxlKivoMetadata &m)
{
    std::string out = "{\"schemaName\":" + vxlKivo_jsonString(m.schema) + ",\"tableName\":" + vxlKivo_jsonString(m.table);
    out += ",\"keyColumn\":{\"name\":" + vxlKivo_jsonString(m.keyColumn) + ",\"assignmentMethod\":\"" +
           keyMethodName(m.keyMethod) + "\"}";
    // The type goes in without escaping, as the parser admits only its four fixed words.
    out += ",\"contentColumn\":{\"name\":" + vxlKivo_jsonString(m.contentColumn) + ",\"sqlType\":\"" +
           m.contentType + "\"}";
    if (!m.versionColumn.empty())
        out += ",\"versionColumn\":{\"name\":" + vxlKivo_jsonString(m.versionColumn) + ",\"method\":\"" +
               versionMethodName(m.versionMethod) + "\"}";
    if (!m.lastModifiedColumn.empty())
        out += ",\"lastModifiedColumn\":{\"name\":" + vxlKivo_jsonString(m.lastModifiedColumn) + "}";
    if (!m.createdColumn.empty())
        out += ",\"creationTimeColumn\":{\"name\":" + vxlKivo_jsonString(m.createdColumn) + "}";
    if (!m.mediaTypeColumn.empty())
        out += ",\"mediaTypeColumn\":{\"name\":" + vxlKivo_jsonString(m.mediaTypeColumn) + "}";
    out += std::string(",\"readOnly\":") + (m.readOnly ? "true" : "false") + "}";
    return out;
}
