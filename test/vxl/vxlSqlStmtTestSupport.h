// The fixture of the suites of the database's SQL through statements: a
// session with a statement cache, statements run one by one, and the rows
// of a query as text.
#ifndef VXL_SQL_STMT_TEST_SUPPORT_H
#define VXL_SQL_STMT_TEST_SUPPORT_H

#include "vxlDbTestSupport.h"
#include "vxlStmt.h"

#include <string>
#include <vector>

// Gives tests a logged-in session and short ways to run SQL and compare the outcome as text.
// `exec` and `run` are for statements that change something, while `rows`, `one` and `described`
// are for queries. They all prepare through `prepared` and drop the statement when done, so a test
// that wants a statement to stay in the cache has to prepare and release it itself. The session
// `s`, the inherited `error` handle and `message` are shared by all of them, so error details are
// taken before the next call.
class VxlSqlStmtTest : public VxlDbTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and `TearDown` goes the other way round: the session
        // ends before the base is torn down.
        VxlDbTest::SetUp();
        s = connectAs("scott", "tiger", VXL_AUTH_STMT_CACHE);
    }
    void TearDown() override
    {
        end(s);
        VxlDbTest::TearDown();
    }

    // The caller has to release the statement. A failed prepare is reported with its SQL but does
    // not stop the test.
    VXLStmt *prepared(const std::string &sql)
    {
        VXLStmt *stmt = nullptr;
        EXPECT_EQ(VXLStmtPrepare2(s.svc, &stmt, error, sql.data(), vxlLength(sql), nullptr, 0,
                                  VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS)
            << sql;
        return stmt;
    }

    // Runs one statement: 0, or the code of its error (its text in message).
    int32_t exec(const std::string &sql, uint32_t *rowCount = nullptr)
    {
        VXLStmt *stmt = prepared(sql);
        int32_t result = VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0);
        // Only VXL_ERROR is turned into an error code; any other status is returned as it is, so a
        // result without error need not be 0.
        int32_t code = result == VXL_ERROR ? lastCode() : result;
        // Copied now, since the calls below use the same error handle.
        message = code ? vxlTestError(error).message : "";
        // The row count belongs to the statement and must be read before the release.
        if (rowCount)
            VXLAttrGet(stmt, VXL_HTYPE_STMT, rowCount, nullptr, VXL_ATTR_ROW_COUNT, error);
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return code;
    }

    // The assertion returns from `run` alone; the calling test is marked as failed but goes on
    // with its next line.
    void run(const std::string &sql) { ASSERT_EQ(exec(sql), 0) << sql << ": " << message; }

    // The rows of a query, each its columns' texts joined by '|' ("~" for
    // null); a failure gives "error N: text".
    std::vector<std::string> rows(const std::string &sql)
    {
        VXLStmt *stmt = prepared(sql);
        std::vector<std::string> result;
        // Executed with 0 iterations, so no row is fetched before the columns are counted and
        // their buffers defined.
        if (VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0) != VXL_SUCCESS) {
            result.push_back("error " + std::to_string(lastCode()) + ": " +
                             vxlTestError(error).message);
            VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
            return result;
        }
        uint32_t count = 0;
        VXLAttrGet(stmt, VXL_HTYPE_STMT, &count, nullptr, VXL_ATTR_PARAM_COUNT, error);
        // Sized once and never grown: the defines keep the addresses of these elements until the
        // last fetch. A column has 256 bytes for its text.
        std::vector<std::vector<char>> buffers(count, std::vector<char>(256));
        std::vector<int16_t> nulls(count);
        std::vector<uint32_t> lengths(count);
        for (uint32_t i = 0; i < count; i++) {
            VXLDefine *define = nullptr;
            // Define positions start at 1, the vectors at 0.
            EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, i + 1, buffers[i].data(), 256,
                                      VXL_TYPE_VARCHAR, &nulls[i], &lengths[i], nullptr, 0),
                      VXL_SUCCESS);
        }
        int status;
        while ((status = VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0)) == VXL_SUCCESS) {
            std::string row;
            for (uint32_t i = 0; i < count; i++) {
                if (i)
                    row += '|';
                // The length bounds the text, as the buffer is not taken to end in a zero; for a
                // null just the one character "~" is added.
                row.append(nulls[i] ? "~" : buffers[i].data(), nulls[i] ? 1 : lengths[i]);
            }
            result.push_back(row);
        }
        // VXL_NO_DATA is the normal end. After another status the rows read so far stay, followed
        // by the error.
        if (status != VXL_NO_DATA)
            result.push_back("error " + std::to_string(lastCode()) + ": " +
                             vxlTestError(error).message);
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return result;
    }

    // The one value of a one-row, one-column query.
    std::string one(const std::string &sql)
    {
        std::vector<std::string> all = rows(sql);
        // A failed execute also gives one entry, so its "error N: text" is returned as the value;
        // no rows at all give "rows: 0".
        return all.size() == 1 ? all[0] : "rows: " + std::to_string(all.size());
    }

    // The columns of a query as they describe: "NAME:nullOk,...".
    std::string described(const std::string &sql)
    {
        VXLStmt *stmt = prepared(sql);
        std::string result;
        // Describes the select list without running the query, so no defines or fetches are
        // needed.
        if (VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, VXL_EXEC_DESCRIBE_ONLY) !=
            VXL_SUCCESS)
            result = "error " + std::to_string(lastCode());
        uint32_t count = 0;
        VXLAttrGet(stmt, VXL_HTYPE_STMT, &count, nullptr, VXL_ATTR_PARAM_COUNT, error);
        for (uint32_t i = 0; i < count; i++) {
            void *param = nullptr;
            EXPECT_EQ(VXLParamGet(stmt, VXL_HTYPE_STMT, error, &param, i + 1), VXL_SUCCESS);
            const char *name = nullptr;
            uint32_t nameLength = 0;
            // Starts at 9, which is neither yes nor no, so an attribute that was not written shows
            // up as "NAME:9".
            uint8_t nullOk = 9;
            VXLAttrGet(param, VXL_DTYPE_PARAM, &name, &nameLength, VXL_ATTR_NAME, error);
            VXLAttrGet(param, VXL_DTYPE_PARAM, &nullOk, nullptr, VXL_ATTR_IS_NULL, error);
            if (i)
                result += ',';
            // The name comes with a length and is copied before its descriptor is freed.
            result.append(name, nameLength).append(":").append(std::to_string(nullOk));
            VXLDescriptorFree(param, VXL_DTYPE_PARAM);
        }
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return result;
    }

    VxlTestSession s;
    // The text of the last failure in `exec`, empty after a success.
    std::string message;
};

#endif // VXL_SQL_STMT_TEST_SUPPORT_H
