// vxlLobFile.cpp - opening and reading BFILEs under their directory objects.
#include "vxlLobFile.h"

#include "vxlDirectory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// sizeof counts the literal's own zero, so the mark takes 9 bytes in the stored form.
constexpr char STORED_MARK[] = "VXLBFILE"; // followed by a zero byte, the directory, a zero byte, the name

// Without a slash and other than "." or "..", a name can only mean an entry directly in the
// directory. A zero byte would silently cut the name short at c_str().
bool plainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

int fileFailed(VXLError *error, const char *operation, int code)
{
    return vxlError_set(error, VXL_ERR_LOB_FILE_FAILED, operation, std::strerror(code));
}

} // namespace

// Opens the directory first and then the name relative to it. The locator changes only after every
// check has passed, so a failure leaves a file it already had open in place.
int vxlLobFile_open(VXLError *error, VxlDatabase &database, VXLLobLocator &locator)
{
    if (!plainName(locator.fileName))
        return vxlError_set(error, VXL_ERR_LOB_FILE_NAME, locator.fileName.c_str());
    std::string path;
    bool found = false;
    if (vxlDirectory_find(error, database, locator.directory, path, found) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!found)
        return vxlError_set(error, VXL_ERR_LOB_NO_FILE, "open");
    int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return vxlError_set(error, VXL_ERR_LOB_NO_FILE, "open");
    // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a FIFO from blocking the
    // open before it is refused as no regular file.
    int fd = ::openat(dir, locator.fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Saved at once, since the close that follows may overwrite errno.
    int code = errno;
    ::close(dir);
    if (fd < 0)
        return code == ENOENT ? vxlError_set(error, VXL_ERR_LOB_NO_FILE, "open")
               : code == ELOOP ? vxlError_set(error, VXL_ERR_LOB_FILE_NAME, locator.fileName.c_str())
                               : fileFailed(error, "open", code);
    struct stat st;
    // Asks the open descriptor rather than the path, so the answer is about the very file that
    // will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return vxlError_set(error, VXL_ERR_LOB_FILE_NAME, locator.fileName.c_str());
    }
    vxlLobFile_close(locator);
    locator.fd = fd;
    return VXL_SUCCESS;
}

// An fd of -1 means closed, so a second call does nothing.
void vxlLobFile_close(VXLLobLocator &locator)
{
    if (locator.fd >= 0)
        ::close(locator.fd);
    locator.fd = -1;
}

// Opens a closed locator only for the question and closes it again, while one already open stays
// open. When that open fails, `length` is not set.
int vxlLobFile_length(VXLError *error, VxlDatabase &database, VXLLobLocator &locator,
                      uint64_t &length)
{
    bool opened = locator.fd < 0;
    if (opened && vxlLobFile_open(error, database, locator) != VXL_SUCCESS)
        return VXL_ERROR;
    struct stat st;
    int result = ::fstat(locator.fd, &st) == 0 ? VXL_SUCCESS : fileFailed(error, "stat", errno);
    length = result == VXL_SUCCESS ? static_cast<uint64_t>(st.st_size) : 0;
    if (opened)
        vxlLobFile_close(locator);
    return result;
}

// Needs an open locator; `offset` counts from 0. pread may return less than asked, so the loop
// goes on until the buffer is full or the file ends. From a 10 byte file, offset 8 and size 4 give
// read 2 with success.
int vxlLobFile_read(VXLError *error, VXLLobLocator &locator, uint64_t offset, void *buffer,
                    size_t size, size_t &read)
{
    read = 0;
    while (read < size) {
        ssize_t got = ::pread(locator.fd, static_cast<char *>(buffer) + read, size - read,
                              static_cast<off_t>(offset + read));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fileFailed(error, "read", errno);
        if (got == 0)
            break;
        read += static_cast<size_t>(got);
    }
    return VXL_SUCCESS;
}

// Directory DOCS and file a.txt give 9 + 4 + 1 + 5 = 19 bytes; vxlLobFile_parseStored splits them
// again.
std::string vxlLobFile_storedForm(const std::string &directory, const std::string &fileName)
{
    std::string stored(STORED_MARK, sizeof STORED_MARK); // with its zero byte
    stored.append(directory).append(1, '\0').append(fileName);
    return stored;
}

bool vxlLobFile_parseStored(const void *data, size_t size, std::string &directory,
                            std::string &fileName)
{
    const char *p = static_cast<const char *>(data);
    if (size < sizeof STORED_MARK || std::memcmp(p, STORED_MARK, sizeof STORED_MARK) != 0)
        return false;
    std::string rest(p + sizeof STORED_MARK, size - sizeof STORED_MARK);
    // The first zero after the mark ends the directory and all that follows is the file name.
    // Without one the value is not a stored BFILE, and both outputs stay untouched.
    size_t zero = rest.find('\0');
    if (zero == std::string::npos)
        return false;
    directory = rest.substr(0, zero);
    fileName = rest.substr(zero + 1);
    return true;
}
