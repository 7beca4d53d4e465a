// vxlBlock.h - procedural blocks: statements of types BEGIN, DECLARE and
// CALL run by a tree-walking interpreter inside the session's call.
//
// The block's text is parsed once per statement-cache entry (the tree is
// kept on the entry); each execute runs the tree with the bound elements of
// its iteration. Every piece of SQL in it runs through the engine seam
// (VxlStatement) on the session's active work, so a break, a time limit or
// the session's end stops a block as it stops any statement, and the
// interpreter looks at the call between statements too.
#ifndef VXL_BLOCK_H
#define VXL_BLOCK_H

#include "vxlInternal.h"

#include <cstdint>
#include <deque>
#include <string>

class VxlCall;
struct VXLStmt;

// True for the statement types the interpreter runs.
bool vxlBlock_is(uint16_t statementType);

// Runs a block `iterations` times with the bound elements rowOffset onwards.
int vxlBlock_execute(VxlCall &call, VXLStmt &stmt, uint32_t iterations, uint32_t rowOffset,
                     uint32_t mode);

// True for CREATE or DROP of a stored procedure or function, which run
// here too (vxlBlockRoutines.h).
struct VxlStmtEntry;
bool vxlBlock_isRoutineDdl(const VxlStmtEntry &entry);
int vxlBlock_executeRoutineDdl(VxlCall &call, VXLStmt &stmt, uint32_t mode);

// What blocks keep on their session between calls: the output lines
// (VXL_OUTPUT).
struct VxlBlockSession {
    bool outputEnabled = false;
    size_t outputLimit = 0;  // bytes buffered at most
    size_t outputBytes = 0;
    std::deque<std::string> lines;
    std::string partial;     // PUT without NEW_LINE yet
};

#endif // VXL_BLOCK_H
