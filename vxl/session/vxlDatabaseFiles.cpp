// vxlDatabaseFiles.cpp - building, publishing and removing the files of a
// file database.
#include "vxlDatabaseFiles.h"

#include "vxlDbErrors.h"
#include "vxlEngineLock.h"
#include "vxlSettings.h"

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *BUILD_MARK = ".db.new-";

int fileError(VXLError *error, const std::string &path)
{
    return vxlError_set(error, VXL_ERR_DATABASE_FILE, path.c_str(), std::strerror(errno));
}

// Flushes a file or directory to stable storage.
bool syncPath(const std::string &path, bool directory)
{
    int fd = open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// Builds that processes which were killed left in a directory:
// ".NAME.db.new-<pid>-XXXXXX" of a process that no longer exists.
void removeLeftoverBuilds(const std::string &directory)
{
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(directory, failed)) {
        std::string file = entry.path().filename().string();
        size_t mark = file.find(BUILD_MARK);
        if (file[0] != '.' || mark == std::string::npos)
            continue;
        long pid = std::strtol(file.c_str() + mark + std::strlen(BUILD_MARK), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            vxlDatabaseFiles_removeAll(entry.path().string());
    }
}

} // namespace

int vxlDatabaseFiles_startBuild(VXLError *error, const std::string &directory,
                                const std::string &name, std::string &temporary)
{
    if (directory.empty())
        return vxlError_set(error, VXL_ERR_DATABASE_FILE, name.c_str(), "no directory for it");
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return fileError(error, directory);
    removeLeftoverBuilds(directory);
    std::string pattern = directory + "/." + name + BUILD_MARK + std::to_string(getpid()) +
                          "-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkostemp(path.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return fileError(error, pattern);
    close(fd);
    temporary = path.data();
    return VXL_SUCCESS;
}

int vxlDatabaseFiles_finishBuild(VXLError *error, const std::string &connectString,
                                 const std::string &temporary, const std::string &path)
{
    // The engine folds its log into the file when the last connection
    // closes; what is left of the side files belongs to nothing now.
    for (const char *suffix : VXL_SIDE_SUFFIXES)
        unlink((temporary + suffix).c_str());
    int result = VXL_SUCCESS;
    if (!syncPath(temporary, false)) {
        result = fileError(error, temporary);
    } else {
        // Side files without a database are what a killed drop left: a new
        // database must never take up an old log.
        struct stat existing;
        if (stat(path.c_str(), &existing) != 0)
            vxlDatabaseFiles_removeAll(path);
        // A link never replaces a database that appeared meanwhile.
        if (link(temporary.c_str(), path.c_str()) != 0)
            result = errno == EEXIST ? vxlError_set(error, VXL_ERR_DATABASE_EXISTS,
                                                    connectString.c_str())
                                     : fileError(error, path);
    }
    unlink(temporary.c_str());
    std::string directory = std::filesystem::path(path).parent_path().string();
    if (result == VXL_SUCCESS && !syncPath(directory.empty() ? "." : directory, true))
        result = fileError(error, directory);
    return result;
}

void vxlDatabaseFiles_removeAll(const std::string &path)
{
    for (const char *suffix : VXL_SIDE_SUFFIXES)
        unlink((path + suffix).c_str());
    std::error_code failed;
    std::filesystem::remove_all(path + VXL_PREPARED_SUFFIX, failed);
    unlink(path.c_str());
}

int vxlDatabaseFiles_drop(VXLError *error, const std::string &connectString,
                          const std::string &path)
{
    sqlite3 *db = nullptr;
    if (vxlEngineLock_exclusive(error, connectString, path, &db) != VXL_SUCCESS)
        return VXL_ERROR;
    vxlDatabaseFiles_removeAll(path);
    sqlite3_close(db);
    return VXL_SUCCESS;
}

void vxlDatabaseFiles_testStop(const char *step)
{
    const char *setting = std::getenv("VXL_TEST_STOP_AT");
    if (setting && std::strcmp(setting, step) == 0 && vxlSettings_testControls())
        raise(SIGSTOP);
}
