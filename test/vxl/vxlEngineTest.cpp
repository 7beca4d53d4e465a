// The engine seam: what SQL failures become (numbers, texts, parse
// offsets), and statements that stop with their call.
#include "vxlDbTestSupport.h"

namespace {

// Runs SQL against the fixture's in-memory database and checks how each failure comes out in the
// error handle. The helper sql() returns the code, and the message and offset() are then read from
// the same handle. That order matters, because a later failing call replaces what the handle
// holds.
class VxlEngine : public VxlDbTest {
protected:
    uint16_t offset()
    {
        // Starts at a value no test expects, so an attribute that was never written cannot pass
        // for offset 0.
        uint16_t value = 0xffff;
        EXPECT_EQ(VXLAttrGet(error, VXL_HTYPE_ERROR, &value, nullptr, VXL_ATTR_PARSE_ERROR_OFFSET,
                             error),
                  VXL_SUCCESS);
        return value;
    }
};

TEST_F(VxlEngine, SqlFailuresBecomeTheDatabasesErrorsWithTheirOffsets)
{
    VxlTestSession s = connectAs("scott", "tiger");
    // One text sets up a table for each kind of constraint the cases break, with one row in each
    // table. The trigger raises a message that already carries a number, which has to come out as
    // that error's own code, 12899.
    ASSERT_EQ(sql(s.svc, "create table p(id integer primary key);"
                         "create table c(id integer primary key, p integer references p(id),"
                         " n text not null, v integer check (v > 0), u text unique);"
                         "insert into p values(1);"
                         "insert into c values(1, 1, 'a', 1, 'x');"
                         "create trigger big before insert on p when new.id > 100 begin"
                         " select raise(abort, 'ZKV-12899: value too large for column ID'); end"),
              0)
        << vxlTestError(error).message;
    // The cases share the tables and run in order, so each depends on the earlier ones having
    // changed nothing. Offsets count characters from 0: in "select * from nowhere" the name starts
    // at 14, and behind the 17 characters of "select 1 from p; " it starts at 31.
    struct Case {
        const char *sql;
        int32_t code;
        uint16_t offset;  // 0 where the engine blames no position
        const char *text; // the start of the message, where it matters
    } cases[] = {
        {"insert into c values(2, 1, 'b', 1, 'x')", 1, 0, "ZKV-00001: unique constraint (SCOTT.C.u) violated"},
        {"insert into c values(1, 1, 'b', 1, 'y')", 1, 0, nullptr},
        {"insert into c(id, p, n, v) values(3, 1, null, 1)", 1400, 0,
         "ZKV-01400: cannot insert NULL into (SCOTT.C.n)"},
        {"insert into c(id, p, n, v) values(4, 1, 'c', 0)", 2290, 0, nullptr},
        {"insert into c(id, p, n, v) values(5, 9, 'd', 1)", 2291, 0, nullptr},
        {"update c set p = 9", 2291, 0, nullptr},
        {"delete from p", 2292, 0, nullptr},
        {"select * from nowhere", 942, 14, "ZKV-00942: table or view SCOTT.NOWHERE does not exist"},
        {"select missing from p", 904, 7, "ZKV-00904: \"missing\": invalid identifier"},
        {"select p.id, c.missing from p, c", 904, 13, nullptr},
        {"select nofunction(1) from p", 904, 7, nullptr},
        {"selec * from p", 900, 0, "ZKV-00900: invalid SQL statement"},
        {"  selec * from p", 900, 2, nullptr},
        {"select * from p where id = = 1", 936, 27, "ZKV-00936: syntax error near \"=\""},
        {"select * from p where", 921, 0, nullptr},
        {"select id from p, p", 918, 7, nullptr},
        {"create table p(x)", 955, 13, "ZKV-00955: name SCOTT.P is already used"},
        {"insert into p values(1, 2)", 913, 0, nullptr},
        {"insert into c(id, p, n) values(1, 2)", 947, 0, nullptr},
        {"select abs(-9223372036854775808)", 1426, 0, nullptr},
        {"insert into p values(200)", 12899, 0, "ZKV-12899: value too large for column ID"},
        {"select vxl_test('no such control')", 21701, 0, nullptr},
        // Offsets count from the start of the whole text.
        {"select 1 from p; select * from nowhere", 942, 31, nullptr},
        // What the table does not know stays an engine error.
        {"select * from p order by 5", 21750, 0, "ZKV-21750: database engine error 1: "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sql(s.svc, c.sql), c.code) << c.sql << ": " << vxlTestError(error).message;
        EXPECT_EQ(offset(), c.offset) << c.sql;
        if (c.text) {
            // rfind with position 0 can match only at the start, so this compares the beginning of
            // the message and leaves the rest free.
            EXPECT_EQ(vxlTestError(error).message.rfind(c.text, 0), 0u)
                << c.sql << ": " << vxlTestError(error).message;
        }
    }
    // Failed statements change nothing, and a later error of another kind
    // carries no offset.
    EXPECT_EQ(value(s.svc, "select count(*) || '/' || sum(id) from c"), "1/1");
    // The wrong old password makes a call fail that runs no SQL text of the caller, so there is no
    // position to report.
    EXPECT_EQ(VXLPasswordChange(s.svc, error, "scott", 5, "wrong", 5, "new", 3, 0), VXL_ERROR);
    EXPECT_EQ(offset(), 0);
    end(s);
}

TEST_F(VxlEngine, AStatementStopsWithItsCallAndReportsWhy)
{
    VxlTestSession s = connectAs("scott", "tiger");
    // The attribute is set through a pointer to the number, with length 0. The limit applies to
    // the service context and therefore to the calls that follow on it.
    uint32_t limit = 100;
    ASSERT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, &limit, 0, VXL_ATTR_CALL_TIMEOUT, error),
              VXL_SUCCESS);
    // A statement that would run for ever.
    EXPECT_EQ(sql(s.svc, "with recursive n(x) as (select 1 union all select x + 1 from n)"
                         " select count(*) from n"),
              3136);
    // The statement itself is valid and was stopped for its running time, so no position is
    // blamed.
    EXPECT_EQ(offset(), 0);
    limit = 0;
    ASSERT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, &limit, 0, VXL_ATTR_CALL_TIMEOUT, error),
              VXL_SUCCESS);
    // The session outlives the stopped statement: the next query on it gives its result as usual.
    EXPECT_EQ(value(s.svc, "select 1"), "1");
    end(s);
}

} // namespace
