// vxlNotifyRemote.cpp - the watchers' marks, the change log and its poll.
#include "vxlNotifyRemote.h"

#include "vxlChangeCapture.h"
#include "vxlDatabase.h"
#include "vxlEngine.h"
#include "vxlQueueStore.h"
#include "vxlWork.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace {

// SEQ is SQLite's rowid under another name, so an insert that leaves it out gets the largest
// present value plus one.
constexpr const char *CREATE_LOG =
    "CREATE TABLE IF NOT EXISTS \"VXL$CHANGE$LOG\" (SEQ INTEGER PRIMARY KEY, PID INTEGER,"
    " AT INTEGER, CHANGES BLOB)";
constexpr const char *INSERT_LOG =
    "INSERT INTO \"VXL$CHANGE$LOG\" (PID, AT, CHANGES) VALUES (?1, ?2, ?3)";
constexpr int64_t KEEP_SECONDS = 60;

std::string watchersOf(const VxlDatabase &database)
{
    return database.location() + "-watchers";
}

// What this process knows of a database's watchers: the directory's change
// time when it was last read, and whether another live process watched.
struct Known {
    // Starts at zero, so the first comparison with a real directory time differs and makes the
    // list be read.
    timespec changed{};
    bool others = false;
};

std::mutex knownLock;
std::map<const VxlDatabase *, Known> &known()
{
    // The map is allocated once and never destroyed, so a thread still running while the process
    // exits can use it. Callers hold knownLock.
    static auto *all = new std::map<const VxlDatabase *, Known>;
    return *all;
}

bool alive(pid_t pid)
{
    // Signal 0 delivers nothing and only tests for the process. EPERM means it exists but belongs
    // to another user, so it counts as alive.
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Lists the watchers, removing the marks of processes that ended.
bool readOthers(const std::string &directory)
{
    DIR *dir = opendir(directory.c_str());
    if (!dir)
        return false;
    bool others = false;
    pid_t self = getpid();
    // The loop goes on after a live watcher is found, so that every dead mark is removed in one
    // pass.
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are wholly a positive number count: for "." or "12x" the parse stops
        // before the end of the name. This process's own mark is passed over, neither counted nor
        // removed.
        if (!*entry->d_name || *end || pid <= 0 || pid == self)
            continue;
        if (alive(static_cast<pid_t>(pid)))
            others = true;
        else
            unlink((directory + "/" + entry->d_name).c_str());
    }
    closedir(dir);
    return others;
}

// The byte form of a log row.
class Writer {
public:
    // Numbers are eight bytes in the machine's own byte order, and a text is its length followed
    // by its bytes, so "AB" takes ten bytes. Reader must mirror any change made here.
    void number(uint64_t value) { out.append(reinterpret_cast<const char *>(&value), 8); }
    void text(const std::string &value)
    {
        number(value.size());
        out += value;
    }
    std::string out;
};

class Reader {
public:
    Reader(const void *data, size_t size) : at_(static_cast<const char *>(data)), end_(at_ + size) {}
    bool number(uint64_t &value)
    {
        if (end_ - at_ < 8)
            return false;
        // Copied rather than cast, since a number that follows a text can lie at any alignment.
        std::memcpy(&value, at_, 8);
        at_ += 8;
        return true;
    }
    bool text(std::string &value)
    {
        uint64_t size = 0;
        // The length is compared with what remains before the position moves, so a cut row gives
        // false instead of a read past the end.
        if (!number(size) || static_cast<uint64_t>(end_ - at_) < size)
            return false;
        value.assign(at_, size);
        at_ += size;
        return true;
    }

private:
    const char *at_;
    const char *end_;
};

// Lays out the table count, then for each table its name, operations, allRows flag, row count and
// rowid and operation pairs; after them the queue count, and for each queue its name and
// consumers. A null argument is written as a count of zero, so with both null the result is
// sixteen zero bytes.
std::string encode(const VxlChangeCapture *capture, const VxlQueueWork *queued)
{
    Writer w;
    w.number(capture ? capture->tables.size() : 0);
    if (capture)
        for (const auto &[name, table] : capture->tables) {
            w.text(name);
            w.number(table.operations);
            w.number(table.allRows);
            w.number(table.rows.size());
            for (const auto &[rowid, operation] : table.rows) {
                w.number(static_cast<uint64_t>(rowid));
                w.number(operation);
            }
        }
    w.number(queued ? queued->messages.size() : 0);
    if (queued)
        for (const auto &[queue, consumers] : queued->messages) {
            w.text(queue);
            w.number(consumers.size());
            for (const std::string &consumer : consumers)
                w.text(consumer);
        }
    return w.out;
}

// Reads the fields in exactly the order encode writes them. On false the commit may be partly
// filled, so the caller must drop it.
bool decode(const void *data, size_t size, VxlRemoteCommit &commit)
{
    Reader r(data, size);
    uint64_t tables = 0, messages = 0;
    if (!r.number(tables))
        return false;
    for (uint64_t i = 0; i < tables; i++) {
        VxlChangedTable table;
        uint64_t operations = 0, allRows = 0, rows = 0;
        if (!r.text(table.name) || !r.number(operations) || !r.number(allRows) || !r.number(rows))
            return false;
        table.operations = static_cast<uint32_t>(operations);
        table.allRows = allRows != 0;
        for (uint64_t j = 0; j < rows; j++) {
            uint64_t rowid = 0, operation = 0;
            if (!r.number(rowid) || !r.number(operation))
                return false;
            table.rows.emplace_back(static_cast<int64_t>(rowid), static_cast<uint32_t>(operation));
        }
        commit.tables.push_back(std::move(table));
    }
    if (!r.number(messages))
        return false;
    for (uint64_t i = 0; i < messages; i++) {
        std::string queue;
        uint64_t count = 0;
        if (!r.text(queue) || !r.number(count))
            return false;
        std::vector<std::string> consumers(count);
        for (std::string &consumer : consumers)
            if (!r.text(consumer))
                return false;
        commit.messages.emplace_back(std::move(queue), std::move(consumers));
    }
    return true;
}

} // namespace

bool vxlNotifyRemote_othersWatch(VxlDatabase &database)
{
    struct stat info {};
    std::string directory = watchersOf(database);
    if (stat(directory.c_str(), &info) != 0)
        return false;
    std::lock_guard guard(knownLock);
    Known &k = known()[&database];
    // The time compared was taken before the list is read. When readOthers removes a dead mark the
    // directory's time moves, so the next call reads the list once more and then settles.
    if (info.st_ctim.tv_sec != k.changed.tv_sec || info.st_ctim.tv_nsec != k.changed.tv_nsec) {
        k.changed = info.st_ctim;
        k.others = readOthers(directory);
    }
    return k.others;
}

void vxlNotifyRemote_start(VXLError *error, VxlDatabase &database, VxlWork &work,
                           int64_t &lastSeq)
{
    // No log yet: its first writer makes it, and all its rows are new.
    VxlStatement last(work, nullptr, error, "SELECT COALESCE(MAX(SEQ), 0) FROM \"VXL$CHANGE$LOG\"");
    // The position is read before the mark is made, so whatever gets logged because of the mark
    // has a higher number and will be read.
    lastSeq = last.row() ? last.integer(0) : 0;
    std::string directory = watchersOf(database);
    mkdir(directory.c_str(), 0700);
    std::string mark = directory + "/" + std::to_string(getpid());
    // The file stays empty, as its name is all that is read. Without O_EXCL, a mark left by an
    // ended process with the same id is simply taken over.
    int fd = open(mark.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0)
        close(fd);
}

void vxlNotifyRemote_stop(VxlDatabase &database)
{
    // Removing the mark changes the directory's time, which makes other processes read the list
    // again. The directory itself stays.
    unlink((watchersOf(database) + "/" + std::to_string(getpid())).c_str());
}

void vxlNotifyRemote_log(VxlCall &call, VxlWork &work)
{
    // A failure is recorded on the call's error handle, and the commit
    // goes on: only the other processes miss this one.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    // A statement on a table that does not exist fails to prepare, so after the log is made a
    // fresh statement is needed instead of a second run of this one.
    VxlStatement insert(call, work, INSERT_LOG);
    std::string changes = encode(work.captured.get(), work.queued.get());
    auto bindAll = [&](VxlStatement &statement) {
        statement.bind(1, static_cast<int64_t>(getpid())).bind(2, now);
        statement.bindBlob(3, changes.data(), changes.size());
    };
    bindAll(insert);
    if (insert.run() != VXL_SUCCESS) {
        // The first log row of the database makes the log, in the same
        // transaction.
        if (VxlStatement(call, work, CREATE_LOG).run() != VXL_SUCCESS)
            return;
        VxlStatement again(call, work, INSERT_LOG);
        bindAll(again);
        if (again.run() != VXL_SUCCESS)
            return;
    }
    // Pruning follows the insert, so the newest row always remains and SEQ keeps rising. An
    // emptied table would number from 1 again, below the position the readers hold. With now at
    // 1000, rows stamped below 940 go and one stamped 940 stays.
    VxlStatement prune(call, work, "DELETE FROM \"VXL$CHANGE$LOG\" WHERE AT < ?1");
    prune.bind(1, now - KEEP_SECONDS);
    prune.run();
}

bool vxlNotifyRemote_changed(VXLError *error, VxlWork &work, int64_t &dataVersion)
{
    // SQLite changes this value when another connection commits, not for commits made on this one.
    // If it cannot be read, dataVersion stays as it was and the next poll compares again.
    VxlStatement pragma(work, nullptr, error, "PRAGMA data_version");
    if (!pragma.row() || pragma.integer(0) == dataVersion)
        return false;
    dataVersion = pragma.integer(0);
    return true;
}

void vxlNotifyRemote_read(VXLError *error, VxlWork &work, int64_t &lastSeq,
                          std::vector<VxlRemoteCommit> &commits)
{
    VxlStatement rows(work, nullptr, error,
                      "SELECT SEQ, PID, CHANGES FROM \"VXL$CHANGE$LOG\" WHERE SEQ > ?1 ORDER BY SEQ");
    rows.bind(1, lastSeq);
    int64_t self = getpid();
    while (rows.row()) {
        // The position moves before the row is judged, so own rows and rows that do not decode are
        // not read again. From 7, with row 8 its own and row 9 foreign, one commit is added and
        // the position becomes 9.
        lastSeq = rows.integer(0);
        if (rows.integer(1) == self)
            continue;
        size_t size = 0;
        const void *data = rows.blob(2, size);
        VxlRemoteCommit commit;
        if (decode(data, size, commit))
            commits.push_back(std::move(commit));
    }
}
