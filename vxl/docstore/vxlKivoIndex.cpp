// vxlKivoIndex.cpp - indexes over the fields of a collection's JSON
// documents (engine indexes on the values JSON_VALUE extracts, which a
// filter on the same field uses), and the collection's data guide.
#include "vxlKivoCall.h"
#include "vxlKivoErrors.h"
#include "vxlKivoStore.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlJson.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlStmtDdl.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <map>
#include <set>

namespace {

bool nameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// A field's path as a caller writes it ("a.b", "items[0].price") as the
// JSON_VALUE path of the index ("$.a.b"); false for anything else, so that
// only names, dots and array positions ever reach the SQL text.
bool jsonPath(const std::string &written, std::string &path)
{
    path.assign(1, '$');
    size_t at = 0;
    while (at < written.size()) {
        size_t start = at;
        while (at < written.size() && nameChar(written[at]))
            at++;
        if (at == start)
            return false;
        path += '.';
        path.append(written, start, at - start);
        while (at < written.size() && written[at] == '[') {
            size_t close = written.find(']', at);
            if (close == std::string::npos || close == at + 1)
                return false;
            for (size_t i = at + 1; i < close; i++)
                if (written[i] < '0' || written[i] > '9')
                    return false;
            path += written.substr(at, close - at + 1);
            at = close + 1;
        }
        if (at < written.size()) {
            if (written[at] != '.' || at + 1 == written.size())
                return false;
            at++;
        }
    }
    return !written.empty();
}

// The CREATE INDEX of an index specification.
int indexSql(VXLError *error, const VXLKivoColl &coll, std::string_view spec, std::string &name,
             std::string &sql)
{
    auto fail = [&](const char *what) { return vxlError_set(error, VXL_ERR_KIVO_INDEX_SPEC, what); };
    VxlErrorRecord record;
    VxlJsonTree root;
    if (vxlJsonText_parse(record, spec, root) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_KIVO_INDEX_SPEC, record.message);
    if (root->node != VXL_JSON_NODE_OBJECT)
        return fail("it must be a JSON object");
    for (const auto &[fieldName, value] : root->fields)
        if (fieldName != "name" && fieldName != "fields" && fieldName != "unique")
            return fail("it has a field that is not name, fields or unique");
    const VXLJsonNode *n = vxlKivo_field(*root, "name");
    if (!vxlKivo_isString(n) || n->bytes.empty() || n->bytes.size() > 128 ||
        n->bytes.find_first_of("\".") != std::string::npos)
        return fail("name must be an index name");
    name = n->bytes;
    const VXLJsonNode *u = vxlKivo_field(*root, "unique");
    if (u && (u->node != VXL_JSON_NODE_SCALAR || (u->scalar != VXL_JSON_TRUE && u->scalar != VXL_JSON_FALSE)))
        return fail("unique must be true or false");
    const VXLJsonNode *fields = vxlKivo_field(*root, "fields");
    if (!fields || fields->node != VXL_JSON_NODE_ARRAY || fields->elements.empty())
        return fail("fields must be an array of at least one field");
    if (coll.metadata.content != VxlKivoContent::json)
        return fail("fields can be indexed in a collection of JSON content only");
    std::string columns;
    for (const auto &f : fields->elements) {
        if (f->node != VXL_JSON_NODE_OBJECT)
            return fail("each field must be an object");
        for (const auto &[fieldName, value] : f->fields)
            if (fieldName != "path" && fieldName != "datatype" && fieldName != "order")
                return fail("a field has a member that is not path, datatype or order");
        const VXLJsonNode *p = vxlKivo_field(*f, "path");
        std::string path;
        if (!vxlKivo_isString(p) || !jsonPath(p->bytes, path))
            return fail("a field's path must be names joined by dots, with array positions");
        const VXLJsonNode *type = vxlKivo_field(*f, "datatype");
        if (type && (!vxlKivo_isString(type) || (type->bytes != "string" && type->bytes != "number")))
            return fail("datatype must be string or number");
        const VXLJsonNode *order = vxlKivo_field(*f, "order");
        if (order && (!vxlKivo_isString(order) || (order->bytes != "asc" && order->bytes != "desc")))
            return fail("order must be asc or desc");
        columns += (columns.empty() ? "" : ", ") + std::string("json_value(") +
                   vxlTranslate_quoted(coll.metadata.contentColumn) + ", '" + path + "')" +
                   (order && order->bytes == "desc" ? " DESC" : "");
    }
    sql = std::string("CREATE ") + (u && u->scalar == VXL_JSON_TRUE ? "UNIQUE " : "") + "INDEX " +
          vxlTranslate_quoted(vxlNames_engineName(coll.metadata.schema, name)) + " ON " +
          vxlTranslate_quoted(coll.metadata.engineTable()) + " (" + columns + ")";
    return VXL_SUCCESS;
}

const char *typeName(const VXLJsonNode &node)
{
    if (node.node == VXL_JSON_NODE_OBJECT)
        return "object";
    if (node.node == VXL_JSON_NODE_ARRAY)
        return "array";
    switch (node.scalar) {
    case VXL_JSON_NULL: return "null";
    case VXL_JSON_STRING: return "string";
    case VXL_JSON_TRUE:
    case VXL_JSON_FALSE: return "boolean";
    case VXL_JSON_NUMBER:
    case VXL_JSON_FLOAT:
    case VXL_JSON_DOUBLE: return "number";
    case VXL_JSON_BINARY: return "binary";
    case VXL_JSON_DATE: return "date";
    case VXL_JSON_TIMESTAMP: return "timestamp";
    default: return "interval";
    }
}

// Every path of a document with the types found there; an array's
// elements share the path "[*]".
void guide(const VXLJsonNode &node, const std::string &path,
           std::map<std::string, std::set<std::string>> &out)
{
    out[path].insert(typeName(node));
    for (const auto &[name, child] : node.fields) {
        bool plain = !name.empty();
        for (char c : name)
            plain = plain && nameChar(c);
        std::string step = plain ? "." + name : ".\"" + name + "\"";
        guide(*child, path + step, out);
    }
    for (const auto &element : node.elements)
        guide(*element, path + "[*]", out);
}

// The document of a row's content, when it is JSON.
bool documentOf(const VxlKivoRow &row, VxlJsonTree &root)
{
    std::string utf8;
    VxlErrorRecord record;
    return row.hasContent && vxlKivo_utf8(row.content, row.charsetId, utf8) &&
           vxlJsonText_parse(record, utf8, root) == VXL_SUCCESS;
}

} // namespace

int VXLKivoIndexCreate(VXLSvcCtx *svc, VXLKivoColl *coll, const char *indexSpec,
                       uint32_t indexSpecLength, VXLError *error, uint32_t mode)
{
    if (!indexSpec && indexSpecLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "indexSpec");
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoIndexCreate, error);
        VXLKivoColl *c = nullptr;
        if (int entered = vxlKivo_enterCollection(call, svc, coll, nullptr, mode, c); entered != VXL_SUCCESS)
            return entered;
        std::string name, sql;
        if (indexSql(error, *c, std::string_view(indexSpec ? indexSpec : "", indexSpecLength), name,
                     sql) != VXL_SUCCESS ||
            vxlKivoStore_reach(call, c->metadata.schema, c->metadata.table, int(VxlNameUse::alter)) !=
                VXL_SUCCESS ||
            vxlStmtDdl_before(call) != VXL_SUCCESS)
            return VXL_ERROR;
        // Index DDL commits, as CREATE INDEX does.
        return vxlStmtDdl_after(call, vxlEngine_run(call, call.session().ownWork(), sql));
    });
}

int VXLKivoIndexDrop(VXLSvcCtx *svc, const char *name, uint32_t nameLength, int *isDropped,
                     VXLError *error, uint32_t mode)
{
    if (!name && nameLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "name");
    if (mode & ~uint32_t(VXL_KIVO_ATOMIC_COMMIT | VXL_KIVO_MAP_MODE))
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    if (isDropped)
        *isDropped = 0;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoIndexDrop, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string schema, index;
        if (vxlKivoStore_scope(call, std::string(name ? name : "", nameLength), schema, index) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        std::string engineName = vxlNames_engineName(schema, index);
        VxlWork &work = call.session().activeWork();
        std::string table;
        {
            VxlStatement probe(call, work,
                               "SELECT tbl_name FROM main.sqlite_master WHERE type = 'index' AND name = ?1");
            probe.bind(1, engineName);
            if (probe.row())
                table = probe.textView(0);
            if (probe.status() != VXL_SUCCESS)
                return VXL_ERROR;
        }
        if (table.empty())
            return VXL_SUCCESS;
        std::string tableSchema, tableName;
        vxlNames_split(table, tableSchema, tableName);
        if (vxlKivoStore_reach(call, tableSchema, tableName, int(VxlNameUse::alter)) != VXL_SUCCESS ||
            vxlStmtDdl_before(call) != VXL_SUCCESS)
            return VXL_ERROR;
        int status = vxlStmtDdl_after(
            call, vxlEngine_run(call, call.session().ownWork(), "DROP INDEX " + vxlTranslate_quoted(engineName)));
        if (status == VXL_SUCCESS && isDropped)
            *isDropped = 1;
        return status;
    });
}

int VXLKivoDataGuideGet(VXLSvcCtx *svc, VXLKivoColl *coll, uint32_t docFormat, VXLKivoDoc **doc,
                        VXLError *error, uint32_t mode)
{
    if (!doc)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "doc");
    *doc = nullptr;
    if (docFormat != VXL_KIVO_DOC_FORMAT_BINARY && docFormat != VXL_KIVO_DOC_FORMAT_TEXT)
        return vxlError_set(error, VXL_ERR_KIVO_BAD_FORMAT, docFormat);
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoDataGuideGet, error);
        VXLKivoColl *c = nullptr;
        if (int entered = vxlKivo_enterCollection(call, svc, coll, nullptr, mode, c); entered != VXL_SUCCESS)
            return entered;
        VxlWork &work = call.session().activeWork();
        VxlStatement rows(call, work,
                          "SELECT " + vxlKivo_selectList(c->metadata) + " FROM " +
                              vxlTranslate_quoted(c->metadata.engineTable()));
        std::map<std::string, std::set<std::string>> paths;
        bool any = false;
        while (rows.row()) {
            VxlKivoRow row;
            VxlJsonTree root;
            if (vxlKivo_readRow(error, *c, rows, VXL_KIVO_DOC_FORMAT_TEXT, row) != VXL_SUCCESS)
                return VXL_ERROR;
            if (!documentOf(row, root))
                continue;
            any = true;
            guide(*root, "$", paths);
        }
        if (rows.status() != VXL_SUCCESS)
            return VXL_ERROR;
        if (!any)
            return vxlError_set(error, VXL_ERR_KIVO_NO_DATA_GUIDE, c->name.c_str());
        VxlKivoRow result;
        result.content = "{\"fields\":[";
        bool first = true;
        for (const auto &[path, types] : paths)
            for (const std::string &type : types) {
                result.content += std::string(first ? "" : ",") + "{\"path\":" + vxlKivo_jsonString(path) +
                                  ",\"type\":\"" + type + "\"}";
                first = false;
            }
        result.content += "]}";
        result.hasContent = true;
        result.charsetId = 873;
        result.mediaType = "application/json";
        *doc = vxlKivo_docOf(svc->env, error, result);
        return *doc ? VXL_SUCCESS : VXL_ERROR;
    });
}
