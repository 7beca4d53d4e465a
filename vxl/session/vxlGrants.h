// vxlGrants.h - the catalog's record of object privileges (vxl_grant:
// grantee, owner, object, privileges) and of what each user owns, and the
// copy of them sessions check names against (vxlNames.h).
//
// A user's ANY privileges are bits of its system privileges beside the
// administrative ones (VXL_PRIV_ANY_...). Object names are kept as the
// catalog keeps user names (upper case unless quoted).
#ifndef VXL_GRANTS_H
#define VXL_GRANTS_H

#include "vxlInternal.h"
#include "vxlNames.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class VxlCall;
struct sqlite3;
struct sqlite3_stmt;
class VxlDatabase;
struct VxlWork;

// ANY privileges: the verb reaches objects of every schema.
inline constexpr uint32_t VXL_PRIV_SELECT_ANY = 0x1000000;
inline constexpr uint32_t VXL_PRIV_INSERT_ANY = 0x2000000;
inline constexpr uint32_t VXL_PRIV_UPDATE_ANY = 0x4000000;
inline constexpr uint32_t VXL_PRIV_DELETE_ANY = 0x8000000;
inline constexpr uint32_t VXL_PRIV_EXECUTE_ANY = 0x10000000;
inline constexpr uint32_t VXL_PRIV_CREATE_ANY = 0x20000000;
inline constexpr uint32_t VXL_PRIV_DROP_ANY = 0x40000000;
inline constexpr uint32_t VXL_PRIV_ALTER_ANY = 0x80000000;
inline constexpr uint32_t VXL_PRIV_ANY_ALL = 0xff000000;

// The database's grants as last read from its catalog; every change of
// privileges or users in this process makes the next read fresh.
class VxlGrantCache {
public:
    // The current grants, read from the catalog (for the call) when changed.
    int current(VxlCall &call, VxlDatabase &database, std::shared_ptr<const VxlGrants> &grants);
    // Those last read, without reading (none before the first read).
    std::shared_ptr<const VxlGrants> loaded() const;
    // Moves on with every change; a statement resolved under another
    // generation is resolved again.
    uint64_t generation() const { return generation_.load(); }
    void invalidate();
    // Notices a change of privileges another process made (another
    // connection's commit moves the engine's data version, and a change of
    // privileges the catalog's change count): the next read is fresh. The
    // count is read only when the file changed; nothing for an in-memory
    // database.
    void follow(VxlDatabase &database);

    VxlGrantCache() = default;
    VxlGrantCache(const VxlGrantCache &) = delete;
    VxlGrantCache &operator=(const VxlGrantCache &) = delete;
    ~VxlGrantCache();

private:
    mutable std::mutex lock_;
    std::shared_ptr<const VxlGrants> grants_;
    std::atomic<uint64_t> generation_{1};
    // Under the catalog's lock: the data version statement of the catalog's
    // connection, and the version last seen.
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *dataVersion_ = nullptr;
    int64_t seenData_ = -1;
    // Under lock_: the change count the copy was read at (-1: none yet).
    int64_t seenChanges_ = -1;
};

// Grants (or revokes) privileges (VXL_OBJ_ bits) on OWNER.OBJECT to a
// user; ZKV-01918 when the grantee does not exist.
int vxlGrants_object(VxlCall &call, VxlDatabase &database, const std::string &grantee,
                     const std::string &owner, const std::string &object, uint32_t privileges,
                     bool revoke);

// Inside a change of the catalog that changes privileges: counts it, so
// that other processes notice it (VxlGrantCache::follow).
int vxlGrants_count(VxlCall &call, VxlWork &catalog);

// Inside the change that drops routine OWNER.NAME: the grants on it go.
int vxlGrants_forgetObject(VxlCall &call, VxlWork &catalog, const std::string &owner,
                           const std::string &name);

// Inside the change that drops user NAME (id `id`) from the catalog: its
// grants go, and its objects with CASCADE; without it a user who owns
// objects is not dropped (ZKV-01922).
int vxlGrants_dropOwned(VxlCall &call, VxlWork &work, const std::string &name, int64_t id,
                        bool cascade);

// After a work's commit: the grants on the objects it dropped (or renamed)
// that are gone now go too, so that an object made again under the name
// has none. Kept for the next commit when the catalog cannot be changed
// now (the commit itself stands).
void vxlGrants_forgetDropped(VxlCall &call, VxlWork &work);

// The catalog table of a new database.
extern const char *const VXL_GRANT_SCHEMA;

#endif // VXL_GRANTS_H
