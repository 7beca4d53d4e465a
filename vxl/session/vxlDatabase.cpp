// vxlDatabase.cpp - connect strings, the process-wide set of databases, the
// instance state, live sessions and the writer lock of each database.
#include "vxlDatabase.h"

#include "vxlBranch.h"
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabaseFiles.h"
#include "vxlDbErrors.h"
#include "vxlGrants.h"
#include "vxlQueueStore.h"
#include "vxlSequence.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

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

// Opens a file database not yet in the set and checks that it is one.
int openExisting(VXLError *error, const std::string &connectString, const std::string &path,
                 VxlDatabaseRef &database)
{
    auto opened = std::make_shared<VxlDatabase>(connectString, path, false);
    VxlVersion version{};
    bool isDatabase = false;
    if (opened->openCatalog(error) != VXL_SUCCESS ||
        vxlCatalog_readVersion(error, *opened, version, isDatabase) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!isDatabase)
        return vxlError_set(error, VXL_ERR_NOT_A_DATABASE, connectString.c_str());
    opened->setServerVersion(version);
    database = std::move(opened);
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

} // namespace

VxlDatabase::VxlDatabase(std::string name, std::string location, bool inMemory)
    : name_(std::move(name)), location_(std::move(location)), inMemory_(inMemory),
      branches_(std::make_unique<VxlBranchTable>()), grants_(std::make_unique<VxlGrantCache>()),
      queueSignal_(std::make_unique<VxlQueueSignal>())
{
}

VxlDatabase::~VxlDatabase()
{
    branches_.reset(); // prepared transactions end before the database goes
    grants_.reset();   // its statement on the catalog's connection too
    catalog_.reset();
    vxlSequence_databaseClosed(*this);
}

int VxlDatabase::openConnection(VXLError *error, VxlConnectionUse use, sqlite3 **db) const
{
    return vxlEngine_open(error, location_, inMemory_, use, db);
}

int VxlDatabase::openCatalog(VXLError *error)
{
    auto work = std::make_unique<VxlWork>();
    if (vxlWork_open(error, *this, *work, VxlConnectionUse::library) != VXL_SUCCESS)
        return VXL_ERROR;
    catalog_ = std::move(work);
    return VXL_SUCCESS;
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

int VxlDatabase::lockWriter(VxlCall &call, const void *owner)
{
    // A detached global transaction may hold the lock; when its timeout
    // passes it is rolled back, which frees the lock, so the wait wakes then.
    int result;
    do {
        std::optional<VxlCall::Clock::time_point> nextExpiry = branches_->expire();
        result = call.wait(writerLock_, writerFree_, [&] {
            if (writer_ && writer_ != owner)
                return false;
            writer_ = owner;
            return true;
        }, nextExpiry);
    } while (result == VXL_NO_DATA);
    return result;
}

bool VxlDatabase::tryLockWriter(const void *owner)
{
    std::lock_guard guard(writerLock_);
    if (writer_ && writer_ != owner)
        return false;
    writer_ = owner;
    return true;
}

void VxlDatabase::unlockWriter(const void *owner)
{
    {
        std::lock_guard guard(writerLock_);
        if (writer_ != owner)
            return;
        writer_ = nullptr;
        writesEnded_.fetch_add(1, std::memory_order_release);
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
                       const std::string &serverVersion, const std::vector<VxlNewUser> &users)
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
    std::string building = where;
    if (location.inMemory) {
        // Nothing of the process sees it before it is in the set.
        if (r.databases.count(memoryKey(location.databaseName)))
            return vxlError_set(error, VXL_ERR_DATABASE_EXISTS, connectString.c_str());
        if (createFile(error, connectString, directory, where) != VXL_SUCCESS)
            return VXL_ERROR;
    } else {
        struct stat existing;
        if (stat(where.c_str(), &existing) == 0)
            return vxlError_set(error, VXL_ERR_DATABASE_EXISTS, connectString.c_str());
        if (vxlDatabaseFiles_startBuild(error, directory, location.databaseName, building) !=
            VXL_SUCCESS)
            return VXL_ERROR;
    }

    auto database = std::make_shared<VxlDatabase>(connectString, building, location.inMemory);
    database->setServerVersion(version);
    VxlCall call(VxlFunction::databaseCreate, error);
    int result = database->openCatalog(error);
    if (result == VXL_SUCCESS)
        result = vxlCatalog_create(call, *database, version);
    for (size_t i = 0; i < users.size() && result == VXL_SUCCESS; i++)
        result = vxlCatalog_addUser(call, *database, users[i].name, users[i].password,
                                    i == 0 ? VXL_PRIV_ALL : users[i].privileges);
    if (result == VXL_SUCCESS)
        vxlDatabaseFiles_testStop("database-built");
    if (result != VXL_SUCCESS || !location.inMemory) {
        database.reset(); // closes the catalog's connection
        if (result != VXL_SUCCESS) {
            vxlDatabaseFiles_removeAll(building);
            return VXL_ERROR;
        }
        return vxlDatabaseFiles_finishBuild(error, connectString, building, where);
    }
    // The catalog's connection of an in-memory database stays open while
    // the database exists, so that its log is not taken down and set up
    // again with every session.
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
    // Global transactions the process keeps count as use too.
    if (found != r.databases.end() &&
        (found->second.use_count() > 1 || !found->second->branches().empty()))
        return vxlError_set(error, VXL_ERR_DATABASE_IN_USE, connectString.c_str());
    VxlDatabaseRef dropped;
    if (found != r.databases.end()) {
        dropped = std::move(found->second);
        r.databases.erase(found);
    }
    if (!location.inMemory) {
        // Still under the set's lock, so that no session of this process
        // opens the file before it is gone.
        dropped.reset(); // closes the catalog's connection
        return vxlDatabaseFiles_drop(error, connectString, key);
    }
    guard.unlock();
    dropped.reset(); // closes the catalog's connection
    vxlDatabaseFiles_removeAll(memoryPath(location.databaseName));
    return VXL_SUCCESS;
}
