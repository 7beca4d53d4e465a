// Databases: what connect strings name, file and in-memory databases,
// their creation, server versions, and the vxladmin tool.
#include "vxlDbTestSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// spawnAdmin walks this list to hand the child the environment of this process; POSIX leaves the
// declaration to the program.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// Adds nothing to VxlDbTest, so the tests work with its env, error and connect. A test that logs
// on to another database sets connect first and puts it back afterwards, because connectAs takes
// the database from there.
class VxlDatabases : public VxlDbTest {};

// One server handle serves all the cases, so a refused attach must also leave it fit for the next
// attempt.
TEST_F(VxlDatabases, ConnectStringsThatNameNoDatabaseFailWith12154AndCreateNothing)
{
    VxlDataDir data;
    // fs::is_empty throws on a missing path, so the directory has to exist before the check at the
    // end.
    fs::create_directories(data.path());
    // Unknown names stand beside malformed ones: empty, with a slash, with a leading dot or dash,
    // with a space. "../etc" would lead out of the data directory if it were joined to it as a
    // path. All must give the same code, with no hint of which rule refused them.
    const char *cases[] = {"", "nosuch", "memory:nosuch", "memory:", "../etc", "a/b", ".hidden",
                           "-x", "x y", "memory:/x", "NOSUCH"};
    VXLServer *server = alloc<VXLServer>(VXL_HTYPE_SERVER);
    for (const char *c : cases) {
        EXPECT_EQ(VXLServerAttach(server, error, c, vxlLength(c), 0), VXL_ERROR) << c;
        VxlTestError e = vxlTestError(error);
        EXPECT_EQ(e.code, 12154) << c;
        EXPECT_NE(e.message.find("cannot resolve the connect identifier"), std::string::npos);
    }
    // Attaching must not make a file the way sqlite3_open does for a name it does not find.
    EXPECT_TRUE(fs::is_empty(data.path()));
}

// Follows one file through its life: create, refused second create, logon, refused drop, drop.
// Each step needs the state the one before it left.
TEST_F(VxlDatabases, FileDatabaseIsCreatedOnceUsedAndDropped)
{
    VxlDataDir data;
    const std::string name = "sales";
    ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                nullptr, 0, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_TRUE(fs::exists(data.path() / "sales.db"));
    // The file holds the users' password hashes, so other accounts of the system must not be able
    // to read it.
    EXPECT_EQ(fs::status(data.path() / "sales.db").permissions() & fs::perms::others_read,
              fs::perms::none);
    // The arguments are those of the first call, so only the existing file can be the reason for
    // the refusal.
    EXPECT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                nullptr, 0, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21620);

    std::string saved = connect;
    connect = name;
    VxlTestSession s = connectAs("boss", "pw");
    EXPECT_EQ(value(s.svc, "select sys_context('USERENV', 'SESSION_USER')"), "BOSS");
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21621); // in use
    // The session has to end before the drop, since an attached one makes the drop fail with 21621
    // as just seen.
    end(s);
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
    EXPECT_FALSE(fs::exists(data.path() / "sales.db"));
}

TEST_F(VxlDatabases, ConnectAndCloseOfAFileDatabaseKeepsItsLogFiles)
{
    // The log and its index are made once and kept while the process uses
    // the database, not made and removed again by every session.
    VxlDataDir data;
    const std::string name = "ledger";
    ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                nullptr, 0, 0),
              VXL_SUCCESS);
    std::string saved = connect;
    connect = name;
    // Gives the inode number of the database file or a side file, or 0 when there is none. An
    // equal number later means the file stayed in place; a name alone would not tell it from one
    // removed and made again.
    auto inode = [&](const char *suffix) -> ino_t {
        struct stat info {};
        return stat((data.path() / (name + ".db" + suffix)).c_str(), &info) == 0 ? info.st_ino
                                                                                  : 0;
    };
    VxlTestSession first = connectAs("boss", "pw");
    end(first);
    // Taken after the session has ended. SQLite normally deletes both files when the last
    // connection closes, so finding them here shows that the library prevents this.
    ino_t wal = inode("-wal"), shm = inode("-shm");
    EXPECT_NE(wal, 0u);
    EXPECT_NE(shm, 0u);
    for (int cycle = 0; cycle < 3; cycle++) {
        VxlTestSession s = connectAs("boss", "pw");
        // The insert and its commit make each cycle write to the log, so that the files are
        // compared after real use and not just after a logon.
        EXPECT_EQ(sql(s.svc, "create table if not exists t(x); insert into t values(1)"), 0);
        ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
        end(s);
        EXPECT_EQ(inode("-wal"), wal) << "cycle " << cycle;
        EXPECT_EQ(inode("-shm"), shm) << "cycle " << cycle;
    }
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
    // Keeping the side files puts a duty on the drop: it must remove them together with the
    // database. The empty suffix stands for the database file itself.
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(data.path() / (name + ".db" + suffix))) << suffix;
}

// Covers two kinds of foreign file: junk.db is no SQLite file at all, while plain.db is a valid
// one that lacks the catalog. Both end in 21622, not in the 12154 of a name that leads nowhere.
TEST_F(VxlDatabases, FileThatIsNoVarentaDatabaseIsRefused)
{
    VxlDataDir data;
    fs::create_directories(data.path());
    std::ofstream(data.path() / "junk.db") << "not a database at all";
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "plain.db").c_str(), &db), SQLITE_OK);
    // SQLite writes the file only with the first change, so without this table plain.db would have
    // no content to be judged by.
    sqlite3_exec(db, "create table t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    VXLServer *server = alloc<VXLServer>(VXL_HTYPE_SERVER);
    for (const char *name : {"junk", "plain"}) {
        EXPECT_EQ(VXLServerAttach(server, error, name, vxlLength(name), 0), VXL_ERROR);
        EXPECT_EQ(lastCode(), 21622) << name << ": " << vxlTestError(error).message;
    }
}

// A trigger over the catalog that some earlier program left in a file never
// runs inside the catalog's own statements.
TEST_F(VxlDatabases, TriggersInTheFileNeverRunInTheCatalogsStatements)
{
    VxlDataDir data;
    const std::string name = "held";
    ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                nullptr, 0, 0),
              VXL_SUCCESS);
    // The triggers are planted through SQLite directly, because session SQL refuses to create a
    // trigger on vxl_user. Trigger a waits for a new user and b for a changed one; each would copy
    // the hash into a table of BOSS.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "held.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table \"BOSS.SPY\"(h);"
                           "create trigger a after insert on vxl_user begin"
                           " insert into \"BOSS.SPY\" values(new.hash); end;"
                           "create trigger b after update on vxl_user begin"
                           " insert into \"BOSS.SPY\" values(new.hash); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Adds a row to the users, which is what trigger a waits for.
    ASSERT_EQ(VXLDatabaseUserCreate(env, error, name.data(), vxlLength(name), "clerk", 5, "pw", 2,
                                    0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    std::string saved = connect;
    connect = name;
    VxlTestSession s = connectAs("boss", "pw");
    // Changes the row of clerk, which is what trigger b waits for.
    EXPECT_EQ(sql(s.svc, "alter user clerk identified by other"), 0);
    // BOSS sees "BOSS.SPY" under the plain name spy. A count of 0 means that neither trigger ran;
    // one firing would have left a row.
    EXPECT_EQ(value(s.svc, "select count(*) from spy"), "0");
    end(s);
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
}

TEST_F(VxlDatabases, ServerVersionIsReportedAsTextAndNumber)
{
    // The number packs the five parts in one of two layouts. For 11 and 12 the widths are 8, 4, 8,
    // 4 and 8 bits, so 12.2.0.1.0 becomes 0C 2 00 1 00. For 19 and later they are 8, 8, 4, 8 and 4
    // bits, so 23.6.0.24.10 becomes 17 06 0 18 A.
    struct Case {
        const char *version;
        uint32_t number;
    } cases[] = {
        {"19.3.0.0.0", 0x13030000},   {"12.2.0.1.0", 0x0C200100}, {"23.6.0.24.10", 0x1706018A},
        {"11.2.0.4.0", 0x0B200400},   {"21.9.3.1.2", 0x15093012},
    };
    for (const Case &c : cases) {
        // The number in decimal keeps the names apart and free of dots: 19.3.0.0.0 gives the
        // suffix v318963712.
        std::string name = connect + "v" + std::to_string(c.number);
        ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "u", 1, "p", 1,
                                    c.version, vxlLength(c.version), 0),
                  VXL_SUCCESS);
        std::string saved = connect;
        connect = name;
        VxlTestSession s = connectAs("u", "p");
        char text[512];
        uint32_t number = 0;
        EXPECT_EQ(VXLServerRelease2(s.svc, error, text, sizeof text, VXL_HTYPE_SVCCTX, &number, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(number, c.number) << c.version;
        EXPECT_NE(std::string(text).find(c.version), std::string::npos) << text;
        // Cleared so that the next check cannot pass on the value left by the first call.
        number = 0;
        EXPECT_EQ(VXLServerRelease2(s.server, error, nullptr, 0, VXL_HTYPE_SERVER, &number,
                                    VXL_SERVER_RELEASE_NUMBER_ONLY),
                  VXL_SUCCESS);
        EXPECT_EQ(number, c.number);
        // Ten bytes are too few in every case: the shortest version here already has ten
        // characters, which leaves no room for the terminator.
        EXPECT_EQ(VXLServerRelease(s.svc, error, text, 10, VXL_HTYPE_SVCCTX, &number), VXL_ERROR);
        EXPECT_EQ(lastCode(), 21509);
        end(s);
        connect = saved;
        EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
    }
    // "19.3" has two of the five parts, and a version must be given in full.
    EXPECT_EQ(VXLDatabaseCreate(env, error, "memory:bad", 10, "u", 1, "p", 1, "19.3", 4, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21624);
}

// Runs vxladmin (beside the library) with a command line and settings.
int runAdmin(const std::string &arguments, const std::string &settings)
{
    // The command goes through the shell, which takes the leading NAME=value words as the tool's
    // environment and splits at spaces, so no value may contain one. The result is the exit
    // status, or -1, which no case expects, if the command did not exit normally.
    fs::path tool = fs::path(VXL_LIBRARY_FILE).parent_path() / "vxladmin";
    std::string command = settings + " " + tool.string() + " " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VxlDatabases, AdminToolCreatesDatabasesWithPasswordsFromTheEnvironmentOnly)
{
    VxlDataDir data;
    std::string dir = "VXL_DATA_DIR=" + data.path().string();
    // The order matters, as all cases share one data directory. The first five must fail without
    // taking the name, so that the sixth can create shop; the rest build on that database. Status
    // 2 marks a faulty command line, 1 a well-formed command that could not be carried out.
    struct Case {
        const char *arguments;
        const char *settings;
        int status;
    } cases[] = {
        {"create shop", "VXL_PASSWORD=pw", 2},
        {"create shop owner", "VXL_PASSWORD=", 1},
        {"create shop owner --user clerk", "VXL_PASSWORD=pw", 1}, // no VXL_PASSWORD_CLERK
        {"create shop owner --user clerk:sysdba,nosuch", "VXL_PASSWORD=pw", 2},
        {"create shop owner --server-version 19.9", "VXL_PASSWORD=pw", 1},
        {"create shop owner --server-version 19.3.0.0.0 --user clerk:sysoper",
         "VXL_PASSWORD=pw VXL_PASSWORD_CLERK=cpw", 0},
        {"create shop owner", "VXL_PASSWORD=pw", 1}, // exists
        {"add-user shop guest", "VXL_PASSWORD_GUEST=gpw", 0},
        {"add-user shop guest", "VXL_PASSWORD_GUEST=gpw", 1}, // exists
        {"frobnicate shop", "", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runAdmin(c.arguments, dir + " " + c.settings), c.status) << c.arguments;

    std::string saved = connect;
    connect = "shop";
    // Checks that each user got their own password and just the privilege asked for: clerk was
    // made with sysoper, so sysdba gives 1031, and guest cannot use the owner's password.
    struct Logon {
        const char *user, *password;
        uint32_t mode;
        int32_t code;
    } logons[] = {
        {"owner", "pw", VXL_AUTH_SYSDBA, 0},  {"clerk", "cpw", VXL_AUTH_SYSOPER, 0},
        {"clerk", "cpw", VXL_AUTH_SYSDBA, 1031}, {"guest", "gpw", 0, 0},
        {"guest", "pw", 0, 1017},
    };
    for (const Logon &l : logons) {
        VxlTestSession s = prepare(l.user, l.password);
        EXPECT_EQ(begin(s, l.mode) == VXL_SUCCESS ? 0 : lastCode(), l.code) << l.user;
        // After a refused logon there is no session to end, only the server attachment to undo.
        if (l.code == 0)
            end(s);
        else
            VXLServerDetach(s.server, error, 0);
    }
    VxlTestSession s = connectAs("owner", "pw");
    uint32_t number = 0;
    EXPECT_EQ(VXLServerRelease2(s.svc, error, nullptr, 0, VXL_HTYPE_SVCCTX, &number,
                                VXL_SERVER_RELEASE_NUMBER_ONLY),
              VXL_SUCCESS);
    // This is 19.3.0.0.0, the --server-version given to the create that succeeded.
    EXPECT_EQ(number, 0x13030000u);
    end(s);
    connect = saved;
}

// Starts vxladmin with further settings ("NAME=value") beside the
// environment's; its process id.
pid_t spawnAdmin(const std::vector<std::string> &arguments, const std::vector<std::string> &settings)
{
    // Unlike runAdmin, this starts the tool without a shell between, so the process id is the
    // tool's own and a caller can wait for it, see it stop and kill it.
    std::string tool = (fs::path(VXL_LIBRARY_FILE).parent_path() / "vxladmin").string();
    std::vector<std::string> argStore = {tool};
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv, envp;
    // The pointers lead into the strings of argStore, so it must be complete by now: a later
    // push_back could move the strings. The same holds for envStore and envp.
    for (std::string &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(settings);
    for (char **e = environ; *e; e++)
        envStore.push_back(*e); // the first of a name wins
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data());
    return pid;
}

// Sorted, because directory_iterator promises no order and callers compare the whole list.
std::vector<std::string> filesIn(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A create killed after its users are in but before the database is in
// place leaves no database: the next create succeeds and clears what the
// killed one left.
TEST_F(VxlDatabases, AdminCreateKilledPartWayLeavesNoDatabase)
{
    VxlDataDir data;
    std::vector<std::string> settings = {"VXL_DATA_DIR=" + data.path().string(),
                                         "VXL_PASSWORD=pw", "VXL_PASSWORD_CLERK=cpw"};
    std::vector<std::string> stopped = settings;
    // These two settings make the tool stop itself at the named point. They go into a copy, so
    // that the second create below runs through.
    stopped.insert(stopped.end(), {"VXL_TEST_CONTROLS=1", "VXL_TEST_STOP_AT=database-built"});
    pid_t child = spawnAdmin({"create", "shop", "owner", "--user", "clerk"}, stopped);
    ASSERT_GT(child, 0);
    int status = 0;
    // WUNTRACED makes the wait return for a stopped child too; without it the test would hang, as
    // a stopped child does not exit. The result is read before the second waitpid overwrites
    // status.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    bool stoppedThere = WIFSTOPPED(status);
    std::vector<std::string> files = filesIn(data.path());
    // SIGKILL also ends a stopped process and gives it no chance to tidy up. It comes before the
    // assertion, so a failure there leaves no child behind.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ASSERT_TRUE(stoppedThere) << "the create ran to its end";
    EXPECT_FALSE(files.empty());
    // Searching with rfind from position 0 tests for a prefix. The build has a name of its own, so
    // no shop.db is there to be taken for a finished database.
    for (const std::string &file : files) // the build and its side files
        EXPECT_EQ(file.rfind(".shop.db.new-", 0), 0u) << file;

    child = spawnAdmin({"create", "shop", "owner", "--user", "clerk"}, settings);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(filesIn(data.path()), std::vector<std::string>{"shop.db"});
    std::string saved = connect;
    connect = "shop";
    // The user named by --user must be in the finished database as well, not just the owner.
    VxlTestSession s = connectAs("clerk", "cpw");
    end(s);
    connect = saved;
}

// Tries the drop from another process and from this one while a session is open, then again when
// it has ended.
TEST_F(VxlDatabases, AdminDropIsRefusedWhileAnyProcessHasTheDatabaseOpen)
{
    VxlDataDir data;
    std::string dir = "VXL_DATA_DIR=" + data.path().string();
    ASSERT_EQ(runAdmin("create shop owner", dir + " VXL_PASSWORD=pw"), 0);
    std::string saved = connect;
    connect = "shop";
    VxlTestSession s = connectAs("owner", "pw");
    // Runs a statement so that the database is really in use when the tool tries to drop it.
    EXPECT_EQ(value(s.svc, "select 1"), "1");
    // The tool is another process: this one keeps the database open.
    EXPECT_EQ(runAdmin("drop shop", dir), 1);
    const std::string name = "shop";
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21621); // a session is attached
    EXPECT_TRUE(fs::exists(data.path() / "shop.db"));
    end(s);
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_TRUE(fs::is_empty(data.path()));

    ASSERT_EQ(runAdmin("create shop owner", dir + " VXL_PASSWORD=pw"), 0);
    struct Case {
        const char *arguments;
        // Run in order: a missing or surplus argument gives 2 and leaves shop alone, the third
        // case drops it, and the fourth fails with 1 because it is gone.
        int status;
    } cases[] = {{"drop", 2}, {"drop shop extra", 2}, {"drop shop", 0}, {"drop shop", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(runAdmin(c.arguments, dir), c.status) << c.arguments;
    EXPECT_TRUE(fs::is_empty(data.path()));
    EXPECT_EQ(runAdmin("create shop owner", dir + " VXL_PASSWORD=pw"), 0); // the name is free
}

} // namespace
