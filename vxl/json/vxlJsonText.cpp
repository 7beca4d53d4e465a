// vxlJsonText.cpp - JSON text: parsing it into a tree (strictly, as the
// JSON standard writes it) and writing a tree as text.
#include "vxlJson.h"

#include "vxlNumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns JSON text into a node tree and a tree back into text. The parser is a recursive descent
// over one byte cursor: document reads one value, value picks the reader by its first byte, and
// objects and arrays call value again for their entries. Each failure goes into the caller's error
// record together with the cursor, and the VXL_ERROR travels straight up. Writing is one recursive
// walk that appends to a single string. The two entry points at the end check their arguments and
// apply this to the tree held by a document handle.
class Parser {
public:
    Parser(VxlErrorRecord &record, std::string_view text) : record_(record), text_(text) {}

    // Accepts one value with blanks around it and nothing more. The end check also catches what a
    // reader left behind: for "01", number stops after the 0 and the 1 is refused here.
    int document(VxlJsonTree &root)
    {
        skipBlanks();
        if (value(root, 0) != VXL_SUCCESS)
            return VXL_ERROR;
        skipBlanks();
        if (at_ != text_.size())
            return fail("text follows the value");
        return VXL_SUCCESS;
    }

private:
    // Records at_ as the place of the error, so a reader that has already moved past the offending
    // text sets at_ back before calling this.
    int fail(const char *why) const { return vxlError_record(record_, VXL_ERR_JSON_SYNTAX, at_, why); }
    bool more() const { return at_ < text_.size(); }
    // Needs more() to be true first; there is no bounds check here.
    char peek() const { return text_[at_]; }

    void skipBlanks()
    {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            at_++;
    }

    // Moves at_ only on a match, so value can try one word after another. It matches a prefix:
    // "trueish" yields true, and the "ish" left over is refused by whichever caller looks for a
    // comma, a bracket or the end.
    bool word(std::string_view w)
    {
        if (text_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }

    // Reads one value at at_, where the caller has already skipped blanks. The depth is the number
    // of containers around the value, 0 for the root.
    int value(VxlJsonTree &out, unsigned depth)
    {
        if (!more())
            return fail("a value is missing");
        char c = peek();
        if (c == '{' || c == '[') {
            // Bounds the recursion through object and array. Exactly VXL_JSON_MAX_DEPTH containers
            // may be nested, and a scalar may still stand inside the innermost one.
            if (depth >= VXL_JSON_MAX_DEPTH)
                return vxlError_record(record_, VXL_ERR_JSON_NESTING, VXL_JSON_MAX_DEPTH);
            return c == '{' ? object(out, depth) : array(out, depth);
        }
        if (c == '"') {
            out = vxlJson_scalar(VXL_JSON_STRING);
            return string(out->bytes);
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(out);
        if (word("true")) {
            out = vxlJson_scalar(VXL_JSON_TRUE);
            return VXL_SUCCESS;
        }
        if (word("false")) {
            out = vxlJson_scalar(VXL_JSON_FALSE);
            return VXL_SUCCESS;
        }
        if (word("null")) {
            out = vxlJson_scalar(VXL_JSON_NULL);
            return VXL_SUCCESS;
        }
        return fail("a value cannot start here");
    }

    // An object or array: its entries, each read by `entry`, separated by
    // commas up to the closing bracket.
    template <class Entry>
    int container(VxlJsonTree &out, uint8_t kind, char close, Entry &&entry)
    {
        // The node is created as a scalar and then turned into a container by overwriting its
        // kind.
        out = vxlJson_scalar(0);
        out->node = kind;
        at_++;
        skipBlanks();
        // The empty container is settled before the loop, because inside the loop an entry is
        // required. That is also why a trailing comma fails: in "[1,]" the comma leads to another
        // entry, which finds the bracket instead of a value.
        if (more() && peek() == close) {
            at_++;
            return VXL_SUCCESS;
        }
        for (;;) {
            skipBlanks();
            if (entry(*out) != VXL_SUCCESS)
                return VXL_ERROR;
            skipBlanks();
            if (more() && peek() == ',') {
                at_++;
                continue;
            }
            if (more() && peek() == close) {
                at_++;
                return VXL_SUCCESS;
            }
            return fail(close == '}' ? "',' or '}' is expected" : "',' or ']' is expected");
        }
    }

    int object(VxlJsonTree &out, unsigned depth)
    {
        return container(out, VXL_JSON_NODE_OBJECT, '}', [&](VXLJsonNode &object) {
            if (!more() || peek() != '"')
                return fail("a field name in double quotes is expected");
            std::string name;
            if (string(name) != VXL_SUCCESS)
                return VXL_ERROR;
            // The limit counts bytes after escapes are decoded, so an escape such as \n counts as
            // one. A name of exactly 65535 bytes is accepted.
            if (name.size() > UINT16_MAX)
                return fail("a field name is longer than 65535 bytes");
            skipBlanks();
            if (!more() || peek() != ':')
                return fail("':' is expected after a field name");
            at_++;
            skipBlanks();
            VxlJsonTree child;
            if (value(child, depth + 1) != VXL_SUCCESS)
                return VXL_ERROR;
            // A node is marked attached when it goes into a parent; the root, which has none, is
            // marked in vxlJsonText_parse.
            child->attached = true;
            // Fields keep the order of the text, and a repeated name is added again rather than
            // replacing the earlier field.
            object.fields.emplace_back(std::move(name), std::move(child));
            return VXL_SUCCESS;
        });
    }

    int array(VxlJsonTree &out, unsigned depth)
    {
        return container(out, VXL_JSON_NODE_ARRAY, ']', [&](VXLJsonNode &array) {
            VxlJsonTree child;
            if (value(child, depth + 1) != VXL_SUCCESS)
                return VXL_ERROR;
            child->attached = true;
            array.elements.push_back(std::move(child));
            return VXL_SUCCESS;
        });
    }

    // Appends a code point as one to four bytes, the lead byte carrying the high bits and each
    // later byte six more. U+00E9, for example, becomes c3 a9. Surrogates must be combined before
    // the call, since they would pass here as three bytes.
    static void appendUtf8(std::string &out, uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    // Reads four digits of either case, high digit first, and leaves at_ behind them. at_ never
    // exceeds the text's size, so the subtraction cannot wrap.
    bool hex4(uint32_t &code)
    {
        if (text_.size() - at_ < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; i++) {
            char c = text_[at_++];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return false;
            code = code << 4 | static_cast<uint32_t>(digit);
        }
        return true;
    }

    // The bytes of one UTF-8 character starting at at_, or 0 when they are
    // none.
    size_t utf8Length() const
    {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
        unsigned char lead = byte(0);
        size_t n = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
        if (n == 0 || text_.size() - at_ < n)
            return 0;
        for (size_t i = 1; i < n; i++)
            if ((byte(i) & 0xc0) != 0x80)
                return 0;
        // The second byte decides these cases: after e0 or f0 a low one would be an overlong form,
        // after ed a high one would encode a surrogate, and after f4 a high one would pass
        // U+10FFFF.
        if ((n == 3 && lead == 0xe0 && byte(1) < 0xa0) || (n == 3 && lead == 0xed && byte(1) >= 0xa0) ||
            (n == 4 && lead == 0xf0 && byte(1) < 0x90) || (n == 4 && lead == 0xf4 && byte(1) >= 0x90))
            return 0;
        return n;
    }

    // Appends the decoded string to out, starting on the opening quote and ending just behind the
    // closing one. It serves both string values and field names, so both follow the same rules for
    // escapes and UTF-8.
    int string(std::string &out)
    {
        at_++; // the opening quote
        for (;;) {
            if (!more())
                return fail("a string is not closed");
            unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                at_++;
                return VXL_SUCCESS;
            }
            // Tested before anything is consumed, so the recorded position is that of the control
            // character itself.
            if (c < 0x20)
                return fail("a control character must be escaped in a string");
            if (c >= 0x80) {
                size_t n = utf8Length();
                if (n == 0)
                    return fail("a string is not valid UTF-8");
                out.append(text_.substr(at_, n));
                at_ += n;
                continue;
            }
            at_++;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (!more())
                return fail("a string is not closed");
            char e = text_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code;
                if (!hex4(code))
                    return fail("\\u needs four hexadecimal digits");
                // A low surrogate is valid only as the second half of a pair, which the branch
                // below consumes; one met here stands alone.
                if (code >= 0xdc00 && code <= 0xdfff)
                    return fail("a low surrogate without a high one");
                if (code >= 0xd800 && code <= 0xdbff) {
                    uint32_t low;
                    if (!word("\\u") || !hex4(low) || low < 0xdc00 || low > 0xdfff)
                        return fail("a high surrogate without a low one");
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                }
                appendUtf8(out, code);
                break;
            }
            default:
                // Steps back so that the error points at the unknown escape character and not
                // behind it.
                at_--;
                return fail("an unknown escape in a string");
            }
        }
    }

    // Walks the text by the JSON grammar first, only moving at_, and then converts the whole span
    // at once. Forms such as "+1", ".5" and "1." are thus refused before the decimal parser sees
    // them.
    int number(VxlJsonTree &out)
    {
        size_t start = at_;
        auto digits = [&] {
            size_t from = at_;
            while (more() && peek() >= '0' && peek() <= '9')
                at_++;
            return at_ - from;
        };
        if (peek() == '-')
            at_++;
        // A leading zero ends the integer part, so no digit may follow it directly.
        if (more() && peek() == '0')
            at_++;
        else if (digits() == 0)
            return fail("a number needs digits");
        if (more() && peek() == '.') {
            at_++;
            if (digits() == 0)
                return fail("a number needs digits after its point");
        }
        if (more() && (peek() == 'e' || peek() == 'E')) {
            at_++;
            if (more() && (peek() == '+' || peek() == '-'))
                at_++;
            if (digits() == 0)
                return fail("a number needs digits in its exponent");
        }
        VxlDecimal value;
        if (vxlDecimal_parse(text_.data() + start, at_ - start, &value) != VxlNumberStatus::ok) {
            // The scan has passed the number by now; going back makes the error point at its first
            // character.
            at_ = start;
            return fail("a number is beyond the range of NUMBER");
        }
        // The buffer starts zeroed and is stored at its full size, so bytes the encoder leaves
        // alone are zero and the node has VXL_NUMBER_SIZE bytes for later decoding.
        uint8_t bytes[VXL_NUMBER_SIZE] = {};
        vxlDecimal_encode(&value, bytes);
        out = vxlJson_scalar(VXL_JSON_NUMBER);
        out->bytes.assign(reinterpret_cast<const char *>(bytes), VXL_NUMBER_SIZE);
        return VXL_SUCCESS;
    }

    // The caller's record, held by reference; it must outlive the parser, as must the text that
    // the view below points into.
    VxlErrorRecord &record_;
    std::string_view text_;
    // Byte offset of the next unread character, shared by all the readers.
    size_t at_ = 0;
};

void writeString(std::string &out, std::string_view s)
{
    out += '"';
    for (char c : s) {
        // Plain char may be signed, in which case UTF-8 bytes would be negative and pass for
        // control characters below; as unsigned they are copied unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The shortest text that reads back to the same double; JSON has no
// infinities or NaN, which are written as null.
void writeReal(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    // Tries ever more digits until the text reads back equal; 17 always suffice for a double. 0.1
    // stops at the first step, while a float 0.1, widened to double by the caller, needs all 17:
    // 0.10000000149011612.
    for (int precision = 1; precision <= 17; precision++) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    out += text;
}

void writeTime(std::string &out, const VXLJsonDateTime &t, bool fraction)
{
    char text[48];
    int n = std::snprintf(text, sizeof text, "\"%04d-%02u-%02uT%02u:%02u:%02u", t.date.year,
                          t.date.month, t.date.day, t.date.hour, t.date.minute, t.date.second);
    // A zero fraction is left out even for a timestamp. Otherwise nine digits are written, so that
    // 5 nanoseconds become .000000005.
    if (fraction && t.fsecond)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%09u", t.fsecond);
    out.append(text, static_cast<size_t>(n));
    out += '"';
}

void writeNode(std::string &out, const VXLJsonNode &node)
{
    if (node.node == VXL_JSON_NODE_OBJECT) {
        out += '{';
        for (size_t i = 0; i < node.fields.size(); i++) {
            if (i)
                out += ',';
            writeString(out, node.fields[i].first);
            out += ':';
            writeNode(out, *node.fields[i].second);
        }
        out += '}';
        return;
    }
    if (node.node == VXL_JSON_NODE_ARRAY) {
        out += '[';
        for (size_t i = 0; i < node.elements.size(); i++) {
            if (i)
                out += ',';
            writeNode(out, *node.elements[i]);
        }
        out += ']';
        return;
    }
    char text[96];
    switch (node.scalar) {
    case VXL_JSON_TRUE: out += "true"; break;
    case VXL_JSON_FALSE: out += "false"; break;
    case VXL_JSON_STRING: writeString(out, node.bytes); break;
    case VXL_JSON_BINARY:
        out += '"';
        // Two uppercase digits for each byte: 0a ff is written as "0AFF". Reading the bytes as
        // unsigned keeps a high byte from being sign-extended to more digits.
        for (unsigned char b : node.bytes) {
            std::snprintf(text, sizeof text, "%02X", b);
            out += text;
        }
        out += '"';
        break;
    case VXL_JSON_NUMBER: {
        VxlDecimal value;
        vxlDecimal_decode(reinterpret_cast<const uint8_t *>(node.bytes.data()), &value);
        char digits[VXL_NUMBER_TEXT_MAX];
        out.append(digits, vxlDecimal_format(&value, digits));
        break;
    }
    case VXL_JSON_FLOAT: writeReal(out, node.real4); break;
    case VXL_JSON_DOUBLE: writeReal(out, node.real8); break;
    case VXL_JSON_DATE: writeTime(out, node.time, false); break;
    case VXL_JSON_TIMESTAMP: writeTime(out, node.time, true); break;
    case VXL_JSON_INTERVAL_YM:
        std::snprintf(text, sizeof text, "\"P%dY%dM\"", node.yearMonth.years, node.yearMonth.months);
        out += text;
        break;
    case VXL_JSON_INTERVAL_DS: {
        const VXLJsonIntervalDS &d = node.daySecond;
        // One sign stands before the whole interval and the parts are written without theirs, so
        // -1 day and -2 hours give "-P1DT2H0M0.000000000S". A single negative part is enough to
        // set it.
        bool negative = d.days < 0 || d.hours < 0 || d.minutes < 0 || d.seconds < 0 || d.fseconds < 0;
        std::snprintf(text, sizeof text, "\"%sP%dDT%dH%dM%d.%09dS\"", negative ? "-" : "",
                      std::abs(d.days), std::abs(d.hours), std::abs(d.minutes), std::abs(d.seconds),
                      std::abs(d.fseconds));
        out += text;
        break;
    }
    // Takes the JSON null and any scalar kind not listed above.
    default: out += "null"; break;
    }
}

} // namespace

// Builds into a local tree and moves it to root only after the whole text has parsed, so a failure
// leaves the caller's previous tree as it was.
int vxlJsonText_parse(VxlErrorRecord &record, std::string_view text, VxlJsonTree &root)
{
    try {
        VxlJsonTree tree;
        Parser parser(record, text);
        if (parser.document(tree) != VXL_SUCCESS)
            return VXL_ERROR;
        tree->attached = true;
        root = std::move(tree);
        return VXL_SUCCESS;
    } catch (const std::bad_alloc &) {
        return vxlError_record(record, VXL_ERR_OUT_OF_MEMORY);
    }
}

std::string vxlJsonText_write(const VXLJsonNode &root)
{
    std::string out;
    writeNode(out, root);
    return out;
}

int VXLJsonTextBufferParse(VXLSvcCtx *, VXLJson *json, const void *text, uint64_t textLength,
                           uint32_t mode, uint16_t flag, VXLError *error)
{
    // The error handle is checked first because the later failures are reported through it.
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    VXLJson *self = vxlHandle_as<VXLJson>(json);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (mode != VXL_JSON_PARSE_REPLACE)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    if (flag != VXL_JSON_TEXT_UTF8)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, flag);
    if (!text && textLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "text");
    // A null text of length zero becomes an empty view, which the parser then refuses because a
    // value is missing.
    std::string_view view(static_cast<const char *>(text ? text : ""), static_cast<size_t>(textLength));
    VxlErrorRecord record;
    if (vxlJsonText_parse(record, view, self->doc.root) != VXL_SUCCESS)
        return vxlJson_report(error, record);
    return VXL_SUCCESS;
}

// The length is capacity on entry and the size of the text on return, also when the buffer is too
// small. A caller can therefore pass 0 to learn the size and call again: for "null" the first call
// fails but sets 4, and the second copies 4 bytes, with no terminating zero.
int VXLJsonToTextBuffer(VXLSvcCtx *, VXLJson *json, void *buffer, uint64_t *textLength,
                        VXLError *error)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    VXLJson *self = vxlHandle_as<VXLJson>(json);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (!textLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "textLength");
    return vxlGuard(error, [&] {
        // A handle that holds no tree yet is written as null.
        std::string text = self->doc.root ? vxlJsonText_write(*self->doc.root) : "null";
        uint64_t size = *textLength;
        *textLength = text.size();
        if (size < text.size())
            return vxlError_set(error, VXL_ERR_BUFFER_TOO_SMALL, static_cast<size_t>(size), text.size());
        // Checked only after the size, so a null buffer is fine in a call that merely asks for the
        // length.
        if (!buffer)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "buffer");
        std::memcpy(buffer, text.data(), text.size());
        return VXL_SUCCESS;
    });
}
