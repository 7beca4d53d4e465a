// vxlBranch.h - global transactions as a database keeps them.
//
// A global transaction (one branch of a distributed transaction, named by
// its identifier) has a work of its own: a connection whose transaction
// holds what was done in it. While a session has it attached the session's
// calls run on that work; detached or prepared it waits in the database's
// table for a session to take it up, commit it or roll it back, so a
// prepared transaction outlives the session that prepared it. The table
// lives as long as the database's record, that is, as long as the process;
// on a file database a prepared transaction also has a record on disk
// (vxlPreparedRecord.h), through which another process completes it once
// this one has ended: it is then in that process's table without a work.
#ifndef VXL_BRANCH_H
#define VXL_BRANCH_H

#include "vxlInternal.h"
#include "vxlPreparedRecord.h"
#include "vxlRowChanges.h"
#include "vxlWork.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class VxlSessionCore;

class VxlBranch {
public:
    enum class State { active, detached, prepared };

    std::string key;   // format id, then the exact bytes of both id parts
    std::string label; // printable form for messages
    std::unique_ptr<VxlWork> work; // none for one taken up from its record
    // On a file database: the rows it changes, until it is prepared (it
    // goes before the work it watches).
    std::unique_ptr<VxlRowChanges> changes;
    // While prepared on a file database: its record, and for one taken up
    // from its record, what the record holds.
    std::unique_ptr<VxlPreparedRecord> record;
    std::string recordContents;
    State state = State::active;
    VxlSessionCore *holder = nullptr; // the session using it now
    uint32_t timeoutSeconds = 0;      // a detached branch waits this long; 0: forever
    std::chrono::steady_clock::time_point detachedAt;
};

class VxlBranchTable {
public:
    VxlBranchTable() = default;
    VxlBranchTable(const VxlBranchTable &) = delete;
    VxlBranchTable &operator=(const VxlBranchTable &) = delete;

    // Guards the table and the state and holder of every branch in it.
    std::mutex &lock() { return lock_; }

    // With lock() held: the branch of a key, none when there is none (a
    // detached branch whose timeout passed is rolled back and gone).
    VxlBranch *find(const std::string &key);
    VxlBranch *add(std::unique_ptr<VxlBranch> branch);
    // True when the table holds no branch; the keys of its prepared
    // branches (both take the lock).
    bool empty();
    void preparedKeys(std::set<std::string> &keys);
    // Rolls back what the branch still holds and forgets it.
    void remove(VxlBranch *branch);

    // A session ends with the branch attached: rolled back and forgotten.
    void abandon(VxlBranch *branch);

    // Rolls back the detached branches whose timeout passed; the time the
    // next one will, if any.
    std::optional<std::chrono::steady_clock::time_point> expire();

private:
    static std::optional<std::chrono::steady_clock::time_point> expiry(const VxlBranch &branch);

    std::mutex lock_;
    std::map<std::string, std::unique_ptr<VxlBranch>> branches_;
};

#endif // VXL_BRANCH_H
