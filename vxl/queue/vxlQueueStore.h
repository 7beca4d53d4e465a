// vxlQueueStore.h - what the queue calls share: the queues' tables, a
// queue's definition, the names of queues, the queues' clock and signal,
// and what a work's transaction did to queues.
#ifndef VXL_QUEUE_STORE_H
#define VXL_QUEUE_STORE_H

#include "vxlInternal.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class VxlCall;
class VxlDatabase;
struct VxlWork;

// A queue's definition (a row of VXL$QUEUE), by engine name ("OWNER.NAME").
struct VxlQueueDefinition {
    std::string name;           // engine name
    std::string payload;        // "RAW", "JSON" or the engine name of an object type
    bool multipleConsumers = false;
    std::string exceptionQueue; // engine name; empty for an exception queue itself
    int64_t maxRetries = 5;
};

// What a work's transaction did to queues (kept on the work until it ends).
struct VxlQueueWork {
    bool enqueued = false;     // a commit wakes waiting dequeues
    int64_t group = 0;         // the enqueuing transaction's group (its first message)
    std::vector<std::pair<std::string, int64_t>> removed; // queue and row of each dequeue
    // Queue and consumers of each message enqueued, for notifications.
    std::vector<std::pair<std::string, std::vector<std::string>>> messages;
};

// Makes the queues' tables on the work when they are not there yet.
int vxlQueueStore_ensureTables(VxlCall &call, VxlWork &work);

// Reads a definition; `found` false when there is none.
int vxlQueueStore_load(VxlCall &call, VxlWork &work, const std::string &engineName,
                       VxlQueueDefinition &out, bool &found);

// Resolves a queue's name as SQL writes it ([schema.]name, unquoted in
// upper case) for the session, for a use (VxlNameUse as an int: see
// vxlNames.h), to an engine name; ZKV-24010 for a queue it cannot reach.
int vxlQueueStore_resolve(VxlCall &call, const std::string &written, int use,
                          std::string &engineName);
// The same, for a name already split into its parts.
int vxlQueueStore_resolveParts(VxlCall &call, const std::string &schema, const std::string &name,
                               int use, std::string &engineName);

// The queues' clock: milliseconds since 1970 (shifted by the test hook).
int64_t vxlQueueStore_now();

// The queue signal of a database: raised by commits that enqueued and by
// rollbacks that put messages back; `generation` counts the raises.
struct VxlQueueSignal {
    std::mutex lock;
    std::condition_variable raised;
    uint64_t generation = 0;
    // Rows whose dequeue was rolled back, by queue: their attempts are
    // counted by the next dequeue of the queue, in its transaction.
    std::vector<std::pair<std::string, int64_t>> rolledBack;
};
// Each database record has one (VxlDatabase::queueSignal).

// The work's record of what its transaction did to queues (made on first use).
VxlQueueWork &vxlQueueStore_work(VxlWork &work);

#endif // VXL_QUEUE_STORE_H
