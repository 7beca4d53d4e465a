// vxlLobFunctions.h - the SQL functions of LOBs on every session
// connection: bfilename(directory, name), a BFILE value, and empty_clob()
// and empty_blob(), empty values that are not null.
#ifndef VXL_LOB_FUNCTIONS_H
#define VXL_LOB_FUNCTIONS_H

#include "vxlInternal.h"

struct sqlite3;

int vxlLobFunctions_register(VXLError *error, sqlite3 *db);

#endif // VXL_LOB_FUNCTIONS_H
