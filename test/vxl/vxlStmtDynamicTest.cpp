// Dynamic binds and defines (values through callbacks, in pieces),
// RETURNING ... INTO through the out callbacks, and the last rowid.
#include "vxlStmtTestSupport.h"
#include "vxlRowid.h"
#include "vxlTranslate.h"

#include <string>
#include <vector>

namespace {

// An in callback that gives a value in pieces of `pieceSize` bytes (0:
// the whole value as the only piece), or null.
struct InValue {
    // The callback hands out pointers into this string, so it must stay alive and unchanged until
    // the execute has returned.
    std::string value;
    size_t pieceSize = 0;
    int16_t indicator = 0;
    // Bytes handed out so far, which is also the offset of the next piece. Nothing resets it, so
    // one InValue serves one value of one execute.
    size_t given = 0;
    std::vector<uint8_t> asked; // the pieces the library asked for

    // The piece argument works both ways: on entry it holds what the library asks for, on return
    // what it was given. The iteration and index are ignored, so the callback suits a single row.
    static int32_t give(void *context, VXLBind *, uint32_t, uint32_t, void **buffer,
                        uint32_t *length, uint8_t *piece, void **indicator)
    {
        auto *self = static_cast<InValue *>(context);
        // Recorded first, because the code below overwrites the piece with its answer.
        self->asked.push_back(*piece);
        *indicator = &self->indicator;
        // A value of 25 bytes with a piece size of 10 goes out as 10, 10 and then the 5 that
        // remain.
        size_t count = self->pieceSize ? std::min(self->pieceSize, self->value.size() - self->given)
                                       : self->value.size();
        *buffer = self->value.data() + self->given;
        *length = static_cast<uint32_t>(count);
        self->given += count;
        // The end is tested before the start, so a value that fits into one piece is answered as
        // the last piece, not the first. For 25 bytes by 10 the answers are first (10 given), next
        // (20) and last (25).
        if (!self->pieceSize)
            *piece = VXL_PIECE_ONE;
        else if (self->given == self->value.size())
            *piece = VXL_PIECE_LAST;
        else
            *piece = self->given == count ? VXL_PIECE_FIRST : VXL_PIECE_NEXT;
        return VXL_CONTINUE;
    }
};

// Out and define callbacks that take every piece into a chunk of
// `chunkSize` bytes: values[iteration or row][index] gathers them.
struct OutValues {
    size_t chunkSize = 10;
    // Whether the library is given a place for a return code. With one, a value too long for the
    // chunk is cut and reported; without one, it arrives in further pieces.
    bool withReturnCode = false;
    std::vector<std::vector<std::string>> values;
    // For each iteration, the row count that the bind reported when the callback was called for
    // index 0.
    std::vector<std::vector<uint32_t>> rowsReturned;
    // The piece codes the library passed in, in call order across rows.
    std::vector<uint8_t> pieces;
    // Room for eight rows of eight indexes, addressed as row * 8 + index. The filler 7 lets an
    // indicator that was never written be told from 0 and -1.
    std::vector<int16_t> indicators = std::vector<int16_t>(64, 7);
    uint16_t code = 0;
    // One buffer serves every piece, so its bytes must be copied out before the next piece is
    // asked for.
    std::vector<char> chunk;
    // Holds the capacity when the chunk is handed out and the number of bytes written when the
    // library is done with it.
    uint32_t length = 0;
    // The string that the outstanding chunk belongs to, or null when nothing is waiting to be
    // kept. It points into values.
    std::string *target = nullptr;
    // What the callbacks return; a test sets it to another value to make them fail.
    int32_t result = VXL_CONTINUE;
    // Used by the out callback to read the row count. Only the test that checks rowsReturned sets
    // it.
    VXLError *error = nullptr;

    // Keeps the bytes of the last piece and hands out the next.
    int32_t handOut(uint32_t row, uint32_t index, void **buffer, uint32_t **lengthOut,
                    uint8_t *piece, void **indicator, uint16_t **code)
    {
        // The library has filled the previous chunk by now. It must be saved before the chunk is
        // wiped below, and before a resize of values can move the string that target points to.
        flush();
        if (values.size() <= row)
            values.resize(row + 1);
        if (values[row].size() <= index)
            values[row].resize(index + 1);
        // This code starts a value, so old content is dropped. Later pieces arrive as the next
        // piece and are appended.
        if (*piece == VXL_PIECE_ONE)
            values[row][index].clear();
        pieces.push_back(*piece);
        target = &values[row][index];
        chunk.assign(chunkSize, '\0');
        // Set again for each piece, since the library replaced it with the size of the last one:
        // 25 bytes in chunks of 10 leave 10, 10 and 5 here.
        length = static_cast<uint32_t>(chunkSize);
        *buffer = chunk.data();
        *lengthOut = &length;
        *indicator = &indicators[row * 8 + index];
        *code = withReturnCode ? &this->code : nullptr;
        return result;
    }
    // No callback follows the last piece, so a test must call this itself after the execute or
    // fetch and before it looks at values. A second call does nothing, as target is cleared.
    void flush()
    {
        if (target)
            target->append(chunk.data(), length);
        target = nullptr;
    }

    static int32_t out(void *context, VXLBind *bind, uint32_t iteration, uint32_t index,
                       void **buffer, uint32_t **length, uint8_t *piece, void **indicator,
                       uint16_t **code)
    {
        auto *self = static_cast<OutValues *>(context);
        // Index 0 is the first row of an iteration, where the count for that iteration can be
        // read. A first row that takes several pieces comes through here once per piece and adds
        // its count each time.
        if (index == 0) {
            uint32_t rows = 0;
            VXLAttrGet(bind, VXL_HTYPE_BIND, &rows, nullptr, VXL_ATTR_ROWS_RETURNED, self->error);
            // Grows only as far as the iteration that called, so trailing iterations without rows
            // leave no entry.
            if (self->rowsReturned.size() <= iteration)
                self->rowsReturned.resize(iteration + 1);
            self->rowsReturned[iteration].push_back(rows);
        }
        return self->handOut(iteration, index, buffer, length, piece, indicator, code);
    }
    // A define covers one column, so its values go to index 0 of their row and its indicators to
    // every eighth element.
    static int32_t fetched(void *context, VXLDefine *, uint32_t row, void **buffer,
                           uint32_t **length, uint8_t *piece, void **indicator, uint16_t **code)
    {
        return static_cast<OutValues *>(context)->handOut(row, 0, buffer, length, piece,
                                                          indicator, code);
    }
};

class VxlStmtDynamicTest : public VxlStmtTest {
protected:
    // Returns void because the ASSERT macros need it. The value may be the first element of an
    // array, from which each iteration takes the next 8 bytes.
    void bindInteger(VXLStmt *stmt, uint32_t position, int64_t *value)
    {
        VXLBind *bind = nullptr;
        ASSERT_EQ(VXLBindByPos2(stmt, &bind, error, position, value, 8, VXL_TYPE_INTEGER, nullptr,
                                nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
    }
    // Binds without a buffer and leaves the value to the callback at execute time. The InValue
    // must therefore outlive the execute. Binding a position again replaces its earlier bind,
    // which lets one statement be run with several InValue objects.
    VXLBind *bindIn(VXLStmt *stmt, uint32_t position, InValue &in,
                    uint16_t type = VXL_TYPE_VARCHAR)
    {
        // Checked with EXPECT, since a function that returns a value cannot use ASSERT.
        VXLBind *bind = nullptr;
        EXPECT_EQ(VXLBindByPos2(stmt, &bind, error, position, nullptr, 2147483647, type, nullptr,
                                nullptr, nullptr, 0, nullptr, VXL_DATA_AT_EXEC),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        EXPECT_EQ(VXLBindDynamic(bind, error, &in, InValue::give, nullptr, nullptr), VXL_SUCCESS);
        return bind;
    }
    // Registers only the out callback. The name is passed with its colon, and the OutValues must
    // outlive the execute that fills it.
    void bindOut(VXLStmt *stmt, const char *name, OutValues &out, uint16_t type = VXL_TYPE_VARCHAR)
    {
        VXLBind *bind = nullptr;
        ASSERT_EQ(VXLBindByName2(stmt, &bind, error, name, static_cast<int32_t>(strlen(name)),
                                 nullptr, 2147483647, type, nullptr, nullptr, nullptr, 0, nullptr,
                                 VXL_DATA_AT_EXEC),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        ASSERT_EQ(VXLBindDynamic(bind, error, nullptr, nullptr, &out, OutValues::out),
                  VXL_SUCCESS);
    }
    // The values of column v of t in the order of id, through a dynamic define.
    std::vector<std::string> fetchDynamic(OutValues &out, const char *sql = "select v from t order by id")
    {
        // Executed with 0 iterations, the query runs but delivers no row, so the define can still
        // be made afterwards.
        VXLStmt *query = prepare(sql);
        EXPECT_EQ(execute(query, 0), 0) << vxlTestError(error).message;
        VXLDefine *define = nullptr;
        EXPECT_EQ(VXLDefineByPos2(query, &define, error, 1, nullptr, 2147483647, VXL_TYPE_LONG,
                                  nullptr, nullptr, nullptr, VXL_DYNAMIC_FETCH),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLDefineDynamic(define, error, &out, OutValues::fetched), VXL_SUCCESS);
        // Ten rows are asked for at once. The tables used here have fewer, so the fetch returns
        // the rows together with the end of the data.
        int result = VXLStmtFetch2(query, error, 10, VXL_FETCH_NEXT, 0, 0);
        EXPECT_EQ(result, VXL_NO_DATA) << vxlTestError(error).message;
        // Without this the last piece of the last row would be lacking from the result.
        out.flush();
        std::vector<std::string> values;
        for (uint32_t row = 0; row < attr<uint32_t>(query, VXL_HTYPE_STMT, VXL_ATTR_ROWS_FETCHED);
             row++)
            values.push_back(out.values[row][0]);
        release(query);
        return values;
    }
};

TEST(VxlStmtReturningText, IntoPlaceholdersAreWhereRowsGo)
{
    // An INSERT or UPDATE returns its rows' rowids too, by which the
    // expressions are read again from the rows as stored.
    struct Case {
        // The statement as a program writes it, with its INTO list.
        const char *sql;
        // What the engine gets: the INTO list is cut out, placeholders become numbered parameters,
        // and an INSERT or UPDATE also returns the rowid. The spaces left around the cut are part
        // of the expectation.
        const char *engine;
        // Bind positions of the INTO targets, in list order. In the first case :a is 1, so :x and
        // :y are 2 and 3.
        std::vector<uint32_t> into;
        // The query that reads the expressions again by rowid. Its rowid parameter is one past the
        // last placeholder: three placeholders make it ?4. A DELETE has none, because its rows are
        // gone.
        const char *reread;
        // Positions of the binds that the returned expressions use themselves and the second query
        // needs again, such as :k at position 2.
        std::vector<uint32_t> values;
    } cases[] = {
        // unquoted names come out folded to upper case
        {"update t set a = :a returning a, b into :x, :y",
         "UPDATE T SET A = ?1 RETURNING A, B , rowid ", {2, 3},
         "SELECT  A, B  FROM T  WHERE rowid = ?4", {}},
        {"delete from t where a = :a return nvl(a, 'into'), (select 1 into) into :x;",
         "DELETE FROM T WHERE A = ?1 RETURNING NVL(A, 'into'), (SELECT 1 AS \"1\" INTO) ;", {2},
         "", {}},
        {"insert into t values (:x) returning :x into :x",
         "INSERT INTO T VALUES (?1) RETURNING ?1 , rowid ", {1}, "SELECT  ?1  FROM T  WHERE rowid = ?2",
         {1}},
        {"insert into s.t (a) select :v from dual returning a * :k into :r",
         "INSERT INTO S.T (A) SELECT ?1 AS \":V\" FROM (SELECT 'X' AS DUMMY) RETURNING A * ?2 , rowid ", {3},
         "SELECT  A * ?2  FROM S.T  WHERE rowid = ?4", {2}},
        // not DML, or no INTO: as written
        {"select returning from t into :x", "SELECT RETURNING AS \"RETURNING\" FROM T INTO ?1", {}, "",
         {}},
        {"update t set a = 1 returning a", "UPDATE T SET A = 1 RETURNING A", {}, "", {}},
    };
    for (const Case &c : cases) {
        VxlTranslation t;
        ASSERT_EQ(vxlTranslate_statement(nullptr, c.sql, t), VXL_SUCCESS) << c.sql;
        EXPECT_EQ(t.engineSql, c.engine) << c.sql;
        EXPECT_EQ(t.returningInto, c.into) << c.sql;
        EXPECT_EQ(t.returningReread, c.reread) << c.sql;
        EXPECT_EQ(t.returningValues, c.values) << c.sql;
    }
}

TEST_F(VxlStmtDynamicTest, InBindsTakeTheirValueWholeOrInPieces)
{
    run("create table t(id integer, v long)");
    VXLStmt *insert = prepare("insert into t values (:1, :2)");
    // The bind refers to this variable, so assigning a new id before each execute is enough and
    // position 1 is bound just once.
    int64_t id = 1;
    bindInteger(insert, 1, &id);
    InValue whole;
    whole.value = std::string(40000, 'w');
    bindIn(insert, 2, whole);
    ASSERT_EQ(execute(insert, 1), 0) << vxlTestError(error).message;
    // One request is enough, because the callback answered that its first piece was the whole
    // value.
    EXPECT_EQ(whole.asked, (std::vector<uint8_t>{VXL_PIECE_ONE}));

    id = 2;
    InValue pieces;
    pieces.value = "abcdefghijklmnopqrstuvwxy";
    pieces.pieceSize = 10;
    // Takes the place of the bind to the first InValue, whose bytes are used up.
    bindIn(insert, 2, pieces);
    ASSERT_EQ(execute(insert, 1), 0) << vxlTestError(error).message;
    // The first request has the same code as for a whole value, since the library cannot know yet
    // that pieces will follow. It asks for the next piece until the callback answers with the
    // last.
    EXPECT_EQ(pieces.asked,
              (std::vector<uint8_t>{VXL_PIECE_ONE, VXL_PIECE_NEXT, VXL_PIECE_NEXT}));

    id = 3;
    InValue null;
    null.value = "ignored";
    // The indicator wins over the text: -1 stores a null and the value is not used.
    null.indicator = -1;
    bindIn(insert, 2, null);
    ASSERT_EQ(execute(insert, 1), 0) << vxlTestError(error).message;

    // Pieces that add up to more than the bind's maximum data size.
    id = 4;
    InValue large;
    // Eleven bytes come as 4, 4 and 3. The first two pieces make 8 and stay under the limit of 10,
    // so only the last one exceeds it.
    large.value = "abcdefghijk";
    large.pieceSize = 4;
    VXLBind *bind = bindIn(insert, 2, large);
    uint32_t most = 10;
    ASSERT_EQ(VXLAttrSet(bind, VXL_HTYPE_BIND, &most, sizeof most, VXL_ATTR_MAXDATA_SIZE, error),
              VXL_SUCCESS);
    // The whole row is refused, not stored with a cut value; the count for id 4 below confirms it.
    EXPECT_EQ(execute(insert, 1), 1461);
    release(insert);

    EXPECT_EQ(value(s.svc, "select length(v) from t where id = 1"), "40000");
    EXPECT_EQ(value(s.svc, "select v from t where id = 2"), "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(value(s.svc, "select count(*) from t where id = 3 and v is null"), "1");
    EXPECT_EQ(value(s.svc, "select count(*) from t where id = 4"), "0");
}

TEST_F(VxlStmtDynamicTest, DynamicDefinesTakeLongValuesPieceAfterPiece)
{
    run("create table t(id integer, v long)");
    run("insert into t values (1, 'short'), (2, null), (3, '" + std::string(25, 'x') + "')");
    OutValues out;
    EXPECT_EQ(fetchDynamic(out), (std::vector<std::string>{"short", "", std::string(25, 'x')}));
    // Row 3 came in three pieces of 10, 10 and 5 bytes.
    EXPECT_EQ(out.pieces, (std::vector<uint8_t>{VXL_PIECE_ONE, VXL_PIECE_ONE, VXL_PIECE_ONE,
                                                VXL_PIECE_NEXT, VXL_PIECE_NEXT}));
    // One index per row, so the indicators of rows 1 to 3 lie at 0, 8 and 16.
    EXPECT_EQ(out.indicators[0], 0);
    EXPECT_EQ(out.indicators[8], -1);
    EXPECT_EQ(out.indicators[16], 0);
}

TEST_F(VxlStmtDynamicTest, ACallbackThatFailsEndsTheCallAndLeavesTheSessionUsable)
{
    run("create table t(id integer, v long)");
    run("insert into t values (1, 'x')");
    OutValues out;
    // The callback still hands out a buffer but returns a failure, which must end the fetch.
    out.result = -1;
    VXLStmt *query = prepare("select v from t");
    ASSERT_EQ(execute(query, 0), 0);
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(query, &define, error, 1, nullptr, 2147483647, VXL_TYPE_LONG,
                              nullptr, nullptr, nullptr, VXL_DYNAMIC_FETCH),
              VXL_SUCCESS);
    ASSERT_EQ(VXLDefineDynamic(define, error, &out, OutValues::fetched), VXL_SUCCESS);
    EXPECT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21804);
    release(query);

    // Callbacks belong to binds and defines made dynamic.
    VXLStmt *insert = prepare("insert into t values (:1, 'y')");
    int64_t id = 2;
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, &id, 8, VXL_TYPE_INTEGER, nullptr, nullptr,
                            nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // This bind has a buffer of its own and was not made with the data-at-execute mode, so a
    // callback is refused.
    EXPECT_EQ(VXLBindDynamic(bind, error, nullptr, nullptr, &out, OutValues::out), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21805);
    // The refused call leaves the bind as it was, and the insert runs with its buffer.
    EXPECT_EQ(execute(insert, 1), 0) << vxlTestError(error).message;
    release(insert);
    EXPECT_EQ(value(s.svc, "select count(*) from t"), "2");
}

TEST_F(VxlStmtDynamicTest, ReturningIntoDeliversEveryRowOfEachIteration)
{
    run("create table t(id integer, grp integer, v varchar2(40))");
    run("insert into t values (1, 1, 'one'), (2, 1, 'two'), (3, 2, 'three'), (4, 3, 'four')");
    VXLStmt *update = prepare(
        "update t set v = upper(v) where grp = :g returning id, v || '!' into :ids, :vs");
    EXPECT_EQ(attr<uint8_t>(update, VXL_HTYPE_STMT, VXL_ATTR_STMT_IS_RETURNING), 1);
    // One group per iteration: the first matches two rows, the second one, the third none.
    int64_t groups[] = {1, 2, 9};
    bindInteger(update, 1, groups);
    OutValues ids, vs;
    ids.error = error;
    vs.chunkSize = 3; // "THREE!" comes in two pieces
    bindOut(update, ":ids", ids);
    bindOut(update, ":vs", vs);
    ASSERT_EQ(execute(update, 3), 0) << vxlTestError(error).message;
    ids.flush();
    vs.flush();
    // The sum over the iterations, 2 + 1 + 0.
    EXPECT_EQ(attr<uint64_t>(update, VXL_HTYPE_STMT, VXL_ATTR_UB8_ROW_COUNT), 3u);
    // Iteration 2 changed no row: its callbacks were not called.
    EXPECT_EQ(ids.rowsReturned, (std::vector<std::vector<uint32_t>>{{2}, {1}}));
    // The outer list is by iteration, the inner one by row within it.
    EXPECT_EQ(ids.values, (std::vector<std::vector<std::string>>{{"1", "2"}, {"3"}}));
    EXPECT_EQ(vs.values, (std::vector<std::vector<std::string>>{{"ONE!", "TWO!"}, {"THREE!"}}));
    release(update);

    // A bind with a buffer takes the first row of its iteration.
    VXLStmt *insert = prepare("insert into t (id, v) values (:id, 'five') returning v into :v");
    int64_t id = 5;
    char returned[8] = {};
    // The starting values of the indicator and length differ from the expected results, so a
    // variable left unwritten would show.
    int16_t indicator = -5;
    uint32_t length = 0;
    uint16_t code = 9;
    bindInteger(insert, 1, &id);
    VXLBind *bind = nullptr;
    // INTO targets are numbered with the other placeholders, so :v is position 2.
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 2, returned, sizeof returned, VXL_TYPE_VARCHAR,
                            &indicator, &length, &code, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(execute(insert, 1), 0) << vxlTestError(error).message;
    EXPECT_EQ(std::string(returned, length), "five");
    EXPECT_EQ(indicator, 0);
    release(insert);
}

// RETURNING gives the rows as stored: numbers at their column's scale,
// CHAR values padded, identity and DEFAULT values filled in, for every
// row of every iteration; DELETE gives what it removed.
TEST_F(VxlStmtDynamicTest, ReturningIntoGivesTheRowsAsStored)
{
    run("create table p (id number generated always as identity, amount number(5,2),"
        " code char(4), note varchar2(10) default 'none')");
    VXLStmt *insert = prepare("insert into p (amount, code) values (:a, :c)"
                              " returning id, amount, code, note into :i, :am, :co, :n");
    // The column keeps two decimals: 1.234 is stored as 1.23, 2.5 stays, and -0.005 rounds away
    // from zero to -0.01.
    char amounts[3][8] = {"1.234", "2.5", "-0.005"};
    uint32_t amountLengths[3] = {5, 3, 6};
    // The elements have no terminator, as "abcd" fills all 4 bytes; the length array says how much
    // of each counts.
    char codes[3][4] = {{'x'}, {'a', 'b'}, {'a', 'b', 'c', 'd'}};
    uint32_t codeLengths[3] = {1, 2, 4};
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, amounts, 8, VXL_TYPE_VARCHAR, nullptr,
                            amountLengths, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 2, codes, 4, VXL_TYPE_VARCHAR, nullptr,
                            codeLengths, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    OutValues ids, stored, padded, notes;
    bindOut(insert, ":i", ids);
    bindOut(insert, ":am", stored);
    bindOut(insert, ":co", padded);
    bindOut(insert, ":n", notes);
    ASSERT_EQ(execute(insert, 3), 0) << vxlTestError(error).message;
    for (OutValues *out : {&ids, &stored, &padded, &notes})
        out->flush();
    using Rows = std::vector<std::vector<std::string>>;
    // Three iterations of one row each give three inner lists, unlike the update below, whose two
    // rows share one.
    EXPECT_EQ(ids.values, (Rows{{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(stored.values, (Rows{{"1.23"}, {"2.5"}, {"-0.01"}}));
    EXPECT_EQ(padded.values, (Rows{{"x   "}, {"ab  "}, {"abcd"}}));
    EXPECT_EQ(notes.values, (Rows{{"none"}, {"none"}, {"none"}}));
    release(insert);

    // Several rows of one update, an expression with a value of its own.
    VXLStmt *update = prepare("update p set amount = amount + 0.004, code = 'z' where id >= :lo"
                              " returning id, amount, code || :k into :i, :am, :co");
    // The positions follow the text: :lo is 1 and :k, inside the returned expression, is 2, ahead
    // of the INTO targets.
    int64_t low = 2, factor = 2;
    bindInteger(update, 1, &low);
    bindInteger(update, 2, &factor);
    OutValues updatedIds, amountsAfter, codesAfter;
    bindOut(update, ":i", updatedIds);
    bindOut(update, ":am", amountsAfter);
    bindOut(update, ":co", codesAfter);
    ASSERT_EQ(execute(update, 1), 0) << vxlTestError(error).message;
    for (OutValues *out : {&updatedIds, &amountsAfter, &codesAfter})
        out->flush();
    EXPECT_EQ(updatedIds.values, (Rows{{"2", "3"}}));
    // Rounded again on storing: 2.504 becomes 2.5 and -0.006 becomes -0.01.
    EXPECT_EQ(amountsAfter.values, (Rows{{"2.5", "-0.01"}}));
    // The stored code is padded to four characters before the bound 2 is appended to it.
    EXPECT_EQ(codesAfter.values, (Rows{{"z   2", "z   2"}}));
    release(update);

    VXLStmt *remove = prepare("delete from p where id = 1 returning amount, code into :am, :co");
    OutValues removedAmount, removedCode;
    bindOut(remove, ":am", removedAmount);
    bindOut(remove, ":co", removedCode);
    ASSERT_EQ(execute(remove, 1), 0) << vxlTestError(error).message;
    removedAmount.flush();
    removedCode.flush();
    // The row no longer exists, so these are the values it had when it was removed.
    EXPECT_EQ(removedAmount.values, (Rows{{"1.23"}}));
    EXPECT_EQ(removedCode.values, (Rows{{"x   "}}));
    release(remove);
}

TEST_F(VxlStmtDynamicTest, ReturningIntoChecksItsTargets)
{
    run("create table t(id integer, v varchar2(40))");
    run("insert into t values (1, 'a long value')");
    struct Case {
        const char *sql;
        int32_t code;
    } cases[] = {
        {"update t set id = id returning id, v into :a", 913},
        {"update t set id = id returning id into :a, :b", 947},
    };
    for (const Case &c : cases) {
        VXLStmt *stmt = prepare(c.sql);
        OutValues out;
        bindOut(stmt, ":a", out);
        // Only the second statement has a :b; binding that name to the first would fail.
        if (c.code == 947)
            bindOut(stmt, ":b", out);
        // Binding succeeds in both cases and the execute compares the counts: two expressions with
        // one target give 913, one expression with two targets 947.
        EXPECT_EQ(execute(stmt, 1), c.code) << c.sql;
        release(stmt);
    }
    // A target never bound is found before the statement changes anything.
    VXLStmt *stmt = prepare("delete from t returning id into :a");
    // That the row survived shows in the update below, which still finds it and returns its text.
    EXPECT_EQ(execute(stmt, 1), 1008);
    release(stmt);
    // A callback with a return code takes a value too long for its buffer
    // cut, as a buffer of fixed size would.
    stmt = prepare("update t set id = 2 returning v into :a");
    OutValues out;
    out.withReturnCode = true;
    bindOut(stmt, ":a", out);
    EXPECT_EQ(execute(stmt, 1), VXL_SUCCESS_WITH_INFO);
    EXPECT_EQ(lastCode(), 1406);
    out.flush();
    // The value has 12 bytes and the chunk 10, so the last two are cut. The indicator keeps the
    // full length of 12.
    EXPECT_EQ(out.values[0][0], "a long val");
    EXPECT_EQ(out.code, 1406);
    EXPECT_EQ(out.indicators[0], 12);
    release(stmt);
    // The cut concerns only the returned copy; the update itself took effect.
    EXPECT_EQ(value(s.svc, "select count(*) from t where id = 2"), "1");
}

TEST_F(VxlStmtDynamicTest, TheLastRowidNamesTheLastRowChanged)
{
    run("create table t(id integer, v text)"); // rows 1, 2, ... of the engine
    VXLRowid *rowid = nullptr;
    ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&rowid), VXL_DTYPE_ROWID, 0,
                                 nullptr),
              VXL_SUCCESS);
    // Runs one statement and reads its rowid into the shared descriptor. The result is the row
    // number, or the negated status when there is no rowid, so the two cannot be confused.
    auto last = [&](const char *sql) {
        VXLStmt *stmt = prepare(sql);
        EXPECT_EQ(execute(stmt, 1), 0) << sql << ": " << vxlTestError(error).message;
        int result = VXLAttrGet(stmt, VXL_HTYPE_STMT, rowid, nullptr, VXL_ATTR_ROWID, error);
        release(stmt);
        return result == VXL_SUCCESS ? rowid->rowNumber : -result;
    };
    EXPECT_EQ(last("insert into t values (7, 'a')"), 1);
    EXPECT_EQ(last("insert into t values (3, 'b')"), 2);
    // Kept to check that a later statement on the same table reports the same object.
    uint32_t table = rowid->objectId;
    EXPECT_NE(table, 0u);
    // Row 1 again although row 2 was inserted last, so the rowid follows the update and not the
    // latest insert.
    EXPECT_EQ(last("update t set v = 'c' where id = 7"), 1);
    EXPECT_EQ(rowid->objectId, table);
    // The statement succeeds without changing a row, and the rowid of the earlier update must not
    // show through.
    EXPECT_EQ(last("update t set v = 'd' where id = 99"), -VXL_NO_DATA);
    EXPECT_EQ(last("delete from t where id = 3"), 2);
    EXPECT_EQ(last("select * from t"), -VXL_NO_DATA);
    VXLDescriptorFree(rowid, VXL_DTYPE_ROWID);
}

} // namespace
