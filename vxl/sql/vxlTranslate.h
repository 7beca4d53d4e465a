// vxlTranslate.h - Varenta SQL to engine SQL, once per prepared statement.
//
// What the translation changes, and nothing else (strings, quoted names
// and comments are copied as they stand; what it does not know passes
// through, for the engine to run or to reject with its own errors):
//   - placeholders :name, :1, :2 ... and :"Quoted" become the engine's
//     numbered parameters ?1, ?2 ... in the order the names first appear;
//     a name written twice (ignoring case, unless quoted) is one placeholder;
//   - CREATE TABLE columns of the database's types get engine declared types
//     that keep the Varenta type (vxlSqlType.h), NUMBER columns the
//     collation vxl_number and a check of their values, sized character
//     and RAW columns a check of their size; GENERATED ... AS IDENTITY on a
//     PRIMARY KEY column makes it the engine's row id (values 1, 2, ...);
//   - FROM dual reads a one-row table with the column DUMMY ('X');
//   - OFFSET n ROWS / FETCH FIRST|NEXT m ROWS ONLY become LIMIT m OFFSET n;
//   - DATE '...' and TIMESTAMP '...' literals become text of the stored
//     forms (vxlStored.h);
//   - a / b becomes vxl_div(a, b), the database's division
//     (vxlTranslateArith.h);
//   - SYSDATE and CURRENT_DATE, SYSTIMESTAMP and CURRENT_TIMESTAMP become
//     the functions that give them in the stored forms; MINUS is EXCEPT;
//   - FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED] is dropped (a
//     writer holds the database's writer lock anyway);
//   - names not quoted are upper case; select items without an alias get
//     the name the database gives them; ORDER BY puts nulls last (first
//     with DESC); key columns are NOT NULL;
//   - N'...' and q'<...>' literals are strings, '' is NULL, number literals
//     beyond 15 digits are their text (with a unary minus too);
//   - with a column reader (vxlTranslateColumns.h): `+` and `-` of time
//     columns are time sums, and the values INSERT and UPDATE give
//     NUMBER(p) and INTEGER columns are rounded to whole numbers;
//   - with a column reader: LOB columns read in expressions and copied by
//     select lists are read whole through vxl_lob_text / vxl_lob_bytes
//     (vxlTranslateLob.h);
//   - CURSOR(subquery) items of a select list become NULL columns and
//     the outer values their subqueries read hidden columns
//     (vxlTranslateCursor.h);
//   - seq.NEXTVAL / seq.CURRVAL and sequence DDL (vxlSequence.h), MERGE,
//     TRUNCATE TABLE, CREATE OR REPLACE VIEW and ALTER TABLE ADD (...)
//     become engine statements (the first in engineSql, the others in
//     `after`).
#ifndef VXL_TRANSLATE_H
#define VXL_TRANSLATE_H

#include "vxlInternal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define VXL_ERR_INVALID_DATATYPE 902, "invalid datatype %s"
#define VXL_ERR_UNIMPLEMENTED 3001, "unimplemented feature: %s"
#define VXL_ERR_NOT_ENDED 933, "SQL command not properly ended"
#define VXL_ERR_UNTERMINATED_STRING 1756, "quoted string not properly terminated"

struct VxlNameScope;

// Reads the columns of an engine table or view (name and engine declared
// type) into `columns`; false for an object that does not exist
// (vxlTranslateColumns.h).
using VxlColumnReader = std::function<bool(
    const std::string &engineTable, std::vector<std::pair<std::string, std::string>> &columns)>;

// The translator's tokens of a text (byte ranges), which every pass over
// SQL text reads: nothing inside a string, quoted name or comment is ever
// taken for something else.
enum class VxlSqlTokenKind { space, comment, string, name, word, number, placeholder, symbol };
struct VxlSqlToken {
    VxlSqlTokenKind kind;
    size_t start, end;
};
std::vector<VxlSqlToken> vxlTranslate_tokens(std::string_view sql);

struct VxlTranslation {
    // A piece of the engine text and where it came from: verbatim pieces map
    // byte for byte, written ones to the start of what they replace.
    struct Span {
        size_t engineStart;
        size_t userStart;
        bool verbatim;
    };

    std::string engineSql;
    // The distinct placeholder names as first written, without the colon
    // and quotes ("id", "1", "Mixed"); engine parameter ?N is
    // placeholders[N - 1].
    std::vector<std::string> placeholders;
    std::vector<Span> spans;
    // With names resolved first (vxlTranslate_names), the spans of that
    // pass: the translation's own spans lead into its text, these on into
    // the user's.
    std::vector<Span> nameSpans;
    // CREATE TABLE and ALTER TABLE: the table (as the engine names it)
    // whose store triggers are made anew around the statement
    // (vxlStoreTriggers.h).
    std::string storeTable;
    std::string renamedTo; // ALTER TABLE ... RENAME TO: the table's new name
    // DROP TABLE: the table (as the engine names it), whose LOB values kept
    // in chunks go with it (vxlLobChunks.h).
    std::string droppedTable;
    // CREATE TABLE ... AS SELECT: the new table, whose copies of LOB values
    // kept in chunks become values of its own (vxlLobChunks.h).
    std::string copiedTable;
    // ALTER TABLE ... MODIFY: the engine text of each modified column, as
    // a column of CREATE TABLE would have it (vxlAlterModify.h).
    std::vector<std::string> modified;
    // Engine statements that run after engineSql in each iteration, with
    // the same binds (the further parts of a MERGE, further columns of an
    // ALTER TABLE ADD ...); the rows changed of a counted one add to the
    // statement's row count.
    struct Follower {
        std::string sql;
        bool counted;
    };
    std::vector<Follower> after;
    // CREATE, ALTER and DROP SEQUENCE (vxlSequence.h): the sequence and
    // its options by their first word (START, INCREMENT, MINVALUE,
    // MAXVALUE, CYCLE, CACHE; "" for NOMINVALUE ..., "0"/"1" for the flags).
    enum class SequenceDdl { none, create, alter, drop } sequenceDdl = SequenceDdl::none;
    std::string sequence;
    std::map<std::string, std::string> sequenceOptions;
    // For each item of a query's select list, the type text of an item
    // that is a CAST(... AS type) (which describes it), else empty.
    std::vector<std::string> castTypes;
    // The sequences whose NEXTVAL the statement takes.
    std::vector<std::string> sequencesUsed;
    // The placeholder positions (1 based) RETURNING ... INTO of a DML
    // statement writes, in the order of its expressions; the engine text
    // keeps RETURNING expr, ... and drops INTO.
    std::vector<uint32_t> returningInto;
    // RETURNING of an INSERT or UPDATE: the engine gives each row's rowid
    // after the expressions, and returningReread reads the expressions
    // again from the stored row, its rowid bound to returningRowidSlot and
    // the placeholders of the expressions (returningValues) as in the
    // statement.
    std::string returningReread;
    std::vector<uint32_t> returningValues;
    int returningRowidSlot = 0;
    // When the translation read column types (arithmetic on time columns):
    // the tables' columns it read (vxlTranslateColumns.h), and the engine's
    // schema version they were read at.
    std::string columnSignature;
    int64_t schemaVersion = 0;
    // CURSOR(subquery) items of the select list (vxlTranslateCursor.h):
    // the column each is, its subquery (outer references as :1, :2 ...)
    // translated once, and the hidden columns after the visible ones
    // whose values each row binds to those placeholders, in order.
    struct NestedCursor {
        uint32_t column = 0;
        uint32_t firstHidden = 0; // counted from the first hidden column
        uint32_t hidden = 0;
        std::shared_ptr<const VxlTranslation> translation;
    };
    std::vector<NestedCursor> cursors;
    uint32_t hiddenColumns = 0;
    // With cursor items, the spans of the text the rest of the
    // translation read into the user's.
    std::vector<Span> cursorSpans;

    // The byte of the user's text that a byte of the engine text (a parse
    // offset the engine gave) stands for.
    size_t userOffset(size_t engineOffset) const;
};

// SQL text with every name of an object resolved for a scope
// (vxlTranslateNames.cpp): the engine text and its spans into the user's.
// Fails with the resolution's errors (vxlNames.h), the parse offset at the
// name.
int vxlTranslate_names(VXLError *error, const VxlNameScope &scope, std::string_view sql,
                       std::string &engineSql, std::vector<VxlTranslation::Span> &spans);

// The byte of a text that a byte of the text made from it stands for.
size_t vxlTranslate_mapOffset(const std::vector<VxlTranslation::Span> &spans, size_t offset);

// Translates one statement text. Fails only where the text is surely
// wrong as Varenta SQL: a column type that names a Varenta type with a
// size out of range or missing (ZKV-00902, the parse offset at the type),
// a date or timestamp literal that is no date (ZKV-01861, at the literal).
// With a scope, the names of objects are resolved for it first; with a
// column reader, `+` and `-` of a time column become time sums too.
int vxlTranslate_statement(VXLError *error, std::string_view sql, VxlTranslation &out,
                           const VxlNameScope *scope = nullptr,
                           const VxlColumnReader *columns = nullptr);

// Every placeholder of a text in order of appearance, as the translation
// reads them: its name as written (without colon and quotes) and the key
// binds by name find it by (upper case unless quoted). Appearances with
// one key are one placeholder, numbered by the first.
struct VxlPlaceholderUse {
    std::string name;
    std::string key;
};
std::vector<VxlPlaceholderUse> vxlTranslate_placeholders(std::string_view sql);

// A name as a quoted engine identifier ("a""b" for a"b).
std::string vxlTranslate_quoted(const std::string &name);

// Turns the parse offset of a failure recorded on `error` while running
// the engine text into the offset in the user's text.
void vxlTranslate_mapErrorOffset(VXLError *error, const VxlTranslation &translation);

#endif // VXL_TRANSLATE_H
