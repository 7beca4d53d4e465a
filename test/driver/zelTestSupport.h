// zelTestSupport.h - what the driver suites share: a context against the
// real client library, the calling thread's error, trace settings that
// restore themselves, an error context for calling internal functions, a
// database of a test's own, and stand-ins for client library functions.
#ifndef ZEL_TEST_SUPPORT_H
#define ZEL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// the suites reach into every part of the driver
#include "zelConn.h"
#include "zelContext.h"
#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelGlobal.h"
#include "zelHandle.h"
#include "zelHandleList.h"
#include "zelHandlePool.h"
#include "zelLibrary.h"
#include "zelMemory.h"
#include "zelPool.h"
#include "zelRowid.h"
#include "zelTrace.h"
#include "zelVersion.h"
#include "zelVxl.h"

// A function of the loaded client library, for checking what the driver
// left in it.
#define ZEL_TEST_VXL(name) \
    reinterpret_cast<decltype(&::name)>(zelLibrary_lookup(#name))

// Creates a context with the library directory of this build.
inline zelContext *zelTest_createContext(unsigned minorVersion =
        ZEL_MINOR_VERSION, const char *defaultEncoding = nullptr,
        const char *defaultDriverName = nullptr)
{
    zelContextCreateParams params = {};
    zelContext *context = nullptr;
    zelErrorInfo info;

    params.varentaClientLibDir = VARENTA_LIB_DIR;
    params.defaultEncoding = defaultEncoding;
    params.defaultDriverName = defaultDriverName;
    if (zelContext_createWithParams(ZEL_MAJOR_VERSION, minorVersion, &params,
            &context, &info) < 0)
        ADD_FAILURE() << std::string(info.message, info.messageLength);
    return context;
}

// A test that holds a fresh context.
class ZelContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = zelTest_createContext();
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override
    {
        zelContext_destroy(context);
    }

    // The calling thread's error as a public caller sees it.
    zelErrorInfo lastError()
    {
        zelErrorInfo info = {};
        zelContext_getErrorInfo(context, &info);
        return info;
    }

    std::string lastMessage()
    {
        zelErrorInfo info = lastError();
        return std::string(info.message, info.messageLength);
    }

    zelContext *context = nullptr;
};

// Trace settings for the length of a test.
class zelTestTrace {
public:
    zelTestTrace(unsigned long level, const char *prefix = nullptr)
    {
        zelTrace_configure(std::to_string(level).c_str(), prefix);
    }
    ~zelTestTrace()
    {
        zelTrace_configure(nullptr, nullptr);
    }
};

// An error context on the calling thread's record, as a public call has
// one after its entry check; the borrowed error handle goes back at the end.
class zelTestErrorContext {
public:
    explicit zelTestErrorContext(const char *fnName = "test")
    {
        if (!zelGlobal_isInitialized())
            zelContext_destroy(zelTest_createContext());
        error = { zelGlobal_getProcessErrorRecord(), nullptr, nullptr };
        EXPECT_EQ(zelError_getThreadRecord(fnName, &error), 0);
    }
    ~zelTestErrorContext()
    {
        zelErrorContext_releaseHandle(&error);
    }

    std::string message() const
    {
        return std::string(error.buffer->message,
                error.buffer->messageLength);
    }

    zelErrorContext error;
};

// A database of the test's own, in memory, with an administrator (who has
// every privilege) and a plain user, and with the library's test controls
// switched on. It is dropped at the end; everything attached to it must be
// closed by then.
class zelTestDatabase {
public:
    static constexpr const char *adminUser = "zeladmin";
    static constexpr const char *adminPassword = "Adm1n#Pw-7731";
    static constexpr const char *user = "scott";
    static constexpr const char *password = "T1ger#Pw-4410";

    // serverVersion: five numbers joined by dots, or none for the client's
    explicit zelTestDatabase(const char *serverVersion = nullptr)
    {
        static std::atomic<int> counter{0};
        name = "memory:zeltest" + std::to_string(++counter);
        setenv("VXL_TEST_CONTROLS", "1", 1);
        // Few iterations keep the suites' logons fast; the library honours
        // a count this low only while the test controls are on.
        setenv("VXL_PASSWORD_ITERATIONS", "1000", 1);
        if (!zelGlobal_isInitialized())
            zelContext_destroy(zelTest_createContext());
        void *handle = nullptr;
        EXPECT_EQ(ZEL_TEST_VXL(VXLEnvNlsCreate)(&env, VXL_MODE_THREADED,
                nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                VXL_CHARSET_UTF8, VXL_CHARSET_UTF8), VXL_SUCCESS);
        EXPECT_EQ(ZEL_TEST_VXL(VXLHandleAlloc)(env, &handle, VXL_HTYPE_ERROR,
                0, nullptr), VXL_SUCCESS);
        error = static_cast<VXLError *>(handle);
        check(ZEL_TEST_VXL(VXLDatabaseCreate)(env, error, name.data(), length(
                name.c_str()), adminUser, length(adminUser), adminPassword,
                length(adminPassword), serverVersion, length(serverVersion),
                0), "create database");
        check(ZEL_TEST_VXL(VXLDatabaseUserCreate)(env, error, name.data(),
                length(name.c_str()), user, length(user), password,
                length(password), 0), "create user");
    }

    ~zelTestDatabase()
    {
        check(ZEL_TEST_VXL(VXLDatabaseDrop)(env, error, name.data(),
                length(name.c_str()), 0), "drop database");
        ZEL_TEST_VXL(VXLHandleFree)(env, VXL_HTYPE_ENV);
    }

    zelTestDatabase(const zelTestDatabase &) = delete;
    zelTestDatabase &operator=(const zelTestDatabase &) = delete;

    // Runs a test control command on what a handle names; the answer.
    std::string control(void *handle, uint32_t handleType,
            const std::string &command)
    {
        char output[1024] = "";
        uint32_t outputLength = 0;
        check(ZEL_TEST_VXL(VXLTestControl)(handle, handleType, error,
                command.data(), (uint32_t) command.size(), output,
                sizeof(output), &outputLength), command.c_str());
        return std::string(output, outputLength);
    }

    // The same for a command on the whole database.
    std::string control(const std::string &command)
    {
        return control(env, VXL_HTYPE_ENV, "database " + name + " " +
                command);
    }

    static uint32_t length(const char *text)
    {
        return text ? (uint32_t) strlen(text) : 0;
    }

    std::string name;

private:
    void check(int status, const char *what)
    {
        if (status == VXL_SUCCESS)
            return;
        char message[512] = "";
        int32_t code = 0;
        ZEL_TEST_VXL(VXLErrorGet)(error, 1, nullptr, &code, message,
                sizeof(message), VXL_HTYPE_ERROR);
        ADD_FAILURE() << what << ": " << message;
    }

    VXLEnv *env = nullptr;
    VXLError *error = nullptr;
};

// A test with a database of its own. The connections and pools its helpers
// make are released at the end unless the test disposed of them.
class ZelDatabaseTest : public ZelContextTest {
protected:
    void SetUp() override
    {
        ZelContextTest::SetUp();
        database = std::make_unique<zelTestDatabase>(serverVersion());
    }

    void TearDown() override
    {
        for (zelConn *conn : conns)
            EXPECT_EQ(zelConn_release(conn), 0);
        for (zelPool *pool : pools)
            EXPECT_EQ(zelPool_release(pool), 0);
        database.reset();
        ZelContextTest::TearDown();
    }

    // the server version the database is created with; none: the client's
    virtual const char *serverVersion() { return nullptr; }

    // A standalone connection, or none after a failure.
    zelConn *connect(const char *user = zelTestDatabase::user,
            const char *password = zelTestDatabase::password,
            zelConnCreateParams *params = nullptr,
            const zelCommonCreateParams *common = nullptr)
    {
        zelConn *conn = nullptr;
        if (zelConn_create(context, user, zelTestDatabase::length(user),
                password, zelTestDatabase::length(password),
                database->name.data(), (uint32_t) database->name.size(),
                common, params, &conn) < 0)
            return nullptr;
        conns.push_back(conn);
        return conn;
    }

    // A standalone connection of a threaded environment, which other
    // threads may call into.
    zelConn *connectThreaded()
    {
        zelCommonCreateParams common;
        EXPECT_EQ(zelContext_initCommonCreateParams(context, &common), 0);
        common.createMode |= ZEL_MODE_CREATE_THREADED;
        return connect(zelTestDatabase::user, zelTestDatabase::password,
                nullptr, &common);
    }

    // Closes a connection while another thread releases the given handles,
    // each one's last reference.
    template <typename Handle, typename Release>
    void closeWhileReleasing(zelConn *conn, const std::vector<Handle *> &handles,
            Release release)
    {
        std::thread releaser([&] {
            for (Handle *handle : handles)
                EXPECT_EQ(release(handle), 0);
        });
        EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr,
                0), 0) << lastMessage();
        releaser.join();
    }

    // A pool of the plain user, or none after a failure.
    zelPool *createPool(zelPoolCreateParams *params = nullptr,
            const char *user = zelTestDatabase::user,
            const char *password = zelTestDatabase::password)
    {
        zelPool *pool = nullptr;
        if (zelPool_create(context, user, zelTestDatabase::length(user),
                password, zelTestDatabase::length(password),
                database->name.data(), (uint32_t) database->name.size(),
                nullptr, params, &pool) < 0)
            return nullptr;
        pools.push_back(pool);
        return pool;
    }

    // A connection from a pool, or none after a failure.
    zelConn *acquire(zelPool *pool, zelConnCreateParams *params = nullptr)
    {
        zelConn *conn = nullptr;
        if (zelPool_acquireConnection(pool, nullptr, 0, nullptr, 0, params,
                &conn) < 0)
            return nullptr;
        conns.push_back(conn);
        return conn;
    }

    // Releases a connection or pool before the end of the test.
    void dispose(zelConn *conn)
    {
        conns.erase(std::find(conns.begin(), conns.end(), conn));
        EXPECT_EQ(zelConn_release(conn), 0);
    }
    void dispose(zelPool *pool)
    {
        pools.erase(std::find(pools.begin(), pools.end(), pool));
        EXPECT_EQ(zelPool_release(pool), 0);
    }

    // Did the last call fail with a message that starts with prefix, in
    // the step named by action?
    ::testing::AssertionResult failedWith(const char *prefix,
            const char *action = nullptr)
    {
        zelErrorInfo info = lastError();
        std::string message(info.message, info.messageLength);
        if (message.rfind(prefix, 0) != 0)
            return ::testing::AssertionFailure() << "message: " << message;
        if (action && strcmp(info.action, action) != 0)
            return ::testing::AssertionFailure() << "action: " << info.action;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<zelTestDatabase> database;
    std::vector<zelConn *> conns;
    std::vector<zelPool *> pools;
};

// Puts a stand-in for a client library function into the driver's symbol
// table for the length of a test.
template <typename Fn>
class zelTestVxlStandIn {
public:
    zelTestVxlStandIn(zelVxlSlot<Fn> &slot, Fn standIn)
        : slot(slot), saved(slot.address.exchange(standIn))
    {
    }
    ~zelTestVxlStandIn()
    {
        slot.address.store(saved);
    }

    zelTestVxlStandIn(const zelTestVxlStandIn &) = delete;
    zelTestVxlStandIn &operator=(const zelTestVxlStandIn &) = delete;

private:
    zelVxlSlot<Fn> &slot;
    Fn saved;
};

#endif // ZEL_TEST_SUPPORT_H
