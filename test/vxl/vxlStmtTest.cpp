// Statements: prepare through the session's cache, binds and defines of
// each external type, execute with iterations, fetches in arrays, column
// descriptions and the errors of each step.
#include "vxlStmtTestSupport.h"
#include "vxlNumber.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlStmt.h"
#include "vxlTranslate.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>
#include <vector>

namespace {

// The encoding is done whatever the status, so the number means something only when the status is
// ok. Callers that ignore the status pass texts that are plain valid numbers.
VxlNumberStatus parse(const char *text, VXLNumber &number)
{
    VxlDecimal decimal;
    VxlNumberStatus status = vxlDecimal_parse(text, std::strlen(text), &decimal);
    vxlDecimal_encode(&decimal, number.bytes);
    return status;
}

// The row offset and error of each batch error of the last execute,
// read through a second error handle `second`.
std::vector<std::pair<uint32_t, VxlTestError>> batchErrors(VXLError *error, VXLError *second,
                                                           uint32_t count)
{
    std::vector<std::pair<uint32_t, VxlTestError>> errors;
    // Batch errors are counted from 0, unlike the columns of a query, which VXLParamGet counts
    // from 1.
    for (uint32_t i = 0; i < count; i++) {
        void *batchError = nullptr;
        // The list hangs on the first handle. The calls that read it report to the second, so that
        // a failure among them does not overwrite the list being read.
        EXPECT_EQ(VXLParamGet(error, VXL_HTYPE_ERROR, second, &batchError, i), VXL_SUCCESS);
        uint32_t offset = 0;
        EXPECT_EQ(VXLAttrGet(batchError, VXL_HTYPE_ERROR, &offset, nullptr,
                             VXL_ATTR_DML_ROW_OFFSET, second),
                  VXL_SUCCESS);
        // The code and message are taken along with the offset, so the caller can compare them
        // without touching the library's handle again.
        errors.emplace_back(offset, vxlTestError(batchError));
        // The library owns it.
        EXPECT_EQ(VXLHandleFree(batchError, VXL_HTYPE_ERROR), VXL_INVALID_HANDLE);
    }
    return errors;
}

TEST_F(VxlStmtTest, TypeComesFromTheFirstKeyword)
{
    // The expected results need only the text: no table is created, and several of the statements
    // could not run.
    struct Case {
        const char *sql;
        uint16_t type;
        bool returning;
    } cases[] = {
        {"select 1 from dual", VXL_STMT_SELECT, false},
        {"  (select 1) union select 2", VXL_STMT_SELECT, false},
        {"with a as (select 1) select * from a", VXL_STMT_SELECT, false},
        {"-- a comment\n/* another */ SeLeCt 1", VXL_STMT_SELECT, false},
        {"update t set a = 1", VXL_STMT_UPDATE, false},
        {"delete from t", VXL_STMT_DELETE, false},
        {"insert into t values (1) returning a into :a", VXL_STMT_INSERT, true},
        {"insert into t values ('returning x into :y')", VXL_STMT_INSERT, false},
        {"create table t(a)", VXL_STMT_CREATE, false},
        {"drop table t", VXL_STMT_DROP, false},
        {"alter table t add b", VXL_STMT_ALTER, false},
        {"begin null; end;", VXL_STMT_BEGIN, false},
        {"declare x number; begin null; end;", VXL_STMT_DECLARE, false},
        {"call p()", VXL_STMT_CALL, false},
        {"explain plan for select 1", VXL_STMT_EXPLAIN, false},
        {"merge into t using s on (1 = 1)", VXL_STMT_MERGE, false},
        {"rollback", VXL_STMT_ROLLBACK, false},
        {"commit", VXL_STMT_COMMIT, false},
        {"vacuum", VXL_STMT_UNKNOWN, false},
        {"", VXL_STMT_UNKNOWN, false},
    };
    // Both attributes are read straight after the prepare, without an execute.
    for (const Case &c : cases) {
        VXLStmt *stmt = prepare(c.sql);
        EXPECT_EQ(attr<uint16_t>(stmt, VXL_HTYPE_STMT, VXL_ATTR_STMT_TYPE), c.type) << c.sql;
        // A RETURNING clause inside a string literal does not count, which the second insert with
        // that word covers.
        EXPECT_EQ(attr<uint8_t>(stmt, VXL_HTYPE_STMT, VXL_ATTR_STMT_IS_RETURNING), c.returning)
            << c.sql;
        release(stmt);
    }
}

TEST_F(VxlStmtTest, TextAndPlaceholdersAreReported)
{
    // Names in literals, quoted identifiers and both kinds of comment must not be taken for
    // placeholders. The last two real ones repeat earlier names in the other case.
    std::string text = "select :a, :B, ':no', \":no\", :1 /* :no */ from dual where :A = :b -- :no";
    VXLStmt *stmt = prepare(text);
    const char *sqlText = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VXLAttrGet(stmt, VXL_HTYPE_STMT, &sqlText, &length, VXL_ATTR_STATEMENT, error),
              VXL_SUCCESS);
    // The attribute gives the text as the caller wrote it, not the translated SQL.
    EXPECT_EQ(std::string(sqlText, length), text);
    // Distinct names only: a, B and 1. The later A and b differ just in case and count as the same
    // binds.
    EXPECT_EQ(attr<uint32_t>(stmt, VXL_HTYPE_STMT, VXL_ATTR_BIND_COUNT), 3u);

    // In batches of 2: a, B, 1, A (duplicate), b (duplicate).
    std::vector<std::string> names;
    std::vector<int> duplicates;
    int32_t found = 0;
    // The start is counted from 1 and runs over all occurrences, duplicates included, so five
    // placeholders are read at 1, 3 and 5.
    for (uint32_t start = 1;; start += 2) {
        char *batch[2];
        uint8_t lengths[2], dup[2];
        // The count comes back negative while more placeholders remain and positive with the final
        // batch. Here it is -2, -2 and then 1.
        int result = VXLStmtGetBindInfo(stmt, error, 2, start, &found, batch, lengths, nullptr,
                                        nullptr, dup, nullptr);
        if (result == VXL_NO_DATA)
            break;
        ASSERT_EQ(result, VXL_SUCCESS) << vxlTestError(error).message;
        for (int i = 0; i < std::abs(found); i++) {
            // The names are taken with their lengths, without relying on a terminator.
            names.emplace_back(batch[i], lengths[i]);
            duplicates.push_back(dup[i]);
        }
        if (found > 0)
            break;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "1", "A", "b"}));
    EXPECT_EQ(duplicates, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(found, 1);
    release(stmt);
}

// One value of each external type goes into a column and comes back.
TEST_F(VxlStmtTest, EachExternalTypeMakesTheRoundTrip)
{
    // Column v has no declared type, so one table can take a value of each kind.
    run("create table t(id integer, v)");
    struct Case {
        const char *what;
        uint16_t type;
        std::vector<uint8_t> in;  // the bound element
        std::vector<uint8_t> out; // what a define of the same type reads back
    };
    // Gives the bytes of a value as they lie in memory, so that unlike types fit into one table of
    // cases and can be compared bytewise.
    auto bytes = [](const auto &value) {
        std::vector<uint8_t> b(sizeof value);
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    };
    VXLNumber big{}, fraction{};
    ASSERT_EQ(parse("-123456789012345", big), VxlNumberStatus::ok);
    ASSERT_EQ(parse("2.5", fraction), VxlNumberStatus::ok);
    // The first byte of a number counts the bytes that follow it, so its used part is one longer
    // than that.
    auto number = [&](const VXLNumber &n) {
        return std::vector<uint8_t>(n.bytes, n.bytes + n.bytes[0] + 1);
    };
    // Six bytes for five characters: the second character takes two bytes in UTF-8.
    std::vector<uint8_t> text = {'h', 0xc3, 0xa9, 'l', 'l', 'o'};
    std::vector<uint8_t> raw = {0, 1, 2, 0xff};
    // The first value is 2 to the power of 53 plus 1, negated. A double cannot hold it, so a
    // detour through floating point would show as a wrong last digit.
    Case cases[] = {
        {"int64", VXL_TYPE_INTEGER, bytes(int64_t{-9007199254740993}), bytes(int64_t{-9007199254740993})},
        {"int32", VXL_TYPE_INTEGER, bytes(int32_t{-70000}), bytes(int32_t{-70000})},
        {"int16", VXL_TYPE_INTEGER, bytes(int16_t{-300}), bytes(int16_t{-300})},
        {"uint64", VXL_TYPE_UNSIGNED, bytes(uint64_t{1} << 62), bytes(uint64_t{1} << 62)},
        {"double", VXL_TYPE_DOUBLE, bytes(0.1), bytes(0.1)},
        {"float", VXL_TYPE_FLOAT, bytes(1.5f), bytes(1.5f)},
        {"binary double", VXL_TYPE_DB_DOUBLE, bytes(-2.25), bytes(-2.25)},
        {"text", VXL_TYPE_VARCHAR, text, text},
        {"raw", VXL_TYPE_RAW, raw, raw},
        {"number", VXL_TYPE_NUMBER, number(big), number(big)},
        {"number fraction", VXL_TYPE_NUMBER, number(fraction), number(fraction)},
        {"boolean", VXL_TYPE_BOOLEAN, bytes(int32_t{1}), bytes(int32_t{1})},
    };
    // A 4-byte integer, bound with its own size; the library takes the width of an integer from
    // the size given.
    int id = 0;
    for (const Case &c : cases) {
        id++;
        VXLStmt *insert = prepare("insert into t values (:id, :v)");
        VXLBind *bind = nullptr;
        // The bind takes a pointer to memory that is not const, so the case's bytes are copied
        // first.
        std::vector<uint8_t> in = c.in;
        uint32_t inLength = static_cast<uint32_t>(in.size());
        ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, &id, sizeof id, VXL_TYPE_INTEGER, nullptr,
                                nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        // The placeholder is written :v in the statement and bound as :V, since names match
        // without regard to case.
        ASSERT_EQ(VXLBindByName2(insert, &bind, error, ":V", 2, in.data(),
                                 static_cast<int64_t>(in.size()), c.type, nullptr, &inLength,
                                 nullptr, 0, nullptr, 0),
                  VXL_SUCCESS)
            << c.what << ": " << vxlTestError(error).message;
        ASSERT_EQ(execute(insert, 1), 0) << c.what << ": " << vxlTestError(error).message;
        EXPECT_EQ(attr<uint64_t>(insert, VXL_HTYPE_STMT, VXL_ATTR_UB8_ROW_COUNT), 1u);
        release(insert);

        VXLStmt *query = prepare("select v from t where id = :1");
        ASSERT_EQ(VXLBindByPos2(query, &bind, error, 1, &id, sizeof id, VXL_TYPE_INTEGER, nullptr,
                                nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        ASSERT_EQ(execute(query, 0), 0) << c.what << ": " << vxlTestError(error).message;
        // Eight bytes more than needed, so a text or raw value that comes back too long is noticed
        // instead of being cut to fit. A number gets the full size of its type, as its used part
        // is shorter.
        std::vector<uint8_t> out(c.type == VXL_TYPE_NUMBER ? VXL_NUMBER_SIZE : c.out.size() + 8);
        // For types of varying length the size is the room in the buffer. For the others it also
        // chooses the width: an int16 must be defined with 2 bytes, not with the 10 that the
        // buffer has.
        int64_t size = c.type == VXL_TYPE_VARCHAR || c.type == VXL_TYPE_RAW ||
                               c.type == VXL_TYPE_NUMBER
                           ? static_cast<int64_t>(out.size())
                           : static_cast<int64_t>(c.out.size());
        // The indicator and code start with values other than the expected 0, so the checks below
        // prove that they were written.
        int16_t indicator = -5;
        uint32_t length = 0;
        uint16_t code = 99;
        VXLDefine *define = nullptr;
        ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, out.data(), size, c.type, &indicator,
                                  &length, &code, 0),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS)
            << c.what << ": " << vxlTestError(error).message;
        EXPECT_EQ(indicator, 0) << c.what;
        EXPECT_EQ(code, 0) << c.what;
        // Texts and raw values are trimmed to the length reported. The others are trimmed to the
        // expected size, which for a number drops the bytes behind its used part.
        out.resize(c.type == VXL_TYPE_VARCHAR || c.type == VXL_TYPE_RAW ? length : c.out.size());
        EXPECT_EQ(out, c.out) << c.what;
        release(query);
    }
}

TEST_F(VxlStmtTest, NullsAndEmptyTextsComeBackAsNulls)
{
    run("create table t(a text, b integer)");
    VXLStmt *insert = prepare("insert into t values (:a, :b)");
    // Left without a value on purpose of the length: with 0 bytes bound, nothing of it is used.
    char empty[1];
    uint32_t zero = 0;
    int64_t number = 5;
    // The indicator makes the second column null although the bound number is 5.
    int16_t isNull = -1;
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, empty, 1, VXL_TYPE_VARCHAR, nullptr, &zero,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 2, &number, 8, VXL_TYPE_INTEGER, &isNull,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(insert, 1), 0) << vxlTestError(error).message;
    release(insert);
    // The empty text is matched by "is null", so the database treats it as a null rather than as a
    // text of length 0.
    EXPECT_EQ(value(s.svc, "select count(*) from t where a is null and b is null"), "1");
}

// Texts cross in the environment's character set; the database keeps them
// as characters.
TEST_F(VxlStmtTest, TextsAreConvertedToAndFromTheEnvironmentsCharacterSet)
{
    run("create table t(name varchar2(10))");
    // Without the commit the second session would not see the new table.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    VXLEnv *utf8 = env;
    VXLEnv *latin1 = nullptr;
    ASSERT_EQ(VXLEnvNlsCreate(&latin1, VXL_MODE_THREADED, nullptr, nullptr, nullptr, nullptr, 0,
                              nullptr, VXL_CHARSET_ISO8859_1, VXL_CHARSET_ISO8859_1),
              VXL_SUCCESS);
    // The fixture's environment is exchanged just for the connect, so that the new session belongs
    // to the Latin-1 one, and put back at once for the calls that follow.
    env = latin1;
    VxlTestSession other = connectAs("scott", "tiger");
    env = utf8;
    // Prepares on the session passed in, where the other tests work on the fixture's own.
    auto prepareOn = [&](VXLSvcCtx *svc, const char *text) {
        VXLStmt *stmt = nullptr;
        EXPECT_EQ(VXLStmtPrepare2(svc, &stmt, error, text, vxlLength(text), nullptr, 0,
                                  VXL_NTV_SYNTAX, 0),
                  VXL_SUCCESS);
        return stmt;
    };
    VXLStmt *insert = prepareOn(other.svc, "insert into t values (:1)");
    // Four bytes in Latin-1, the last being the accented letter as a single byte.
    char name[] = "caf\xe9";
    VXLBind *bind = nullptr;
    uint32_t length = 4;
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, name, 4, VXL_TYPE_VARCHAR, nullptr, &length,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // Committed with the execute, so the first session can read the row below.
    ASSERT_EQ(VXLStmtExecute(other.svc, insert, error, 1, 0, nullptr, nullptr,
                             VXL_EXEC_COMMIT_ON_SUCCESS),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    // A statement stays with the session it was prepared on.
    EXPECT_EQ(VXLStmtExecute(s.svc, insert, error, 1, 0, nullptr, nullptr, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21803);
    release(insert);
    // The UTF-8 session sees the letter as two bytes, while length counts four characters. The
    // literal is split because a 4 directly after the escape would be read as another hex digit.
    EXPECT_EQ(value(s.svc, "select name || length(name) from t"), "caf\xc3\xa9" "4");

    VXLStmt *query = prepareOn(other.svc, "select name from t");
    ASSERT_EQ(VXLStmtExecute(other.svc, query, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
    // Sized for exactly four bytes, so the fetch succeeds without a warning only if the text is
    // converted before its length is checked.
    char out[4] = {};
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, out, sizeof out, VXL_TYPE_VARCHAR,
                              nullptr, &length, nullptr, 0),
              VXL_SUCCESS);
    // Four bytes in Latin-1, where UTF-8 would need five.
    ASSERT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(std::string(out, length), "caf\xe9");
    release(query);
    // The session goes before the environment it was made in.
    end(other);
    EXPECT_EQ(VXLHandleFree(latin1, VXL_HTYPE_ENV), VXL_SUCCESS);
}

// 25 rows fetched with an array of 10: 10, 10, then 5 and the end.
TEST_F(VxlStmtTest, FetchesFillArraysUntilTheEnd)
{
    run("create table t(n integer)");
    // The recursive query counts from 1 to 25 and fills the table in one statement.
    ASSERT_EQ(sql(s.svc, "with recursive c(i) as (select 1 union all select i + 1 from c"
                         " where i < 25) insert into t select i from c"),
              0);
    VXLStmt *query = prepare("select n from t order by n");
    ASSERT_EQ(execute(query, 0), 0);
    int64_t values[10];
    int16_t indicators[10];
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, values, 8, VXL_TYPE_INTEGER, indicators,
                              nullptr, nullptr, 0),
              VXL_SUCCESS);
    // The expected status, number of rows and first value of each fetch, in order.
    struct Step {
        int result;
        uint32_t rows;
        int64_t first;
    } steps[] = {{VXL_SUCCESS, 10, 1}, {VXL_SUCCESS, 10, 11}, {VXL_NO_DATA, 5, 21}};
    uint64_t total = 0;
    for (const Step &step : steps) {
        // The last fetch reports the end of the data and still delivers the 5 rows it found, so a
        // caller must read the row count before it stops.
        EXPECT_EQ(VXLStmtFetch2(query, error, 10, VXL_FETCH_NEXT, 0, 0), step.result);
        uint32_t rows = attr<uint32_t>(query, VXL_HTYPE_STMT, VXL_ATTR_ROWS_FETCHED);
        EXPECT_EQ(rows, step.rows);
        EXPECT_EQ(values[0], step.first);
        // In the last step this is element 4, with 21 + 5 - 1 = 25. The elements beyond it still
        // hold values of the fetch before.
        EXPECT_EQ(values[rows - 1], step.first + rows - 1);
        total += rows;
        // On a query the row count adds up over the fetches, 10, 20 and 25, whereas the
        // rows-fetched attribute covers only the latest one.
        EXPECT_EQ(attr<uint64_t>(query, VXL_HTYPE_STMT, VXL_ATTR_UB8_ROW_COUNT), total);
    }
    // Once the end was reported a further fetch is an error, not another empty result.
    EXPECT_EQ(VXLStmtFetch2(query, error, 10, VXL_FETCH_NEXT, 0, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1002);
    // Executing again starts over.
    ASSERT_EQ(execute(query, 3), 0);
    // The define made earlier is still in force, so an execute with 3 iterations fills three
    // elements by itself.
    EXPECT_EQ(values[2], 3);
    release(query);
}

// The prefetched rows come with the execute: whatever their number, the
// fetches give every row once, in order, and a query that ended within
// them holds nothing of the database (its table can be dropped on the
// session before the rows are fetched).
TEST_F(VxlStmtTest, PrefetchedRowsComeWithTheExecute)
{
    run("create table t(n integer, s varchar2(10))");
    ASSERT_EQ(sql(s.svc, "with recursive c(i) as (select 1 union all select i + 1 from c"
                         " where i < 5) insert into t select i, 'r' || i from c"),
              0);
    // None, fewer than the five rows, exactly five, and more. With fetches of two rows, an odd
    // number also makes a fetch take one prefetched row and one read later.
    for (uint32_t prefetch : {0u, 1u, 2u, 4u, 5u, 50u}) {
        VXLStmt *query = prepare("select n, s from t order by n");
        ASSERT_EQ(VXLAttrSet(query, VXL_HTYPE_STMT, &prefetch, 0, VXL_ATTR_PREFETCH_ROWS, error),
                  VXL_SUCCESS);
        ASSERT_EQ(execute(query, 0), 0);
        int64_t values[2];
        char texts[2][10];
        uint32_t lengths[2];
        VXLDefine *define = nullptr;
        // The defines come after the execute, so rows read ahead have to be held until their
        // target types are known.
        ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, values, 8, VXL_TYPE_INTEGER, nullptr,
                                  nullptr, nullptr, 0),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLDefineByPos2(query, &define, error, 2, texts, 10, VXL_TYPE_VARCHAR, nullptr,
                                  lengths, nullptr, 0),
                  VXL_SUCCESS);
        std::string seen;
        int status = VXL_SUCCESS;
        // The rows of the final fetch are collected before its status ends the loop; five rows
        // arrive as 2, 2 and 1.
        while (status == VXL_SUCCESS) {
            status = VXLStmtFetch2(query, error, 2, VXL_FETCH_NEXT, 0, 0);
            uint32_t rows = attr<uint32_t>(query, VXL_HTYPE_STMT, VXL_ATTR_ROWS_FETCHED);
            for (uint32_t i = 0; i < rows; i++)
                seen += std::to_string(values[i]) + std::string(texts[i], lengths[i]) + " ";
        }
        EXPECT_EQ(status, VXL_NO_DATA) << prefetch;
        EXPECT_EQ(seen, "1r1 2r2 3r3 4r4 5r5 ") << prefetch;
        release(query);
    }
    VXLStmt *query = prepare("select n from t where n < 3 order by n");
    // Just as many as the query has rows, the tightest case in which it must be finished when the
    // execute returns.
    uint32_t prefetch = 2;
    ASSERT_EQ(VXLAttrSet(query, VXL_HTYPE_STMT, &prefetch, 0, VXL_ATTR_PREFETCH_ROWS, error),
              VXL_SUCCESS);
    ASSERT_EQ(execute(query, 0), 0);
    // Done between execute and fetch: a query still reading the table would stand in the way of
    // the drop.
    run("drop table t");
    int64_t values[4];
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, values, 8, VXL_TYPE_INTEGER, nullptr,
                              nullptr, nullptr, 0),
              VXL_SUCCESS);
    // Four rows are asked for and two exist, so the end comes with them, out of what was read
    // ahead.
    EXPECT_EQ(VXLStmtFetch2(query, error, 4, VXL_FETCH_NEXT, 0, 0), VXL_NO_DATA);
    EXPECT_EQ(attr<uint32_t>(query, VXL_HTYPE_STMT, VXL_ATTR_ROWS_FETCHED), 2u);
    EXPECT_EQ(values[1], 2);
    release(query);

    // A row that fails to convert fails the fetch that reaches it, after
    // the rows before it, as without reading ahead.
    run("create table u(v varchar2(5))");
    run("insert into u values ('1')");
    run("insert into u values ('2')");
    run("insert into u values ('x')");
    VXLStmt *numbers = prepare("select to_number(v) from u");
    // Covers all three rows, so the one that cannot be converted lies within the rows to read
    // ahead.
    prefetch = 10;
    ASSERT_EQ(VXLAttrSet(numbers, VXL_HTYPE_STMT, &prefetch, 0, VXL_ATTR_PREFETCH_ROWS, error),
              VXL_SUCCESS);
    // The execute succeeds all the same; the bad third row must not be reported here.
    ASSERT_EQ(execute(numbers, 0), 0) << vxlTestError(error).message;
    ASSERT_EQ(VXLDefineByPos2(numbers, &define, error, 1, values, 8, VXL_TYPE_INTEGER, nullptr,
                              nullptr, nullptr, 0),
              VXL_SUCCESS);
    for (int64_t expected : {1, 2}) {
        ASSERT_EQ(VXLStmtFetch2(numbers, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS);
        EXPECT_EQ(values[0], expected);
    }
    // Only now is the row with 'x' reached, and its conversion error surfaces.
    EXPECT_EQ(VXLStmtFetch2(numbers, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1722);
    release(numbers);
}

TEST_F(VxlStmtTest, ErrorsOfEachStep)
{
    run("create table t(id integer primary key, name varchar2(20))");
    run("insert into t values (1, 'abcdefghij')");
    // Gives the error code of a failed call and 0 for any other result, so an unexpected success
    // shows up as 0 against the code.
    auto failure = [&](int result) { return result == VXL_ERROR ? lastCode() : 0; };
    VXLBind *bind = nullptr;
    int64_t number = 1;

    // A syntax error, with where it was found.
    VXLStmt *bad = prepare("select * from nowhere");
    EXPECT_EQ(execute(bad, 0), 942);
    // Counted from 0: "select * from " has 14 characters, so the unknown table starts at offset
    // 14. The statement and the error handle both report it.
    EXPECT_EQ(attr<uint16_t>(bad, VXL_HTYPE_STMT, VXL_ATTR_PARSE_ERROR_OFFSET), 14);
    EXPECT_EQ(attr<uint16_t>(error, VXL_HTYPE_ERROR, VXL_ATTR_PARSE_ERROR_OFFSET), 14);
    // Dropped, so the failed statement does not go into the cache.
    release(bad, VXL_STRLS_DROP);

    VXLStmt *query = prepare("select name from t where id = :id");
    // Fetching before any execute is out of sequence.
    EXPECT_EQ(failure(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0)), 1002);
    EXPECT_EQ(execute(query, 0), 1008); // :id unbound
    // The statement has a single placeholder, so position 2 does not exist; an unknown name gives
    // the same error.
    EXPECT_EQ(failure(VXLBindByPos(query, &bind, error, 2, &number, 8, VXL_TYPE_INTEGER, nullptr,
                                   nullptr, nullptr, 0, nullptr, 0)),
              1036);
    EXPECT_EQ(failure(VXLBindByName(query, &bind, error, ":nope", 5, &number, 8, VXL_TYPE_INTEGER,
                                    nullptr, nullptr, nullptr, 0, nullptr, 0)),
              1036);
    // The name is right this time, and the type number is what gets refused.
    EXPECT_EQ(failure(VXLBindByName(query, &bind, error, ":id", 3, &number, 8, 9999, nullptr,
                                    nullptr, nullptr, 0, nullptr, 0)),
              21801);
    ASSERT_EQ(VXLBindByName(query, &bind, error, ":id", 3, &number, 8, VXL_TYPE_INTEGER, nullptr,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(query, 0), 0);
    // A column too small for its value: cut, with 1406 on the element.
    char small[4];
    int16_t indicator = 0;
    // This older form of the define takes 16-bit lengths, where the form ending in 2 takes 32-bit
    // ones.
    uint16_t length = 0, code = 0;
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos(query, &define, error, 1, small, sizeof small, VXL_TYPE_VARCHAR,
                             &indicator, &length, &code, 0),
              VXL_SUCCESS);
    // A cut value is a warning: the row counts as fetched, and the define's own code says which
    // column it concerns.
    EXPECT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS_WITH_INFO);
    EXPECT_EQ(lastCode(), 1406);
    EXPECT_EQ(code, 1406);
    // The indicator tells the full length of 10, the length the 4 bytes delivered. A caller can
    // work out from the two how much is missing.
    EXPECT_EQ(indicator, 10);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(small, 4), "abcd");
    // A column the query does not have.
    EXPECT_EQ(failure(VXLDefineByPos(query, &define, error, 2, small, sizeof small,
                                     VXL_TYPE_VARCHAR, nullptr, nullptr, nullptr, 0)),
              1007);
    release(query);
    // A released statement is gone.
    EXPECT_EQ(VXLStmtExecute(s.svc, query, error, 0, 0, nullptr, nullptr, 0), VXL_INVALID_HANDLE);
    // The handle is refused even though the session's cache may keep the statement behind it.
    EXPECT_EQ(VXLStmtRelease(query, error, nullptr, 0, 0), VXL_INVALID_HANDLE);

    // A failed change leaves the session usable; zero iterations are refused.
    VXLStmt *insert = prepare("insert into t values (1, 'x')");
    // Key 1 is already there, and a broken unique key gives code 1.
    EXPECT_EQ(execute(insert, 1), 1);
    EXPECT_EQ(execute(insert, 0), 24333);
    release(insert);
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "1");

    // An allocated handle holds nothing until a cursor is opened into it.
    VXLStmt *empty = alloc<VXLStmt>(VXL_HTYPE_STMT);
    // The handle was allocated but never prepared, so there is nothing to execute.
    EXPECT_EQ(execute(empty, 1), 21802);
    EXPECT_EQ(attr<uint16_t>(empty, VXL_HTYPE_STMT, VXL_ATTR_STMT_TYPE), VXL_STMT_UNKNOWN);
    // Release is for statements that came from a prepare. One that was allocated is given back
    // with VXLHandleFree, as the next line does.
    EXPECT_EQ(VXLStmtRelease(empty, error, nullptr, 0, 0), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLHandleFree(empty, VXL_HTYPE_STMT), VXL_SUCCESS);
}

// A global transaction runs on a work of its own: a query opened before it
// is out of sequence, and the statement runs again on the transaction's
// work and again after it, when that work is gone.
TEST_F(VxlStmtTest, StatementsFollowTheSessionsWork)
{
    run("create table t(n integer)");
    run("insert into t values (1)");
    // Ends the local transaction and makes the table and its row visible to the global one.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    VXLStmt *query = prepare("select count(*) from t");
    int64_t count = 0;
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, &count, 8, VXL_TYPE_INTEGER, nullptr,
                              nullptr, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(query, 0), 0);

    // The helper makes assertions of its own, and a fatal one would otherwise end only the helper
    // and not this test.
    ASSERT_NO_FATAL_FAILURE(startGlobal());
    EXPECT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_ERROR);
    // The open cursor belonged to the session's former work, so it cannot be continued here.
    EXPECT_EQ(lastCode(), 1002);
    run("insert into t values (2)");
    // The same statement and its define go on working: one iteration fetches the count into the
    // variable without a new define.
    ASSERT_EQ(execute(query, 1), 0) << vxlTestError(error).message;
    // The committed row and the one inserted inside the global transaction.
    EXPECT_EQ(count, 2);
    ASSERT_EQ(VXLTransRollback(s.svc, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    // Detaches the transaction from the session, so the next execute runs on the session's own
    // work again.
    ASSERT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, nullptr, 0, VXL_ATTR_TRANS, error),
              VXL_SUCCESS);
    ASSERT_EQ(execute(query, 1), 0) << vxlTestError(error).message;
    // The second row was rolled back with the global transaction.
    EXPECT_EQ(count, 1);
    release(query);
}

// A break stops a long fetch; the statement and the session stay usable.
TEST_F(VxlStmtTest, ABreakStopsTheRunningCall)
{
    // Counting needs all billion rows before the first result exists, so the time is spent inside
    // one call, long enough for a break to meet it.
    VXLStmt *query = prepare("with recursive c(i) as (select 1 union all select i + 1 from c"
                             " where i < 1000000000) select count(*) from c");
    // The breaking thread needs its own error handle, because the main thread uses the fixture's
    // at the same time.
    VXLError *breakError = alloc<VXLError>(VXL_HTYPE_ERROR);
    std::atomic<bool> done{false};
    std::thread breaker([&] {
        // Breaks are sent again and again, since a single one could come before the execute has
        // started and be lost.
        while (!done) {
            VXLBreak(s.svc, breakError);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Checked with EXPECT on purpose of the thread: an ASSERT would leave the function with the
    // thread still joinable, and its destructor would then end the program.
    EXPECT_EQ(execute(query, 0), 1013);
    // Must come before the join, or the loop in the thread would never finish.
    done = true;
    breaker.join();
    release(query);
    // A break that arrived after the execute had ended must not stop this later call.
    EXPECT_EQ(value(s.svc, "select 7"), "7");
}

TEST_F(VxlStmtTest, IterationsBindSuccessiveElements)
{
    run("create table t(id integer, name varchar2(10))");
    VXLStmt *insert = prepare("insert into t values (:1, :2)");
    int32_t ids[5] = {1, 2, 3, 4, 5};
    // Elements of 3 bytes without a terminator, since "ccc" fills its element; the lengths say
    // where each name ends.
    char names[5][3] = {{'a'}, {'b', 'b'}, {'c', 'c', 'c'}, {'d'}, {'e'}};
    // The bind without the ending 2 takes 16-bit lengths.
    uint16_t lengths[5] = {1, 2, 3, 1, 1};
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos(insert, &bind, error, 1, ids, 4, VXL_TYPE_INTEGER, nullptr, nullptr,
                           nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos(insert, &bind, error, 2, names, 3, VXL_TYPE_VARCHAR, nullptr, lengths,
                           nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // Elements 1 to 3, committed, with the rows of each iteration.
    ASSERT_EQ(execute(insert, 3, VXL_EXEC_COMMIT_ON_SUCCESS | VXL_EXEC_ARRAY_DML_ROWCOUNTS, 1), 0)
        << vxlTestError(error).message;
    EXPECT_EQ(attr<uint64_t>(insert, VXL_HTYPE_STMT, VXL_ATTR_UB8_ROW_COUNT), 3u);
    const uint64_t *counts = nullptr;
    uint32_t countLength = 0;
    // Yields a pointer to an array kept by the library, and its number of elements, one per
    // iteration.
    ASSERT_EQ(VXLAttrGet(insert, VXL_HTYPE_STMT, &counts, &countLength,
                         VXL_ATTR_DML_ROW_COUNT_ARRAY, error),
              VXL_SUCCESS);
    EXPECT_EQ(std::vector<uint64_t>(counts, counts + countLength),
              (std::vector<uint64_t>{1, 1, 1}));
    release(insert);
    VxlTestSession other = connectAs("scott", "tiger");
    // Read from another session, which shows that the rows were committed. Starting at offset 1,
    // three iterations used ids 2, 3 and 4 and left out the first and last elements.
    EXPECT_EQ(value(other.svc, "select group_concat(id || name, ',') from t"), "2bb,3ccc,4d");
}

// Rows 1 and 3 repeat a key: they fail with their iterations, the others
// go in.
TEST_F(VxlStmtTest, BatchErrorsKeepTheFailedIterations)
{
    run("create table t(id integer primary key)");
    run("insert into t values (2)");
    VXLStmt *insert = prepare("insert into t values (:1)");
    // Key 2 is in the table already, so the elements at offsets 1 and 3 fail while 1, 3 and 4 go
    // in.
    int64_t ids[5] = {1, 2, 3, 2, 4};
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, ids, 8, VXL_TYPE_INTEGER, nullptr, nullptr,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // Failures of single iterations make the execute a success with a warning; 24381 only says
    // that there are errors to collect.
    ASSERT_EQ(execute(insert, 5, VXL_EXEC_BATCH_ERRORS | VXL_EXEC_ARRAY_DML_ROWCOUNTS),
              VXL_SUCCESS_WITH_INFO);
    EXPECT_EQ(lastCode(), 24381);
    EXPECT_EQ(attr<uint32_t>(insert, VXL_HTYPE_STMT, VXL_ATTR_NUM_DML_ERRORS), 2u);
    // Counts the rows that went in, so the two failed iterations do not add to it.
    EXPECT_EQ(attr<uint64_t>(insert, VXL_HTYPE_STMT, VXL_ATTR_UB8_ROW_COUNT), 3u);
    VXLError *second = alloc<VXLError>(VXL_HTYPE_ERROR);
    uint32_t offsets[] = {1, 3};
    auto failed = batchErrors(error, second, 2);
    for (uint32_t i = 0; i < failed.size(); i++) {
        EXPECT_EQ(failed[i].first, offsets[i]);
        EXPECT_EQ(failed[i].second.code, 1);
    }
    void *none = nullptr;
    // Two errors have the indexes 0 and 1, so index 2 is out of range.
    EXPECT_EQ(VXLParamGet(error, VXL_HTYPE_ERROR, second, &none, 2), VXL_ERROR);
    release(insert);
    EXPECT_EQ(value(s.svc, "select group_concat(id, ',') from (select id from t order by id)"),
              "1,2,3,4");
    // Without batch errors the first failure ends the execute.
    insert = prepare("insert into t values (:1)");
    // 5 goes in, 1 is a duplicate and fails, and 6 is never tried.
    int64_t more[3] = {5, 1, 6};
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, more, 8, VXL_TYPE_INTEGER, nullptr, nullptr,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    EXPECT_EQ(execute(insert, 3), 1);
    EXPECT_EQ(attr<uint64_t>(insert, VXL_HTYPE_STMT, VXL_ATTR_UB8_ROW_COUNT), 1u);
    release(insert);
    // Four rows from before and the 5: an iteration that succeeded before the failure is kept.
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "5");
}

// A value longer than its bind's buffer or its maximum data size fails
// its iteration with 1461 rather than going in cut; the other iterations
// and the session go on.
TEST_F(VxlStmtTest, AValueLargerThanItsBindIsRefused)
{
    run("create table t(id integer, v varchar2(20))");
    VXLStmt *insert = prepare("insert into t values (:id, :v)");
    int64_t ids[4] = {1, 2, 3, 4};
    // Six bytes per element, with room for five characters and the terminator that the initializer
    // adds.
    char values[4][6] = {"abc", "abcde", "abcd", "abcde"};
    uint32_t lengths[4] = {3, 7, 4, 5}; // 7: beyond the buffer of 6
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, ids, 8, VXL_TYPE_INTEGER, nullptr, nullptr,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 2, values, 6, VXL_TYPE_VARCHAR, nullptr, lengths,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    uint32_t most = 4; // and 5 bytes: beyond the maximum data size
    ASSERT_EQ(VXLAttrSet(bind, VXL_HTYPE_BIND, &most, sizeof most, VXL_ATTR_MAXDATA_SIZE, error),
              VXL_SUCCESS);
    // Lengths 3 and 4 pass, 7 and 5 do not, so elements 0 and 2 are stored.
    ASSERT_EQ(execute(insert, 4, VXL_EXEC_BATCH_ERRORS), VXL_SUCCESS_WITH_INFO);
    EXPECT_EQ(attr<uint32_t>(insert, VXL_HTYPE_STMT, VXL_ATTR_NUM_DML_ERRORS), 2u);
    VXLError *second = alloc<VXLError>(VXL_HTYPE_ERROR);
    // Both messages name 4 bytes, the smaller of the 6-byte buffer and the maximum data size,
    // whichever limit the value went past.
    const char *messages[] = {
        "ZKV-01461: a bound value of 7 bytes is larger than its bind allows (at most 4 bytes)",
        "ZKV-01461: a bound value of 5 bytes is larger than its bind allows (at most 4 bytes)"};
    uint32_t offsets[] = {1, 3};
    auto failed = batchErrors(error, second, 2);
    for (uint32_t i = 0; i < failed.size(); i++) {
        EXPECT_EQ(failed[i].first, offsets[i]);
        EXPECT_EQ(failed[i].second.message, messages[i]);
    }
    // Without batch errors the execute ends there; the statement runs
    // again once the value fits.
    EXPECT_EQ(execute(insert, 1, 0, 2), VXL_SUCCESS);
    EXPECT_EQ(execute(insert, 1, 0, 3), 1461);
    // Changed in the bound array without binding again, because the lengths are read at each
    // execute.
    lengths[3] = 2;
    EXPECT_EQ(execute(insert, 1, 0, 3), VXL_SUCCESS) << vxlTestError(error).message;
    release(insert);
    // Row 3 appears twice, once from the batch and once from the single run. Row 4 holds "ab", the
    // first two bytes of its element.
    EXPECT_EQ(value(s.svc, "select group_concat(id || v, ',') from (select * from t order by id)"),
              "1abc,3abcd,3abcd,4ab");
}

TEST_F(VxlStmtTest, QueryColumnsAreDescribed)
{
    run("create table t(id number(9) not null, amount number(12,2), name varchar2(40),"
        " code char(3), data raw(16), ratio binary_double, plain number)");
    VXLStmt *query = prepare("select id, amount, name, code, data, ratio, plain, 1 + 1 as two from t");
    // Describes the columns without running the query, which is why an empty table is enough.
    ASSERT_EQ(execute(query, 0, VXL_EXEC_DESCRIBE_ONLY), 0) << vxlTestError(error).message;
    ASSERT_EQ(attr<uint32_t>(query, VXL_HTYPE_STMT, VXL_ATTR_PARAM_COUNT), 8u);
    // What each column should report. A number always has size 22, and one declared without
    // precision has precision 0 and scale -127.
    struct Column {
        const char *name;
        uint16_t type;
        uint16_t size;
        int16_t precision;
        int8_t scale;
        uint8_t nullOk;
    } columns[] = {
        {"ID", VXL_TYPE_DB_NUMBER, 22, 9, 0, 0},
        {"AMOUNT", VXL_TYPE_DB_NUMBER, 22, 12, 2, 1},
        {"NAME", VXL_TYPE_VARCHAR, 40, 0, 0, 1},
        {"CODE", VXL_TYPE_CHAR, 3, 0, 0, 1},
        {"DATA", VXL_TYPE_RAW, 16, 0, 0, 1},
        {"RATIO", VXL_TYPE_DB_DOUBLE, 8, 0, 0, 1},
        {"PLAIN", VXL_TYPE_DB_NUMBER, 22, 0, -127, 1},
        {"TWO", VXL_TYPE_VARCHAR, 4000, 0, 0, 1}, // only described: no value yet
    };
    for (uint32_t i = 0; i < 8; i++) {
        const Column &c = columns[i];
        void *param = nullptr;
        // Columns are counted from 1, hence the i + 1.
        ASSERT_EQ(VXLParamGet(query, VXL_HTYPE_STMT, error, &param, i + 1), VXL_SUCCESS);
        const char *name = nullptr;
        uint32_t nameLength = 0;
        ASSERT_EQ(VXLAttrGet(param, VXL_DTYPE_PARAM, &name, &nameLength, VXL_ATTR_NAME, error),
                  VXL_SUCCESS);
        EXPECT_EQ(std::string(name, nameLength), c.name);
        // The same descriptor is read here as a describe handle and above as a parameter; both
        // type codes are accepted for it.
        EXPECT_EQ(attr<uint16_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_DATA_TYPE), c.type) << c.name;
        EXPECT_EQ(attr<uint16_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_DATA_SIZE), c.size) << c.name;
        EXPECT_EQ(attr<int16_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_PRECISION), c.precision)
            << c.name;
        EXPECT_EQ(attr<int8_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_SCALE), c.scale) << c.name;
        EXPECT_EQ(attr<uint8_t>(param, VXL_DTYPE_PARAM, VXL_ATTR_IS_NULL), c.nullOk) << c.name;
        // A column descriptor belongs to the caller, who must free it, unlike the handle of a
        // batch error.
        EXPECT_EQ(VXLDescriptorFree(param, VXL_DTYPE_PARAM), VXL_SUCCESS);
    }
    void *param = nullptr;
    // One past the eight columns of the select list.
    EXPECT_EQ(VXLParamGet(query, VXL_HTYPE_STMT, error, &param, 9), VXL_ERROR);
    // Executed, an expression describes by its value.
    run("insert into t(id) values (1)");
    ASSERT_EQ(execute(query, 0), 0);
    ASSERT_EQ(VXLParamGet(query, VXL_HTYPE_STMT, error, &param, 8), VXL_SUCCESS);
    // The row now gives 1 + 1 a value, so the column that was described as a text of 4000 becomes
    // a number.
    EXPECT_EQ(attr<uint16_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_DATA_TYPE), VXL_TYPE_DB_NUMBER);
    release(query);
}

TEST_F(VxlStmtTest, XmlTypeColumnsDescribeAsTheSysObjectAndFetchAsText)
{
    run("create table t(doc xmltype)");
    run("insert into t values ('<a>1</a>')");
    VXLStmt *query = prepare("select doc from t");
    ASSERT_EQ(execute(query, 0), 0) << vxlTestError(error).message;
    void *param = nullptr;
    ASSERT_EQ(VXLParamGet(query, VXL_HTYPE_STMT, error, &param, 1), VXL_SUCCESS);
    EXPECT_EQ(attr<uint16_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_DATA_TYPE), VXL_TYPE_OBJECT);
    // An object type is named by two attributes, its schema and its own name.
    for (auto [attribute, expected] : {std::pair{VXL_ATTR_SCHEMA_NAME, "SYS"},
                                       std::pair{VXL_ATTR_TYPE_NAME, "XMLTYPE"}}) {
        const char *text = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(VXLAttrGet(param, VXL_DTYPE_PARAM, &text, &length, attribute, error),
                  VXL_SUCCESS);
        EXPECT_EQ(std::string(text, length), expected);
    }
    EXPECT_EQ(VXLDescriptorFree(param, VXL_DTYPE_PARAM), VXL_SUCCESS);
    char doc[16];
    uint32_t length = 0;
    VXLDefine *define = nullptr;
    // The column describes as an object, yet a define as LONG receives the document's text.
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, doc, sizeof doc, VXL_TYPE_LONG, nullptr,
                              &length, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS);
    EXPECT_EQ(std::string(doc, length), "<a>1</a>");
    release(query);
}

TEST_F(VxlStmtTest, CommitAndRollbackStatementsEndTheTransaction)
{
    run("create table t(a integer)");
    run("commit"); // with nothing to commit
    run("insert into t values (1)");
    run("rollback work");
    run("insert into t values (2)");
    run("commit;");
    // The writer lock went with the transaction: another session writes at once.
    VxlTestSession other = connectAs("scott", "tiger", VXL_AUTH_STMT_CACHE);
    // The helpers work on the fixture's session, so the other one takes its place for two
    // statements and is swapped back before the check.
    std::swap(s, other);
    // Would find the table locked if the "commit;" above, with its semicolon, had not ended the
    // transaction.
    run("insert into t values (3)");
    run("commit");
    std::swap(s, other);
    // Row 1 was rolled back, row 2 committed here and row 3 by the other session.
    EXPECT_EQ(value(s.svc, "select group_concat(a) from t"), "2,3");
    end(other);
}

TEST_F(VxlStmtTest, TheCacheKeepsReleasedStatementsUnlessDropped)
{
    // Room for two statements, so that the third one released below pushes one out.
    uint32_t size = 2;
    ASSERT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, &size, 0, VXL_ATTR_STMT_CACHE_SIZE, error),
              VXL_SUCCESS);
    VXLStmt *a = prepare("select 1");
    ASSERT_EQ(execute(a, 0), 0);
    release(a);
    EXPECT_EQ(idleStatements(), 1u);
    // A hit: the statement comes back already described.
    a = prepare("select 1");
    // A statement in use is not idle: the prepare took it out of the cache, and the release will
    // put it back.
    EXPECT_EQ(idleStatements(), 0u);
    // Nothing was executed since this prepare, so the column count can only come from the earlier
    // use.
    EXPECT_EQ(attr<uint32_t>(a, VXL_HTYPE_STMT, VXL_ATTR_PARAM_COUNT), 1u);
    release(a, VXL_STRLS_DROP);
    EXPECT_EQ(idleStatements(), 0u);
    a = prepare("select 1");
    // After the drop the same text is prepared afresh and has no description until it is executed.
    EXPECT_EQ(attr<uint32_t>(a, VXL_HTYPE_STMT, VXL_ATTR_PARAM_COUNT), 0u);
    release(a);
    // Beyond its size the least recently used goes.
    for (const char *text : {"select 2", "select 3"})
        release(prepare(text));
    // Three statements were released into a cache of two; "select 1" had been idle the longest.
    EXPECT_EQ(idleStatements(), 2u);
    a = prepare("select 1");
    // A hit would have left one idle statement.
    EXPECT_EQ(idleStatements(), 2u); // a miss: "select 1" went first
    release(a);
    // Without a cache nothing stays.
    size = 0;
    // A size of 0 also empties the cache, as the count below shows.
    ASSERT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, &size, 0, VXL_ATTR_STMT_CACHE_SIZE, error),
              VXL_SUCCESS);
    release(prepare("select 1"));
    EXPECT_EQ(idleStatements(), 0u);
}

TEST_F(VxlStmtTest, StatementsOfAnEndedSessionAreClosed)
{
    VXLStmt *query = prepare("select 1");
    ASSERT_EQ(execute(query, 0), 0);
    end(s);
    // The cursor ended with its session, so the fetch fails with an error.
    EXPECT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_ERROR);
    // The handle itself remains valid until the program releases it, and this still succeeds
    // without a session.
    EXPECT_EQ(VXLStmtRelease(query, error, nullptr, 0, 0), VXL_SUCCESS);
}

} // namespace

// Bind positions and the engine's parameters: engine parameter N must be
// bind position N for every text.
TEST(VxlStmtTextTest, PlaceholdersNumberAsTheTranslatorNumbersThem)
{
    for (const char *sql : {
             "select :a, :B, ':no', \":no\", :1 /* :no */ from dual where :A = :b -- :no",
             "insert into t values (:\"Mixed\", :mixed, :MIXED, :\"MIXED\", :2, :1)",
             "select * from t where d = date '2020-01-02' and x = :x fetch first :n rows only",
             "select :x_1, :x$2, :x#3, :X_1 from dual",
             "update t set a = :a returning b into :b",
         }) {
        // Two separate readers go over the same text: this one finds the placeholders for the
        // binds, the translator numbers the engine's parameters. Should they disagree, a value
        // would reach the wrong parameter.
        VxlStmtText text = vxlStmtText_read(sql, std::strlen(sql));
        VxlTranslation translation;
        VXLError *none = nullptr;
        ASSERT_EQ(vxlTranslate_statement(none, sql, translation), VXL_SUCCESS) << sql;
        ASSERT_EQ(translation.placeholders.size(), text.distinct) << sql;
        // A repeated name takes the position of its first occurrence, so only first occurrences
        // are compared.
        for (const VxlPlaceholder &p : text.placeholders)
            if (!p.duplicate) {
                // Positions start at 1, the translator's list at 0.
                EXPECT_EQ(translation.placeholders[p.position - 1], p.name) << sql;
            }
    }
}

TEST_F(VxlStmtTest, StatementsRunAsTheDatabasesSql)
{
    run("create table t(id number(5) not null, name varchar2(10), at date,"
        " stamp timestamp(3) with time zone, amount number(12,2), flag boolean)");
    // Binds by name reach the engine through the translated numbering,
    // a name written twice being one bind.
    VXLStmt *insert = prepare("insert into t(id, name, amount) values (:Id, :name, :ID * 2)");
    int64_t id = 21;
    char name[] = "ann";
    VXLBind *bind = nullptr;
    // One bind supplies both :Id and :ID, so the amount becomes 21 * 2 = 42.
    ASSERT_EQ(VXLBindByName2(insert, &bind, error, ":id", 3, &id, 8, VXL_TYPE_INTEGER, nullptr,
                             nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // The name may also be given without its colon, and in the other case.
    ASSERT_EQ(VXLBindByName2(insert, &bind, error, "NAME", 4, name, 3, VXL_TYPE_CHAR, nullptr,
                             nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(insert, 1), 0) << vxlTestError(error).message;
    release(insert);
    EXPECT_EQ(value(s.svc, "select name || ':' || amount from t where id = 21"), "ann:42");
    // The table's checks are the database's: a number beyond its precision.
    VXLStmt *tooBig = prepare("insert into t(id) values (123456)");
    // Six digits into a column of five. Only the failure matters here, not its code.
    EXPECT_NE(execute(tooBig, 1), 0);
    release(tooBig, VXL_STRLS_DROP);
    // dual reads its one row through a statement.
    VXLStmt *dual = prepare("select dummy from dual");
    char dummy[4] = {};
    VXLDefine *define = nullptr;
    // Three of the four bytes are offered. The fourth keeps its zero and ends the string for the
    // comparison.
    ASSERT_EQ(VXLDefineByPos2(dual, &define, error, 1, dummy, sizeof dummy - 1, VXL_TYPE_CHAR,
                              nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS);
    // With the define made beforehand, one iteration executes and fetches the row in a single
    // call.
    ASSERT_EQ(execute(dual, 1), 0) << vxlTestError(error).message;
    EXPECT_STREQ(dummy, "X  "); // a CHAR define fills its buffer
    release(dual);

    // Describe reports the database's types of the table's columns.
    VXLStmt *query = prepare("select at, stamp, flag from t");
    ASSERT_EQ(execute(query, 0, VXL_EXEC_DESCRIBE_ONLY), 0) << vxlTestError(error).message;
    const uint16_t types[] = {VXL_TYPE_DATE, VXL_TYPE_TIMESTAMP_TZ, VXL_TYPE_BOOLEAN};
    for (uint32_t i = 0; i < 3; i++) {
        void *param = nullptr;
        ASSERT_EQ(VXLParamGet(query, VXL_HTYPE_STMT, error, &param, i + 1), VXL_SUCCESS);
        EXPECT_EQ(attr<uint16_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_DATA_TYPE), types[i]) << i;
        // The scale of a timestamp is its number of fractional digits, 3 as declared.
        if (i == 1) {
            EXPECT_EQ(attr<int8_t>(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_SCALE), 3);
        }
        EXPECT_EQ(VXLDescriptorFree(param, VXL_DTYPE_PARAM), VXL_SUCCESS);
    }
    release(query);

    // A failure the engine reports points into the user's text, past what
    // the translation rewrote in front of it.
    struct {
        const char *sql;
        // Counted from 0 in the text as written. In the second case "select sysdate, " is 16
        // characters long, whatever sysdate was translated into.
        uint16_t offset;
    } failures[] = {
        {"select * from dual where dummy = date '2020-01-02' and nosuch = 1", 55},
        {"select sysdate, nosuch from dual", 16},
        {"select id from t where at = date '2020-13-02'", 33}, // at the literal
    };
    for (const auto &f : failures) {
        VXLStmt *bad = prepare(f.sql);
        // The codes differ between the cases, so only the failure and its place are checked.
        EXPECT_NE(execute(bad, 0), 0) << f.sql;
        EXPECT_EQ(attr<uint16_t>(bad, VXL_HTYPE_STMT, VXL_ATTR_PARSE_ERROR_OFFSET), f.offset)
            << f.sql << ": " << vxlTestError(error).message;
        release(bad, VXL_STRLS_DROP);
    }
}

// Numbers bound as the 22-byte number keep every digit: they are stored as
// decimal text and fetched back into the number and into text unchanged,
// ordered by value.
TEST_F(VxlStmtTest, NumbersRoundTripExactly)
{
    run("create table n(v number, w number(38))");
    // Listed out of order, so that the ordered query further down has something to sort. The
    // comparison there refers to the elements by index.
    const char *values[] = {
        "12345678901234567890123456789012345678",          // 38 digits
        "-98765432109876543210.123456789012345678",        // negative, 38 digits
        "0.000000000000000000000000000000000000000012345", // small
        "-0.5",
        "7",
        "9999999999999999999999999999999999999900000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000", // near the largest
        "0.1",                                           // no exact double
        "123456789012.345",                              // 15 digits
    };
    // Prepared once and bound anew in each pass, since the number bound lives only as long as the
    // pass.
    VXLStmt *insert = prepare("insert into n(v) values (:v)");
    for (const char *text : values) {
        VXLNumber number;
        ASSERT_EQ(parse(text, number), VxlNumberStatus::ok) << text;
        VXLBind *bind = nullptr;
        ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, &number, sizeof number, VXL_TYPE_NUMBER,
                                nullptr, nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        ASSERT_EQ(execute(insert, 1), 0) << text << ": " << vxlTestError(error).message;
    }
    release(insert);
    // An integer and a double into a NUMBER(38) column are its stored text.
    VXLStmt *update = prepare("update n set w = :w where v = 7");
    // 19 digits, more than a double can hold exactly, so the comparison below would notice a
    // conversion to floating point.
    int64_t big = INT64_MAX;
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(update, &bind, error, 1, &big, 8, VXL_TYPE_INTEGER, nullptr, nullptr,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(update, 1), 0) << vxlTestError(error).message;
    release(update);
    EXPECT_EQ(value(s.svc, "select w from n where w is not null"), "9223372036854775807");
    // A double into a NUMBER column, and a NUMBER the engine's arithmetic
    // wrote, read back as the number's text.
    VXLStmt *real = prepare("insert into n(v, w) values (:d, 1e30 * 3)");
    double quarter = -0.25;
    ASSERT_EQ(VXLBindByPos2(real, &bind, error, 1, &quarter, 8, VXL_TYPE_DOUBLE, nullptr,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(real, 1), 0) << vxlTestError(error).message;
    release(real);
    // Finds only the new row: the integer stored above is about 9.2e18 and stays below the limit.
    VXLStmt *written = prepare("select v, w from n where w > 1e20");
    // Zeroed and defined with 39 of the 40 bytes, so each text ends with a terminator.
    char texts2[2][40] = {};
    VXLDefine *textDefine = nullptr;
    for (uint32_t i = 0; i < 2; i++)
        ASSERT_EQ(VXLDefineByPos2(written, &textDefine, error, i + 1, texts2[i], 39,
                                  VXL_TYPE_VARCHAR, nullptr, nullptr, nullptr, 0),
                  VXL_SUCCESS);
    ASSERT_EQ(execute(written, 1), 0) << vxlTestError(error).message;
    EXPECT_STREQ(texts2[0], "-0.25");
    EXPECT_STREQ(texts2[1], "3000000000000000000000000000000");
    release(written);
    // Takes the extra row out again, so the checks below see the eight values from the list.
    run("delete from n where w > 1e20");

    // A short bound fraction compares as a number with an expression too.
    VXLStmt *count = prepare("select count(*) from n where v + 0 > :x");
    VXLNumber threshold;
    parse("-0.75", threshold);
    int64_t counted = 0;
    VXLDefine *countDefine = nullptr;
    ASSERT_EQ(VXLBindByPos2(count, &bind, error, 1, &threshold, sizeof threshold,
                            VXL_TYPE_NUMBER, nullptr, nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLDefineByPos2(count, &countDefine, error, 1, &counted, 8, VXL_TYPE_INTEGER,
                              nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(count, 1), 0) << vxlTestError(error).message;
    // Of the eight values only the large negative one lies below -0.75; -0.5 is above it. Compared
    // as texts the result would differ.
    EXPECT_EQ(counted, 7);
    release(count);

    // The column is selected twice, to read each value both as a number and as text in the same
    // row.
    VXLStmt *query = prepare("select v, v from n order by v");
    VXLNumber fetched[8];
    char texts[8][200];
    uint32_t lengths[8];
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, fetched, sizeof fetched[0],
                              VXL_TYPE_NUMBER, nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 2, texts, sizeof texts[0], VXL_TYPE_VARCHAR,
                              nullptr, lengths, nullptr, 0),
              VXL_SUCCESS);
    // Eight iterations fetch all rows into the arrays defined above.
    ASSERT_EQ(execute(query, 8), 0) << vxlTestError(error).message;
    // Indexes into values by rising value: the large negative, -0.5, the tiny fraction, 0.1, 7,
    // the 15-digit number, the 38-digit one and the largest.
    const int order[] = {1, 3, 2, 6, 4, 7, 0, 5};
    for (int i = 0; i < 8; i++) {
        const char *text = values[order[i]];
        VXLNumber expected;
        parse(text, expected);
        // Compares the length byte and the bytes it counts. What lies behind them is not part of
        // the number.
        EXPECT_EQ(std::memcmp(fetched[i].bytes, expected.bytes, expected.bytes[0] + 1u), 0)
            << text;
        // The text must equal the original digit for digit, without an exponent and with the
        // leading zero of fractions.
        EXPECT_EQ(std::string(texts[i], lengths[i]), text);
    }
    release(query);
}

// A cached query whose table was re-created with other columns fails once
// with ZKV-01007 and runs again described anew; schema changes that leave
// its select list alone do not disturb it.
TEST_F(VxlStmtTest, ARecreatedTableInvalidatesACachedQuery)
{
    run("create table r(a number)");
    run("insert into r values (1)");
    const char *text = "select * from r";
    auto columns = [&](VXLStmt *stmt) {
        return attr<uint32_t>(stmt, VXL_HTYPE_STMT, VXL_ATTR_PARAM_COUNT);
    };
    VXLStmt *query = prepare(text);
    ASSERT_EQ(execute(query, 1), 0) << vxlTestError(error).message;
    // Puts the statement into the cache with the description of one column, which the cases below
    // then meet.
    release(query);

    // The cases build on each other: each one finds the table and the cached statement as the one
    // before left them.
    struct {
        const char *change;
        int32_t code;      // of the next execute
        uint32_t columns;  // after it, or after the one following a failure
    } cases[] = {
        {"create table unrelated(x number)", 0, 1},
        {"drop table r; create table r(a number)", 0, 1},
        {"drop table r; create table r(a number, b varchar2(5))", 1007, 2},
    };
    for (const auto &c : cases) {
        std::string change = c.change;
        // Runs the parts between "; " one at a time. For the second case the separator is at 12,
        // so "drop table r" runs first and the rest starts at 14.
        for (size_t at = 0; at != std::string::npos;) {
            size_t end = change.find("; ", at);
            run(change.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? end : end + 2;
        }
        // Names its column, so it fits the table with one column and the one with two.
        run("insert into r(a) values (2)");
        query = prepare(text); // the cached statement
        // A table re-created with the same columns passes unnoticed. With another column the old
        // description no longer fits, and the execute reports that before any row is delivered.
        EXPECT_EQ(execute(query, 0), c.code) << c.change;
        if (c.code) {
            // The failure made the statement drop its old description, so the same handle runs now
            // without a new prepare.
            EXPECT_EQ(execute(query, 0), 0) << c.change << ": " << vxlTestError(error).message;
        }
        EXPECT_EQ(columns(query), c.columns) << c.change;
        release(query);
    }
}
