// vxlNotifyHub.h - the process's registrations and the thread that
// delivers their notifications.
//
// Commits hand what they changed to the hub (vxlNotifyHub_committed) and
// return at once; one delivery thread of the library matches every commit
// against the registrations of its database, in commit order, and calls
// the callbacks one after the other, so a subscription's callbacks never
// run at the same time and come in the order of the commits. The thread
// also ends registrations whose timeout passed and closes time groups.
// It is started with the first registration, never keeps the process
// from exiting, and delivers nothing once the process exits.
#ifndef VXL_NOTIFY_HUB_H
#define VXL_NOTIFY_HUB_H

#include "vxlRegistration.h"

#include <cstdint>
#include <string>
#include <vector>

class VxlDatabase;

// What one committed transaction changed of one table: its operations, and
// its rows (engine row ids with their operation) unless allRows.
struct VxlChangedTable {
    std::string name;
    uint32_t operations = 0;
    bool allRows = false;
    std::vector<std::pair<int64_t, uint32_t>> rows;
};

// Rows of one table that one transaction reports one by one; past them the
// table's change says VXL_OPCODE_ALLROWS.
inline constexpr size_t VXL_NOTIFY_ROW_LIMIT = 1000;

// Starts delivering to a registration (marked registered). Fails only when
// the delivery thread cannot start.
int vxlNotifyHub_add(VXLError *error, const VxlRegistrationRef &registration);

// Ends a registration: no callback of it starts any more, and its pending
// notifications are dropped. With `wait`, returns only when no callback of
// it runs, unless it is called on the thread that runs one.
void vxlNotifyHub_remove(const VxlRegistrationRef &registration, bool wait);

// Whether it is registered now.
bool vxlNotifyHub_registered(const VxlRegistration &registration);

// Object change: the tables a registered query reads (engine name, and the
// user whose rights read it: the query's user, or a view's owner).
void vxlNotifyHub_addTables(const VxlRegistrationRef &registration,
                            const std::vector<std::pair<std::string, std::string>> &tables);
// Query change: a registered query with its first result's digest.
void vxlNotifyHub_addQuery(const VxlRegistrationRef &registration, VxlRegisteredQuery query);

// True while any database-change registration exists in the process:
// commits note their rows only then.
bool vxlNotifyHub_watching();

// A transaction committed on `database` with these changes.
void vxlNotifyHub_committed(VxlDatabase &database, std::vector<VxlChangedTable> tables);

// A message for `consumers` (one empty name for a single-consumer queue)
// was enqueued on the queue SCHEMA.NAME of `database` and committed. A
// subscription without a consumer hears of every message of the queue.
void vxlNotifyHub_enqueued(VxlDatabase &database, const std::string &queue,
                           const std::vector<std::string> &consumers);

// The database's instance started up or shut down (VXL_EVENT_...).
void vxlNotifyHub_instance(VxlDatabase &database, uint32_t event);

// A new registration id, unique in the process.
uint64_t vxlNotifyHub_nextId();

// While it lives, a dequeue waits on a file database: the delivery thread
// raises the database's queue signal whenever another process commits.
class VxlDequeueWatch {
public:
    explicit VxlDequeueWatch(VxlDatabase &database);
    ~VxlDequeueWatch();
    VxlDequeueWatch(const VxlDequeueWatch &) = delete;
    VxlDequeueWatch &operator=(const VxlDequeueWatch &) = delete;

private:
    VxlDatabase &database_;
    bool watching_ = false;
};

#endif // VXL_NOTIFY_HUB_H
