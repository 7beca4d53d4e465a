// vxlDirectory.cpp - CREATE DIRECTORY and DROP DIRECTORY, and looking a
// directory object up. The catalog table is made by the first CREATE, so
// that databases made before directories existed need no upgrade.
#include "vxlDirectory.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlDdlWords.h"
#include "vxlEngine.h"
#include "vxlLob.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

namespace {

// Recognises, parses and runs the two directory statements, and finds a directory's path by its
// name. The caller can ask with vxlDirectory_isStatement, which looks at the first words only;
// vxlDirectory_run then parses the full text into a Statement, checks the privilege, ends any open
// transaction and changes the catalog. Lookups read the same table but allow for its absence.
struct Statement {
    bool drop = false;
    bool replace = false;
    std::string name, path;
};

// Reads the first words; true when they make one of the statements.
bool readHead(VxlDdlWords &scan, Statement &out)
{
    if (scan.keyword("DROP")) {
        out.drop = true;
        return scan.keyword("DIRECTORY");
    }
    if (!scan.keyword("CREATE"))
        return false;
    // REPLACE must follow OR, and OR is looked for only after CREATE, so DROP OR REPLACE is no
    // statement here.
    if (scan.keyword("OR")) {
        if (!scan.keyword("REPLACE"))
            return false;
        out.replace = true;
    }
    return scan.keyword("DIRECTORY");
}

bool parse(const std::string &sql, Statement &out)
{
    VxlDdlWords scan(sql);
    if (!readHead(scan, out) || !scan.name(out.name))
        return false;
    // A DROP ends after the name; a CREATE must go on with AS and the path.
    if (!out.drop && !(scan.keyword("AS") && scan.text(out.path)))
        return false;
    return scan.end();
}

constexpr const char *MAKE_TABLE =
    "CREATE TABLE IF NOT EXISTS main.vxl_directory(name TEXT PRIMARY KEY, path TEXT NOT NULL)"
    " WITHOUT ROWID";

int runChange(VxlCall &call, const Statement &s)
{
    VXLError *error = call.error();
    VxlDatabase &database = call.session().database();
    // Only absolute paths are accepted; the empty test comes first so that s.path[0] looks at a
    // real character.
    if (!s.drop && (s.path.empty() || s.path[0] != '/'))
        return vxlError_set(error, VXL_ERR_DIRECTORY_PATH, s.path.c_str());
    return vxlCatalog_change(call, database, [&](VxlWork &work) {
        // Made for a DROP as well, so that dropping before any CREATE reports
        // VXL_ERR_NO_SUCH_DIRECTORY and not a missing table.
        VxlStatement make(call, work, MAKE_TABLE);
        if (make.run() != VXL_SUCCESS)
            return VXL_ERROR;
        if (s.drop) {
            VxlStatement drop(call, work, "DELETE FROM main.vxl_directory WHERE name = ?1");
            drop.bind(1, s.name);
            if (drop.run() != VXL_SUCCESS)
                return VXL_ERROR;
            // A DELETE that matches nothing still succeeds, so the count of changed rows tells
            // whether the name existed.
            if (drop.changes() == 0)
                return vxlError_set(error, VXL_ERR_NO_SUCH_DIRECTORY, s.name.c_str());
            return VXL_SUCCESS;
        }
        VxlStatement insert(call, work,
                            s.replace ? "INSERT OR REPLACE INTO main.vxl_directory VALUES(?1, ?2)"
                                      : "INSERT INTO main.vxl_directory VALUES(?1, ?2)");
        insert.bind(1, s.name).bind(2, s.path);
        if (insert.run() == VXL_SUCCESS)
            return VXL_SUCCESS;
        if (insert.failure() == 1) // the unique name
            return vxlError_set(error, VXL_ERR_DIRECTORY_EXISTS, s.name.c_str());
        return VXL_ERROR;
    });
}

} // namespace

bool vxlDirectory_isStatement(const std::string &sql)
{
    VxlDdlWords scan(sql);
    Statement head;
    // True even when the rest is malformed: "CREATE DIRECTORY" alone is claimed here and then
    // fails in vxlDirectory_run with VXL_ERR_INVALID_SQL.
    return readHead(scan, head);
}

int vxlDirectory_run(VxlCall &call, const std::string &sql)
{
    VXLError *error = call.error();
    Statement statement;
    if (!parse(sql, statement))
        return vxlError_set(error, VXL_ERR_INVALID_SQL);
    VxlSessionCore &session = call.session();
    if (!(session.logon().granted & VXL_PRIV_USER_ADMIN))
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    VxlWork &work = session.ownWork();
    // The session's open transaction is committed before the change. The syntax and privilege
    // checks stand above, so a statement refused by them leaves that transaction open.
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return runChange(call, statement);
}

int vxlDirectory_find(VXLError *error, VxlDatabase &database, const std::string &name,
                      std::string &path, bool &found)
{
    found = false;
    return vxlCatalog_read(database, [&](VxlWork &work) {
        VxlStatement exists(work, nullptr, error,
                            "SELECT 1 FROM main.sqlite_schema WHERE name = 'vxl_directory'");
        // Without the table, found stays false and the query's own status is returned; selecting
        // from the missing table would be an error instead.
        if (!exists.row())
            return exists.status();
        VxlStatement find(work, nullptr, error,
                          "SELECT path FROM main.vxl_directory WHERE name = ?1");
        find.bind(1, name);
        // When no row matches, path keeps what the caller had in it, so found must be tested
        // before path is used.
        if (find.row()) {
            path = find.text(0);
            found = true;
        }
        return find.status();
    });
}
