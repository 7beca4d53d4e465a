// vxlRowChanges.h - the rows a global transaction changed, written down
// when it is prepared, so that another process can complete it after the
// one that prepared it ended.
//
// While a transaction runs on a file database, a hook of the engine notes
// the table and row id of every row it inserts, updates or deletes (also
// rows a REPLACE removes, and rows of tables without a primary key). At
// prepare the record holds, for each such row, its image before the
// transaction (as committed: the transaction holds the writer lock, so
// nothing else changed it) and after it (as the transaction sees it).
// Completing the record elsewhere checks that every row still is as it was
// before, then writes the images after, with triggers off (their effects
// are rows of the record already) and foreign keys checked at the end.
#ifndef VXL_ROW_CHANGES_H
#define VXL_ROW_CHANGES_H

#include "vxlInternal.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct sqlite3;
class VxlCall;
struct VxlWork;

class VxlRowChanges {
public:
    // Starts noting the changes made on the work's connection; `complete`
    // is false when the work had changed rows before (they are not known).
    VxlRowChanges(VxlWork &work, bool complete);
    ~VxlRowChanges();
    VxlRowChanges(const VxlRowChanges &) = delete;
    VxlRowChanges &operator=(const VxlRowChanges &) = delete;

    // The record of the changes (an opaque text) for the transaction
    // `label`; `committed` is a connection of the library that reads the
    // committed state. ZKV-24761 when the changes cannot be written down:
    // changes from before the start, changes of the schema, a table
    // without row ids.
    int capture(VxlCall &call, VxlWork &committed, const std::string &label,
                std::string &record);

private:
    static void onChange(void *context, sqlite3 *db, int op, const char *schema,
                         const char *table, long long oldRowid, long long newRowid);

    VxlWork &work_;
    bool complete_;
    std::map<std::string, std::set<int64_t>> rows_; // by table
    // The table of the last change: statements change one table row after row.
    std::pair<const std::string, std::set<int64_t>> *last_ = nullptr;
};

// Completes a record on a work of the library: checks every row and
// writes the images after, in one transaction. When every row already is
// as after, the transaction was committed before and nothing is written.
// ZKV-24760 when a row changed since the prepare; ZKV-24762 for a record
// that cannot be read. Nothing is written on a failure.
int vxlRowChanges_apply(VxlCall &call, VxlWork &work, const std::string &record,
                        const std::string &label);

#endif // VXL_ROW_CHANGES_H
