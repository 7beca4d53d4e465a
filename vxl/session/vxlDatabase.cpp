// vxlDatabase.cpp - connect strings, the process-wide set of databases, the
// instance state, live sessions and the writer lock of each database.
#include "vxlDatabase.h"

#include "vxlBranch.h"
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlSessionCore.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *MEMORY_PREFIX = "memory:";
constexpr int DEFAULT_BUSY_TIMEOUT_MS = 5000;

// What a connect string names: an in-memory database or a file.
struct Location {
    bool inMemory = false;
    std::string databaseName; // NAME
};

// A database name: letters, digits, '_', '$', '#', '-' and '.', not
// starting with '.' or '-', so that it can never name another directory
// or change the meaning of a file path or URI.
bool validName(const std::string &name)
{
    if (name.empty() || name.size() > VXL_MAX_DATABASE_NAME || name[0] == '.' || name[0] == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '$' || c == '#' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool parse(const std::string &connectString, Location &location)
{
    size_t prefix = std::strlen(MEMORY_PREFIX);
    location.inMemory = connectString.compare(0, prefix, MEMORY_PREFIX) == 0;
    location.databaseName = location.inMemory ? connectString.substr(prefix) : connectString;
    return validName(location.databaseName);
}

// In-memory databases are files in a directory of this process on a memory
// file system (/dev/shm where there is one), in write-ahead-log mode and
// without syncing. SQLite's memdb VFS would let one session's open write
// transaction lock every other session out, even from reading and from
// logging on; a write-ahead log lets readers go on beside the writer.
char memoryDirectory[PATH_MAX];
pid_t memoryDirectoryOwner;

void removeMemoryDirectory()
{
    // Not from a child forked by the process that made it.
    if (getpid() == memoryDirectoryOwner)
        std::filesystem::remove_all(memoryDirectory);
}

// Directories "vxl-memory-<pid>-..." that processes which ended without
// removing them (killed ones) left behind.
void removeLeftovers(const std::string &base)
{
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(base, failed)) {
        std::string name = entry.path().filename().string();
        long pid = 0;
        if (std::sscanf(name.c_str(), "vxl-memory-%ld-", &pid) == 1 && pid > 0 &&
            kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), failed);
    }
}

// The directory, made on first use; empty when none can be made.
std::string memoryDirectoryPath()
{
    static const bool made = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
        removeLeftovers(base);
        std::string pattern = base + "/vxl-memory-" + std::to_string(getpid()) + "-XXXXXX";
        if (pattern.size() >= sizeof memoryDirectory)
            return false;
        std::strcpy(memoryDirectory, pattern.c_str());
        if (!mkdtemp(memoryDirectory))
            return false;
        memoryDirectoryOwner = getpid();
        std::atexit(removeMemoryDirectory);
        return true;
    }();
    return made ? memoryDirectory : "";
}

std::string memoryPath(const std::string &name)
{
    return memoryDirectoryPath() + "/" + name + ".db";
}

std::string filePath(const std::string &name)
{
    return vxlSettings_dataDir() + "/" + name + ".db";
}

// The databases in use, by memory name or real file path. Never destroyed:
// sessions may still end in exit handlers after static destructors ran.
struct Registry {
    std::mutex lock;
    std::map<std::string, VxlDatabaseRef> databases;
};

Registry &registry()
{
    static Registry *instance = new Registry;
    return *instance;
}

std::string memoryKey(const std::string &name)
{
    return MEMORY_PREFIX + name;
}

int openFile(VXLError *error, const std::string &path, int flags, bool inMemory, sqlite3 **db)
{
    *db = nullptr;
    int status = sqlite3_open_v2(path.c_str(), db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (status == SQLITE_OK && inMemory)
        status = sqlite3_exec(*db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    if (status != SQLITE_OK) {
        int result = vxlDatabase_engineError(error, *db);
        sqlite3_close(*db);
        *db = nullptr;
        return result;
    }
    sqlite3_busy_timeout(*db, DEFAULT_BUSY_TIMEOUT_MS);
    return VXL_SUCCESS;
}

// Opens a file database not yet in the set and checks that it is one.
int openExisting(VXLError *error, const std::string &connectString, const std::string &path,
                 VxlDatabaseRef &database)
{
    sqlite3 *db = nullptr;
    if (openFile(error, path, SQLITE_OPEN_READWRITE, false, &db) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlVersion version{};
    bool isDatabase = false;
    int result = vxlCatalog_readVersion(error, db, version, isDatabase);
    sqlite3_close(db);
    if (result != VXL_SUCCESS)
        return result;
    if (!isDatabase)
        return vxlError_set(error, VXL_ERR_NOT_A_DATABASE, connectString.c_str());
    database = std::make_shared<VxlDatabase>(connectString, path, false, version);
    return VXL_SUCCESS;
}

int createFile(VXLError *error, const std::string &connectString, const std::string &directory,
               const std::string &path)
{
    if (directory.empty())
        return vxlError_set(error, VXL_ERR_DATABASE_FILE, path.c_str(), "no directory for it");
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return vxlError_set(error, VXL_ERR_DATABASE_FILE, path.c_str(), std::strerror(errno));
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return vxlError_set(error, VXL_ERR_DATABASE_EXISTS, connectString.c_str());
        return vxlError_set(error, VXL_ERR_DATABASE_FILE, path.c_str(), std::strerror(errno));
    }
    close(fd);
    return VXL_SUCCESS;
}

void removeFiles(const std::string &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        unlink((path + suffix).c_str());
}

} // namespace

VxlDatabase::VxlDatabase(std::string name, std::string location, bool inMemory,
                         VxlVersion serverVersion)
    : name_(std::move(name)), location_(std::move(location)), inMemory_(inMemory),
      serverVersion_(serverVersion), branches_(std::make_unique<VxlBranchTable>())
{
}

VxlDatabase::~VxlDatabase()
{
    branches_.reset(); // prepared transactions end before the database goes
    sqlite3_close(keeper_);
}

int VxlDatabase::openConnection(VXLError *error, sqlite3 **db) const
{
    return openFile(error, location_, SQLITE_OPEN_READWRITE, inMemory_, db);
}

VxlInstanceState VxlDatabase::state()
{
    std::lock_guard guard(stateLock_);
    return state_;
}

void VxlDatabase::start(VxlInstanceState state, std::map<std::string, std::string> parameters)
{
    std::lock_guard guard(stateLock_);
    state_ = state;
    parameters_ = std::move(parameters);
}

void VxlDatabase::shutDown()
{
    std::lock_guard guard(stateLock_);
    state_ = VxlInstanceState::shutDown;
}

bool VxlDatabase::parameter(const std::string &name, std::string &value)
{
    std::lock_guard guard(stateLock_);
    auto found = parameters_.find(name);
    if (found == parameters_.end())
        return false;
    value = found->second;
    return true;
}

void VxlDatabase::addSession(VxlSessionCore *session)
{
    std::lock_guard guard(sessionsLock_);
    sessions_.insert(session);
}

void VxlDatabase::removeSession(VxlSessionCore *session)
{
    std::lock_guard guard(sessionsLock_);
    sessions_.erase(session);
}

void VxlDatabase::endSessions(int32_t code, const VxlSessionCore *except)
{
    // Under the lock, so that no session can be torn down meanwhile; ending
    // one from the server side never waits for the session's own calls.
    std::lock_guard guard(sessionsLock_);
    for (VxlSessionCore *session : sessions_)
        if (session != except)
            session->endFromServer(code);
}

int VxlDatabase::lockWriter(VxlCall &call, const VxlWork *work)
{
    // A detached global transaction may hold the lock; when its timeout
    // passes it is rolled back, which frees the lock, so the wait wakes then.
    int result;
    do {
        std::optional<VxlCall::Clock::time_point> nextExpiry = branches_->expire();
        result = call.wait(writerLock_, writerFree_, [&] {
            if (writer_ && writer_ != work)
                return false;
            writer_ = work;
            return true;
        }, nextExpiry);
    } while (result == VXL_NO_DATA);
    return result;
}

bool VxlDatabase::tryLockWriter(const VxlWork *work)
{
    std::lock_guard guard(writerLock_);
    if (writer_ && writer_ != work)
        return false;
    writer_ = work;
    return true;
}

void VxlDatabase::unlockWriter(const VxlWork *work)
{
    {
        std::lock_guard guard(writerLock_);
        if (writer_ != work)
            return;
        writer_ = nullptr;
    }
    writerFree_.notify_all();
}

int vxlDatabase_resolve(VXLError *error, const std::string &connectString, VxlDatabaseRef &database)
{
    Location location;
    if (!parse(connectString, location))
        return vxlError_set(error, VXL_ERR_NO_SUCH_DATABASE, connectString.c_str());
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    if (location.inMemory) {
        auto found = r.databases.find(memoryKey(location.databaseName));
        if (found == r.databases.end())
            return vxlError_set(error, VXL_ERR_NO_SUCH_DATABASE, connectString.c_str());
        database = found->second;
        return VXL_SUCCESS;
    }
    char resolved[PATH_MAX];
    if (!realpath(filePath(location.databaseName).c_str(), resolved))
        return vxlError_set(error, VXL_ERR_NO_SUCH_DATABASE, connectString.c_str());
    VxlDatabaseRef &entry = r.databases[resolved];
    if (!entry && openExisting(error, connectString, resolved, entry) != VXL_SUCCESS) {
        r.databases.erase(resolved);
        return VXL_ERROR;
    }
    database = entry;
    return VXL_SUCCESS;
}

int vxlDatabase_create(VXLError *error, const std::string &connectString,
                       const std::string &serverVersion, const std::string &userName,
                       const VxlSecret &password)
{
    Location location;
    if (!parse(connectString, location))
        return vxlError_set(error, VXL_ERR_NO_SUCH_DATABASE, connectString.c_str());
    VxlVersion version = vxlSettings_clientVersion();
    if (!serverVersion.empty() && !vxlVersion_parse(serverVersion.c_str(), version))
        return vxlError_set(error, VXL_ERR_INVALID_VERSION, serverVersion.c_str());

    Registry &r = registry();
    std::lock_guard guard(r.lock);
    std::string directory = location.inMemory ? memoryDirectoryPath() : vxlSettings_dataDir();
    std::string where = directory + "/" + location.databaseName + ".db";
    if (location.inMemory && r.databases.count(memoryKey(location.databaseName)))
        return vxlError_set(error, VXL_ERR_DATABASE_EXISTS, connectString.c_str());
    if (createFile(error, connectString, directory, where) != VXL_SUCCESS)
        return VXL_ERROR;

    sqlite3 *db = nullptr;
    int result = openFile(error, where, SQLITE_OPEN_READWRITE, location.inMemory, &db);
    if (result == VXL_SUCCESS)
        result = vxlCatalog_create(error, db, version);
    if (result == VXL_SUCCESS)
        result = vxlCatalog_addUser(error, db, userName, password, VXL_PRIV_ALL);
    if (result != VXL_SUCCESS) {
        sqlite3_close(db);
        removeFiles(where);
        return VXL_ERROR;
    }
    if (!location.inMemory) {
        sqlite3_close(db);
        return VXL_SUCCESS;
    }
    // The first connection stays open while the database exists, so that
    // its log is not taken down and set up again with every session.
    auto database = std::make_shared<VxlDatabase>(connectString, where, true, version);
    database->setKeeper(db);
    r.databases[memoryKey(location.databaseName)] = std::move(database);
    return VXL_SUCCESS;
}

int vxlDatabase_drop(VXLError *error, const std::string &connectString)
{
    Location location;
    if (!parse(connectString, location))
        return vxlError_set(error, VXL_ERR_NO_SUCH_DATABASE, connectString.c_str());
    Registry &r = registry();
    std::unique_lock guard(r.lock);
    std::string key;
    if (location.inMemory) {
        key = memoryKey(location.databaseName);
    } else {
        char resolved[PATH_MAX];
        if (!realpath(filePath(location.databaseName).c_str(), resolved))
            return vxlError_set(error, VXL_ERR_NO_SUCH_DATABASE, connectString.c_str());
        key = resolved;
    }
    auto found = r.databases.find(key);
    if (found == r.databases.end() && location.inMemory)
        return vxlError_set(error, VXL_ERR_NO_SUCH_DATABASE, connectString.c_str());
    // Servers and sessions hold references; only the set's own means unused.
    if (found != r.databases.end() && found->second.use_count() > 1)
        return vxlError_set(error, VXL_ERR_DATABASE_IN_USE, connectString.c_str());
    VxlDatabaseRef dropped;
    if (found != r.databases.end()) {
        dropped = std::move(found->second);
        r.databases.erase(found);
    }
    guard.unlock();
    dropped.reset(); // closes the keeper of an in-memory database
    removeFiles(location.inMemory ? memoryPath(location.databaseName) : key);
    return VXL_SUCCESS;
}

int vxlDatabase_exec(VXLError *error, sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return vxlDatabase_engineError(error, db);
    return VXL_SUCCESS;
}

int vxlDatabase_engineError(VXLError *error, sqlite3 *db)
{
    if (!db)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    return vxlError_set(error, VXL_ERR_ENGINE, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}
