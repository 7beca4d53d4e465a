// vxlNames.h - schemas: how a name a user writes becomes the engine object
// it stands for, and who may reach which object.
//
// A database is one engine file; a schema is a naming scheme inside it.
// The object NAME of schema OWNER is the engine object "OWNER.NAME" (one
// engine identifier), so its owner is the part before its last dot, and
// every user's names are apart from every other's. Object names hold no
// dot (ZKV-00903); user names may.
//
// Every route that takes a name from a user resolves it here, with the
// scope of the rights it runs with: SQL text (vxlTranslateNames.cpp), and
// the routes that name objects outside SQL text when they are built. A
// name written without a schema is in the scope's current schema. An
// object of another schema is reached only with a grant for the use, an
// ANY privilege of the use, or as an administrative user (USER ADMIN or
// SYSDBA); otherwise it does not exist for the scope (ZKV-00942, the same
// text as for a missing object). The engine's authorizer checks the same
// rights on every table a statement reads or changes, views and triggers
// included, with the rights of the view's or trigger's owner
// (vxlNames_authorize).
#ifndef VXL_NAMES_H
#define VXL_NAMES_H

#include "vxlInternal.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

struct VxlWork;
class VxlCall;

#define VXL_ERR_INVALID_TABLE_NAME 903, "invalid table name"

// Privileges on one object (vxl_grant); ALL is all of them.
inline constexpr uint32_t VXL_OBJ_SELECT = 0x1;
inline constexpr uint32_t VXL_OBJ_INSERT = 0x2;
inline constexpr uint32_t VXL_OBJ_UPDATE = 0x4;
inline constexpr uint32_t VXL_OBJ_DELETE = 0x8;
inline constexpr uint32_t VXL_OBJ_EXECUTE = 0x10;
inline constexpr uint32_t VXL_OBJ_ALL = 0x1f;

// What a name is used for: an object privilege, or creating, dropping or
// altering the object (which another schema allows only with the ANY
// privilege of that verb).
enum class VxlNameUse { select, insert, update, remove, execute, create, drop, alter, reference };

// The catalog's privileges as sessions check them: each user's system
// privileges (VXL_PRIV_ bits, ANY privileges included) and the object
// grants, by grantee, owner and object.
struct VxlGrants {
    std::map<std::string, uint32_t> system;
    std::map<std::tuple<std::string, std::string, std::string>, uint32_t> objects;
};

// Whose rights a resolution runs with, and in which schema names without
// one are.
struct VxlNameScope {
    std::string user;
    std::string schema;
    std::shared_ptr<const VxlGrants> grants;
    // Whether an engine name is a view's (none: not known).
    std::function<bool(const std::string &engineName)> isView;
    // The engine declared type of a column whose type, as written, names
    // an object or collection type the scope may use; false for text that
    // names none (none: no such types here).
    std::function<bool(std::string_view written, std::string &engineDeclared)> objectColumnType;
};

// A resolved name: its schema, its name in that schema, and the engine
// identifier of the object ("SCHEMA.NAME").
struct VxlResolvedName {
    std::string schema;
    std::string name;
    std::string engineName;
};

// Resolves a name as written (each part already in the catalog's case: see
// vxlCatalog_userName; schema empty for an unqualified name) for a use.
// ZKV-00942 when the scope may not reach it, ZKV-00903 for a name with a
// dot; ZKV-01031 for creating, dropping or altering in another schema one
// can see into but has no ANY privilege for.
int vxlNames_resolve(VXLError *error, const VxlNameScope &scope, const std::string &schema,
                     const std::string &name, VxlNameUse use, VxlResolvedName &out);

// The engine identifier of NAME in SCHEMA, and the parts of one; false for
// an engine name of no schema (the engine's own tables).
std::string vxlNames_engineName(const std::string &schema, const std::string &name);
bool vxlNames_split(std::string_view engineName, std::string &schema, std::string &name);

// True when `user` may use the object NAME of OWNER so (its owner, a
// grant, an ANY privilege, an administrative user).
bool vxlNames_allows(const VxlGrants &grants, const std::string &user, const std::string &owner,
                     const std::string &name, VxlNameUse use);

// True when `user` may use every schema's objects so: an administrative
// user, or one holding the ANY privilege of the use.
bool vxlNames_reachesEverySchema(const VxlGrants &grants, const std::string &user,
                                 VxlNameUse use);
// True for an administrative user (USER ADMIN or SYSDBA), who reaches
// every schema and sees the engine's own record of all of them.
bool vxlNames_administrative(const VxlGrants &grants, const std::string &user);

// The scope of the call's session: its user, its current schema (the
// session's attribute, read as a written name, else its user), and the
// database's grants (read from the catalog when they changed).
int vxlNames_sessionScope(VxlCall &call, VxlNameScope &scope);

// The scope of a routine of `owner` run by the call's session: the owner's
// rights and schema (a procedure runs with its owner's rights).
int vxlNames_ownerScope(VxlCall &call, const std::string &owner, VxlNameScope &scope);

// What the resolution of the call's session depends on, as a key that
// changes with it: the privileges' generation and the current schema.
std::string vxlNames_sessionKey(VxlCall &call);
// Whether `key` is the session's key now (without making one).
bool vxlNames_sameKey(VxlCall &call, const std::string &key);

// The engine's authorizer for an action on a session's connection (the
// arguments as the engine gives them; `via` the innermost view or trigger
// the access comes from): SQLITE_OK or SQLITE_DENY.
int vxlNames_authorize(VxlWork &work, int action, const char *third, const char *fourth,
                       const char *via);

#endif // VXL_NAMES_H
