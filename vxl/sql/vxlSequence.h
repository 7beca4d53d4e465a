// vxlSequence.h - sequences: CREATE, ALTER and DROP SEQUENCE, and the
// values seq.NEXTVAL and seq.CURRVAL give.
//
// A sequence's definition and the next value it gives are rows of the
// table "VXL$SEQUENCE" in the database file, which its DDL writes. While
// the database is open, the values are given from a process-wide record of
// each sequence (loaded from its row at the first NEXTVAL), so that a value
// once given is never given again, whatever transaction took it and
// whether that transaction commits: the record does not roll back. Every
// write transaction of the database that commits takes the next values of
// the sequences given since along (vxlSequence_beforeCommit), so that no
// committed work meets a value again once the database is reopened, also
// a value a query took and the application stored later.
// CURRVAL is the value the session's last NEXTVAL of the sequence gave.
#ifndef VXL_SEQUENCE_H
#define VXL_SEQUENCE_H

#include "vxlInternal.h"

#include <cstdint>
#include <string>
#include <vector>

class VxlCall;
class VxlDatabase;
struct VxlWork;
struct sqlite3;
struct VxlTranslation;

// After a statement of the translation ran: a sequence's DDL does its
// work; a statement that gave sequence values writes them to their rows.
int vxlSequence_after(VxlCall &call, VxlWork &work, const VxlTranslation &translation);

// Before the write transaction of `work` commits: the rows of the
// database's sequences that gave values since they were last saved get
// the next value (what was written goes to `written`); once the commit
// went through, vxlSequence_committed counts them saved.
struct VxlSequenceFlush {
    struct Row {
        std::string name;
        int64_t next;
        uint64_t given;
    };
    std::vector<Row> rows;
};
int vxlSequence_beforeCommit(VxlCall &call, VxlWork &work, VxlSequenceFlush &written);
void vxlSequence_committed(const VxlWork &work, const VxlSequenceFlush &written);

// Forgets the records of a database that closes (another may take its
// place in memory).
void vxlSequence_databaseClosed(const VxlDatabase &database);
// Forgets the current values of a session that ended.
void vxlSequence_sessionEnded(const VxlDatabase &database, uint64_t session);

// Forgets the records of the sequences of schema OWNER (its user was
// dropped with them), so that none outlives its row.
void vxlSequence_forgetOwned(const VxlDatabase &database, const std::string &owner);

// Registers vxl_nextval(name) and vxl_currval(name) on a session's
// connection (`work` is the function's data).
int vxlSequence_register(VXLError *error, VxlWork &work);
// The same on any engine connection, `work` none on the library's own:
// a trigger that names them (an identity column's) must compile wherever
// its table is written, also when the library replays changes into it.
// The engine's status.
int vxlSequence_registerOn(sqlite3 *db, VxlWork *work);

#endif // VXL_SEQUENCE_H
