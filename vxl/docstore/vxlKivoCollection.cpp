// vxlKivoCollection.cpp - collections: create (or map a table), open,
// list, drop and truncate.
#include "vxlKivo.h"
#include "vxlKivoCall.h"
#include "vxlKivoErrors.h"
#include "vxlKivoStore.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlSqlType.h"
#include "vxlStmtDdl.h"
#include "vxlStoreTriggers.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <algorithm>

namespace {

// The engine declared type of a Varenta type, as CREATE TABLE gives it
// (a string, which the engine takes as the type's name).
std::string declared(const char *varenta)
{
    // VxlSqlType does the translation: the Varenta name is parsed into a VxlColumnType, and the
    // engine's spelling is taken from that. The result goes between quotes unescaped, so it must
    // hold no quote itself.
    VxlColumnType type;
    vxlSqlType_fromVarenta(varenta, type);
    std::string text = "'";
    text += vxlSqlType_engineDeclared(type);
    return text + "'";
}

// Writes the columns in a fixed order: key, created, last modified, version, media type, content.
// The four in the middle are left out when their name is empty; key and content are written
// regardless, so their names must be set. With the default metadata that gives ID, CREATED_ON,
// LAST_MODIFIED, VERSION and JSON_DOCUMENT, and no media type column.
std::string createTableSql(const VxlKivoMetadata &m)
{
    // VARCHAR2 needs a length in a declaration; the other content types are passed on as the
    // metadata spells them. The pointer refers into m, which outlives its use here.
    const char *content = m.contentType == "VARCHAR2" ? "VARCHAR2(4000)" : m.contentType.c_str();
    std::string sql = "CREATE TABLE " + vxlTranslate_quoted(m.engineTable()) + " (" +
                      vxlTranslate_quoted(m.keyColumn) + " ";
    // Keys a sequence assigns order as numbers.
    sql += m.keyMethod == VxlKivoKeyMethod::sequence ? declared("NUMBER") + " COLLATE vxl_number"
                                                     : declared("VARCHAR2(255)");
    // NOT NULL is spelled out because SQLite lets a primary key that is not an INTEGER hold nulls.
    // The key's uniqueness follows the column's collation, so sequence keys are compared by
    // vxl_number.
    sql += " NOT NULL PRIMARY KEY";
    for (const std::string *column : {&m.createdColumn, &m.lastModifiedColumn})
        if (!column->empty())
            sql += ", " + vxlTranslate_quoted(*column) + " " + declared("TIMESTAMP");
    // 255 characters hold each generated form: a random version has 32 digits, a SHA-256 has 64.
    for (const std::string *column : {&m.versionColumn, &m.mediaTypeColumn})
        if (!column->empty())
            sql += ", " + vxlTranslate_quoted(*column) + " " + declared("VARCHAR2(255)");
    // The content column may be null: a document without content is a row whose content is NULL,
    // which vxlKivo_readContent reports as hasContent false.
    sql += ", " + vxlTranslate_quoted(m.contentColumn) + " " + declared(content) + ")";
    return sql;
}

// The content kind a column of this type keeps.
VxlKivoContent contentKindOf(const VxlColumnType &type)
{
    // JSON is tested before bytes, and whatever is neither counts as text.
    if (type.form == VxlStoredForm::json)
        return VxlKivoContent::json;
    return type.form == VxlStoredForm::bytes ? VxlKivoContent::blob : VxlKivoContent::text;
}

// A mapped table must have every column the metadata names, and a content
// column of the kind the metadata says (JSON bytes written into a column
// of another kind would read back damaged).
int checkMappedColumns(VxlCall &call, VxlWork &work, const VxlKivoMetadata &m)
{
    VxlStatement columns(call, work, "SELECT name, type FROM pragma_table_info(?1)");
    columns.bind(1, m.engineTable());
    std::vector<std::pair<std::string, std::string>> have; // name, declared type
    while (columns.row())
        have.emplace_back(columns.textView(0), columns.textView(1));
    // A failure ends the loop just as the last row does, so the status has to be looked at before
    // an empty list may be taken to mean a missing table.
    if (columns.status() != VXL_SUCCESS)
        return VXL_ERROR;
    if (have.empty())
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_TABLE, m.engineTable().c_str());
    // The list holds pointers to the metadata's own strings, so that the content column can be
    // told from the others by address further down, even if two roles name the same column.
    for (const std::string *c : {&m.keyColumn, &m.contentColumn, &m.versionColumn,
                                 &m.lastModifiedColumn, &m.createdColumn, &m.mediaTypeColumn}) {
        if (c->empty())
            continue;
        // Names are compared exactly, case included: metadata naming "ID" does not match a column
        // called "id".
        auto found = std::find_if(have.begin(), have.end(),
                                  [&](const auto &column) { return column.first == *c; });
        if (found == have.end())
            return vxlError_set(call.error(), VXL_ERR_KIVO_MAP_COLUMN, m.engineTable().c_str(),
                                c->c_str());
        VxlColumnType type;
        // Content of kind json mapped onto a BLOB column gives contentKindOf blob, which differs
        // from json, and is refused. A declared type that vxlSqlType_fromDeclared does not
        // recognise skips this comparison.
        if (c == &m.contentColumn && vxlSqlType_fromDeclared(found->second.c_str(), type) &&
            contentKindOf(type) != m.content)
            return vxlError_set(call.error(), VXL_ERR_KIVO_MAP_CONTENT, m.engineTable().c_str(),
                                c->c_str(), m.contentType.c_str());
    }
    return VXL_SUCCESS;
}

// Makes the collection's table (or checks the mapped one) and its row,
// as DDL: what the session had pending is committed first, and the
// collection is committed with it.
int createCollection(VxlCall &call, const std::string &schema, const std::string &name,
                     const VxlKivoMetadata &m, bool mapped)
{
    if (vxlStmtDdl_before(call) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlWork &work = call.session().ownWork();
    // The steps run in a lambda so that each early return inside it lands in status and still
    // reaches vxlStmtDdl_after, the counterpart of the vxlStmtDdl_before above.
    int status = [&] {
        if (mapped) {
            // The right to read the table is checked first, so a session without it gets that
            // error and not one about the table's columns.
            if (vxlKivoStore_reach(call, m.schema, m.table, int(VxlNameUse::select)) != VXL_SUCCESS ||
                checkMappedColumns(call, work, m) != VXL_SUCCESS)
                return VXL_ERROR;
        } else {
            // No translated statement stands behind this CREATE TABLE, so a translation naming the
            // new table is filled in by hand for the trigger step.
            VxlTranslation made;
            made.storeTable = m.engineTable();
            // The order matters: the right to create, then the table, then the trigger step, which
            // needs the table in place. CREATE TABLE has no IF NOT EXISTS, so an existing table of
            // that name fails here; it can be taken over by map mode alone.
            if (vxlKivoStore_reach(call, m.schema, m.table, int(VxlNameUse::create)) != VXL_SUCCESS ||
                vxlEngine_run(call, work, createTableSql(m)) != VXL_SUCCESS ||
                vxlStoreTriggers_after(call, work, made) != VXL_SUCCESS)
                return VXL_ERROR;
        }
        // The metadata table need not exist yet (listing asks vxlKivoStore_exists for the same
        // reason), so it is ensured before the insert.
        if (vxlKivoStore_ensure(call, work) != VXL_SUCCESS)
            return VXL_ERROR;
        // METADATA gets the canonical text, which a repeated create compares with its own. MAPPED
        // decides at drop time whether the table goes too. NEXT_KEY starts at 1.
        VxlStatement row(call, work,
                         "INSERT INTO main.\"VXL$KIVO\" (SCHEMA_NAME, NAME, METADATA, MAPPED, NEXT_KEY)"
                         " VALUES (?1, ?2, ?3, ?4, 1)");
        row.bind(1, schema).bind(2, name).bind(3, vxlKivoMetadata_text(m)).bind(4, int64_t(mapped));
        return row.run();
    }();
    return vxlStmtDdl_after(call, status);
}

// The handle keeps its own copy of the metadata, and later calls such as drop and truncate use
// that copy. The caller owns the result; null means that the error has been recorded.
VXLKivoColl *collectionHandle(VxlCall &call, VXLEnv *env, const std::string &schema,
                              const std::string &name, const VxlKivoMetadata &m)
{
    VXLKivoColl *coll = vxlKivo_make<VXLKivoColl>(env, call.error());
    if (!coll)
        return nullptr;
    coll->schema = schema;
    coll->name = name;
    coll->metadata = m;
    if (vxlKivo_setText(call.error(), coll, coll->nameText, name) != VXL_SUCCESS ||
        vxlKivo_setText(call.error(), coll, coll->descriptor, vxlKivoMetadata_text(m)) != VXL_SUCCESS) {
        // A handle with only some of its texts set is destroyed here, so the caller sees either a
        // complete handle or none.
        vxlHandle_destroy(coll);
        return nullptr;
    }
    return coll;
}

// Opens a collection the session may read; found false for none (also for
// one of another schema it has no right to).
int openCollection(VxlCall &call, VxlWork &work, const std::string &schema, const std::string &name,
                   VxlKivoMetadata &m, bool &found)
{
    if (vxlKivoStore_load(call, work, schema, name, m, found) != VXL_SUCCESS || !found)
        return found ? VXL_ERROR : VXL_SUCCESS;
    if (vxlKivoStore_reach(call, m.schema, m.table, int(VxlNameUse::select)) != VXL_SUCCESS) {
        // Cleared before the code is looked at, so that the caller makes no handle for a table it
        // may not read. Code 942 then counts as "no such collection" and gives success; other
        // codes stay errors.
        found = false;
        if (vxlKivoCall_code(call) == 942)
            return VXL_SUCCESS;
        return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

} // namespace

int VXLKivoCollCreateWithMetadata(VXLSvcCtx *svc, const char *name, uint32_t nameLength,
                                  const char *metadata, uint32_t metadataLength, VXLKivoColl **coll,
                                  VXLError *error, uint32_t mode)
{
    // A null name or metadata is accepted as long as its length is 0. These checks come before
    // *coll is cleared, so a call refused here leaves the caller's pointer as it was.
    if (!coll || (!name && nameLength) || (!metadata && metadataLength))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !coll ? "coll" : !name ? "name" : "metadata");
    // Bits other than these two are refused. Creation is committed as DDL with or without the
    // commit bit.
    if (mode & ~uint32_t(VXL_KIVO_ATOMIC_COMMIT | VXL_KIVO_MAP_MODE))
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    *coll = nullptr;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoCollCreate, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string schema, collName;
        VxlKivoMetadata m;
        // The scope comes first because parsing needs the schema and name it works out. A null
        // name is replaced before std::string is built, which must not be given a null pointer.
        if (vxlKivoStore_scope(call, std::string(name ? name : "", nameLength), schema, collName) !=
                VXL_SUCCESS ||
            vxlKivoMetadata_parse(error, metadata, metadataLength, schema, collName, m) != VXL_SUCCESS)
            return VXL_ERROR;
        bool mapped = mode & VXL_KIVO_MAP_MODE;
        VxlWork &work = call.session().activeWork();
        VxlKivoStored stored;
        bool found = false;
        if (vxlKivoStore_row(call, work, schema, collName, stored, found) != VXL_SUCCESS)
            return VXL_ERROR;
        // Both sides are canonical text, so a first create without metadata and a second one that
        // spells out the default key column "ID" agree. The mapped flag must agree as well: a
        // collection that created its table cannot be reopened in map mode.
        if (found) {
            // Creating again opens, when the metadata is the same.
            if (stored.metadataText != vxlKivoMetadata_text(m) || stored.mapped != mapped)
                return vxlError_set(error, VXL_ERR_KIVO_METADATA_DIFFERS, collName.c_str());
            if (vxlKivoStore_reach(call, m.schema, m.table, int(VxlNameUse::select)) != VXL_SUCCESS)
                return VXL_ERROR;
        } else if (createCollection(call, schema, collName, m, mapped) != VXL_SUCCESS)
            return VXL_ERROR;
        *coll = collectionHandle(call, svc->env, schema, collName, m);
        // If just the handle fails after a creation, the collection is already committed; the same
        // call made again finds it and opens it.
        return *coll ? VXL_SUCCESS : VXL_ERROR;
    });
}

int VXLKivoCollOpen(VXLSvcCtx *svc, const char *name, uint32_t nameLength, VXLKivoColl **coll,
                    VXLError *error, uint32_t mode)
{
    if (!coll || (!name && nameLength))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !coll ? "coll" : "name");
    if (mode & ~uint32_t(VXL_KIVO_ATOMIC_COMMIT))
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    *coll = nullptr;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoCollOpen, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string schema, collName;
        VxlKivoMetadata m;
        bool found = false;
        if (vxlKivoStore_scope(call, std::string(name ? name : "", nameLength), schema, collName) !=
                VXL_SUCCESS ||
            openCollection(call, call.session().activeWork(), schema, collName, m, found) != VXL_SUCCESS)
            return VXL_ERROR;
        // A collection that is not there is no error: the call succeeds and *coll stays null, so
        // callers must test the pointer as well as the status.
        if (!found)
            return VXL_SUCCESS;
        *coll = collectionHandle(call, svc->env, schema, collName, m);
        return *coll ? VXL_SUCCESS : VXL_ERROR;
    });
}

// Reads the names and metadata of the session's own schema into the cursor in one go.
// VXLKivoCollGetNext then works from that copy, so collections created or dropped afterwards do
// not change a listing under way.
int VXLKivoCollList(VXLSvcCtx *svc, const char *startName, uint32_t startNameLength,
                    VXLKivoCollCursor **cursor, VXLError *error, uint32_t mode)
{
    if (!cursor || (!startName && startNameLength))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !cursor ? "cursor" : "startName");
    if (mode != 0)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    *cursor = nullptr;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoCollList, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlNameScope scope;
        if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlWork &work = call.session().activeWork();
        // Until it is handed over through *cursor the new record belongs to this function, which
        // must destroy it on failure.
        VXLKivoCollCursor *list = vxlKivo_make<VXLKivoCollCursor>(svc->env, error);
        if (!list)
            return VXL_ERROR;
        list->schema = scope.schema;
        // Without the metadata table the query would fail. The list then stays empty and the first
        // VXLKivoCollGetNext answers VXL_NO_DATA.
        if (vxlKivoStore_exists(call, work)) {
            // The start name is inclusive and need not exist: with collections A, C and D,
            // starting at B lists C and D.
            VxlStatement rows(call, work,
                              "SELECT NAME, METADATA FROM main.\"VXL$KIVO\" WHERE SCHEMA_NAME = ?1"
                              " AND NAME >= ?2 ORDER BY NAME");
            rows.bind(1, scope.schema).bind(2, std::string_view(startName ? startName : "", startNameLength));
            while (rows.row())
                list->collections.emplace_back(rows.textView(0), rows.textView(1));
            if (rows.status() != VXL_SUCCESS) {
                vxlHandle_destroy(list);
                return VXL_ERROR;
            }
        }
        *cursor = list;
        return VXL_SUCCESS;
    });
}

int VXLKivoCollGetNext(VXLSvcCtx *svc, VXLKivoCollCursor *cursor, VXLKivoColl **coll,
                       VXLError *error, uint32_t mode)
{
    // A wrong handle is answered by the return code alone, with nothing recorded on error.
    VXLKivoCollCursor *list = vxlHandle_as<VXLKivoCollCursor>(cursor);
    if (!list || !vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    if (!coll)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "coll");
    if (mode != 0)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    *coll = nullptr;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoCollList, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        // The position does not move at the end, so further calls keep answering VXL_NO_DATA.
        if (list->next >= list->collections.size())
            return VXL_NO_DATA;
        // The position advances before the metadata is parsed, so an entry that fails is passed
        // over by the next call and does not block the listing. With next at 1 this takes the
        // second entry and leaves 2.
        const auto &[name, text] = list->collections[list->next++];
        VxlKivoMetadata m;
        if (vxlKivoMetadata_parse(error, text.data(), uint32_t(text.size()), list->schema, name, m) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        *coll = collectionHandle(call, svc->env, list->schema, name, m);
        return *coll ? VXL_SUCCESS : VXL_ERROR;
    });
}

// Removes the collection, not the handle: the caller still has to free coll.
int VXLKivoCollDrop(VXLSvcCtx *svc, VXLKivoColl *coll, int *isDropped, VXLError *error,
                    uint32_t mode)
{
    VXLKivoColl *c = vxlHandle_as<VXLKivoColl>(coll);
    if (!c)
        return VXL_INVALID_HANDLE;
    if (mode & ~uint32_t(VXL_KIVO_ATOMIC_COMMIT))
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    // Set to 0 up front, so each return before the very end reports that nothing was dropped.
    if (isDropped)
        *isDropped = 0;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoCollDrop, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlKivoStored stored;
        bool found = false;
        // The row is read again because the collection may have gone since the handle was made,
        // and because the handle does not keep the mapped flag.
        if (vxlKivoStore_row(call, call.session().activeWork(), c->schema, c->name, stored, found) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        // Already gone counts as success, with isDropped left at 0.
        if (!found)
            return VXL_SUCCESS;
        // The right is checked before vxlStmtDdl_before, which commits the session's pending work;
        // a refused drop therefore leaves that work pending. The drop right is asked for on a
        // mapped table too.
        if (vxlKivoStore_reach(call, c->metadata.schema, c->metadata.table, int(VxlNameUse::drop)) !=
                VXL_SUCCESS ||
            vxlStmtDdl_before(call) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlWork &work = call.session().ownWork();
        int status = [&] {
            // A mapped table stays: only the collection over it goes.
            if (!stored.mapped) {
                // One translation serves both trigger steps, which must enclose the DROP. IF
                // EXISTS lets the collection's row be removed even when the table has already
                // gone.
                VxlTranslation dropped;
                dropped.droppedTable = c->metadata.engineTable();
                if (vxlStoreTriggers_before(call, work, dropped, false) != VXL_SUCCESS ||
                    vxlEngine_run(call, work,
                                  "DROP TABLE IF EXISTS " + vxlTranslate_quoted(dropped.droppedTable)) !=
                        VXL_SUCCESS ||
                    vxlStoreTriggers_after(call, work, dropped) != VXL_SUCCESS)
                    return VXL_ERROR;
                work.dropped.push_back(dropped.droppedTable);
            }
            // The row goes in the same DDL as the table, so the two disappear together.
            VxlStatement row(call, work,
                             "DELETE FROM main.\"VXL$KIVO\" WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
            row.bind(1, c->schema).bind(2, c->name);
            return row.run();
        }();
        // isDropped turns 1 after this has succeeded, not when the statements have merely run.
        if (vxlStmtDdl_after(call, status) != VXL_SUCCESS)
            return VXL_ERROR;
        if (isDropped)
            *isDropped = 1;
        return VXL_SUCCESS;
    });
}

// Empties the table as an ordinary change, not as DDL: the session's pending work is not committed
// first, and without the commit bit the deletion can still be rolled back. The collection's row is
// untouched, so NEXT_KEY does not start again at 1.
int VXLKivoCollTruncate(VXLSvcCtx *svc, VXLKivoColl *coll, VXLError *error, uint32_t mode)
{
    VXLKivoColl *c = vxlHandle_as<VXLKivoColl>(coll);
    if (!c)
        return VXL_INVALID_HANDLE;
    if (mode & ~uint32_t(VXL_KIVO_ATOMIC_COMMIT))
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::kivoCollTruncate, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        if (vxlKivo_writable(call, *c, int(VxlNameUse::remove)) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlWork &work = call.session().activeWork();
        VxlKivoChange change(call, work);
        if (change.begin() != VXL_SUCCESS)
            return VXL_ERROR;
        // finish gets the outcome of the DELETE, and from it chooses between releasing the
        // savepoint and rolling back to it.
        return change.finish(
            vxlEngine_run(call, work, "DELETE FROM " + vxlTranslate_quoted(c->metadata.engineTable())),
            mode);
    });
}
