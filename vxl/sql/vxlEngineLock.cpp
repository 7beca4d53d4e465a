// vxlEngineLock.cpp - holding a database file alone.
#include "vxlEngineLock.h"

#include "vxlDbErrors.h"
#include "vxlEngine.h"

#include <sqlite3.h>

// On success the caller owns the connection, whose open transaction holds the file.
int vxlEngineLock_exclusive(VXLError *error, const std::string &connectString,
                            const std::string &path, sqlite3 **db)
{
    if (vxlEngine_open(error, path, false, VxlConnectionUse::library, db) != VXL_SUCCESS)
        return VXL_ERROR;
    // Replaces the timeout set on opening, so that a file in use is reported at once.
    sqlite3_busy_timeout(*db, 0);
    if (sqlite3_exec(*db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                     nullptr) == SQLITE_OK)
        return VXL_SUCCESS;
    // Code and message must be read before the close, which ends the connection that holds them.
    int code = sqlite3_errcode(*db);
    int result = code == SQLITE_BUSY || code == SQLITE_LOCKED
                     ? vxlError_set(error, VXL_ERR_DATABASE_IN_USE, connectString.c_str())
                     : vxlEngine_error(error, *db);
    sqlite3_close(*db);
    *db = nullptr;
    return result;
}
