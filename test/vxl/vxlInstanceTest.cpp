// The database instance: shutdown in its modes, startup with and without a
// parameter file, restricted mode, and who may do either.
#include "vxlDbTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace {

class VxlInstance : public VxlDbTest {
protected:
    // Turns a result into a number the tests can compare: 0 for success, otherwise the code of the
    // last error.
    int32_t code(int result) { return result == VXL_SUCCESS ? 0 : lastCode(); }
    // Tries to begin a session, undoes it and returns the code. A refused logon has no session to
    // end, so only the server is detached. The code is taken before either cleanup, which
    // therefore cannot change it.
    int32_t logon(const std::string &user, const std::string &password, uint32_t mode)
    {
        VxlTestSession s = prepare(user, password);
        int32_t result = code(begin(s, mode));
        if (result == 0)
            end(s);
        else
            VXLServerDetach(s.server, error, 0);
        return result;
    }
    // Without a parameter file the admin handle stays null. With one, a new admin handle carries
    // its path.
    int32_t startup(VXLSvcCtx *svc, uint32_t flags, const std::string &pfile = "")
    {
        VXLAdmin *admin = nullptr;
        if (!pfile.empty()) {
            admin = alloc<VXLAdmin>(VXL_HTYPE_ADMIN);
            setText(admin, VXL_HTYPE_ADMIN, VXL_ATTR_ADMIN_PFILE, pfile);
        }
        return code(VXLDBStartup(svc, error, admin, 0, flags));
    }
};

TEST_F(VxlInstance, AShutDownDatabaseRefusesSessionsUntilStartedAgain)
{
    // Connected before the shutdown, because afterwards an ordinary SYSDBA logon is refused too,
    // as the table below shows.
    VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSDBA);
    VxlTestSession plain = connectAs("scott", "tiger");
    EXPECT_EQ(code(VXLDBShutdown(plain.svc, error, nullptr, VXL_DBSHUTDOWN_DEFAULT)), 1031);
    EXPECT_EQ(startup(dba.svc, 0), 1081); // running already
    ASSERT_EQ(code(VXLDBShutdown(dba.svc, error, nullptr, VXL_DBSHUTDOWN_DEFAULT)), 0);
    EXPECT_EQ(code(VXLPing(plain.svc, error, 0)), 0); // the default mode keeps sessions
    struct Case {
        const char *user, *password;
        uint32_t mode;
        int32_t code;
    } refused[] = {
        {"scott", "tiger", 0, 1034},
        {"admin", "secret", VXL_AUTH_SYSDBA, 1034},
        {"admin", "secret", VXL_AUTH_SYSDBA | VXL_AUTH_PRELIM, 0},
        {"admin", "wrong", VXL_AUTH_SYSOPER | VXL_AUTH_PRELIM, 1017},
    };
    // The third case is the one that gets in: with the database down, the administrator needs the
    // preliminary mode as well. That mode still checks the password, so the fourth case fails with
    // 1017 and not 1034.
    for (const Case &c : refused)
        EXPECT_EQ(logon(c.user, c.password, c.mode), c.code) << c.user << " " << c.mode;
    EXPECT_EQ(code(VXLDBShutdown(dba.svc, error, nullptr, VXL_DBSHUTDOWN_FINAL)), 0);
    // A session begun while the database is down is enough to start it.
    VxlTestSession prelim = connectAs("admin", "secret", VXL_AUTH_SYSDBA | VXL_AUTH_PRELIM);
    EXPECT_EQ(startup(prelim.svc, 0), 0);
    EXPECT_EQ(logon("scott", "tiger", 0), 0);
    end(prelim);
    end(plain);
    end(dba);
}

TEST_F(VxlInstance, ImmediateAndAbortEndTheOtherSessions)
{
    struct Case {
        uint32_t mode;
        int32_t code;
    } cases[] = {{VXL_DBSHUTDOWN_IMMEDIATE, 1089}, {VXL_DBSHUTDOWN_ABORT, 1092}};
    for (const Case &c : cases) {
        // SYSOPER is enough for both the shutdown and the startup below.
        VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSOPER);
        VxlTestSession plain = connectAs("scott", "tiger");
        ASSERT_EQ(code(VXLDBShutdown(dba.svc, error, nullptr, c.mode)), 0);
        // The first call after the shutdown learns why the session ended, and later calls only
        // hear that it is no longer connected. The order of the two pings therefore matters.
        EXPECT_EQ(code(VXLPing(plain.svc, error, 0)), c.code);
        EXPECT_EQ(code(VXLPing(plain.svc, error, 0)), 3114);
        EXPECT_EQ(code(VXLPing(dba.svc, error, 0)), 0); // the one that shut down goes on
        // Started again so that the next mode finds a running database.
        EXPECT_EQ(startup(dba.svc, 0), 0);
        end(plain);
        end(dba);
    }
}

TEST_F(VxlInstance, StartupReadsTheParameterFile)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time from sharing a file.
    fs::path pfile = fs::temp_directory_path() / ("vxl-init-" + std::to_string(getpid()) + ".ora");
    VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSDBA);
    ASSERT_EQ(code(VXLDBShutdown(dba.svc, error, nullptr, VXL_DBSHUTDOWN_DEFAULT)), 0);
    EXPECT_EQ(startup(dba.svc, 0, pfile.string()), 1078); // no such file
    // The comment and the empty line count as lines, so the bad one is number 5: comment, empty,
    // DB_NAME, open_cursors, "bad line".
    std::ofstream(pfile) << "# a parameter file\n\nDB_NAME = orders\nopen_cursors=300 # more\n"
                            "bad line\n";
    EXPECT_EQ(startup(dba.svc, 0, pfile.string()), 1078);
    EXPECT_NE(vxlTestError(error).message.find("line 5"), std::string::npos);
    // Opening the file again empties it, and the temporary stream closes at the end of the
    // statement, so the startup sees the complete new text.
    std::ofstream(pfile) << "DB_NAME = 'orders'\nopen_cursors=300 # more\n";
    EXPECT_EQ(startup(dba.svc, 0, pfile.string()), 0);
    // The quotes and the trailing comment are not part of the values, and the name written in
    // capitals is found in lower case.
    EXPECT_EQ(control(dba.svc, VXL_HTYPE_SVCCTX, "parameter db_name"), "orders");
    EXPECT_EQ(control(dba.svc, VXL_HTYPE_SVCCTX, "parameter open_cursors"), "300");
    fs::remove(pfile);
    end(dba);
}

TEST_F(VxlInstance, ForcedAndRestrictedStartups)
{
    VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSDBA);
    VxlTestSession plain = connectAs("scott", "tiger");
    // Without the force flag, a startup of a running database fails with 1081.
    EXPECT_EQ(startup(dba.svc, VXL_DBSTARTUP_FORCE | VXL_DBSTARTUP_RESTRICT), 0);
    EXPECT_EQ(code(VXLPing(plain.svc, error, 0)), 1092); // a forced start ends the others
    EXPECT_EQ(logon("scott", "tiger", 0), 1035);
    // The administrator gets in with mode 0, so a restricted database goes by the user and not by
    // a privileged logon.
    EXPECT_EQ(logon("admin", "secret", 0), 0);
    EXPECT_EQ(code(VXLDBStartup(dba.svc, error, nullptr, 1, 0)), 21506);
    EXPECT_EQ(code(VXLDBShutdown(dba.svc, error, nullptr, 6)), 21506);
    // Forcing a start without the restrict flag lifts the restriction, as the next logon shows.
    EXPECT_EQ(startup(dba.svc, VXL_DBSTARTUP_FORCE), 0);
    EXPECT_EQ(logon("scott", "tiger", 0), 0);
    end(plain);
    end(dba);
}

// Files a startup must refuse at once rather than block on or read without
// end; each failure names the reason.
TEST_F(VxlInstance, StartupRefusesParameterFilesThatAreNotSmallRegularFiles)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vxl-pfiles-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path fifo = dir / "fifo.ora", large = dir / "large.ora", longLine = dir / "long.ora";
    // Opening a pipe for reading normally blocks until a writer appears, which would hang a
    // startup that simply opened it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream out(large);
        // Each line has 2 + 197 + 1 = 200 bytes. The loop writes 5243 of them, 1048600 bytes in
        // all, which is just 24 over the limit of 1048576.
        for (size_t written = 0; written <= 1024 * 1024; written += 200)
            out << "# " << std::string(197, 'c') << "\n"; // valid lines, too many bytes
    }
    // The line has 5010 bytes, over the limit for a line but far below the limit for a file.
    std::ofstream(longLine) << "db_name = " << std::string(5000, 'x') << "\n";
    struct Case {
        fs::path pfile;
        const char *reason;
    } cases[] = {
        {"/dev/zero", "not a regular file"},
        {fifo, "not a regular file"},
        {dir, "not a regular file"},
        {large, "larger than 1048576 bytes"},
        {longLine, "line 1 is longer than 4096 bytes"},
    };
    VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSDBA);
    ASSERT_EQ(code(VXLDBShutdown(dba.svc, error, nullptr, VXL_DBSHUTDOWN_DEFAULT)), 0);
    for (const Case &c : cases) {
        // Runs in a thread of its own so that a startup that hangs can be noticed. That thread
        // uses the session and the error handle, so this one leaves both alone until get()
        // returns.
        auto result = std::async(std::launch::async, [&] { return startup(dba.svc, 0, c.pfile); });
        if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << c.pfile << ": the startup does not return";
            // Without a writer, a startup blocked on the pipe would never finish, and get() below
            // would wait for it forever.
            close(open(c.pfile.c_str(), O_WRONLY | O_NONBLOCK)); // lets a blocked open go on
        }
        EXPECT_EQ(result.get(), 1078) << c.pfile;
        EXPECT_NE(vxlTestError(error).message.find(c.reason), std::string::npos)
            << vxlTestError(error).message;
    }
    EXPECT_EQ(code(VXLPing(dba.svc, error, 0)), 0);
    // A running database would answer 1081, so success here means that each refused startup left
    // it down.
    EXPECT_EQ(startup(dba.svc, 0), 0); // still shut down: nothing was started
    fs::remove_all(dir);
    end(dba);
}

} // namespace
