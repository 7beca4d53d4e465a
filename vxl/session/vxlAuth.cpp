// vxlAuth.cpp - authenticating sessions against the catalog.
#include "vxlAuth.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlWork.h"

namespace {

constexpr uint32_t MODE_PRIVILEGES = VXL_AUTH_SYSDBA | VXL_AUTH_SYSOPER | VXL_AUTH_SYSASM |
                                     VXL_AUTH_SYSBACKUP | VXL_AUTH_SYSDG | VXL_AUTH_SYSKM |
                                     VXL_AUTH_SYSRAC;
static_assert(VXL_AUTH_SYSDBA == VXL_PRIV_SYSDBA && VXL_AUTH_SYSOPER == VXL_PRIV_SYSOPER &&
                  VXL_AUTH_SYSASM == VXL_PRIV_SYSASM && VXL_AUTH_SYSBACKUP == VXL_PRIV_SYSBACKUP &&
                  VXL_AUTH_SYSDG == VXL_PRIV_SYSDG && VXL_AUTH_SYSKM == VXL_PRIV_SYSKM &&
                  VXL_AUTH_SYSRAC == VXL_PRIV_SYSRAC,
              "session modes and privileges share their bits");

// Checks a password against a user, taking as long when there is no such
// user, so that timing does not tell which names exist.
bool passwordMatches(const VxlUserRecord *user, const VxlSecret &password)
{
    if (!user) {
        VxlSalt salt{};
        vxlPassword_derive(password, salt, vxlSettings_passwordIterations());
        return false;
    }
    return vxlPassword_sameKey(vxlPassword_derive(password, user->salt, user->iterations),
                               user->hash);
}

// Finds the user that authenticates and proves it; ZKV-01017 for any doubt.
int authenticate(VXLError *error, VxlDatabase &database, const VxlCredentials &credentials,
                 VxlUserRecord &user)
{
    bool found = false;
    std::string name = credentials.user;
    if (credentials.kind == VxlCredentials::Kind::external) {
        name = database.testControls().externalUser();
        if (name.empty())
            return vxlError_set(error, VXL_ERR_EXTERNAL_DISABLED);
    }
    if (vxlCatalog_checkUserName(error, name) != VXL_SUCCESS ||
        vxlCatalog_findUser(error, database, name, user, found) != VXL_SUCCESS)
        return VXL_ERROR;
    bool proven = false;
    switch (credentials.kind) {
    case VxlCredentials::Kind::password:
        proven = passwordMatches(found ? &user : nullptr, credentials.password);
        break;
    case VxlCredentials::Kind::key:
        proven = found && vxlPassword_sameKey(credentials.key, user.hash);
        break;
    case VxlCredentials::Kind::external:
        proven = found;
        break;
    }
    if (!proven)
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    return VXL_SUCCESS;
}

} // namespace

uint32_t vxlAuth_privilegesOfMode(uint32_t mode)
{
    return mode & MODE_PRIVILEGES;
}

int vxlAuth_logon(VXLError *error, VxlDatabase &database, const VxlCredentials &credentials,
                  const VxlLogonRequest &request,
                  VxlLogon &logon, VxlKey *captured)
{
    VxlInstanceState state = database.state();
    bool administrative = request.privileges & (VXL_PRIV_SYSDBA | VXL_PRIV_SYSOPER);
    if (request.prelim && !administrative)
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    if (state == VxlInstanceState::shutDown && !request.prelim)
        return vxlError_set(error, VXL_ERR_NOT_AVAILABLE, database.name().c_str());

    VxlUserRecord authenticated;
    if (authenticate(error, database, credentials, authenticated) != VXL_SUCCESS)
        return VXL_ERROR;
    if (captured)
        *captured = authenticated.hash;

    VxlUserRecord user = authenticated;
    if (!credentials.proxyFor.empty()) {
        bool found = false, allowed = false;
        if (vxlCatalog_findUser(error, database, credentials.proxyFor, user, found) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        if (!found)
            return vxlError_set(error, VXL_ERR_INVALID_LOGON);
        if (vxlCatalog_mayProxy(error, database, user.id, authenticated.id, allowed) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        if (!allowed)
            return vxlError_set(error, VXL_ERR_PROXY_NOT_ALLOWED, authenticated.name.c_str(),
                                user.name.c_str());
    }
    if ((request.privileges & user.privileges) != request.privileges)
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    if (state == VxlInstanceState::restricted && user.privileges == 0)
        return vxlError_set(error, VXL_ERR_RESTRICTED, database.name().c_str());

    logon.user = user.name;
    logon.userId = user.id;
    logon.granted = user.privileges;
    logon.privileges = request.privileges;
    logon.proxyUser = credentials.proxyFor.empty() ? std::string() : authenticated.name;
    logon.method = !credentials.proxyFor.empty()                          ? VxlAuthMethod::proxy
                   : credentials.kind == VxlCredentials::Kind::external ? VxlAuthMethod::external
                                                                         : VxlAuthMethod::password;
    return VXL_SUCCESS;
}

int vxlAuth_changePassword(VxlCall &call, VxlWork &work, const std::string &user,
                           const VxlSecret &oldPassword, const VxlSecret &newPassword)
{
    VXLError *error = call.error();
    VxlUserRecord record;
    bool found = false;
    if (vxlCatalog_checkUserName(error, user) != VXL_SUCCESS ||
        vxlCatalog_findUser(error, *work.database, user, record, found) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!passwordMatches(found ? &record : nullptr, oldPassword))
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    if (vxlCatalog_checkPassword(error, newPassword) != VXL_SUCCESS)
        return VXL_ERROR;
    // A change of the catalog commits what the session had pending first.
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlCatalog_setPassword(call, *work.database, user, newPassword);
}
