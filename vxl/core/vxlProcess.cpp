// vxlProcess.cpp - process-wide entry points: the library's version and the
// preparation of the process.
#include "vxlInternal.h"
#include "vxlSettings.h"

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

// The embedded engine is prepared once; sqlite3_initialize is itself safe
// to call from several threads and any number of times.
void VXLThreadProcessInit(void)
{
    sqlite3_initialize();
}
