// vxlRegistration.h - one registered subscription as the delivery side
// keeps it, and the notes a notification is built from.
//
// A subscription handle (vxlSubscription.h) makes a registration when it
// is registered and lets go of it when it is unregistered or freed; the
// hub (vxlNotifyHub.h) holds it while it is registered and while one of
// its notifications is being delivered, so the delivery thread never reads
// a handle the caller freed.
#ifndef VXL_REGISTRATION_H
#define VXL_REGISTRATION_H

#include "vxlInternal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class VxlDatabase;

// One changed row: its rowid text and the operation (VXL_OPCODE_...).
struct VxlRowNote {
    std::string rowid;
    uint32_t operation = 0;
};

// What a transaction did to one table: the operations, and the rows unless
// there were too many (allRows: VXL_OPCODE_ALLROWS is reported instead).
struct VxlTableNote {
    std::string name; // engine name, SCHEMA.NAME
    uint32_t operations = 0;
    bool allRows = false;
    std::vector<VxlRowNote> rows;
};

// A registered query whose result may have changed, with its tables.
struct VxlQueryNote {
    uint64_t id = 0;
    std::vector<VxlTableNote> tables;
};

// Everything one notification says.
struct VxlNote {
    uint32_t event = 0;           // VXL_EVENT_...; unused in the queue namespace
    std::string database;         // the database's name
    std::vector<uint8_t> xid;     // the committing transaction's id
    std::vector<VxlTableNote> tables;
    std::vector<VxlQueryNote> queries;
    uint32_t queueFlags = 0;      // queue namespace: 1 when the registration ended
    std::string queue, consumer;  // queue namespace: where the message went
};

// A query registered for query-change notification: the text it runs with
// its values in place, the tables it reads, and the digest of its last
// result (vxlNotifyQuery.h).
struct VxlRegisteredQuery {
    uint64_t id = 0;
    std::string sql;
    std::map<std::string, std::string> tables; // engine name -> whose rights read it
    std::string digest;
};

struct VxlRegistration {
    uint64_t id = 0;
    std::shared_ptr<VxlDatabase> database;
    std::string databaseName;
    std::string user;              // whose rights decide what it is told
    uint32_t nameSpace = VXL_SUBSCR_NAMESPACE_DBCHANGE;
    uint32_t qos = 0;              // VXL_SUBSCR_QOS_...
    uint32_t cqQos = 0;            // VXL_SUBSCR_CQ_QOS_...
    bool rowids = false;
    uint32_t operations = 0;       // reported operations; 0 all
    std::optional<std::chrono::steady_clock::time_point> deadline; // of its timeout
    uint8_t groupingClass = 0;
    uint32_t groupingSeconds = 0;
    uint8_t groupingType = VXL_SUBSCR_GROUPING_TYPE_SUMMARY;
    int32_t groupingRepeat = -1;   // groups left; -1 forever
    VXLSubscriptionCallback callback = nullptr;
    void *context = nullptr;
    VXLSubscription *handle = nullptr;
    VXLEnv *env = nullptr;         // the handle's, for the descriptors' records
    std::string queue, consumer;   // queue namespace: SCHEMA.QUEUE and the consumer (empty: any)

    // The rest is guarded by the hub's lock.
    bool registered = false;
    // Object change: the tables (engine names), each with the user whose
    // rights read it (the registering user, or the owner of a view).
    std::map<std::string, std::string> tables;
    std::vector<VxlRegisteredQuery> queries;
    // Delivery: how many of its callbacks run (0 or 1), and on which thread.
    int running = 0;
    std::thread::id runner;
    // Time grouping: the notes of the open group and when it closes.
    std::vector<VxlNote> group;
    std::optional<std::chrono::steady_clock::time_point> groupEnds;
};

using VxlRegistrationRef = std::shared_ptr<VxlRegistration>;

#endif // VXL_REGISTRATION_H
