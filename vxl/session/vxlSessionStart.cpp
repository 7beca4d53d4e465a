// vxlSessionStart.cpp - starting live sessions.
#include "vxlSessionStart.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlParam.h"
#include "vxlSessionHandles.h"
#include "vxlShardingKey.h"
#include "vxlText.h"

#include <cctype>

namespace {

// Brings up a live session core over a link and fills it from a session handle. vxlSession_start
// opens the core, logs on and adopts the handle's context and keys in that order, and gives the
// core out only when all three have succeeded. vxlSession_adopt works on any core it is given, and
// vxlSession_credentials turns a handle's user name and password into the credentials a logon
// takes.
std::string upper(std::string text)
{
    // The cast matters: std::toupper is undefined for negative values, which bytes of UTF-8 text
    // above 127 are where char is signed.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

int vxlSession_start(VxlCall &call, const std::shared_ptr<VxlLink> &link, VXLSession *handle,
                     const VxlCredentials &credentials, const VxlLogonRequest &request,
                     std::unique_ptr<VxlSessionCore> &core, VxlKey *captured)
{
    VXLError *error = call.error();
    if (link->down)
        return vxlSession_endedError(error, 3114);
    auto started = std::make_unique<VxlSessionCore>(link, handle);
    // Comes before the logon, which is given the call but not the session.
    call.adoptSession(*started);
    VxlLogon logon;
    if (started->open(error) != VXL_SUCCESS ||
        vxlAuth_logon(call, *link->database, credentials, request, logon, captured) !=
            VXL_SUCCESS ||
        vxlSession_adopt(error, *started, *handle) != VXL_SUCCESS) {
        call.releaseSession(); // before the session goes
        return VXL_ERROR;
    }
    started->setLogon(std::move(logon));
    // `core` is assigned only here, so a failed start leaves the caller's pointer as it was.
    core = std::move(started);
    return VXL_SUCCESS;
}

int vxlSession_adopt(VXLError *error, VxlSessionCore &core, const VXLSession &from)
{
    if (from.contextList) {
        for (const VXLParam *entry : from.contextList->entries) {
            std::string ns, name, value;
            if (vxlText_toUtf8(error, from.env, entry->ns.data(), entry->ns.length(), ns) !=
                    VXL_SUCCESS ||
                vxlText_toUtf8(error, from.env, entry->name.data(), entry->name.length(), name) !=
                    VXL_SUCCESS ||
                vxlText_toUtf8(error, from.env, entry->value.data(), entry->value.length(),
                               value) != VXL_SUCCESS)
                return VXL_ERROR;
            // An entry without a namespace is skipped, not refused. Namespace and name are
            // upper-cased, the value is not: ("app", "role", "Admin") is set as APP, ROLE,
            // "Admin".
            if (!ns.empty())
                core.setAppContext(upper(ns), upper(name), value);
        }
    }
    // A handle without a key leaves the one the core already has.
    if (from.shardingKey)
        core.shardingKey = vxlShardingKey_columns(from.shardingKey);
    if (from.superShardingKey)
        core.superShardingKey = vxlShardingKey_columns(from.superShardingKey);
    return VXL_SUCCESS;
}

int vxlSession_credentials(VXLError *error, const VXLSession &handle, bool external,
                           VxlCredentials &credentials)
{
    std::string user;
    if (vxlText_toUtf8(error, handle.env, handle.userName.data(), handle.userName.length(),
                       user) != VXL_SUCCESS)
        return VXL_ERROR;
    if (external) {
        credentials.kind = VxlCredentials::Kind::external;
        if (user.empty())
            return VXL_SUCCESS;
        // At least one character must stand between the brackets: "[ann]" has size 5 and gives
        // substr(1, 3), "ann", while "[]" and a bare "ann" are refused.
        if (user.size() < 3 || user.front() != '[' || user.back() != ']')
            return vxlError_set(error, VXL_ERR_INVALID_LOGON);
        credentials.proxyFor = vxlCatalog_userName(user.substr(1, user.size() - 2));
        return VXL_SUCCESS;
    }
    credentials.kind = VxlCredentials::Kind::password;
    credentials.user = vxlCatalog_userName(user);
    return vxlText_secretToUtf8(error, handle.env, handle.password.data(),
                                handle.password.length(), credentials.password);
}
