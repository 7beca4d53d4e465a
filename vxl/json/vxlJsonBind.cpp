// vxlJsonBind.cpp - JSON descriptors as binds and defines, and the stored
// form of values given to JSON columns.
#include "vxlJsonBind.h"

#include "vxlJson.h"

#include "vxlNumber.h"
#include "vxlSqlFunctionValues.h"
#include "vxlStmtDynamic.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace {

// An element holds a pointer to its descriptor; a value a callback hands
// out (dynamic binds and defines, RETURNING) is the descriptor itself.
VXLJson *descriptorAt(const VxlBuffers &buffers, uint32_t index)
{
    // Tries the element as a descriptor first; only when that fails are its bytes taken as a
    // pointer to one. Callers must test the result for null.
    if (VXLJson *json = vxlHandle_as<VXLJson>(buffers.element(index)))
        return json;
    void *element = nullptr;
    std::memcpy(&element, buffers.element(index), sizeof element);
    return vxlHandle_as<VXLJson>(element);
}

// Whether a tree built through the document's operations nests no deeper
// than stored values are read back (walked without recursion, however
// deep it is).
bool withinDepth(const VXLJsonNode &root)
{
    // Each entry pairs a node with the number of containers around it, so the walk needs heap
    // memory instead of call stack.
    std::vector<std::pair<const VXLJsonNode *, unsigned>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->node == VXL_JSON_NODE_SCALAR)
            continue;
        // The same test as in Reader::node: the innermost of 1000 nested arrays has depth 999 and
        // passes, while one more, even empty, has depth 1000 and fails.
        if (depth >= VXL_JSON_MAX_DEPTH)
            return false;
        for (const auto &field : node->fields)
            pending.emplace_back(field.second.get(), depth + 1);
        for (const auto &element : node->elements)
            pending.emplace_back(element.get(), depth + 1);
    }
    return true;
}

// A JSON number scalar of an engine number.
VxlJsonTree numberNode(const VxlDecimal &value)
{
    uint8_t bytes[VXL_NUMBER_SIZE] = {};
    vxlDecimal_encode(&value, bytes);
    VxlJsonTree node = vxlJson_scalar(VXL_JSON_NUMBER);
    node->bytes.assign(reinterpret_cast<const char *>(bytes), VXL_NUMBER_SIZE);
    // Marked as placed at once, since both callers make the node the root of a document.
    node->attached = true;
    return node;
}

// The document of a column's value of engine type `kept`.
template <class Row>
int documentOf(const Row &row, int column, int kept, VxlErrorRecord &record, VxlJsonTree &root)
{
    // NULL does not reach this switch, because vxlJsonBind_define handles it first. Text takes the
    // default branch and is parsed.
    switch (kept) {
    case SQLITE_BLOB: {
        size_t size = 0;
        const void *data = row.blob(column, size);
        return vxlJsonBinary_decode(record, data, size, root);
    }
    case SQLITE_INTEGER: {
        VxlDecimal value;
        vxlDecimal_fromInt64(row.integer(column), &value);
        root = numberNode(value);
        return VXL_SUCCESS;
    }
    case SQLITE_FLOAT: {
        // A floating-point column value becomes a JSON double here, whereas vxlJsonBind_store
        // turns one into a JSON number where it can.
        root = vxlJson_scalar(VXL_JSON_DOUBLE);
        root->real8 = row.real(column);
        root->attached = true;
        return VXL_SUCCESS;
    }
    default:
        return vxlJsonText_parse(record, row.textView(column), root);
    }
}

} // namespace

int vxlJsonBind_bind(VxlStatement &engine, int slot, const VxlBuffers &buffers, uint32_t index,
                     VXLError *error)
{
    const VXLJson *json = descriptorAt(buffers, index);
    if (!json)
        return vxlError_set(error, VXL_ERR_JSON_NODE, "the bound element holds no JSON descriptor");
    // No document means SQL NULL. That differs from a document whose root is the JSON null scalar,
    // which is encoded and bound as a blob.
    if (!json->doc.root) {
        engine.bindNull(slot);
        return engine.status();
    }
    return vxlGuard(error, [&] {
        // Must come before encoding: encodeNode would recurse as deep as the tree goes, and the
        // stored value could not be decoded again.
        if (!withinDepth(*json->doc.root))
            return vxlError_set(error, VXL_ERR_JSON_NESTING, VXL_JSON_MAX_DEPTH);
        std::string stored = vxlJsonBinary_encode(*json->doc.root);
        engine.bindBlob(slot, stored.data(), stored.size());
        return engine.status();
    });
}

template <class Row>
int vxlJsonBind_define(const Row &row, int column, const VxlBuffers &buffers, uint32_t index,
                       VXLError *error)
{
    VXLJson *json = descriptorAt(buffers, index);
    if (!json)
        return vxlError_set(error, VXL_ERR_JSON_NODE, "the defined element holds no JSON descriptor");
    int kept = row.type(column);
    if (kept == SQLITE_NULL) {
        // Frees the descriptor's previous document, so node pointers obtained from it earlier are
        // no longer valid.
        json->doc.root.reset();
        if (buffers.indicators)
            buffers.indicators[index] = -1;
        return VXL_SUCCESS;
    }
    VxlErrorRecord record;
    if (documentOf(row, column, kept, record, json->doc.root) != VXL_SUCCESS)
        return vxlJson_report(error, record);
    if (buffers.indicators)
        buffers.indicators[index] = 0;
    if (buffers.returnCodes)
        buffers.returnCodes[index] = 0;
    return VXL_SUCCESS;
}

// The template's body is in this source file, so each row type used elsewhere needs an
// instantiation here or its callers fail to link.
template int vxlJsonBind_define<VxlStatement>(const VxlStatement &, int, const VxlBuffers &,
                                              uint32_t, VXLError *);
template int vxlJsonBind_define<VxlRowCopy>(const VxlRowCopy &, int, const VxlBuffers &, uint32_t,
                                            VXLError *);

// Decodes the whole value into a temporary tree and writes that out. The failure details stay in
// the local record, and text is left alone when the result is false.
bool vxlJsonBind_text(const void *data, size_t size, std::string &text)
{
    VxlErrorRecord record;
    VxlJsonTree root;
    if (vxlJsonBinary_decode(record, data, size, root) != VXL_SUCCESS)
        return false;
    text = vxlJsonText_write(*root);
    return true;
}

void vxlJsonBind_store(sqlite3_context *context, int, sqlite3_value **args)
{
    int type = sqlite3_value_type(args[0]);
    // NULL and blobs pass through unchanged, so a value that vxlJsonBind_bind has already encoded
    // is not encoded twice. Blobs are not decoded or checked here.
    if (type != SQLITE_TEXT && type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
        sqlite3_result_value(context, args[0]);
        return;
    }
    try {
        VxlErrorRecord record;
        VxlJsonTree root;
        if (type == SQLITE_TEXT) {
            if (vxlJsonText_parse(record, vxlSqlValues::textOf(args[0]), root) != VXL_SUCCESS) {
                sqlite3_result_error(context, record.message, static_cast<int>(record.length));
                return;
            }
        } else {
            VxlDecimal value;
            if (type == SQLITE_INTEGER)
                vxlDecimal_fromInt64(sqlite3_value_int64(args[0]), &value);
            else if (vxlDecimal_fromDouble(sqlite3_value_double(args[0]), &value) != VxlNumberStatus::ok) {
                // A double that has no engine number is kept as the floating-point value it was,
                // without an error.
                sqlite3_result_value(context, args[0]);
                return;
            }
            root = numberNode(value);
        }
        std::string stored = vxlJsonBinary_encode(*root);
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because stored is
        // destroyed when this block ends.
        sqlite3_result_blob(context, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
    } catch (const std::bad_alloc &) {
        // SQLite calls this function from C code, which an exception must not unwind through, so
        // running out of memory becomes an SQLite error.
        sqlite3_result_error_nomem(context);
    }
}
