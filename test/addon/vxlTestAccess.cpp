// Test access to the client library from JavaScript suites: create
// databases and users, and run the library's test controls. The library is
// the one the add-on loaded (the same file, so the same process-wide state);
// it is reached through its own functions, looked up by name.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "njsModule.h"
#include "vxl.h"
#include "vxlTestAccess.h"

namespace {

// the functions of the library this access needs
struct VxlFunctions {
    decltype(&VXLEnvNlsCreate) envNlsCreate;
    decltype(&VXLHandleAlloc) handleAlloc;
    decltype(&VXLHandleFree) handleFree;
    decltype(&VXLErrorGet) errorGet;
    decltype(&VXLDatabaseCreate) databaseCreate;
    decltype(&VXLDatabaseUserCreate) databaseUserCreate;
    decltype(&VXLTestControl) testControl;
};

// an environment and error handle for one request, freed with it
struct VxlSession {
    const VxlFunctions &vxl;
    VXLEnv *env = nullptr;
    VXLError *error = nullptr;

    explicit VxlSession(const VxlFunctions &functions) : vxl(functions) {}
    ~VxlSession()
    {
        if (env)
            vxl.handleFree(env, VXL_HTYPE_ENV);
    }

    // the message of the last failure
    std::string message(void *handle, uint32_t type) const
    {
        char buffer[1024] = "";
        int32_t code = 0;

        vxl.errorGet(handle, 1, nullptr, &code, buffer, sizeof(buffer), type);
        return buffer;
    }
};

// reads one string argument
bool readString(napi_env env, napi_value value, std::string &result)
{
    size_t length;

    NJS_CHECK_NAPI(env, napi_get_value_string_utf8(env, value, nullptr, 0,
            &length))
    result.resize(length + 1);
    NJS_CHECK_NAPI(env, napi_get_value_string_utf8(env, value, result.data(),
            length + 1, &length))
    result.resize(length);
    return true;
}

// binds the library's functions; the library must already be loaded
bool bindFunctions(napi_env env, const std::string &libPath,
        VxlFunctions &vxl)
{
    void *library = dlopen(libPath.c_str(), RTLD_NOW | RTLD_NOLOAD);

    if (!library) {
        napi_throw_error(env, nullptr, "the client library is not loaded");
        return false;
    }
    vxl.envNlsCreate = (decltype(vxl.envNlsCreate))
            dlsym(library, "VXLEnvNlsCreate");
    vxl.handleAlloc = (decltype(vxl.handleAlloc))
            dlsym(library, "VXLHandleAlloc");
    vxl.handleFree = (decltype(vxl.handleFree)) dlsym(library,
            "VXLHandleFree");
    vxl.errorGet = (decltype(vxl.errorGet)) dlsym(library, "VXLErrorGet");
    vxl.databaseCreate = (decltype(vxl.databaseCreate))
            dlsym(library, "VXLDatabaseCreate");
    vxl.databaseUserCreate = (decltype(vxl.databaseUserCreate))
            dlsym(library, "VXLDatabaseUserCreate");
    vxl.testControl = (decltype(vxl.testControl))
            dlsym(library, "VXLTestControl");
    // the handle stays open as long as the add-on keeps the library loaded
    dlclose(library);
    if (!vxl.envNlsCreate || !vxl.handleAlloc || !vxl.handleFree ||
            !vxl.errorGet || !vxl.databaseCreate || !vxl.databaseUserCreate ||
            !vxl.testControl) {
        napi_throw_error(env, nullptr, "client library function missing");
        return false;
    }
    return true;
}

// creates the environment and error handle of a request
bool openSession(napi_env env, VxlSession &session)
{
    if (session.vxl.envNlsCreate(&session.env, VXL_MODE_THREADED, nullptr,
            nullptr, nullptr, nullptr, 0, nullptr, VXL_CHARSET_UTF8,
            VXL_CHARSET_UTF8) != VXL_SUCCESS ||
            session.vxl.handleAlloc(session.env, (void**) &session.error,
                    VXL_HTYPE_ERROR, 0, nullptr) != VXL_SUCCESS) {
        napi_throw_error(env, nullptr, "cannot create a VXL environment");
        return false;
    }
    return true;
}

// reads (libPath, ...strings) and prepares a request
bool prepare(napi_env env, napi_callback_info info, size_t numStrings,
        std::string *strings, VxlFunctions &vxl, uint32_t *number)
{
    napi_value args[6];
    size_t numArgs = 6;

    NJS_CHECK_NAPI(env, napi_get_cb_info(env, info, &numArgs, args, nullptr,
            nullptr))
    if (numArgs < numStrings + 1) {
        napi_throw_error(env, nullptr, "missing arguments");
        return false;
    }
    std::string libPath;
    if (!readString(env, args[0], libPath))
        return false;
    for (size_t i = 0; i < numStrings; i++) {
        if (!readString(env, args[i + 1], strings[i]))
            return false;
    }
    if (number && numArgs > numStrings + 1)
        NJS_CHECK_NAPI(env, napi_get_value_uint32(env, args[numStrings + 1],
                number))
    return bindFunctions(env, libPath, vxl);
}

} // namespace


//-----------------------------------------------------------------------------
// vxlCreateDatabase(libPath, connectString, user, password)
//-----------------------------------------------------------------------------
napi_value vxlTestAccess_createDatabase(napi_env env, napi_callback_info info)
{
    std::string args[3];
    VxlFunctions vxl;

    if (!prepare(env, info, 3, args, vxl, nullptr))
        return nullptr;
    VxlSession session(vxl);
    if (!openSession(env, session))
        return nullptr;
    if (vxl.databaseCreate(session.env, session.error, args[0].data(),
            (uint32_t) args[0].size(), args[1].data(),
            (uint32_t) args[1].size(), args[2].data(),
            (uint32_t) args[2].size(), nullptr, 0, 0) != VXL_SUCCESS)
        napi_throw_error(env, nullptr, session.message(session.error,
                VXL_HTYPE_ERROR).c_str());
    return nullptr;
}


//-----------------------------------------------------------------------------
// vxlCreateUser(libPath, connectString, user, password, privileges)
//-----------------------------------------------------------------------------
napi_value vxlTestAccess_createUser(napi_env env, napi_callback_info info)
{
    uint32_t privileges = 0;
    std::string args[3];
    VxlFunctions vxl;

    if (!prepare(env, info, 3, args, vxl, &privileges))
        return nullptr;
    VxlSession session(vxl);
    if (!openSession(env, session))
        return nullptr;
    if (vxl.databaseUserCreate(session.env, session.error, args[0].data(),
            (uint32_t) args[0].size(), args[1].data(),
            (uint32_t) args[1].size(), args[2].data(),
            (uint32_t) args[2].size(), privileges) != VXL_SUCCESS)
        napi_throw_error(env, nullptr, session.message(session.error,
                VXL_HTYPE_ERROR).c_str());
    return nullptr;
}


//-----------------------------------------------------------------------------
// vxlTestControl(libPath, command): runs a test control addressed to a
// database ("database <connect string> ...") and returns its answer
//-----------------------------------------------------------------------------
napi_value vxlTestAccess_testControl(napi_env env, napi_callback_info info)
{
    uint32_t outputLength = 0;
    char output[4096] = "";
    std::string command;
    napi_value result;
    VxlFunctions vxl;

    if (!prepare(env, info, 1, &command, vxl, nullptr))
        return nullptr;
    VxlSession session(vxl);
    if (!openSession(env, session))
        return nullptr;
    if (vxl.testControl(session.env, VXL_HTYPE_ENV, session.error,
            command.data(), (uint32_t) command.size(), output,
            sizeof(output), &outputLength) != VXL_SUCCESS) {
        napi_throw_error(env, nullptr, session.message(session.error,
                VXL_HTYPE_ERROR).c_str());
        return nullptr;
    }
    if (napi_create_string_utf8(env, output, outputLength, &result) !=
            napi_ok) {
        njsError_throwLastNodeApi(env);
        return nullptr;
    }
    return result;
}
