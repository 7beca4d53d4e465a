// vxlKivoFind.cpp - the documents operation options select: find (a
// cursor over them), find one, count and remove.
#include "vxlKivoCall.h"
#include "vxlKivoErrors.h"
#include "vxlKivoStore.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

namespace {

// Queues a text value and returns its mark in the SQL. Plain marks are matched by position, so
// calls must be made in the order in which the marks stand in the finished statement.
std::string placeholder(VxlKivoSelection &s, std::string value)
{
    VxlKivoValue bound;
    bound.text = std::move(value);
    s.values.push_back(std::move(bound));
    return "?";
}

// Joins with AND and adds no parentheses, so a condition that may hold an OR has to bring its own.
void addCondition(VxlKivoSelection &s, const std::string &condition)
{
    s.where += s.where.empty() ? condition : " AND " + condition;
}

// Reads the selected documents of a collection (all of them, or the
// first), each as a row of the store.
int readDocuments(VxlCall &call, const VXLKivoColl &coll, const VxlKivoSelection &selection,
                  uint32_t docFormat, bool firstOnly, std::vector<VxlKivoRow> &rows)
{
    VxlWork &work = call.session().activeWork();
    // A lock holds the documents for the transaction: the writer lock
    // keeps every other session from changing them.
    if (selection.lock && vxlWork_beginWrite(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    std::string sql = "SELECT " + vxlKivo_selectList(coll.metadata) + " FROM " +
                      vxlTranslate_quoted(coll.metadata.engineTable()) + selection.tail();
    VxlStatement query(call, work, sql);
    selection.bindTo(query);
    // The row is appended before it is filled, so after a failed read the last one may be
    // incomplete. Callers must not use `rows` unless the status is VXL_SUCCESS.
    while (query.row()) {
        rows.emplace_back();
        if (vxlKivo_readRow(call.error(), coll, query, docFormat, rows.back()) != VXL_SUCCESS)
            return VXL_ERROR;
        // Stops stepping after one row without touching the selection's limit; the order and the
        // skip of the selection still decide which document that is.
        if (firstOnly)
            break;
    }
    // The loop ends alike on the last row and on an error, and the status tells the two apart.
    return query.status();
}

int checkFormat(VXLError *error, uint32_t docFormat)
{
    if (docFormat != VXL_KIVO_DOC_FORMAT_BINARY && docFormat != VXL_KIVO_DOC_FORMAT_TEXT)
        return vxlError_set(error, VXL_ERR_KIVO_BAD_FORMAT, docFormat);
    return VXL_SUCCESS;
}

} // namespace

// The end of a statement from WHERE on. The order is always written, so `orderBy` must be set, as
// vxlKivo_selection does with the key column.
std::string VxlKivoSelection::tail() const
{
    std::string sql;
    if (!where.empty())
        sql += " WHERE " + where;
    sql += " ORDER BY " + orderBy;
    // SQLite takes OFFSET only after a LIMIT, and a negative limit means none: a skip of 5 without
    // a limit gives LIMIT -1 OFFSET 5. A limit of 0 therefore selects without bound, not nothing.
    if (limit || skip)
        sql += " LIMIT " + (limit ? std::to_string(limit) : std::string("-1")) + " OFFSET " +
               std::to_string(skip);
    return sql;
}

// Binds in the order the values were queued, which must be the order of the marks in the SQL. Each
// value keeps its kind, because SQLite does not treat the number 5 and the text '5' as equal
// unless a column's affinity converts one of them.
void VxlKivoSelection::bindTo(VxlStatement &statement) const
{
    for (size_t i = 0; i < values.size(); i++) {
        const VxlKivoValue &v = values[i];
        // SQLite counts parameters from 1, so values[0] goes to parameter 1.
        int index = static_cast<int>(i + 1);
        if (v.kind == VxlKivoValue::Kind::integer)
            statement.bind(index, v.integer);
        else if (v.kind == VxlKivoValue::Kind::real)
            statement.bind(index, v.real);
        else
            statement.bind(index, v.text);
    }
}

// Turns operation options into conditions, order and bounds. Conditions are joined with AND, so a
// document must meet all that are given; without options the whole collection is selected in key
// order. Text and values grow together, in the order keys, key, version, filter, and a new
// condition must add its values at the same point as its marks.
int vxlKivo_selection(VxlCall &call, const VXLKivoColl &coll, const VXLKivoOperOptions *o,
                      VxlKivoSelection &out)
{
    const VxlKivoMetadata &m = coll.metadata;
    std::string key = vxlTranslate_quoted(m.keyColumn);
    out = VxlKivoSelection();
    // Has to be set before the filter is read, since a filter's own order is put in front of it.
    out.orderBy = key;
    if (!o)
        return VXL_SUCCESS;
    // Two keys give key IN (?, ?) and queue two values. The flag is tested rather than the list,
    // and VXLKivoOperKeysSet raises it only for a list with entries, so IN () does not arise from
    // there.
    if (o->keysSet) {
        std::string list;
        for (const std::string &k : o->keys)
            list += (list.empty() ? "" : ", ") + placeholder(out, k);
        addCondition(out, key + " IN (" + list + ")");
    }
    // An empty key counts as not given. Together with a key list it narrows the result to that
    // key, if the list holds it.
    if (o->key.length())
        addCondition(out, key + " = " + placeholder(out, std::string(o->key.data(), o->key.length())));
    if (o->version.length()) {
        // A collection without versions has no document of a version.
        if (m.versionColumn.empty())
            addCondition(out, "0");
        else
            addCondition(out, vxlTranslate_quoted(m.versionColumn) + " = " +
                                  placeholder(out, std::string(o->version.data(), o->version.length())));
    }
    if (o->filter.length() &&
        vxlKivo_filter(call, coll, std::string_view(o->filter.data(), o->filter.length()), out) !=
            VXL_SUCCESS)
        return VXL_ERROR;
    out.skip = o->skip;
    out.limit = o->limit;
    out.lock = o->lock != 0;
    return VXL_SUCCESS;
}

int vxlKivo_filter(VxlCall &call, const VXLKivoColl &coll, std::string_view filter,
                   VxlKivoSelection &out)
{
    VxlKivoColumns columns{vxlKivo_documentSql(coll.metadata),
                           vxlTranslate_quoted(coll.metadata.keyColumn)};
    VxlKivoQuery query;
    if (vxlKivoFilter_translate(call.error(), filter, columns, query) != VXL_SUCCESS)
        return VXL_ERROR;
    // The parentheses keep an OR inside the filter from loosening the key and version conditions
    // it is joined to.
    if (!query.condition.empty())
        addCondition(out, "(" + query.condition + ")");
    // The filter's marks stand behind those of the keys and version, so its values go to the end
    // of the queue too.
    for (VxlKivoValue &v : query.binds)
        out.values.push_back(std::move(v));
    // $orderby comes first; the key keeps the order of equal documents.
    if (!query.orderBy.empty())
        out.orderBy = query.orderBy + ", " + out.orderBy;
    return VXL_SUCCESS;
}

// The common start of the calls on a collection: handles first, then the mode, then the session.
// Callers return its status unchanged, so that VXL_INVALID_HANDLE reaches the application instead
// of a plain VXL_ERROR. `c` may be used only after VXL_SUCCESS.
int vxlKivo_enterCollection(VxlCall &call, VXLSvcCtx *svc, VXLKivoColl *coll,
                            VXLKivoOperOptions *options, uint32_t mode, VXLKivoColl *&c)
{
    c = vxlHandle_as<VXLKivoColl>(coll);
    // Options may be left out, but a pointer that is given must be an options handle.
    if (!c || (options && !vxlHandle_as<VXLKivoOperOptions>(options)))
        return VXL_INVALID_HANDLE;
    // Any bit besides the commit flag is refused, also when the commit flag is set with it.
    if (mode & ~uint32_t(VXL_KIVO_ATOMIC_COMMIT))
        return vxlError_set(call.error(), VXL_ERR_INVALID_MODE, mode);
    return call.enter(svc);
}

// A read-only collection is refused before the table is looked at; `use` names the kind of change
// the caller wants to make.
int vxlKivo_writable(VxlCall &call, const VXLKivoColl &coll, int use)
{
    if (coll.metadata.readOnly)
        return vxlError_set(call.error(), VXL_ERR_KIVO_READ_ONLY, coll.name.c_str());
    return vxlKivoStore_reach(call, coll.metadata.schema, coll.metadata.table, use);
}

namespace {

// Find and find one: the selected documents, read when the call runs.
int findDocuments(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options, uint32_t docFormat,
                  bool firstOnly, std::vector<VxlKivoRow> &rows, VXLError *error, uint32_t mode)
{
    VxlCall call(firstOnly ? VxlFunction::kivoFindOne : VxlFunction::kivoFind, error);
    VXLKivoColl *c = nullptr;
    if (int entered = vxlKivo_enterCollection(call, svc, coll, options, mode, c); entered != VXL_SUCCESS)
        return entered;
    VxlKivoSelection selection;
    // The order counts: a bad format or filter ends the call before a lock is taken or a row is
    // read.
    if (checkFormat(error, docFormat) != VXL_SUCCESS ||
        vxlKivo_selection(call, *c, options, selection) != VXL_SUCCESS ||
        readDocuments(call, *c, selection, docFormat, firstOnly, rows) != VXL_SUCCESS)
        return VXL_ERROR;
    // The commit asked for by the mode is handled before the result is judged, so a search that
    // finds nothing still goes through it. VXL_NO_DATA replaces only a success, never an error.
    int status = vxlKivo_commitIf(call, call.session().activeWork(), mode, VXL_SUCCESS);
    return status == VXL_SUCCESS && rows.empty() ? VXL_NO_DATA : status;
}

} // namespace

// Reads all selected documents into memory before it returns, so the cursor walks a fixed result
// and large selections cost memory accordingly. When nothing is found the call gives VXL_NO_DATA
// and the cursor stays null.
int VXLKivoFind(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options, uint32_t docFormat,
                VXLKivoDocCursor **cursor, VXLError *error, uint32_t mode)
{
    if (!cursor)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "cursor");
    *cursor = nullptr;
    return vxlGuard(error, [&] {
        std::vector<VxlKivoRow> rows;
        int status = findDocuments(svc, coll, options, docFormat, false, rows, error, mode);
        if (status != VXL_SUCCESS)
            return status;
        // Made only after the rows are read, so a failed search leaves no handle to destroy.
        VXLKivoDocCursor *made = vxlKivo_make<VXLKivoDocCursor>(svc->env, error);
        if (!made)
            return VXL_ERROR;
        made->rows = std::move(rows);
        *cursor = made;
        return VXL_SUCCESS;
    });
}

// Hands out the next stored row as a document of its own and runs no SQL.
int VXLKivoDocGetNext(VXLSvcCtx *svc, VXLKivoDocCursor *cursor, VXLKivoDoc **doc, VXLError *error,
                      uint32_t mode)
{
    VXLKivoDocCursor *c = vxlHandle_as<VXLKivoDocCursor>(cursor);
    if (!c || !vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    if (!doc)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "doc");
    if (mode != 0)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    *doc = nullptr;
    return vxlGuard(error, [&] {
        // The position stays at the end, so further calls give VXL_NO_DATA again.
        if (c->next >= c->rows.size())
            return VXL_NO_DATA;
        // The position moves only once the document exists; after a failure here the same row is
        // still next.
        VXLKivoDoc *made = vxlKivo_docOf(svc->env, error, c->rows[c->next]);
        if (!made)
            return VXL_ERROR;
        // A row handed out is the document's now.
        c->rows[c->next++] = VxlKivoRow();
        *doc = made;
        return VXL_SUCCESS;
    });
}

int VXLKivoFindOne(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options, uint32_t docFormat,
                   VXLKivoDoc **doc, VXLError *error, uint32_t mode)
{
    if (!doc)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "doc");
    *doc = nullptr;
    return vxlGuard(error, [&] {
        std::vector<VxlKivoRow> rows;
        int status = findDocuments(svc, coll, options, docFormat, true, rows, error, mode);
        // Past this test rows[0] exists, since an empty result comes back as VXL_NO_DATA.
        if (status != VXL_SUCCESS)
            return status;
        *doc = vxlKivo_docOf(svc->env, error, rows[0]);
        return *doc ? VXL_SUCCESS : VXL_ERROR;
    });
}

// The selection is counted as a subquery because LIMIT and OFFSET would otherwise apply to the
// single row of the count. With 10 matching documents, a skip of 8 and a limit of 5 the count is
// 2.
int VXLKivoDocCount(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options, uint64_t *count,
                    VXLError *error, uint32_t mode)
{
    if (!count)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "count");
    *count = 0;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoDocCount, error);
        VXLKivoColl *c = nullptr;
        if (int entered = vxlKivo_enterCollection(call, svc, coll, options, mode, c); entered != VXL_SUCCESS)
            return entered;
        VxlKivoSelection selection;
        if (vxlKivo_selection(call, *c, options, selection) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlWork &work = call.session().activeWork();
        // A statement reads its text in place: the text lives as long.
        std::string sql = "SELECT count(*) FROM (SELECT 1 FROM " +
                          vxlTranslate_quoted(c->metadata.engineTable()) + selection.tail() + ")";
        VxlStatement query(call, work, sql);
        selection.bindTo(query);
        if (query.row())
            *count = static_cast<uint64_t>(query.integer(0));
        if (query.status() != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlKivo_commitIf(call, work, mode, VXL_SUCCESS);
    });
}

int VXLKivoRemove(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options, uint64_t *count,
                  VXLError *error, uint32_t mode)
{
    if (!count)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "count");
    *count = 0;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoRemove, error);
        VXLKivoColl *c = nullptr;
        if (int entered = vxlKivo_enterCollection(call, svc, coll, options, mode, c); entered != VXL_SUCCESS)
            return entered;
        VxlKivoSelection selection;
        // The right to change the collection is settled before the options are read, so a
        // read-only collection is reported even when the filter is bad too.
        if (vxlKivo_writable(call, *c, int(VxlNameUse::remove)) != VXL_SUCCESS ||
            vxlKivo_selection(call, *c, options, selection) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlWork &work = call.session().activeWork();
        VxlKivoChange change(call, work);
        if (change.begin() != VXL_SUCCESS)
            return VXL_ERROR;
        std::string table = vxlTranslate_quoted(c->metadata.engineTable());
        std::string key = vxlTranslate_quoted(c->metadata.keyColumn);
        // The keys are picked by a subquery since SQLite's DELETE takes ORDER BY and LIMIT only in
        // builds that enable them. This way skip and limit choose the same documents as in a
        // search.
        std::string sql = "DELETE FROM " + table + " WHERE " + key + " IN (SELECT " + key + " FROM " +
                          table + selection.tail() + ")";
        VxlStatement remove(call, work, sql);
        selection.bindTo(remove);
        int status = remove.run();
        if (status == VXL_SUCCESS)
            *count = static_cast<uint64_t>(remove.changes());
        // Called after a failed statement as well, with its status, so that the change begun above
        // is brought to an end either way.
        return change.finish(status, mode);
    });
}
