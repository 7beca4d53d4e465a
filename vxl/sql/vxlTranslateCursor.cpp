// vxlTranslateCursor.cpp - CURSOR(subquery) select items become NULL
// columns, the outer values their subqueries read hidden columns.
#include "vxlTranslateCursor.h"

#include "vxlDbErrors.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <strings.h>

namespace {

using Kind = VxlSqlTokenKind;

// The significant tokens of a text (no spaces or comments), read by index.
class Tokens {
public:
    // The view is kept, not copied, so the text must outlive this object. With spaces and comments
    // dropped, a neighbour is i + 1 or i - 1, however the statement is laid out.
    explicit Tokens(std::string_view sql) : sql_(sql)
    {
        for (const VxlSqlToken &token : vxlTranslate_tokens(sql))
            if (token.kind != Kind::space && token.kind != Kind::comment)
                tokens_.push_back(token);
    }

    size_t size() const { return tokens_.size(); }
    Kind kind(size_t i) const { return tokens_[i].kind; }
    std::string_view text(size_t i) const
    {
        return sql_.substr(tokens_[i].start, tokens_[i].end - tokens_[i].start);
    }
    // An index past the last token gives the end of the text, so a statement without FROM still
    // has a place to insert at.
    size_t start(size_t i) const { return i < tokens_.size() ? tokens_[i].start : sql_.size(); }
    size_t end(size_t i) const { return tokens_[i].end; }
    // Checks the range itself, so callers may look ahead freely. A quoted name never matches, as
    // its kind differs: "FROM" in quotes is no keyword.
    bool isWord(size_t i, const char *word) const
    {
        std::string_view t = i < size() ? text(i) : std::string_view();
        return i < size() && kind(i) == Kind::word && t.size() == std::char_traits<char>::length(word) &&
               strncasecmp(t.data(), word, t.size()) == 0;
    }
    bool isSymbol(size_t i, char c) const
    {
        return i < size() && kind(i) == Kind::symbol && text(i) == std::string_view(&c, 1);
    }
    bool isName(size_t i) const { return i < size() && (kind(i) == Kind::word || kind(i) == Kind::name); }
    // A name as the database keeps it: upper case unless quoted.
    std::string nameAt(size_t i) const
    {
        std::string_view t = text(i);
        if (kind(i) == Kind::name) {
            std::string name;
            // Drops the outer quotes and turns each doubled quote into one: "a""b" gives a"b. The
            // inner ++j steps onto the second quote of a pair.
            for (size_t j = 1; j + 1 < t.size(); j++)
                if (t[j] != '"' || t[++j] == '"')
                    name += t[j];
            return name;
        }
        std::string name(t);
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }
    // The ')' closing the '(' at `open`; size() when none does.
    size_t closing(size_t open) const
    {
        // Counts from `open` itself, so depth returns to 0 at its own partner and nested pairs are
        // passed over.
        int depth = 0;
        for (size_t i = open; i < size(); i++)
            if (isSymbol(i, '('))
                depth++;
            else if (isSymbol(i, ')') && --depth == 0)
                return i;
        return size();
    }

private:
    std::string_view sql_;
    std::vector<VxlSqlToken> tokens_;
};

// A ')' ends the list because qualifiersOf jumps over the pairs opened inside it; one met here
// closes the query around the list.
bool endsFromList(const Tokens &t, size_t i)
{
    static const char *const words[] = {"WHERE", "GROUP",  "ORDER",  "HAVING", "CONNECT", "START",
                                        "UNION", "INTERSECT", "MINUS", "EXCEPT", "FETCH", "OFFSET",
                                        "FOR",   "WINDOW", "LIMIT"};
    for (const char *word : words)
        if (t.isWord(i, word))
            return true;
    return t.isSymbol(i, ';') || t.isSymbol(i, ')');
}

bool joinWord(const Tokens &t, size_t i)
{
    static const char *const words[] = {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL"};
    for (const char *word : words)
        if (t.isWord(i, word))
            return true;
    return false;
}

// The qualifiers the FROM list starting at token `from` gives its
// columns: each item's alias, else its table's name.
void qualifiersOf(const Tokens &t, size_t from, std::set<std::string> &into)
{
    // `item` is the first token of the current item and `inCondition` tells that an ON or USING is
    // being passed. In "emp e JOIN dept ON e.d = dept.d, x", JOIN records E, ON records DEPT, the
    // comma only ends the condition, and the end of the list records X.
    size_t item = from;
    bool inCondition = false;
    for (size_t i = from;; i++) {
        bool ends = i >= t.size() || endsFromList(t, i);
        bool separates = ends || t.isSymbol(i, ',') || joinWord(t, i);
        if (!separates && (t.isWord(i, "ON") || t.isWord(i, "USING"))) {
            if (!inCondition && i > item) // the item before the condition
                separates = true;
        }
        if (separates) {
            // In "LEFT JOIN" the second word finds i == item, so no empty item is recorded. Text
            // passed in a condition is no item either.
            if (!inCondition && i > item) {
                size_t last = i - 1;
                // The last name of an item is its qualifier either way: the alias in "s.emp e",
                // the table in "s.emp". A subquery without an alias ends in ')' and gives none.
                bool aliased = last > item && t.isName(last) && !t.isSymbol(last - 1, '.');
                if (aliased || t.isName(last))
                    into.insert(t.nameAt(last));
            }
            if (ends)
                return;
            inCondition = t.isWord(i, "ON") || t.isWord(i, "USING");
            item = i + 1;
            continue;
        }
        if (t.isSymbol(i, '(')) { // a subquery or a condition's parentheses
            size_t close = t.closing(i);
            if (close >= t.size())
                return;
            i = close;
        }
    }
}

// The qualifiers every FROM list in tokens [from, to) gives.
std::set<std::string> innerQualifiers(const Tokens &t, size_t from, size_t to)
{
    std::set<std::string> names;
    // Scans at every depth, so a qualifier given by a nested subquery also counts as the
    // subquery's own.
    for (size_t i = from; i < to; i++)
        if (t.isWord(i, "FROM"))
            qualifiersOf(t, i + 1, names);
    return names;
}

// One CURSOR(...) item found in the first pass. `aliased` tells that something follows its ')',
// `name` is used only when nothing does, and `column` is its position in the select list, counted
// from 0.
struct CursorItem {
    size_t cursor, close; // tokens of CURSOR and its ')'
    bool aliased;
    std::string name;
    uint32_t column;
};

// Records a failure at byte `offset` of the text; true, as the rewrite
// returns then.
bool fail(VXLError *error, bool &failed, size_t offset, int code, const char *message,
          const char *what = nullptr)
{
    vxlError_set(error, code, message, what);
    if (VXLError *self = vxlHandle_as<VXLError>(error))
        self->errors.offset = static_cast<uint32_t>(offset);
    failed = true;
    return true;
}

} // namespace

// Works in two passes: the first finds the cursor items and the end of the select list, the second
// writes `out` from left to right. For "SELECT d.id, CURSOR(SELECT e.n FROM emp e WHERE e.d =
// d.id) FROM dept d" the item becomes NULL, ", d.id" goes in before FROM, and the subquery kept is
// "SELECT e.n FROM emp e WHERE e.d = :1".
bool vxlTranslateCursor_rewrite(VXLError *error, std::string_view sql, VxlTranslation &translation,
                                const VxlNameScope *scope, const VxlColumnReader *columns,
                                std::string &out, std::vector<VxlTranslation::Span> &spans,
                                bool &failed)
{
    failed = false;
    Tokens t(sql);
    if (!t.isWord(0, "SELECT"))
        return false;
    // The items of the outermost select list, up to its FROM.
    std::vector<CursorItem> items;
    size_t from = t.size();
    bool star = false;
    uint32_t column = 0;
    size_t item = 1;
    // Runs one step past the last token so that the last item is also closed when no FROM follows.
    for (size_t i = 1; i <= t.size(); i++) {
        bool ends = i == t.size() || t.isWord(i, "FROM") || t.isWord(i, "INTO") || t.isSymbol(i, ';');
        if (ends || t.isSymbol(i, ',')) {
            if (t.isWord(item, "CURSOR") && t.isSymbol(item + 1, '(')) {
                size_t close = t.closing(item + 1);
                // A star stands for an unknown number of columns, so the position counted for an
                // item after it would be wrong.
                if (star)
                    return fail(error, failed, t.start(item), VXL_ERR_UNIMPLEMENTED,
                                "CURSOR(...) after *");
                std::string name;
                // The name is the item's text without spaces or comments, in upper case except for
                // quoted names, cut to 128 bytes.
                for (size_t j = item; j < i; j++)
                    name += t.kind(j) == Kind::name ? std::string(t.text(j)) : t.nameAt(j);
                items.push_back({item, close, close + 1 < i, name.substr(0, 128), column});
            }
            // Set only after the item was checked, so it speaks of earlier items. It catches "e.*"
            // as well as "*".
            star = star || (i > item && t.isSymbol(i - 1, '*'));
            column++;
            item = i + 1;
            if (ends) {
                from = i;
                break;
            }
            continue;
        }
        // Jumping to the closing parenthesis hides the commas and FROMs of calls and subqueries
        // from this scan.
        if (t.isSymbol(i, '(')) {
            i = t.closing(i);
            if (i >= t.size())
                return false; // unbalanced: the engine rejects it
        }
    }
    if (items.empty())
        return false;
    std::set<std::string> outer;
    if (t.isWord(from, "FROM"))
        qualifiersOf(t, from + 1, outer);

    out.clear();
    spans.clear();
    // Everything in `sql` before `copied` has been written to `out` or replaced there. The span is
    // pushed before the append because it records where the piece begins in `out`.
    size_t copied = 0;
    auto copy = [&](size_t upTo) {
        spans.push_back({out.size(), copied, true});
        out.append(sql.substr(copied, upTo - copied));
        copied = upTo;
    };
    // Shared by all cursor items, in the order they stand, while `refs` below starts afresh for
    // each.
    std::vector<std::string> hidden; // the outer values, as written
    bool placeholders = false;       // among them
    for (const CursorItem &c : items) {
        size_t first = c.cursor + 2;
        if (!t.isWord(first, "SELECT") && !t.isWord(first, "WITH"))
            return fail(error, failed, t.start(first), VXL_ERR_MISSING_SELECT);
        std::set<std::string> inner = innerQualifiers(t, first, c.close);
        std::vector<std::string> refs; // "Q.C" (or a placeholder) of each of its placeholders
        std::string sub;
        size_t subCopied = t.start(first);
        for (size_t j = first; j < c.close; j++) {
            // A placeholder of the statement is an outer value too: the
            // statement's bind reaches the subquery through its column.
            size_t last = j;
            // The key under which equal outer values share one number. The leading \x01 keeps a
            // placeholder's key apart from a column's, and upper case makes :a and :A the same
            // one.
            std::string key;
            if (t.kind(j) == Kind::placeholder) {
                key.assign(1, '\x01');
                key += t.text(j);
                if (key.find('"') == std::string::npos)
                    for (char &ch : key)
                        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                placeholders = true;
            } else {
                // Only a name of exactly two parts is taken. In s.d.id the scan rejects s because
                // a dot follows d, and d because a dot precedes it.
                if (!t.isName(j) || !t.isSymbol(j + 1, '.') || !t.isName(j + 2) ||
                    t.isSymbol(j - 1, '.') || t.isSymbol(j + 3, '.'))
                    continue;
                std::string qualifier = t.nameAt(j);
                // A qualifier the subquery gives itself hides the outer one of the same name, so
                // such a column stays in the subquery.
                if (!outer.count(qualifier) || inner.count(qualifier))
                    continue;
                key = qualifier + "." + t.nameAt(j + 2);
                last = j + 2;
            }
            // Numbers count from 1 by first appearance: d.id, d.name, d.id become :1, :2, :1, with
            // two hidden columns.
            auto found = std::find(refs.begin(), refs.end(), key);
            size_t number = static_cast<size_t>(found - refs.begin()) + 1;
            if (found == refs.end()) {
                refs.push_back(key);
                hidden.emplace_back(sql.substr(t.start(j), t.end(last) - t.start(j)));
            }
            sub.append(sql.substr(subCopied, t.start(j) - subCopied));
            sub += ':';
            sub += std::to_string(number);
            subCopied = t.end(last);
            // Continues after the whole reference, so its column name is not read as the start of
            // another.
            j = last;
        }
        // Moved to the hidden columns, the statement's placeholders must
        // keep their order: none may follow in the select list.
        for (size_t j = c.close; placeholders && j < from; j++) {
            // A placeholder inside another cursor item is no obstacle: it moves to the hidden
            // columns too, and the items are handled from left to right, which keeps the order.
            const CursorItem *within = nullptr;
            for (const CursorItem &other : items)
                if (j > other.cursor && j < other.close)
                    within = &other;
            if (!within && t.kind(j) == Kind::placeholder)
                return fail(error, failed, t.start(j), VXL_ERR_UNIMPLEMENTED,
                            "a placeholder in a select list after a CURSOR(...) that has one");
        }
        sub.append(sql.substr(subCopied, t.start(c.close) - subCopied));
        auto subTranslation = std::make_shared<VxlTranslation>();
        if (vxlTranslate_statement(error, sub, *subTranslation, scope, columns) != VXL_SUCCESS) {
            if (VXLError *self = vxlHandle_as<VXLError>(error))
                self->errors.offset += static_cast<uint32_t>(t.start(first));
            failed = true;
            return true;
        }
        // This item's values are the last refs.size() entries of `hidden`. With two values for the
        // first item and one for the second, the items get firstHidden 0 and 2, and placeholder :n
        // reads hidden value firstHidden + n - 1.
        VxlTranslation::NestedCursor nested;
        nested.column = c.column;
        nested.firstHidden = static_cast<uint32_t>(hidden.size() - refs.size());
        nested.hidden = static_cast<uint32_t>(refs.size());
        nested.translation = std::move(subTranslation);
        translation.cursors.push_back(std::move(nested));

        copy(t.start(c.cursor));
        // Marked as not verbatim: the new text maps back to the word CURSOR as a whole, not byte
        // by byte.
        spans.push_back({out.size(), t.start(c.cursor), false});
        out += "NULL";
        // A written alias needs nothing here, since it is copied along with the text after the
        // ')'.
        if (!c.aliased)
            out += " AS " + vxlTranslate_quoted(c.name);
        // Skips the subquery's text, which now lives only in its own translation.
        copied = t.end(c.close);
    }
    translation.hiddenColumns = static_cast<uint32_t>(hidden.size());
    if (!hidden.empty()) {
        // The rest of the select list is copied first, so the hidden columns come last and the
        // written ones keep their positions. The closing space keeps the last value from running
        // into FROM.
        size_t at = t.start(from);
        copy(at);
        spans.push_back({out.size(), at, false});
        for (const std::string &value : hidden)
            out += ", " + value;
        out += " ";
    }
    copy(sql.size());
    return true;
}
