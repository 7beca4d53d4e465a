// vxlEngineError.h - what an engine failure becomes: the database's own
// error number and text, and the position in the SQL text it was blamed at.
#ifndef VXL_ENGINE_ERROR_H
#define VXL_ENGINE_ERROR_H

#include "vxlInternal.h"

#include <string_view>

struct sqlite3;

// Records the connection's last failure as the database's error. The
// failed statement starts at byte `start` of `sql`, the text the caller
// gave, and the parse offset counts from there (none: a failure outside
// a statement). Returns the error number; it is recorded only when `error`
// is a live error handle.
int32_t vxlEngine_recordFailure(VXLError *error, sqlite3 *db, std::string_view sql = {},
                                size_t start = 0);

#endif // VXL_ENGINE_ERROR_H
