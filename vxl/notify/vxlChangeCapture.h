// vxlChangeCapture.h - the rows a transaction changes, noted while
// database-change registrations exist, and handed to the notification hub
// when it commits.
//
// Every session connection has the engine's pre-update hook; it notes the
// table, operation and row id of each row inserted, updated or deleted
// (rows a trigger changes too), but only while some database-change
// registration exists in the process, so that a process without one does
// no more than a test of a counter per row. A table whose rows pass
// VXL_NOTIFY_ROW_LIMIT in one transaction keeps only its operations. The
// notes go with the transaction: a rollback drops them; a commit hands them
// over before the writer lock is given up, so the hub sees commits in
// their order.
#ifndef VXL_CHANGE_CAPTURE_H
#define VXL_CHANGE_CAPTURE_H

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct sqlite3;
class VxlCall;
struct VxlTranslation;
struct VxlWork;

struct VxlChangeCapture {
    bool local = false;  // this process has database-change registrations
    bool remote = false; // other processes watch the file database (vxlNotifyRemote.h)
    struct Table {
        uint32_t operations = 0;
        bool allRows = false;
        std::vector<std::pair<int64_t, uint32_t>> rows; // row id, VXL_OPCODE_...
    };
    std::map<std::string, Table> tables;
};

// What the capture held at a point of the transaction (the start of a
// statement, a savepoint), so that what was undone since is forgotten: a
// failed statement's rows, a block rolled back to its savepoint. Rows of a
// table that passed the limit since cannot come back; it stays all rows.
struct VxlCaptureMark {
    const VxlChangeCapture *capture = nullptr; // none: nothing was noted yet
    std::map<std::string, std::tuple<uint32_t, bool, size_t>> tables; // operations, all rows, rows
};
VxlCaptureMark vxlChangeCapture_mark(const VxlWork &work);
void vxlChangeCapture_undo(VxlWork &work, const VxlCaptureMark &mark);

// Puts the hook on a session connection of the work.
void vxlChangeCapture_watch(VxlWork &work);

// Notes one row change as the engine's pre-update hook reports it (a hook
// that takes the connection's hook over for a while passes its rows on).
// Whether the transaction is noted at all is decided with its first row.
void vxlChangeCapture_note(VxlWork &work, int op, const char *schema, const char *table,
                           int64_t oldRowid, int64_t newRowid);

// Notes what a DDL statement (of statement type `type`; TRUNCATE is of no
// type) did to its table, which it changed as a whole: the rows TRUNCATE
// deleted are reported as all rows, an ALTER TABLE or DROP TABLE as that
// operation (a table rebuilt by ALTER ... MODIFY shows no row changes).
void vxlChangeCapture_noteDdl(VxlWork &work, const VxlTranslation &translation, uint16_t type);

// The work's transaction is about to commit: what it did goes to the
// change log when other processes watch.
void vxlChangeCapture_committing(VxlCall &call, VxlWork &work);

// The work's transaction ended.
void vxlChangeCapture_ended(VxlWork &work, bool committed);

#endif // VXL_CHANGE_CAPTURE_H
