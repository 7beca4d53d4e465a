// vxlDirectory.h - directory objects: names for directories of the server's
// file system under which BFILEs are read. They are kept in the database's
// catalog and managed with SQL of the library's own form:
//   CREATE [OR REPLACE] DIRECTORY name AS '/absolute/path'
//   DROP DIRECTORY name
// which need the CREATE USER privilege, as every change of the catalog, and
// commit what the session had pending. Names follow the catalog's rules
// (unquoted in upper case).
#ifndef VXL_DIRECTORY_H
#define VXL_DIRECTORY_H

#include "vxlInternal.h"

#include <string>

class VxlCall;
class VxlDatabase;

// True when the text is one of these statements (by its first words).
bool vxlDirectory_isStatement(const std::string &sql);

// Runs one on the call's session.
int vxlDirectory_run(VxlCall &call, const std::string &sql);

// The path of a directory object; found is false when there is none.
int vxlDirectory_find(VXLError *error, VxlDatabase &database, const std::string &name,
                      std::string &path, bool &found);

#endif // VXL_DIRECTORY_H
