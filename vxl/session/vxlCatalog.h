// vxlCatalog.h - the catalog every database keeps in tables of its own:
// its format and server version, its users with their salted password
// hashes and privileges, and which users may connect through which.
//
// Session connections cannot reach the catalog tables (vxlCatalog_protect);
// the functions here run their statements on a connection of their own.
#ifndef VXL_CATALOG_H
#define VXL_CATALOG_H

#include "vxlInternal.h"
#include "vxlPassword.h"
#include "vxlSettings.h"

#include <functional>
#include <string>

class VxlCall;
struct VxlWork;
class VxlDatabase;

// Every privilege a user can hold; the first user of a database has them.
inline constexpr uint32_t VXL_PRIV_ALL = VXL_PRIV_USER_ADMIN | VXL_PRIV_SYSDBA |
                                         VXL_PRIV_SYSOPER | VXL_PRIV_SYSASM |
                                         VXL_PRIV_SYSBACKUP | VXL_PRIV_SYSDG |
                                         VXL_PRIV_SYSKM | VXL_PRIV_SYSRAC;

// Longest user name and password, in bytes.
inline constexpr size_t VXL_MAX_USER_NAME = 128;
inline constexpr size_t VXL_MAX_PASSWORD = 1024;

struct VxlUserRecord {
    int64_t id = 0;
    std::string name;
    VxlSalt salt{};
    uint32_t iterations = 0;
    VxlKey hash{};
    uint32_t privileges = 0;
};

// The catalog name of a user name as written: unquoted names are kept in
// upper case, a name in double quotes exactly as it stands inside them.
std::string vxlCatalog_userName(const std::string &written);

// Checks a user name and a password for length (ZKV-00972, ZKV-00988).
int vxlCatalog_checkUserName(VXLError *error, const std::string &name);
int vxlCatalog_checkPassword(VXLError *error, const VxlSecret &password);

// The catalog lives in the database's own file and is reached only through
// these functions, on the database's catalog connection (a connection of
// the library alone, on which no user-defined trigger or view runs).
// Reads take the catalog's lock briefly and never wait for a writer;
// changes run as one transaction each, for a call whose stops they obey,
// after taking the database's writer lock.

// Creates the catalog tables in a new database, which turns to
// write-ahead logging: readers never wait for a writer.
int vxlCatalog_create(VxlCall &call, VxlDatabase &database, const VxlVersion &serverVersion);

// Reads the server version; isDatabase is false when the file holds no
// catalog of this library.
int vxlCatalog_readVersion(VXLError *error, VxlDatabase &database, VxlVersion &version,
                           bool &isDatabase);

int vxlCatalog_findUser(VXLError *error, VxlDatabase &database, const std::string &name,
                        VxlUserRecord &user, bool &found);

// Adds a user (ZKV-01920 when the name is taken); privileges are VXL_PRIV_ bits.
int vxlCatalog_addUser(VxlCall &call, VxlDatabase &database, const std::string &name,
                       const VxlSecret &password, uint32_t privileges);
// A new salted hash of a password at the current iteration count.
struct VxlPasswordHash {
    VxlSalt salt{};
    uint32_t iterations = 0;
    VxlKey hash{};
};
int vxlCatalog_hashPassword(VXLError *error, const VxlSecret &password, VxlPasswordHash &result);

// Replaces the hash of `user` by `hash` (a re-hash of the same password),
// unless the user's hash changed since `user` was read; it never waits for
// the writer lock: when another writer holds it, nothing changes.
// `replaced` says whether the hash was replaced.
int vxlCatalog_replaceHash(VxlCall &call, VxlDatabase &database, const VxlUserRecord &user,
                           const VxlPasswordHash &hash, bool &replaced);

// These fail with ZKV-01918 when the user does not exist. A new password
// is hashed with the current iteration count.
int vxlCatalog_setPassword(VxlCall &call, VxlDatabase &database, const std::string &name,
                           const VxlSecret &password);
// A user who owns objects is dropped only with cascade, which drops them
// in the same transaction (vxlGrants.h).
int vxlCatalog_dropUser(VxlCall &call, VxlDatabase &database, const std::string &name,
                        bool cascade = false);
int vxlCatalog_grant(VxlCall &call, VxlDatabase &database, const std::string &name,
                     uint32_t privileges, bool revoke);
// Allows (or no longer allows) `proxy` to open sessions as `user`.
int vxlCatalog_setProxy(VxlCall &call, VxlDatabase &database, const std::string &user,
                        const std::string &proxy, bool allow);
int vxlCatalog_mayProxy(VXLError *error, VxlDatabase &database, int64_t userId, int64_t proxyId,
                        bool &allowed);
// Runs `body` as one transaction on the catalog's connection (for the
// catalog tables other subsystems keep, such as directory objects).
int vxlCatalog_change(VxlCall &call, VxlDatabase &database,
                      const std::function<int(VxlWork &)> &body);
// Runs `body` on the catalog's connection under its lock, to read.
int vxlCatalog_read(VxlDatabase &database, const std::function<int(VxlWork &)> &body);

// Keeps the statements of a session's connection away from the catalog:
// no access of any kind to objects named vxl_..., no trigger, index, view
// or temporary object over such a name, no renaming to or from one; and
// no attached files, no extensions, no setting of the pragmas that keep
// the data safe. Refusals fail the statement with ZKV-01031.
void vxlCatalog_protect(VxlWork &work);

// Runs `body(work)` as one change of the catalog for the call, or as a read
// under the catalog's lock, for the tables other areas keep in the catalog
// (the stored routines of procedural blocks, object grants).
int vxlCatalog_change(VxlCall &call, VxlDatabase &database,
                      const std::function<int(VxlWork &)> &body);
int vxlCatalog_read(VxlDatabase &database, const std::function<int(VxlWork &)> &body);

#endif // VXL_CATALOG_H
