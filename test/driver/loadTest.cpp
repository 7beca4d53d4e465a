// loadTest.cpp - finding, loading and validating the client library. The
// driver loads the library once per process, so every scenario runs the
// probe program in a process of its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "zelTestSupport.h"

// POSIX leaves it to the program to declare this variable; runProbe copies the environment from
// it.
extern char **environ;

namespace fs = std::filesystem;

namespace {

// Part of the error text that cannotLocate expects, so it has to match the driver's message letter
// for letter.
const char helpUrl[] = "https://varentadb.dev/zelkit/doc/installation.html";

// What one run of the probe leaves behind. exitCode is -1 when the probe could not be started or
// did not exit normally; out and err hold its complete standard output and standard error.
struct ProbeResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Reads the whole file unchanged. A file that is empty or cannot be opened gives an empty string.
std::string readFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A temporary directory that removes itself.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the final name over the six X characters, so it needs a string of its own
        // that it may change.
        std::string pattern = (fs::temp_directory_path() / "zelLoadXXXXXX");
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // Takes the contents along, such as the probe and library copied by installProbe, so a
        // probe has to be finished before its directory goes out of scope.
        fs::remove_all(path);
    }

    fs::path path;
};

// Runs a probe with the environment of this process, changed by env (a
// value of nullopt removes the variable).
ProbeResult runProbe(const fs::path &probe, const std::vector<std::string>
        &args, const std::map<std::string, std::optional<std::string>> &env)
{
    // Holds the two output files and is removed on return, after their text has been read into the
    // result.
    TempDir outputDir;
    std::vector<std::string> envStrings;
    // Copies the entries whose name, the part before "=", is not in env. The changed ones are
    // added afterwards, so a variable does not appear twice, and one with nullopt does not appear
    // at all.
    for (char **entry = environ; *entry; entry++) {
        std::string text = *entry;
        if (!env.count(text.substr(0, text.find('='))))
            envStrings.push_back(text);
    }
    for (const auto &[name, value] : env)
        if (value)
            envStrings.push_back(name + "=" + *value);

    // posix_spawn wants arrays of pointers to writable strings that end with a null pointer. The
    // pointers are taken once argsCopy and envStrings are complete, because a vector that grows
    // may move its strings and leave them dangling.
    std::vector<char *> argv, envp;
    std::string probeText = probe.string();
    argv.push_back(probeText.data());
    std::vector<std::string> argsCopy = args;
    for (std::string &arg : argsCopy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string &text : envStrings)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    // Files take the output, so the probe cannot block on a full pipe and the parent need not read
    // while it runs.
    std::string outPath = outputDir.path / "out", errPath =
            outputDir.path / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
            O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
            O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    // The result is an error number and not -1 with errno, so a value other than 0 means that no
    // process was started and there is nothing to wait for.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
            envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return { -1, "", "spawn failed" };
    int status;
    // Waiting comes before reading, otherwise the files could still be incomplete.
    waitpid(pid, &status, 0);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath),
            readFile(errPath) };
}

// A directory holding a copy of the probe, as an add-on directory would
// hold the add-on, optionally with the real client library beside it.
fs::path installProbe(const fs::path &dir, bool withLibrary)
{
    // The directory must not hold a probe yet, since copy_file refuses to overwrite. The copy gets
    // full permissions for its owner, so it can be run and later removed.
    fs::path probe = dir / "zel_load_probe";
    fs::copy_file(ZEL_LOAD_PROBE, probe);
    fs::permissions(probe, fs::perms::owner_all);
    if (withLibrary)
        fs::copy_file(fs::path(VARENTA_LIB_DIR) / "libvxl.so",
                dir / "libvxl.so");
    return probe;
}

// The file is closed when the function returns, so a probe started afterwards sees the complete
// contents.
void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

// The first bytes of an ELF file of the given class and machine.
std::string elfHeader(unsigned char elfClass, uint16_t machine)
{
    // 64 bytes is the size of a 64-bit ELF header; the fields not set below stay 0. There is
    // nothing behind the header, so such a file can be recognized but not loaded.
    std::string header(64, '\0');
    header[0] = 0x7f;
    header[1] = 'E';
    header[2] = 'L';
    header[3] = 'F';
    header[4] = (char) elfClass;
    header[5] = 1;      // little-endian
    header[6] = 1;      // version
    header[16] = 3;     // shared object
    // The machine is stored low byte first, to agree with the little-endian mark above. 183
    // becomes 0xb7 and 0.
    header[18] = (char) (machine & 0xff);
    header[19] = (char) (machine >> 8);
    header[20] = 1;
    return header;
}

// Builds the complete line the probe prints when no library was found, with the reason in quotes
// and the action after the bar. Tests compare the whole output with it.
std::string cannotLocate(const std::string &reason)
{
    return "ERR ZEL-1047: Cannot locate a 64-bit Varenta Client library: \"" +
            reason + "\". See " + helpUrl + " for help | load library\n";
}

// Removes the settings that would change a run if the shell that starts the tests had them set.
const std::map<std::string, std::optional<std::string>> noSettings = {
    { "VXL_CLIENT_VERSION", std::nullopt }, { "ZEL_DEBUG_LEVEL", std::nullopt },
    { "LD_LIBRARY_PATH", std::nullopt },
};

// Adds the removals of noSettings to the settings of a test. insert leaves a name that is already
// there alone, so the test's value wins: given LD_LIBRARY_PATH, the result keeps it and removes
// just the other two.
std::map<std::string, std::optional<std::string>> with(
        std::map<std::string, std::optional<std::string>> settings)
{
    for (const auto &entry : noSettings)
        settings.insert(entry);
    return settings;
}

}  // namespace

// The search path leads to a variant that lacks a symbol, so the outcome shows which library was
// taken: OK means the one beside the probe, ZEL-1049 the one from the path. The trace on standard
// error confirms the order of the steps.
TEST(LibraryLoad, LibraryNextToTheAddOnWinsOverTheSearchPath)
{
    TempDir withLibrary, withoutLibrary;
    // Level 64 makes the driver trace its search, and the empty prefix lets the trace be compared
    // as plain lines.
    auto env = with({ { "LD_LIBRARY_PATH",
            std::string(ZEL_VARIANTS_DIR) + "/missing-symbol" },
            { "ZEL_DEBUG_LEVEL", "64" }, { "ZEL_DEBUG_PREFIX", "" } });

    ProbeResult beside = runProbe(installProbe(withLibrary.path, true), {},
            env);
    EXPECT_EQ(beside.out.substr(0, 3), "OK ") << beside.out;
    std::string dir = withLibrary.path.string();
    EXPECT_NE(beside.err.find("check module directory\nmodule name is " + dir +
            "/zel_load_probe\nload in dir " + dir + "\nload with name " + dir +
            "/libvxl.so\nload by OS successful\n"), std::string::npos)
            << beside.err;
    // The search has to stop at the first library that loads.
    EXPECT_EQ(beside.err.find("OS search"), std::string::npos);

    // without one beside it, the search path finds the incomplete variant
    ProbeResult searched = runProbe(installProbe(withoutLibrary.path, false),
            {}, env);
    EXPECT_EQ(searched.out,
            "ERR ZEL-1049: symbol VXLAttrGet not found in VXL library | "
            "get symbol\n");
    EXPECT_NE(searched.err.find("load with OS search heuristics\n"
            "load with name libvxl.so\nload by OS successful\n"),
            std::string::npos) << searched.err;
}

// A directory given as a parameter is the only place searched. A usable library lies beside the
// probe, so falling back to it would print OK and not the error.
TEST(LibraryLoad, FailingLibraryDirectoryEndsTheSearch)
{
    TempDir addOnDir, emptyDir;
    fs::path probe = installProbe(addOnDir.path, true);
    std::string libDir = emptyDir.path.string();

    ProbeResult result = runProbe(probe, { "--lib-dir", libDir },
            with({ { "ZEL_DEBUG_LEVEL", "64" }, { "ZEL_DEBUG_PREFIX", "" } }));
    EXPECT_EQ(result.out, cannotLocate(libDir + "/libvxl.so: cannot open "
            "shared object file: No such file or directory"));
    EXPECT_NE(result.err.find("load in parameter directory\nload in dir " +
            libDir + "\n"), std::string::npos) << result.err;
    // The trace must not even mention the later steps; the error alone would not show that they
    // were left out.
    EXPECT_EQ(result.err.find("check module directory"), std::string::npos);
    EXPECT_EQ(result.err.find("OS search"), std::string::npos);
}

// Puts three files that cannot be loaded in place of the library. For the two with an ELF header
// the driver gives its own reason, for the text file it passes on the loader's "invalid ELF
// header".
TEST(LibraryLoad, WrongArchitectureIsExplainedOnlyForElfFiles)
{
    const struct {
        const char *what;
        std::string contents;
        bool wrongArchitecture;
    } cases[] = {
        { "32-bit", elfHeader(1, 3), true },
        { "64-bit ARM", elfHeader(2, 183), true },
        { "text", std::string(200, 'x'), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir libDir;
        std::string path = (libDir.path / "libvxl.so").string();
        writeFile(path, c.contents);
        // The probe runs from where it was built, since the library directory is given and nothing
        // beside the probe matters.
        ProbeResult result = runProbe(ZEL_LOAD_PROBE,
                { "--lib-dir", libDir.path.string() }, noSettings);
        if (c.wrongArchitecture) {
            EXPECT_EQ(result.out, cannotLocate(path +
                    " is not the correct architecture"));
        } else {
            EXPECT_EQ(result.out, cannotLocate(path + ": invalid ELF header"));
        }
    }
}

// With --retry the probe prints a line for each of two attempts. The first must fail on the
// version and the second succeed, so a refused library does not spoil the process for later
// attempts.
TEST(LibraryLoad, TooOldClientFailsAndALaterAttemptLoadsAgain)
{
    ProbeResult result = runProbe(ZEL_LOAD_PROBE,
            { "--lib-dir", VARENTA_LIB_DIR, "--retry" },
            with({ { "VXL_CLIENT_VERSION", "11.1.0.0.0" } }));
    // Takes the first line with its line break; the check after it looks at the three characters
    // that follow.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
            "ERR ZEL-1050: Varenta Client library is at version 11.1 but "
            "version 11.2 or higher is needed | check Varenta Client "
            "version\n");
    EXPECT_EQ(result.out.substr(result.out.find('\n') + 1, 3), "OK ");

    // 11.2 is the lowest version accepted, and 11.1 above is just below it, so the two runs fix
    // the limit from both sides.
    ProbeResult oldest = runProbe(ZEL_LOAD_PROBE,
            { "--lib-dir", VARENTA_LIB_DIR },
            with({ { "VXL_CLIENT_VERSION", "11.2.0.0.0" } }));
    EXPECT_EQ(oldest.out, "OK 11.2\n");
}

// Both runs end with ZEL-1072, and the action tells them apart: the version function could not be
// found, or it gave a version that cannot be used. Version 0.9 is not reported as too old, which
// 11.1 is with ZEL-1050.
TEST(LibraryLoad, LibraryWithoutAUsableVersionIsUnsupported)
{
    ProbeResult noFunction = runProbe(ZEL_LOAD_PROBE,
            { "--lib-dir", std::string(ZEL_VARIANTS_DIR) + "/no-version" },
            noSettings);
    EXPECT_EQ(noFunction.out, "ERR ZEL-1072: the Varenta Client library "
            "version is unsupported | load symbol VXLClientVersion\n");

    ProbeResult versionZero = runProbe(ZEL_LOAD_PROBE,
            { "--lib-dir", VARENTA_LIB_DIR },
            with({ { "VXL_CLIENT_VERSION", "0.9.0.0.0" } }));
    EXPECT_EQ(versionZero.out, "ERR ZEL-1072: the Varenta Client library "
            "version is unsupported | get VXL client version\n");
}

// ZPR_ADMIN is removed from the probe's environment, so the value it prints can only come from the
// --config-dir argument.
TEST(LibraryLoad, ConfigDirectoryIsHandedToTheLibrary)
{
    ProbeResult result = runProbe(ZEL_LOAD_PROBE, { "--lib-dir",
            VARENTA_LIB_DIR, "--config-dir", "/etc/varenta/network" },
            with({ { "ZPR_ADMIN", std::nullopt } }));
    EXPECT_NE(result.out.find("ZPR_ADMIN /etc/varenta/network\n"),
            std::string::npos) << result.out;
}

// --before-init makes the probe try a call before it creates a context. Only the first line is
// compared; what the probe prints after it does not matter here.
TEST(LibraryLoad, PublicCallsBeforeAnyContextAreRefused)
{
    ProbeResult result = runProbe(ZEL_LOAD_PROBE,
            { "--before-init", "--lib-dir", VARENTA_LIB_DIR }, noSettings);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
            "ERR ZEL-1074: Zelkit context not created | check context "
            "creation\n");
}

// Checks the start of the trace line by line, from the driver version to the environment, and that
// a later step carries the same prefix.
TEST(LibraryLoad, TraceSettingsAreReadWhenTheDriverLoads)
{
    ProbeResult result = runProbe(ZEL_LOAD_PROBE,
            { "--lib-dir", VARENTA_LIB_DIR },
            with({ { "ZEL_DEBUG_LEVEL", "64" },
                    { "ZEL_DEBUG_PREFIX", "<%i> " },
                    { "VARENTA_HOME", "/opt/varenta" } }));
    std::string err = result.err;
    // The %i in the prefix is replaced by a value not known beforehand, so the prefix is taken
    // from the output itself, up to and including its first space.
    ASSERT_EQ(err.substr(0, 1), "<") << err;
    std::string prefix = err.substr(0, err.find(' ') + 1);
    std::string lines[] = {
        "Zelkit 4.4.0-dev\n",
        "debugging messages initialized at level 64\n",
        "Context Parameters:\n",
        std::string("    Varenta Client Lib Dir: ") + VARENTA_LIB_DIR + "\n",
        "Environment Variables:\n",
        "    VARENTA_HOME => \"/opt/varenta\"\n",
    };
    std::string expected;
    for (const std::string &line : lines)
        expected += prefix + line;
    // Compares from the very first character, so nothing may come before or between these lines;
    // what follows them is left open.
    EXPECT_EQ(err.substr(0, expected.size()), expected);
    EXPECT_NE(err.find(prefix + "validating loaded library\n"),
            std::string::npos);
}
