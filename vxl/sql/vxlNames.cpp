// vxlNames.cpp - name resolution and the rights behind it.
#include "vxlNames.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlGrants.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlText.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Administrative users reach every schema: USER ADMIN can grant itself any
// privilege anyway.
constexpr uint32_t ADMINISTRATIVE = VXL_PRIV_USER_ADMIN | VXL_PRIV_SYSDBA;

// What each use needs in another schema: its ANY privilege, or a grant of
// its object privilege (none: only the ANY privilege allows it).
struct UseRights {
    VxlNameUse use;
    uint32_t any;
    uint32_t object;
};

constexpr UseRights USE_RIGHTS[] = {
    {VxlNameUse::select, VXL_PRIV_SELECT_ANY, VXL_OBJ_SELECT},
    {VxlNameUse::insert, VXL_PRIV_INSERT_ANY, VXL_OBJ_INSERT},
    {VxlNameUse::update, VXL_PRIV_UPDATE_ANY, VXL_OBJ_UPDATE},
    {VxlNameUse::remove, VXL_PRIV_DELETE_ANY, VXL_OBJ_DELETE},
    {VxlNameUse::execute, VXL_PRIV_EXECUTE_ANY, VXL_OBJ_EXECUTE},
    {VxlNameUse::create, VXL_PRIV_CREATE_ANY, 0},
    {VxlNameUse::drop, VXL_PRIV_DROP_ANY, 0},
    {VxlNameUse::alter, VXL_PRIV_ALTER_ANY, 0},
    {VxlNameUse::reference, VXL_PRIV_ALTER_ANY, 0},
};

const UseRights &rightsOf(VxlNameUse use)
{
    for (const UseRights &rights : USE_RIGHTS)
        if (rights.use == use)
            return rights;
    return USE_RIGHTS[0];
}

uint32_t systemPrivileges(const VxlGrants &grants, const std::string &user)
{
    auto found = grants.system.find(user);
    return found == grants.system.end() ? 0 : found->second;
}

uint32_t objectPrivileges(const VxlGrants &grants, const std::string &user,
                          const std::string &owner, const std::string &name)
{
    auto found = grants.objects.find({user, owner, name});
    return found == grants.objects.end() ? 0 : found->second;
}

// The engine's own tables (sqlite_...), which reads of the schema need.
bool engineTable(const char *name)
{
    return strncasecmp(name, "sqlite_", 7) == 0;
}

// Objects the library makes on a session's connection have names of the
// form VXL$KIND$... (the sequences' table, a table's store triggers
// VXL$STORE$<table>$I); no user's text can name them (vxlTranslateNames.cpp).
bool libraryName(const char *name)
{
    return strncasecmp(name, "VXL$", 4) == 0;
}

// The owner of the table a trigger of the library is for (VXL$KIND$<table>$X),
// whose rights it works with.
bool libraryTriggerOwner(std::string_view trigger, std::string &owner)
{
    size_t kind = trigger.find('$', 4), end = trigger.rfind('$');
    std::string name;
    return kind != std::string_view::npos && end > kind &&
           vxlNames_split(trigger.substr(kind + 1, end - kind - 1), owner, name);
}

// Pragmas whose argument is a table or an index (table_info(t) ...).
bool pragmaOfObject(const char *pragma)
{
    for (const char *named : {"table_info", "table_xinfo", "table_list", "index_list", "index_info",
                              "index_xinfo", "foreign_key_list", "foreign_key_check",
                              "integrity_check", "quick_check"})
        if (strcasecmp(pragma, named) == 0)
            return true;
    return false;
}

// A table a query names but reads no column of (count(*)) comes without
// the view it may be read through: it is read with the rights of the
// statement's user, or of every owner of a view the statement reads (the
// engine does not say which of them it belongs to).
int authorizeCount(VxlWork &work, const char *table)
{
    std::string owner, local;
    if (!table || engineTable(table) || libraryName(table) || !vxlNames_split(table, owner, local))
        return SQLITE_OK;
    std::shared_ptr<const VxlGrants> grants = work.database->grants().loaded();
    if (!work.session || !grants)
        return SQLITE_DENY;
    const std::string &user = work.rightsOf.empty() ? work.session->logon().user : work.rightsOf;
    if (vxlNames_allows(*grants, user, owner, local, VxlNameUse::select))
        return SQLITE_OK;
    if (work.viewOwners.empty())
        return SQLITE_DENY;
    for (const std::string &viewOwner : work.viewOwners)
        if (!vxlNames_allows(*grants, viewOwner, owner, local, VxlNameUse::select))
            return SQLITE_DENY;
    return SQLITE_OK;
}

} // namespace

std::string vxlNames_engineName(const std::string &schema, const std::string &name)
{
    return schema + "." + name;
}

bool vxlNames_split(std::string_view engineName, std::string &schema, std::string &name)
{
    size_t dot = engineName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == engineName.size())
        return false;
    schema.assign(engineName.substr(0, dot));
    name.assign(engineName.substr(dot + 1));
    return true;
}

bool vxlNames_administrative(const VxlGrants &grants, const std::string &user)
{
    return systemPrivileges(grants, user) & ADMINISTRATIVE;
}

bool vxlNames_reachesEverySchema(const VxlGrants &grants, const std::string &user,
                                 VxlNameUse use)
{
    return systemPrivileges(grants, user) & (ADMINISTRATIVE | rightsOf(use).any);
}

bool vxlNames_allows(const VxlGrants &grants, const std::string &user, const std::string &owner,
                     const std::string &name, VxlNameUse use)
{
    if (user == owner || vxlNames_reachesEverySchema(grants, user, use))
        return true;
    uint32_t needed = rightsOf(use).object;
    return needed && (objectPrivileges(grants, user, owner, name) & needed) == needed;
}

int vxlNames_resolve(VXLError *error, const VxlNameScope &scope, const std::string &schema,
                     const std::string &name, VxlNameUse use, VxlResolvedName &out)
{
    if (name.empty() || name.find('.') != std::string::npos)
        return vxlError_set(error, VXL_ERR_INVALID_TABLE_NAME);
    out.schema = schema.empty() ? scope.schema : schema;
    out.name = name;
    out.engineName = vxlNames_engineName(out.schema, name);
    if (out.schema == scope.user)
        return VXL_SUCCESS;
    if (scope.grants && vxlNames_allows(*scope.grants, scope.user, out.schema, name, use))
        return VXL_SUCCESS;
    // Creating, dropping or altering an object one may otherwise use is
    // refused as such; anything else one may not reach does not exist.
    if (!rightsOf(use).object && scope.grants &&
        objectPrivileges(*scope.grants, scope.user, out.schema, name))
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    if (use == VxlNameUse::create)
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    return vxlError_set(error, VXL_ERR_NO_SUCH_TABLE, out.engineName.c_str());
}

int vxlNames_ownerScope(VxlCall &call, const std::string &owner, VxlNameScope &scope)
{
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    scope.user = scope.schema = owner;
    return VXL_SUCCESS;
}

int vxlNames_sessionScope(VxlCall &call, VxlNameScope &scope)
{
    VxlSessionCore &session = call.session();
    scope.user = session.logon().user;
    scope.schema = scope.user;
    const VXLSession *handle = session.handle();
    if (handle && handle->currentSchema.length() > 0) {
        std::string written;
        if (vxlText_toUtf8(call.error(), handle->env, handle->currentSchema.data(),
                           handle->currentSchema.length(), written) != VXL_SUCCESS)
            return VXL_ERROR;
        scope.schema = vxlCatalog_userName(written);
    }
    session.database().grants().follow(session.database());
    scope.isView = [&call](const std::string &engineName) {
        VxlStatement find(call, call.session().activeWork(),
                          "SELECT 1 FROM main.sqlite_master WHERE type = 'view' AND name = ?1");
        return find.bind(1, engineName).row();
    };
    return session.database().grants().current(call, session.database(), scope.grants);
}

// The key: the generation's 8 bytes, then the schema attribute's bytes.
std::string vxlNames_sessionKey(VxlCall &call)
{
    VxlSessionCore &session = call.session();
    uint64_t generation = session.database().grants().generation();
    std::string key(reinterpret_cast<const char *>(&generation), sizeof generation);
    if (const VXLSession *handle = session.handle())
        key.append(handle->currentSchema.data(), handle->currentSchema.length());
    return key;
}

bool vxlNames_sameKey(VxlCall &call, const std::string &key)
{
    VxlSessionCore &session = call.session();
    session.database().grants().follow(session.database());
    uint64_t generation = session.database().grants().generation();
    const VXLSession *handle = session.handle();
    std::string_view schema = handle ? std::string_view(handle->currentSchema.data(),
                                                        handle->currentSchema.length())
                                     : std::string_view();
    return key.size() == sizeof generation + schema.size() &&
           std::memcmp(key.data(), &generation, sizeof generation) == 0 &&
           std::string_view(key).substr(sizeof generation) == schema;
}

int vxlNames_authorize(VxlWork &work, int action, const char *third, const char *fourth,
                       const char *via)
{
    const char *object = third;
    const char *table = nullptr; // the table of an index or trigger
    VxlNameUse use;
    switch (action) {
    case SQLITE_SELECT:
        // A view's query: its owner is one whose rights a table read
        // without its view may come with.
        if (via && !libraryName(via)) {
            std::string owner, local;
            if (vxlNames_split(via, owner, local) &&
                std::find(work.viewOwners.begin(), work.viewOwners.end(), owner) ==
                    work.viewOwners.end())
                work.viewOwners.push_back(std::move(owner));
        }
        return SQLITE_OK;
    case SQLITE_READ:
        if (fourth && !*fourth && !via)
            return authorizeCount(work, third);
        use = VxlNameUse::select;
        break;
    case SQLITE_INSERT:
        use = VxlNameUse::insert;
        break;
    case SQLITE_UPDATE:
        use = VxlNameUse::update;
        break;
    case SQLITE_DELETE:
        use = VxlNameUse::remove;
        break;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_VTABLE:
        use = VxlNameUse::create;
        break;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
        use = VxlNameUse::create;
        table = fourth;
        break;
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
        use = VxlNameUse::drop;
        break;
    case SQLITE_ALTER_TABLE:
    case SQLITE_ANALYZE:
        use = VxlNameUse::alter;
        object = action == SQLITE_ALTER_TABLE ? fourth : third;
        break;
    case SQLITE_PRAGMA:
        // The pragmas whose argument names a table or index need the
        // right to read it, whoever its owner (one made by a user this
        // process has not read the grants of yet too).
        if (!fourth || !pragmaOfObject(third))
            return SQLITE_OK;
        use = VxlNameUse::select;
        object = fourth;
        break;
    default:
        return SQLITE_OK;
    }
    if (!object)
        return SQLITE_OK;
    // The engine's own tables: its statements of the schema read and write
    // them (the engine refuses any other change of them).
    if (engineTable(object))
        return SQLITE_OK;
    std::shared_ptr<const VxlGrants> grants = work.database->grants().loaded();
    if (!work.session || !grants)
        return SQLITE_DENY;
    // A view or trigger runs with its owner's rights.
    std::string user = work.rightsOf.empty() ? work.session->logon().user : work.rightsOf, viaName;
    if (via && (libraryName(via) ? !libraryTriggerOwner(via, user)
                                 : !vxlNames_split(via, user, viaName)))
        return SQLITE_DENY;
    for (const char *name : {object, table}) {
        std::string owner, local;
        if (!name || libraryName(name))
            continue;
        // A name of no schema is no object of a user (WITH queries, the
        // engine's own tables): nothing of a user can be made under one.
        if (!vxlNames_split(name, owner, local)) {
            if (use == VxlNameUse::create)
                return SQLITE_DENY;
            continue;
        }
        if (!vxlNames_allows(*grants, user, owner, local, use))
            return SQLITE_DENY;
    }
    if (use == VxlNameUse::drop || action == SQLITE_ALTER_TABLE)
        work.dropped.emplace_back(object);
    return SQLITE_OK;
}
