// vxlCatalog.cpp - the catalog tables: format, server version, users,
// password hashes, privileges and proxies.
#include "vxlCatalog.h"

#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlGrants.h"
#include "vxlSequence.h"
#include "vxlWork.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Stored as text by vxlCatalog_create and compared byte for byte by vxlCatalog_readVersion. A file
// holding any other value is reported as no database of this library, so changing this string
// shuts out every file created before the change.
constexpr const char *CATALOG_FORMAT = "1";

// Other code here leans on these constraints. The unique name is what lets vxlCatalog_addUser tell
// a taken name from other failures; it compares case-sensitively, so SCOTT and Scott are two
// users. The key of vxl_proxy makes allowing the same pair twice harmless. SQLite may give the id
// of a dropped user to a later one, so rows that refer to an id must go together with the user.
constexpr const char *SCHEMA =
    "CREATE TABLE main.vxl_setting(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE main.vxl_user(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    " salt BLOB NOT NULL, iterations INTEGER NOT NULL, hash BLOB NOT NULL,"
    " privileges INTEGER NOT NULL);"
    "CREATE TABLE main.vxl_proxy(user_id INTEGER NOT NULL, proxy_id INTEGER NOT NULL,"
    " PRIMARY KEY(user_id, proxy_id)) WITHOUT ROWID;";

// Runs `body(work)` as one transaction on the catalog's connection for
// `owner`, who holds the writer lock, and gives the lock up after it.
template <class Body>
int changeHolding(VxlCall &call, VxlDatabase &database, const void *owner, Body body)
{
    int result;
    {
        // The inner block ends the catalog's lock before the writer lock is given up, the reverse
        // of the order in which they were taken.
        std::lock_guard guard(database.catalogLock());
        VxlWork &work = database.catalogWork();
        // Begin, body and commit each run only if the step before succeeded, so `result` keeps the
        // first failure and is what the caller gets.
        result = vxlWork_beginWrite(call, work, owner);
        if (result == VXL_SUCCESS)
            result = body(work);
        if (result == VXL_SUCCESS)
            result = vxlWork_commit(call, work);
        // Reached by a failed begin or commit as well as a failed body, so the shared connection
        // is not left inside a transaction for the next change.
        if (result != VXL_SUCCESS)
            vxlWork_rollback(work);
    }
    database.unlockWriter(owner);
    return result;
}

// Runs `body(work)` as one transaction on the catalog's connection. The
// writer lock is taken first, outside the catalog's lock, so that readers
// of the catalog (logons) never wait behind a change that waits for
// another writer; the lock is held for this change, not for the
// connection, which other changes use after it.
template <class Body>
int change(VxlCall &call, VxlDatabase &database, Body body)
{
    // The address of this variable, not its value, names the owner of the writer lock. Changes
    // running at the same time have different addresses, and the variable outlives the lock
    // because changeHolding gives the lock up before it returns.
    const int owner = 0;
    // On failure the lock was not obtained, so there is nothing to unlock and the body does not
    // run.
    if (database.lockWriter(call, &owner) != VXL_SUCCESS)
        return VXL_ERROR;
    return changeHolding(call, database, &owner, body);
}

// Passwords proven against a user's old hash (or for a user of the same
// name before) are not proven any more; called after every change of a
// hash or of the users, whether or not it went through.
void forgetProven(VxlDatabase &database, const std::string &name)
{
    database.provenKeys().forget(name);
}

// Copies a blob only when it has exactly N bytes: with N = 16, a blob of 15 or 17 bytes returns
// false and leaves `out` as it was.
template <size_t N>
bool readBlob(const VxlStatement &statement, int column, std::array<uint8_t, N> &out)
{
    size_t size = 0;
    const void *data = statement.blob(column, size);
    if (size != N)
        return false;
    std::memcpy(out.data(), data, N);
    return true;
}

// Gives the five parts joined by dots, such as 3.1.0.2.0. The text is stored in vxl_setting, and
// vxlCatalog_readVersion parses it back, so both must agree on the form.
std::string versionText(const VxlVersion &v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d.%d", v.major, v.minor, v.update, v.portRelease,
                  v.portUpdate);
    return text;
}

// Binds a hash as parameters 2 (salt), 3 (iterations) and 4 (hash).
void bindHash(VxlStatement &statement, const VxlPasswordHash &hash)
{
    // The numbers are fixed, so a statement that uses this must keep ?1 for its name or id and put
    // further values from ?5 on. The iteration count is unsigned and is widened to 64 bits, so
    // large counts do not turn negative.
    statement.bindBlob(2, hash.salt.data(), hash.salt.size()).bind(3, int64_t{hash.iterations});
    statement.bindBlob(4, hash.hash.data(), hash.hash.size());
}

// Runs a change of one user's record; ZKV-01918 when there is no such user.
int changeUser(VxlStatement &statement, VXLError *error, const std::string &name)
{
    if (statement.run() != VXL_SUCCESS)
        return VXL_ERROR;
    // An UPDATE that matches no row still succeeds, so the row count is the only sign of a missing
    // user. SQLite also counts a matched row whose values stay the same, so granting a privilege
    // already held is not mistaken for this case.
    if (statement.changes() == 0)
        return vxlError_set(error, VXL_ERR_NO_SUCH_USER, name.c_str());
    return VXL_SUCCESS;
}

// Reads a user on the catalog's connection, which the caller holds.
int findUser(VXLError *error, VxlWork &work, VxlCall *call, const std::string &name,
             VxlUserRecord &user, bool &found)
{
    VxlStatement find(work, call, error,
                      "SELECT id, name, salt, iterations, hash, privileges FROM main.vxl_user"
                      " WHERE name = ?1");
    find.bind(1, name);
    found = false;
    // No row can mean no such user or a failed statement. The status tells them apart: success
    // with `found` false is an unknown user.
    if (!find.row())
        return find.status();
    user.id = find.integer(0);
    user.name = find.text(1);
    user.iterations = static_cast<uint32_t>(find.integer(3));
    user.privileges = static_cast<uint32_t>(find.integer(5));
    // A salt or hash of the wrong length fails the read instead of being cut or padded. `found` is
    // still false then, although `user` is already partly filled, so callers must look at the
    // result and `found` before using the record.
    if (!readBlob(find, 2, user.salt) || !readBlob(find, 4, user.hash))
        return vxlError_set(error, VXL_ERR_ENGINE, 0, "damaged user record in the catalog");
    found = true;
    return VXL_SUCCESS;
}

// Turns an unknown name into ZKV-01918. Its callers run it inside a change, under the writer lock,
// so the id still belongs to that name when their next statements use it.
int userId(VxlCall &call, VxlWork &work, const std::string &name, int64_t &id)
{
    VxlUserRecord user;
    bool found = false;
    if (findUser(call.error(), work, &call, name, user, found) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!found)
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_USER, name.c_str());
    id = user.id;
    return VXL_SUCCESS;
}

} // namespace

// For example, scott becomes SCOTT, while "Scott" in double quotes becomes Scott. A pair of quotes
// with nothing between gives an empty name, which vxlCatalog_checkUserName refuses. The size test
// keeps a lone quote mark out of the first branch, where size() - 2 would wrap around.
std::string vxlCatalog_userName(const std::string &written)
{
    if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
        return written.substr(1, written.size() - 2);
    std::string name = written;
    // Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
    // negative values, which bytes above 127 can be where char is signed.
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The limit is inclusive: 128 bytes pass and 129 fail. An empty name gets the invalid logon error
// instead of the length error.
int vxlCatalog_checkUserName(VXLError *error, const std::string &name)
{
    if (name.size() > VXL_MAX_USER_NAME)
        return vxlError_set(error, VXL_ERR_IDENTIFIER_TOO_LONG, name.size(),
                            static_cast<unsigned>(VXL_MAX_USER_NAME));
    if (name.empty())
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    return VXL_SUCCESS;
}

// Accepts 1 to 1024 bytes; an empty password and one that is too long share one error.
int vxlCatalog_checkPassword(VXLError *error, const VxlSecret &password)
{
    if (password.empty() || password.length() > VXL_MAX_PASSWORD)
        return vxlError_set(error, VXL_ERR_INVALID_PASSWORD);
    return VXL_SUCCESS;
}

// The iteration count is kept in the result beside the salt because deriving the same key again
// needs both. Stored hashes therefore stay usable when the setting changes later.
int vxlCatalog_hashPassword(VXLError *error, const VxlSecret &password, VxlPasswordHash &result)
{
    if (vxlCatalog_checkPassword(error, password) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!vxlPassword_newSalt(result.salt))
        return vxlError_set(error, VXL_ERR_ENGINE, 0, "no random bytes for a password salt");
    result.iterations = vxlSettings_passwordIterations();
    result.hash = vxlPassword_derive(password, result.salt, result.iterations);
    return VXL_SUCCESS;
}

int vxlCatalog_create(VxlCall &call, VxlDatabase &database, const VxlVersion &serverVersion)
{
    // Comes before the transaction, since SQLite cannot switch a database to write-ahead logging
    // inside one.
    if (vxlEngine_setUpNew(call.error(), database.catalogWork().db) != VXL_SUCCESS)
        return VXL_ERROR;
    // Tables and both settings go in as one transaction, so a failure part way leaves no catalog
    // that vxlCatalog_readVersion would take for a finished one.
    return change(call, database, [&](VxlWork &work) {
        if (vxlEngine_run(call, work, SCHEMA) != VXL_SUCCESS ||
            vxlEngine_run(call, work, VXL_GRANT_SCHEMA) != VXL_SUCCESS)
            return VXL_ERROR;
        const char *insert = "INSERT INTO main.vxl_setting VALUES(?1, ?2)";
        if (VxlStatement(call, work, insert)
                .bind(1, "catalog format")
                .bind(2, CATALOG_FORMAT)
                .run() != VXL_SUCCESS)
            return VXL_ERROR;
        return VxlStatement(call, work, insert)
            .bind(1, "server version")
            .bind(2, versionText(serverVersion))
            .run();
    });
}

int vxlCatalog_readVersion(VXLError *error, VxlDatabase &database, VxlVersion &version,
                           bool &isDatabase)
{
    std::lock_guard guard(database.catalogLock());
    VxlWork &work = database.catalogWork();
    isDatabase = false;
    // A file of another kind has no such table (or is no database at all).
    VxlStatement format(work, nullptr, nullptr,
                        "SELECT value FROM main.vxl_setting WHERE name = 'catalog format'");
    // Errors are dropped on purpose here, as the statement was given no error handle: a missing
    // table means a file of another kind, which is an answer and not a failure.
    if (!format.row())
        return VXL_SUCCESS;
    const char *formatText = format.text(0);
    if (!formatText || std::strcmp(formatText, CATALOG_FORMAT) != 0)
        return VXL_SUCCESS;
    // The format matched, so from here a failing statement is reported through `error`. A missing
    // or unreadable version still returns success with `isDatabase` false.
    VxlStatement read(work, nullptr, error,
                      "SELECT value FROM main.vxl_setting WHERE name = 'server version'");
    if (!read.row())
        return read.status();
    const char *text = read.text(0);
    isDatabase = text && vxlVersion_parse(text, version);
    return VXL_SUCCESS;
}

int vxlCatalog_findUser(VXLError *error, VxlDatabase &database, const std::string &name,
                        VxlUserRecord &user, bool &found)
{
    std::lock_guard guard(database.catalogLock());
    return findUser(error, database.catalogWork(), nullptr, name, user, found);
}

int vxlCatalog_addUser(VxlCall &call, VxlDatabase &database, const std::string &name,
                       const VxlSecret &password, uint32_t privileges)
{
    VXLError *error = call.error();
    if (vxlCatalog_checkUserName(error, name) != VXL_SUCCESS)
        return VXL_ERROR;
    // Narrower than vxlCatalog_grant, which also accepts the VXL_PRIV_ANY_ALL bits; a new user can
    // get those only by a later grant.
    if (privileges & ~VXL_PRIV_ALL)
        return vxlError_set(error, VXL_ERR_INVALID_PRIVILEGES, privileges);
    VxlPasswordHash hash;
    // Hashing is slow by design, so it is done before change() takes the writer lock and the
    // catalog's lock.
    if (vxlCatalog_hashPassword(error, password, hash) != VXL_SUCCESS)
        return VXL_ERROR;
    int result = change(call, database, [&](VxlWork &work) {
        VxlStatement insert(call, work,
                            "INSERT INTO main.vxl_user(name, salt, iterations, hash, privileges)"
                            " VALUES(?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, name).bind(5, int64_t{privileges});
        bindHash(insert, hash);
        if (insert.run() == VXL_SUCCESS)
            return VXL_SUCCESS;
        if (insert.failure() == 1) // the unique name
            return vxlError_set(error, VXL_ERR_USER_EXISTS, name.c_str());
        return VXL_ERROR;
    });
    forgetProven(database, name);
    return result;
}

int vxlCatalog_setPassword(VxlCall &call, VxlDatabase &database, const std::string &name,
                           const VxlSecret &password)
{
    // Hashed before any lock is taken, as in vxlCatalog_addUser. The name is not checked for
    // length, because one that could not have been added matches no row and ends in ZKV-01918.
    VxlPasswordHash hash;
    if (vxlCatalog_hashPassword(call.error(), password, hash) != VXL_SUCCESS)
        return VXL_ERROR;
    int result = change(call, database, [&](VxlWork &work) {
        VxlStatement update(call, work,
                            "UPDATE main.vxl_user SET salt = ?2, iterations = ?3, hash = ?4"
                            " WHERE name = ?1");
        update.bind(1, name);
        bindHash(update, hash);
        return changeUser(update, call.error(), name);
    });
    forgetProven(database, name);
    return result;
}

int vxlCatalog_replaceHash(VxlCall &call, VxlDatabase &database, const VxlUserRecord &user,
                           const VxlPasswordHash &hash, bool &replaced)
{
    replaced = false;
    const int owner = 0;
    // A busy writer is no error: the old hash stays valid, so the caller gets success with
    // `replaced` false.
    if (!database.tryLockWriter(&owner))
        return VXL_SUCCESS;
    // The WHERE clause compares the stored salt, count and hash with those read earlier. If a new
    // password was set in between, they differ, no row matches, and the newer hash survives.
    return changeHolding(call, database, &owner, [&](VxlWork &work) {
        VxlStatement update(call, work,
                            "UPDATE main.vxl_user SET salt = ?2, iterations = ?3, hash = ?4"
                            " WHERE id = ?1 AND salt = ?5 AND iterations = ?6 AND hash = ?7");
        update.bind(1, user.id);
        bindHash(update, hash);
        update.bindBlob(5, user.salt.data(), user.salt.size()).bind(6, int64_t{user.iterations});
        update.bindBlob(7, user.hash.data(), user.hash.size());
        if (update.run() != VXL_SUCCESS)
            return VXL_ERROR;
        // Set before the commit, so it counts only when the function returns VXL_SUCCESS.
        replaced = update.changes() == 1;
        return VXL_SUCCESS;
    });
}

int vxlCatalog_dropUser(VxlCall &call, VxlDatabase &database, const std::string &name,
                        bool cascade)
{
    // The order matters: the id is needed by the other steps, owned objects are dropped or the
    // drop is refused, then the proxy pairs go in both directions, and the user's row goes last. A
    // failure at any step rolls back all of them.
    int result = change(call, database, [&](VxlWork &work) {
        int64_t id = 0;
        if (userId(call, work, name, id) != VXL_SUCCESS ||
            vxlGrants_dropOwned(call, work, name, id, cascade) != VXL_SUCCESS ||
            VxlStatement(call, work,
                         "DELETE FROM main.vxl_proxy WHERE user_id = ?1 OR proxy_id = ?1")
                    .bind(1, id)
                    .run() != VXL_SUCCESS)
            return VXL_ERROR;
        return VxlStatement(call, work, "DELETE FROM main.vxl_user WHERE id = ?1").bind(1, id).run();
    });
    // What is remembered outside the tables is forgotten only after the transaction has ended, and
    // also when it failed.
    forgetProven(database, name);
    vxlSequence_forgetOwned(database, name);
    database.grants().invalidate();
    return result;
}

int vxlCatalog_grant(VxlCall &call, VxlDatabase &database, const std::string &name,
                     uint32_t privileges, bool revoke)
{
    // Refuses an empty set and any set with an unknown bit, even when the other bits are valid.
    if (privileges == 0 || (privileges & ~(VXL_PRIV_ALL | VXL_PRIV_ANY_ALL)))
        return vxlError_set(call.error(), VXL_ERR_INVALID_PRIVILEGES, privileges);
    // Works on the stored bits in one statement, so nothing is read first and written back. With
    // stored bits 5, granting 2 gives 7; revoking 4 from 7 gives 3. Revoking a bit the user lacks
    // changes nothing and succeeds.
    const char *sql =
        revoke ? "UPDATE main.vxl_user SET privileges = privileges & ~?2 WHERE name = ?1"
               : "UPDATE main.vxl_user SET privileges = privileges | ?2 WHERE name = ?1";
    int result = change(call, database, [&](VxlWork &work) {
        VxlStatement update(call, work, sql);
        update.bind(1, name).bind(2, int64_t{privileges});
        if (changeUser(update, call.error(), name) != VXL_SUCCESS)
            return VXL_ERROR;
        // Runs in the same transaction, so its failure also undoes the change of privileges.
        return vxlGrants_count(call, work);
    });
    database.grants().invalidate();
    return result;
}

int vxlCatalog_setProxy(VxlCall &call, VxlDatabase &database, const std::string &user,
                        const std::string &proxy, bool allow)
{
    // Both forms can be repeated: allowing an existing pair is ignored, and removing an absent one
    // deletes nothing. Pairs have a direction, so letting B open sessions as A does not let A open
    // them as B.
    const char *sql = allow ? "INSERT OR IGNORE INTO main.vxl_proxy VALUES(?1, ?2)"
                            : "DELETE FROM main.vxl_proxy WHERE user_id = ?1 AND proxy_id = ?2";
    return change(call, database, [&](VxlWork &work) {
        // Both users must exist, even to remove a pair; the first unknown name is the one
        // reported.
        int64_t userKey = 0, proxyKey = 0;
        if (userId(call, work, user, userKey) != VXL_SUCCESS ||
            userId(call, work, proxy, proxyKey) != VXL_SUCCESS)
            return VXL_ERROR;
        return VxlStatement(call, work, sql).bind(1, userKey).bind(2, proxyKey).run();
    });
}

int vxlCatalog_mayProxy(VXLError *error, VxlDatabase &database, int64_t userKey, int64_t proxyKey,
                        bool &allowed)
{
    std::lock_guard guard(database.catalogLock());
    VxlStatement find(database.catalogWork(), nullptr, error,
                      "SELECT 1 FROM main.vxl_proxy WHERE user_id = ?1 AND proxy_id = ?2");
    find.bind(1, userKey).bind(2, proxyKey);
    // False both when the pair is absent and when the statement fails, so a failure never reads as
    // permission; the returned status tells which it was.
    allowed = find.row();
    return find.status();
}

// `body` runs with the writer lock and the catalog's lock held, inside an open transaction. Any
// result but VXL_SUCCESS rolls its work back and is returned unchanged.
int vxlCatalog_change(VxlCall &call, VxlDatabase &database,
                      const std::function<int(VxlWork &)> &body)
{
    return change(call, database, body);
}

// Begins no transaction and takes no writer lock, so `body` must only read; its result is passed
// through.
int vxlCatalog_read(VxlDatabase &database, const std::function<int(VxlWork &)> &body)
{
    std::lock_guard guard(database.catalogLock());
    return body(database.catalogWork());
}
