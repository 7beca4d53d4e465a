// vxlSqlFunctions.h - SQL functions of session connections:
//   sys_context(namespace, name)  the session's application context, and in
//                                 namespace 'USERENV' its own properties
//                                 (docs/vxl.md lists them);
//   vxl_test(command)             runs a test control for the session.
#ifndef VXL_SQL_FUNCTIONS_H
#define VXL_SQL_FUNCTIONS_H

#include "vxlInternal.h"

struct VxlWork;

int vxlSqlFunctions_register(VXLError *error, VxlWork &work);

#endif // VXL_SQL_FUNCTIONS_H
