// Databases: what connect strings name, file and in-memory databases,
// their creation, server versions, and the vxladmin tool.
#include "vxlDbTestSupport.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// A data directory of its own, removed afterwards.
class DataDir {
public:
    DataDir()
        : path_(fs::temp_directory_path() /
                ("vxl-data-" + std::to_string(getpid()) + "-" + std::to_string(next_++))),
          setting_("VXL_DATA_DIR", path_.c_str())
    {
    }
    ~DataDir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }

private:
    static inline int next_ = 0;
    fs::path path_;
    ScopedSetting setting_;
};

class VxlDatabases : public VxlDbTest {};

TEST_F(VxlDatabases, ConnectStringsThatNameNoDatabaseFailWith12154AndCreateNothing)
{
    DataDir data;
    fs::create_directories(data.path());
    const char *cases[] = {"", "nosuch", "memory:nosuch", "memory:", "../etc", "a/b", ".hidden",
                           "-x", "x y", "memory:/x", "NOSUCH"};
    VXLServer *server = alloc<VXLServer>(VXL_HTYPE_SERVER);
    for (const char *c : cases) {
        EXPECT_EQ(VXLServerAttach(server, error, c, vxlLength(c), 0), VXL_ERROR) << c;
        VxlTestError e = vxlTestError(error);
        EXPECT_EQ(e.code, 12154) << c;
        EXPECT_NE(e.message.find("cannot resolve the connect identifier"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(data.path()));
}

TEST_F(VxlDatabases, FileDatabaseIsCreatedOnceUsedAndDropped)
{
    DataDir data;
    const std::string name = "sales";
    ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                nullptr, 0, 0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_TRUE(fs::exists(data.path() / "sales.db"));
    EXPECT_EQ(fs::status(data.path() / "sales.db").permissions() & fs::perms::others_read,
              fs::perms::none);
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
    end(s);
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
    EXPECT_FALSE(fs::exists(data.path() / "sales.db"));
}

TEST_F(VxlDatabases, ConnectAndCloseOfAFileDatabaseKeepsItsLogFiles)
{
    // The log and its index are made once and kept while the process uses
    // the database, not made and removed again by every session.
    DataDir data;
    const std::string name = "ledger";
    ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                nullptr, 0, 0),
              VXL_SUCCESS);
    std::string saved = connect;
    connect = name;
    auto inode = [&](const char *suffix) -> ino_t {
        struct stat info {};
        return stat((data.path() / (name + ".db" + suffix)).c_str(), &info) == 0 ? info.st_ino
                                                                                  : 0;
    };
    VxlTestSession first = connectAs("boss", "pw");
    end(first);
    ino_t wal = inode("-wal"), shm = inode("-shm");
    EXPECT_NE(wal, 0u);
    EXPECT_NE(shm, 0u);
    for (int cycle = 0; cycle < 3; cycle++) {
        VxlTestSession s = connectAs("boss", "pw");
        EXPECT_EQ(sql(s.svc, "create table if not exists t(x); insert into t values(1)"), 0);
        ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
        end(s);
        EXPECT_EQ(inode("-wal"), wal) << "cycle " << cycle;
        EXPECT_EQ(inode("-shm"), shm) << "cycle " << cycle;
    }
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(data.path() / (name + ".db" + suffix))) << suffix;
}

TEST_F(VxlDatabases, FileThatIsNoVarentaDatabaseIsRefused)
{
    DataDir data;
    fs::create_directories(data.path());
    std::ofstream(data.path() / "junk.db") << "not a database at all";
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "plain.db").c_str(), &db), SQLITE_OK);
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
    DataDir data;
    const std::string name = "held";
    ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                nullptr, 0, 0),
              VXL_SUCCESS);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "held.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table spy(h);"
                           "create trigger a after insert on vxl_user begin"
                           " insert into spy values(new.hash); end;"
                           "create trigger b after update on vxl_user begin"
                           " insert into spy values(new.hash); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(VXLDatabaseUserCreate(env, error, name.data(), vxlLength(name), "clerk", 5, "pw", 2,
                                    0),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    std::string saved = connect;
    connect = name;
    VxlTestSession s = connectAs("boss", "pw");
    EXPECT_EQ(sql(s.svc, "alter user clerk identified by other"), 0);
    EXPECT_EQ(value(s.svc, "select count(*) from spy"), "0");
    end(s);
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
}

TEST_F(VxlDatabases, ServerVersionIsReportedAsTextAndNumber)
{
    struct Case {
        const char *version;
        uint32_t number;
    } cases[] = {
        {"19.3.0.0.0", 0x13030000},   {"12.2.0.1.0", 0x0C200100}, {"23.6.0.24.10", 0x1706018A},
        {"11.2.0.4.0", 0x0B200400},   {"21.9.3.1.2", 0x15093012},
    };
    for (const Case &c : cases) {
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
        number = 0;
        EXPECT_EQ(VXLServerRelease2(s.server, error, nullptr, 0, VXL_HTYPE_SERVER, &number,
                                    VXL_SERVER_RELEASE_NUMBER_ONLY),
                  VXL_SUCCESS);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(VXLServerRelease(s.svc, error, text, 10, VXL_HTYPE_SVCCTX, &number), VXL_ERROR);
        EXPECT_EQ(lastCode(), 21509);
        end(s);
        connect = saved;
        EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
    }
    EXPECT_EQ(VXLDatabaseCreate(env, error, "memory:bad", 10, "u", 1, "p", 1, "19.3", 4, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21624);
}

// Runs vxladmin (beside the library) with a command line and settings.
int runAdmin(const std::string &arguments, const std::string &settings)
{
    fs::path tool = fs::path(VXL_LIBRARY_FILE).parent_path() / "vxladmin";
    std::string command = settings + " " + tool.string() + " " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VxlDatabases, AdminToolCreatesDatabasesWithPasswordsFromTheEnvironmentOnly)
{
    DataDir data;
    std::string dir = "VXL_DATA_DIR=" + data.path().string();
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
    EXPECT_EQ(number, 0x13030000u);
    end(s);
    connect = saved;
}

} // namespace
