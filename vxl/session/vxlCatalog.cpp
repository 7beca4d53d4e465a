// vxlCatalog.cpp - the catalog tables: format, server version, users,
// password hashes, privileges and proxies.
#include "vxlCatalog.h"

#include "vxlDatabase.h"
#include "vxlDbErrors.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *CATALOG_FORMAT = "1";

constexpr const char *SCHEMA =
    "CREATE TABLE vxl_setting(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE vxl_user(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    " salt BLOB NOT NULL, iterations INTEGER NOT NULL, hash BLOB NOT NULL,"
    " privileges INTEGER NOT NULL);"
    "CREATE TABLE vxl_proxy(user_id INTEGER NOT NULL, proxy_id INTEGER NOT NULL,"
    " PRIMARY KEY(user_id, proxy_id)) WITHOUT ROWID;";

// Lifts the protection of a session connection for the catalog's own
// statements and puts it back afterwards.
class CatalogAccess {
public:
    explicit CatalogAccess(sqlite3 *db) : db_(db) { sqlite3_set_authorizer(db, nullptr, nullptr); }
    ~CatalogAccess() { vxlCatalog_protect(db_); }
    CatalogAccess(const CatalogAccess &) = delete;
    CatalogAccess &operator=(const CatalogAccess &) = delete;

private:
    sqlite3 *db_;
};

// One prepared catalog statement.
class Statement {
public:
    Statement(VXLError *error, sqlite3 *db, const char *sql) : error_(error), db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            status_ = vxlDatabase_engineError(error, db);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &text(int index, const std::string &value)
    {
        if (status_ == VXL_SUCCESS &&
            sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            status_ = vxlDatabase_engineError(error_, db_);
        return *this;
    }
    Statement &blob(int index, const void *data, size_t size)
    {
        if (status_ == VXL_SUCCESS &&
            sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT) !=
                SQLITE_OK)
            status_ = vxlDatabase_engineError(error_, db_);
        return *this;
    }
    Statement &integer(int index, int64_t value)
    {
        if (status_ == VXL_SUCCESS && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
            status_ = vxlDatabase_engineError(error_, db_);
        return *this;
    }

    // Steps once: true with a row, false at the end or on failure
    // (status() tells them apart).
    bool row()
    {
        if (status_ != VXL_SUCCESS)
            return false;
        int step = sqlite3_step(stmt_);
        if (step == SQLITE_ROW)
            return true;
        if (step != SQLITE_DONE)
            status_ = vxlDatabase_engineError(error_, db_);
        return false;
    }
    // Runs a statement that returns no rows.
    int run()
    {
        row();
        return status_;
    }
    int status() const { return status_; }
    sqlite3_stmt *get() { return stmt_; }

private:
    VXLError *error_;
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
    int status_ = VXL_SUCCESS;
};

template <size_t N>
bool readBlob(sqlite3_stmt *stmt, int column, std::array<uint8_t, N> &out)
{
    if (sqlite3_column_bytes(stmt, column) != static_cast<int>(N))
        return false;
    std::memcpy(out.data(), sqlite3_column_blob(stmt, column), N);
    return true;
}

std::string versionText(const VxlVersion &v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d.%d", v.major, v.minor, v.update, v.portRelease,
                  v.portUpdate);
    return text;
}

// Binds a hash as parameters 2 (salt), 3 (iterations) and 4 (hash).
void bindHash(Statement &statement, const VxlPasswordHash &hash)
{
    statement.blob(2, hash.salt.data(), hash.salt.size()).integer(3, hash.iterations);
    statement.blob(4, hash.hash.data(), hash.hash.size());
}

int changed(VXLError *error, sqlite3 *db, const std::string &name)
{
    if (sqlite3_changes(db) == 0)
        return vxlError_set(error, VXL_ERR_NO_SUCH_USER, name.c_str());
    return VXL_SUCCESS;
}

int userId(VXLError *error, sqlite3 *db, const std::string &name, int64_t &id)
{
    VxlUserRecord user;
    bool found = false;
    if (vxlCatalog_findUser(error, db, name, user, found) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!found)
        return vxlError_set(error, VXL_ERR_NO_SUCH_USER, name.c_str());
    id = user.id;
    return VXL_SUCCESS;
}

int authorize(void *, int action, const char *first, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_READ:
    case SQLITE_UPDATE:
    case SQLITE_INSERT:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
        return first && sqlite3_strnicmp(first, "vxl_", 4) == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

} // namespace

std::string vxlCatalog_userName(const std::string &written)
{
    if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
        return written.substr(1, written.size() - 2);
    std::string name = written;
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

int vxlCatalog_checkUserName(VXLError *error, const std::string &name)
{
    if (name.size() > VXL_MAX_USER_NAME)
        return vxlError_set(error, VXL_ERR_IDENTIFIER_TOO_LONG, name.size(),
                            static_cast<unsigned>(VXL_MAX_USER_NAME));
    if (name.empty())
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    return VXL_SUCCESS;
}

int vxlCatalog_checkPassword(VXLError *error, const VxlSecret &password)
{
    if (password.empty() || password.length() > VXL_MAX_PASSWORD)
        return vxlError_set(error, VXL_ERR_INVALID_PASSWORD);
    return VXL_SUCCESS;
}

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

int vxlCatalog_create(VXLError *error, sqlite3 *db, const VxlVersion &serverVersion)
{
    CatalogAccess access(db);
    if (vxlDatabase_exec(error, db, "PRAGMA journal_mode=WAL") != VXL_SUCCESS)
        return VXL_ERROR;
    if (vxlDatabase_exec(error, db, "BEGIN") != VXL_SUCCESS)
        return VXL_ERROR;
    int result = vxlDatabase_exec(error, db, SCHEMA);
    if (result == VXL_SUCCESS)
        result = Statement(error, db, "INSERT INTO vxl_setting VALUES('catalog format', ?1)")
                     .text(1, CATALOG_FORMAT)
                     .run();
    if (result == VXL_SUCCESS)
        result = Statement(error, db, "INSERT INTO vxl_setting VALUES('server version', ?1)")
                     .text(1, versionText(serverVersion))
                     .run();
    if (result == VXL_SUCCESS)
        return vxlDatabase_exec(error, db, "COMMIT");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return VXL_ERROR;
}

int vxlCatalog_readVersion(VXLError *error, sqlite3 *db, VxlVersion &version, bool &isDatabase)
{
    CatalogAccess access(db);
    isDatabase = false;
    // A file of another kind has no such table (or is no database at all).
    Statement format(nullptr, db, "SELECT value FROM vxl_setting WHERE name = 'catalog format'");
    if (!format.row())
        return VXL_SUCCESS;
    const char *formatText = reinterpret_cast<const char *>(sqlite3_column_text(format.get(), 0));
    if (!formatText || std::strcmp(formatText, CATALOG_FORMAT) != 0)
        return VXL_SUCCESS;
    Statement read(error, db, "SELECT value FROM vxl_setting WHERE name = 'server version'");
    if (!read.row())
        return read.status();
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(read.get(), 0));
    isDatabase = text && vxlVersion_parse(text, version);
    return VXL_SUCCESS;
}

int vxlCatalog_findUser(VXLError *error, sqlite3 *db, const std::string &name,
                        VxlUserRecord &user, bool &found)
{
    CatalogAccess access(db);
    Statement find(error, db,
                   "SELECT id, name, salt, iterations, hash, privileges FROM vxl_user"
                   " WHERE name = ?1");
    find.text(1, name);
    found = false;
    if (!find.row())
        return find.status();
    sqlite3_stmt *stmt = find.get();
    user.id = sqlite3_column_int64(stmt, 0);
    user.name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
    user.iterations = static_cast<uint32_t>(sqlite3_column_int64(stmt, 3));
    user.privileges = static_cast<uint32_t>(sqlite3_column_int64(stmt, 5));
    if (!readBlob(stmt, 2, user.salt) || !readBlob(stmt, 4, user.hash))
        return vxlError_set(error, VXL_ERR_ENGINE, 0, "damaged user record in the catalog");
    found = true;
    return VXL_SUCCESS;
}

int vxlCatalog_addUser(VXLError *error, sqlite3 *db, const std::string &name,
                       const VxlSecret &password, uint32_t privileges)
{
    if (vxlCatalog_checkUserName(error, name) != VXL_SUCCESS)
        return VXL_ERROR;
    if (privileges & ~VXL_PRIV_ALL)
        return vxlError_set(error, VXL_ERR_INVALID_PRIVILEGES, privileges);
    VxlPasswordHash hash;
    if (vxlCatalog_hashPassword(error, password, hash) != VXL_SUCCESS)
        return VXL_ERROR;
    CatalogAccess access(db);
    Statement insert(nullptr, db,
                     "INSERT INTO vxl_user(name, salt, iterations, hash, privileges)"
                     " VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.text(1, name).integer(5, privileges);
    bindHash(insert, hash);
    if (insert.run() == VXL_SUCCESS)
        return VXL_SUCCESS;
    if (sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_UNIQUE)
        return vxlError_set(error, VXL_ERR_USER_EXISTS, name.c_str());
    return vxlDatabase_engineError(error, db);
}

int vxlCatalog_setPassword(VXLError *error, sqlite3 *db, const std::string &name,
                           const VxlSecret &password)
{
    VxlPasswordHash hash;
    if (vxlCatalog_hashPassword(error, password, hash) != VXL_SUCCESS)
        return VXL_ERROR;
    CatalogAccess access(db);
    Statement update(error, db,
                     "UPDATE vxl_user SET salt = ?2, iterations = ?3, hash = ?4 WHERE name = ?1");
    update.text(1, name);
    bindHash(update, hash);
    if (update.run() != VXL_SUCCESS)
        return VXL_ERROR;
    return changed(error, db, name);
}

int vxlCatalog_replaceHash(VXLError *error, sqlite3 *db, const VxlUserRecord &user,
                           const VxlPasswordHash &hash, bool &replaced)
{
    CatalogAccess access(db);
    Statement update(error, db,
                     "UPDATE vxl_user SET salt = ?2, iterations = ?3, hash = ?4"
                     " WHERE id = ?1 AND salt = ?5 AND iterations = ?6 AND hash = ?7");
    update.integer(1, user.id);
    bindHash(update, hash);
    update.blob(5, user.salt.data(), user.salt.size()).integer(6, user.iterations);
    update.blob(7, user.hash.data(), user.hash.size());
    replaced = false;
    if (update.run() != VXL_SUCCESS)
        return VXL_ERROR;
    replaced = sqlite3_changes(db) == 1;
    return VXL_SUCCESS;
}

int vxlCatalog_dropUser(VXLError *error, sqlite3 *db, const std::string &name)
{
    int64_t id = 0;
    if (userId(error, db, name, id) != VXL_SUCCESS)
        return VXL_ERROR;
    CatalogAccess access(db);
    if (Statement(error, db, "DELETE FROM vxl_proxy WHERE user_id = ?1 OR proxy_id = ?1")
            .integer(1, id)
            .run() != VXL_SUCCESS)
        return VXL_ERROR;
    return Statement(error, db, "DELETE FROM vxl_user WHERE id = ?1").integer(1, id).run();
}

int vxlCatalog_grant(VXLError *error, sqlite3 *db, const std::string &name, uint32_t privileges,
                     bool revoke)
{
    if (privileges == 0 || (privileges & ~VXL_PRIV_ALL))
        return vxlError_set(error, VXL_ERR_INVALID_PRIVILEGES, privileges);
    CatalogAccess access(db);
    const char *sql = revoke ? "UPDATE vxl_user SET privileges = privileges & ~?2 WHERE name = ?1"
                             : "UPDATE vxl_user SET privileges = privileges | ?2 WHERE name = ?1";
    if (Statement(error, db, sql).text(1, name).integer(2, privileges).run() != VXL_SUCCESS)
        return VXL_ERROR;
    return changed(error, db, name);
}

int vxlCatalog_setProxy(VXLError *error, sqlite3 *db, const std::string &user,
                        const std::string &proxy, bool allow)
{
    int64_t userKey = 0, proxyKey = 0;
    if (userId(error, db, user, userKey) != VXL_SUCCESS ||
        userId(error, db, proxy, proxyKey) != VXL_SUCCESS)
        return VXL_ERROR;
    CatalogAccess access(db);
    const char *sql = allow ? "INSERT OR IGNORE INTO vxl_proxy VALUES(?1, ?2)"
                            : "DELETE FROM vxl_proxy WHERE user_id = ?1 AND proxy_id = ?2";
    return Statement(error, db, sql).integer(1, userKey).integer(2, proxyKey).run();
}

int vxlCatalog_mayProxy(VXLError *error, sqlite3 *db, int64_t userKey, int64_t proxyKey,
                        bool &allowed)
{
    CatalogAccess access(db);
    Statement find(error, db, "SELECT 1 FROM vxl_proxy WHERE user_id = ?1 AND proxy_id = ?2");
    find.integer(1, userKey).integer(2, proxyKey);
    allowed = find.row();
    return find.status();
}

void vxlCatalog_protect(sqlite3 *db)
{
    sqlite3_set_authorizer(db, authorize, nullptr);
}
