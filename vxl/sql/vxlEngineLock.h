// vxlEngineLock.h - the engine's exclusive lock on a database file, for
// removing a database that nothing uses.
#ifndef VXL_ENGINE_LOCK_H
#define VXL_ENGINE_LOCK_H

#include "vxlInternal.h"

#include <string>

struct sqlite3;

// Opens a connection to the database file at `path` that holds the
// engine's exclusive lock on it, without waiting. Every connection to a
// database logging ahead holds a shared lock on its file as long as it is
// open, so the lock is granted only when no other connection, of this
// process or another, has the file open: ZKV-21621 (naming `connectString`)
// otherwise. While the returned connection is open (sqlite3_close ends it)
// no other one can start to use the file.
int vxlEngineLock_exclusive(VXLError *error, const std::string &connectString,
                            const std::string &path, sqlite3 **db);

#endif // VXL_ENGINE_LOCK_H
