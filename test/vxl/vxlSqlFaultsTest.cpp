// Results the database gives that the engine alone would get wrong: DDL
// commits around itself, RAW values read and shown as hexadecimal, binary
// doubles shown as the shortest text that reads back.
#include "vxlStmtTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Checks, through whole statements, how DDL, RAW values, binary floating-point numbers and rowids
// behave in a session. `runWith` gives a statement's error code and `column` the first column of a
// query, with a failure as one more text, so expected failures are compared like values. Both
// prepare, bind at most one value at position 1, execute and drop the statement. The tests share
// the session `s` and the handle `error`, so a code is read before the next call reports through
// that handle. Each test makes its own tables, and its later steps build on rows that earlier ones
// left.
class VxlSqlFaults : public VxlStmtTest {
protected:
    void TearDown() override
    {
        end(s);
        VxlStmtTest::TearDown();
    }

    // Runs a statement with one bind of `type` at :1 (none when `bound`
    // is null): 0 or its error code.
    int32_t runWith(const std::string &text, const void *bound = nullptr, int64_t size = 0,
                    uint16_t type = VXL_TYPE_VARCHAR)
    {
        // One bind at position 1 serves every `:1` in the text, which is how the tests fill two
        // columns from one value. The caller's storage has to live until this returns, because the
        // execute happens here.
        VXLStmt *stmt = prepare(text);
        VXLBind *bind = nullptr;
        if (bound) {
            // The bind call takes a pointer to non-const storage, hence the cast; the statements
            // run here only read the value.
            EXPECT_EQ(VXLBindByPos2(stmt, &bind, error, 1, const_cast<void *>(bound), size, type,
                                    nullptr, nullptr, nullptr, 0, nullptr, 0),
                      VXL_SUCCESS);
        }
        // One execution for a changing statement; `column` passes 0 instead, which leaves all rows
        // of a query to its fetch loop.
        int32_t code = execute(stmt, 1);
        release(stmt, VXL_STRLS_DROP);
        return code;
    }

    // The first column of each row, defined as `type` (text by default);
    // "error N" ends the list when the query failed.
    std::vector<std::string> column(const std::string &query, uint16_t type = VXL_TYPE_VARCHAR,
                                    const void *bound = nullptr, int64_t size = 0,
                                    uint16_t bindType = VXL_TYPE_VARCHAR)
    {
        // The steps keep the order prepare, bind, define, execute, fetch: the output buffer is
        // known to the statement before any row arrives.
        VXLStmt *stmt = prepare(query);
        VXLBind *bind = nullptr;
        if (bound) {
            EXPECT_EQ(VXLBindByPos2(stmt, &bind, error, 1, const_cast<void *>(bound), size,
                                    bindType, nullptr, nullptr, nullptr, 0, nullptr, 0),
                      VXL_SUCCESS);
        }
        std::vector<std::string> values;
        // One row's value at a time goes through this buffer, so queries given to this helper must
        // show values of at most 128 bytes.
        char buffer[128];
        uint32_t length = 0;
        int16_t null = 0;
        VXLDefine *define = nullptr;
        EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, 1, buffer, sizeof buffer, type, &null,
                                  &length, nullptr, 0),
                  VXL_SUCCESS);
        int32_t code = execute(stmt, 0);
        // A failed execute leaves `code` nonzero and stops the loop before any fetch. Values are
        // cut by `length` and not by a terminator, so RAW bytes, zeros included, come through
        // whole; a null gives "~".
        while (code == 0 && VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0) == VXL_SUCCESS)
            values.push_back(null ? "~" : std::string(buffer, length));
        // 1403 is the ordinary end of the rows. A missing table thus gives {"error 942"}, an empty
        // table gives {}, and a failure midway keeps the rows read so far before its error entry.
        if (code || lastCode() != 1403)
            values.push_back("error " + std::to_string(code ? code : lastCode()));
        release(stmt, VXL_STRLS_DROP);
        return values;
    }

    // The count stays text, so a table that does not exist compares as "error 942" and differs
    // from the "0" of an empty one.
    std::string count(const std::string &table)
    {
        std::vector<std::string> rows = column("select count(*) from " + table);
        return rows.empty() ? "" : rows[0];
    }

    // Gives the error code rather than the status, so that a failed assertion shows which error it
    // was.
    int32_t rollback()
    {
        return VXLTransRollback(s.svc, error, 0) == VXL_SUCCESS ? 0 : lastCode();
    }
};

using Texts = std::vector<std::string>;

// Each case leaves a row pending in `w`, runs one DDL statement and rolls back; what is still
// there afterwards had been committed.
TEST_F(VxlSqlFaults, DdlCommitsThePendingWorkAndItself)
{
    run("create table w (x number)");
    // The order of the cases matters: the index, the added column, the refused second CREATE and
    // the TRUNCATE all need `made` from the first case, and only the last case drops it.
    struct Case {
        const char *ddl;
        bool fails;
        const char *table; // what the DDL made, there after the rollback
    } cases[] = {
        {"create table made (a number)", false, "made"},
        {"create index made_a on made (a)", false, nullptr},
        {"alter table made add (b varchar2(5))", false, nullptr},
        {"create table made (a number)", true, "made"},      // already there
        {"drop table nothing_here", true, nullptr},
        {"truncate table made", false, "made"},
        {"drop table made", false, nullptr},
    };
    for (const Case &c : cases) {
        // Emptying `w` first keeps its count at 1 however many cases ran before; without it the
        // second case would count 2.
        run("delete from w");
        run("insert into w values (1)");
        // Only success or failure is compared here; the message is printed to tell an unexpected
        // error.
        EXPECT_EQ(runWith(c.ddl) != 0, c.fails) << c.ddl << ": " << vxlTestError(error).message;
        ASSERT_EQ(rollback(), 0);
        EXPECT_EQ(count("w"), "1") << c.ddl; // committed before the DDL ran
        // `made` never gets a row, so "0" says that it exists and is empty.
        if (c.table) {
            EXPECT_EQ(count(c.table), "0") << c.ddl;
        }
    }
    // The DROP of the last case survived its rollback too.
    EXPECT_EQ(column("select count(*) from made"), Texts{"error 942"});

    // Work after DDL is a transaction of its own again, which ALTER
    // SESSION does not commit.
    run("insert into w values (2)");
    run("alter session set current_schema = scott");
    ASSERT_EQ(rollback(), 0);
    // The 1 is the row the last case committed. A count of 2 would mean that ALTER SESSION had
    // committed the second insert.
    EXPECT_EQ(count("w"), "1");
}

// `w` is made before the global transaction starts, since DDL within it is refused with 2089.
TEST_F(VxlSqlFaults, DdlIsRefusedInAGlobalTransaction)
{
    run("create table w (x number)");
    // A fatal failure inside a helper returns only from the helper; this wrapper ends the test as
    // well, so nothing below runs outside a global transaction.
    ASSERT_NO_FATAL_FAILURE(startGlobal());
    run("insert into w values (1)");
    EXPECT_EQ(runWith("create table other (a number)"), 2089);
    EXPECT_EQ(runWith("drop table w"), 2089);
    EXPECT_EQ(count("w"), "1"); // the global transaction goes on
    ASSERT_EQ(rollback(), 0);
    // The refused DDL committed nothing: the row was still pending and the rollback took it away.
    EXPECT_EQ(count("w"), "0");
    EXPECT_EQ(column("select count(*) from other"), Texts{"error 942"});
}

TEST_F(VxlSqlFaults, RawIsHexadecimalText)
{
    run("create table r (id number, b raw(2), l long raw, bl blob)");
    struct Case {
        const char *given;
        int32_t code;
        const char *shown; // the stored bytes as text
    } cases[] = {
        {"0aFf", 0, "0AFF"},
        {"abc", 0, "0ABC"}, // an odd count of digits: a 0 leads
        {"00", 0, "00"},
        {"0g", 1465, nullptr},
        {"ab cd", 1465, nullptr},
        {"010203", 12899, nullptr}, // three bytes for RAW(2)
    };
    int id = 0;
    for (const Case &c : cases) {
        // The id counts refused cases too, so rows 1, 2 and 3 exist while 4 to 6 do not; the
        // checks after the loop rely on those numbers.
        id++;
        std::string given = c.given;
        // The same text goes to a RAW(2) and a LONG RAW column. "010203" is too long only for `b`,
        // yet the whole insert fails with 12899.
        EXPECT_EQ(runWith("insert into r (id, b, l) values (" + std::to_string(id) + ", :1, :1)",
                          given.data(), static_cast<int64_t>(given.size())),
                  c.code)
            << c.given;
        if (c.shown) {
            std::string where = " from r where id = " + std::to_string(id);
            EXPECT_EQ(column("select b" + where), Texts{c.shown}) << c.given;
            EXPECT_EQ(column("select l" + where), Texts{c.shown}) << c.given;
        }
    }
    // Bytes as bytes, and an update given text.
    run("update r set b = 'FE01' where id = 1");
    std::vector<std::string> bytes = column("select b from r where id = 1", VXL_TYPE_RAW);
    // Fetched as RAW, the value is the two bytes FE and 01 themselves, not the four characters
    // "FE01".
    EXPECT_EQ(bytes, Texts{std::string("\xfe\x01", 2)});
    EXPECT_EQ(column("select b from r where id = 1"), Texts{"FE01"});
    run("update r set bl = b where id = 1");
    EXPECT_EQ(column("select bl from r where id = 1"), Texts{"FE01"}); // a BLOB as text
    // Compared with text, literal or bound, a RAW column reads it as hexadecimal digits.
    EXPECT_EQ(column("select id from r where b = 'fe01'"), Texts{"1"});
    EXPECT_EQ(column("select id from r where '0ABC' = r.b"), Texts{"2"});
    // The rows hold FE01, 0ABC and 00 by now, and only the first is greater than 0ABC.
    EXPECT_EQ(column("select count(*) from r where b > '0ABC'"), Texts{"1"});
    std::string bound = "0abc";
    // The bound "0abc" is lower case, yet it finds row 2, stored as 0ABC, because the digits are
    // compared by the bytes they stand for.
    EXPECT_EQ(runWith("update r set l = '01' where b = :1", bound.data(), 4), 0);
    EXPECT_EQ(column("select l from r where id = 2"), Texts{"01"});
    // Text that is not hexadecimal makes the comparison fail; it does not merely match no row.
    EXPECT_EQ(column("select id from r where b = '0g'"), Texts{"error 1465"});
}

TEST_F(VxlSqlFaults, BinaryDoublesAreTheirShortestText)
{
    run("create table d (id number, v binary_double, f binary_float)");
    const double values[] = {-2.0, 1.5e300, 1.0 / 3, 0.1, 1e-7, 123456789012.5, 0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // Runs parallel to `values`: entry i is the text expected for value i, whose row gets i as its
    // id.
    const char *shown[] = {"-2",     "1.5E+300", "0.3333333333333333", "0.1", "1E-07",
                           "123456789012.5", "0", "Inf", "-Inf"};
    for (size_t i = 0; i < std::size(values); i++)
        EXPECT_EQ(runWith("insert into d (id, v, f) values (" + std::to_string(i) + ", :1, :1)",
                          &values[i], 8, VXL_TYPE_DOUBLE),
                  0);
    std::vector<std::string> doubles = column("select v from d order by id");
    std::vector<std::string> floats = column("select f from d order by id");
    // Fatal, because the loop below indexes by position and a failed query would give a single
    // error entry.
    ASSERT_EQ(doubles.size(), std::size(values));
    for (size_t i = 0; i < std::size(values); i++) {
        EXPECT_EQ(doubles[i], shown[i]);
        EXPECT_EQ(floats[i], shown[i]);
        if (std::isfinite(values[i])) { // reads back to the same double
            // Exact equality is meant: 1.0 / 3 shows 16 digits, and parsing them has to give the
            // very same double. The infinities are compared by their text alone.
            EXPECT_EQ(std::strtod(doubles[i].c_str(), nullptr), values[i]) << doubles[i];
        }
    }    // A float bound as 4 bytes shows the float's shortest text; the same
    // value in a BINARY_DOUBLE column the double's.
    const float single = 0.1f;
    EXPECT_EQ(runWith("insert into d (id, v, f) values (99, :1, :1)", &single, 4, VXL_TYPE_FLOAT), 0);
    EXPECT_EQ(column("select f from d where id = 99"), Texts{"0.1"});
    // 0.1f is not the double 0.1; widened to eight bytes it is 0.10000000149011612, which the
    // double column shows in full.
    EXPECT_EQ(column("select v from d where id = 99"), Texts{"0.10000000149011612"});
}

// Takes the rowid that an insert reports and follows it through fetches, comparisons and an
// update. The table has two rows, so a condition that matched everything would show.
TEST_F(VxlSqlFaults, RowidIsTheDatabasesRowid)
{
    run("create table t (n number, s varchar2(20))");
    VXLStmt *insert = prepare("insert into t (n) values (2)");
    run("insert into t (n) values (1)");
    ASSERT_EQ(execute(insert, 1), 0);
    // Two descriptors, so that the one fetched by the query is compared with the insert's and
    // cannot just hold what was already there.
    VXLRowid *last = nullptr, *fetched = nullptr;
    ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&last), VXL_DTYPE_ROWID, 0,
                                 nullptr),
              VXL_SUCCESS);
    ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&fetched), VXL_DTYPE_ROWID, 0,
                                 nullptr),
              VXL_SUCCESS);
    // The rowid belongs to the statement's last execution and is read before the statement is
    // released; the descriptor `last` keeps it afterwards.
    ASSERT_EQ(VXLAttrGet(insert, VXL_HTYPE_STMT, last, nullptr, VXL_ATTR_ROWID, error),
              VXL_SUCCESS);
    release(insert, VXL_STRLS_DROP);
    char text[VXL_ROWID_TEXT_LENGTH];
    // Goes in as the room in `text` and comes back as the length of the rowid.
    uint16_t length = sizeof text;
    ASSERT_EQ(VXLRowidToChar(last, text, &length, error), VXL_SUCCESS);
    std::string rowid(text, length);

    // Fetched as text and as a descriptor: the rowid the insert gave.
    EXPECT_EQ(column("select rowid from t where n = 2"), Texts{rowid});
    EXPECT_EQ(column("select t.ROWID from t where n = 2"), Texts{rowid});
    {
        VXLStmt *query = prepare("select rowid from t where n = 2");
        VXLDefine *define = nullptr;
        // For a descriptor the define takes the address of the pointer and the pointer's size, not
        // the descriptor itself.
        ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, &fetched, sizeof fetched,
                                  VXL_TYPE_ROWID_DESC, nullptr, nullptr, nullptr, 0),
                  VXL_SUCCESS);
        ASSERT_EQ(execute(query, 0), 0);
        ASSERT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS);
        EXPECT_EQ(attr<uint32_t>(query, VXL_HTYPE_STMT, VXL_ATTR_PARAM_COUNT), 1u);
        void *param = nullptr;
        ASSERT_EQ(VXLParamGet(query, VXL_HTYPE_STMT, error, &param, 1), VXL_SUCCESS);
        EXPECT_EQ(attr<uint16_t>(param, VXL_DTYPE_PARAM, VXL_ATTR_DATA_TYPE), 104);
        VXLDescriptorFree(param, VXL_DTYPE_PARAM);
        release(query, VXL_STRLS_DROP);
    }
    // The first conversion left the text's length here, so the full room is set again before the
    // second.
    length = sizeof text;
    ASSERT_EQ(VXLRowidToChar(fetched, text, &length, error), VXL_SUCCESS);
    EXPECT_EQ(std::string(text, length), rowid);

    // Compared, as text bound or written and as a descriptor, it finds its row.
    EXPECT_EQ(column("select n from t where rowid = :1", VXL_TYPE_VARCHAR, rowid.data(),
                     static_cast<int64_t>(rowid.size())),
              Texts{"2"});
    EXPECT_EQ(column("select n from t where ROWID = '" + rowid + "'"), Texts{"2"});
    EXPECT_EQ(column("select n from t where rowid = :1", VXL_TYPE_VARCHAR, &fetched,
                     sizeof fetched, VXL_TYPE_ROWID_DESC),
              Texts{"2"});
    std::string other = "not a rowid at all";
    // Text that is no rowid matches nothing and raises no error: an empty list has neither a row
    // nor an "error N" entry.
    EXPECT_EQ(column("select n from t where rowid = :1", VXL_TYPE_VARCHAR, other.data(),
                     static_cast<int64_t>(other.size())),
              Texts{});
    // An update by rowid, the everyday use.
    EXPECT_EQ(runWith("update t set s = 'found' where rowid = :1", rowid.data(),
                      static_cast<int64_t>(rowid.size())),
              0);
    // Only the row with n = 2 was updated; n = 1 comes first and is still null. The outer
    // parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(column("select s from t order by n"), (Texts{"~", "found"}));
    VXLDescriptorFree(last, VXL_DTYPE_ROWID);
    VXLDescriptorFree(fetched, VXL_DTYPE_ROWID);
}

} // namespace
