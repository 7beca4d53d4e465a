// vxlProcess.cpp - process-wide entry points: the library's version and the
// preparation of the process.
#include "vxlInternal.h"
#include "vxlSettings.h"

#include <mutex>

#include <sqlite3.h>

void VXLClientVersion(int *major, int *minor, int *update, int *portRelease,
                      int *portUpdate)
{
    VxlVersion version = vxlSettings_clientVersion();
    if (major)
        *major = version.major;
    if (minor)
        *minor = version.minor;
    if (update)
        *update = version.update;
    if (portRelease)
        *portRelease = version.portRelease;
    if (portUpdate)
        *portUpdate = version.portUpdate;
}

// The embedded engine is prepared once. The library reads no memory
// statistics of the engine, so it keeps none: counting them takes a
// process-wide lock around every allocation of every connection. The
// setting must come before the engine's initialization, and it is not
// safe to make from several threads at once.
void VXLThreadProcessInit(void)
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}
