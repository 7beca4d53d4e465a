// vxlBlockRoutines.cpp - stored routines in the catalog, and stored
// functions as SQL functions.
#include "vxlBlockRoutines.h"

#include "vxlBlockErrors.h"
#include "vxlBlockLexer.h"
#include "vxlBlockParser.h"
#include "vxlBlockRun.h"
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlGrants.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlStmt.h"
#include "vxlTranslateColumns.h"
#include "vxlWork.h"

#include <sqlite3.h>

namespace {

constexpr const char *TABLE =
    "CREATE TABLE IF NOT EXISTS main.vxl_routine(owner TEXT NOT NULL, name TEXT NOT NULL,"
    " kind TEXT NOT NULL, source TEXT NOT NULL, PRIMARY KEY(owner, name)) WITHOUT ROWID";

// What a routine statement says: CREATE [OR REPLACE] or DROP, the kind,
// the name, and where the routine's own text starts.
struct RoutineDdl {
    bool create = false;
    bool replace = false;
    bool function = false;
    std::string name;
    size_t sourceStart = 0;
};

bool readDdl(const std::string &sql, RoutineDdl &ddl)
{
    std::vector<VxlToken> t;
    size_t i = 0;
    if (!vxlBlockLexer_ddlHead(sql, t, ddl.create, ddl.replace, i))
        return false;
    if (!t[i].is("PROCEDURE") && !t[i].is("FUNCTION"))
        return false;
    ddl.function = t[i].is("FUNCTION");
    ddl.sourceStart = t[i].start;
    if (t[i + 1].kind != VxlTokenKind::word)
        return false;
    ddl.name = t[i + 1].word;
    return true;
}

// What an SQL function of a stored function knows: its connection and name.
struct FunctionData {
    VxlWork *work;
    std::string name;
};

void sqlFunction(sqlite3_context *context, int count, sqlite3_value **args);

// Registers a name once per connection: the engine refuses to replace a
// function while statements of the connection are active (SQLITE_BUSY), and
// the routine behind the name is looked up at each call anyway.
int registerFunction(VXLError *error, VxlWork &work, const std::string &name)
{
    if (work.functions.count(name))
        return VXL_SUCCESS;
    auto *data = new FunctionData{&work, name};
    if (sqlite3_create_function_v2(work.db, name.c_str(), -1, SQLITE_UTF8, data, sqlFunction,
                                   nullptr, nullptr,
                                   [](void *p) { delete static_cast<FunctionData *>(p); }) !=
        SQLITE_OK)
        return vxlEngine_error(error, work.db);
    work.functions.insert(name);
    return VXL_SUCCESS;
}

VxlBlockValue valueOf(sqlite3_value *value)
{
    VxlBlockValue out;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return VxlBlockValue::ofInteger(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        out.kind = VxlBlockValue::Kind::real;
        out.real = sqlite3_value_double(value);
        out.form = VxlStoredForm::number;
        return out;
    case SQLITE_TEXT:
        return VxlBlockValue::ofText(std::string(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                                 static_cast<size_t>(sqlite3_value_bytes(value))));
    case SQLITE_BLOB:
        out.kind = VxlBlockValue::Kind::bytes;
        out.text.assign(static_cast<const char *>(sqlite3_value_blob(value)),
                        static_cast<size_t>(sqlite3_value_bytes(value)));
        out.form = VxlStoredForm::bytes;
        return out;
    default:
        return out;
    }
}

void result(sqlite3_context *context, const VxlBlockValue &value)
{
    switch (value.kind) {
    case VxlBlockValue::Kind::null: sqlite3_result_null(context); break;
    case VxlBlockValue::Kind::integer: sqlite3_result_int64(context, value.integer); break;
    case VxlBlockValue::Kind::real: sqlite3_result_double(context, value.real); break;
    case VxlBlockValue::Kind::text:
        sqlite3_result_text(context, value.text.data(), static_cast<int>(value.text.size()),
                            SQLITE_TRANSIENT);
        break;
    case VxlBlockValue::Kind::bytes:
        sqlite3_result_blob(context, value.text.data(), static_cast<int>(value.text.size()),
                            SQLITE_TRANSIENT);
        break;
    }
}

// A stored function called from SQL: it runs inside the call of the
// statement that calls it, as a block of its own statement; its failure
// fails that statement with the function's error.
void sqlFunction(sqlite3_context *context, int count, sqlite3_value **args)
{
    auto *data = static_cast<FunctionData *>(sqlite3_user_data(context));
    VxlCall *call = data->work->call;
    if (!call) {
        sqlite3_result_error(context, "ZKV-06576: not a valid function or procedure name", -1);
        return;
    }
    std::vector<VxlBlockValue> values;
    for (int i = 0; i < count; i++)
        values.push_back(valueOf(args[i]));
    VxlBlockValue returned;
    int status = vxlGuard(call->error(), [&] {
        std::shared_ptr<const VxlBlockRoutine> routine;
        if (vxlBlockRoutines_find(*call, data->name, routine) != VXL_SUCCESS)
            return VXL_ERROR;
        // Dropped since it was registered here: as unknown as in a session
        // that never saw it.
        if (!routine || !routine->function)
            return vxlError_set(call->error(), VXL_ERR_NO_SUCH_COLUMN, data->name.c_str());
        return vxlBlockRun_function(*call, *routine, values, returned);
    });
    if (status != VXL_SUCCESS) {
        const VXLError *error = vxlHandle_as<VXLError>(call->error());
        sqlite3_result_error(context, error ? error->errors.message : "ZKV-06576", -1);
        return;
    }
    result(context, returned);
}

} // namespace

bool vxlBlockRoutines_isDdl(const std::string &sql)
{
    RoutineDdl ddl;
    return readDdl(sql, ddl);
}

int vxlBlockRoutines_executeDdl(VxlCall &call, VXLStmt &stmt)
{
    const std::string &sql = stmt.entry->sql;
    RoutineDdl ddl;
    readDdl(sql, ddl);
    VxlSessionCore &session = call.session();
    std::string owner = session.logon().user;
    std::string source = sql.substr(ddl.sourceStart);
    if (ddl.create) {
        VxlBlockRoutine routine;
        uint32_t offset = 0;
        VxlNameScope names;
        if (vxlNames_ownerScope(call, owner, names) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlColumnReader columns = vxlTranslateColumns_engineReader(call, session.activeWork());
        if (vxlBlockParser_parseRoutine(call.error(), source, routine, &offset, &names, &columns) !=
            VXL_SUCCESS) {
            stmt.parseOffset = static_cast<uint16_t>(offset + ddl.sourceStart);
            if (auto *error = vxlHandle_as<VXLError>(call.error()))
                error->errors.offset = stmt.parseOffset;
            return VXL_ERROR;
        }
    }
    // A routine's statement is DDL: it commits what the session had pending.
    VxlWork &work = session.activeWork();
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    const char *kind = ddl.function ? "FUNCTION" : "PROCEDURE";
    bool missing = false, exists = false;
    int status = vxlCatalog_change(call, session.database(), [&](VxlWork &catalog) {
        if (vxlEngine_run(call, catalog, TABLE) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlStatement find(call, catalog,
                          "SELECT kind FROM main.vxl_routine WHERE owner = ?1 AND name = ?2");
        find.bind(1, owner).bind(2, ddl.name);
        exists = find.row();
        if (find.status() != VXL_SUCCESS)
            return VXL_ERROR;
        if (!ddl.create) {
            missing = !exists || std::string(find.text(0)) != kind;
            if (missing)
                return VXL_ERROR;
            VxlStatement drop(call, catalog,
                              "DELETE FROM main.vxl_routine WHERE owner = ?1 AND name = ?2");
            drop.bind(1, owner).bind(2, ddl.name);
            if (drop.run() != VXL_SUCCESS)
                return VXL_ERROR;
            // A routine made again under the name starts with no grants.
            return vxlGrants_forgetObject(call, catalog, owner, ddl.name);
        }
        if (exists && !ddl.replace)
            return VXL_ERROR;
        VxlStatement put(call, catalog,
                         "INSERT OR REPLACE INTO main.vxl_routine(owner, name, kind, source)"
                         " VALUES(?1, ?2, ?3, ?4)");
        put.bind(1, owner).bind(2, ddl.name).bind(3, std::string_view(kind)).bind(4, source);
        return put.run();
    });
    if (!ddl.create)
        session.database().grants().invalidate();
    if (missing)
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_ROUTINE, ddl.name.c_str());
    if (status != VXL_SUCCESS && ddl.create && exists && !ddl.replace)
        return vxlError_set(call.error(), VXL_ERR_NAME_IN_USE, ddl.name.c_str());
    if (status != VXL_SUCCESS)
        return VXL_ERROR;
    if (!ddl.function || !ddl.create)
        return VXL_SUCCESS;
    session.database().noteFunctionCreated();
    return vxlBlockRoutines_catchUp(call.error(), work);
}

int vxlBlockRoutines_find(VxlCall &call, const std::string &name,
                          std::shared_ptr<const VxlBlockRoutine> &routine)
{
    routine.reset();
    // Names resolve in the schema of whose rights run now (a procedure's
    // owner inside it); another schema's routine needs EXECUTE on it, or
    // it is not there.
    VxlNameScope scope;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    const std::string &rightsOf = call.session().activeWork().rightsOf;
    if (!rightsOf.empty())
        scope.user = scope.schema = rightsOf;
    std::string owner = scope.schema, routineName = name;
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        owner = name.substr(0, dot);
        routineName = name.substr(dot + 1);
    }
    if (!vxlNames_allows(*scope.grants, scope.user, owner, routineName, VxlNameUse::execute))
        return VXL_SUCCESS;
    std::string source;
    bool found = false;
    vxlCatalog_read(call.session().database(), [&](VxlWork &catalog) {
        // Without the table (no routine made yet) the read fails: none found.
        VxlStatement find(catalog, nullptr, nullptr,
                          "SELECT source FROM main.vxl_routine WHERE owner = ?1 AND name = ?2");
        find.bind(1, owner).bind(2, routineName);
        if ((found = find.row()))
            source = find.text(0);
        return VXL_SUCCESS;
    });
    if (!found)
        return VXL_SUCCESS;
    // Parsed at each call: its SQL reads the column types its tables have now.
    auto parsed = std::make_shared<VxlBlockRoutine>();
    uint32_t offset = 0;
    VxlNameScope names;
    VxlColumnReader columns = vxlTranslateColumns_engineReader(call, call.session().activeWork());
    if (vxlNames_ownerScope(call, owner, names) != VXL_SUCCESS ||
        vxlBlockParser_parseRoutine(call.error(), source, *parsed, &offset, &names, &columns) !=
            VXL_SUCCESS)
        return VXL_ERROR;
    parsed->owner = owner;
    routine = std::move(parsed);
    return VXL_SUCCESS;
}

int vxlBlockRoutines_catchUp(VXLError *error, VxlWork &work)
{
    if (work.functionsSeen == work.database->functionsCreated())
        return VXL_SUCCESS;
    return vxlBlockRoutines_registerAll(error, work);
}

int vxlBlockRoutines_registerAll(VXLError *error, VxlWork &work)
{
    // Read first: a function created meanwhile is caught up next time.
    work.functionsSeen = work.database->functionsCreated();
    std::vector<std::string> names;
    vxlCatalog_read(*work.database, [&](VxlWork &catalog) {
        VxlStatement list(catalog, nullptr, nullptr,
                          "SELECT DISTINCT name FROM main.vxl_routine WHERE kind = 'FUNCTION'");
        while (list.row())
            names.emplace_back(list.text(0));
        return VXL_SUCCESS;
    });
    for (const std::string &name : names)
        if (registerFunction(error, work, name) != VXL_SUCCESS)
            return VXL_ERROR;
    return VXL_SUCCESS;
}
