// vxlSessionStart.h - starting a live session for a session handle: its
// own connection, its logon, and what its handle or authentication
// information gives it.
#ifndef VXL_SESSION_START_H
#define VXL_SESSION_START_H

#include "vxlAuth.h"
#include "vxlSessionCore.h"

#include <memory>

class VxlCall;
struct VxlLink;
struct VXLSession;

// Starts a session for `handle` over `link` and makes it the call's session.
// `captured`, when given, receives the key a pool keeps to open further
// sessions for the same credentials.
int vxlSession_start(VxlCall &call, const std::shared_ptr<VxlLink> &link, VXLSession *handle,
                     const VxlCredentials &credentials, const VxlLogonRequest &request,
                     std::unique_ptr<VxlSessionCore> &core, VxlKey *captured = nullptr);

// Gives a live session the application context and sharding keys of a
// session handle or authentication information.
int vxlSession_adopt(VXLError *error, VxlSessionCore &core, const VXLSession &from);

// The credentials a handle's user name and password stand for (user names
// "[name]" under external credentials ask for a proxy session).
int vxlSession_credentials(VXLError *error, const VXLSession &handle, bool external,
                           VxlCredentials &credentials);

#endif // VXL_SESSION_START_H
