// vxlBlockParser.cpp - recursive descent over a block's tokens. Names are
// resolved while parsing, innermost scope first, so that each piece of SQL
// is translated once with its variables and binds as engine parameters; a
// name the block does not declare is left to the SQL (a column, a
// function).
#include "vxlBlockParser.h"
#include "vxlNames.h"

#include "vxlBlockErrors.h"
#include "vxlBlockLexer.h"

#include <map>
#include <set>

namespace {

// A text that is no valid block: where, and what was wrong.
struct ParseFailure {
    // A byte offset into the block's text, from which compileError counts the line and column.
    size_t at;
    std::string message;
};

// Token index ranges [from, to), each after a text of the library's own
// (a space when none is given).
struct Range {
    size_t from, to;
    // Not owned: the text must live until sqlOf has read the range, which matters where
    // attributeAssignment builds its leads at run time.
    const char *lead = " ";
};
using Ranges = std::vector<Range>;

// Handlers and RAISE look here only after the declared exceptions, so a block's own exception of
// the same name wins.
const std::map<std::string, int32_t, std::less<>> NAMED_CONDITIONS = {
    {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422}, {"ZERO_DIVIDE", 1476},
    {"DUP_VAL_ON_INDEX", 1}, {"VALUE_ERROR", 6502},  {"INVALID_NUMBER", 1722},
};

// Words that end a list of statements.
const std::set<std::string, std::less<>> LIST_ENDS = {"END", "ELSE", "ELSIF", "EXCEPTION", "WHEN"};

// One Parser reads one text. vxlBlockLexer_read fills t_ once, and from then on p_ moves over the
// tokens: statement() picks the reader for each statement, scan() marks out token ranges, and
// sqlOf() turns ranges into engine SQL, with refAt() resolving the names in them. Results go into
// program_ as they are read, and a ParseFailure thrown at any depth ends the whole parse.
class Parser {
public:
    Parser(std::string_view sql, const VxlStmtText &text, VxlBlockProgram &program,
           const VxlNameScope *names, const VxlColumnReader *columns)
        : sql_(sql), text_(text), program_(program), names_(names), columns_(columns)
    {
    }

    void run()
    {
        size_t badAt = 0;
        if (!vxlBlockLexer_read(sql_, t_, &badAt))
            throw ParseFailure{badAt, "invalid character or text left open"};
        // A CALL has no declarations, so no scope is opened: its arguments can use placeholders
        // but no variables. The ';' after it is optional.
        if (peek().is("CALL")) {
            p_++;
            VxlBlockStmt call = callStatement(false);
            accept(";");
            program_.main.body.push_back(std::move(call));
        } else {
            // unit() closes the scope its caller opened, so each call of it needs exactly one push
            // before it.
            scopes_.emplace_back();
            unit(program_.main, true);
            accept(";");
        }
        if (peek().kind != VxlTokenKind::end)
            fail("the end of the block");
    }

    void routine(VxlBlockRoutine &r)
    {
        size_t badAt = 0;
        if (!vxlBlockLexer_read(sql_, t_, &badAt))
            throw ParseFailure{badAt, "invalid character or text left open"};
        // The text has to start at PROCEDURE or FUNCTION; a CREATE still in front would fail in
        // this expect.
        if (!accept("PROCEDURE")) {
            expect("FUNCTION");
            r.function = true;
        }
        r.name = name();
        // Parameters and the routine's own declarations share this scope, which unit() closes
        // after the routine's END.
        scopes_.emplace_back();
        if (accept("(")) {
            do
                r.params.push_back(parameter());
            while (accept(","));
            expect(")");
        }
        if (r.function) {
            expect("RETURN");
            size_t from = p_;
            // The type runs over plain words up to IS or AS. A size such as (10) ends the run and
            // then fails, because IS or AS is expected there.
            while (peek().kind == VxlTokenKind::word && !peek().is("IS") && !peek().is("AS"))
                p_++;
            if (from == p_)
                fail("a datatype");
            r.returnType = parameterType(from, p_);
        }
        if (!accept("IS"))
            expect("AS");
        // Lets unit() read declarations with no DECLARE before them. unit() clears the flag at
        // once, so blocks inside the routine need the word again.
        routineBody_ = true;
        unit(program_.main, false);
        accept(";");
        if (peek().kind != VxlTokenKind::end)
            fail("the end of the routine");
    }

private:
    // A parameter's type has no size: VARCHAR2 and the like take any text.
    VxlBlockVarType parameterType(size_t from, size_t to)
    {
        static const std::set<std::string, std::less<>> unsized = {
            "VARCHAR2", "NVARCHAR2", "VARCHAR", "CHAR", "NCHAR", "RAW", "STRING"};
        // Matches a lone word only. The default type returned has no column type set; everything
        // else goes through typeOf.
        if (to == from + 1 && unsized.count(t_[from].word))
            return VxlBlockVarType{};
        return typeOf(from, to);
    }

    VxlBlockRoutine::Param parameter()
    {
        VxlBlockRoutine::Param param;
        std::string declared = name();
        // With IN alone, or with neither word, the mode keeps the default of Param.
        if (accept("OUT")) {
            param.mode = VxlBlockRoutine::Param::Mode::out;
        } else if (accept("IN")) {
            if (accept("OUT"))
                param.mode = VxlBlockRoutine::Param::Mode::inOut;
        }
        size_t from = p_;
        while (peek().kind != VxlTokenKind::end && !peek().is(",") && !peek().is(")") &&
               !peek().is(":=") && !peek().is("DEFAULT"))
            p_++;
        if (from == p_)
            fail("a datatype");
        param.type = parameterType(from, p_);
        if (accept(":=") || accept("DEFAULT")) {
            // Ends at a ',' outside parentheses or at the ')' that closes the parameter list. The
            // value is read before declare() below, so it can use the earlier parameters but not
            // this one.
            param.defaultValue = expression({","});
            param.hasDefault = true;
        }
        param.slot = declare(declared, param.type);
        return param;
    }

    const VxlToken &peek(size_t ahead = 0) const
    {
        // A look past the last token gives the end token again, so callers can look ahead without
        // checking the length. This needs a successful vxlBlockLexer_read, which leaves at least
        // that token in t_.
        size_t i = p_ + ahead;
        return t_[i < t_.size() ? i : t_.size() - 1];
    }

    [[noreturn]] void fail(const std::string &expected) const
    {
        // Blames the token at p_, so call it before moving past the token that is wrong.
        const VxlToken &at = peek();
        std::string found = at.kind == VxlTokenKind::end ? "end of text"
                                                         : std::string(sql_.substr(at.start, at.stop - at.start));
        throw ParseFailure{at.start, "found \"" + found + "\" where " + expected + " was expected"};
    }

    bool accept(std::string_view word)
    {
        // VxlToken::is is false for quoted names, texts and placeholders, so "BEGIN" in double
        // quotes is not taken for the keyword.
        if (!peek().is(word))
            return false;
        p_++;
        return true;
    }

    void expect(std::string_view word)
    {
        if (!accept(word))
            fail(std::string(word));
    }

    std::string name()
    {
        // Takes any word, keywords and quoted names included; a caller that must tell them apart
        // looks at the token first.
        if (peek().kind != VxlTokenKind::word)
            fail("a name");
        return t_[p_++].word;
    }

    // ---- scopes -------------------------------------------------------

    uint32_t declare(const std::string &name, const VxlBlockVarType &type)
    {
        // The slot is both the program's variable number and the index into types_, so the two
        // must grow together. types_ starts empty, hence the program handed in must start with
        // slots at 0. Slots are not reused when a scope closes. A name declared again in the same
        // scope moves to the new slot, while the old one keeps its place.
        auto slot = static_cast<uint32_t>(program_.slots++);
        types_.push_back(type);
        scopes_.back()[name] = slot;
        return slot;
    }

    const uint32_t *lookup(const std::string &name) const
    {
        // Walks from the innermost scope outwards, so an inner declaration hides an outer one. The
        // pointer leads into the scope's map and is good until that scope is closed; null means
        // the block does not declare the name.
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            auto found = scope->find(name);
            if (found != scope->end())
                return &found->second;
        }
        return nullptr;
    }

    // ---- references ---------------------------------------------------

    VxlBlockRef bindRef(const VxlToken &token) const
    {
        // The key is made from the placeholder as written, colon and quotes included, and compared
        // with the keys listed for the statement. Positions count from 1 and slots from 0, so
        // position 3 gives slot 2.
        std::string written(sql_.substr(token.start, token.stop - token.start));
        std::string key = vxlStmtText_key(written.data(), written.size());
        for (const VxlPlaceholder &placeholder : text_.placeholders)
            if (placeholder.key == key) {
                VxlBlockRef ref;
                ref.kind = VxlBlockRef::Kind::bind;
                ref.slot = placeholder.position - 1;
                return ref;
            }
        throw ParseFailure{token.start, "placeholder " + written + " is unknown"};
    }

    // The reference the tokens at i stand for, and how many they are; 0
    // when they are none (SQL of its own).
    // The index of a matching ')' for the '(' at i, before end.
    size_t closing(size_t i, size_t end) const
    {
        // Token i is itself the first "(", which takes depth to 1; the match is the ")" that
        // brings it back to 0. The search stays before `end`, so an index cannot run out of the
        // piece of SQL it stands in.
        int depth = 0;
        for (size_t j = i; j < end; j++) {
            if (t_[j].is("("))
                depth++;
            else if (t_[j].is(")") && --depth == 0)
                return j;
        }
        throw ParseFailure{t_[i].start, "\"(\" is not closed"};
    }

    // What follows a placeholder that is an array or a collection:
    // (index), .COUNT, .FIRST, .LAST, .LIMIT, .NEXT(index), .PRIOR(index),
    // .EXISTS(index); the tokens it takes (none for another .name, an
    // attribute of an object bind).
    size_t arrayPart(size_t i, size_t end, VxlBlockRef &ref)
    {
        static const std::map<std::string, VxlBlockRef::Kind, std::less<>> methods = {
            {"COUNT", VxlBlockRef::Kind::count}, {"FIRST", VxlBlockRef::Kind::first},
            {"LAST", VxlBlockRef::Kind::last},   {"NEXT", VxlBlockRef::Kind::next},
            {"PRIOR", VxlBlockRef::Kind::prior}, {"EXISTS", VxlBlockRef::Kind::exists},
            {"LIMIT", VxlBlockRef::Kind::limit},
        };
        size_t used = 0;
        if (i + 1 < end && t_[i].is(".") && t_[i + 1].kind == VxlTokenKind::word) {
            // DELETE, EXTEND and TRIM are not in the map either: they are statements, and
            // statement() picks them up after target() has taken just the placeholder.
            auto method = methods.find(t_[i + 1].word);
            if (method == methods.end())
                return 0; // an object's attribute (sqlOf)
            ref.kind = method->second;
            used = 2;
            if (ref.kind != VxlBlockRef::Kind::next && ref.kind != VxlBlockRef::Kind::prior &&
                ref.kind != VxlBlockRef::Kind::exists)
                return used;
            i += 2;
            if (i >= end || !t_[i].is("("))
                throw ParseFailure{t_[i - 1].start, t_[i - 1].word + " needs an index"};
        } else if (i < end && t_[i].is("(")) {
            ref.kind = VxlBlockRef::Kind::element;
        } else {
            return 0;
        }
        // An index is SQL that may hold further indexed placeholders, as in :a(:b(:c(1))), so this
        // recursion is counted together with that of statements.
        Nesting nesting(*this, t_[i].start);
        size_t close = closing(i, end);
        if (close == i + 1)
            throw ParseFailure{t_[i].start, "an index is missing"};
        // The index is held by pointer because a VxlBlockSql holds references in its turn; copies
        // of the reference share it. For .NEXT(3) `used` is 2 and the parentheses with their
        // content are 3 tokens, so 5 is returned; for (3) alone it is 3.
        ref.index = std::make_shared<VxlBlockSql>(sqlOf({{i + 1, close}}, "SELECT "));
        return used + close - i + 1;
    }

    // %FOUND, %NOTFOUND, %ISOPEN or %ROWCOUNT at i, into ref.field.
    bool attributeAt(size_t i, size_t end, VxlBlockRef &ref) const
    {
        static const std::set<std::string, std::less<>> attributes = {"FOUND", "NOTFOUND",
                                                                      "ISOPEN", "ROWCOUNT"};
        // False means there is no attribute here and ref is untouched. A '%' followed by a word
        // outside the set is an error instead, so for a declared cursor nothing but these four
        // names can follow the '%'.
        if (i + 1 >= end || !t_[i].is("%") || t_[i + 1].kind != VxlTokenKind::word)
            return false;
        if (!attributes.count(t_[i + 1].word))
            throw ParseFailure{t_[i + 1].start, "attribute %" + t_[i + 1].word + " is unknown"};
        ref.field = t_[i + 1].word;
        return true;
    }

    // Resolves the tokens at i into ref and returns how many they are; 0 leaves them to the SQL.
    // p_ does not move, so the same call serves as a look ahead. When 0 is returned, ref may be
    // partly filled and is not to be used.
    size_t refAt(size_t i, size_t end, VxlBlockRef &ref)
    {
        const VxlToken &token = t_[i];
        if (token.kind == VxlTokenKind::bind) {
            ref = bindRef(token);
            return 1 + arrayPart(i + 1, end, ref);
        }
        // A word after a '.' is a column or attribute of what stands before it. This is how t.a
        // can name the column while a variable a is declared; a bare a would become the variable.
        if (token.kind != VxlTokenKind::word || (i > 0 && t_[i - 1].is(".")))
            return 0;
        const uint32_t *slot = lookup(token.word);
        if (!slot) {
            // SQL%..., SQLCODE and SQLERRM are tried after the lookup, so a variable declared
            // under one of these names hides them.
            if (token.is("SQL") && attributeAt(i + 1, end, ref)) {
                ref.kind = VxlBlockRef::Kind::sqlAttribute;
                return 3;
            }
            if (token.is("SQLCODE") || token.is("SQLERRM")) {
                ref.kind = token.is("SQLCODE") ? VxlBlockRef::Kind::sqlcode : VxlBlockRef::Kind::sqlerrm;
                return 1;
            }
            return 0;
        }
        ref.slot = *slot;
        if (types_[*slot].kind == VxlBlockVarType::Kind::cursor && attributeAt(i + 1, end, ref)) {
            ref.kind = VxlBlockRef::Kind::cursorAttribute;
            return 3;
        }
        if (types_[*slot].kind == VxlBlockVarType::Kind::record) {
            // A query loop's record has no value as a whole, so the three tokens r . name are
            // required and taken together.
            if (i + 2 >= end || !t_[i + 1].is(".") || t_[i + 2].kind != VxlTokenKind::word)
                throw ParseFailure{token.start, "a record is used by its fields (" + token.word + ".name)"};
            ref.kind = VxlBlockRef::Kind::field;
            ref.field = t_[i + 2].word;
            return 3;
        }
        // An exception has a slot but no value; in SQL its name is left as plain text.
        if (types_[*slot].kind == VxlBlockVarType::Kind::exception)
            return 0;
        ref.kind = VxlBlockRef::Kind::variable;
        return 1;
    }

    // A target of an assignment or an INTO list.
    VxlBlockRef target()
    {
        VxlBlockRef ref;
        // Reads one reference at p_ and moves past it. SQLCODE and SQLERRM resolve as references
        // too but cannot be written, so they are refused with the undeclared names.
        size_t used = refAt(p_, t_.size(), ref);
        if (!used || ref.kind == VxlBlockRef::Kind::sqlcode || ref.kind == VxlBlockRef::Kind::sqlerrm) {
            if (peek().kind == VxlTokenKind::word)
                throw ParseFailure{peek().start, "identifier " + peek().word + " must be declared"};
            fail("a variable or placeholder");
        }
        // constants_ also holds the variables of range loops, so assigning to a loop counter
        // inside its loop fails here.
        if (ref.kind == VxlBlockRef::Kind::variable && constants_.count(ref.slot))
            throw ParseFailure{peek().start, "constant " + peek().word + " cannot be assigned"};
        p_ += used;
        return ref;
    }

    // ---- SQL pieces ---------------------------------------------------

    // Engine SQL from token ranges, the library's `prefix` first and its
    // `suffix` last, with every reference replaced by a placeholder of its own.
    VxlBlockSql sqlOf(const Ranges &ranges, const std::string &prefix,
                      const char *suffix = "")
    {
        // Builds the text piece by piece and notes where each piece came from. With x and y
        // variables, the block's "x + y" and the prefix "SELECT " give "SELECT :vxlb1 + :vxlb2"
        // and two entries in refs. A variable used twice gets two placeholders, since :vxlbN
        // stands for refs[N - 1].
        VxlBlockSql out;
        std::string piece = prefix;
        out.prefix = prefix.size();
        out.start = ranges.empty() ? 0 : t_[ranges[0].from].start;
        size_t count = 0;
        for (const Range &range : ranges)
            count += range.to - range.from;
        bool first = true;
        for (const Range &range : ranges) {
            for (size_t i = range.from; i < range.to;) {
                // Between two tokens of one range the block's own spacing and comments are copied;
                // between ranges the lead is put in, because the text that lay there was left out
                // on purpose.
                if (i == range.from && !first)
                    piece.append(range.lead);
                else if (i != range.from)
                    piece.append(sql_.substr(t_[i - 1].stop, t_[i].start - t_[i - 1].stop));
                first = false;
                size_t to = range.to;
                // The two lists run in parallel: where a piece starts in the engine text, and the
                // byte of the block it came from. blockOffset searches them.
                out.pieceStarts.push_back(piece.size());
                out.pieceAt.push_back(t_[i].start);
                VxlBlockRef ref;
                // Bounded by the range and not by the whole text, so a range holding just a
                // placeholder does not pick up the index or attributes that follow it in the
                // block.
                size_t used = refAt(i, to, ref);
                if (used) {
                    out.refs.push_back(ref);
                    std::string value = ":vxlb" + std::to_string(out.refs.size());
                    i += used;
                    // :o.attribute[.attribute ...] reads an object bind's attributes.
                    while (ref.kind == VxlBlockRef::Kind::bind && i + 1 < to && t_[i].is(".") &&
                           t_[i + 1].kind == VxlTokenKind::word) {
                        std::string attribute;
                        for (char c : t_[i + 1].word)
                            attribute += c == '\'' ? std::string("''") : std::string(1, c);
                        // Each turn wraps the value once more: :o.a.b becomes
                        // vxl_attr(vxl_attr(:vxlb1, 'A'), 'B'). Quotes in a quoted attribute name
                        // are doubled, since the name goes into a text literal.
                        value = "vxl_attr(" + value + ", '" + attribute + "')";
                        i += 2;
                    }
                    piece.append(value);
                    continue;
                }
                piece.append(sql_.substr(t_[i].start, t_[i].stop - t_[i].start));
                i++;
            }
        }
        // A lone variable or placeholder needs no engine SQL, so the translation stays empty.
        // count is in tokens, so r.name (3) or :a(1) (4) does not take this way.
        if (count == 1 && out.refs.size() == 1) {
            out.simple = VxlBlockSql::Simple::ref;
            return out;
        }
        if (count == 1) {
            const VxlToken &only = t_[ranges[0].from];
            // NULL and '' both become the empty text value. A quoted name "NULL" is no literal, as
            // is() does not match it.
            if (only.kind == VxlTokenKind::text || only.is("NULL")) {
                out.simple = VxlBlockSql::Simple::literal;
                out.literal = VxlBlockValue::ofText(only.word == "NULL" && only.kind == VxlTokenKind::word
                                                        ? std::string()
                                                        : only.word);
                return out;
            }
        }
        // Reached only by pieces that are translated. The early returns above drop the suffix, so
        // a caller that needs one must pass ranges of more than one token.
        piece.append(suffix);
        VXLError *none = nullptr;
        // The translator's own message is not kept; the failure is reported at the first token of
        // the piece.
        if (vxlTranslate_statement(none, piece, out.translation, names_, columns_) != VXL_SUCCESS)
            throw ParseFailure{out.start, "the SQL is not valid"};
        // Grows with each translated piece, in the order of parsing; simple pieces add nothing.
        program_.columnSignature += out.translation.columnSignature;
        return out;
    }

    // Tokens from here up to a word or symbol of `stops`, a ';', an END
    // or an unmatched ')' at the outermost level; CASE ... END counts as a
    // level.
    size_t scan(const std::set<std::string, std::less<>> &stops)
    {
        // Leaves p_ on the token that ended the run and returns where it began, so the run is
        // [result, p_) and may be empty. In IF CASE WHEN a THEN b END THEN the first THEN lies
        // inside the CASE and is passed over, and the second one stops the scan.
        int depth = 0, cases = 0;
        size_t from = p_;
        for (;; p_++) {
            const VxlToken &token = peek();
            if (token.kind == VxlTokenKind::end)
                break;
            // The check for ")" comes before depth is lowered, so an unmatched one ends the run
            // and depth does not go below 0. That is how arguments and FOR queries end at the
            // parenthesis around them.
            if (depth == 0 && cases == 0 &&
                (token.is(";") || token.is(")") || token.is("END") ||
                 ((token.kind == VxlTokenKind::word || token.kind == VxlTokenKind::symbol) &&
                  !token.quoted && stops.count(token.word))))
                break;
            if (token.is("("))
                depth++;
            else if (token.is(")"))
                depth--;
            else if (token.is("CASE"))
                cases++;
            else if (token.is("END") && cases > 0)
                cases--;
        }
        return from;
    }

    VxlBlockSql expression(const std::set<std::string, std::less<>> &stops)
    {
        size_t from = scan(stops);
        if (from == p_)
            fail("an expression");
        // With "SELECT " in front, an expression becomes a statement that the translator can take.
        return sqlOf({{from, p_}}, "SELECT ");
    }

    // ---- declarations -------------------------------------------------

    VxlBlockVarType typeOf(size_t from, size_t to)
    {
        // Needs at least one token in [from, to), since t_[from] and t_[to - 1] are read; the
        // callers fail on an empty range first.
        VxlBlockVarType type;
        if (to == from + 1 && t_[from].is("SYS_REFCURSOR")) {
            type.kind = VxlBlockVarType::Kind::cursor;
            return type;
        }
        if (to - from >= 3 && t_[to - 2].is("%") && t_[to - 1].is("TYPE")) {
            // x%TYPE is the three tokens x, % and TYPE. The other variable's type is copied whole,
            // so this also works for one that was itself declared by %TYPE.
            if (to - from == 3) { // another variable's type
                const uint32_t *slot = lookup(t_[from].word);
                if (!slot)
                    throw ParseFailure{t_[from].start, "identifier " + t_[from].word + " must be declared"};
                return types_[*slot];
            }
            // t.c%TYPE is five tokens. Just the names are recorded and `typed` is not set here;
            // with a name scope at hand the table is also resolved, and the engine's name for it
            // replaces the written one.
            if (to - from == 5 && t_[from + 1].is(".")) { // a table's column
                type.ofTable = t_[from].word;
                type.ofColumn = t_[from + 2].word;
                VxlResolvedName table;
                if (names_) {
                    VXLError *none = nullptr;
                    if (vxlNames_resolve(none, *names_, "", type.ofTable, VxlNameUse::select,
                                         table) != VXL_SUCCESS)
                        throw ParseFailure{t_[from].start, "table " + type.ofTable + " is not there"};
                    type.ofTable = table.engineName;
                }
                return type;
            }
        }
        // The type is taken from the text as written, so a size such as NUMBER(10, 2) reaches
        // vxlSqlType_fromVarenta with it.
        std::string written(sql_.substr(t_[from].start, t_[to - 1].stop - t_[from].start));
        static const std::map<std::string, std::string, std::less<>> aliases = {
            {"PLS_INTEGER", "INTEGER"}, {"BINARY_INTEGER", "INTEGER"}, {"NATURAL", "INTEGER"},
            {"POSITIVE", "INTEGER"},    {"SIMPLE_INTEGER", "INTEGER"},
        };
        auto alias = aliases.find(t_[from].word);
        // The aliases apply to a lone word; with anything after the word, the written text is used
        // unchanged.
        if (alias != aliases.end() && to == from + 1)
            written = alias->second;
        if (!vxlSqlType_fromVarenta(written, type.column))
            throw ParseFailure{t_[from].start, "invalid datatype " + written};
        type.typed = true;
        return type;
    }

    void declaration(VxlBlockUnit &unit)
    {
        VxlBlockDecl decl;
        std::string declared = name();
        // name() has already moved past the first word, so peek(1) is the token after the cursor's
        // name. A variable that is itself called cursor, as in "cursor NUMBER;", therefore stays a
        // variable.
        if (declared == "CURSOR" && peek(1).is("IS")) { // CURSOR name IS query;
            std::string cursor = name();
            expect("IS");
            size_t from = scan({});
            if (from == p_)
                fail("a query");
            VxlBlockVarType type;
            type.kind = VxlBlockVarType::Kind::cursor;
            decl.type = type;
            decl.slot = declare(cursor, type);
            // Translated once, here, with the names visible at the declaration; OPEN c; copies the
            // result even if an inner block has since hidden one of those names.
            cursorQueries_[decl.slot] = sqlOf({{from, p_}}, "");
            expect(";");
            unit.decls.push_back(std::move(decl));
            return;
        }
        if (accept("EXCEPTION")) {
            VxlBlockVarType type;
            type.kind = VxlBlockVarType::Kind::exception;
            decl.type = type;
            decl.slot = declare(declared, type);
            expect(";");
            unit.decls.push_back(std::move(decl));
            return;
        }
        decl.constant = accept("CONSTANT");
        size_t from = p_;
        // NOT ends the type as well, so that NOT NULL can be read after it.
        while (peek().kind != VxlTokenKind::end && !peek().is(":=") && !peek().is(";") &&
               !peek().is("DEFAULT") && !peek().is("NOT"))
            p_++;
        if (from == p_)
            fail("a datatype");
        decl.type = typeOf(from, p_);
        if (accept("NOT")) {
            expect("NULL");
            decl.notNull = true;
        }
        if (accept(":=") || accept("DEFAULT")) {
            // Read before declare() below, so in an inner block "x NUMBER := x" takes its value
            // from the outer x.
            decl.init = expression({});
            decl.hasInit = true;
        } else if (decl.constant || decl.notNull) {
            fail("\":=\" (a constant or NOT NULL variable needs a value)");
        }
        expect(";");
        decl.slot = declare(declared, decl.type);
        if (decl.constant)
            constants_.insert(decl.slot);
        unit.decls.push_back(std::move(decl));
    }

    // ---- blocks and statements ----------------------------------------

    // [DECLARE decls] BEGIN stmts [EXCEPTION handlers] END [name]; the
    // caller has opened the unit's scope.
    void unit(VxlBlockUnit &unit, bool outermost)
    {
        // Declarations run up to BEGIN or the end of the text; in the latter case the expect below
        // reports the missing BEGIN.
        if (routineBody_ || accept("DECLARE")) {
            routineBody_ = false;
            while (!peek().is("BEGIN") && peek().kind != VxlTokenKind::end)
                declaration(unit);
        } else if (!peek().is("BEGIN")) {
            fail(outermost ? "DECLARE or BEGIN" : "BEGIN");
        }
        expect("BEGIN");
        // Loops and IF branches accept an empty list of statements, while a block and a handler
        // need at least one, which is NULL; when there is nothing to do.
        unit.body = statements();
        if (unit.body.empty())
            fail("a statement");
        if (accept("EXCEPTION")) {
            while (accept("WHEN"))
                unit.handlers.push_back(handler());
            if (unit.handlers.empty())
                fail("WHEN");
        }
        expect("END");
        // The name after END is passed over and not compared with anything.
        if (peek().kind == VxlTokenKind::word && !peek().is(";"))
            p_++; // the block's name
        // Closed only after the handlers have been read, so they still see the block's variables
        // and exceptions.
        scopes_.pop_back();
    }

    VxlBlockHandler handler()
    {
        VxlBlockHandler h;
        do {
            const VxlToken &token = peek();
            std::string condition = name();
            if (condition == "OTHERS" && !token.quoted) {
                h.others = true;
                // In a do-while, continue goes to the condition: accept("OR") still runs and
                // decides whether another name follows.
                continue;
            }
            // A declared exception is kept by slot and a named condition by its error number. A
            // variable of another kind under the same name does not count, and the search goes on
            // to the named conditions.
            const uint32_t *slot = lookup(condition);
            if (slot && types_[*slot].kind == VxlBlockVarType::Kind::exception) {
                h.exceptions.push_back(*slot);
                continue;
            }
            auto named = NAMED_CONDITIONS.find(condition);
            if (named == NAMED_CONDITIONS.end())
                throw ParseFailure{token.start, "exception " + condition + " must be declared"};
            h.codes.push_back(named->second);
        } while (accept("OR"));
        expect("THEN");
        h.body = statements();
        if (h.body.empty())
            fail("a statement");
        return h;
    }

    std::vector<VxlBlockStmt> statements()
    {
        std::vector<VxlBlockStmt> list;
        // Stops at an unquoted ending word without taking it; the caller then expects the one it
        // needs. WHEN is among them so that a handler's statements end where the next handler
        // starts.
        while (peek().kind != VxlTokenKind::end &&
               !(peek().kind == VxlTokenKind::word && !peek().quoted && LIST_ENDS.count(peek().word)))
            list.push_back(statement());
        return list;
    }

    void endLoop()
    {
        expect("END");
        expect("LOOP");
        if (peek().kind == VxlTokenKind::word)
            p_++; // the loop's label
        expect(";");
    }

    // Statements and indexes within each other, counted so that a text
    // nested beyond reason fails rather than exhausting the stack.
    class Nesting {
    public:
        Nesting(Parser &parser, size_t at) : parser_(parser)
        {
            // 200 levels are allowed and the 201st fails. If this throws, the destructor does not
            // run and the count stays raised, which does no harm because the failure ends the
            // parse.
            if (++parser_.nesting_ > MAX_NESTING)
                throw ParseFailure{at, "statements or indexes nest too deeply"};
        }
        ~Nesting() { parser_.nesting_--; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &parser_;
    };
    static constexpr int MAX_NESTING = 200;

    VxlBlockStmt statement()
    {
        Nesting nesting(*this, peek().start);
        VxlBlockStmt s;
        // `first` and `w` refer into t_, which does not change after the lexer has filled it, so
        // they keep naming the statement's first token while p_ moves on.
        const VxlToken &first = peek();
        if (first.kind == VxlTokenKind::word && !first.quoted) {
            const std::string &w = first.word;
            // A NULL statement is the VxlBlockStmt as constructed, with nothing filled in. The
            // keywords here win over variables; a variable called OPEN can still be assigned as
            // "OPEN" in quotes, because quoted words skip this part.
            if (w == "NULL" && peek(1).is(";")) {
                p_ += 2;
                return s;
            }
            if (w == "IF")
                return ifStatement(s);
            if (w == "LOOP") {
                p_++;
                s.kind = VxlBlockStmt::Kind::loop;
                s.bodies.push_back(statements());
                endLoop();
                return s;
            }
            if (w == "WHILE") {
                p_++;
                s.kind = VxlBlockStmt::Kind::whileLoop;
                s.exprs.push_back(expression({"LOOP"}));
                expect("LOOP");
                s.bodies.push_back(statements());
                endLoop();
                return s;
            }
            if (w == "FOR")
                return forStatement(s);
            if (w == "EXIT" || w == "CONTINUE") {
                p_++;
                s.kind = w == "EXIT" ? VxlBlockStmt::Kind::exitLoop : VxlBlockStmt::Kind::continueLoop;
                // Without WHEN exprs stays empty, which marks the unconditional form.
                if (accept("WHEN"))
                    s.exprs.push_back(expression({}));
                expect(";");
                return s;
            }
            if (w == "SELECT" || w == "WITH")
                return selectInto(s);
            if (w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "MERGE")
                return dml(s);
            if (w == "OPEN") {
                p_++;
                s.kind = VxlBlockStmt::Kind::open;
                s.target = target();
                // Placeholders number their slots separately from variables, so slot 0 of a
                // placeholder could hit the query of variable 0; the check of the kind below rules
                // that out. Any other cursor, or one followed by FOR, gets its query from this
                // statement.
                auto declared = cursorQueries_.find(s.target.slot);
                if (s.target.kind == VxlBlockRef::Kind::variable && declared != cursorQueries_.end() &&
                    peek().is(";")) {
                    s.sql = declared->second; // OPEN c; of CURSOR c IS query
                } else {
                    expect("FOR");
                    size_t from = scan({});
                    if (from == p_)
                        fail("a query");
                    s.sql = sqlOf({{from, p_}}, "");
                }
                expect(";");
                return s;
            }
            if (w == "FETCH" || w == "CLOSE") {
                p_++;
                s.kind = w == "FETCH" ? VxlBlockStmt::Kind::fetch : VxlBlockStmt::Kind::close;
                s.target = target();
                if (s.kind == VxlBlockStmt::Kind::fetch) {
                    expect("INTO");
                    s.targets = targets("");
                }
                expect(";");
                return s;
            }
            if (w == "RAISE") {
                p_++;
                s.kind = VxlBlockStmt::Kind::raise;
                // A bare RAISE; leaves the name empty. Otherwise a declared exception is marked by
                // userException and its slot, and a named condition by the name alone.
                if (!peek().is(";")) {
                    const VxlToken &token = peek();
                    s.name = name();
                    const uint32_t *slot = lookup(s.name);
                    if (slot && types_[*slot].kind == VxlBlockVarType::Kind::exception) {
                        s.userException = true;
                        s.slot = *slot;
                    } else if (!NAMED_CONDITIONS.count(s.name)) {
                        throw ParseFailure{token.start, "exception " + s.name + " must be declared"};
                    }
                }
                expect(";");
                return s;
            }
            if (w == "COMMIT" || w == "ROLLBACK") {
                p_++;
                s.kind = w == "COMMIT" ? VxlBlockStmt::Kind::commit : VxlBlockStmt::Kind::rollback;
                accept("WORK");
                expect(";");
                return s;
            }
            if (w == "DECLARE" || w == "BEGIN") {
                s.kind = VxlBlockStmt::Kind::block;
                s.block = std::make_shared<VxlBlockUnit>();
                // Opened here because unit() closes it at the block's END.
                scopes_.emplace_back();
                unit(*s.block, false);
                expect(";");
                return s;
            }
            if (w == "RETURN") {
                p_++;
                s.kind = VxlBlockStmt::Kind::returnFrom;
                if (!peek().is(";"))
                    s.exprs.push_back(expression({}));
                expect(";");
                return s;
            }
        }
        // An assignment or a call of a procedure.
        VxlBlockRef ref;
        // A look ahead: refAt leaves p_ where it is, and target() below reads the same tokens
        // again to take them.
        size_t used = first.kind == VxlTokenKind::word || first.kind == VxlTokenKind::bind
                          ? refAt(p_, t_.size(), ref)
                          : 0;
        // Placeholders come in even without ":=" right after them, because refAt stops before
        // .DELETE or an attribute name. A variable not followed by ":=" goes on to be read as a
        // call.
        if ((used && peek(used).is(":=")) || first.kind == VxlTokenKind::bind) {
            s.kind = VxlBlockStmt::Kind::assign;
            size_t bindAt = p_;
            s.target = target();
            // The token after the method's name decides: :c.DELETE; and :c.DELETE(2); are methods,
            // while :o.DELETE := 1; sets an attribute that happens to have that name.
            if (s.target.kind == VxlBlockRef::Kind::bind && peek().is(".") &&
                (peek(1).is("DELETE") || peek(1).is("EXTEND") || peek(1).is("TRIM")) &&
                (peek(2).is("(") || peek(2).is(";")))
                return collectionMethod(s);
            if (s.target.kind == VxlBlockRef::Kind::bind && peek().is("."))
                return attributeAssignment(s, bindAt);
            expect(":=");
            s.exprs.push_back(expression({}));
            expect(";");
            return s;
        }
        if (first.kind != VxlTokenKind::word)
            fail("a statement");
        // Without this check an undeclared variable would be read as a procedure call and the
        // message would complain about the ":=".
        if (peek(1).is(":="))
            throw ParseFailure{first.start, "identifier " + first.word + " must be declared"};
        s = callStatement(true);
        return s;
    }

    // :c.DELETE[(index)], :c.EXTEND[(count)] or :c.TRIM[(count)] on an
    // array or collection bind.
    VxlBlockStmt collectionMethod(VxlBlockStmt &s)
    {
        s.kind = VxlBlockStmt::Kind::collectionMethod;
        s.name = peek(1).word;
        // Steps over the '.' and the method's name. The target was filled in by statement(); exprs
        // stays empty when no index or count is given.
        p_ += 2;
        if (accept("(")) {
            s.exprs.push_back(expression({")"}));
            expect(")");
        }
        expect(";");
        return std::move(s);
    }

    // :o.a[.b ...] := value sets an attribute of an object bind, the bind
    // taking the new instance: for :o.a.b that is
    //   vxl_set_attr(:o, 'A', vxl_set_attr(vxl_attr(:o, 'A'), 'B', value))
    // (an attribute on the way that is null is ZKV-06530).
    VxlBlockStmt attributeAssignment(VxlBlockStmt &s, size_t bindAt)
    {
        std::vector<std::string> path;
        // If no word follows the '.', nothing is taken and expect(":=") fails on that '.', so past
        // that point path has at least one name and path.back() is valid.
        while (peek().is(".") && peek(1).kind == VxlTokenKind::word) {
            std::string quoted;
            for (char c : peek(1).word)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            path.push_back("'" + quoted + "'");
            p_ += 2;
        }
        expect(":=");
        size_t from = scan({});
        if (from == p_)
            fail("an expression");
        // one range of the bind for each level, then the value; a range's
        // lead closes what the one before opened
        std::vector<std::string> leads;
        // For :o.a.b the first lead is ", 'A', vxl_set_attr(vxl_attr(" and the last ", 'A'), 'B',
        // ". Each further level adds one vxl_attr( to `opened` and one closing read to `reads`.
        std::string opened, reads; // the reads of the attributes on the way
        for (size_t level = 1; level < path.size(); level++) {
            opened += "vxl_attr(";
            leads.push_back(reads + ", " + path[level - 1] + ", vxl_set_attr(" + opened);
            reads += ", " + path[level - 1] + ")";
        }
        leads.push_back(reads + ", " + path.back() + ", ");
        // The ranges keep bare pointers into `leads`, so the vector must be complete before this
        // point: a later push_back could move the strings. Each range covers the placeholder
        // alone, which keeps sqlOf from reading the attributes after it.
        Ranges ranges{{bindAt, bindAt + 1}};
        for (size_t level = 1; level < path.size(); level++)
            ranges.push_back({bindAt, bindAt + 1, leads[level - 1].c_str()});
        ranges.push_back({from, p_, leads.back().c_str()});
        // One vxl_set_attr( is open for each name in the path, the first from the prefix, so the
        // suffix has that many ')'.
        s.exprs.push_back(sqlOf(ranges, "SELECT vxl_set_attr(", std::string(path.size(), ')').c_str()));
        expect(";");
        return std::move(s);
    }

    VxlBlockStmt ifStatement(VxlBlockStmt &s)
    {
        s.kind = VxlBlockStmt::Kind::ifThen;
        p_++;
        do {
            // Condition n goes with body n. An ELSE adds a body without a condition: IF, one ELSIF
            // and ELSE give 2 exprs and 3 bodies.
            s.exprs.push_back(expression({"THEN"}));
            expect("THEN");
            s.bodies.push_back(statements());
        } while (accept("ELSIF"));
        if (accept("ELSE"))
            s.bodies.push_back(statements());
        expect("END");
        expect("IF");
        expect(";");
        return std::move(s);
    }

    VxlBlockStmt forStatement(VxlBlockStmt &s)
    {
        p_++;
        std::string variable = name();
        expect("IN");
        scopes_.emplace_back();
        // Only "(" followed by SELECT or WITH makes a query loop; a range may itself start with a
        // parenthesis, as in (a + 1)..10.
        if (peek().is("(") && (peek(1).is("SELECT") || peek(1).is("WITH"))) {
            p_++;
            s.kind = VxlBlockStmt::Kind::forQuery;
            size_t from = scan({});
            // The scan ended at the unmatched ")" of the loop's head. The query is translated
            // before the record is declared, so it cannot refer to the loop's own record.
            s.sql = sqlOf({{from, p_}}, "");
            expect(")");
            VxlBlockVarType record;
            record.kind = VxlBlockVarType::Kind::record;
            s.slot = declare(variable, record);
        } else {
            s.kind = VxlBlockStmt::Kind::forRange;
            s.reverse = accept("REVERSE");
            // The bounds are read before the loop's variable exists.
            scopes_.pop_back();
            // The lexer has made ".." a token of its own, even in 1..10, so it can serve as a
            // stop.
            s.exprs.push_back(expression({".."}));
            expect("..");
            s.exprs.push_back(expression({"LOOP"}));
            scopes_.emplace_back();
            VxlBlockVarType integer;
            vxlSqlType_fromVarenta("INTEGER", integer.column);
            integer.typed = true;
            s.slot = declare(variable, integer);
            // Makes target() refuse assignments to the counter within the loop.
            constants_.insert(s.slot);
        }
        expect("LOOP");
        s.bodies.push_back(statements());
        endLoop();
        scopes_.pop_back();
        return std::move(s);
    }

    // Targets up to a word of `stops` or ';'.
    std::vector<VxlBlockRef> targets(std::string_view stop)
    {
        std::vector<VxlBlockRef> list;
        do
            list.push_back(target());
        while (accept(","));
        // An empty stop means that ';' alone may end the list, as after FETCH ... INTO.
        if (!peek().is(";") && !peek().is(stop))
            fail(stop.empty() ? std::string("\";\"") : std::string(stop));
        return list;
    }

    // The first word `word` at the outermost level of tokens [from, to).
    size_t find(size_t from, size_t to, std::string_view word) const
    {
        // Gives `to` when the word is not there. Words in parentheses are passed over, so the INTO
        // or RETURNING found belongs to the statement itself and not to a subquery.
        int depth = 0;
        for (size_t i = from; i < to; i++) {
            if (t_[i].is("("))
                depth++;
            else if (t_[i].is(")"))
                depth--;
            else if (depth == 0 && t_[i].is(word))
                return i;
        }
        return to;
    }

    VxlBlockStmt selectInto(VxlBlockStmt &s)
    {
        s.kind = VxlBlockStmt::Kind::selectInto;
        // The whole statement is marked out first, then p_ goes back to read the targets and
        // finally jumps to the end again.
        size_t from = scan({});
        size_t end = p_;
        size_t into = find(from, end, "INTO");
        if (into == end) {
            p_ = from;
            throw ParseFailure{t_[from].start, "a SELECT in a block needs INTO"};
        }
        p_ = into + 1;
        s.targets = targets("FROM");
        // Cuts INTO and its targets out: SELECT a INTO x FROM t is translated as SELECT a FROM t.
        // p_ stands just after the targets here.
        s.sql = sqlOf({{from, into}, {p_, end}}, "");
        p_ = end;
        expect(";");
        return std::move(s);
    }

    VxlBlockStmt dml(VxlBlockStmt &s)
    {
        s.kind = VxlBlockStmt::Kind::dml;
        size_t from = scan({});
        size_t end = p_;
        size_t returning = find(from, end, "RETURNING");
        if (returning == end)
            returning = find(from, end, "RETURN");
        // The search starts at RETURNING, so the INTO of INSERT INTO is not mistaken for the one
        // before the targets.
        size_t into = returning == end ? end : find(returning, end, "INTO");
        if (into != end) {
            p_ = into + 1;
            s.targets = targets("");
            // The row the targets take is read again as stored, as the
            // statement's RETURNING ... INTO reads it; the placeholder after
            // INTO stands for the targets and is never bound.
            s.sql = sqlOf({{from, returning}, {returning + 1, into, " RETURNING "}}, "",
                          " INTO :vxlreturned");
        } else {
            s.sql = sqlOf({{from, end}}, "");
        }
        p_ = end;
        expect(";");
        return std::move(s);
    }

    VxlBlockStmt callStatement(bool needsEnd)
    {
        VxlBlockStmt s;
        s.kind = VxlBlockStmt::Kind::call;
        s.name = name();
        // A qualified name is kept as one string with dots, its unquoted parts in upper case.
        while (accept("."))
            s.name.append(".").append(name());
        if (accept("(")) {
            // p, p() and p(1) are all accepted; the first two both leave exprs empty.
            if (!accept(")")) {
                do
                    s.exprs.push_back(expression({","}));
                while (accept(","));
                expect(")");
            }
        }
        if (needsEnd)
            expect(";");
        return s;
    }

    std::string_view sql_;
    const VxlStmtText &text_;
    VxlBlockProgram &program_;
    const VxlNameScope *names_; // whose names its SQL resolves as (vxlNames.h)
    const VxlColumnReader *columns_; // the column types of the tables its SQL names
    std::vector<VxlToken> t_;
    size_t p_ = 0;
    // Innermost last. The maps are closed with their blocks and loops, while types_, constants_
    // and cursorQueries_ keep their entries, since slots are not given out again.
    std::vector<std::map<std::string, uint32_t, std::less<>>> scopes_;
    std::vector<VxlBlockVarType> types_; // by slot
    std::set<uint32_t> constants_;
    bool routineBody_ = false; // the next unit's declarations need no DECLARE
    std::map<uint32_t, VxlBlockSql> cursorQueries_; // of CURSOR name IS query, by slot
    int nesting_ = 0;
};

} // namespace

size_t VxlBlockSql::blockOffset(size_t at) const
{
    // An error inside the library's own prefix has no place in the block, so it is put at the
    // start of the piece.
    if (at < prefix || pieceStarts.empty())
        return start;
    // Finds the last piece that starts at or before `at`. For "x + 10" at byte 40 with x a
    // variable, the engine text is "SELECT :vxlb1 + 10" with starts 7, 14, 16 and block bytes 40,
    // 42, 44; at 17 gives 44 + 1 = 45.
    size_t i = 0;
    while (i + 1 < pieceStarts.size() && pieceStarts[i + 1] <= at)
        i++;
    return pieceAt[i] + (at >= pieceStarts[i] ? at - pieceStarts[i] : 0);
}

namespace {

int compileError(VXLError *error, std::string_view sql, const ParseFailure &failure,
                 uint32_t *offset)
{
    unsigned line = 1, column = 1;
    for (size_t i = 0; i < failure.at && i < sql.size(); i++) {
        if (sql[i] == '\n') {
            line++;
            column = 1;
        } else {
            column++;
        }
    }
    vxlError_set(error, VXL_ERR_BLOCK_COMPILE, line, column, failure.message.c_str());
    *offset = static_cast<uint32_t>(failure.at);
    // The record keeps the byte offset too, since the message holds just the line and column.
    if (auto *record = vxlHandle_as<VXLError>(error))
        record->errors.offset = *offset;
    return VXL_ERROR;
}

} // namespace

int vxlBlockParser_parse(VXLError *error, std::string_view sql, const VxlStmtText &text,
                         VxlBlockProgram &program, uint32_t *offset, const VxlNameScope *names,
                         const VxlColumnReader *columns)
{
    try {
        // The program is filled while parsing, so after VXL_ERROR it holds whatever was read up to
        // the failure and is not to be run. Exceptions other than ParseFailure pass through to the
        // caller.
        Parser(sql, text, program, names, columns).run();
        return VXL_SUCCESS;
    } catch (const ParseFailure &failure) {
        return compileError(error, sql, failure, offset);
    }
}

int vxlBlockParser_parseRoutine(VXLError *error, std::string_view sql, VxlBlockRoutine &routine,
                                uint32_t *offset, const VxlNameScope *names,
                                const VxlColumnReader *columns)
{
    // Parser keeps a reference to this, so it has to outlive the parse. It lists no placeholders,
    // and a :name in a routine's text therefore fails in bindRef as unknown.
    static const VxlStmtText none;
    try {
        Parser(sql, none, routine.program, names, columns).routine(routine);
        return VXL_SUCCESS;
    } catch (const ParseFailure &failure) {
        return compileError(error, sql, failure, offset);
    }
}
