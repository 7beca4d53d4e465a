// vxlDatabaseAdmin.cpp - VXLDatabaseCreate, VXLDatabaseCreateUsers,
// VXLDatabaseUserCreate and VXLDatabaseDrop: databases and users made
// without a session, as the administration tool and tests need them.
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlText.h"

#include <vector>

namespace {

// Runs before anything else touches the handles: error can take a message only once it is known to
// be an error handle, so the callers answer a failure with the bare VXL_INVALID_HANDLE.
bool checkCaller(VXLEnv *env, VXLError *error)
{
    return vxlHandle_as<VXLEnv>(env) && vxlHandle_as<VXLError>(error);
}

} // namespace

// Every argument is checked and converted before vxlDatabase_create runs, so a bad mode, an empty
// user list or text that does not convert leaves no database file behind.
int VXLDatabaseCreateUsers(VXLEnv *env, VXLError *error, const char *connectString,
                           uint32_t connectStringLength, const VXLNewUser *users,
                           uint32_t userCount, const char *serverVersion,
                           uint32_t serverVersionLength, uint32_t mode)
{
    if (!checkCaller(env, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        // At least one user is required because the first one receives every privilege; an empty
        // list would make a database that nobody could administer.
        if (!users || userCount == 0)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "users");
        // A version that is empty after conversion makes vxlDatabase_create use the client's
        // version.
        std::string where, version;
        if (vxlText_toUtf8(error, env, connectString, connectStringLength, where) != VXL_SUCCESS ||
            vxlText_toUtf8(error, env, serverVersion, serverVersionLength, version) != VXL_SUCCESS)
            return VXL_ERROR;
        // Sized up front so that each password is converted straight into its final element, with
        // no second VxlSecret in between.
        std::vector<VxlNewUser> newUsers(userCount);
        for (uint32_t i = 0; i < userCount; i++) {
            std::string name;
            if (vxlText_toUtf8(error, env, users[i].name, users[i].nameLength, name) !=
                    VXL_SUCCESS ||
                vxlText_secretToUtf8(error, env, users[i].password, users[i].passwordLength,
                                     newUsers[i].password) != VXL_SUCCESS)
                return VXL_ERROR;
            newUsers[i].name = vxlCatalog_userName(name);
            // Has no effect for element 0, which vxlDatabase_create gives VXL_PRIV_ALL: of three
            // users, only the second and third get the privileges passed here.
            newUsers[i].privileges = users[i].privileges;
        }
        return vxlDatabase_create(error, where, version, newUsers);
    });
}

int VXLDatabaseCreate(VXLEnv *env, VXLError *error, const char *connectString,
                      uint32_t connectStringLength, const char *userName,
                      uint32_t userNameLength, const char *password, uint32_t passwordLength,
                      const char *serverVersion, uint32_t serverVersionLength, uint32_t mode)
{
    // The privileges can stay 0, since this user is at index 0 and so gets them all. The struct
    // only borrows the caller's pointers, which is enough for the call below.
    const VXLNewUser first = {userName, userNameLength, password, passwordLength, 0};
    return VXLDatabaseCreateUsers(env, error, connectString, connectStringLength, &first, 1,
                                  serverVersion, serverVersionLength, mode);
}

int VXLDatabaseUserCreate(VXLEnv *env, VXLError *error, const char *connectString,
                          uint32_t connectStringLength, const char *userName,
                          uint32_t userNameLength, const char *password, uint32_t passwordLength,
                          uint32_t privileges)
{
    if (!checkCaller(env, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        std::string where, user;
        VxlSecret secret;
        if (vxlText_toUtf8(error, env, connectString, connectStringLength, where) != VXL_SUCCESS ||
            vxlText_toUtf8(error, env, userName, userNameLength, user) != VXL_SUCCESS ||
            vxlText_secretToUtf8(error, env, password, passwordLength, secret) != VXL_SUCCESS)
            return VXL_ERROR;
        // Holding this reference raises the record's use count above the set's own, so a
        // vxlDatabase_drop in another thread reports the database as in use until this call
        // returns.
        VxlDatabaseRef database;
        if (vxlDatabase_resolve(error, where, database) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlCall call(VxlFunction::databaseUserCreate, error);
        // Unlike the first user of a new database, this one gets exactly the privileges passed in.
        return vxlCatalog_addUser(call, *database, vxlCatalog_userName(user), secret, privileges);
    });
}

int VXLDatabaseDrop(VXLEnv *env, VXLError *error, const char *connectString,
                    uint32_t connectStringLength, uint32_t mode)
{
    if (!checkCaller(env, error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        std::string where;
        if (vxlText_toUtf8(error, env, connectString, connectStringLength, where) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlDatabase_drop(error, where);
    });
}
