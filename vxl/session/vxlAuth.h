// vxlAuth.h - authentication: the catalog decides who a new session is.
//
// A logon names a user and presents a password, a key a pool derived from
// a password it checked before, or external credentials (accepted only when
// a test control names the user they stand for). It may open the session
// as another user (proxy), who must allow that. Privileges the session asks
// for must be granted; the instance's state may refuse it. A wrong user
// and a wrong password fail alike (ZKV-01017), and as slowly.
//
// A password proven once is remembered for its database in this process
// (vxlProvenKeys.h), so that the next logon of the same user with the same
// password skips the derivation. A proven password whose stored hash has
// another iteration count than the current setting is re-hashed at the
// current count.
#ifndef VXL_AUTH_H
#define VXL_AUTH_H

#include "vxlCatalog.h"
#include "vxlInternal.h"
#include "vxlPassword.h"

#include <string>

struct VxlWork;
class VxlCall;
class VxlDatabase;

enum class VxlAuthMethod { password, external, proxy };

// Who a session is, once authenticated.
struct VxlLogon {
    std::string user;        // catalog name
    int64_t userId = 0;
    uint32_t granted = 0;    // VXL_PRIV_ bits held by the user
    uint32_t privileges = 0; // those this session uses
    std::string proxyUser;   // the user that authenticated for it, for proxies
    VxlAuthMethod method = VxlAuthMethod::password;
};

struct VxlCredentials {
    enum class Kind { password, key, external } kind = Kind::password;
    std::string user;       // catalog name; unused for external credentials
    VxlSecret password;     // Kind::password
    VxlKey key{};           // Kind::key: the proof a pool captured
    std::string proxyFor;   // open the session as this user instead
};

// What a session asks for: privileges (VXL_PRIV_ bits) and whether it is a
// preliminary one, allowed on a shut-down instance.
struct VxlLogonRequest {
    uint32_t privileges = 0;
    bool prelim = false;
};

// Authenticates against the database's catalog, for a call. With
// captured, the proof of the password the credentials gave (see
// vxlProvenKeys.h) is returned, so a pool can open further sessions
// without the password: a key logon is proven while the database
// remembers that proof for the user's current hash, which a re-hash at
// logon keeps and a new password or a dropped user ends.
int vxlAuth_logon(VxlCall &call, VxlDatabase &database, const VxlCredentials &credentials,
                  const VxlLogonRequest &request, VxlLogon &logon, VxlKey *captured = nullptr);

// What a password check found, and the iterations it derived in all.
struct VxlPasswordCheck {
    bool matches = false;
    uint32_t iterations = 0;
};

// Checks a password against a user's stored hash, or, with no user (an
// unknown name), derives at the current iteration count and fails. A
// failed check of a user whose hash has fewer iterations than the current
// setting derives the difference too, so that any failed check costs the
// current setting: timing does not tell whether a user exists. (A hash
// with more iterations, made before the setting was lowered, costs its own
// count until the user's next logon re-hashes it.)
VxlPasswordCheck vxlAuth_checkPassword(const VxlUserRecord *user, const VxlSecret &password);

// Privileges of the bits of a VXLSessionBegin mode (VXL_AUTH_...).
uint32_t vxlAuth_privilegesOfMode(uint32_t mode);

// Checks a user's current password and stores a new one; like every
// change of the catalog it commits what the work had pending first.
int vxlAuth_changePassword(VxlCall &call, VxlWork &work, const std::string &user,
                           const VxlSecret &oldPassword, const VxlSecret &newPassword);

#endif // VXL_AUTH_H
