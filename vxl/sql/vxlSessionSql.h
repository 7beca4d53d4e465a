// vxlSessionSql.h - running SQL text on a session: the statements that
// manage users go to the catalog, all others to the engine on the
// session's active work. A statement that changes anything joins the
// session's write transaction (opening it), which lasts until a commit or
// rollback. The statement layer runs its statements through the same
// rules; tests use this entry point directly.
#ifndef VXL_SESSION_SQL_H
#define VXL_SESSION_SQL_H

#include "vxlInternal.h"

#include <string>
#include <vector>

struct VXLSvcCtx;

// Rows of a query as text (a null value as an empty text).
using VxlRows = std::vector<std::vector<std::string>>;

// Runs the statements of `sql` on the session of the service context; the
// rows of the last one go to `rows` when it is given.
int vxlSql_execute(VXLSvcCtx *svc, VXLError *error, const std::string &sql,
                   VxlRows *rows = nullptr);

#endif // VXL_SESSION_SQL_H
