// blockTest.cpp - procedural blocks through the driver's variables and
// statements: out and in-out binds of the scalar types, cursors bound as
// output, implicit results, application and compile errors as the caller
// reads them, and a block stopped by a break and by a call timeout.
#include <chrono>
#include <cstring>
#include <thread>

#include "stmtTestSupport.h"
#include "zelVxl.h"

namespace {

// Runs procedural blocks through prepared statements and checks what comes back in the driver
// variables bound to them. The usual path is to prepare a block, bind variables by name, execute
// it and read the elements of buffer.externalData, where isNull tells whether the value counts.
// Cursor binds, implicit results and plain queries all end in a statement with rows, and rowsOf
// reads each of these into one string for comparison. Failures are checked through the driver's
// last error, so that has to be read before another driver call fails. Tests that need tables,
// procedures or functions create them first.
class ZelBlockTest : public ZelStmtTestBase {
protected:
    // Hands the driver's result back unchanged, 0 or a negative value, so a test can expect a
    // failure as well as a success.
    int execute(zelStmt *stmt)
    {
        return zelStmt_execute(stmt, 0, nullptr);
    }

    // Fills element 0 only, for a variable created with the int64 native type. The null flag is
    // cleared too, because an element still marked null would not count as holding the number.
    void setInt(zelVar *var, int64_t value)
    {
        var->buffer.externalData[0].isNull = 0;
        var->buffer.externalData[0].value.asInt64 = value;
    }

    // Null becomes "<null>", which keeps it apart from an empty string. The length is passed
    // explicitly so that zero bytes inside a raw value survive. Only elements of the bytes native
    // type may be passed.
    static std::string text(const zelData &data)
    {
        return data.isNull ? "<null>"
                           : std::string(data.value.asBytes.ptr, data.value.asBytes.length);
    }

    // The first column of every row of an open statement, as text.
    std::string rowsOf(zelStmt *stmt)
    {
        // The 100 elements match the 100 rows asked for in each fetch below, so a full batch fits;
        // each value has room for 40.
        zelVar *column = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 100, 40);
        EXPECT_EQ(zelStmt_define(stmt, 1, column), 0) << lastMessage();
        std::string all;
        int more = 1;
        while (more) {
            uint32_t index = 0, rows = 0;
            // The fetch reports where its batch starts in the column variable, how many rows it
            // holds and whether to ask again. A failure leaves the loop at once, since more may
            // still be 1, and the rows gathered so far are returned.
            if (zelStmt_fetchRows(stmt, 100, &index, &rows, &more) < 0) {
                ADD_FAILURE() << lastMessage();
                break;
            }
            // Each row is followed by a comma, the last one included: rows 1, 2 and 3 give
            // "1,2,3,", and a query without rows gives an empty string.
            for (uint32_t row = index; row < index + rows; row++)
                all += text(column->buffer.externalData[row]) + ",";
        }
        return all;
    }
};

// Each scalar database type, bound out, takes the value a block assigns;
// an in-out bind is read and written.
TEST_F(ZelBlockTest, OutBindsOfEveryScalarTypeAndInOutBinds)
{
    zelStmt *stmt = prepare("begin :num := 12345678901234; :dbl := 0.5; :txt := 'tëxt';"
                            " :ntxt := 'n' || 'x'; :chr := 'c'; :raw := x'00FF';"
                            " :bf := 1.5; :bd := -2.25; :flag := 1 = 1; :unum := 18;"
                            " :numtext := 2.5 * 3; :nothing := null; end;");
    ASSERT_NE(stmt, nullptr) << lastMessage();
    // A row's position in this table is the index used by value() and setInt below, so inserting
    // or moving a row means renumbering those checks.
    struct Bound {
        const char *name;
        uint32_t dbType, nativeType, size;
        zelVar *var;
    } binds[] = {
        {"num", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 0, nullptr},
        {"dbl", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 0, nullptr},
        {"txt", ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 20, nullptr},
        {"ntxt", ZEL_DB_TYPE_NVARCHAR, ZEL_NATIVE_BYTES, 20, nullptr},
        {"chr", ZEL_DB_TYPE_CHAR, ZEL_NATIVE_BYTES, 3, nullptr},
        {"raw", ZEL_DB_TYPE_RAW, ZEL_NATIVE_BYTES, 10, nullptr},
        {"bf", ZEL_DB_TYPE_BINARY_FLOAT, ZEL_NATIVE_FLOAT, 0, nullptr},
        {"bd", ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE, 0, nullptr},
        {"flag", ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, 0, nullptr},
        {"unum", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_UINT64, 0, nullptr},
        {"numtext", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0, nullptr},
        {"nothing", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 0, nullptr},
    };
    for (Bound &b : binds) {
        b.var = newVar(b.dbType, b.nativeType, 1, b.size);
        ASSERT_NE(b.var, nullptr) << lastMessage();
        ASSERT_EQ(zelStmt_bindByName(stmt, b.name, (uint32_t) strlen(b.name), b.var), 0)
                << b.name << ": " << lastMessage();
    }
    // Element 11 is :nothing. It starts as a non-null 99, so the isNull check at the end passes
    // only if the block's null was written back over it.
    setInt(binds[11].var, 99);
    ASSERT_EQ(execute(stmt), 0) << lastMessage();
    auto value = [&](int i) -> const zelData & { return binds[i].var->buffer.externalData[0]; };
    EXPECT_EQ(value(0).value.asInt64, 12345678901234);
    // 0.5, 1.5 and -2.25 all have exact binary forms, so these checks can compare for equality
    // without a tolerance.
    EXPECT_EQ(value(1).value.asDouble, 0.5);
    EXPECT_EQ(text(value(2)), "tëxt");
    EXPECT_EQ(text(value(3)), "nx");
    EXPECT_EQ(text(value(4)), "c  "); // CHAR pads to its size
    // The explicit length of 2 is needed: built from the literal alone, the string would end at
    // the leading zero byte and be empty.
    EXPECT_EQ(text(value(5)), std::string("\x00\xff", 2));
    EXPECT_EQ(value(6).value.asFloat, 1.5f);
    EXPECT_EQ(value(7).value.asDouble, -2.25);
    EXPECT_EQ(value(8).value.asBoolean, 1);
    EXPECT_EQ(value(9).value.asUint64, 18u);
    EXPECT_EQ(text(value(10)), "7.5");
    EXPECT_TRUE(value(11).isNull);

    // Each name occurs twice in the block but is bound once, so one variable both supplies the old
    // value and receives the new one: 21 becomes 42 and "hi" becomes "hi!".
    zelStmt *inOut = prepare("begin :n := :n * 2; :s := :s || '!'; end;");
    zelVar *n = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64);
    zelVar *s = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 10);
    setInt(n, 21);
    ASSERT_EQ(zelVar_setFromBytes(s, 0, "hi", 2), 0);
    ASSERT_EQ(zelStmt_bindByName(inOut, "n", 1, n), 0);
    ASSERT_EQ(zelStmt_bindByName(inOut, "s", 1, s), 0);
    ASSERT_EQ(execute(inOut), 0) << lastMessage();
    EXPECT_EQ(n->buffer.externalData[0].value.asInt64, 42);
    EXPECT_EQ(text(s->buffer.externalData[0]), "hi!");
}

// The two queries differ in filter, order and text, so swapped or shared cursors would show up in
// the rows: :a gives 1, 2, 3 and :b gives "row 3", "row 2".
TEST_F(ZelBlockTest, ABlockOpensTwoCursorsForTheCaller)
{
    ASSERT_EQ(execute(prepare("create table t (n number(5))")), 0) << lastMessage();
    ASSERT_EQ(execute(prepare("insert into t values (1), (2), (3)")), 0) << lastMessage();
    zelStmt *stmt = prepare("begin open :a for select n from t order by n;"
                            " open :b for select 'row ' || n from t where n > 1 order by n desc; end;");
    zelVar *a = newVar(ZEL_DB_TYPE_CURSOR, ZEL_NATIVE_STMT);
    zelVar *b = newVar(ZEL_DB_TYPE_CURSOR, ZEL_NATIVE_STMT);
    ASSERT_NE(a, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(stmt, "a", 1, a), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(stmt, "b", 1, b), 0) << lastMessage();
    // an element marked as holding its statement hands its prefetch rows on
    b->buffer.externalData[0].isNull = 0;
    ASSERT_EQ(zelStmt_setPrefetchRows(b->buffer.externalData[0].value.asStmt, 7), 0)
            << lastMessage();
    ASSERT_EQ(execute(stmt), 0) << lastMessage();
    uint32_t prefetch = 0;
    // Reads the attribute from the library's own statement handle after the execute, so 7 shows
    // that the setting reached that handle and not just the driver's structure.
    ASSERT_EQ(zelVxl_attrGet(b->buffer.externalData[0].value.asStmt->handle, VXL_HTYPE_STMT,
            &prefetch, nullptr, VXL_ATTR_PREFETCH_ROWS, "get prefetch rows", error()), 0)
            << message();
    EXPECT_EQ(prefetch, 7u);
    zelStmt *first = a->buffer.externalData[0].value.asStmt;
    zelStmt *second = b->buffer.externalData[0].value.asStmt;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    uint32_t columns = 0;
    ASSERT_EQ(zelStmt_getNumQueryColumns(first, &columns), 0) << lastMessage();
    EXPECT_EQ(columns, 1u);
    EXPECT_EQ(rowsOf(first), "1,2,3,");
    EXPECT_EQ(rowsOf(second), "row 3,row 2,");
}

// A cursor variable never holds the statement it is bound to, whichever
// comes first; the refused call leaves both usable.
TEST_F(ZelBlockTest, ACursorIsNeverBoundToItsOwnStatement)
{
    // The call under test is evaluated as the argument, so lastError still describes that call.
    // The message is the same for each refusal; the action tells which check made it.
    auto refused = [&](int result, const char *action) {
        EXPECT_LT(result, 0);
        zelErrorInfo info = lastError();
        EXPECT_EQ(std::string(info.message, info.messageLength), "ZEL-1013: not supported");
        EXPECT_STREQ(info.action, action);
    };
    zelStmt *stmt = prepare("begin open :c for select 'yes' from dual; end;");
    // The statement goes into the second of two elements, so a check that looked at the first
    // element alone would let the bind through.
    zelVar *c = newVar(ZEL_DB_TYPE_CURSOR, ZEL_NATIVE_STMT, 2);
    ASSERT_EQ(zelVar_setFromStmt(c, 1, stmt), 0) << lastMessage();
    refused(zelStmt_bindByName(stmt, "c", 1, c), "bind to self");
    refused(zelStmt_bindByPos(stmt, 1, c), "bind to self");

    zelVar *d = newVar(ZEL_DB_TYPE_CURSOR, ZEL_NATIVE_STMT);
    // The opposite order: the variable is bound while it does not hold the statement, and the
    // attempt to store it comes afterwards.
    ASSERT_EQ(zelStmt_bindByName(stmt, "c", 1, d), 0) << lastMessage();
    refused(zelVar_setFromStmt(d, 0, stmt), "bind to self");
    refused(zelVar_setFromStmt(newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64), 0, stmt),
            "native type");
    // A variable with one element has position 0 only, so position 1 is just past the end.
    EXPECT_LT(zelVar_setFromStmt(d, 1, stmt), 0);
    EXPECT_EQ(lastError().message, std::string("ZEL-1009: zero-based position 1 is not valid "
                                               "with max array size of 1"));
    // A variable passed off as a statement must be recognised from the object itself and refused.
    EXPECT_LT(zelVar_setFromStmt(d, 0, reinterpret_cast<zelStmt *>(d)), 0);
    EXPECT_STREQ(lastError().action, "check stmt");

    // None of the refusals may have changed anything: d still receives the cursor the block opens,
    // and c still holds the statement in its second element.
    ASSERT_EQ(execute(stmt), 0) << lastMessage();
    EXPECT_EQ(rowsOf(d->buffer.externalData[0].value.asStmt), "yes,");
    EXPECT_EQ(c->buffer.externalData[1].value.asStmt, stmt);
}

TEST_F(ZelBlockTest, ImplicitResultsOfTwoQueries)
{
    zelStmt *stmt = prepare("declare c1 sys_refcursor; c2 sys_refcursor; begin"
                            " open c1 for select 'one' from dual;"
                            " open c2 for select 'two' union all select 'three';"
                            " vxl_results.return_result(c1); vxl_results.return_result(c2); end;");
    ASSERT_EQ(execute(stmt), 0) << lastMessage();
    // Three slots for two results: the third call succeeds as well and yields a null pointer,
    // which tells the caller that no more are left. The others arrive in the order the block
    // returned them.
    zelStmt *results[3] = {};
    for (zelStmt *&result : results)
        ASSERT_EQ(zelStmt_getImplicitResult(stmt, &result), 0) << lastMessage();
    ASSERT_NE(results[0], nullptr);
    ASSERT_NE(results[1], nullptr);
    EXPECT_EQ(results[2], nullptr);
    EXPECT_EQ(rowsOf(results[0]), "one,");
    EXPECT_EQ(rowsOf(results[1]), "two,three,");
    // The caller releases each implicit result itself; the empty third slot is left out.
    for (zelStmt *result : { results[0], results[1] })
        EXPECT_EQ(zelStmt_release(result), 0) << lastMessage();
}

// Errors of blocks reach the caller with the database's numbers: an
// application error with its text, no data found, a compile error with
// its offset.
TEST_F(ZelBlockTest, ErrorsOfBlocksAsTheCallerSeesThem)
{
    // The number raised as -20001 is expected back as positive 20001. The offset counts from zero
    // into the block's text: in the third block the first line and its break take 0 to 5 and the
    // second 6 to 15, so "end", met where a semicolon was due, stands at 16.
    struct Case {
        const char *block;
        int32_t code;
        uint16_t offset;
        const char *message;
    } cases[] = {
        {"begin raise_application_error(-20001, 'the order is closed'); end;", 20001, 0,
         "ZKV-20001: the order is closed"},
        {"declare n integer; begin select 1 into n from dual where 1 = 0; end;", 1403, 0,
         "ZKV-01403: no data found"},
        {"begin\n  :x := 1\nend;", 6550, 16, "ZKV-06550: line 3, column 1: found \"end\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        zelStmt *stmt = prepare(c.block);
        zelVar *x = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64);
        // Only the third block has a placeholder :x. Binding it leaves the missing semicolon as
        // the one thing wrong there.
        if (strstr(c.block, ":x")) {
            ASSERT_EQ(zelStmt_bindByName(stmt, "x", 1, x), 0) << lastMessage();
        }
        EXPECT_EQ(execute(stmt), -1);
        zelErrorInfo info = lastError();
        EXPECT_EQ(info.code, c.code);
        EXPECT_EQ(info.offset, c.offset);
        EXPECT_TRUE(failedWith(c.message));
    }
    // A handled no data found is no error.
    zelStmt *handled = prepare("declare n integer; begin select 1 into n from dual where 1 = 0;"
                               " exception when no_data_found then :x := -1; end;");
    zelVar *x = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64);
    ASSERT_EQ(zelStmt_bindByName(handled, "x", 1, x), 0);
    ASSERT_EQ(execute(handled), 0) << lastMessage();
    // Only the exception handler assigns -1, so this also shows that the select raised the error
    // and the handler ran.
    EXPECT_EQ(x->buffer.externalData[0].value.asInt64, -1);
}

// An array of 1,000 numbers goes in and its doubled values come out; an
// array written past the bind's maximum fails the execute (no handler of
// the block takes that) and leaves the count alone.
TEST_F(ZelBlockTest, ArraysBoundToABlock)
{
    constexpr uint32_t N = 1000;
    zelVar *in = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, N, 0, true);
    zelVar *out = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, N, 0, true);
    ASSERT_NE(in, nullptr) << lastMessage();
    for (uint32_t i = 0; i < N; i++) {
        in->buffer.externalData[i].isNull = 0;
        in->buffer.externalData[i].value.asInt64 = i + 1;
    }
    // The block's :a.count comes from this number, so it must be set before the execute. Block
    // indexes start at 1: :a(1) is element 0, which holds 1 and comes back in :b(1) as 2.
    ASSERT_EQ(zelVar_setNumElementsInArray(in, N), 0) << lastMessage();
    zelStmt *stmt = prepare("begin for i in 1 .. :a.count loop :b(i) := :a(i) * 2;"
                            " end loop; end;");
    ASSERT_EQ(zelStmt_bindByName(stmt, "a", 1, in), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(stmt, "b", 1, out), 0) << lastMessage();
    ASSERT_EQ(execute(stmt), 0) << lastMessage();
    uint32_t count = 0;
    ASSERT_EQ(zelVar_getNumElementsInArray(out, &count), 0) << lastMessage();
    EXPECT_EQ(count, N);
    for (uint32_t i = 0; i < N; i++)
        ASSERT_EQ(out->buffer.externalData[i].value.asInt64, 2 * (i + 1)) << i;

    zelVar *small = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 3, 0, true);
    zelStmt *tooMany = prepare("begin for i in 1 .. 4 loop :s(i) := i; end loop;"
                               " exception when others then null; end;");
    ASSERT_EQ(zelStmt_bindByName(tooMany, "s", 1, small), 0) << lastMessage();
    EXPECT_EQ(execute(tooMany), -1);
    EXPECT_EQ(lastError().code, 6513);
    ASSERT_EQ(zelVar_getNumElementsInArray(small, &count), 0);
    // count still held 1000 from the check above, so the 0 was really delivered by the call.
    EXPECT_EQ(count, 0u);
}

// A stored procedure with IN, OUT and IN OUT parameters called through
// driver variables, and a stored function in a query.
TEST_F(ZelBlockTest, StoredProcedureParametersAndAFunctionInAQuery)
{
    ASSERT_EQ(execute(prepare("create procedure split(total in number, half out number,"
                              " label in out varchar2) is begin half := total * 0.5;"
                              " label := upper(label) || ':' || half; end;")), 0)
            << lastMessage();
    ASSERT_EQ(execute(prepare("create function cube(x number) return number is"
                              " begin return x * x * x; end;")), 0) << lastMessage();
    // With 9 going in, half becomes 4.5. The label enters as "odd" and returns as "ODD:4.5", so
    // its variable needs room for the longer result, not just for the input.
    zelStmt *call = prepare("call split(:t, :h, :l)");
    zelVar *total = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64);
    zelVar *half = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE);
    zelVar *label = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 20);
    setInt(total, 9);
    ASSERT_EQ(zelVar_setFromBytes(label, 0, "odd", 3), 0);
    ASSERT_EQ(zelStmt_bindByName(call, "t", 1, total), 0);
    ASSERT_EQ(zelStmt_bindByName(call, "h", 1, half), 0);
    ASSERT_EQ(zelStmt_bindByName(call, "l", 1, label), 0);
    ASSERT_EQ(execute(call), 0) << lastMessage();
    EXPECT_EQ(half->buffer.externalData[0].value.asDouble, 4.5);
    EXPECT_EQ(text(label->buffer.externalData[0]), "ODD:4.5");

    zelStmt *query = prepare("select cube(2) || ',' || cube(3) from dual");
    ASSERT_EQ(execute(query), 0) << lastMessage();
    // This is one row, not two: the query itself joins 8 and 27 with a comma, and rowsOf adds the
    // last one.
    EXPECT_EQ(rowsOf(query), "8,27,");
}

TEST_F(ZelBlockTest, ASleepingBlockIsBrokenOrTimedOutAndTheConnectionGoesOn)
{
    zelStmt *sleeper = prepare("begin vxl_util.sleep(10); end;");
    // The delay gives the execute below time to start, so that the break meets a running block.
    // The thread captures by reference and has to be joined before the test ends.
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(zelConn_breakExecution(conn), 0);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(execute(sleeper), -1);
    breaker.join();
    EXPECT_EQ(lastError().code, 1013);
    // Five seconds is well under the block's sleep of ten, so finishing within it proves an
    // interruption while leaving slack for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    ASSERT_EQ(zelConn_setCallTimeout(conn, 150), 0) << lastMessage();
    start = std::chrono::steady_clock::now();
    // The same statement is executed again, which shows that a break does not use it up.
    EXPECT_EQ(execute(sleeper), -1);
    EXPECT_TRUE(failedWith("ZEL-1067: call timeout of 150 ms exceeded with ZKV-3136"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // 0 switches the limit off, so the block below does not run under the 150 ms.
    ASSERT_EQ(zelConn_setCallTimeout(conn, 0), 0);

    zelStmt *after = prepare("begin :x := 7; end;");
    zelVar *x = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64);
    ASSERT_EQ(zelStmt_bindByName(after, "x", 1, x), 0);
    ASSERT_EQ(execute(after), 0) << lastMessage();
    EXPECT_EQ(x->buffer.externalData[0].value.asInt64, 7);
}

} // namespace
