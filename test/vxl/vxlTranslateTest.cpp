// The translator: Varenta SQL to engine SQL, its placeholders and the map
// of parse offsets back to the user's text.
#include "vxlDbTestSupport.h"
#include "vxlTranslate.h"

namespace {

VxlTranslation translated(const std::string &sql)
{
    VxlTranslation out;
    EXPECT_EQ(vxlTranslate_statement(nullptr, sql, out), VXL_SUCCESS) << sql;
    return out;
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

TEST(VxlTranslate, RewritesWhatItKnowsAndCopiesTheRest)
{
    struct Case {
        const char *sql;
        const char *engine;
        const char *placeholders;
    } cases[] = {
        // Names not quoted are upper case, as the database keeps them.
        {"select * from t where a = :a and b = :B or c = :a", "SELECT * FROM T WHERE A = ?1 AND B = ?2 OR C = ?1", "a,B"},
        {"insert into t values(:1, :2, :1)", "INSERT INTO T VALUES(?1, ?2, ?1)", "1,2"},
        // A quoted name keeps its case: :"a" is not :a (which is :A).
        {"select :\"a\", :a, :A, :\"a\" from t",
         "SELECT ?1 AS \":\"\"A\"\"\", ?2 AS \":A\", ?2 AS \":A\", ?1 AS \":\"\"A\"\"\" FROM T", "a,a"},
        // Case does not make another name.
        {"select :x, :X from dual", "SELECT ?1 AS \":X\", ?1 AS \":X\" FROM (SELECT 'X' AS DUMMY) DUAL", "x"},
        // Strings, quoted names and comments stay as written.
        {"select ':a', \"sysdate:b\" from t -- :c sysdate\n where x = ':d''s :e' /* :f */",
         "SELECT ':a' AS \"':A'\", \"sysdate:b\" AS \"sysdate:b\" FROM T -- :c sysdate\n WHERE X = ':d''s :e' /* :f */", ""},
        {"select 1 from dual d where 1 = 1", "SELECT 1 AS \"1\" FROM (SELECT 'X' AS DUMMY) D WHERE 1 = 1", ""},
        {"select sysdate, current_date, systimestamp, current_timestamp from dual where 1=1",
         "SELECT (vxl_sysdate()) AS \"SYSDATE\", (vxl_sysdate()) AS \"CURRENT_DATE\", (vxl_systimestamp()) AS "
         "\"SYSTIMESTAMP\", (vxl_systimestamp()) AS \"CURRENT_TIMESTAMP\" FROM (SELECT 'X' AS DUMMY) DUAL WHERE 1=1", ""},
        // A column of that name qualified by its table is a column.
        {"select t.sysdate from t", "SELECT T.SYSDATE AS \"SYSDATE\" FROM T", ""},
        // Select items are named as the database names them; an alias stays.
        {"select distinct a+ b, count( * ), x.\"Mixed\", c d, e as \"E e\", case when a = 1 then 'x' end, "
         "(select max(f) from u) from x",
         "SELECT DISTINCT A+ B AS \"A+B\", COUNT( * ) AS \"COUNT(*)\", X.\"Mixed\" AS \"Mixed\", C D, E AS \"E e\", "
         "CASE WHEN A = 1 THEN 'x' END AS \"CASEWHENA=1THEN'X'END\", "
         "(SELECT MAX(F) AS \"MAX(F)\" FROM U) AS \"(SELECTMAX(F)FROMU)\" FROM X", ""},
        // N'...' and q'<...>' are strings; the empty string is null.
        {"select n'a''b', q'[it's]', Nq'{a'b}', Q'!a!', '' from dual",
         "SELECT 'a''b' AS \"N'A''B'\", 'it''s' AS \"Q'[IT'S]'\", 'a''b' AS \"NQ'{A'B}'\", 'a' AS \"Q'!A!'\", "
         "NULL AS \"''\" FROM (SELECT 'X' AS DUMMY) DUAL", ""},
        {"select a from t order by a fetch first 5 rows only", "SELECT A AS \"A\" FROM T ORDER BY A NULLS LAST  LIMIT 5 ", ""},
        // Nulls sort last, first with DESC, unless the item places them.
        {"select a from t order by a desc, f(b, c) nulls first, 2 asc",
         "SELECT A AS \"A\" FROM T ORDER BY A DESC NULLS FIRST, F(B, C) NULLS FIRST, 2 ASC NULLS LAST", ""},
        {"select a from t offset 10 rows fetch next :n rows only", "SELECT A AS \"A\" FROM T  LIMIT ?1 OFFSET 10 ", "n"},
        {"select a from t offset :o rows fetch next :n rows only", "SELECT A AS \"A\" FROM T  LIMIT ?2 OFFSET ?1 ", "o,n"},
        {"select a from t offset 3 rows", "SELECT A AS \"A\" FROM T  LIMIT -1 OFFSET 3 ", ""},
        {"select a from t fetch first row only", "SELECT A AS \"A\" FROM T  LIMIT 1 ", ""},
        // The engine's own LIMIT ... OFFSET passes through.
        {"select a from t limit 2 offset 1", "SELECT A AS \"A\" FROM T LIMIT 2 OFFSET 1", ""},
        {"select a from t where a = 1 for update of a nowait", "SELECT A AS \"A\" FROM T WHERE A = 1 ", ""},
        {"select a from t minus select b from u", "SELECT A AS \"A\" FROM T EXCEPT SELECT B AS \"B\" FROM U", ""},
        {"select nvl(a, 0) || decode(b, 1, 'one', 'other') x from t",
         "SELECT NVL(A, 0) || DECODE(B, 1, 'one', 'other') X FROM T", ""},
        {"create table t (n number(10,2) not null, s varchar2(40 char) default 'x', d date default sysdate)",
         "CREATE TABLE T (N 'NUMBER(10,2) VXLTEXT' COLLATE vxl_number CHECK (vxl_number(n, 10, 2, 'T.N')) NOT NULL,"
         " S 'VARCHAR2(40 CHAR) VXLTEXT' CHECK (vxl_size(s, 40, 1, 'T.S')) DEFAULT 'x',"
         " D 'DATE VXLTEXT' COLLATE vxl_date CHECK (vxl_time(d, 'T')) DEFAULT (vxl_sysdate()))", ""},
        {"create table t (id number generated always as identity (start with 1) primary key, r raw(16), "
         "constraint u unique (r), b blob, f binary_double, ts timestamp(3) with time zone)",
         "CREATE TABLE T (ID INTEGER  PRIMARY KEY, R 'RAW(16) VXLBLOB' CHECK (vxl_size(r, 16, 2, 'T.R')), "
         "CONSTRAINT U UNIQUE (R), B 'BLOB VXLBLOB', F 'BINARY_DOUBLE VXLREAL', TS 'TIMESTAMP(3) WITH TIME ZONE VXLTEXT' COLLATE vxl_zoned CHECK (vxl_time(ts, 'T')))", ""},
        // Key columns, of the column or of the table, hold no nulls.
        {"create table t (a varchar2(2) primary key, b number(1))",
         "CREATE TABLE T (A 'VARCHAR2(2 BYTE) VXLTEXT' NOT NULL CHECK (vxl_size(a, 2, 0, 'T.A')) PRIMARY KEY, "
         "B 'NUMBER(1,0) VXLTEXT' COLLATE vxl_number CHECK (vxl_number(b, 1, 0, 'T.B')))", ""},
        {"create table t (b number(1), \"c\" raw(1), constraint k primary key (b, \"c\"))",
         "CREATE TABLE T (B 'NUMBER(1,0) VXLTEXT' NOT NULL COLLATE vxl_number CHECK (vxl_number(b, 1, 0, 'T.B')), "
         "\"c\" 'RAW(1) VXLBLOB' NOT NULL CHECK (vxl_size(\"c\", 1, 2, 'T.C')), CONSTRAINT K PRIMARY KEY (B, \"c\"))", ""},
        {"select * from t where d < date '2024-01-02' and t = timestamp '2024-01-02 03:04:05.5'",
         "SELECT * FROM T WHERE D < '2024-01-02 00:00:00' AND T = '2024-01-02 03:04:05.500000000'", ""},
        {"select timestamp '2024-01-02 03:04:05 +02:00' t from t",
         "SELECT '2024-01-02 03:04:05.000000000 +02:00' T FROM T", ""},
        {"select interval '1-2' year to month a, interval '3 04:05:06.7' day(3) to second(1) b,"
         " interval '-90' minute c, localtimestamp d, extract(year from d) e from t",
         "SELECT '+01-02' A, '+03 04:05:06.700000000' B, '-00 01:30:00.000000000' C,"
         " (vxl_localtimestamp()) D, vxl_extract('YEAR', D) E FROM T", ""},
        {"create table if not exists scott.\"Tq\" (\"a\" char(2))",
         "CREATE TABLE IF NOT EXISTS SCOTT.\"Tq\" (\"a\" 'CHAR(2 BYTE) VXLTEXT' COLLATE RTRIM CHECK (vxl_size(\"a\", 2, 0, 'SCOTT.TQ.A')))", ""},
        // ALTER TABLE ADD gives columns their types, each in a statement.
        {"alter table t add (a number(2), b char(1))",
         "ALTER TABLE \"T\" ADD COLUMN A 'NUMBER(2,0) VXLTEXT' COLLATE vxl_number CHECK (vxl_number(a, 2, 0, 'T.A'))", ""},
        {"alter table t add column c raw(2)",
         "ALTER TABLE \"T\" ADD COLUMN C 'RAW(2) VXLBLOB' CHECK (vxl_size(c, 2, 2, 'T.C'))", ""},
        {"alter table t drop column c", "ALTER TABLE T DROP COLUMN C", ""},
        // Numbers beyond a real's 15 digits go as their text.
        {"select 1.5, 1234567890123456, 0.12345678901234500 from t where a = 123456789.0123456789",
         "SELECT 1.5 AS \"1.5\", '1234567890123456' AS \"1234567890123456\", 0.12345678901234500 AS "
         "\"0.12345678901234500\" FROM T WHERE A = '123456789.0123456789'", ""},
        // An engine type is left to the engine.
        {"create table t (a text, b)", "CREATE TABLE T (A TEXT, B)", ""},
        {"create table t as select * from u", "CREATE TABLE T AS SELECT * FROM U", ""},
    };
    for (const Case &c : cases) {
        VxlTranslation out = translated(c.sql);
        EXPECT_EQ(out.engineSql, c.engine) << c.sql;
        EXPECT_EQ(joined(out.placeholders), c.placeholders) << c.sql;
    }
}

TEST(VxlTranslate, MapsEngineOffsetsBackToTheUsersText)
{
    std::string sql = "select :first, sysdate, x from dual where y = :second";
    VxlTranslation out = translated(sql);
    auto at = [](const std::string &text, const char *part) { return text.find(part); };
    // Verbatim text maps byte for byte, a rewritten piece to what it replaced.
    EXPECT_EQ(out.userOffset(at(out.engineSql, "X AS")), at(sql, "x from"));
    EXPECT_EQ(out.userOffset(at(out.engineSql, "WHERE Y")), at(sql, "where y"));
    EXPECT_EQ(out.userOffset(at(out.engineSql, "?2")), at(sql, ":second"));
    EXPECT_EQ(out.userOffset(at(out.engineSql, "vxl_sysdate") ), at(sql, "sysdate"));
    EXPECT_EQ(out.userOffset(at(out.engineSql, "'X' AS")), at(sql, "dual"));
    EXPECT_EQ(out.userOffset(0), 0u);
}

TEST(VxlTranslate, RefusesTypesAndLiteralsItCannotHold)
{
    struct Case {
        const char *sql;
        size_t offset;
    } cases[] = {
        {"create table t (a number(39))", 18},
        {"create table t (a varchar2)", 18},
        {"create table t (a varchar2(32768))", 18},
        {"create table t (a number, b timestamp(10))", 28},
        {"create table t (a raw)", 18},
        {"select date '2024-02-30' from dual", 12},
        {"select 1 from t where t < timestamp '2024-01-01 25:00:00'", 36},
        {"select 1 from t where a = q'[x]", 26},
        {"select 1 from t where a = nq'<x>]'", 26},
    };
    VXLEnv *env = nullptr;
    ASSERT_EQ(VXLEnvNlsCreate(&env, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                              VXL_CHARSET_UTF8, VXL_CHARSET_UTF8),
              VXL_SUCCESS);
    VXLError *error = nullptr;
    ASSERT_EQ(VXLHandleAlloc(env, reinterpret_cast<void **>(&error), VXL_HTYPE_ERROR, 0, nullptr),
              VXL_SUCCESS);
    for (const Case &c : cases) {
        VxlTranslation out;
        EXPECT_EQ(vxlTranslate_statement(error, c.sql, out), VXL_ERROR) << c.sql;
        bool quote = std::string(c.sql).find("q'") != std::string::npos;
        EXPECT_EQ(vxlTestError(error).code, c.sql[0] == 'c' ? 902 : quote ? 1756 : 1861) << c.sql;
        uint16_t offset = 0;
        VXLAttrGet(error, VXL_HTYPE_ERROR, &offset, nullptr, VXL_ATTR_PARSE_ERROR_OFFSET, error);
        EXPECT_EQ(offset, c.offset) << c.sql;
    }
    VXLHandleFree(env, VXL_HTYPE_ENV);
}

// Every prefix of a statement (an unfinished string, comment, clause or
// column list), and the statement with a stray sign at any place,
// translates or fails cleanly, and every engine byte maps into the user's
// text.
TEST(VxlTranslate, EveryPrefixTranslatesSafely)
{
    const std::string statements[] = {
        "create table t (id number generated always as identity (start with 1) primary key, "
        "s varchar2(4 char) default 'a''b' not null, d date default sysdate, "
        "ts timestamp(3) with time zone, constraint c check (id > 0))",
        "select :a, 'x:y', \"q\"\"n\", /* c */ nvl(x, :b) -- e\n from dual d where d = "
        "date '2024-01-02' offset :o rows fetch next 5 rows only for update of x wait 3",
        "select timestamp '2024-01-02 03:04:05.123' from t minus select current_timestamp from dual",
    };
    std::vector<std::string> texts;
    for (const std::string &sql : statements) {
        for (size_t length = 0; length <= sql.size(); length++) {
            texts.push_back(sql.substr(0, length));
            // The same with a sign that opens or closes something there.
            for (char c : {'(', ')', '\'', ',', ':'})
                texts.push_back(sql.substr(0, length) + c + sql.substr(length));
        }
    }
    for (const std::string &text : texts) {
        VxlTranslation out;
        if (vxlTranslate_statement(nullptr, text, out) != VXL_SUCCESS)
            continue;
        for (size_t at = 0; at <= out.engineSql.size(); at++)
            ASSERT_LE(out.userOffset(at), text.size()) << text;
    }
}

// Translated statements on a session: an engine error's offset maps back
// to the user's text, and a placeholder inside a string is only text.
class VxlTranslateOnSession : public VxlDbTest {
protected:
    int32_t run(VXLSvcCtx *svc, const std::string &user, VxlRows *rows = nullptr)
    {
        VxlTranslation out;
        if (vxlTranslate_statement(error, user, out) != VXL_SUCCESS)
            return lastCode();
        translation = out;
        return sql(svc, out.engineSql, rows);
    }
    size_t offset()
    {
        vxlTranslate_mapErrorOffset(error, translation);
        uint16_t value = 0;
        VXLAttrGet(error, VXL_HTYPE_ERROR, &value, nullptr, VXL_ATTR_PARSE_ERROR_OFFSET, error);
        return value;
    }
    VxlTranslation translation;
};

TEST_F(VxlTranslateOnSession, RunsAndMapsFailuresBack)
{
    VxlTestSession s = connectAs("scott", "tiger");
    ASSERT_EQ(run(s.svc, "create table t (id number(5) primary key, s varchar2(3), d date default sysdate)"), 0)
        << vxlTestError(error).message;
    ASSERT_EQ(run(s.svc, "insert into t (id, s) values (1, ':id')"), 0) << vxlTestError(error).message;
    EXPECT_TRUE(translation.placeholders.empty());
    VxlRows rows;
    ASSERT_EQ(run(s.svc, "select s, length(d) from t where id = 1 for update", &rows), 0)
        << vxlTestError(error).message;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], ":id");
    EXPECT_EQ(rows[0][1], "19");
    EXPECT_EQ(value(s.svc, translated("select 'a' || dummy from dual").engineSql), "aX");
    // The unknown column stands after text the translator rewrote.
    std::string bad = "select sysdate, missing from dual";
    EXPECT_EQ(run(s.svc, bad), 904);
    EXPECT_EQ(offset(), bad.find("missing"));
    bad = "select systimestamp from dual where = 1";
    EXPECT_EQ(run(s.svc, bad), 936);
    EXPECT_EQ(offset(), bad.find("= 1"));
    // The declared type's checks, with their numbers.
    EXPECT_EQ(run(s.svc, "insert into t (id, s) values (2, 'abcd')"), 12899);
    EXPECT_EQ(vxlTestError(error).message,
              "ZKV-12899: value too large for column T.S (actual: 4, maximum: 3)");
    EXPECT_EQ(run(s.svc, "insert into t (id) values (123456)"), 1438);
    EXPECT_EQ(run(s.svc, "insert into t (id) values ('abc')"), 1722);
    // An identity key numbers its rows; an identity that is no number is refused.
    ASSERT_EQ(run(s.svc, "create table g (id number generated by default on null as identity primary key, v varchar2(5))"), 0)
        << vxlTestError(error).message;
    ASSERT_EQ(run(s.svc, "insert into g (v) values ('a')"), 0) << vxlTestError(error).message;
    ASSERT_EQ(run(s.svc, "insert into g (v) values ('b')"), 0);
    EXPECT_EQ(value(s.svc, "select group_concat(id || v) from g"), "1a,2b");
    EXPECT_NE(run(s.svc, "create table h (id varchar2(5) generated always as identity, v number)"), 0);
    EXPECT_EQ(run(s.svc, "select id from t offset 0 rows fetch first 1 row only", &rows), 0);
    EXPECT_EQ(rows.size(), 1u);
    end(s);
}

} // namespace
