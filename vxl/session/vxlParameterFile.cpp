// vxlParameterFile.cpp - reading a startup's parameter file.
#include "vxlParameterFile.h"

#include "vxlDbErrors.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Strips '\r' as well, so lines ending in "\r\n" read the same. In "  a b " the text starts at 2
// and ends at 4, giving "a b"; a blank text gives "".
std::string trim(const std::string &text)
{
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// Blanks inside a name are refused, as is an empty name. The cast matters because isalnum is
// undefined for negative char values.
bool validName(const std::string &name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '*')
            return false;
    return true;
}

int fail(VXLError *error, const std::string &path, const std::string &problem)
{
    return vxlError_set(error, VXL_ERR_PFILE, path.c_str(), problem.c_str());
}

// Owns the descriptor so that each return of readText closes it. It cannot be copied, as two
// owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole text of a regular file of bounded size. Opened without
// blocking, so that a pipe with no writer cannot hold the call.
int readText(VXLError *error, const std::string &path, std::string &text)
{
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return fail(error, path, std::strerror(errno));
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    struct stat status;
    if (fstat(file.get(), &status) != 0)
        return fail(error, path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return fail(error, path, "not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(VXL_MAX_PFILE_SIZE) + " bytes";
    if (static_cast<unsigned long long>(status.st_size) > VXL_MAX_PFILE_SIZE)
        return fail(error, path, tooLarge);
    // The file may grow while it is read: one byte beyond the limit tells.
    text.resize(VXL_MAX_PFILE_SIZE + 1);
    size_t length = 0;
    // One read may return less than asked, so this goes on to the end of the file or a full
    // buffer. The buffer holds 1048577 bytes: a file of exactly 1048576 passes, and one that fills
    // the buffer is refused below.
    while (length < text.size()) {
        ssize_t got = read(file.get(), text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(error, path, std::strerror(errno));
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    if (length > VXL_MAX_PFILE_SIZE)
        return fail(error, path, tooLarge);
    text.resize(length);
    return VXL_SUCCESS;
}

} // namespace

int vxlParameterFile_read(VXLError *error, const std::string &path,
                          std::map<std::string, std::string> &parameters)
{
    std::string text;
    if (readText(error, path, text) != VXL_SUCCESS)
        return VXL_ERROR;
    size_t number = 0;
    // A last line without a newline still counts, and a final newline adds no empty line: for
    // "a=1\n" start becomes 4, the size, and the loop ends.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines count too, so the number in a message matches the line in the
        // file.
        if (++number > VXL_MAX_PFILE_LINES)
            return fail(error, path, "more than " + std::to_string(VXL_MAX_PFILE_LINES) + " lines");
        if (line.size() > VXL_MAX_PFILE_LINE)
            return fail(error, path, "line " + std::to_string(number) + " is longer than " +
                                         std::to_string(VXL_MAX_PFILE_LINE) + " bytes");
        std::string content = trim(line.substr(0, line.find('#')));
        if (content.empty())
            continue;
        size_t equals = content.find('=');
        // A line without '=' gets an empty name, which validName refuses; `equals + 1` below is
        // therefore never computed from npos.
        std::string name = equals == std::string::npos ? "" : trim(content.substr(0, equals));
        if (!validName(name))
            return fail(error, path, "line " + std::to_string(number) + " is not name = value");
        // Only the first '=' separates: "a = b = c" gives the value "b = c".
        std::string value = trim(content.substr(equals + 1));
        // The size check keeps a lone quote from serving as both ends. One matching pair is
        // removed after trimming, so blanks inside the quotes survive.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // Lower case makes names that differ only in case one key, where the later line wins.
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        parameters[name] = value;
    }
    return VXL_SUCCESS;
}
