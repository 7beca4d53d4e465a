// vxlSqlType.cpp - declared types: parsing, the engine's declared type,
// and what describe reports.
#include "vxlSqlType.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The data type codes of a describe.
constexpr uint16_t CODE_VARCHAR = 1, CODE_NUMBER = 2, CODE_LONG = 8, CODE_DATE = 12,
                   CODE_RAW = 23, CODE_LONG_RAW = 24, CODE_CHAR = 96, CODE_BINARY_FLOAT = 100,
                   CODE_BINARY_DOUBLE = 101, CODE_ROWID = 104, CODE_CLOB = 112, CODE_BLOB = 113,
                   CODE_BFILE = 114, CODE_JSON = 119, CODE_TIMESTAMP = 187,
                   CODE_TIMESTAMP_TZ = 188, CODE_INTERVAL_YM = 189, CODE_INTERVAL_DS = 190,
                   CODE_TIMESTAMP_LTZ = 232, CODE_BOOLEAN = 252, CODE_OBJECT = 108;
// Most bytes one character takes in the database's and the national
// character sets (UTF-8).
constexpr uint32_t MAX_BYTES_PER_CHAR = 4;
// These limits apply to the number as written, whatever its unit, so VARCHAR2(32767 CHAR) passes
// and comes out as 32767 * 4 = 131068 bytes.
constexpr uint32_t MAX_VARCHAR = 32767, MAX_CHAR = 2000, MAX_RAW = 32767;

// A type text as words (upper case), numbers and the signs ( ) , *.
class TypeWords {
public:
    // Splits everything up front, so the parsing functions only step through whole words.
    // "number(10,-2)" becomes NUMBER ( 10 , -2 ), six words in all, and an empty or blank text
    // gives none.
    explicit TypeWords(std::string_view text)
    {
        for (size_t at = 0; at < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[at]);
            if (std::isspace(c)) {
                at++;
            } else if (std::isalnum(c) || c == '_' || c == '-' || c == '+') {
                // The first character is taken without the loop's test, because a sign may only
                // begin a word: "-84" stays one word that number() can read, while a sign after a
                // digit starts the next word.
                size_t start = at++;
                while (at < text.size() &&
                       (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
                    at++;
                std::string word(text.substr(start, at - start));
                for (char &w : word)
                    w = static_cast<char>(std::toupper(static_cast<unsigned char>(w)));
                words_.push_back(word);
            } else {
                // Any other character becomes a word of its own rather than being dropped, so
                // stray punctuation makes the parse fail: NUMBER(10.2) stops at the "." where a
                // ")" or "," is needed.
                words_.emplace_back(1, static_cast<char>(c));
                at++;
            }
        }
    }

    // Moves on only when the word matches, which lets callers try one spelling after another.
    // `word` has to be upper case, as the stored words are.
    bool take(const char *word)
    {
        if (at_ < words_.size() && words_[at_] == word) {
            at_++;
            return true;
        }
        return false;
    }
    // A whole number from `low` to `high`.
    bool number(long low, long high, long &value)
    {
        if (at_ >= words_.size())
            return false;
        const std::string &word = words_[at_];
        char *end = nullptr;
        // `value` is overwritten even when the word is then refused, so callers give up on false
        // instead of going on with their default. The check of *end refuses words such as "12A",
        // and a number too large for a long is clamped by strtol.
        value = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end || value < low || value > high)
            return false;
        at_++;
        return true;
    }
    // "( n )" with n in range, or nothing (the default).
    bool optionalSize(long low, long high, long &value)
    {
        // Without a "(" the caller's `value` stands as the default. Once the "(" is taken there is
        // no way back: a bad size or a missing ")" fails the whole type.
        if (!take("("))
            return true;
        return number(low, high, value) && take(")");
    }
    // Tells whether every word was used, which is how trailing words after a complete type are
    // noticed.
    bool done() const { return at_ == words_.size(); }

private:
    std::vector<std::string> words_;
    // Index of the next unread word; it only grows, and equals the word count at the end.
    size_t at_ = 0;
};

// Writes just these four fields. Precision, scale, length and the character fields keep what they
// had, so a second call can change the kind of type without losing them.
void set(VxlColumnType &out, uint32_t dbType, uint16_t code, uint32_t size, VxlStoredForm form)
{
    out.dbType = dbType;
    out.typeCode = code;
    out.sizeInBytes = size;
    out.form = form;
}

// VARCHAR2, CHAR and their national forms: "(n [BYTE|CHAR])".
bool character(TypeWords &words, VxlColumnType &out, uint32_t dbType, uint16_t code,
               bool national, bool lengthRequired, uint32_t maximum)
{
    // A CHAR or NCHAR without a size is one long. National types always count characters and take
    // no unit word, so NCHAR(10 CHAR) fails at the missing ")"; the others count bytes unless CHAR
    // is written.
    long length = 1;
    bool chars = national;
    if (words.take("(")) {
        if (!words.number(1, maximum, length))
            return false;
        if (!national && words.take("CHAR"))
            chars = true;
        else if (!national)
            words.take("BYTE");
        if (!words.take(")"))
            return false;
    } else if (lengthRequired) {
        return false;
    }
    set(out, dbType, code, chars ? static_cast<uint32_t>(length) * MAX_BYTES_PER_CHAR
                                 : static_cast<uint32_t>(length),
        VxlStoredForm::text);
    // `length` and sizeInChars keep the declared number while sizeInBytes depends on the unit:
    // VARCHAR2(10 CHAR) has length 10 and 40 bytes, VARCHAR2(10) has length 10 and 10 bytes.
    out.charsetForm = national ? 2 : 1;
    out.length = static_cast<uint32_t>(length);
    out.sizeInChars = static_cast<uint32_t>(length);
    out.charSemantics = chars;
    return true;
}

// Three cases: a bare NUMBER sets numberStar and stops; NUMBER(*,s) is kept as precision 0;
// NUMBER(p) gets scale 0. vxlSqlType_engineDeclared tells them apart by the same fields.
bool number(TypeWords &words, VxlColumnType &out)
{
    set(out, 2010, CODE_NUMBER, 22, VxlStoredForm::number);
    out.numberStar = true;
    if (!words.take("("))
        return true;
    long precision = 0, scale = 0;
    if (words.take("*"))
        precision = 0;
    else if (!words.number(1, 38, precision))
        return false;
    out.numberStar = false;
    // The lower bound of -84 keeps a declared scale apart from -127, the value that marks a FLOAT.
    // The whole range fits the int8_t it is stored in.
    if (words.take(",") && !words.number(-84, 127, scale))
        return false;
    out.precision = static_cast<int16_t>(precision);
    out.scale = static_cast<int8_t>(scale);
    return words.take(")");
}

// The digits of the fraction come before WITH, as in TIMESTAMP(3) WITH TIME ZONE. The plain type
// is set first and replaced once WITH is seen; `scale` holds the digits, 6 if none are given.
bool timestamp(TypeWords &words, VxlColumnType &out)
{
    long fraction = 6;
    if (!words.optionalSize(0, 9, fraction))
        return false;
    set(out, 2012, CODE_TIMESTAMP, 11, VxlStoredForm::timestamp);
    if (words.take("WITH")) {
        if (words.take("LOCAL"))
            set(out, 2014, CODE_TIMESTAMP_LTZ, 11, VxlStoredForm::timestampLtz);
        else
            set(out, 2013, CODE_TIMESTAMP_TZ, 13, VxlStoredForm::timestampTz);
        if (!words.take("TIME") || !words.take("ZONE"))
            return false;
    }
    out.scale = static_cast<int8_t>(fraction);
    return true;
}

// `precision` carries the digits of the leading field and `scale` those of the seconds. INTERVAL
// DAY TO SECOND gives 2 and 6, INTERVAL YEAR(4) TO MONTH gives 4 and 0.
bool interval(TypeWords &words, VxlColumnType &out)
{
    long leading = 2, fraction = 6;
    if (words.take("YEAR")) {
        if (!words.optionalSize(0, 9, leading) || !words.take("TO") || !words.take("MONTH"))
            return false;
        set(out, 2016, CODE_INTERVAL_YM, 5, VxlStoredForm::intervalYM);
        fraction = 0;
    } else if (words.take("DAY")) {
        if (!words.optionalSize(0, 9, leading) || !words.take("TO") || !words.take("SECOND") ||
            !words.optionalSize(0, 9, fraction))
            return false;
        set(out, 2015, CODE_INTERVAL_DS, 11, VxlStoredForm::intervalDS);
    } else {
        return false;
    }
    out.precision = static_cast<int16_t>(leading);
    out.scale = static_cast<int8_t>(fraction);
    return true;
}

// Chooses by the first word and leaves the rest to the helpers. Whole words are compared, so INT
// cannot match the start of INTERVAL and the order of the tests is free. `out` may be half filled
// on false.
bool parse(TypeWords &words, VxlColumnType &out)
{
    long value = 0;
    if (words.take("NUMBER") || words.take("NUMERIC") || words.take("DECIMAL"))
        return number(words, out);
    if (words.take("INTEGER") || words.take("INT") || words.take("SMALLINT")) {
        set(out, 2010, CODE_NUMBER, 22, VxlStoredForm::number);
        out.precision = 38;
        return true;
    }
    if (words.take("FLOAT")) {
        // FLOAT is a NUMBER whose precision is this size, 126 by default, with scale -127 as its
        // mark; without the mark it would be written back as a NUMBER(p,s).
        value = 126;
        if (!words.optionalSize(1, 126, value))
            return false;
        set(out, 2010, CODE_NUMBER, 22, VxlStoredForm::number);
        out.precision = static_cast<int16_t>(value);
        out.scale = -127;
        return true;
    }
    if (words.take("BINARY_FLOAT")) {
        set(out, 2007, CODE_BINARY_FLOAT, 4, VxlStoredForm::real);
        return true;
    }
    if (words.take("BINARY_DOUBLE")) {
        set(out, 2008, CODE_BINARY_DOUBLE, 8, VxlStoredForm::real);
        return true;
    }
    if (words.take("VARCHAR2") || words.take("VARCHAR"))
        return character(words, out, 2001, CODE_VARCHAR, false, true, MAX_VARCHAR);
    if (words.take("NVARCHAR2"))
        return character(words, out, 2002, CODE_VARCHAR, true, true, MAX_VARCHAR);
    if (words.take("CHAR"))
        return character(words, out, 2003, CODE_CHAR, false, false, MAX_CHAR);
    if (words.take("NCHAR"))
        return character(words, out, 2004, CODE_CHAR, true, false, MAX_CHAR);
    if (words.take("RAW")) {
        if (!words.take("(") || !words.number(1, MAX_RAW, value) || !words.take(")"))
            return false;
        set(out, 2006, CODE_RAW, static_cast<uint32_t>(value), VxlStoredForm::bytes);
        out.length = static_cast<uint32_t>(value);
        return true;
    }
    if (words.take("DATE")) {
        set(out, 2011, CODE_DATE, 7, VxlStoredForm::date);
        return true;
    }
    if (words.take("TIMESTAMP"))
        return timestamp(words, out);
    if (words.take("INTERVAL"))
        return interval(words, out);
    if (words.take("LONG")) {
        // LONG RAW arrives as two words, so LONG has to be taken first and RAW looked for after
        // it.
        if (words.take("RAW"))
            set(out, 2025, CODE_LONG_RAW, 0, VxlStoredForm::bytes);
        else
            set(out, 2024, CODE_LONG, 0, VxlStoredForm::text);
        return true;
    }
    const struct {
        const char *name;
        uint32_t dbType;
        uint16_t code;
        uint8_t form;
        uint32_t size;
        VxlStoredForm stored;
    } simple[] = {
        {"CLOB", 2017, CODE_CLOB, 1, 4000, VxlStoredForm::text},
        {"NCLOB", 2018, CODE_CLOB, 2, 4000, VxlStoredForm::text},
        {"BLOB", 2019, CODE_BLOB, 1, 4000, VxlStoredForm::bytes},
        {"BFILE", 2020, CODE_BFILE, 1, 4000, VxlStoredForm::bytes},
        {"BOOLEAN", 2022, CODE_BOOLEAN, 1, 4, VxlStoredForm::boolean},
        {"JSON", 2027, CODE_JSON, 1, 8200, VxlStoredForm::json},
        {"ROWID", 2005, CODE_ROWID, 1, 10, VxlStoredForm::text},
        // the database's own object type SYS.XMLTYPE, its documents kept as text
        {"XMLTYPE", 2023, CODE_OBJECT, 1, 4000, VxlStoredForm::text},
    };
    // These types take no size; anything in parentheses after them stays unread and is refused by
    // the done() check in vxlSqlType_fromVarenta.
    for (const auto &entry : simple) {
        if (words.take(entry.name)) {
            set(out, entry.dbType, entry.code, entry.size, entry.stored);
            out.charsetForm = entry.form;
            return true;
        }
    }
    return false;
}

// Each word contains, or for VXLNUMERIC lacks, the letters SQLite looks for in a declared type
// when it picks a column's affinity. Numbers, dates and the other forms under default get TEXT, so
// SQLite does not turn a number's digits into a double.
const char *affinityWord(VxlStoredForm form)
{
    switch (form) {
    case VxlStoredForm::bytes:
        return "VXLBLOB";
    case VxlStoredForm::real:
        return "VXLREAL";
    case VxlStoredForm::boolean:
    case VxlStoredForm::rowidAlias:
        return "VXLNUMERIC";
    default:
        return "VXLTEXT";
    }
}

} // namespace

// Parses into a local and copies it only when all words were used, so `out` is untouched on false.
// "DATE X" is refused although DATE alone is a type.
bool vxlSqlType_fromVarenta(std::string_view text, VxlColumnType &out)
{
    TypeWords words(text);
    VxlColumnType type;
    if (!parse(words, type) || !words.done())
        return false;
    out = type;
    return true;
}

std::string vxlSqlType_engineDeclared(const VxlColumnType &type)
{
    // `unit` brings its own leading blank: sized("CHAR", 10, " BYTE") gives "CHAR(10 BYTE)", and
    // an empty unit gives "RAW(16)" style text.
    auto sized = [](const char *name, uint32_t length, const char *unit) {
        return std::string(name) + "(" + std::to_string(length) + unit + ")";
    };
    std::string text;
    switch (type.dbType) {
    case 2001:
        text = sized("VARCHAR2", type.length, type.charSemantics ? " CHAR" : " BYTE");
        break;
    case 2002:
        text = sized("NVARCHAR2", type.length, "");
        break;
    case 2003:
        text = sized("CHAR", type.length, type.charSemantics ? " CHAR" : " BYTE");
        break;
    case 2004:
        text = sized("NCHAR", type.length, "");
        break;
    case 2006:
        text = sized("RAW", type.length, "");
        break;
    case 2010:
        // The FLOAT mark is tested first, since a FLOAT shares its dbType with NUMBER. Precision 0
        // is written as "*", so NUMBER(*,2) comes back as it was declared.
        if (type.scale == -127)
            text = sized("FLOAT", static_cast<uint32_t>(type.precision), "");
        else if (type.numberStar)
            text = "NUMBER";
        else
            text = "NUMBER(" + (type.precision ? std::to_string(type.precision) : "*") + "," +
                   std::to_string(type.scale) + ")";
        break;
    case 2012:
    case 2013:
    case 2014:
        text = "TIMESTAMP(" + std::to_string(type.scale) + ")" +
               (type.dbType == 2013   ? " WITH TIME ZONE"
                : type.dbType == 2014 ? " WITH LOCAL TIME ZONE"
                                      : "");
        break;
    case 2016:
        text = "INTERVAL YEAR(" + std::to_string(type.precision) + ") TO MONTH";
        break;
    case 2015:
        text = "INTERVAL DAY(" + std::to_string(type.precision) + ") TO SECOND(" +
               std::to_string(type.scale) + ")";
        break;
    default: {
        static const struct {
            uint32_t dbType;
            const char *name;
        } names[] = {{2005, "ROWID"}, {2007, "BINARY_FLOAT"}, {2008, "BINARY_DOUBLE"},
                     {2011, "DATE"},  {2017, "CLOB"},         {2018, "NCLOB"},
                     {2019, "BLOB"},  {2020, "BFILE"},        {2022, "BOOLEAN"},
                     {2023, "XMLTYPE"}, {2024, "LONG"}, {2025, "LONG RAW"},
                     {2027, "JSON"}};
        // The names must stay ones that parse() accepts, because vxlSqlType_fromDeclared hands
        // this text back to it.
        for (const auto &entry : names)
            if (entry.dbType == type.dbType)
                text = entry.name;
    }
    }
    // The affinity word goes last, after one blank, which is the ending vxlSqlType_fromDeclared
    // looks for: NUMBER(10,2) becomes "NUMBER(10,2) VXLTEXT".
    return text + " " + affinityWord(type.form);
}

bool vxlSqlType_fromDeclared(const char *engineDeclaredType, VxlColumnType &out)
{
    // A column without a declared type, such as an expression, has nothing to read; `out` is left
    // as it was.
    if (!engineDeclaredType || !*engineDeclaredType)
        return false;
    std::string_view text(engineDeclaredType);
    for (VxlStoredForm form : {VxlStoredForm::text, VxlStoredForm::bytes, VxlStoredForm::real,
                               VxlStoredForm::boolean}) {
        // These four forms give each affinity word once. A text with such an ending is settled by
        // the parser alone: if the part before it is no known type the result is false, not a
        // guess by affinity.
        std::string word = std::string(" ") + affinityWord(form);
        if (text.size() > word.size() && text.substr(text.size() - word.size()) == word)
            return vxlSqlType_fromVarenta(text.substr(0, text.size() - word.size()), out);
    }
    // A plain engine type, by the engine's own affinity rules; the engine's
    // row id alias (an identity key) is a NUMBER held as integers.
    std::string upper(text);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    VxlColumnType type;
    // The order of the tests follows SQLite's, where the first match wins: a type containing both
    // INT and CHAR counts as an integer.
    if (upper.find("INT") != std::string::npos) {
        set(type, 2010, CODE_NUMBER, 22, VxlStoredForm::rowidAlias);
        type.precision = 38;
    } else if (upper.find("CHAR") != std::string::npos || upper.find("CLOB") != std::string::npos ||
               upper.find("TEXT") != std::string::npos) {
        // Runs the usual parser on a fixed size to fill all the character fields alike. A size in
        // the engine's type is not read, so VARCHAR(20) without an affinity word is reported as
        // 4000 bytes.
        TypeWords words("(4000)");
        character(words, type, 2001, CODE_VARCHAR, false, true, MAX_VARCHAR);
    } else if (upper.find("BLOB") != std::string::npos) {
        set(type, 2019, CODE_BLOB, 4000, VxlStoredForm::bytes);
    } else if (upper.find("REAL") != std::string::npos ||
               upper.find("FLOA") != std::string::npos ||
               upper.find("DOUB") != std::string::npos) {
        set(type, 2008, CODE_BINARY_DOUBLE, 8, VxlStoredForm::real);
    } else {
        set(type, 2010, CODE_NUMBER, 22, VxlStoredForm::number);
        // Whatever matched nothing above is a NUMBER without limits; NUMERIC(10,2) without an
        // affinity word loses its precision and scale here.
        type.numberStar = true;
    }
    out = type;
    return true;
}
