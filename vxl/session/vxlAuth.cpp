// vxlAuth.cpp - authenticating sessions against the catalog.
#include "vxlAuth.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlWork.h"

namespace {

// Decides whether a logon may open a session, and as which user. vxlAuth_logon first weighs the
// request against the instance's state, then has authenticate prove the user, switches to the
// proxied user if one is named, and checks privileges last, against the user the session will run
// as. Password logons ask the database's memory of proven keys before they derive anything, and
// what they prove goes back into it. A password change does without that memory: it derives from
// the old password, commits pending work and then stores the new one.
constexpr uint32_t MODE_PRIVILEGES = VXL_AUTH_SYSDBA | VXL_AUTH_SYSOPER | VXL_AUTH_SYSASM |
                                     VXL_AUTH_SYSBACKUP | VXL_AUTH_SYSDG | VXL_AUTH_SYSKM |
                                     VXL_AUTH_SYSRAC;
// vxlAuth_privilegesOfMode turns a mode into privileges with a mask alone. If a bit differed
// between the two sets, a session would ask for the wrong privilege; this stops the build instead.
static_assert(VXL_AUTH_SYSDBA == VXL_PRIV_SYSDBA && VXL_AUTH_SYSOPER == VXL_PRIV_SYSOPER &&
                  VXL_AUTH_SYSASM == VXL_PRIV_SYSASM && VXL_AUTH_SYSBACKUP == VXL_PRIV_SYSBACKUP &&
                  VXL_AUTH_SYSDG == VXL_PRIV_SYSDG && VXL_AUTH_SYSKM == VXL_PRIV_SYSKM &&
                  VXL_AUTH_SYSRAC == VXL_PRIV_SYSRAC,
              "session modes and privileges share their bits");

// The salt of the derivation that stands in for an unknown user's.
constexpr VxlSalt NO_USER_SALT{};

// Re-hashes a proven password at the current iteration count when the
// user's stored hash has another, and updates `user` when it did. The
// logon goes on without it when the catalog cannot take the change now
// (another session is writing); the next logon tries again.
void rehash(VxlCall &call, VxlDatabase &database, VxlUserRecord &user, const VxlSecret &password)
{
    // Any difference counts, so a lowered setting leads to a re-hash just as a raised one does.
    if (user.iterations == vxlSettings_passwordIterations())
        return;
    VxlPasswordHash hash;
    bool replaced = false;
    // `user` keeps its old values unless the catalog reports the replacement, so that it goes on
    // describing the hash that is stored.
    if (vxlCatalog_hashPassword(nullptr, password, hash) != VXL_SUCCESS ||
        vxlCatalog_replaceHash(call, database, user, hash, replaced) != VXL_SUCCESS || !replaced)
        return;
    // Salt, count and hash change together, since a hash can be checked only with the salt and
    // count it was made with.
    user.salt = hash.salt;
    user.iterations = hash.iterations;
    user.hash = hash.hash;
}

// Proves a password for a known user: from the memory of proven passwords,
// or by a derivation; a proven one is re-hashed when its count is old and
// remembered. `captured` receives the proof.
bool provePassword(VxlCall &call, VxlDatabase &database, VxlUserRecord &user,
                   const VxlSecret &password, VxlKey *captured)
{
    VxlProvenKeys &memory = database.provenKeys();
    VxlKey proof = memory.proof(user.name, password);
    // The derivation is the costly part and runs only when the memory does not know this proof for
    // the user.
    if (!memory.proven(user, proof) && !vxlAuth_checkPassword(&user, password).matches)
        return false;
    rehash(call, database, user, password);
    // Has to follow rehash: the proof is remembered for the hash that `user` holds now, and
    // remembering it earlier would tie it to the one just replaced.
    memory.remember(user, proof);
    if (captured)
        *captured = proof;
    return true;
}

// Finds the user that authenticates and proves it; ZKV-01017 for any doubt.
int authenticate(VxlCall &call, VxlDatabase &database, const VxlCredentials &credentials,
                 VxlUserRecord &user, VxlKey *captured)
{
    VXLError *error = call.error();
    bool found = false;
    std::string name = credentials.user;
    if (credentials.kind == VxlCredentials::Kind::external) {
        name = database.testControls().externalUser();
        if (name.empty())
            return vxlError_set(error, VXL_ERR_EXTERNAL_DISABLED);
    }
    // A name that is not found is no error yet. It goes on to the switch, so that it costs a
    // derivation like a wrong password.
    if (vxlCatalog_checkUserName(error, name) != VXL_SUCCESS ||
        vxlCatalog_findUser(error, database, name, user, found) != VXL_SUCCESS)
        return VXL_ERROR;
    bool proven = false;
    switch (credentials.kind) {
    case VxlCredentials::Kind::password:
        // For an unknown name the check's result is dropped; it runs only for the time it takes.
        if (found)
            proven = provePassword(call, database, user, credentials.password, captured);
        else
            vxlAuth_checkPassword(nullptr, credentials.password);
        break;
    case VxlCredentials::Kind::key:
        // A key is never derived from again. Once the memory no longer holds it for the user's
        // hash, the logon fails and a password is needed.
        proven = found && database.provenKeys().proven(user, credentials.key);
        if (proven && captured)
            *captured = credentials.key;
        break;
    case VxlCredentials::Kind::external:
        // The name came from the test control, so its being in the catalog is all the proof there
        // is.
        proven = found;
        break;
    }
    if (!proven)
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    return VXL_SUCCESS;
}

} // namespace

// With a stored count of 1000 and a setting of 4000, a wrong password derives 1000 and then 3000
// more, 4000 in all, the same as an unknown name. A right one stops after 1000.
VxlPasswordCheck vxlAuth_checkPassword(const VxlUserRecord *user, const VxlSecret &password)
{
    uint32_t current = vxlSettings_passwordIterations();
    if (!user) {
        // The derived key is thrown away: there is nothing to compare it with.
        vxlPassword_derive(password, NO_USER_SALT, current);
        return {false, current};
    }
    VxlPasswordCheck check{
        vxlPassword_sameKey(vxlPassword_derive(password, user->salt, user->iterations),
                            user->hash),
        user->iterations};
    if (!check.matches && user->iterations < current) {
        // The rest of what an unknown user costs.
        vxlPassword_derive(password, user->salt, current - user->iterations);
        check.iterations = current;
    }
    return check;
}

uint32_t vxlAuth_privilegesOfMode(uint32_t mode)
{
    return mode & MODE_PRIVILEGES;
}

// `logon` is filled in only on success. `captured` may be written even when a later check refuses
// the logon, so it counts only when the call succeeds.
int vxlAuth_logon(VxlCall &call, VxlDatabase &database, const VxlCredentials &credentials,
                  const VxlLogonRequest &request, VxlLogon &logon, VxlKey *captured)
{
    VXLError *error = call.error();
    VxlInstanceState state = database.state();
    // Only these two privileges open a preliminary session; the other administrative bits do not.
    bool administrative = request.privileges & (VXL_PRIV_SYSDBA | VXL_PRIV_SYSOPER);
    if (request.prelim && !administrative)
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    // Comes before the credentials, so a shut-down instance refuses without a derivation.
    if (state == VxlInstanceState::shutDown && !request.prelim)
        return vxlError_set(error, VXL_ERR_NOT_AVAILABLE, database.name().c_str());

    VxlUserRecord authenticated;
    if (authenticate(call, database, credentials, authenticated, captured) != VXL_SUCCESS)
        return VXL_ERROR;

    // Both records are needed from here on: `user` becomes the proxied user, while `authenticated`
    // still names the one who gave the credentials.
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
    // Every bit asked for must be held: asking for 3 while holding 1 leaves 1 and is refused,
    // asking for 0 passes. For a proxy the proxied user's privileges count.
    if ((request.privileges & user.privileges) != request.privileges)
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    // Holding any privilege is enough here, even if this session asks for none.
    if (state == VxlInstanceState::restricted && user.privileges == 0)
        return vxlError_set(error, VXL_ERR_RESTRICTED, database.name().c_str());

    logon.user = user.name;
    logon.userId = user.id;
    logon.granted = user.privileges;
    logon.privileges = request.privileges;
    logon.proxyUser = credentials.proxyFor.empty() ? std::string() : authenticated.name;
    // Proxy wins over external, so a proxy session opened with external credentials is recorded as
    // proxy.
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
    if (!vxlAuth_checkPassword(found ? &record : nullptr, oldPassword).matches)
        return vxlError_set(error, VXL_ERR_INVALID_LOGON);
    // Checked before the commit below, so a new password that is refused leaves the session's
    // transaction open.
    if (vxlCatalog_checkPassword(error, newPassword) != VXL_SUCCESS)
        return VXL_ERROR;
    // A change of the catalog commits what the session had pending first.
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlCatalog_setPassword(call, *work.database, user, newPassword);
}
