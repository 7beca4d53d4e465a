// vxlGrants.cpp - object privileges in the catalog, what users own, and
// the copy of the privileges sessions check.
#include "vxlGrants.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlLobChunks.h"
#include "vxlTranslate.h"
#include "vxlTypeCatalog.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <vector>

#define VXL_ERR_CASCADE_NEEDED 1922, "CASCADE must be specified to drop '%s'"

// Counts the changes of privileges (one row), which other processes
// sharing the file read when the file changed.
#define VXL_GRANT_CHANGE_TABLE                                                                     \
    "CREATE TABLE main.vxl_grant_change(changes INTEGER NOT NULL);"                                \
    " INSERT INTO main.vxl_grant_change VALUES(0);"

#define VXL_GRANT_TABLE                                                                            \
    "CREATE TABLE main.vxl_grant(grantee_id INTEGER NOT NULL, owner TEXT NOT NULL,"                \
    " object TEXT NOT NULL, privileges INTEGER NOT NULL,"                                          \
    " PRIMARY KEY(grantee_id, owner, object)) WITHOUT ROWID;"

const char *const VXL_GRANT_SCHEMA = VXL_GRANT_TABLE VXL_GRANT_CHANGE_TABLE;

namespace {

// The objects of schema ?1 in the engine's schema table: "?1.NAME", with
// no further dot (that would be a schema whose name starts with ?1.); its
// sequences likewise by their NAME.
constexpr const char *OWNED =
    " FROM main.sqlite_master WHERE substr(name, 1, length(?1) + 1) = ?1 || '.'"
    " AND instr(substr(name, length(?1) + 2), '.') = 0";

// Objects a database made before schemas keeps under plain names (not the
// engine's, not the catalog's) become the first user's: views, indexes and
// triggers are made again under their new names first, over the tables as
// they are named still; then the tables are renamed, and the engine
// rewrites what names them.
int adoptPlainObjects(VxlCall &call, VxlWork &work)
{
    // Statements read here end before the changes: the engine drops
    // nothing while a statement of its connection reads.
    std::string owner;
    {
        VxlStatement first(call, work, "SELECT name FROM main.vxl_user ORDER BY id LIMIT 1");
        if (!first.row())
            return first.status();
        owner = first.text(0);
    }
    struct Plain {
        std::string type, name, sql;
    };
    std::vector<Plain> plain;
    {
        VxlStatement list(call, work,
                          "SELECT type, name, sql FROM main.sqlite_master"
                          " WHERE instr(name, '.') = 0 AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                          " AND name NOT LIKE 'vxl\\_%' ESCAPE '\\'"
                          " ORDER BY type = 'table'");
        while (list.row())
            plain.push_back({list.text(0), list.text(1), list.text(2) ? list.text(2) : ""});
        if (list.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    for (const Plain &object : plain) {
        std::string quoted = vxlTranslate_quoted(vxlNames_engineName(owner, object.name));
        std::string sql;
        if (object.type == "table") {
            sql = "ALTER TABLE main." + vxlTranslate_quoted(object.name) + " RENAME TO " + quoted;
        } else if (!object.sql.empty()) {
            // CREATE ... NAME ...: the name is the first appearance of it.
            size_t at = object.sql.find(object.name);
            if (at == std::string::npos)
                continue;
            size_t from = at, to = at + object.name.size();
            if (from > 0 && object.sql[from - 1] == '"' && to < object.sql.size() &&
                object.sql[to] == '"') {
                from--;
                to++;
            }
            std::string made = object.sql.substr(0, from) + quoted + object.sql.substr(to);
            sql.append("DROP ").append(object.type).append(" main.").append(vxlTranslate_quoted(object.name));
            sql.append("; ").append(made);
        }
        if (!sql.empty() && vxlEngine_run(call, work, sql) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

// Which of the catalog's tables of privileges there are: 1 vxl_grant,
// 2 vxl_grant_change, 3 both.
int grantTables(VxlCall &call, VxlWork &work, int &tables)
{
    VxlStatement find(call, work,
                      "SELECT total(CASE name WHEN 'vxl_grant' THEN 1 ELSE 2 END)"
                      " FROM main.sqlite_master WHERE name IN ('vxl_grant', 'vxl_grant_change')");
    tables = find.row() ? static_cast<int>(find.integer(0)) : 0;
    return find.status();
}

// A catalog made before object privileges gets their tables, and its plain
// objects an owner; one made before their change count gets that.
int upgrade(VxlCall &call, VxlDatabase &database)
{
    int tables = 0;
    {
        std::lock_guard guard(database.catalogLock());
        if (grantTables(call, database.catalogWork(), tables) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (tables == 3)
        return VXL_SUCCESS;
    return vxlCatalog_change(call, database, [&](VxlWork &work) {
        if (grantTables(call, work, tables) != VXL_SUCCESS)
            return VXL_ERROR;
        if (tables == 3)
            return VXL_SUCCESS; // another process was first
        if (!(tables & 2) && vxlEngine_run(call, work, VXL_GRANT_CHANGE_TABLE) != VXL_SUCCESS)
            return VXL_ERROR;
        if (tables & 1)
            return VXL_SUCCESS;
        if (vxlEngine_run(call, work, VXL_GRANT_TABLE) != VXL_SUCCESS)
            return VXL_ERROR;
        // A rename rewrites the views and triggers that name the table,
        // which the engine reads only while they are on; nothing of them
        // runs in these statements, which change the schema alone.
        sqlite3_db_config(work.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
        sqlite3_db_config(work.db, SQLITE_DBCONFIG_ENABLE_VIEW, 1, nullptr);
        int adopted = adoptPlainObjects(call, work);
        sqlite3_db_config(work.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(work.db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        return adopted;
    });
}

// Whether an object of that engine name exists: in the engine's schema, a
// sequence (a row of the library's table) or a stored routine (one of the
// catalog's), once there are such tables.
int objectExists(VxlCall &call, VxlWork &work, const std::string &engineName, bool &found)
{
    std::vector<std::string> tables;
    {
        VxlStatement find(call, work,
                          "SELECT name FROM main.sqlite_master WHERE name = ?1"
                          " OR name IN ('VXL$SEQUENCE', 'vxl_routine') ORDER BY name = ?1 DESC");
        find.bind(1, engineName);
        while (find.row())
            tables.emplace_back(find.text(0));
        if (find.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    found = !tables.empty() && tables.front() == engineName;
    std::string owner, name;
    vxlNames_split(engineName, owner, name);
    for (const std::string &table : tables) {
        if (found || table == engineName)
            break;
        bool routine = table == "vxl_routine";
        VxlStatement row(call, work,
                         routine ? "SELECT 1 FROM main.vxl_routine WHERE owner = ?1 AND name = ?2"
                                 : "SELECT 1 FROM main.\"VXL$SEQUENCE\" WHERE NAME = ?1");
        if (routine)
            row.bind(1, owner).bind(2, name);
        else
            row.bind(1, engineName);
        found = row.row();
        if (row.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (!found && !owner.empty())
        return vxlTypeCatalog_exists(call, work, owner, name, found);
    return VXL_SUCCESS;
}

// The grants, and the change count they are read at (read first: a change
// made meanwhile is read again).
int load(VxlCall &call, VxlDatabase &database, VxlGrants &grants, int64_t &changes)
{
    std::lock_guard guard(database.catalogLock());
    VxlWork &work = database.catalogWork();
    {
        VxlStatement count(work, &call, call.error(), "SELECT changes FROM main.vxl_grant_change");
        changes = count.row() ? count.integer(0) : 0;
        if (count.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    VxlStatement users(work, &call, call.error(), "SELECT name, privileges FROM main.vxl_user");
    while (users.row())
        grants.system[users.text(0)] = static_cast<uint32_t>(users.integer(1));
    if (users.status() != VXL_SUCCESS)
        return VXL_ERROR;
    VxlStatement objects(work, &call, call.error(),
                         "SELECT u.name, g.owner, g.object, g.privileges FROM main.vxl_grant g"
                         " JOIN main.vxl_user u ON u.id = g.grantee_id");
    while (objects.row())
        grants.objects[{objects.text(0), objects.text(1), objects.text(2)}] =
            static_cast<uint32_t>(objects.integer(3));
    return objects.status();
}

} // namespace

int VxlGrantCache::current(VxlCall &call, VxlDatabase &database,
                           std::shared_ptr<const VxlGrants> &grants)
{
    uint64_t generation = generation_.load();
    {
        std::lock_guard guard(lock_);
        if (grants_) {
            grants = grants_;
            return VXL_SUCCESS;
        }
    }
    if (upgrade(call, database) != VXL_SUCCESS)
        return VXL_ERROR;
    auto fresh = std::make_shared<VxlGrants>();
    int64_t changes = 0;
    if (load(call, database, *fresh, changes) != VXL_SUCCESS)
        return VXL_ERROR;
    std::lock_guard guard(lock_);
    // A change made while reading leaves the copy for the next reader.
    if (generation == generation_.load()) {
        grants_ = fresh;
        seenChanges_ = changes;
    }
    grants = fresh;
    return VXL_SUCCESS;
}

void VxlGrantCache::follow(VxlDatabase &database)
{
    if (database.inMemory())
        return; // no other process reaches it
    std::lock_guard catalog(database.catalogLock());
    sqlite3 *db = database.catalogWork().db;
    if (db != db_) {
        sqlite3_finalize(dataVersion_);
        dataVersion_ = nullptr;
        db_ = db;
        seenData_ = -1;
        if (sqlite3_prepare_v3(db, "PRAGMA main.data_version", -1, SQLITE_PREPARE_PERSISTENT,
                               &dataVersion_, nullptr) != SQLITE_OK) {
            db_ = nullptr; // tried again at the next statement
            invalidate();  // read afresh, which reports what failed
            return;
        }
    }
    int64_t version =
        sqlite3_step(dataVersion_) == SQLITE_ROW ? sqlite3_column_int64(dataVersion_, 0) : -1;
    sqlite3_reset(dataVersion_);
    if (version == seenData_ && version != -1)
        return;
    seenData_ = version;
    int64_t changes = -1;
    sqlite3_stmt *count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT changes FROM main.vxl_grant_change", -1, &count, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        changes = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    std::lock_guard guard(lock_);
    if (changes != seenChanges_ && grants_) {
        grants_.reset();
        generation_.fetch_add(1);
    }
}

VxlGrantCache::~VxlGrantCache()
{
    sqlite3_finalize(dataVersion_);
}

std::shared_ptr<const VxlGrants> VxlGrantCache::loaded() const
{
    std::lock_guard guard(lock_);
    return grants_;
}

void VxlGrantCache::invalidate()
{
    std::lock_guard guard(lock_);
    grants_.reset();
    generation_.fetch_add(1);
}

int vxlGrants_object(VxlCall &call, VxlDatabase &database, const std::string &grantee,
                     const std::string &owner, const std::string &object, uint32_t privileges,
                     bool revoke)
{
    int result = vxlCatalog_change(call, database, [&](VxlWork &work) {
        VxlStatement find(call, work, "SELECT id FROM main.vxl_user WHERE name = ?1");
        find.bind(1, grantee);
        if (!find.row())
            return find.status() != VXL_SUCCESS
                       ? VXL_ERROR
                       : vxlError_set(call.error(), VXL_ERR_NO_SUCH_USER, grantee.c_str());
        int64_t id = find.integer(0);
        std::string engineName = vxlNames_engineName(owner, object);
        bool found = false;
        if (objectExists(call, work, engineName, found) != VXL_SUCCESS)
            return VXL_ERROR;
        if (!found)
            return vxlError_set(call.error(), VXL_ERR_NO_SUCH_TABLE, engineName.c_str());
        const char *sql =
            revoke ? "UPDATE main.vxl_grant SET privileges = privileges & ~?4"
                     " WHERE grantee_id = ?1 AND owner = ?2 AND object = ?3"
                   : "INSERT INTO main.vxl_grant VALUES(?1, ?2, ?3, ?4) ON CONFLICT DO UPDATE"
                     " SET privileges = privileges | excluded.privileges";
        if (VxlStatement(call, work, sql)
                .bind(1, id)
                .bind(2, owner)
                .bind(3, object)
                .bind(4, int64_t{privileges})
                .run() != VXL_SUCCESS)
            return VXL_ERROR;
        if (VxlStatement(call, work, "DELETE FROM main.vxl_grant WHERE privileges = 0").run() !=
            VXL_SUCCESS)
            return VXL_ERROR;
        return vxlGrants_count(call, work);
    });
    database.grants().invalidate();
    return result;
}

int vxlGrants_count(VxlCall &call, VxlWork &catalog)
{
    // Missing in a catalog no process read privileges of yet (upgrade).
    VxlStatement find(call, catalog,
                      "SELECT 1 FROM main.sqlite_master WHERE name = 'vxl_grant_change'");
    if (!find.row())
        return find.status();
    return VxlStatement(call, catalog, "UPDATE main.vxl_grant_change SET changes = changes + 1").run();
}

int vxlGrants_forgetObject(VxlCall &call, VxlWork &catalog, const std::string &owner,
                           const std::string &name)
{
    VxlStatement forget(call, catalog, "DELETE FROM main.vxl_grant WHERE owner = ?1 AND object = ?2");
    if (forget.bind(1, owner).bind(2, name).run() != VXL_SUCCESS)
        return VXL_ERROR;
    return forget.changes() ? vxlGrants_count(call, catalog) : VXL_SUCCESS;
}

int vxlGrants_dropOwned(VxlCall &call, VxlWork &work, const std::string &name, int64_t id,
                        bool cascade)
{
    std::vector<std::pair<std::string, std::string>> owned; // type, engine name
    {
        VxlStatement list(call, work,
                          std::string("SELECT type, name") + OWNED +
                              " AND type IN ('table', 'view') ORDER BY type = 'view' DESC");
        list.bind(1, name);
        while (list.row())
            owned.emplace_back(list.text(0), list.text(1));
        if (list.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    // Sequences are rows of the library's table, once there is one.
    bool sequences = false;
    {
        VxlStatement table(call, work,
                           "SELECT 1 FROM main.sqlite_master WHERE name = 'VXL$SEQUENCE'");
        sequences = table.row();
        if (table.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    const std::string ownedSequences = std::string(" FROM main.\"VXL$SEQUENCE\" WHERE") +
                                       " substr(NAME, 1, length(?1) + 1) = ?1 || '.'"
                                       " AND instr(substr(NAME, length(?1) + 2), '.') = 0";
    if (sequences) {
        VxlStatement count(call, work, "SELECT 1" + ownedSequences);
        if (count.bind(1, name).row())
            owned.emplace_back("sequence", "");
        if (count.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    bool ownsTypes = false;
    if (vxlTypeCatalog_owned(call, work, name, ownsTypes) != VXL_SUCCESS)
        return VXL_ERROR;
    if ((!owned.empty() || ownsTypes) && !cascade)
        return vxlError_set(call.error(), VXL_ERR_CASCADE_NEEDED, name.c_str());
    if (ownsTypes && vxlTypeCatalog_dropOwned(call, work, name) != VXL_SUCCESS)
        return VXL_ERROR;
    if (sequences &&
        VxlStatement(call, work, "DELETE" + ownedSequences).bind(1, name).run() != VXL_SUCCESS)
        return VXL_ERROR;
    // Tables referencing each other go in any order: their keys are
    // checked when the change commits, when all of them are gone.
    if (!owned.empty() && vxlEngine_run(call, work, "PRAGMA defer_foreign_keys = ON") != VXL_SUCCESS)
        return VXL_ERROR;
    for (const auto &[type, engineName] : owned) {
        if (type == "sequence")
            continue;
        std::string sql = type == "view" ? "DROP VIEW main." : "DROP TABLE main.";
        sql += vxlTranslate_quoted(engineName);
        bool table = type == "table";
        if ((table && vxlLobChunks_before(call, work, engineName) != VXL_SUCCESS) ||
            vxlEngine_run(call, work, sql) != VXL_SUCCESS ||
            (table && vxlLobChunks_after(call, work, "") != VXL_SUCCESS))
            return VXL_ERROR;
    }
    if (VxlStatement(call, work, "DELETE FROM main.vxl_grant WHERE grantee_id = ?1 OR owner = ?2")
            .bind(1, id)
            .bind(2, name)
            .run() != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlGrants_count(call, work);
}

void vxlGrants_forgetDropped(VxlCall &call, VxlWork &work)
{
    VxlDatabase &database = *work.database;
    std::vector<std::string> names = std::move(work.dropped);
    work.dropped.clear();
    // Most objects have no grants: the catalog is changed only for those
    // that are gone (a table, view, sequence or routine of the name).
    constexpr const char *GRANTED = " FROM main.vxl_grant WHERE owner || '.' || object = ?1";
    auto gone = [&](VxlWork &catalog, const std::string &name) {
        bool granted = false, found = true;
        {
            VxlStatement find(catalog, &call, nullptr, std::string("SELECT 1") + GRANTED);
            granted = find.bind(1, name).row();
        }
        return granted && objectExists(call, catalog, name, found) == VXL_SUCCESS && !found;
    };
    std::vector<std::string> forgotten;
    {
        std::lock_guard guard(database.catalogLock());
        for (const std::string &name : names)
            if (gone(database.catalogWork(), name))
                forgotten.push_back(name);
    }
    if (forgotten.empty())
        return;
    int result = vxlCatalog_change(call, database, [&](VxlWork &catalog) {
        for (const std::string &name : forgotten)
            if (gone(catalog, name) &&
                VxlStatement(call, catalog, std::string("DELETE") + GRANTED).bind(1, name).run() !=
                    VXL_SUCCESS)
                return VXL_ERROR;
        return vxlGrants_count(call, catalog);
    });
    database.grants().invalidate();
    if (result != VXL_SUCCESS)
        work.dropped = std::move(forgotten);
}
