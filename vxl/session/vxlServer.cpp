// vxlServer.cpp - server handles: attaching to a database, their
// attributes, and the server's release.
#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlText.h"

#include <cstdio>
#include <cstring>

namespace {

// The link is read under linkLock because attach and detach replace the pointer under the same
// lock, possibly on another thread. A link that exists but is marked down counts as not connected.
// VxlSessionCore::endFromServer sets that mark, so a single session ended by the server changes
// the status of the whole server handle.
uint32_t status(const VXLServer *server)
{
    std::lock_guard lock(server->linkLock);
    return server->link && !server->link->down ? VXL_SERVER_CONNECTED : VXL_SERVER_NOT_CONNECTED;
}

// The status is worked out on each read instead of being stored, so it follows attach, detach and
// a link going down. The charset is a constant answer that does not depend on the handle.
int serverAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                  uint32_t *valueLength, VXLError *error)
{
    const auto *server = static_cast<const VXLServer *>(handle);
    switch (attribute) {
    case VXL_ATTR_INTERNAL_NAME:
        return vxlAttr_getText(server->internalName, value, valueLength);
    case VXL_ATTR_EXTERNAL_NAME:
        return vxlAttr_getText(server->externalName, value, valueLength);
    case VXL_ATTR_CHARSET_ID:
        // The database keeps its text in UTF-8.
        return vxlAttr_getScalar<uint16_t>(VXL_CHARSET_UTF8, value, valueLength);
    case VXL_ATTR_SERVER_STATUS:
        return vxlAttr_getScalar<uint32_t>(status(server), value, valueLength);
    case VXL_ATTR_ROUND_TRIP_TIMEOUT:
        return vxlAttr_getScalar<uint32_t>(server->roundTripTimeoutMs.load(), value, valueLength);
    case VXL_ATTR_BREAK_ON_TIMEOUT:
        return vxlAttr_getScalar<uint8_t>(server->breakOnTimeout.load(), value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Scalars are read into a local first and stored only on success, so a refused value leaves the
// old setting in place. The charset and the status have cases of their own so that writing them
// reports a read-only attribute, not an unknown one.
int serverAttrSet(VxlHandle *handle, uint32_t attribute, const void *value,
                  uint32_t valueLength, VXLError *error)
{
    auto *server = static_cast<VXLServer *>(handle);
    uint32_t timeout = 0;
    uint8_t flag = 0;
    switch (attribute) {
    case VXL_ATTR_INTERNAL_NAME:
        return vxlAttr_setText(handle, server->internalName, value, valueLength, error);
    case VXL_ATTR_EXTERNAL_NAME:
        return vxlAttr_setText(handle, server->externalName, value, valueLength, error);
    case VXL_ATTR_ROUND_TRIP_TIMEOUT:
        if (vxlAttr_setScalar(handle, attribute, timeout, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        server->roundTripTimeoutMs = timeout;
        return VXL_SUCCESS;
    case VXL_ATTR_BREAK_ON_TIMEOUT:
        if (vxlAttr_setScalar(handle, attribute, flag, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // Any nonzero flag is stored as 1, so a caller who sets 2 reads back 1.
        server->breakOnTimeout = flag ? 1 : 0;
        return VXL_SUCCESS;
    case VXL_ATTR_CHARSET_ID:
    case VXL_ATTR_SERVER_STATUS:
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// The version number clients decode: from major 18 on, with wider minor
// and port release fields.
uint32_t versionNumber(const VxlVersion &v)
{
    // The major version fills the top byte in both layouts, so a reader can look at it first and
    // then choose how to split the rest. For example, 12.2.0.1.0 becomes 0x0C200100, while
    // 19.3.0.0.0 becomes 0x13030000.
    uint32_t number = static_cast<uint32_t>(v.major) << 24;
    if (v.major >= 18)
        return number | v.minor << 16 | v.update << 12 | v.portRelease << 4 | v.portUpdate;
    return number | v.minor << 20 | v.update << 12 | v.portRelease << 8 | v.portUpdate;
}

std::string releaseText(const VxlVersion &v)
{
    // The fixed words and dots take 52 characters and six 32-bit numbers at most 11 each, 118 in
    // all, so 128 bytes hold the text with its terminator.
    char text[128];
    std::snprintf(text, sizeof text,
                  "Varenta Database %d Embedded Release %d.%d.%d.%d.%d - Production", v.major,
                  v.major, v.minor, v.update, v.portRelease, v.portUpdate);
    return text;
}

// Enters the round trip of a release request on what the handle names.
int enterRelease(VxlCall &call, void *handle, uint32_t handleType, VxlDatabase *&database)
{
    // The casts here rely on serverRelease having matched handleType against the real kind of the
    // handle.
    if (handleType == VXL_HTYPE_SVCCTX) {
        auto *svc = static_cast<VXLSvcCtx *>(handle);
        VXLServer *server = nullptr;
        if (vxlSvcCtx_server(svc, call.error(), server) != VXL_SUCCESS)
            return VXL_ERROR;
        database = server->link->database.get();
        // With a begun session the call enters through the context; without one it enters on the
        // database itself, so the release can be asked for before any logon.
        VXLSession *session = vxlHandle_as<VXLSession>(svc->session);
        return session && session->core ? call.enter(svc) : call.enter(*database, svc);
    }
    auto *server = static_cast<VXLServer *>(handle);
    // The link is what leads to the database, so a server handle that was never attached, or was
    // detached, has nothing to ask.
    if (!server->link)
        return vxlError_set(call.error(), VXL_ERR_SERVER_NOT_ATTACHED);
    database = server->link->database.get();
    return call.enter(*database, nullptr);
}

// Both outputs are written only after the last check that can fail. A buffer that is too small
// therefore leaves the buffer and *version as they were.
int serverRelease(void *handle, VXLError *error, char *buffer, uint32_t bufferSize,
                  uint32_t handleType, uint32_t *version, uint32_t mode)
{
    // The caller states the handle's type, and it must agree with what the handle really is: a
    // server handle passed as a service context is refused. This comes before vxlGuard because the
    // errors inside it are recorded on the error handle, which has to be valid by then.
    bool known = (handleType == VXL_HTYPE_SVCCTX && vxlHandle_as<VXLSvcCtx>(handle)) ||
                 (handleType == VXL_HTYPE_SERVER && vxlHandle_as<VXLServer>(handle));
    if (!known || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode & ~VXL_SERVER_RELEASE_NUMBER_ONLY)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        if (!version)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "version");
        // Callers who want only the number may pass a null buffer, but version is required in both
        // modes.
        bool numberOnly = mode & VXL_SERVER_RELEASE_NUMBER_ONLY;
        if (!numberOnly && !buffer)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "buffer");
        VxlCall call(VxlFunction::serverRelease, error);
        VxlDatabase *database = nullptr;
        if (enterRelease(call, handle, handleType, database) != VXL_SUCCESS)
            return VXL_ERROR;
        const VxlVersion &serverVersion = database->serverVersion();
        if (!numberOnly) {
            std::string text;
            const VXLEnv *env = static_cast<VxlHandle *>(handle)->env;
            if (vxlText_fromUtf8(error, env, releaseText(serverVersion), text) != VXL_SUCCESS)
                return VXL_ERROR;
            // A UTF-16 text ends in a two-byte zero. Sizes are counted in bytes, not characters,
            // so 160 bytes of UTF-16 text need a buffer of 162.
            size_t terminator = env->charsetId == VXL_CHARSET_UTF16 ? 2 : 1;
            // The error carries the size given and the size needed, terminator included, so the
            // caller can retry with enough room.
            if (text.size() + terminator > bufferSize)
                return vxlError_set(error, VXL_ERR_BUFFER_TOO_SMALL, static_cast<size_t>(bufferSize),
                                    text.size() + terminator);
            std::memcpy(buffer, text.data(), text.size());
            std::memset(buffer + text.size(), 0, terminator);
        }
        *version = versionNumber(serverVersion);
        return VXL_SUCCESS;
    });
}

} // namespace

const VxlKind vxlServerKind = vxlKindOf<VXLServer>(false, "server", serverAttrGet, serverAttrSet);

namespace {
// Objects at namespace scope in one source file are initialised in the order they are defined, so
// this must stay below the kind it registers.
const VxlKindRegistration registration(vxlServerKind);
} // namespace

// The link is stored as the last step, so a failure anywhere before it leaves the handle
// unattached. A handle holds one link at a time and must be detached before it can be attached
// again.
int VXLServerAttach(VXLServer *server, VXLError *error, const char *connectString,
                    uint32_t connectStringLength, uint32_t mode)
{
    if (!vxlHandle_as<VXLServer>(server) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        if (server->link)
            return vxlError_set(error, VXL_ERR_SERVER_ATTACHED);
        std::string where;
        VxlDatabaseRef database;
        if (vxlText_toUtf8(error, server->env, connectString, connectStringLength, where) !=
                VXL_SUCCESS ||
            vxlDatabase_resolve(error, where, database) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlCall call(VxlFunction::serverAttach, error);
        // No session takes part, hence the null context. This has to come before the link is made,
        // because the database reference is moved into it.
        if (call.enter(*database, nullptr) != VXL_SUCCESS)
            return VXL_ERROR;
        // The link is built before the lock is taken, so that linkLock covers no more than the
        // pointer change.
        std::shared_ptr<VxlLink> link = std::make_shared<VxlLink>(std::move(database));
        std::lock_guard lock(server->linkLock);
        server->link = std::move(link);
        return VXL_SUCCESS;
    });
}

int VXLServerDetach(VXLServer *server, VXLError *error, uint32_t mode)
{
    if (!vxlHandle_as<VXLServer>(server) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        if (!server->link)
            return vxlError_set(error, VXL_ERR_SERVER_NOT_ATTACHED);
        // Each VxlSessionCore adds one to this count when it is built and takes it off at the end
        // of its destructor, so sessions must be ended before their server is detached. With two
        // left, the error reports 2.
        if (uint32_t sessions = server->link->sessions.load())
            return vxlError_set(error, VXL_ERR_SERVER_HAS_SESSIONS, sessions);
        VxlCall call(VxlFunction::serverDetach, error);
        // If the round trip fails the link is kept, and the server handle stays attached.
        if (call.enter(*server->link->database, nullptr) != VXL_SUCCESS)
            return VXL_ERROR;
        std::lock_guard lock(server->linkLock);
        server->link.reset();
        return VXL_SUCCESS;
    });
}

int VXLServerRelease(void *handle, VXLError *error, char *buffer, uint32_t bufferSize,
                     uint32_t handleType, uint32_t *version)
{
    // Mode 0 asks for the text as well as the number, so the buffer is required here.
    return serverRelease(handle, error, buffer, bufferSize, handleType, version, 0);
}

int VXLServerRelease2(void *handle, VXLError *error, char *buffer, uint32_t bufferSize,
                      uint32_t handleType, uint32_t *version, uint32_t mode)
{
    return serverRelease(handle, error, buffer, bufferSize, handleType, version, mode);
}
