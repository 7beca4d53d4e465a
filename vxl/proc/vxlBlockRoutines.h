// vxlBlockRoutines.h - stored procedures and functions: CREATE [OR
// REPLACE] PROCEDURE | FUNCTION and DROP PROCEDURE | FUNCTION keep them in
// the database's catalog (table vxl_routine: owner, name, kind, source),
// with the user who created them as their owner; blocks and CALL run
// procedures, and functions are SQL functions of the database's session
// connections.
#ifndef VXL_BLOCK_ROUTINES_H
#define VXL_BLOCK_ROUTINES_H

#include "vxlBlockTree.h"
#include "vxlInternal.h"

#include <memory>
#include <string>

class VxlCall;
struct VXLStmt;
struct VxlWork;

// True for the text of a CREATE or DROP of a procedure or function.
bool vxlBlockRoutines_isDdl(const std::string &sql);

// Runs such a statement; what the session had pending is committed first.
int vxlBlockRoutines_executeDdl(VxlCall &call, VXLStmt &stmt);

// The routine a call names (NAME, or OWNER.NAME), parsed; none in
// `routine` when there is no such routine.
int vxlBlockRoutines_find(VxlCall &call, const std::string &name,
                          std::shared_ptr<const VxlBlockRoutine> &routine);

// Makes every stored function an SQL function of a session connection.
int vxlBlockRoutines_registerAll(VXLError *error, VxlWork &work);

// Registers on the connection the functions created since it last looked:
// every statement of a session starts with it, so that a function made in
// another session is there (a dropped one fails at its call, ZKV-00904).
int vxlBlockRoutines_catchUp(VXLError *error, VxlWork &work);

#endif // VXL_BLOCK_ROUTINES_H
