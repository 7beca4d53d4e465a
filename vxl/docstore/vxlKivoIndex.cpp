// vxlKivoIndex.cpp - indexes over the fields of a collection's JSON
// documents (engine indexes on the values json_extract gives, which a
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

// Tests ASCII alone, one byte at a time, so each byte of a multi-byte UTF-8 letter fails. A field
// name with an accented letter is therefore quoted in guide(), and searchFields() then passes over
// its path.
bool nameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// An index specification: its name, and the fields it covers (a search
// index takes them from the documents).
struct IndexSpec {
    std::string name;
    bool unique = false;
    bool search = false;
    // Paths in the form the filter translator takes, such as a.b with no leading "$.". parseSpec()
    // fills them for an ordinary index. For a search index they stay empty until
    // VXLKivoIndexCreate puts the result of searchFields() here, and indexSql() needs at least
    // one.
    std::vector<std::string> fields;
};

// Takes null, so the result of a lookup can be passed directly; an absent member counts as not
// boolean.
bool isBoolean(const VXLJsonNode *node)
{
    return node && node->node == VXL_JSON_NODE_SCALAR &&
           (node->scalar == VXL_JSON_TRUE || node->scalar == VXL_JSON_FALSE);
}

// Checks the whole text against the allowed members before anything is built from it. On failure
// out may be partly filled, so a caller must drop it. On success an ordinary spec has at least one
// field, which indexSql() relies on when it writes named[0].
int parseSpec(VXLError *error, std::string_view text, IndexSpec &out)
{
    auto fail = [&](const char *what) { return vxlError_set(error, VXL_ERR_KIVO_INDEX_SPEC, what); };
    VxlErrorRecord record;
    VxlJsonTree root;
    if (vxlJsonText_parse(record, text, root) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_KIVO_INDEX_SPEC, record.message);
    if (root->node != VXL_JSON_NODE_OBJECT)
        return fail("it must be a JSON object");
    // Unknown members are refused rather than ignored, so a misspelt "uniqe" gives an error and
    // not an index without its uniqueness.
    for (const auto &[fieldName, value] : root->fields)
        if (fieldName != "name" && fieldName != "fields" && fieldName != "unique" && fieldName != "search")
            return fail("it has a field that is not name, fields, unique or search");
    const VXLJsonNode *n = vxlKivo_field(*root, "name");
    // The quote, the dot and the dollar sign have a meaning in the names built here: the dot parts
    // schema from name, and "$" with a number marks the further indexes. An index that could be
    // called A$1 would be taken for a further index of A when A is dropped.
    if (!vxlKivo_isString(n) || n->bytes.empty() || n->bytes.size() > 120 ||
        n->bytes.find_first_of("\".$") != std::string::npos)
        return fail("name must be an index name");
    out.name = n->bytes;
    const VXLJsonNode *u = vxlKivo_field(*root, "unique");
    const VXLJsonNode *search = vxlKivo_field(*root, "search");
    // An absent member is allowed and counts as false; one that is present must be a real JSON
    // boolean, so the string "true" is refused.
    if ((u && !isBoolean(u)) || (search && !isBoolean(search)))
        return fail("unique and search must be true or false");
    out.unique = u && u->scalar == VXL_JSON_TRUE;
    out.search = search && search->scalar == VXL_JSON_TRUE;
    const VXLJsonNode *fields = vxlKivo_field(*root, "fields");
    // The condition groups as (fields or unique). A search index ends its parse here with
    // out.fields empty, because its fields come from the stored documents later.
    if (out.search)
        return fields || out.unique ? fail("a search index takes no fields and is not unique") : VXL_SUCCESS;
    // The tests run from left to right: fields must exist and be an array before its elements are
    // looked at.
    if (!fields || fields->node != VXL_JSON_NODE_ARRAY || fields->elements.empty())
        return fail("fields must be an array of at least one field");
    for (const auto &f : fields->elements) {
        if (f->node != VXL_JSON_NODE_OBJECT)
            return fail("each field must be an object");
        for (const auto &[fieldName, value] : f->fields)
            if (fieldName != "path" && fieldName != "datatype" && fieldName != "order")
                return fail("a field has a member that is not path, datatype or order");
        const VXLJsonNode *p = vxlKivo_field(*f, "path");
        if (!vxlKivo_isString(p))
            return fail("a field's path must be a string");
        const VXLJsonNode *type = vxlKivo_field(*f, "datatype");
        if (type && (!vxlKivo_isString(type) || (type->bytes != "string" && type->bytes != "number")))
            return fail("datatype must be string or number");
        const VXLJsonNode *order = vxlKivo_field(*f, "order");
        if (order && (!vxlKivo_isString(order) || (order->bytes != "asc" && order->bytes != "desc")))
            return fail("order must be asc or desc");
        // The order of the array is kept, and it becomes the order of the columns in the index.
        out.fields.push_back(p->bytes);
    }
    return VXL_SUCCESS;
}

// The CREATE INDEX statements of an index: the index of its name, over
// the types and values of its fields as the filter translator names them
// (the expressions a filter on a field compares); the further indexes a
// field's conditions need (the types of the objects on the way) are
// name$1, name$2 ... A search index has an index of that kind for each of
// its fields, the first named as the index.
int indexSql(VXLError *error, const VXLKivoColl &coll, const IndexSpec &spec, std::string &sql)
{
    // Quoted once here, since each statement built below names the same table.
    std::string table = vxlTranslate_quoted(coll.metadata.engineTable());
    std::vector<std::string> named; // the expression lists, the first one the index's own
    std::string columns;
    for (const std::string &field : spec.fields) {
        // Element 0 holds the expressions for the field itself; any later ones are the further
        // indexes its conditions need.
        std::vector<std::string> indexes;
        if (vxlKivoFilter_indexExpressions(error, field, vxlKivo_documentSql(coll.metadata), indexes) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        // A search index keeps every list as an index of its own. With a giving A0 and A1, and b
        // giving B0, the result is name on A0, name$1 on A1 and name$2 on B0.
        if (spec.search) {
            named.insert(named.end(), indexes.begin(), indexes.end());
            continue;
        }
        // An ordinary index joins the main expressions of its fields into one column list. With a
        // giving A0 and A1, and b giving B0, columns ends as "A0, B0", and the statements make
        // name on (A0, B0) and name$1 on (A1).
        columns += (columns.empty() ? "" : ", ") + indexes[0];
        if (named.empty())
            named.assign(indexes.begin(), indexes.end()); // the first field's further indexes
    }
    // Replaces the first field's own expressions by the joined list of all fields. This needs
    // named to have an element, which the first field has put there.
    if (!spec.search)
        named[0] = columns;
    sql.clear();
    for (size_t i = 0; i < named.size(); i++) {
        // The number is the position in named, so the further indexes count from 1 without gaps.
        // VXLKivoIndexDrop finds them again by this "$" and digits, so the two must change
        // together.
        std::string local = i == 0 ? spec.name : spec.name + "$" + std::to_string(i);
        // UNIQUE goes on the index of position 0 alone. The further ones hold helper expressions,
        // which may well be equal in many documents, and a UNIQUE there would refuse valid rows.
        sql += std::string(sql.empty() ? "" : "; ") + "CREATE " + (spec.unique && i == 0 ? "UNIQUE " : "") +
               "INDEX " + vxlTranslate_quoted(vxlNames_engineName(coll.metadata.schema, local)) + " ON " +
               table + " (" + named[i] + ")";
    }
    return VXL_SUCCESS;
}

// Gives the type words that appear in the data guide and that searchFields() compares with, so a
// changed word must be changed there too. Object and array are settled first, as the scalar kind
// is of use for scalars alone. True and false share one word.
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
    // The set keeps each type once, however many documents repeat it. For {"a":[1,"x"]} the result
    // is $ with object, $.a with array, and $.a[*] with number and string.
    out[path].insert(typeName(node));
    for (const auto &[name, child] : node.fields) {
        // An empty name is not plain, so it is written as ."" and not as a bare dot.
        bool plain = !name.empty();
        for (char c : name)
            plain = plain && nameChar(c);
        // A name such as my key becomes ."my key". The quote mark in the path is also what
        // searchFields() looks for when it leaves such names out.
        std::string step = plain ? "." + name : ".\"" + name + "\"";
        guide(*child, path + step, out);
    }
    for (const auto &element : node.elements)
        guide(*element, path + "[*]", out);
}

// The document of a row's content, when it is JSON.
bool documentOf(const VxlKivoRow &row, VxlJsonTree &root)
{
    // The tests below run in order: there must be content, it must convert to UTF-8, and it must
    // parse. The parse message stays in the local record, as a row that is not JSON is passed over
    // and is no error. The tree is of use only when the result is true.
    std::string utf8;
    VxlErrorRecord record;
    return row.hasContent && vxlKivo_utf8(row.content, row.charsetId, utf8) &&
           vxlJsonText_parse(record, utf8, root) == VXL_SUCCESS;
}

using Guide = std::map<std::string, std::set<std::string>>;

// The paths and types of every JSON document of a collection; ZKV-24801
// when it has none.
int readGuide(VxlCall &call, const VXLKivoColl &c, Guide &paths)
{
    std::string sql = "SELECT " + vxlKivo_selectList(c.metadata) + " FROM " +
                      vxlTranslate_quoted(c.metadata.engineTable());
    // Reads through the session's active work, while the index DDL runs through ownWork().
    VxlStatement rows(call, call.session().activeWork(), sql);
    bool any = false;
    while (rows.row()) {
        VxlKivoRow row;
        VxlJsonTree root;
        // A row that cannot be read ends the scan with an error, unlike a row that reads well but
        // holds no JSON. Paths gathered so far stay in the map, so a caller must not use it after
        // a failure.
        if (vxlKivo_readRow(call.error(), c, rows, VXL_KIVO_DOC_FORMAT_TEXT, row) != VXL_SUCCESS)
            return VXL_ERROR;
        if (!documentOf(row, root))
            continue;
        any = true;
        guide(*root, "$", paths);
    }
    // The loop ends both at the last row and on an engine error, and status() tells them apart. It
    // is asked before the test of any, so that a broken scan is not reported as a collection
    // without documents.
    if (rows.status() != VXL_SUCCESS)
        return VXL_ERROR;
    if (!any)
        return vxlError_set(call.error(), VXL_ERR_KIVO_NO_DATA_GUIDE, c.name.c_str());
    return VXL_SUCCESS;
}

// The fields of a search index: the guide's paths of plain names that
// lead to strings, numbers or booleans (at most SEARCH_FIELDS of them).
constexpr size_t SEARCH_FIELDS = 32;

// Goes through the map in the byte order of its paths, so when more than SEARCH_FIELDS qualify,
// the first ones in that order are taken, whatever their frequency in the documents.
std::vector<std::string> searchFields(const Guide &paths)
{
    std::vector<std::string> fields;
    for (const auto &[path, types] : paths) {
        // One fitting type is enough: a path seen as an object in one document and as a string in
        // another still counts. A path with nothing but nulls or dates does not.
        bool scalar = types.count("string") || types.count("number") || types.count("boolean");
        // The shortest field path is "$." and one character, so a size under 3 leaves out the root
        // "$". A "[" marks array elements, and a quote mark a name that is not plain.
        if (!scalar || path.size() < 3 || path.find_first_of("[\"") != std::string::npos)
            continue;
        if (fields.size() == SEARCH_FIELDS)
            break;
        // Cuts the leading "$.", so "$.a.b" becomes "a.b", the form a spec writes in path.
        fields.push_back(path.substr(2));
    }
    return fields;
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
        IndexSpec spec;
        std::string sql;
        Guide paths;
        if (parseSpec(error, std::string_view(indexSpec ? indexSpec : "", indexSpecLength), spec) != VXL_SUCCESS)
            return VXL_ERROR;
        // The fields are fixed by the documents stored at this moment. A field that first appears
        // in a later document has no index until the index is made anew, and a collection without
        // JSON documents cannot get a search index.
        if (spec.search) {
            if (readGuide(call, *c, paths) != VXL_SUCCESS)
                return VXL_ERROR;
            spec.fields = searchFields(paths);
            if (spec.fields.empty())
                return vxlError_set(error, VXL_ERR_KIVO_INDEX_SPEC, "the documents have no field to search");
        }
        // The order matters: the SQL is built and the table checked for alter use first, so a bad
        // path or a refused table returns before the DDL steps begin.
        if (indexSql(error, *c, spec, sql) != VXL_SUCCESS ||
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
    // Cleared once the arguments have passed, so later failures and an index that is not there
    // both leave 0. After a null name or a bad mode the caller's value is unchanged.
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
            // Finds the table that the index belongs to. The name is bound as a value, so it is
            // compared as it stands, and the block ends the statement's life before the DDL runs.
            VxlStatement probe(call, work,
                               "SELECT tbl_name FROM main.sqlite_master WHERE type = 'index' AND name = ?1");
            probe.bind(1, engineName);
            if (probe.row())
                table = probe.textView(0);
            if (probe.status() != VXL_SUCCESS)
                return VXL_ERROR;
        }
        // No such index is a success with isDropped at 0, so dropping twice is no error.
        if (table.empty())
            return VXL_SUCCESS;
        std::string tableSchema, tableName;
        vxlNames_split(table, tableSchema, tableName);
        // The check is made on the table of the index, as when the index was created, since an
        // index is a change to its table.
        if (vxlKivoStore_reach(call, tableSchema, tableName, int(VxlNameUse::alter)) != VXL_SUCCESS ||
            vxlStmtDdl_before(call) != VXL_SUCCESS)
            return VXL_ERROR;
        // The index goes with the further ones made for it.
        std::string drops = "DROP INDEX " + vxlTranslate_quoted(engineName);
        {
            // Picks the names made of the engine name, "$" and digits: for an index E, E$1 and
            // E$12 match, and E$1X does not. The prefix is compared with substr and not with LIKE,
            // where an underscore in the name would match any character.
            VxlStatement further(call, work,
                                 "SELECT name FROM main.sqlite_master WHERE type = 'index' AND"
                                 " substr(name, 1, length(?1) + 1) = ?1 || '$'"
                                 " AND substr(name, length(?1) + 2) NOT GLOB '*[^0-9]*'");
            further.bind(1, engineName);
            // The names are gathered into one text first and dropped after the scan, so
            // sqlite_master is not changed while it is being read.
            while (further.row())
                drops += "; DROP INDEX " + vxlTranslate_quoted(std::string(further.textView(0)));
            if (further.status() != VXL_SUCCESS)
                return VXL_ERROR;
        }
        int status = vxlStmtDdl_after(call, vxlEngine_run(call, call.session().ownWork(), drops));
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
        Guide paths;
        if (readGuide(call, *c, paths) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlKivoRow result;
        // Builds one entry for each pair of path and type, so a path with two types appears twice:
        // {"path":"$.a","type":"number"} and then the same path with "string". The list has at
        // least one entry, since readGuide() fails when there is no JSON document.
        result.content = "{\"fields\":[";
        bool first = true;
        for (const auto &[path, types] : paths)
            for (const std::string &type : types) {
                // The path is escaped because quoted steps put quote marks in it. The type needs
                // no escaping, being one of the fixed words of typeName().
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
