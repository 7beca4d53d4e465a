// Procedural blocks: the language (declarations, control flow, SQL in
// blocks, handlers), binds in and out of every scalar type, compile errors
// with their offsets, output lines, and blocks stopped by a break or a
// time limit.
#include "vxlNumber.h"
#include "vxlStmtTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A text bind of up to 200 bytes, in or out.
struct TextBind {
    // The text is not terminated: length alone says how many bytes count, and an indicator of -1
    // makes the value null whatever the other two hold.
    char data[200] = {};
    int16_t indicator = 0;
    uint32_t length = 0;

    // The text may have at most the 200 bytes of data. Setting the indicator back to 0 turns a
    // bind that was null into a value again.
    void set(const std::string &text)
    {
        std::memcpy(data, text.data(), text.size());
        length = static_cast<uint32_t>(text.size());
        indicator = 0;
    }
    std::string get() const { return indicator == -1 ? "<null>" : std::string(data, length); }
};

// Adds bind helpers and a one-call runner to the statement fixture. The cursor and array fixtures
// further down derive from this one and use the same helpers.
class VxlBlockTest : public VxlStmtTest {
protected:
    // The bind refers to the fields of b instead of copying them, so b has to stay in place until
    // the last execute of stmt. A failed ASSERT here ends this helper but not the test that called
    // it.
    void bindText(VXLStmt *stmt, const char *name, TextBind &b)
    {
        VXLBind *bind = nullptr;
        ASSERT_EQ(VXLBindByName2(stmt, &bind, error, name, static_cast<int32_t>(std::strlen(name)),
                                 b.data, sizeof b.data,
                                 VXL_TYPE_VARCHAR, &b.indicator, &b.length, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    // Takes one value or the first element of an array: size is the size of one element, and an
    // execute with several iterations steps through value by it. The memory is read again at each
    // execute, which lets a test change a variable and run the statement again without a new bind.
    // The length may be left out for types of a fixed size.
    void bindValue(VXLStmt *stmt, const char *name, void *value, int64_t size, uint16_t type,
                   int16_t *indicator, uint32_t *length = nullptr)
    {
        VXLBind *bind = nullptr;
        ASSERT_EQ(VXLBindByName2(stmt, &bind, error, name, static_cast<int32_t>(std::strlen(name)),
                                 value, size, type, indicator, length, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    // Runs a block whose result is bound as :r (text); the result, or
    // "error N" when the execute failed.
    std::string result(const std::string &block)
    {
        // The indicator starts as null, so a block that succeeds without assigning :r, or has no
        // :r, gives "<null>". The bind is made only when the text has the placeholder. Error codes
        // come back without the sign that sqlcode shows inside a block: raising -20001 gives
        // "error 20001".
        VXLStmt *stmt = prepare(block);
        TextBind r;
        r.indicator = -1;
        if (block.find(":r") != std::string::npos)
            bindText(stmt, ":r", r);
        int32_t code = execute(stmt);
        VXLStmtRelease(stmt, error, nullptr, 0, 0);
        return code == 0 ? r.get() : "error " + std::to_string(code);
    }

};

TEST_F(VxlBlockTest, TheLanguageRunsDeclarationsControlFlowAndSql)
{
    run("create table emp(id integer primary key, name varchar2(20), sal number(8,2))");
    run("insert into emp values (1, 'ann', 100), (2, 'bob', 250), (3, 'cy', 50)");
    // The last block of the table below rolls back. Without this commit that rollback would take
    // the three rows along, and the count at the end would not be 3.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    // The blocks run in order on one table and see each other's changes: ann's salary is 101 after
    // the update with RETURNING. Some traces: the WHILE loop goes 1, 3, 9, 27, 81, 243 and stops
    // at the first value not below 100. The explicit cursor appends 1, 2 and 3, then its row count
    // 3, for ">1233". An open cursor's %isopen reads as 1, hence "bob1".
    struct Case {
        const char *block;
        const char *expected;
    } cases[] = {
        {"begin :r := 'x' || 'y'; end;", "xy"},
        {"declare x number := 2; begin x := x * 21; :r := x; end;", "42"},
        {"declare c constant varchar2(5) := 'ab'; v varchar2(10); begin v := upper(c) || length(c); :r := v; end;", "AB2"},
        {"declare n integer := 5; begin if n < 3 then :r := 'small'; elsif n < 10 then :r := 'mid'; else :r := 'big'; end if; end;", "mid"},
        {"declare i integer := 0; begin loop i := i + 1; exit when i >= 7; end loop; :r := i; end;", "7"},
        {"declare i integer := 1; begin while i < 100 loop i := i * 3; end loop; :r := i; end;", "243"},
        {"declare t integer := 0; begin for i in 1..4 loop t := t + i; end loop; :r := t; end;", "10"},
        {"declare s varchar2(10) := '>'; begin for i in reverse 1..3 loop s := s || i; end loop; :r := s; end;", ">321"},
        {"declare s varchar2(10) := '>'; begin for i in 1..5 loop continue when mod(i, 2) = 0; s := s || i; end loop; :r := s; end;", ">135"},
        {"declare s varchar2(60) := '>'; begin for e in (select name, sal from emp order by id) loop s := s || e.name || '=' || e.sal || ';'; end loop; :r := s; end;", ">ann=100;bob=250;cy=50;"},
        {"declare n varchar2(20); begin select name into n from emp where sal > 200; :r := n; end;", "bob"},
        {"declare a number; b number; begin select min(sal), max(sal) into a, b from emp; :r := a || '-' || b; end;", "50-250"},
        {"declare v emp.name%type; begin select name into v from emp where id = 3; :r := v; end;", "cy"},
        {"declare x integer := 1; begin declare x integer := 2; begin :r := x; end; end;", "2"},
        {"declare n integer := 2; begin :r := case when n = 2 then 'two' else 'other' end; end;", "two"},
        {"declare v varchar2(5); begin :r := nvl(v, 'none'); end;", "none"},
        {"begin null; :r := 'done'; end;", "done"},
        {"declare n integer; begin update emp set sal = sal + 1 where id = 1 returning sal into n; :r := n; end;", "101"},
        {"declare cursor c is select id from emp order by id; v integer; s varchar2(20) := '>'; begin open c;"
         " loop fetch c into v; exit when c%notfound; s := s || v; end loop; :r := s || c%rowcount; close c; end;", ">1233"},
        {"declare c sys_refcursor; n varchar2(10); begin open c for select name from emp where id = 2;"
         " fetch c into n; :r := n || c%isopen; close c; end;", "bob1"},
        {"begin update emp set sal = sal where sal > 60; :r := sql%rowcount; end;", "2"},
        {"declare c sys_refcursor; v integer; begin fetch c into v; end;", "error 1001"},
        {"declare n integer; begin insert into emp values (4, 'dee', 10); select count(*) into n from emp; :r := n; rollback; end;", "4"},
    };
    // Comparing "error N" as text lets one table hold both results and expected failures, such as
    // 1001 for a fetch from a cursor that was not opened.
    for (const Case &c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.block << ": " << vxlTestError(error).message;
    // The rollback in the last block undid its insert.
    EXPECT_EQ(value(s.svc, "select count(*) from emp"), "3");
}

// Every scalar type the statement interface binds goes in and comes back
// out unchanged through a block; an IN OUT bind is read, then written.
TEST_F(VxlBlockTest, BindsOfEveryScalarTypeGoInAndOut)
{
    // One statement serves all types: both placeholders are bound anew for each case, so the block
    // has to take the types of the current binds and not those of its first run.
    VXLStmt *stmt = prepare("begin :o := :i; end;");
    auto roundTrip = [&](uint16_t type, const void *in, int64_t size, void *out, uint32_t *outLength) {
        // The input is copied because a bind takes a pointer to writable memory. Copy, indicators
        // and input length live only as long as this call, so the execute has to happen in here,
        // and the next call binds both names again before it runs.
        std::vector<char> input(static_cast<size_t>(size));
        std::memcpy(input.data(), in, static_cast<size_t>(size));
        // The output indicator starts as null, so finding 0 after the execute shows that the block
        // wrote it.
        int16_t inIndicator = 0, outIndicator = -1;
        uint32_t inLength = static_cast<uint32_t>(size);
        bindValue(stmt, ":i", input.data(), size, type, &inIndicator, &inLength);
        bindValue(stmt, ":o", out, size, type, &outIndicator, outLength);
        EXPECT_EQ(execute(stmt), 0) << type << ": " << vxlTestError(error).message;
        EXPECT_EQ(outIndicator, 0) << type;
    };
    struct Case {
        uint16_t type;
        int64_t size;
        std::vector<uint8_t> bytes;
    };
    int64_t big = -1234567890123LL;
    // The largest unsigned 64-bit value does not fit a signed one, so a round trip through a
    // signed integer would show.
    uint64_t ubig = 18446744073709551615ULL;
    int16_t small = -7;
    float f = 1.5f;
    double d = -2.25e10;
    int32_t yes = 1;
    auto bytesOf = [](const void *p, size_t n) {
        auto *b = static_cast<const uint8_t *>(p);
        return std::vector<uint8_t>(b, b + n);
    };
    VXLNumber number;
    VxlDecimal decimal;
    const char *digits = "12345678901234567890.123456789";
    // Thirty characters with digits on both sides of the point, more than a double can hold, so
    // that a detour through floating point would change the encoded bytes.
    vxlDecimal_parse(digits, std::strlen(digits), &decimal);
    vxlDecimal_encode(&decimal, number.bytes);
    // Sizes count bytes, not characters: in UTF-8 the é takes two, so five bytes cover "héll". The
    // RAW case has a zero byte first and bytes that are no valid text after it, which must not end
    // or alter the value. INTEGER appears with eight and with two bytes, since one type code
    // serves several widths.
    Case cases[] = {
        {VXL_TYPE_VARCHAR, 5, bytesOf("héllo", 5)},
        {VXL_TYPE_RAW, 4, {0, 1, 0xfe, 0xff}},
        {VXL_TYPE_INTEGER, 8, bytesOf(&big, 8)},
        {VXL_TYPE_INTEGER, 2, bytesOf(&small, 2)},
        {VXL_TYPE_UNSIGNED, 8, bytesOf(&ubig, 8)},
        {VXL_TYPE_FLOAT, 4, bytesOf(&f, 4)},
        {VXL_TYPE_DOUBLE, 8, bytesOf(&d, 8)},
        {VXL_TYPE_DB_FLOAT, 4, bytesOf(&f, 4)},
        {VXL_TYPE_DB_DOUBLE, 8, bytesOf(&d, 8)},
        {VXL_TYPE_NUMBER, VXL_NUMBER_SIZE, bytesOf(number.bytes, VXL_NUMBER_SIZE)},
        {VXL_TYPE_BOOLEAN, 4, bytesOf(&yes, 4)},
    };
    for (const Case &c : cases) {
        // The filler differs from the expected bytes, so output that was not written cannot pass
        // as a match.
        std::vector<uint8_t> out(static_cast<size_t>(c.size), 0xAA);
        uint32_t outLength = static_cast<uint32_t>(c.size);
        roundTrip(c.type, c.bytes.data(), c.size, out.data(), &outLength);
        // Byte 0 of an encoded number is taken as the count of the bytes that follow it, so that
        // count plus one is compared. The rest of the fixed-size buffer is left out, as it is no
        // part of the value.
        size_t compared = c.type == VXL_TYPE_NUMBER ? c.bytes[0] + 1u : c.bytes.size();
        // Text and raw values vary in length, so theirs is checked; for the other types the length
        // says nothing that the size does not.
        if (c.type == VXL_TYPE_VARCHAR || c.type == VXL_TYPE_RAW) {
            EXPECT_EQ(outLength, c.size) << c.type;
        }
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(compared)),
                  std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + static_cast<long>(compared)))
            << c.type;
    }
    VXLStmtRelease(stmt, error, nullptr, 0, 0);

    // IN OUT: read, then written; a null stays null through arithmetic.
    stmt = prepare("begin :x := :x * 2 + 1; end;");
    // The first run reads 20 and writes 20 * 2 + 1 = 41 into the same variable.
    int64_t x = 20;
    int16_t indicator = 0;
    bindValue(stmt, ":x", &x, 8, VXL_TYPE_INTEGER, &indicator);
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    EXPECT_EQ(x, 41);
    // Just the indicator changes, with no new bind. The 41 still in x is ignored, null * 2 + 1 is
    // null, and the null is reported back through the same indicator.
    indicator = -1;
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    EXPECT_EQ(indicator, -1);
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
}

TEST_F(VxlBlockTest, DmlInBlocksUsesBindsAndRepeatsPerIteration)
{
    run("create table t(id integer, name varchar2(10))");
    // The block runs once per iteration with the next element of each bind. It counts the rows
    // after its own insert, so the counts show whether an iteration sees what the one before it
    // did.
    VXLStmt *stmt = prepare("declare n integer; begin insert into t values (:id, upper(:name));"
                            " select count(*) into n from t; :n := n; end;");
    int64_t ids[2] = {1, 2};
    int16_t idIndicators[2] = {0, 0};
    TextBind names[2];
    names[0].set("ann");
    names[1].set("bob");
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByName2(stmt, &bind, error, ":id", 3, ids, 8, VXL_TYPE_INTEGER, idIndicators,
                             nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // Elements of a bind follow each other at valueSize bytes: a record of
    // 200 bytes per name, with indicators and lengths in arrays of their own.
    char nameData[2][200] = {};
    int16_t nameIndicators[2] = {0, 0};
    uint32_t nameLengths[2] = {3, 3};
    std::memcpy(nameData[0], "ann", 3);
    std::memcpy(nameData[1], "bob", 3);
    ASSERT_EQ(VXLBindByName2(stmt, &bind, error, ":name", 5, nameData, 200, VXL_TYPE_VARCHAR,
                             nameIndicators, nameLengths, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // Iteration i writes element i: the first finds one row, the second two. Indicators that start
    // as null make a missing write visible.
    int64_t counts[2] = {0, 0};
    int16_t countIndicators[2] = {-1, -1};
    ASSERT_EQ(VXLBindByName2(stmt, &bind, error, ":n", 2, counts, 8, VXL_TYPE_INTEGER,
                             countIndicators, nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // The 2 is the number of iterations, so each bound array needs at least two elements.
    ASSERT_EQ(execute(stmt, 2), 0) << vxlTestError(error).message;
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(value(s.svc, "select group_concat(name, ',') from t"), "ANN,BOB");
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
}

TEST_F(VxlBlockTest, HandlersTakeTheirConditionsAndOthersPropagate)
{
    run("create table t(id integer primary key)");
    run("insert into t values (1), (2)");
    // In the nested case the inner handler sets :r and its bare RAISE passes on the condition it
    // is handling, so the outer handler still knows it as no_data_found and appends to 'inner'. A
    // declared exception is matched by its own name, past a handler for another condition, and
    // ends as 6510 when nothing takes it. The number -19999 is refused with 21000, while -20001 is
    // accepted.
    struct Case {
        const char *block;
        const char *expected;
    } cases[] = {
        {"declare n integer; begin select id into n from t where id = 9; exception when no_data_found then :r := 'none'; end;", "none"},
        {"declare n integer; begin select id into n from t where id = 9; end;", "error 1403"},
        {"declare n integer; begin select id into n from t; exception when too_many_rows then :r := 'many'; end;", "many"},
        {"begin insert into t values (1); exception when dup_val_on_index then :r := 'dup'; end;", "dup"},
        {"declare v varchar2(3); begin v := 'abcd'; exception when value_error then :r := 'long'; end;", "long"},
        {"declare n number; begin n := 'abc'; exception when value_error then :r := 'nan'; end;", "nan"},
        {"begin raise_application_error(-20001, 'bad thing'); exception when others then :r := sqlcode || ' ' || sqlerrm; end;", "-20001 ZKV-20001: bad thing"},
        {"declare e exception; begin raise e; exception when no_data_found then :r := 'wrong'; when e then :r := 'mine'; end;", "mine"},
        {"declare e exception; begin raise e; end;", "error 6510"},
        {"begin begin raise no_data_found; exception when others then :r := 'inner'; raise; end; exception when no_data_found then :r := :r || '+outer'; end;", "inner+outer"},
        {"begin raise_application_error(-19999, 'x'); end;", "error 21000"},
        {"begin :r := 'set'; raise too_many_rows; end;", "error 1422"},
        {"begin no_such_procedure(1); end;", "error 6576"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.block;

    // An error that leaves the block reaches the caller as the positive code, with the text behind
    // the same prefix that sqlerrm shows inside a handler.
    VXLStmt *stmt = prepare("begin raise_application_error(-20001, 'the text'); end;");
    EXPECT_EQ(execute(stmt), 20001);
    EXPECT_EQ(vxlTestError(error).message, "ZKV-20001: the text");
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
}

// A block that fails undoes what it changed and nothing the caller did:
// inside the caller's transaction, in one the block began, and after a
// COMMIT of its own.
TEST_F(VxlBlockTest, AFailedBlockUndoesOnlyItsOwnChanges)
{
    run("create table t(n integer)");
    // Leaves no transaction open, so the next block has to begin one itself, and its failure has
    // to undo the insert of 1 there.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(result("begin insert into t values (1); raise no_data_found; end;"), "error 1403");
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "0");
    run("insert into t values (2)"); // the caller's, pending
    EXPECT_EQ(result("begin insert into t values (3); raise_application_error(-20002, 'no'); end;"),
              "error 20002");
    // The block's COMMIT makes permanent what is pending in the session, so the caller's 2 is kept
    // along with the 4. The failure that follows can undo no further back than that commit and
    // takes only the 5.
    EXPECT_EQ(result("begin insert into t values (4); commit; insert into t values (5);"
                     " raise too_many_rows; end;"),
              "error 1422");
    EXPECT_EQ(result("begin insert into t values (6); exception when others then null; end;"
                     " "), "<null>"); // a handled error keeps the block's changes
    // The 6 survived its block because the error was handled or did not occur, but it is still
    // uncommitted, so this rollback removes it. Left are 2 and 4, the rows that the block's own
    // commit covered.
    ASSERT_EQ(VXLTransRollback(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(s.svc, "select group_concat(n) from (select n from t order by n)"), "2,4");
}

// A block that is no valid block fails at its first execute with the
// line, the column and the byte offset of the fault.
TEST_F(VxlBlockTest, CompileErrorsGiveTheirOffset)
{
    // Offsets count bytes from 0, and a line break is one of them: in the second block x follows
    // "begin", the break and two spaces, at 5 + 1 + 2 = 8. The offset marks the token at which the
    // text stops making sense, not the place where something was left out: a missing semicolon is
    // reported at the "end" after it (14), a missing END IF at the semicolon after "end" (29).
    struct Case {
        const char *block;
        uint16_t offset;
    } cases[] = {
        {"begin :r := 1 end;", 14},
        {"begin\n  x := 1;\nend;", 8},
        {"declare n integer; begin n := ; end;", 30},
        {"declare n frob(3); begin null; end;", 10},
        {"begin if 1 = 1 then null; end;", 29},
        {"begin end;", 6},
        {"begin select 1 from dual; end;", 6},
        {"declare c constant integer := 1; begin c := 2; end;", 39},
    };
    for (const Case &c : cases) {
        VXLStmt *stmt = prepare(c.block);
        TextBind r;
        if (std::strstr(c.block, ":r"))
            bindText(stmt, ":r", r);
        // The prepare takes the faulty text without complaint; the compile error 6550 comes from
        // the execute. The offset is then read from the statement, so it has to be fetched before
        // the release.
        EXPECT_EQ(execute(stmt), 6550) << c.block;
        uint16_t offset = 0;
        VXLAttrGet(stmt, VXL_HTYPE_STMT, &offset, nullptr, VXL_ATTR_PARSE_ERROR_OFFSET, error);
        EXPECT_EQ(offset, c.offset) << c.block;
        VXLStmtRelease(stmt, error, nullptr, 0, 0);
    }
    // Nesting beyond reason is refused, not run into the end of the stack.
    std::string deep;
    // With 5000 levels, a parser that calls itself for each level has to count its depth and give
    // up with an ordinary compile error.
    for (int i = 0; i < 5000; i++)
        deep += "begin ";
    deep += "null;";
    for (int i = 0; i < 5000; i++)
        deep += " end;";
    EXPECT_EQ(result(deep), "error 6550");
    VXLStmt *stmt = prepare("begin\n  x := 1;\nend;");
    execute(stmt);
    EXPECT_EQ(vxlTestError(error).message,
              "ZKV-06550: line 2, column 3: identifier X must be declared");
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
}

// The tree is made once per cache entry; a failed run writes no out bind.
TEST_F(VxlBlockTest, TheTreeIsKeptAndAFailedRunWritesNoBind)
{
    // The assignment comes before the raise on purpose: the first run has a new value for :r in
    // hand at the moment it fails.
    VXLStmt *stmt = prepare("begin :r := 'changed'; if :fail = 1 then raise no_data_found; end if; end;");
    TextBind r;
    r.set("kept");
    bindText(stmt, ":r", r);
    int64_t fail = 1;
    int16_t indicator = 0;
    bindValue(stmt, ":fail", &fail, 8, VXL_TYPE_INTEGER, &indicator);
    EXPECT_EQ(execute(stmt), 1403);
    // Output binds are handed back only when the whole block succeeds, so the caller's buffer
    // still has its old text.
    EXPECT_EQ(r.get(), "kept");
    // The address is taken after the failed run, and the same address after the second one shows
    // that a failure does not throw the compiled tree away and that a new value in a bind does not
    // cause a new compile.
    const void *tree = stmt->entry->block.get();
    fail = 0;
    EXPECT_EQ(execute(stmt), 0);
    EXPECT_EQ(r.get(), "changed");
    EXPECT_EQ(stmt->entry->block.get(), tree);
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
}

TEST_F(VxlBlockTest, OutputLinesAreReadBackByALaterBlock)
{
    // Lines written before the output is enabled are lost, which the first read below confirms by
    // returning 'one'.
    EXPECT_EQ(result("begin vxl_output.put_line('dropped'); :r := 'x'; end;"), "x");
    // The two calls of put build up one line that new_line ends, so the buffer holds two lines,
    // "one" and "two".
    run("begin vxl_output.enable; vxl_output.put_line('one'); vxl_output.put('t');"
        " vxl_output.put('wo'); vxl_output.new_line; end;");
    // Reading takes a line out of the buffer, so the same block gives the next line at each run.
    // The status is 0 with a line and 1 when none is left; the line is then null, which nvl turns
    // into "-".
    std::string read = "declare l varchar2(100); s integer; begin vxl_output.get_line(l, s);"
                       " :r := s || ':' || nvl(l, '-'); end;";
    EXPECT_EQ(result(read), "0:one");
    EXPECT_EQ(result(read), "0:two");
    EXPECT_EQ(result(read), "1:-");
    // The buffer has a limit.
    EXPECT_EQ(result("begin vxl_output.enable(2000); for i in 1..100 loop vxl_output.put_line('" +
                     std::string(100, 'x') + "'); end loop; end;"),
              "error 20000");
}

// A sleeping block stops with a break from another thread (1013) and with
// the call's time limit (3136); the session goes on either way.
TEST_F(VxlBlockTest, ASleepingBlockStopsWithABreakAndATimeLimit)
{
    auto start = std::chrono::steady_clock::now();
    // The breaking thread gets an error handle of its own, because the main thread uses the
    // fixture's during the execute that is being interrupted.
    VXLError *breakError = alloc<VXLError>(VXL_HTYPE_ERROR);
    std::thread breaker([&] {
        // The delay gives the main thread time to get into the sleep, so that the break meets a
        // running call.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        VXLBreak(s.svc, breakError);
    });
    // The handler for others is there to show that a break is not an exception a block can take:
    // the result is error 1013, not 'caught'.
    EXPECT_EQ(result("begin vxl_util.sleep(10); exception when others then :r := 'caught'; end;"),
              "error 1013");
    // The thread uses local variables of this test by reference, so it has to end before they do,
    // and a thread object that is still joinable when destroyed ends the program.
    breaker.join();
    // Half of the ten seconds the block wanted to sleep: staying below it proves that the sleep
    // was cut short and did not just end.
    EXPECT_LT(vxlElapsedMs(start), 5000);
    EXPECT_EQ(result("begin :r := 'after'; end;"), "after");

    // The limit stays set for the rest of the test, so the blocks below all run under it.
    uint32_t timeout = 150;
    ASSERT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, &timeout, 0, VXL_ATTR_CALL_TIMEOUT, error),
              VXL_SUCCESS);
    start = std::chrono::steady_clock::now();
    // No single sleep comes near the limit, so what has to be measured is the whole call, not one
    // step of it.
    EXPECT_EQ(result("begin loop vxl_util.sleep(0.01); end loop; end;"), "error 3136");
    EXPECT_LT(vxlElapsedMs(start), 5000);
    // A loop without SQL or sleep has no natural point to wait at, so the block's own execution
    // has to look at the limit as well.
    EXPECT_EQ(result("begin loop null; end loop; end;"), "error 3136");
    // Still under the same limit, this shows that the time starts again with each call and that an
    // expired one leaves nothing behind.
    EXPECT_EQ(result("begin vxl_util.sleep(0.01); :r := 'awake'; end;"), "awake");
}

} // namespace

namespace {

class VxlBlockCursorTest : public VxlBlockTest {
protected:
    // The rows of an open query, its first column as text.
    std::string rows(VXLStmt *query)
    {
        // The define points to these local buffers, so it is made anew for each query handed in,
        // and the query is read to its end before they go out of scope. The indicator is not
        // looked at, so this suits queries without nulls.
        char text[64];
        int16_t indicator = 0;
        uint32_t length = 0;
        VXLDefine *define = nullptr;
        EXPECT_EQ(VXLDefineByPos2(query, &define, error, 1, text, sizeof text, VXL_TYPE_VARCHAR,
                                  &indicator, &length, nullptr, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        std::string all;
        int result;
        // Fetches row by row into the same buffer and puts a comma after each value, the last one
        // too: "2,3,4,". Whatever is not success ends the loop, and the check after it tells the
        // end of the rows from an error.
        while ((result = VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0)) == VXL_SUCCESS)
            all += std::string(text, length) + ",";
        EXPECT_EQ(result, VXL_NO_DATA) << vxlTestError(error).message;
        return all;
    }
};

TEST_F(VxlBlockCursorTest, ABlockOpensTwoCursorsForItsCaller)
{
    run("create table t(n integer)");
    run("insert into t values (1), (2), (3), (4)");
    // The first query uses a variable of the block, the second a bind. Both values have to be
    // taken at the OPEN, because the rows are read after the block has ended: low = 2 gives 2, 3,
    // 4, and limit = 3 gives 2 and 1 in falling order, times ten.
    VXLStmt *stmt = prepare("declare low integer := 2; begin"
                            " open :a for select n from t where n >= low order by n;"
                            " open :b for select n * 10 from t where n < :limit order by n desc; end;");
    // The caller allocates plain statement handles without preparing them; the block's OPEN turns
    // them into queries that can be fetched from.
    VXLStmt *cursors[2] = {alloc<VXLStmt>(VXL_HTYPE_STMT), alloc<VXLStmt>(VXL_HTYPE_STMT)};
    int16_t indicators[2] = {0, 0};
    int64_t limit = 3;
    int16_t limitIndicator = 0;
    // For a cursor the bound value is the handle itself, so what is passed is the address of the
    // pointer and the size of a pointer.
    bindValue(stmt, ":a", &cursors[0], sizeof(VXLStmt *), VXL_TYPE_CURSOR, &indicators[0]);
    bindValue(stmt, ":b", &cursors[1], sizeof(VXLStmt *), VXL_TYPE_CURSOR, &indicators[1]);
    bindValue(stmt, ":limit", &limit, 8, VXL_TYPE_INTEGER, &limitIndicator);
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    uint16_t type = 0;
    // The type is known although the caller did not prepare this handle: the block's OPEN supplied
    // it.
    ASSERT_EQ(VXLAttrGet(cursors[0], VXL_HTYPE_STMT, &type, nullptr, VXL_ATTR_STMT_TYPE, error),
              VXL_SUCCESS);
    EXPECT_EQ(type, VXL_STMT_SELECT);
    EXPECT_EQ(rows(cursors[0]), "2,3,4,");
    EXPECT_EQ(rows(cursors[1]), "20,10,");
    // Opened again into the same handles by a second execute.
    limit = 2;
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    EXPECT_EQ(rows(cursors[1]), "10,");
    // The block goes first and the cursors after it. They are the caller's handles, so releasing
    // the statement that opened them does not free them.
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
    for (VXLStmt *cursor : cursors)
        EXPECT_EQ(VXLHandleFree(cursor, VXL_HTYPE_STMT), VXL_SUCCESS);
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "4"); // the session goes on

    // A placeholder that is no cursor cannot be opened, nor a prepared statement.
    EXPECT_EQ(result("begin open :r for select 1 from dual; end;"), "error 21850");
    // A handle that already has a statement of its own is refused as well, even though it is bound
    // with the cursor type.
    VXLStmt *prepared = prepare("select 1 from dual");
    stmt = prepare("begin open :a for select 2 from dual; end;");
    bindValue(stmt, ":a", &prepared, sizeof(VXLStmt *), VXL_TYPE_CURSOR, &indicators[0]);
    EXPECT_EQ(execute(stmt), 21850);
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
    VXLStmtRelease(prepared, error, nullptr, 0, 0);
}

TEST_F(VxlBlockCursorTest, ABlockFetchesFromAQueryItsCallerOpened)
{
    run("create table t(n integer)");
    run("insert into t values (1), (2), (3)");
    VXLStmt *query = prepare("select n from t order by n");
    // Zero iterations open the query without fetching a row, so the first row is left for the
    // block.
    ASSERT_EQ(execute(query, 0), 0) << vxlTestError(error).message;
    // The block fetches through the caller's handle, and both share one position: the block takes
    // 1, the caller goes on with 2 and 3.
    VXLStmt *stmt = prepare("declare v integer; begin fetch :q into v; :v := v; end;");
    int64_t fetched = 0;
    int16_t indicators[2] = {0, 0};
    bindValue(stmt, ":q", &query, sizeof(VXLStmt *), VXL_TYPE_CURSOR, &indicators[0]);
    bindValue(stmt, ":v", &fetched, 8, VXL_TYPE_INTEGER, &indicators[1]);
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    EXPECT_EQ(fetched, 1);
    // the caller goes on where the block stopped
    EXPECT_EQ(rows(query), "2,3,");
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
    VXLStmtRelease(query, error, nullptr, 0, 0);

    // a statement that was never executed is no open query
    VXLStmt *prepared = prepare("select 1 from dual");
    // Here the handle is fine as a bind, so the failure comes from the FETCH: 1001, as for a
    // cursor that is not open, and not the 21850 of an OPEN.
    stmt = prepare("declare v integer; begin fetch :q into v; end;");
    bindValue(stmt, ":q", &prepared, sizeof(VXLStmt *), VXL_TYPE_CURSOR, &indicators[0]);
    EXPECT_EQ(execute(stmt), 1001);
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
    VXLStmtRelease(prepared, error, nullptr, 0, 0);
}

TEST_F(VxlBlockCursorTest, ImplicitResultsComeBackInTheirOrder)
{
    run("create table t(n integer)");
    run("insert into t values (1), (2), (3)");
    // Both cursors are local variables of the block. Returning them as results hands the open
    // queries to the statement, so they can still be read when the block is over.
    VXLStmt *stmt = prepare("declare a sys_refcursor; b sys_refcursor; begin"
                            " open a for select n from t order by n;"
                            " open b for select 'x' || n from t where n > 1 order by n;"
                            " vxl_results.return_result(a); vxl_results.return_result(b); end;");
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    // One slot more than there are results, so that the third request can show how the list ends.
    void *results[3] = {};
    uint32_t type = 0;
    ASSERT_EQ(VXLStmtGetNextResult(stmt, error, &results[0], &type, 0), VXL_SUCCESS);
    EXPECT_EQ(type, uint32_t{VXL_RESULT_TYPE_SELECT});
    ASSERT_EQ(VXLStmtGetNextResult(stmt, error, &results[1], &type, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLStmtGetNextResult(stmt, error, &results[2], &type, 0), VXL_NO_DATA);
    // Read only after both were handed out: getting the second result must not close or move the
    // first.
    EXPECT_EQ(rows(static_cast<VXLStmt *>(results[0])), "1,2,3,");
    EXPECT_EQ(rows(static_cast<VXLStmt *>(results[1])), "x2,x3,");
    // The statement owns its results: they cannot be freed by the caller.
    EXPECT_EQ(VXLHandleFree(results[0], VXL_HTYPE_STMT), VXL_INVALID_HANDLE);
    VXLStmtRelease(stmt, error, nullptr, 0, 0);

    // A cursor variable that was not opened has no query to hand over, and the block fails with
    // 1001.
    EXPECT_EQ(result("declare c sys_refcursor; begin vxl_results.return_result(c); end;"),
              "error 1001");
}

} // namespace

namespace {

class VxlBlockArrayTest : public VxlBlockTest {
protected:
    // The max, which the other helpers pass as 0, is what makes this an array bind: the block sees
    // one array, not one element per iteration. The count goes both ways, as the number of
    // elements in use before the execute and after it, and must not be more than max.
    void bindArray(VXLStmt *stmt, const char *name, int64_t *values, int16_t *indicators,
                   uint32_t max, uint32_t *count)
    {
        VXLBind *bind = nullptr;
        ASSERT_EQ(VXLBindByName2(stmt, &bind, error, name, static_cast<int32_t>(std::strlen(name)),
                                 values, 8, VXL_TYPE_INTEGER, indicators, nullptr, nullptr, max,
                                 count, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    // Runs a block once with the array bound as :x: the execute's result.
    int32_t runOnX(const char *block, int64_t *values, int16_t *indicators, uint32_t max,
                   uint32_t *count)
    {
        // The array, its indicators and its count stay the caller's, so they can be checked after
        // the statement is gone. A failed execute comes back as its code, for the tests of errors.
        VXLStmt *stmt = prepare(block);
        bindArray(stmt, ":x", values, indicators, max, count);
        int32_t result = execute(stmt);
        VXLStmtRelease(stmt, error, nullptr, 0, 0);
        return result;
    }
};

TEST_F(VxlBlockArrayTest, ArraysGoInAndComeOutWithTheirCount)
{
    constexpr uint32_t N = 1000;
    std::vector<int64_t> in(N), out(N, 0);
    std::vector<int16_t> inIndicators(N, 0), outIndicators(N, -1);
    for (uint32_t i = 0; i < N; i++)
        in[i] = i + 1;
    // The output array starts empty, and its count has to grow with the assignments to :b(i), from
    // 0 to 1000.
    uint32_t inCount = N, outCount = 0;
    VXLStmt *stmt = prepare("begin for i in 1 .. :a.count loop :b(i) := :a(i) * 2; end loop; end;");
    bindArray(stmt, ":a", in.data(), inIndicators.data(), N, &inCount);
    bindArray(stmt, ":b", out.data(), outIndicators.data(), N, &outCount);
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    EXPECT_EQ(outCount, N);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[N - 1], 2 * N);
    EXPECT_EQ(outIndicators[N - 1], 0);
    VXLStmtRelease(stmt, error, nullptr, 0, 0);

    // IN OUT, walked with FIRST, NEXT and LAST; an element written past
    // the count extends it.
    int64_t values[4] = {5, 6, 7, 0};
    int16_t indicators[4] = {0, 0, 0, 0};
    uint32_t count = 3;
    stmt = prepare("declare i integer; s integer := 0; begin i := :x.first;"
                   " while i is not null loop s := s + :x(i); i := :x.next(i); end loop;"
                   " :x(:x.last + 1) := s; :x(1) := :x.prior(2) * 100; end;");
    bindArray(stmt, ":x", values, indicators, 4, &count);
    ASSERT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(values[3], 18);
    EXPECT_EQ(values[0], 100);
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
}

// EXISTS, LIMIT, EXTEND, TRIM and DELETE of an array bind.
TEST_F(VxlBlockArrayTest, ArrayMethods)
{
    // With two elements in use, extend(2) makes it four, the 9 goes into the fourth, and trim
    // drops that one again. Element 3 then exists without a value and element 4 does not exist, so
    // the first element becomes the limit, 4. Element 3 comes back as null, seen in its indicator.
    int64_t values[4] = {1, 2, 0, 0};
    int16_t indicators[4] = {0, 0, 0, 0};
    uint32_t count = 2;
    ASSERT_EQ(runOnX("begin :x.extend(2); :x(4) := 9; :x.trim;"
                     " :x(1) := case when :x.exists(3) = 1 and :x.exists(4) = 0"
                     " then :x.limit else 0 end; end;",
                     values, indicators, 4, &count),
              0)
        << vxlTestError(error).message;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(indicators[2], -1);
    ASSERT_EQ(runOnX("begin :x.delete; end;", values, indicators, 4, &count), 0)
        << vxlTestError(error).message;
    // A delete without an index empties the array: the count handed back is 0, with the bind's
    // room for four unchanged.
    EXPECT_EQ(count, 0u);
}

TEST_F(VxlBlockArrayTest, ArrayErrors)
{
    // These variables are shared by the cases and not set back between them. That works because a
    // failed block hands back neither elements nor count, which the checks in the loop confirm; a
    // case that succeeded would change the start of the next.
    int64_t values[2] = {1, 2};
    int16_t indicators[2] = {0, 0};
    uint32_t count = 2;
    // Indexes start at 1. Writing outside the bind's two elements gives 6513, below as well as
    // above, while reading past the count gives 1403, the code for no data.
    struct Case {
        const char *block;
        int32_t code;
    } cases[] = {
        {"begin :x(3) := 1; end;", 6513},   // more elements than the bind holds
        // which no handler of the block takes: it fails handing the array back
        {"begin :x(3) := 1; :x(1) := 9; exception when others then :x(1) := 8; end;", 6513},
        {"begin :x(0) := 1; end;", 6513},
        {"begin :x(1) := :x(3); end;", 1403}, // past the count
        {"begin :x.delete(1); end;", 6502},   // an array bind has no gaps
        {"begin :x.trim(3); end;", 6502},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runOnX(c.block, values, indicators, 2, &count), c.code) << c.block;
        EXPECT_EQ(count, 2u) << c.block;
        EXPECT_EQ(values[0], 1) << c.block;
    }
    // A scalar used as an array, an array bound to a statement that is no block.
    EXPECT_EQ(result("begin :r := :r(1); end;"), "error 21851");
    // Here the bind call itself has to fail, since a non-zero max has no meaning for a plain
    // query; the statement is not executed at all.
    VXLStmt *insert = prepare("select :x from dual");
    VXLBind *bind = nullptr;
    EXPECT_EQ(VXLBindByName2(insert, &bind, error, ":x", 2, values, 8, VXL_TYPE_INTEGER,
                             indicators, nullptr, nullptr, 2, &count, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21800);
    VXLStmtRelease(insert, error, nullptr, 0, 0);
}

} // namespace

namespace {

TEST_F(VxlBlockTest, StoredProceduresAndFunctions)
{
    run("create table t(n integer)");
    run("insert into t values (1), (2), (3)");
    // Has a parameter of each mode: factor is read, total is written, and acc is read and then
    // extended. With rows 1, 2 and 3 the sum is six times the factor, so 10 gives 60.
    run("create procedure scale(factor in number, total out number, acc in out varchar2) is"
        " s number := 0; begin for r in (select n from t) loop s := s + r.n * factor; end loop;"
        " total := s; acc := acc || '+' || s; end;");
    run("create or replace function twice(x number) return number as begin return x * 2; end twice;");
    EXPECT_EQ(result("declare total number; acc varchar2(20) := 'a'; begin scale(10, total, acc);"
                     " :r := total || ' ' || acc; end;"),
              "60 a+60");
    // CALL with binds, and a function in a query (also of another statement).
    VXLStmt *call = prepare("call scale(:f, :t, :a)");
    int64_t factor = 2, total = 0;
    int16_t fi = 0, ti = -1;
    TextBind acc;
    acc.set("x");
    bindValue(call, ":f", &factor, 8, VXL_TYPE_INTEGER, &fi);
    bindValue(call, ":t", &total, 8, VXL_TYPE_INTEGER, &ti);
    bindText(call, ":a", acc);
    ASSERT_EQ(execute(call), 0) << vxlTestError(error).message;
    EXPECT_EQ(total, 12);
    EXPECT_EQ(acc.get(), "x+12");
    VXLStmtRelease(call, error, nullptr, 0, 0);
    // The function is called by the SQL engine once per row here: 2 + 4 + 6 = 12.
    EXPECT_EQ(value(s.svc, "select sum(twice(n)) from t"), "12");
    EXPECT_EQ(result("begin :r := twice(21); end;"), "42");

    // The order counts, as deep and silent are created by one case and run by the next. A code of
    // 0 means the statement succeeds: both functions compile, and fail only when run, one for
    // calling itself without end (21852), the other for reaching its end without a RETURN (6503).
    // A faulty body, as in bad, is found at the CREATE.
    struct Case {
        const char *sql;
        int32_t code;
    } errors[] = {
        {"create function twice(x number) return number as begin return x; end;", 955},
        {"drop procedure nothing", 4043},
        {"drop procedure twice", 4043}, // a function, not a procedure
        {"begin twice(1); end;", 6576},  // a function is no procedure
        {"begin scale(1); end;", 6553},  // too few arguments
        {"create procedure bad is begin x := 1; end;", 6550},
        {"create or replace function deep(n number) return number is begin return deep(n + 1); end;", 0},
        {"begin :r := deep(1); end;", 21852},
        {"create function silent return number is begin null; end;", 0},
        {"begin :r := silent(); end;", 6503},
    };
    for (const Case &c : errors) {
        std::string text = c.sql;
        VXLStmt *stmt = prepare(text);
        TextBind r;
        if (text.find(":r") != std::string::npos)
            bindText(stmt, ":r", r);
        EXPECT_EQ(execute(stmt), c.code) << c.sql << ": " << vxlTestError(error).message;
        VXLStmtRelease(stmt, error, nullptr, 0, 0);
    }
    run("drop function twice");
    // Within an expression the dropped function is an unknown identifier, 904, and not the 6576 of
    // an unknown procedure called as a statement.
    EXPECT_EQ(result("begin :r := twice(1); end;"), "error 904");
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "3"); // the session goes on
}


// A block run for several iterations with batch errors: a failing
// iteration is undone and recorded with its offset and error, the others
// keep what they did.
TEST_F(VxlBlockTest, BatchErrorsRecordTheFailedIterations)
{
    run("create table t(id integer primary key, note varchar2(10))");
    // Makes two changes before it may fail, so undoing an iteration has to take back more than its
    // last statement.
    VXLStmt *stmt = prepare("begin insert into t values (:id, 'a'); update t set note = 'b'"
                            " where id = :id; if :id > 8 then raise_application_error(-20009,"
                            " 'too big'); end if; end;");
    // Iteration 1 repeats the key 1 and fails at the insert. Iteration 2 inserts and updates 9 and
    // then raises, so both changes go. Iterations 0, 3 and 4 leave 1b, 2b and 3b.
    int64_t ids[5] = {1, 1, 9, 2, 3};
    bindValue(stmt, ":id", ids, 8, VXL_TYPE_INTEGER, nullptr);
    // With failed iterations the execute as a whole counts as a success with information, and
    // 24381 in the error handle says that there are errors to collect.
    ASSERT_EQ(execute(stmt, 5, VXL_EXEC_BATCH_ERRORS), VXL_SUCCESS_WITH_INFO)
        << vxlTestError(error).message;
    EXPECT_EQ(lastCode(), 24381);
    EXPECT_EQ(attr<uint32_t>(stmt, VXL_HTYPE_STMT, VXL_ATTR_NUM_DML_ERRORS), 2u);
    // The list of failures is read out of the fixture's error handle, so the calls that read it
    // report into a second one and leave the list alone.
    VXLError *second = alloc<VXLError>(VXL_HTYPE_ERROR);
    struct Failed {
        uint32_t offset;
        int32_t code;
    } expected[] = {{1, 1}, {2, 20009}};
    for (uint32_t i = 0; i < 2; i++) {
        void *failed = nullptr;
        // The index i runs over the failures, not the iterations; which iteration failed is told
        // by the row offset of the record, counted from 0.
        ASSERT_EQ(VXLParamGet(error, VXL_HTYPE_ERROR, second, &failed, i), VXL_SUCCESS);
        uint32_t offset = 0;
        EXPECT_EQ(VXLAttrGet(failed, VXL_HTYPE_ERROR, &offset, nullptr, VXL_ATTR_DML_ROW_OFFSET,
                             second),
                  VXL_SUCCESS);
        EXPECT_EQ(offset, expected[i].offset);
        EXPECT_EQ(vxlTestError(failed).code, expected[i].code) << vxlTestError(failed).message;
    }
    VXLStmtRelease(stmt, error, nullptr, 0, 0);
    EXPECT_EQ(value(s.svc, "select group_concat(id || note, ',') from (select * from t order by id)"),
              "1b,2b,3b");
    // Without batch errors the first failure ends the execute.
    VXLStmt *again = prepare("begin insert into t values (:id, 'c'); end;");
    // The 4 goes in, the second 1 fails as a duplicate with code 1, and the 5 is not reached. What
    // the first iteration did stays, so the table has 3 + 1 = 4 rows.
    int64_t more[3] = {4, 1, 5};
    bindValue(again, ":id", more, 8, VXL_TYPE_INTEGER, nullptr);
    EXPECT_EQ(execute(again, 3), 1);
    VXLStmtRelease(again, error, nullptr, 0, 0);
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "4");
}

// A function is there for every session from its creation on, also for
// sessions opened before and while their statements are active (which
// the engine would refuse to see a function replaced under); once
// dropped it is unknown everywhere alike.
TEST_F(VxlBlockTest, StoredFunctionsReachEverySession)
{
    run("create table t(n integer)");
    run("insert into t values (1), (2), (3)");
    // Opened before the function exists, so it can know of it only if the creation reaches
    // sessions that are already there.
    VxlTestSession other = connectAs("scott", "tiger", VXL_AUTH_STMT_CACHE);
    // An open query on each session, its rows not all read.
    auto openQuery = [&](VXLSvcCtx *svc) {
        VXLStmt *stmt = nullptr;
        const std::string text = "select n from t";
        // Without prefetch, and with zero iterations at the execute, no row is read ahead. The
        // query therefore stays active on its session while functions are created and replaced.
        // The attribute has to be set before the execute to have this effect.
        uint32_t prefetch = 0;
        EXPECT_EQ(VXLStmtPrepare2(svc, &stmt, error, text.data(), vxlLength(text), nullptr, 0,
                                  VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS);
        VXLAttrSet(stmt, VXL_HTYPE_STMT, &prefetch, 0, VXL_ATTR_PREFETCH_ROWS, error);
        EXPECT_EQ(VXLStmtExecute(svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
        return stmt;
    };
    VXLStmt *mine = openQuery(s.svc), *theirs = openQuery(other.svc);
    // Gives the first column of the first row, or "error N", so that values and failures can be
    // compared the same way in each session.
    auto code = [&](VXLSvcCtx *svc, const std::string &text) {
        VxlRows rows;
        int32_t failed = sql(svc, text, &rows);
        return failed ? "error " + std::to_string(failed) : rows.at(0).at(0);
    };
    run("create function thrice(x number) return number as begin return x * 3; end;");
    EXPECT_EQ(code(other.svc, "select thrice(2)"), "6");
    // Replaced while both sessions still have a query open. Both have to change from 2 * 3 = 6 to
    // 2 * 30 = 60, which also shows that neither keeps using the old body.
    run("create or replace function thrice(x number) return number as begin return x * 30; end;");
    EXPECT_EQ(code(other.svc, "select thrice(2)"), "60");
    EXPECT_EQ(code(s.svc, "select thrice(2)"), "60");
    EXPECT_EQ(result("begin :r := thrice(1); end;"), "30");
    run("drop function thrice");
    // Opened after the drop, to check that a new session does not pick up the dropped function
    // either.
    VxlTestSession later = connectAs("scott", "tiger");
    for (VXLSvcCtx *svc : {s.svc, other.svc, later.svc})
        EXPECT_EQ(code(svc, "select thrice(2)"), "error 904");
    // The open queries are released before the session that theirs belongs to is ended.
    VXLStmtRelease(mine, error, nullptr, 0, VXL_STRLS_DROP);
    VXLStmtRelease(theirs, error, nullptr, 0, VXL_STRLS_DROP);
    end(later);
    end(other);
}

} // namespace
