// vxlNotifyRemote.h - notifications of changes other processes commit on a
// shared file database.
//
// A process with registrations on a file database marks itself a watcher:
// a file named by its process id in the directory NAME.db-watchers. A
// committing session of any process that finds a live watcher other than
// its own process (one stat of the directory per write transaction; the
// list is read again only when the directory changed) writes what its
// transaction changed into the change log, the library's table
// VXL$CHANGE$LOG, in the same transaction: the tables with their
// operations and rows, and the queues it enqueued on. The delivery thread
// of a watching process polls each such database every
// VXL_NOTIFY_POLL_MS milliseconds: when the engine's data_version moved,
// it reads the log rows of other processes past the last it read, and
// treats them as commits of its own. The same poll wakes waiting dequeues
// of the process when another process committed. Rows older than a minute
// are removed by the writers.
#ifndef VXL_NOTIFY_REMOTE_H
#define VXL_NOTIFY_REMOTE_H

#include "vxlNotifyHub.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VxlCall;
class VxlDatabase;
struct VxlWork;

inline constexpr int VXL_NOTIFY_POLL_MS = 50;

// One transaction another process committed, as its log row tells it.
struct VxlRemoteCommit {
    std::vector<VxlChangedTable> tables;
    std::vector<std::pair<std::string, std::vector<std::string>>> messages; // queue, consumers
};

// Whether a process other than this one watches the file database.
bool vxlNotifyRemote_othersWatch(VxlDatabase &database);

// Starts watching a file database: marks this process a watcher and gives
// the change log's last sequence number (read on `work`, a connection of
// the library; 0 while there is no log). Stops watching: removes the mark.
void vxlNotifyRemote_start(VXLError *error, VxlDatabase &database, VxlWork &work,
                           int64_t &lastSeq);
void vxlNotifyRemote_stop(VxlDatabase &database);

// Writes the work's transaction into the change log, before it commits;
// a failure leaves the commit alone (the other processes miss it).
void vxlNotifyRemote_log(VxlCall &call, VxlWork &work);

// On a connection of the library: whether another connection committed
// since dataVersion (which moves on).
bool vxlNotifyRemote_changed(VXLError *error, VxlWork &work, int64_t &dataVersion);
// The commits of other processes logged after lastSeq (which moves on).
void vxlNotifyRemote_read(VXLError *error, VxlWork &work, int64_t &lastSeq,
                          std::vector<VxlRemoteCommit> &commits);

#endif // VXL_NOTIFY_REMOTE_H
