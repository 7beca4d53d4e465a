// The database's SQL through statements: names in upper case, key columns,
// literals, column types that change what is stored, sequences, MERGE and
// the text and number functions.
#include "vxlSqlStmtTestSupport.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Drives SQL through a live session and checks the column descriptions, stored values and error
// codes that come back. Each test builds its own tables, then reads results as text, where columns
// are joined by "|", a null shows as "~" and a failed query reads "error", its code and its
// message. The checks build on each other, since rows, sequence positions and altered types left
// by one statement decide what the next one expects. Statements run through the session in s and
// leave their error text in message, so tests that need a second session swap s and put the old
// one back.
class VxlSqlDdlTest : public VxlSqlStmtTest {};

using Rows = std::vector<std::string>;

// Column descriptions pair each name with a null flag, 0 for a column that cannot be null and 1
// for the rest. The flag of ID comes from its primary key alone, as the column has no NOT NULL of
// its own.
TEST_F(VxlSqlDdlTest, NamesAreUpperCaseUnlessQuoted)
{
    run("create table Emp (id number(4) primary key, \"Nick\" varchar2(10), name varchar2(10) not null,"
        " code char(2), constraint k unique (name))");
    // An alias wins over the column's name, and a table prefix is dropped. An expression is named
    // by its own text in upper case with the blanks taken out, so "count (*) over ()" becomes
    // COUNT(*)OVER(), and it describes as nullable even when it is a plain literal.
    EXPECT_EQ(described("select id, \"Nick\", e.name, code c, id + 1, count (*) over (), nvl(code, 'x'),"
                        " 'lit', :b from emp e"),
              "ID:0,Nick:1,NAME:0,C:1,ID+1:1,COUNT(*)OVER():1,NVL(CODE,'X'):1,'LIT':1,:B:1");
    // Key columns of a table constraint are not null either.
    run("create table pair (a number(2), b varchar2(2), primary key (a, b))");
    EXPECT_EQ(described("select * from pair"), "A:0,B:0");
    // The null is in the second key column, so the check has to cover each column of the key and
    // name the right one.
    EXPECT_EQ(exec("insert into pair values (1, null)"), 1400);
    EXPECT_EQ(message, "ZKV-01400: cannot insert NULL into (SCOTT.PAIR.B)");
    // Errors name tables and columns as the database keeps them.
    run("insert into emp (id, name) values (1, 'a')");
    // These depend on the row with id 1 inserted just above: it makes the first case a duplicate
    // key. The 11 letters of 'abcdefghijk' are one more than NAME holds.
    struct {
        const char *sql;
        int32_t code;
        const char *message;
    } failures[] = {
        {"insert into emp (id, name) values (1, 'b')", 1, "ZKV-00001: unique constraint (SCOTT.EMP.ID) violated"},
        {"select nosuch from emp", 904, "ZKV-00904: \"NOSUCH\": invalid identifier"},
        {"select * from nosuch", 942, "ZKV-00942: table or view SCOTT.NOSUCH does not exist"},
        {"insert into emp (id) values (2)", 1400, "ZKV-01400: cannot insert NULL into (SCOTT.EMP.NAME)"},
        {"insert into emp (id, name) values (3, 'abcdefghijk')", 12899,
         "ZKV-12899: value too large for column SCOTT.EMP.NAME (actual: 11, maximum: 10)"},
        {"create table EMP (x number)", 955, "ZKV-00955: name SCOTT.EMP is already used by an existing object"},
    };
    for (const auto &f : failures) {
        EXPECT_EQ(exec(f.sql), f.code) << f.sql;
        // message belongs to the latest statement, so it is compared before the next one runs.
        EXPECT_EQ(message, f.message) << f.sql;
    }
    // An expression CAST to a type describes as that type.
    VXLStmt *query = prepared("select cast(id as number(6,1)) n, cast(name as char(12)), id * 2 from emp");
    // A describe-only execution with zero iterations makes the column descriptors available
    // without fetching a row.
    ASSERT_EQ(VXLStmtExecute(s.svc, query, error, 0, 0, nullptr, nullptr, VXL_EXEC_DESCRIBE_ONLY),
              VXL_SUCCESS);
    // Only a CAST gives an expression a precise type. The product id * 2 has none, and is expected
    // as text of 4000 even though it is a number.
    const struct {
        uint16_t type, size;
        int16_t precision;
        int8_t scale;
    } casts[] = {{VXL_TYPE_DB_NUMBER, 22, 6, 1}, {VXL_TYPE_CHAR, 12, 0, 0}, {VXL_TYPE_VARCHAR, 4000, 0, 0}};
    for (uint32_t i = 0; i < 3; i++) {
        // Column positions count from 1, hence i + 1. Each VXLParamGet hands out a descriptor that
        // the loop frees again at its end.
        void *param = nullptr;
        ASSERT_EQ(VXLParamGet(query, VXL_HTYPE_STMT, error, &param, i + 1), VXL_SUCCESS);
        uint16_t type = 0, size = 0;
        int16_t precision = 0;
        int8_t scale = 0;
        VXLAttrGet(param, VXL_DTYPE_PARAM, &type, nullptr, VXL_ATTR_DATA_TYPE, error);
        VXLAttrGet(param, VXL_DTYPE_PARAM, &size, nullptr, VXL_ATTR_DATA_SIZE, error);
        VXLAttrGet(param, VXL_DTYPE_PARAM, &precision, nullptr, VXL_ATTR_PRECISION, error);
        VXLAttrGet(param, VXL_DTYPE_PARAM, &scale, nullptr, VXL_ATTR_SCALE, error);
        EXPECT_EQ(type, casts[i].type) << i;
        EXPECT_EQ(size, casts[i].size) << i;
        EXPECT_EQ(precision, casts[i].precision) << i;
        EXPECT_EQ(scale, casts[i].scale) << i;
        VXLDescriptorFree(param, VXL_DTYPE_PARAM);
    }
    VXLStmtRelease(query, error, nullptr, 0, VXL_STRLS_DROP);
    // The star expands to the columns with their own names and null flags, including the
    // mixed-case Nick, and can stand beside an expression.
    EXPECT_EQ(described("select e.*, cast(id as varchar2(3)) from emp e"), "ID:0,Nick:1,NAME:0,CODE:1,CAST(IDASVARCHAR2(3)):1");
    // A quoted name is as written: "Nick" is not NICK.
    EXPECT_EQ(one("select \"Nick\" from emp"), "~");
}

TEST_F(VxlSqlDdlTest, LiteralsOfTheDatabase)
{
    run("create table t (a varchar2(20), n nvarchar2(5))");
    // In a q literal the text runs to the closing delimiter followed by a quote, so the quote in
    // it's needs no doubling.
    run("insert into t values (q'[it's]', N'été')");
    // A closing delimiter without a quote after it is part of the text: q'<a>b>' is a>b. With a
    // delimiter that is no bracket, here the exclamation mark, the same character opens and
    // closes.
    run("insert into t values (q'<a>b>', nq'!x'y!')");
    run("insert into t values ('', '')");
    // In ascending order the null row comes last.
    EXPECT_EQ(rows("select a, n from t order by a"), (Rows{"a>b|x'y", "it's|été", "~|~"}));
    // The empty string is null wherever it is written.
    EXPECT_EQ(one("select count(*) from t where a is null and n is null"), "1");
    EXPECT_EQ(one("select nvl('', 'none') from dual"), "none");
    // Comparing with '' is comparing with null, which is not true for any row, so even the row
    // whose a is null is not counted.
    EXPECT_EQ(one("select count(*) from t where a = ''"), "0");
}

} // namespace

namespace {

// NUMBER(p,s) stores values rounded to its scale, CHAR(n) blank-padded to
// its length, from literals and binds, on insert and update.
TEST_F(VxlSqlDdlTest, ColumnTypesShapeWhatIsStored)
{
    // The columns cover a positive scale, a negative one that rounds to hundreds, whole numbers,
    // fixed and varying text, and two number types without a scale that keep what they are given.
    run("create table t (id number(3) primary key, a number(6,2), b number(5,-2), i integer,"
        " c char(4), n nchar(3 ), v varchar2(4), f float, x number)");
    // 1.005 must become 1.01, which needs decimal rounding: as a binary real it lies just below
    // the half and would give 1. With scale -2, 12351 goes to 12400.
    run("insert into t values (1, 1.005, 12351, 2, 'ab', 'é', 'ab', 1.23456, 1.23456)");
    // Halves round away from zero, so -2.345 becomes -2.35, and -49 is nearer to 0 than to -100.
    // The blank at the end of 'a ' is data in a VARCHAR2 and has to survive.
    run("insert into t values (2, -2.345, -49, -1, 'abcd', null, 'a ', 0.5, 7)");
    // The added bar makes trailing blanks visible. Joining it to a null gives null, so n in the
    // second row shows as "~" with no bar of its own. The accented letter is padded to three
    // characters, not three bytes.
    EXPECT_EQ(rows("select id, a, b, i, c, n || '|', v || '|', f, x from t order by id"),
              (Rows{"1|1.01|12400|2|ab  |é  ||ab||1.23456|1.23456",
                    "2|-2.35|0|-1|abcd|~|a ||0.5|7"}));
    // Bound values are stored as literals are.
    VXLStmt *insert = prepared("insert into t (id, a, c) values (5, :a, :c)");
    // The lengths passed below, 6 and 1, leave out the terminating zero, so only the visible
    // characters are bound. The amount goes in as text and has to be converted before it is
    // rounded.
    char amount[] = "-2.345", code[] = "q";
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, amount, 6, VXL_TYPE_CHAR, nullptr, nullptr,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 2, code, 1, VXL_TYPE_CHAR, nullptr, nullptr,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(s.svc, insert, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLStmtRelease(insert, error, nullptr, 0, VXL_STRLS_DROP);
    EXPECT_EQ(one("select a || c || '|' from t where id = 5"), "-2.35q   |");
    run("delete from t where id = 5");
    // A literal of more digits than a real holds is kept exactly.
    run("update t set x = 123456789012345678901234567890.25 where id = 2");
    EXPECT_EQ(one("select x from t where x > 123456789012345678901234567890.2"),
              "123456789012345678901234567890.25");
    // The precision is checked on the rounded value.
    EXPECT_EQ(exec("insert into t (id, a) values (3, 9999.995)"), 1438);
    run("insert into t (id, a) values (3, 9999.994)");
    EXPECT_EQ(one("select a from t where id = 3"), "9999.99");
    // Updates store as inserts do, and a CHAR compares blank-padded.
    uint32_t count = 0;
    // The quotients are rounded on the way in: 1.01 / 3 is 0.336 and is stored as 0.34, -2.35 / 3
    // is -0.783 and is stored as -0.78.
    ASSERT_EQ(exec("update t set a = a / 3, c = 'z' where id in (1, 2)", &count), 0) << message;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(rows("select id, a, c from t where c = 'z' order by id"), (Rows{"1|0.34|z   ", "2|-0.78|z   "}));
    EXPECT_EQ(one("select count(*) from t where c = 'z   '"), "2");
    // A column added later is stored by its type as well.
    run("alter table t add d number(4,1)");
    run("update t set d = 1.25 where id = 1");
    EXPECT_EQ(one("select d from t where id = 1"), "1.3");
    run("alter table t drop column c");
    // The row inserted next leaves out e, so its default has to be padded to two characters like a
    // given value.
    run("alter table t add (e char(2) default 'e', g number(3,1))");
    run("insert into t (id, a, d, g) values (4, 0.125, 2.25, -0.05)");
    // The blank before -0.1 is the padding of e, as the query puts no separator there. Numbers
    // joined to text keep the zero before the point, unlike those passed through to_char.
    EXPECT_EQ(one("select a || ' ' || d || ' ' || e || g from t where id = 4"), "0.13 2.3 e -0.1");
    EXPECT_EQ(exec("alter table t add (h varchar2(2), k number(39))"), 902);
    // Dropping the column under its new name only works if the rename took effect.
    run("alter table t rename column g to g2");
    run("alter table t drop column g2");
}

TEST_F(VxlSqlDdlTest, IdentityColumns)
{
    // GENERATED ALWAYS refuses a value from the statement, on insert and on update alike. A null
    // in the column's place counts as no value, so that row gets the next number, 2.
    run("create table t (id number generated always as identity primary key, v varchar2(5))");
    run("insert into t (v) values ('a')");
    run("insert into t (id, v) values (null, 'b')");
    EXPECT_EQ(exec("insert into t (id, v) values (7, 'c')"), 32795);
    EXPECT_EQ(message, "ZKV-32795: cannot insert into a generated always identity column");
    EXPECT_EQ(exec("update t set id = 9 where v = 'a'"), 32795);
    run("update t set v = 'z' where id = 1");
    EXPECT_EQ(rows("select id, v from t order by id"), (Rows{"1|z", "2|b"}));
    EXPECT_EQ(described("select id from t"), "ID:0");
    // BY DEFAULT takes a value given.
    run("create table u (id number generated by default on null as identity primary key, v number)");
    run("insert into u (id, v) values (5, 1)");
    run("insert into u (v) values (2)");
    EXPECT_EQ(rows("select id from u order by id"), (Rows{"5", "6"}));
    // An identity that is not the key has a sequence of its own.
    run("create table w (k varchar2(2) primary key,"
        " n number generated always as identity (start with 100 increment by 10), v number)");
    run("insert into w (k, v) values ('a', 1)");
    run("insert into w (k) values ('b')");
    EXPECT_EQ(exec("insert into w (k, n) values ('c', 5)"), 32795);
    EXPECT_EQ(exec("update w set n = 1 where k = 'a'"), 32795);
    run("update w set v = 2 where k = 'a'");
    EXPECT_EQ(rows("select k, n, v from w order by k"), (Rows{"a|100|2", "b|110|~"}));
    // Here a given value does not move the numbering. The 7 is stored as it is, and the first row
    // without a value still gets 1 from the identity's own sequence.
    run("create table x (k number primary key, n number(5) generated by default as identity)");
    run("insert into x (k, n) values (1, 7)");
    run("insert into x (k) values (2)");
    EXPECT_EQ(rows("select n from x order by k"), (Rows{"7", "1"}));
}

} // namespace

namespace {

// Each function against what the database gives ("~" is null).
TEST_F(VxlSqlDdlTest, TextAndNumberFunctions)
{
    // A single row, so each expression below gives one value, whether it uses the columns or only
    // literals.
    run("create table n (a number, b number(10,2), s varchar2(20))");
    run("insert into n values (10, 9.5, 'Hello World')");
    const struct {
        // The text is placed between "select" and "from n". A bar joined at the end makes trailing
        // blanks show.
        const char *expression;
        // A start of 0 in substr counts as 1 and a negative one counts from the end, so -3 with
        // length 2 gives "de". mod takes the sign of its first argument and returns it unchanged
        // for a divisor of 0. Numeric text beside numbers compares as a number in least: as text,
        // 10 would come before 9.5. In to_char a model without FM keeps a place for the sign, so
        // -5 with '999' is four wide, and a number that does not fit fills that width with "#".
        const char *value;
    } cases[] = {
        {"substr('abcdef', 0, 2)", "ab"},      {"substr('abcdef', 3)", "cdef"},
        {"substr('abcdef', -3, 2)", "de"},     {"substr('abc', 5)", "~"},
        {"substr('abc', 2, 0)", "~"},          {"substr('été', 2, 1)", "t"},
        {"instr('banana', 'an')", "2"},        {"instr('banana', 'an', 1, 2)", "4"},
        {"instr('banana', 'an', -1)", "4"},    {"instr('banana', 'x')", "0"},
        {"lpad('7', 3, '0')", "007"},          {"rpad('ab', 5, 'xy')", "abxyx"},
        {"lpad('abcdef', 3)", "abc"},          {"rpad('a', 3) || '|'", "a  |"},
        {"length(lpad('a', 1e12))", "32767"},  {"lpad('a', 3, zeroblob(0))", "~"},
        {"substr('abc', 2, 1e30)", "bc"},
        {"ltrim('xxaxx', 'x')", "axx"},        {"rtrim('  a  ') || '|'", "  a|"},
        {"trim('  a b  ')", "a b"},            {"trim('   ')", "~"},
        {"trim(leading 'x' from 'xxaxx')", "axx"}, {"trim(trailing from '  a  ') || '|'", "  a|"},
        {"trim(both 'x' from 'xax')", "a"},    {"trim('.' from substr('..a..', 1))", "a"},
        {"replace('banana', 'an')", "ba"},     {"replace('banana', 'an', null)", "ba"},
        {"replace('abc', null, 'x')", "abc"},  {"replace('aa', 'a', '')", "~"},
        {"initcap('hello wORLD-x1y')", "Hello World-X1y"},
        {"upper(s) || lower(s)", "HELLO WORLDhello world"},
        {"length('')", "~"},                   {"length(s)", "11"},
        {"round(2.5)", "3"},                   {"round(-2.5)", "-3"},
        {"round(1234.5678, 2)", "1234.57"},    {"round(1234.5678, -2)", "1200"},
        {"trunc(1234.5678, 2)", "1234.56"},    {"trunc(-1.9)", "-1"},
        {"round(123456789012345678901234567890.5)", "123456789012345678901234567891"},
        {"ceil(b)", "10"},                     {"floor(-b)", "-10"},
        {"ceil(-1.5)", "-1"},                  {"floor(3)", "3"},
        {"mod(a, 3)", "1"},                    {"mod(-7, 3)", "-1"},
        {"mod(7, 0)", "7"},                    {"mod(b, 2)", "1.5"},
        {"greatest(a, b, 9)", "10"},           {"least(a, b, '9.75')", "9.5"},
        {"greatest('b', 'abc')", "b"},         {"greatest(1, null)", "~"},
        {"nullif(a, 10)", "~"},                {"abs(-b)", "9.5"},
        {"sign(-b)", "-1"},                    {"power(2, 10)", "1024"},
        {"sqrt(a * 10)", "10"},                {"sqrt(2) * sqrt(2) > 1.99", "1"},
        {"to_number('1,234.50', '9,999.99')", "1234.5"}, {"to_number(' 42 ')", "42"},
        {"to_number('-12') + 1", "-11"},
        {"to_char(0.5)", ".5"},                {"to_char(-0.25)", "-.25"},
        {"to_char(a)", "10"},
        {"to_char(1234.5, '9,999.99')", " 1,234.50"}, {"to_char(-5, '999')", "  -5"},
        {"to_char(5, '009')", " 005"},         {"to_char(0, '99')", "  0"},
        {"to_char(1.5, 'FM999.99')", "1.5"},   {"to_char(12, 'FM$9,999')", "$12"},
        {"to_char(12345, '999')", "####"},     {"to_char(-3, 'S99')", " -3"},
        {"to_char(3, '99MI')", " 3 "},        {"to_char(-3, 'FM99MI')", "3-"},
        {"to_char(0.5, '0.00')", " 0.50"},
        {"cast(2.5 as integer)", "3"},         {"cast('1.255' as number(4,2))", "1.26"},
        {"cast(b as number(5,-1))", "10"},     {"cast(s as varchar2(11))", "Hello World"},
        {"cast('ab' as char(4)) || '|'", "ab  |"}, {"cast('12345678901234567890.5' as number) ", "12345678901234567890.5"},
        {"cast(a as binary_double) / 4", "2.5"}, {"cast(a as varchar2(5)) || 'x'", "10x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(one(std::string("select ") + c.expression + " from n"), c.value) << c.expression;
    // Text that is no number, where a number is wanted.
    for (const char *bad : {"to_number('12x')", "round('abc')", "mod(s, 2)", "to_char('x', '99')"})
        EXPECT_EQ(one(std::string("select ") + bad + " from n"), "error 1722: ZKV-01722: invalid number")
            << bad;
    EXPECT_EQ(one("select sqrt(-1) from n"), "error 1428: ZKV-01428: argument is out of range");
    // NUMBER(3,1) has room for two digits before the point and 123.4 has three. The first ten
    // characters are just "error" and the four-digit code, so the message text is not checked.
    EXPECT_EQ(one("select cast(123.4 as number(3,1)) from n").substr(0, 10), "error 1438");
    // A CAST to a shorter VARCHAR2 fails instead of cutting the text. The table above casts the
    // same 11 letters to exactly 11, which fits.
    EXPECT_EQ(one("select cast(s as varchar2(3)) from n"), "error 25137: ZKV-25137: data value out of range");
}

} // namespace

namespace {

TEST_F(VxlSqlDdlTest, Sequences)
{
    // Inside the SQL text s is the sequence. In the C++ around it, s is the session.
    EXPECT_EQ(one("select s.nextval from dual"), "error 2289: ZKV-02289: sequence SCOTT.S does not exist");
    run("create sequence s start with 10 increment by 5 maxvalue 25 nocycle cache 20 noorder");
    EXPECT_EQ(one("select s.currval from dual"),
              "error 8002: ZKV-08002: sequence SCOTT.S.CURRVAL is not yet defined in this session");
    // Describing the query takes no value: the first one given below is still 10.
    EXPECT_EQ(described("select s.nextval from dual"), "NEXTVAL:1");
    EXPECT_EQ(one("select s.nextval from dual"), "10");
    EXPECT_EQ(one("select s.currval from dual"), "10");
    // A value taken in a transaction that rolls back is not given again.
    run("create table t (id number(5) primary key)");
    // Committing here limits the rollback below to the insert, so the table is still there for the
    // second try.
    run("commit");
    run("insert into t values (s.nextval)");
    run("rollback");
    // The rolled back insert used up 15, so this one gets 20, and currval in the same session
    // agrees.
    run("insert into t values (s.nextval)");
    EXPECT_EQ(rows("select id, s.currval from t"), (Rows{"20|20"}));
    EXPECT_EQ(one("select s.nextval from dual"), "25");
    EXPECT_EQ(one("select s.nextval from dual"),
              "error 8004: ZKV-08004: sequence SCOTT.S.NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    // ALTER changes the options from where the sequence stands.
    run("alter sequence s maxvalue 40 cycle minvalue 0");
    EXPECT_EQ(rows("select s.nextval from t union all select s.nextval from t"), (Rows{"30", "35"}));
    EXPECT_EQ(one("select s.nextval from dual"), "40");
    // An ascending sequence that cycles restarts at MINVALUE, not at the 10 it was created with.
    EXPECT_EQ(one("select s.nextval from dual"), "0");
    run("alter sequence s increment by -20");
    EXPECT_EQ(one("select s.nextval from dual"), "40"); // -20 is below MINVALUE: it cycles
    // The current value is the session's own.
    VxlTestSession mine = s;
    s = connectAs("scott", "tiger", VXL_AUTH_STMT_CACHE);
    EXPECT_EQ(one("select s.currval from dual").substr(0, 10), "error 8002");
    // The position is shared even though currval is not: the first session took 40, and a step of
    // -20 leads to 20.
    EXPECT_EQ(one("select s.nextval from dual"), "20");
    end(s);
    s = mine;
    // No sequence u comes into being, since each attempt fails, so the name can be used again in
    // the next case. MINVALUE has to be below MAXVALUE, START WITH has to lie between them, and
    // ALTER cannot change the start.
    struct {
        const char *sql;
        int32_t code;
    } failures[] = {
        {"create sequence s", 955},
        {"create sequence u increment by 0", 4002},
        {"create sequence u minvalue 5 maxvalue 5", 4004},
        {"create sequence u start with 0", 4006},
        {"create sequence u start with 9 maxvalue 8", 4008},
        {"alter sequence s start with 5", 2283},
        {"alter sequence nosuch cycle", 2289},
        {"create sequence u sideways", 933},
        {"drop sequence nosuch", 2289},
    };
    for (const auto &f : failures)
        EXPECT_EQ(exec(f.sql), f.code) << f.sql << ": " << message;
    run("drop sequence s");
    EXPECT_EQ(one("select s.nextval from dual").substr(0, 10), "error 2289");
    // A sequence made again under the old name starts afresh at 1 with default options and keeps
    // nothing of the dropped one.
    run("create sequence s");
    EXPECT_EQ(one("select s.nextval from dual"), "1");
}

// Values a query took, and the application stored, are not given again
// by another process on the same database file: the process reserved
// them in the sequence's row before it gave the first of them.
TEST_F(VxlSqlDdlTest, SequenceValuesAQueryTookAreReservedInTheRow)
{
    VxlDataDir data;
    // The returned value is the previous connect setting. It is put back at the end, together with
    // the old session.
    std::string saved = switchToNewDatabase("seqs", "boss", "pw");
    VxlTestSession mine = s;
    // Each process connects to the new database after the fork, so neither works through a session
    // that the other opened.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        s = connectAs("boss", "pw");
        // Expectations that fail in the child would not reach the parent's test result, so the
        // steps are joined into one flag. The first failing step skips the others, and _exit then
        // leaves without running the cleanup copied from the parent.
        bool ok = exec("create sequence s") == 0 &&
                  exec("create table t (id number(9) primary key)") == 0 &&
                  one("select s.nextval from dual") == "1" &&
                  one("select s.nextval from dual") == "2" &&
                  exec("insert into t values (2)") == 0 && exec("commit") == 0;
        if (!ok)
            _exit(1);
        raise(SIGKILL); // gone without ending anything
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by SIGKILL is the sign of success here, as a child with a failed step exits normally
    // with 1. Without this check the parent might test a sequence that the child never got to use.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the other process failed";
    s = connectAs("boss", "pw");
    EXPECT_EQ(one("select s.nextval from dual"), "21"); // past the other's cache of 20
    end(s);
    s = mine;
    connect = saved;
}

// Two processes taking values of one sequence at once, in queries, in
// inserts that commit and in inserts that roll back, never take the same
// value: every value lands in a key of the one table.
TEST_F(VxlSqlDdlTest, TwoProcessesTakeDisjointSequenceValues)
{
    VxlDataDir data;
    std::string saved = switchToNewDatabase("seqs2", "boss", "pw");
    VxlTestSession mine = s;
    s = connectAs("boss", "pw");
    // A small cache sends both processes back to the sequence's row every few values, so that
    // their reservations interleave during the run.
    run("create sequence s cache 3");
    // The primary key is the detector: a value given twice makes an insert fail, and with it the
    // run.
    run("create table t (id number(9) primary key, who varchar2(1))");
    run("commit");
    // The setup session ends before the fork, so the child does not inherit it open.
    end(s);
    // A step whose write meets the other process's commit after its own
    // read began fails with 54 (the file has one writer at a time, and a
    // read may not turn into a write past another's commit): it is rolled
    // back and taken again.
    auto takeValues = [this](const char *who) {
        // Of the 40 steps, the eight with i % 5 == 4 roll back. The other 32 commit, odd ones
        // taking the value in a query first and even ones inside the insert. busy counts retries
        // over the whole run, not per step.
        for (int i = 0, busy = 0; i < 40; i++) {
            std::string insert = std::string("insert into t values (s.nextval, '") + who + "')";
            // On a conflict the query gives its error as text, so taken then holds "error 54" and
            // its message in place of a number.
            std::string taken = i % 5 != 4 && i % 2 ? one("select s.nextval from dual") : "";
            // The order of the choices matters: a failed query has to be caught before its text is
            // pasted into an insert as if it were a value.
            int32_t first = i % 5 == 4 ? exec("insert into t values (s.nextval, 'x')")
                          : taken.rfind("error 54", 0) == 0 ? 54
                          : i % 2 ? exec("insert into t values (" + taken + ", '" + who + "')")
                                  : exec(insert.c_str());
            // Ending the transaction replaces message, so the cause of a failure is copied first.
            std::string reason = message;
            // A failed step is rolled back as well, since the transaction has to end before the
            // step can be tried again.
            int32_t end = exec(i % 5 == 4 || first ? "rollback" : "commit");
            // Stepping i back cancels the loop's increment, so the same step runs again. The limit
            // keeps two processes that go on colliding from looping without end.
            if (first == 54 && end == 0 && ++busy < 100) {
                i--;
                continue;
            }
            // Other errors, or too many conflicts, end the run. The reason goes to stderr because
            // the child has no other way to report it.
            if (first != 0 || end != 0) {
                std::fprintf(stderr, "%s, step %d: %s %s\n", who, i, reason.c_str(), message.c_str());
                return false;
            }
        }
        return true;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        s = connectAs("boss", "pw");
        // The exit status is the child's whole result, and _exit keeps it from running on into the
        // rest of the test.
        _exit(takeValues("c") ? 0 : 1);
    }
    s = connectAs("boss", "pw");
    EXPECT_TRUE(takeValues("p")) << message;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
    // Each process keeps its 32 committed rows. The rolled back steps insert with 'x', so a
    // rollback that failed to undo one would show up as a third group.
    EXPECT_EQ(rows("select who, count(*) from t group by who order by who"), (Rows{"c|32", "p|32"}));
    end(s);
    s = mine;
    connect = saved;
}

} // namespace

namespace {

TEST_F(VxlSqlDdlTest, MergeUpdatesDeletesAndInserts)
{
    run("create table stock (id number(3) primary key, qty number(5), note varchar2(10))");
    run("create table delivery (id number(3), qty number(5))");
    run("insert into stock values (1, 10, 'a')");
    run("insert into stock values (2, 5, 'b')");
    run("insert into stock values (3, 1, 'c')");
    run("insert into delivery values (1, 5)");
    run("insert into delivery values (3, -1)");
    run("insert into delivery values (4, 7)");
    run("insert into delivery values (5, 0)");
    uint32_t count = 0;
    // Delivery 1 raises stock 1 from 10 to 15. Delivery 3 brings stock 3 from 1 to 0, and the
    // DELETE clause looks at the quantity after the update, so that row goes. Delivery 4 is new
    // and inserted, delivery 5 is new but stopped by its WHERE, and stock 2 has no delivery and
    // stays.
    ASSERT_EQ(exec("merge into stock s using (select id, qty from delivery) d on (s.id = d.id)"
                   " when matched then update set s.qty = s.qty + d.qty, note = 'upd' delete where s.qty = 0"
                   " when not matched then insert (s.id, qty, note) values (d.id, d.qty, 'new') where d.qty > 0",
                   &count),
              0)
        << message;
    EXPECT_EQ(count, 3u); // two updated (one of them then deleted), one inserted
    EXPECT_EQ(rows("select id, qty, note from stock order by id"),
              (Rows{"1|15|upd", "2|5|b", "4|7|new"}));
    // With binds, each iteration merges one row; only one branch is needed.
    VXLStmt *stmt = prepared("merge into stock t using dual on (t.id = :id)"
                             " when not matched then insert values (:id, :qty, null)");
    // Each iteration takes the next element of both arrays. Id 4 is already in stock and there is
    // no branch for a match, so only id 6 is inserted and the row count over both iterations is 1.
    int64_t ids[] = {4, 6}, qtys[] = {1, 2};
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByName2(stmt, &bind, error, ":id", 3, ids, 8, VXL_TYPE_INTEGER, nullptr, nullptr,
                             nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByName2(stmt, &bind, error, ":qty", 4, qtys, 8, VXL_TYPE_INTEGER, nullptr,
                             nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 2, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLAttrGet(stmt, VXL_HTYPE_STMT, &count, nullptr, VXL_ATTR_ROW_COUNT, error);
    EXPECT_EQ(count, 1u);
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
    // Four rows remain, with quantities 15, 5, 7 and 2.
    EXPECT_EQ(one("select count(*) || ':' || sum(qty) from stock"), "4:29");
    // A MERGE with neither branch is a syntax error.
    EXPECT_EQ(exec("merge into stock using delivery on (1 = 1)"), 933);
}

} // namespace

namespace {

// The everyday DDL, with the database's types kept through each change.
TEST_F(VxlSqlDdlTest, TablesViewsAndIndexesChange)
{
    run("create table t (id number(4) primary key, a number(5,1), c char(3))");
    run("insert into t values (1, 1.25, 'x')");
    run("create unique index t_a on t (a)");
    EXPECT_EQ(exec("insert into t values (2, 1.3, 'y')"), 1); // 1.25 is stored as 1.3
    run("create or replace view v as select id, a from t");
    // Replacing the view changes its column list, which the description below has to follow.
    run("create or replace view v as select id, a, c from t where id > 0");
    EXPECT_EQ(described("select * from v"), "ID:0,A:1,C:1");
    EXPECT_EQ(rows("select * from v"), (Rows{"1|1.3|x  "}));
    run("alter table t rename to u");
    run("alter table u rename column a to b");
    // This insert relies on all three columns, so it comes before c is dropped. The value 2.25
    // turning into 2.3 shows that the type outlived both renames.
    run("insert into u values (2, 2.25, 'y')");
    run("drop view v");
    EXPECT_EQ(exec("drop view v"), 942);
    run("alter table u drop column c");
    EXPECT_EQ(rows("select id, b from u order by id"), (Rows{"1|1.3", "2|2.3"}));
    // A wider scale does not bring back lost digits: 1.25 was stored as 1.3 and stays that way.
    run("alter table u modify (b number(6,2))");
    EXPECT_EQ(rows("select id, b from u order by id"), (Rows{"1|1.3", "2|2.3"}));
    run("truncate table u");
    EXPECT_EQ(one("select count(*) from u"), "0");
    // The index is still found by its name after its table and its column were renamed.
    run("drop index t_a");
    EXPECT_EQ(exec("drop index t_a"), 1418);
    run("drop table u");
}

// ALTER TABLE ... MODIFY changes what the item names and keeps the rest:
// the other columns' rules, the rows and their row ids, indexes, views
// and the rows of child tables. A change the rows do not fit fails and
// leaves the table as it was.
TEST_F(VxlSqlDdlTest, ModifyChangesAColumnAndKeepsTheRest)
{
    run("create table p (id number(4) primary key, name varchar2(5) not null,"
        " amount number(8,2), code char(2), note varchar2(10) default 'x')");
    run("create unique index p_name on p (name)");
    run("insert into p (id, name, amount, code) values (1, 'ann', 12.35, 'a')");
    // Bob's missing amount is what makes the later change to NOT NULL fail.
    run("insert into p (id, name, amount) values (2, 'bob', null)");
    run("create table c (pid number(4) references p (id))");
    run("insert into c values (1)");
    run("create view pv as select name, amount from p");
    // Kept to show that the changes below leave the row in place under the same row id.
    std::string rowid = one("select rowid from p where id = 1");
    // The cases run in order on the same table. The first rounds Ann's 12.35 to 12.4, which then
    // has too many digits for NUMBER(2,1) in the last one. Likewise her three-letter name does not
    // fit VARCHAR2(2).
    struct Case {
        const char *statement;
        int32_t code;
    } cases[] = {
        {"alter table p modify (name varchar2(20), amount number(9,1))", 0},
        {"alter table p modify code char(4)", 0},
        {"alter table p modify note default 'y'", 0},
        {"alter table p modify (amount not null)", 1400}, // BOB has none
        {"alter table p modify (name varchar2(2))", 12899},
        {"alter table p modify (nosuch number)", 904},
        {"alter table p modify (amount number(2,1))", 1438},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exec(c.statement), c.code) << c.statement << ": " << message;
    // The rows show the three changes that worked and no trace of the four that failed. The new
    // default applies to later rows only, so both notes are still 'x'.
    EXPECT_EQ(rows("select id, name, amount, code || '|', note from p order by id"),
              (Rows{"1|ann|12.4|a   ||x", "2|bob|~|~|x"}));
    EXPECT_EQ(one("select rowid from p where id = 1"), rowid);
    // The name has 16 characters, which the old limit of 5 would have refused.
    run("insert into p (id, name) values (3, 'a name of twenty')");
    EXPECT_EQ(one("select note from p where id = 3"), "y");
    EXPECT_EQ(exec("insert into p (id, name) values (4, 'bob')"), 1);     // the index stays
    EXPECT_EQ(exec("insert into p (id, name) values (5, null)"), 1400);   // and NOT NULL
    // NUMBER(9,1) leaves eight digits before the point, and this value has nine.
    EXPECT_EQ(exec("insert into p (id, name, amount) values (6, 'z', 123456789)"), 1438);
    EXPECT_EQ(one("select count(*) from pv"), "3");
    EXPECT_EQ(exec("delete from p where id = 1"), 2292); // the child's key still holds
    // The dictionary keeps names in upper case. The type VARCHAR2 and the length 20 are joined
    // without a separator.
    EXPECT_EQ(one("select data_type || data_length from user_tab_columns where table_name = 'P'"
                  " and column_name = 'NAME'"),
              "VARCHAR220");
    // Identities keep their triggers and values.
    run("create table q (id number generated always as identity primary key,"
        " n number generated always as identity (start with 100), v varchar2(2))");
    run("insert into q (v) values ('a')");
    run("alter table q modify v varchar2(8)");
    run("insert into q (v) values ('abcdefgh')");
    EXPECT_EQ(rows("select id, n, v from q order by id"), (Rows{"1|100|a", "2|101|abcdefgh"}));
    EXPECT_EQ(exec("insert into q (n, v) values (5, 'x')"), 32795);
    // A cached query whose column changed type learns so once.
    VXLStmt *cached = prepared("select amount from p");
    uint32_t prefetch = 10; // its rows all read, it holds no read of the table
    VXLAttrSet(cached, VXL_HTYPE_STMT, &prefetch, 0, VXL_ATTR_PREFETCH_ROWS, error);
    ASSERT_EQ(VXLStmtExecute(s.svc, cached, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
    run("alter table p modify (amount number(12,3))");
    // The first execution after the change reports the new type as an error. The statement stays
    // usable, and running the same handle again succeeds.
    EXPECT_EQ(VXLStmtExecute(s.svc, cached, error, 0, 0, nullptr, nullptr, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1007);
    EXPECT_EQ(VXLStmtExecute(s.svc, cached, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
    VXLStmtRelease(cached, error, nullptr, 0, VXL_STRLS_DROP);
    // A quoted name, and a table whose key is not its row id.
    run("create table r (\"Nick\" varchar2(3), k varchar2(2) primary key, b raw(4))");
    run("insert into r values ('abc', 'k1', X'0102')");
    run("alter table r modify (\"Nick\" varchar2(9) not null)");
    run("insert into r values ('abcdefghi', 'k2', null)");
    // The raw bytes come through the change untouched. hex gives an empty text for the null in the
    // second row, so nothing follows the last bar, not even "~".
    EXPECT_EQ(rows("select \"Nick\", k, hex(b) from r order by k"),
              (Rows{"abc|k1|0102", "abcdefghi|k2|"}));
    EXPECT_EQ(exec("insert into r values (null, 'k3', null)"), 1400);
    // Allowing nulls where they were allowed already, and forbidding them where they were
    // forbidden, is accepted, and the rule on name still holds afterwards.
    run("alter table p modify (amount null)");
    run("alter table p modify (name not null)");
    EXPECT_EQ(exec("insert into p (id, name) values (7, null)"), 1400);
}

} // namespace
