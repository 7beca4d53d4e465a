// connAdminTest.cpp - shutting the database instance down and starting it
// up again over privileged connections, with and without a parameter file.
#include <cstdio>
#include <unistd.h>

#include "zelTestSupport.h"

namespace {

// Takes a database instance through shutdown and startup over privileged connections. shutDown
// stops the instance and returns a preliminary connection, from which the tests then call the
// startup. The two startup tests route the library's handle allocation through
// countingHandleAlloc, and the shared counter adminHandles shows whether the driver took an
// administration handle.
class ZelConnAdminTest : public ZelDatabaseTest {
protected:
    zelConn *connectAsAdmin(uint32_t authMode)
    {
        zelConnCreateParams params = {};
        params.authMode = authMode;
        return connect(zelTestDatabase::adminUser,
                zelTestDatabase::adminPassword, &params);
    }

    // Shuts the instance down and connects for a startup.
    zelConn *shutDown()
    {
        zelConn *admin = connectAsAdmin(ZEL_MODE_AUTH_SYSDBA);
        EXPECT_NE(admin, nullptr) << lastMessage();
        EXPECT_EQ(zelConn_shutdownDatabase(admin, ZEL_MODE_SHUTDOWN_DEFAULT),
                0) << lastMessage();
        // An ordinary connect must now fail with 1034, which confirms that the instance is down
        // before a startup is tried.
        EXPECT_EQ(connect(), nullptr);
        EXPECT_EQ(lastError().code, 1034) << lastMessage();
        zelConn *prelim = connectAsAdmin(ZEL_MODE_AUTH_SYSDBA |
                ZEL_MODE_AUTH_PRELIM);
        EXPECT_NE(prelim, nullptr) << lastMessage();
        return prelim;
    }
};

// administration handles the driver allocated
int adminHandles = 0;

// Counts, then passes the call on to the real function, so the startup under test still does its
// work.
int countingHandleAlloc(void *parent, void **handle, uint32_t type,
        size_t extraMemorySize, void **extraMemory)
{
    if (type == VXL_HTYPE_ADMIN)
        adminHandles++;
    return ZEL_TEST_VXL(VXLHandleAlloc)(parent, handle, type,
            extraMemorySize, extraMemory);
}

TEST_F(ZelConnAdminTest, StartupWithoutParameterFileTakesNoAdministrationHandle)
{
    zelConn *prelim = shutDown();
    ASSERT_NE(prelim, nullptr);
    zelTestVxlStandIn<decltype(&VXLHandleAlloc)> standIn(
            zelVxlSymbols.VXLHandleAlloc, countingHandleAlloc);
    // Reset after the shutdown, so only handles taken by the startup are counted.
    adminHandles = 0;

    EXPECT_EQ(zelConn_startupDatabaseWithPfile(prelim, nullptr, 0,
            ZEL_MODE_STARTUP_DEFAULT), 0) << lastMessage();
    EXPECT_EQ(adminHandles, 0);
    EXPECT_NE(connect(), nullptr) << lastMessage();
}

TEST_F(ZelConnAdminTest, StartupReadsTheParameterFile)
{
    char path[] = "/tmp/zelPfileXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char contents[] = "# test instance\nopen_cursors = 77\n";
    // The size less one keeps the literal's terminating zero out of the file.
    ASSERT_EQ(write(fd, contents, sizeof(contents) - 1),
            (ssize_t) sizeof(contents) - 1);
    close(fd);
    zelConn *prelim = shutDown();
    ASSERT_NE(prelim, nullptr);
    zelTestVxlStandIn<decltype(&VXLHandleAlloc)> standIn(
            zelVxlSymbols.VXLHandleAlloc, countingHandleAlloc);
    adminHandles = 0;

    // A length without a path is refused. The counter is not reset afterwards, so the single
    // handle expected below also shows that this call took none.
    EXPECT_EQ(zelConn_startupDatabaseWithPfile(prelim, nullptr, 4, 0), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter pfile",
            "check parameter pfile"));
    EXPECT_EQ(zelConn_startupDatabaseWithPfile(prelim, path, strlen(path),
            ZEL_MODE_STARTUP_DEFAULT), 0) << lastMessage();
    EXPECT_EQ(adminHandles, 1);
    // Asks the running instance, which proves the file's setting took effect.
    EXPECT_EQ(database->control("parameter open_cursors"), "77");
    unlink(path);
}

TEST_F(ZelConnAdminTest, UnprivilegedSessionsCannotShutDown)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    EXPECT_EQ(zelConn_shutdownDatabase(conn, ZEL_MODE_SHUTDOWN_IMMEDIATE), -1);
    EXPECT_EQ(lastError().code, 1031) << lastMessage();
    EXPECT_STREQ(lastError().action, "shutdown database");
    // The refused shutdown must leave both the instance and this session working.
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
}

}  // namespace
