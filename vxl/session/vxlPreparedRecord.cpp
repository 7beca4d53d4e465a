// vxlPreparedRecord.cpp - prepared transactions' records on disk.
#include "vxlPreparedRecord.h"

#include "vxlDatabaseFiles.h"
#include "vxlDbErrors.h"

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records larger than this are refused as damaged when read.
constexpr off_t MAX_RECORD = off_t(1) << 34;

std::string directoryOf(const std::string &databasePath)
{
    return databasePath + VXL_PREPARED_SUFFIX;
}

// Hex makes any key a plain file name, even one with a slash or a zero byte: "A/" becomes "412f".
// The unsigned char keeps each byte to two digits, which with the terminator fill `hex`.
std::string pathOf(const std::string &databasePath, const std::string &key)
{
    std::string path = directoryOf(databasePath) + "/";
    for (unsigned char c : key) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        path += hex;
    }
    return path;
}

// The key a record's file name spells in hex; false for any other name
// (a record being written, a file that is no record).
bool keyOf(const std::string &name, std::string &key)
{
    if (name.empty() || name.size() % 2 != 0)
        return false;
    key.clear();
    for (size_t i = 0; i < name.size(); i += 2) {
        unsigned value = 0;
        for (size_t j = i; j < i + 2; j++) {
            char c = name[j];
            // Only the lower-case digits pathOf writes are accepted, so one key has one file name.
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            // For "2f" this gives 2 * 16 + 15 = 47, the slash again.
            value = value * 16 + static_cast<unsigned>(digit);
        }
        key += static_cast<char>(value);
    }
    return true;
}

// The error number is a parameter because cleanup calls between the failure and this report may
// change errno.
int recordError(VXLError *error, const std::string &label, const char *what, int number)
{
    return vxlError_set(error, VXL_ERR_PREPARED_RECORD, label.c_str(), what,
                        std::strerror(number));
}

// Syncing a file does not make its directory entry durable; a rename or an unlink needs the
// directory synced as well.
bool syncDirectory(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// A write may take only part of the data, so the loop continues from where it stopped. A result of
// zero counts as failure, otherwise the loop might never end.
bool writeAll(int fd, const std::string &contents)
{
    for (size_t at = 0; at < contents.size();) {
        ssize_t written = write(fd, contents.data() + at, contents.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

// The descriptor is owned from construction on. A record that was not removed keeps its file and
// can be taken up again.
VxlPreparedRecord::~VxlPreparedRecord()
{
    close(fd_);
}

// The unlink happens while the lock is still held; a process that had already opened the file gets
// the lock later and sees a link count of zero in vxlPreparedRecord_take.
void VxlPreparedRecord::remove()
{
    unlink(path_.c_str());
    syncDirectory(path_.substr(0, path_.rfind('/')));
}

int vxlPreparedRecord_write(VXLError *error, const std::string &databasePath,
                            const std::string &key, const std::string &label,
                            const std::string &contents, std::unique_ptr<VxlPreparedRecord> &held)
{
    std::string directory = directoryOf(databasePath);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return recordError(error, label, "written", errno);
    std::string path = pathOf(databasePath, key);
    // In the same directory, so the rename stays within one file system and replaces the name in
    // one step. The dot makes keyOf skip the file, and the process id keeps writers in different
    // processes apart.
    std::string temporary = path + ".new-" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return recordError(error, label, "written", errno);
    // Locked before it has its name, so that no other process can take it
    // up in between.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, contents) || fsync(fd) != 0 ||
        rename(temporary.c_str(), path.c_str()) != 0 || !syncDirectory(directory)) {
        // Saved first, since unlink and close may overwrite errno.
        int number = errno;
        unlink(temporary.c_str());
        close(fd);
        return recordError(error, label, "written", number);
    }
    // The lock belongs to the open file and not to its name, so it survived the rename and passes
    // to `held` with the descriptor.
    held = std::make_unique<VxlPreparedRecord>(fd, path);
    return VXL_SUCCESS;
}

// Success alone does not mean a record was found: the caller must look at `held`, which is set
// only when the contents were read in full.
int vxlPreparedRecord_take(VXLError *error, const std::string &databasePath,
                           const std::string &key, const std::string &label,
                           std::string &contents, std::unique_ptr<VxlPreparedRecord> &held)
{
    std::string path = pathOf(databasePath, key);
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? VXL_SUCCESS : recordError(error, label, "read", errno);
    // Does not wait for the holder. A second open of the file conflicts with the lock even within
    // the same process, so that also reports the transaction as busy.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int number = errno;
        close(fd);
        return number == EWOULDBLOCK
                   ? vxlError_set(error, VXL_ERR_TRANSACTION_BUSY, label.c_str())
                   : recordError(error, label, "read", number);
    }
    // Completed by its holder just before the lock was taken.
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_nlink == 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return VXL_SUCCESS;
    }
    // Checked before the resize, so that a damaged size cannot ask for more than 2^34 bytes of
    // memory.
    if (status.st_size > MAX_RECORD) {
        close(fd);
        return vxlError_set(error, VXL_ERR_PREPARED_RECORD, label.c_str(), "read",
                            "it is damaged");
    }
    contents.resize(static_cast<size_t>(status.st_size));
    size_t at = 0;
    while (at < contents.size()) {
        ssize_t got = pread(fd, contents.data() + at, contents.size() - at,
                            static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of zero means the file ended before its stated size; errno says nothing then, so
        // EIO is reported.
        if (got <= 0) {
            int number = got < 0 ? errno : EIO;
            close(fd);
            return recordError(error, label, "read", number);
        }
        at += static_cast<size_t>(got);
    }
    held = std::make_unique<VxlPreparedRecord>(fd, path);
    return VXL_SUCCESS;
}

// No lock is taken, so a listed key may be held by another process or gone by the time it is
// taken. With the error code passed, a directory that does not exist yields no entries instead of
// an exception.
void vxlPreparedRecord_keys(const std::string &databasePath, std::set<std::string> &keys)
{
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(directoryOf(databasePath), failed)) {
        std::string key;
        if (keyOf(entry.path().filename().string(), key))
            keys.insert(key);
    }
}
