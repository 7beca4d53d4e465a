// vxlInstance.cpp - the database instance: administration handles with
// their parameter file, VXLDBStartup and VXLDBShutdown.
#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlNotifyHub.h"
#include "vxlParameterFile.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlText.h"

#include <map>

// Starts and stops the database instance for a session with administrator rights, optionally with
// a parameter file named on an administration handle. The handle only stores the file name,
// through its attribute callbacks; the file is read when startup runs. Both entry points check
// handles and mode, enter the call and check privileges before they touch the instance's state,
// and then tell the notify hub of the change.
struct VXLAdmin : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_ADMIN;

    VxlText pfile;
};

namespace {

constexpr uint32_t MAX_PFILE_NAME = 4096;

int adminAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
                 VXLError *error)
{
    if (attribute != VXL_ATTR_ADMIN_PFILE)
        return vxlAttr_invalid(handle, attribute, error);
    return vxlAttr_getText(static_cast<const VXLAdmin *>(handle)->pfile, value, valueLength);
}

int adminAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
                 VXLError *error)
{
    if (attribute != VXL_ATTR_ADMIN_PFILE)
        return vxlAttr_invalid(handle, attribute, error);
    // Checked before the store, so a refused name leaves the earlier one in place: a length of
    // 4096 passes, 4097 does not.
    if (valueLength > MAX_PFILE_NAME)
        return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, valueLength, attribute, MAX_PFILE_NAME);
    return vxlAttr_setText(handle, static_cast<VXLAdmin *>(handle)->pfile, value, valueLength,
                           error);
}

const VxlKind adminKind = vxlKindOf<VXLAdmin>(false, "administration", adminAttrGet, adminAttrSet);
const VxlKindRegistration registration(adminKind);

// Starting and stopping the instance needs SYSDBA or SYSOPER.
int checkAdministrator(VxlCall &call)
{
    // Either bit is enough; the error is set only when both are missing.
    if (!(call.session().logon().privileges & (VXL_PRIV_SYSDBA | VXL_PRIV_SYSOPER)))
        return vxlError_set(call.error(), VXL_ERR_INSUFFICIENT_PRIVILEGES);
    return VXL_SUCCESS;
}

} // namespace

int VXLDBStartup(VXLSvcCtx *svc, VXLError *error, VXLAdmin *admin, uint32_t mode, uint32_t flags)
{
    // Tested outside the guard, because without a valid error handle there is nowhere to record a
    // message. A null admin is accepted and means no parameter file.
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error) ||
        (admin && !vxlHandle_as<VXLAdmin>(admin)))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        if (flags & ~(VXL_DBSTARTUP_FORCE | VXL_DBSTARTUP_RESTRICT))
            return vxlError_set(error, VXL_ERR_INVALID_MODE, flags);
        VxlCall call(VxlFunction::dbStartup, error);
        if (call.enter(svc) != VXL_SUCCESS || checkAdministrator(call) != VXL_SUCCESS)
            return VXL_ERROR;
        std::map<std::string, std::string> parameters;
        // The file is read before the instance is touched, so a name that cannot be converted or a
        // file that cannot be read fails the call with the running instance and its sessions
        // unchanged. An empty name counts as no file, and the parameters stay empty.
        if (admin && admin->pfile.length()) {
            std::string path;
            if (vxlText_toUtf8(error, admin->env, admin->pfile.data(), admin->pfile.length(),
                               path) != VXL_SUCCESS ||
                vxlParameterFile_read(error, path, parameters) != VXL_SUCCESS)
                return VXL_ERROR;
        }
        VxlDatabase &database = call.session().database();
        if (database.state() != VxlInstanceState::shutDown) {
            if (!(flags & VXL_DBSTARTUP_FORCE))
                return vxlError_set(error, VXL_ERR_ALREADY_RUNNING, database.name().c_str());
            // Reached only for a running instance with the force flag. The caller's session is
            // passed along because this call still works through it below.
            database.endSessions(1092, &call.session());
        }
        database.start(flags & VXL_DBSTARTUP_RESTRICT ? VxlInstanceState::restricted
                                                      : VxlInstanceState::open,
                       std::move(parameters));
        vxlNotifyHub_instance(database, VXL_EVENT_STARTUP);
        return VXL_SUCCESS;
    });
}

int VXLDBShutdown(VXLSvcCtx *svc, VXLError *error, VXLAdmin *admin, uint32_t mode)
{
    // The admin handle is only validated here; shutdown reads nothing from it.
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error) ||
        (admin && !vxlHandle_as<VXLAdmin>(admin)))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode > VXL_DBSHUTDOWN_FINAL)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        VxlCall call(VxlFunction::dbShutdown, error);
        if (call.enter(svc) != VXL_SUCCESS || checkAdministrator(call) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlDatabase &database = call.session().database();
        // Taken before shutDown() changes the state; read afterwards, it could not tell a first
        // shutdown from a repeated one.
        bool running = database.state() != VxlInstanceState::shutDown;
        database.shutDown();
        if (running) // the final step of a shutdown tells nobody again
            vxlNotifyHub_instance(database, VXL_EVENT_SHUTDOWN);
        // New sessions are refused from now on; immediate and abort also end
        // the sessions there are (the caller's stays, to finish the shutdown).
        if (mode == VXL_DBSHUTDOWN_IMMEDIATE)
            database.endSessions(1089, &call.session());
        else if (mode == VXL_DBSHUTDOWN_ABORT)
            database.endSessions(1092, &call.session());
        return VXL_SUCCESS;
    });
}
