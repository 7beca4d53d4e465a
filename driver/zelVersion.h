// zelVersion.h - version checks of the client library and the database
// (zelVersion.cpp).
#ifndef ZEL_VERSION_H
#define ZEL_VERSION_H

#include "zel.h"
#include "zelError.h"

int zelVersion_checkClient(const zelVersionInfo *versionInfo,
        int minimumMajor, int minimumMinor, zelErrorContext *error);
int zelVersion_checkClientDbru(const zelVersionInfo *versionInfo,
        zelErrorContext *error);
int zelVersion_checkDatabase(zelConn *conn, int minimumMajor,
        int minimumMinor, zelErrorContext *error);

// Is the version major.minor or later?
bool zelVersion_isAtLeast(const zelVersionInfo *versionInfo,
        int minimumMajor, int minimumMinor);

// Computes fullVersion from the five numbers.
void zelVersion_setFullVersion(zelVersionInfo *versionInfo);

#endif // ZEL_VERSION_H
