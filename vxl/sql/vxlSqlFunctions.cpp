// vxlSqlFunctions.cpp - sys_context and vxl_test (and the sequences'
// functions, vxlSequence.h).
#include "vxlSqlFunctions.h"

#include "vxlLobFunctions.h"

#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDictionary.h"
#include "vxlEngine.h"
#include "vxlSequence.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlTestControl.h"
#include "vxlText.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <cctype>
#include <string>

namespace {

std::string upper(const unsigned char *text)
{
    std::string result = text ? reinterpret_cast<const char *>(text) : "";
    for (char &c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// A text attribute of the session handle, in UTF-8; none when empty.
bool attribute(const VXLSession *handle, const VxlText &text, std::string &value)
{
    if (text.length() == 0)
        return false;
    return vxlText_toUtf8(nullptr, handle->env, text.data(), text.length(), value) ==
           VXL_SUCCESS;
}

const char *methodName(VxlAuthMethod method)
{
    switch (method) {
    case VxlAuthMethod::external:
        return "EXTERNAL";
    case VxlAuthMethod::proxy:
        return "PROXY";
    case VxlAuthMethod::password:
        break;
    }
    return "PASSWORD";
}

// The session's own properties by their USERENV names.
bool userEnv(const VxlSessionCore &session, const std::string &name, std::string &value)
{
    const VXLSession *handle = session.handle();
    const VxlLogon &logon = session.logon();
    if (name == "SESSION_USER" || name == "CURRENT_USER") {
        value = logon.user;
        return true;
    }
    if (name == "CURRENT_SCHEMA") {
        if (!attribute(handle, handle->currentSchema, value))
            value = logon.user;
        value = vxlCatalog_userName(value); // the attribute holds the name as written
        return true;
    }
    if (name == "PROXY_USER") {
        value = logon.proxyUser;
        return !value.empty();
    }
    if (name == "AUTHENTICATION_METHOD") {
        value = methodName(logon.method);
        return true;
    }
    if (name == "ISDBA") {
        value = logon.privileges & VXL_PRIV_SYSDBA ? "TRUE" : "FALSE";
        return true;
    }
    if (name == "SID") {
        value = std::to_string(session.id());
        return true;
    }
    if (name == "DB_NAME") {
        value = session.database().name();
        return true;
    }
    const struct {
        const char *name;
        const VxlText VXLSession::*text;
    } texts[] = {
        {"MODULE", &VXLSession::module},
        {"ACTION", &VXLSession::action},
        {"CLIENT_INFO", &VXLSession::clientInfo},
        {"CLIENT_IDENTIFIER", &VXLSession::clientIdentifier},
        {"ECID", &VXLSession::econtextId},
        {"DBOP", &VXLSession::dbop},
        {"CLIENT_DRIVER", &VXLSession::driverName},
        {"CURRENT_EDITION_NAME", &VXLSession::edition},
        {"CONNECTION_CLASS", &VXLSession::connectionClass},
    };
    for (const auto &entry : texts)
        if (name == entry.name)
            return attribute(handle, handle->*entry.text, value);
    return false;
}

VxlSessionCore *sessionOf(sqlite3_context *context)
{
    return static_cast<VxlWork *>(sqlite3_user_data(context))->session;
}

void resultText(sqlite3_context *context, const std::string &text)
{
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void sysContext(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlSessionCore *session = sessionOf(context);
    if (!session) {
        sqlite3_result_null(context);
        return;
    }
    std::string ns = upper(sqlite3_value_text(args[0]));
    std::string name = upper(sqlite3_value_text(args[1]));
    std::string value;
    bool found = ns == "USERENV" ? userEnv(*session, name, value)
                                 : session->appContext(ns, name, value);
    if (found)
        resultText(context, value);
    else
        sqlite3_result_null(context);
}

void testControl(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlSessionCore *session = sessionOf(context);
    const unsigned char *text = sqlite3_value_text(args[0]);
    if (!session || !text) {
        sqlite3_result_null(context);
        return;
    }
    VxlErrorRecord failure;
    std::string output;
    if (vxlTestControl_run(failure, session->database(), session, true,
                           reinterpret_cast<const char *>(text), output) != VXL_SUCCESS) {
        sqlite3_result_error(context, failure.message, static_cast<int>(failure.length));
        return;
    }
    resultText(context, output);
}

} // namespace

int vxlSqlFunctions_register(VXLError *error, VxlWork &work)
{
    int flags = SQLITE_UTF8;
    // A test control runs only where the session's own statement names it,
    // never from a trigger or view someone else defined.
    if (sqlite3_create_function(work.db, "sys_context", 2, flags, &work, sysContext, nullptr,
                                nullptr) != SQLITE_OK ||
        sqlite3_create_function(work.db, "vxl_test", 1, flags | SQLITE_DIRECTONLY, &work,
                                testControl, nullptr, nullptr) != SQLITE_OK)
        return vxlEngine_error(error, work.db);
    if (vxlLobFunctions_register(error, work.db) != VXL_SUCCESS ||
        vxlDictionary_register(error, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlSequence_register(error, work);
}
