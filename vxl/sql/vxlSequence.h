// vxlSequence.h - sequences: CREATE, ALTER and DROP SEQUENCE, and the
// values seq.NEXTVAL and seq.CURRVAL give.
//
// A sequence's definition and the next value it gives are rows of the
// table "VXL$SEQUENCE" in the database file, which its DDL writes. Each
// process gives values from blocks it reserved (its CACHE of values, at
// least one): a reservation moves the row's next value past the block in
// a write transaction that commits at once (or with the work that holds
// the writer lock, which then makes it again if it rolls back). So two
// processes on one file never give the same value, and a value once given
// is never given again, whatever transaction took it and whether that
// transaction commits: the process-wide record of the blocks does not roll
// back. Values reserved and not given are skipped.
// CURRVAL is the value the session's last NEXTVAL of the sequence gave.
#ifndef VXL_SEQUENCE_H
#define VXL_SEQUENCE_H

#include "vxlInternal.h"

#include <cstdint>
#include <string>

class VxlCall;
class VxlDatabase;
struct VxlWork;
struct sqlite3;
struct VxlTranslation;

// After a statement of the translation ran: a sequence's DDL does its
// work.
int vxlSequence_after(VxlCall &call, VxlWork &work, const VxlTranslation &translation);

// The end of a write transaction of `work`. Before it commits, the rows
// of the sequences it reserved values in, or gave values of, are left at
// the next value past the reservations (an identity column's trigger may
// have written an earlier one); once it committed, vxlSequence_committed
// forgets them. After it rolled back, the reservations it made are made
// again in the rows.
int vxlSequence_beforeCommit(VxlCall &call, VxlWork &work);
void vxlSequence_committed(VxlWork &work);
void vxlSequence_rolledBack(VxlWork &work);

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
