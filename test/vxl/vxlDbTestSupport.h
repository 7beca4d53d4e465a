// vxlDbTestSupport.h - a database of its own for each test, and sessions on
// it, for the suites of the embedded database.
#ifndef VXL_DB_TEST_SUPPORT_H
#define VXL_DB_TEST_SUPPORT_H

#include "vxlSessionSql.h"
#include "vxlTestSupport.h"
#include "vxlTranslate.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

// A service context with its server and session handles.
struct VxlTestSession {
    VXLServer *server = nullptr;
    VXLSvcCtx *svc = nullptr;
    VXLSession *session = nullptr;
};

inline uint32_t vxlLength(const std::string &text)
{
    return static_cast<uint32_t>(text.size());
}

// An in-memory database with an administrative user ADMIN (password
// "secret", every privilege) and an ordinary user SCOTT ("tiger"). Test
// controls are on, and with them password hashes may use few iterations,
// which keeps the suites fast.
class VxlDbTest : public VxlEnvTest {
protected:
    void SetUp() override
    {
        setenv("VXL_PASSWORD_ITERATIONS", "1000", 1);
        setenv("VXL_TEST_CONTROLS", "1", 1);
        VxlEnvTest::SetUp();
        static std::atomic<int> counter{0};
        connect = "memory:test" + std::to_string(counter++);
        ASSERT_EQ(VXLDatabaseCreate(env, error, connect.data(), vxlLength(connect), "admin", 5,
                                    "secret", 6, nullptr, 0, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        ASSERT_EQ(VXLDatabaseUserCreate(env, error, connect.data(), vxlLength(connect), "scott", 5,
                                        "tiger", 5, 0),
                  VXL_SUCCESS);
    }

    void TearDown() override
    {
        // The environment goes first, with every server attached to the
        // database; then the database itself.
        VxlEnvTest::TearDown();
        env = nullptr;
        VXLEnv *cleanup = nullptr;
        VXLError *cleanupError = nullptr;
        ASSERT_EQ(VXLEnvNlsCreate(&cleanup, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                  VXL_CHARSET_UTF8, VXL_CHARSET_UTF8),
                  VXL_SUCCESS);
        VXLHandleAlloc(cleanup, reinterpret_cast<void **>(&cleanupError), VXL_HTYPE_ERROR, 0,
                       nullptr);
        EXPECT_EQ(VXLDatabaseDrop(cleanup, cleanupError, connect.data(), vxlLength(connect), 0),
                  VXL_SUCCESS)
            << vxlTestError(cleanupError).message;
        VXLHandleFree(cleanup, VXL_HTYPE_ENV);
    }

    template <class T>
    T *alloc(uint32_t type)
    {
        void *handle = nullptr;
        EXPECT_EQ(VXLHandleAlloc(env, &handle, type, 0, nullptr), VXL_SUCCESS);
        return static_cast<T *>(handle);
    }

    void setText(void *handle, uint32_t type, uint32_t attribute, const std::string &value)
    {
        ASSERT_EQ(VXLAttrSet(handle, type, value.data(), vxlLength(value), attribute, error),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    // Handles for a session (not yet begun), with the server attached.
    VxlTestSession prepare(const std::string &user, const std::string &password)
    {
        VxlTestSession s;
        s.server = alloc<VXLServer>(VXL_HTYPE_SERVER);
        s.svc = alloc<VXLSvcCtx>(VXL_HTYPE_SVCCTX);
        s.session = alloc<VXLSession>(VXL_HTYPE_SESSION);
        EXPECT_EQ(VXLServerAttach(s.server, error, connect.data(), vxlLength(connect), 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        EXPECT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, s.server, 0, VXL_ATTR_SERVER, error),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, s.session, 0, VXL_ATTR_SESSION, error),
                  VXL_SUCCESS);
        setText(s.session, VXL_HTYPE_SESSION, VXL_ATTR_USERNAME, user);
        setText(s.session, VXL_HTYPE_SESSION, VXL_ATTR_PASSWORD, password);
        return s;
    }

    // Begins a session; the result of VXLSessionBegin.
    int begin(VxlTestSession &s, uint32_t mode = VXL_AUTH_DEFAULT,
              uint32_t credentials = VXL_CRED_PASSWORD)
    {
        return VXLSessionBegin(s.svc, error, s.session, credentials, mode);
    }

    // Creates the database `name` (a file under the data directory in
    // force) with its first user and makes it the one sessions connect to;
    // gives the connect string it replaces.
    std::string switchToNewDatabase(const std::string &name, const std::string &user,
                                    const std::string &password)
    {
        EXPECT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), user.data(),
                                    vxlLength(user), password.data(), vxlLength(password),
                                    nullptr, 0, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        std::string replaced = connect;
        connect = name;
        return replaced;
    }

    VxlTestSession connectAs(const std::string &user, const std::string &password,
                             uint32_t mode = VXL_AUTH_DEFAULT)
    {
        VxlTestSession s = prepare(user, password);
        EXPECT_EQ(begin(s, mode), VXL_SUCCESS) << user << ": " << vxlTestError(error).message;
        return s;
    }

    // Logs on and off again; the code of the logon's error, 0 on success.
    int32_t logon(const std::string &user, const std::string &password, uint32_t mode = 0)
    {
        VxlTestSession s = prepare(user, password);
        int32_t result = begin(s, mode) == VXL_SUCCESS ? 0 : lastCode();
        if (result == 0)
            end(s);
        else
            VXLServerDetach(s.server, error, 0);
        return result;
    }

    void end(VxlTestSession &s)
    {
        EXPECT_EQ(VXLSessionEnd(s.svc, error, s.session, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        EXPECT_EQ(VXLServerDetach(s.server, error, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    // Runs SQL on a session; the code of its error, 0 on success.
    int32_t sql(VXLSvcCtx *svc, const std::string &text, VxlRows *rows = nullptr)
    {
        return vxlSql_execute(svc, error, text, rows) == VXL_SUCCESS ? 0 : lastCode();
    }

    // Runs the database's SQL (translated first) on a session; the code of
    // its error, 0 on success.
    int32_t userSql(VXLSvcCtx *svc, const std::string &text, VxlRows *rows = nullptr)
    {
        VxlTranslation out;
        if (vxlTranslate_statement(error, text, out) != VXL_SUCCESS)
            return lastCode();
        return sql(svc, out.engineSql, rows);
    }

    // A session that names SCOTT's objects without a schema (an
    // administrative user's reach every schema).
    void inScottsSchema(const VxlTestSession &s)
    {
        ASSERT_EQ(sql(s.svc, "alter session set current_schema = scott"), 0)
            << vxlTestError(error).message;
    }

    // The first column of the first row of a query ("<none>" without rows).
    std::string value(VXLSvcCtx *svc, const std::string &query)
    {
        VxlRows rows;
        int32_t code = sql(svc, query, &rows);
        EXPECT_EQ(code, 0) << query << ": " << vxlTestError(error).message;
        return rows.empty() ? "<none>" : rows[0][0];
    }

    // Runs a test control; the answer, or "error <code>".
    std::string control(void *handle, uint32_t type, const std::string &command)
    {
        char output[512] = {};
        uint32_t length = 0;
        if (VXLTestControl(handle, type, error, command.data(), vxlLength(command), output,
                           sizeof output, &length) != VXL_SUCCESS)
            return "error " + std::to_string(lastCode());
        return std::string(output, length);
    }

    std::string connect;
};

// A data directory of its own for file databases (VXL_DATA_DIR), removed
// afterwards.
class VxlDataDir {
public:
    VxlDataDir()
        : path_(std::filesystem::temp_directory_path() /
                ("vxl-data-" + std::to_string(getpid()) + "-" + std::to_string(next_++))),
          setting_("VXL_DATA_DIR", path_.c_str())
    {
    }
    ~VxlDataDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path &path() const { return path_; }

private:
    static inline int next_ = 0;
    std::filesystem::path path_;
    ScopedSetting setting_;
};

// Milliseconds since a start.
inline long long vxlElapsedMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

#endif // VXL_DB_TEST_SUPPORT_H
