// vxlTypeCatalog.h - object and collection types in the database's catalog
// (table vxl_type: owner, name, kind, declaration, the types it names),
// each in its owner's schema: CREATE [OR REPLACE] TYPE and DROP TYPE
// [FORCE], and finding a type's definition for a session.
#ifndef VXL_TYPE_CATALOG_H
#define VXL_TYPE_CATALOG_H

#include "vxlTypeDef.h"

#include <functional>
#include <memory>
#include <string>

class VxlCall;
class VxlDatabase;
struct VxlWork;

// True for the text of a CREATE [OR REPLACE] TYPE or DROP TYPE statement.
bool vxlTypeCatalog_isDdl(const std::string &sql);

// Runs such a statement for the call's session; what the session had
// pending is committed first. *parseOffset receives the byte a failure is
// blamed at.
int vxlTypeCatalog_runDdl(VxlCall &call, const std::string &sql, uint16_t *parseOffset);

// The type a name names for the call's session (schema empty: the current
// schema; both in the catalog's case), "SYS"."RAW" included. ZKV-04043
// when there is no such type or the session may not use it.
int vxlTypeCatalog_find(VxlCall &call, const std::string &schema, const std::string &name,
                        std::shared_ptr<const VxlTypeDef> &def);

// The same for a name as a user writes it: NAME or SCHEMA.NAME, unquoted
// parts in upper case, quoted ones as they stand.
int vxlTypeCatalog_findWritten(VxlCall &call, const std::string &written,
                               std::shared_ptr<const VxlTypeDef> &def);

// The definition of a type of the database by owner and name, without a
// check of rights (a column's type, read from its declaration); none when
// it is not there.
int vxlTypeCatalog_load(VXLError *error, VxlDatabase &database, const std::string &owner,
                        const std::string &name, std::shared_ptr<const VxlTypeDef> &def);

// Drops every type of schema OWNER on the catalog's connection (its user is
// dropped with cascade); `owns` tells whether it has any.
int vxlTypeCatalog_owned(VxlCall &call, VxlWork &catalog, const std::string &owner, bool &owns);
int vxlTypeCatalog_dropOwned(VxlCall &call, VxlWork &catalog, const std::string &owner);

// Whether a type of that owner and name exists (for grants on it).
int vxlTypeCatalog_exists(VxlCall &call, VxlWork &catalog, const std::string &owner,
                          const std::string &name, bool &found);

// What the translator asks of a column type a session's statement writes
// (VxlNameScope::objectColumnType): the engine declared type of a column
// of the object or collection type it names, if the session may use one.
std::function<bool(std::string_view written, std::string &engineDeclared)>
vxlTypeCatalog_columnTypes(VxlCall &call);

// The marker an engine column declaration of an object or collection type
// holds ("VXLTYPE_<hex of SCHEMA.NAME>"), by which DROP TYPE finds the
// tables that use a type.
std::string vxlTypeCatalog_columnMarker(const std::string &schema, const std::string &name);
// The type a marker names; false when the text holds none.
bool vxlTypeCatalog_fromMarker(const std::string &declared, std::string &schema,
                               std::string &name);

#endif // VXL_TYPE_CATALOG_H
