// vxlDateFormat.cpp - writing and reading dates with format pictures.
#include "vxlDateFormat.h"

#include "vxlStored.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Turns date fields into text and text into date fields by way of format pictures. Both directions
// first break the picture into a list of Items, which itemsOf caches, and then walk that list in
// order. Writing appends to the output item by item. Reading moves a Reader through the text,
// starting from the current year and month, and settles what depends on several elements
// (twelve-hour clock, seconds of the day, day of the year, offset) after the walk. The fields read
// are range checked before the caller's result is filled.
enum class Element {
    yyyy, yyy, yy, y, rrrr, rr, mm, mon, month, dd, ddd, d, dy, day, hh12, hh24, mi, ss, sssss,
    ff, meridian, meridianDots, tzh, tzm, tzr, fm, quarter, literal
};

// The case a word element is written in: "MON" upper, "Mon" capitalised,
// "mon" lower.
enum class WordCase { upper, capital, lower };

struct Item {
    Element element;
    std::string text; // literal: the characters; words: unused
    int digits = 0;   // FFn: n (0: nine)
    WordCase wordCase = WordCase::upper;
};

// Upper case because startsWith folds the text and not the word; January is at index 0, hence the
// month - 1 and index + 1 around its uses.
const char *const MONTHS[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                              "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Sunday comes first to agree with weekday(), whose result indexes this list.
const char *const DAYS[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                            "THURSDAY", "FRIDAY", "SATURDAY"};
constexpr size_t WORD_WIDTH = 9; // the longest month and day names

// Compares without regard to the case of the text; the word itself must be in upper case. `at` may
// equal the text's size but not pass it, or the unsigned subtraction would wrap.
bool startsWith(std::string_view text, size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); i++)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

// Looks at no more than two letters: "MONTH" is upper, "Month" capital, and "mONTH" lower because
// its first letter decides. The size check covers a one-letter element at the end of the picture.
WordCase caseOf(std::string_view picture, size_t at)
{
    bool first = std::isupper(static_cast<unsigned char>(picture[at]));
    bool second = at + 1 < picture.size() && std::isupper(static_cast<unsigned char>(picture[at + 1]));
    return first ? (second ? WordCase::upper : WordCase::capital) : WordCase::lower;
}

// Used for pictures and texts alike. '+' is not in the set, so a run of punctuation stops in front
// of a plus sign by itself.
bool isPunctuation(char c)
{
    return c == '-' || c == '/' || c == ',' || c == '.' || c == ';' || c == ':' || c == ' ';
}

// The elements of a picture; ZKV-01816 for anything else.
int parsePicture(VxlErrorRecord &error, std::string_view picture, std::vector<Item> &items)
{
    // Longest first, so that YYYY is not read as YY YY.
    static const struct {
        // In upper case, as startsWith requires. The order matters beyond the years too: with HH
        // ahead of HH24, the picture "HH24" would leave "24", which no entry matches.
        std::string_view word;
        // Several words may share an element: HH is HH12, and AM and PM are one, since the hour
        // decides which of them is written.
        Element element;
    } words[] = {
        {"YYYY", Element::yyyy},     {"YYY", Element::yyy},           {"YY", Element::yy},
        {"Y", Element::y},           {"RRRR", Element::rrrr},         {"RR", Element::rr},
        {"MONTH", Element::month},   {"MON", Element::mon},           {"MM", Element::mm},
        {"MI", Element::mi},         {"DDD", Element::ddd},           {"DD", Element::dd},
        {"DAY", Element::day},       {"DY", Element::dy},             {"D", Element::d},
        {"HH24", Element::hh24},     {"HH12", Element::hh12},         {"HH", Element::hh12},
        {"SSSSS", Element::sssss},   {"SS", Element::ss},             {"FF", Element::ff},
        {"A.M.", Element::meridianDots}, {"P.M.", Element::meridianDots}, {"AM", Element::meridian},
        {"PM", Element::meridian},   {"TZH", Element::tzh},           {"TZM", Element::tzm},
        {"TZR", Element::tzr},       {"FM", Element::fm},             {"Q", Element::quarter},
    };
    size_t at = 0;
    while (at < picture.size()) {
        char c = picture[at];
        // Quoted text is taken as it stands, without the quotes; a quote that is not closed makes
        // the picture invalid.
        if (c == '"') {
            size_t end = picture.find('"', at + 1);
            if (end == std::string_view::npos)
                return vxlError_record(error, VXL_ERR_FORMAT_UNKNOWN);
            items.push_back({Element::literal, std::string(picture.substr(at + 1, end - at - 1))});
            at = end + 1;
            continue;
        }
        if (isPunctuation(c)) {
            items.push_back({Element::literal, std::string(1, c)});
            at++;
            continue;
        }
        bool found = false;
        for (const auto &w : words) {
            if (!startsWith(picture, at, w.word))
                continue;
            // The case is taken before `at` moves on, while it still points at the word's first
            // letter.
            Item item{w.element, {}, 0, caseOf(picture, at)};
            at += w.word.size();
            // One digit from 1 to 9 belongs to FF, so "FF3" gives digits = 3. In "FF0" the zero is
            // left over and fails as an unknown element on the next turn.
            if (w.element == Element::ff && at < picture.size() && picture[at] >= '1' &&
                picture[at] <= '9')
                item.digits = picture[at++] - '0';
            items.push_back(std::move(item));
            found = true;
            break;
        }
        if (!found)
            return vxlError_record(error, VXL_ERR_FORMAT_UNKNOWN);
    }
    return VXL_SUCCESS;
}

// The elements of a picture: the session's default pictures parsed once
// (columns fetched as text use them for every row), others into `parsed`;
// none after an error.
const std::vector<Item> *itemsOf(VxlErrorRecord &error, std::string_view picture,
                                 std::vector<Item> &parsed)
{
    // Built on the first call and not changed afterwards, so threads can share it without a lock.
    static const struct Defaults {
        std::vector<Item> date, timestamp, timestampTz;
        Defaults()
        {
            VxlErrorRecord ignored;
            parsePicture(ignored, VXL_FORMAT_DATE, date);
            parsePicture(ignored, VXL_FORMAT_TIMESTAMP, timestamp);
            parsePicture(ignored, VXL_FORMAT_TIMESTAMP_TZ, timestampTz);
        }
    } defaults;
    if (picture == VXL_FORMAT_DATE)
        return &defaults.date;
    if (picture == VXL_FORMAT_TIMESTAMP)
        return &defaults.timestamp;
    if (picture == VXL_FORMAT_TIMESTAMP_TZ)
        return &defaults.timestampTz;
    // A session's own picture is used row after row: the last one is kept.
    thread_local std::string lastPicture;
    // Kept per thread, so no lock is needed. A pointer to it holds until the same thread parses a
    // different picture.
    thread_local std::vector<Item> lastItems;
    // An empty lastPicture means nothing has been kept yet; an empty picture is therefore parsed
    // anew, which costs nothing.
    if (!lastPicture.empty() && picture == lastPicture)
        return &lastItems;
    // Leaving here on an error keeps the remembered picture and its items a matching pair.
    if (parsePicture(error, picture, parsed) != VXL_SUCCESS)
        return nullptr;
    lastPicture = picture;
    lastItems = parsed;
    // The result points into the caller's vector, which must outlive its use.
    return &parsed;
}

std::string inCase(std::string_view word, WordCase wordCase)
{
    std::string out(word);
    for (size_t i = 0; i < out.size(); i++) {
        bool upper = wordCase == WordCase::upper || (wordCase == WordCase::capital && i == 0);
        out[i] = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(out[i]))
                                         : std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

// Without fill the width drops to 1, so 5 at width 2 is "05" with fill and "5" without. The width
// is a minimum: longer numbers are not cut. Callers pass absolute values and write the sign
// themselves, since a minus would take up one of the padded places.
void writeNumber(std::string &out, long long value, int width, bool fill)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", fill ? width : 1, value);
    out += text;
}

// With fill, shorter names get blanks up to the longest one's width, so that columns line up:
// "MAY" is followed by six.
void writeWord(std::string &out, std::string_view word, const Item &item, bool fill)
{
    out += inCase(word, item.wordCase);
    if (fill)
        out.append(WORD_WIDTH > word.size() ? WORD_WIDTH - word.size() : 0, ' ');
}

int weekday(const VxlDateTimeFields &f) // 0 is Sunday
{
    int64_t days = vxlCivil_daysFromDate(f.year, f.month, f.day); // 1970-01-01 was a Thursday
    // Day 0 gives 4, Thursday. The second step is for dates before 1970, where % may be negative:
    // day -5 gives -1, then 6, a Saturday.
    return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

int dayOfYear(const VxlDateTimeFields &f)
{
    // The + 1 makes January 1 day 1; February 1 is 31 days later and so day 32.
    return static_cast<int>(vxlCivil_daysFromDate(f.year, f.month, f.day) -
                            vxlCivil_daysFromDate(f.year, 1, 1)) + 1;
}

int absolute(int value)
{
    return value < 0 ? -value : value;
}

// ---- reading ------------------------------------------------------------------

struct Reader {
    std::string_view text;
    size_t at = 0;

    void skipBlanks()
    {
        while (at < text.size() && text[at] == ' ')
            at++;
    }

    // Up to `width` digits; false when there is none.
    bool number(int width, int &value)
    {
        // Blanks in front do not count towards the width. A sign is not accepted here; the
        // elements that allow one take it before the call.
        skipBlanks();
        size_t start = at;
        value = 0;
        // Stopping at the width lets pictures do without separators: YYYYMMDD reads "20240531" as
        // 2024, 05 and 31. Callers ask for nine digits at most, which an int can hold.
        while (at < text.size() && at - start < static_cast<size_t>(width) &&
               std::isdigit(static_cast<unsigned char>(text[at])))
            value = value * 10 + (text[at++] - '0');
        return at > start;
    }

    // The index of the word of a list the text starts with (full name, or
    // its first three letters); -1 when none does.
    int word(const char *const *list, int count)
    {
        skipBlanks();
        // Full names go first over the whole list. If three letters were enough at once, "MARCH"
        // would match as "MAR" and leave "CH" for the next element.
        for (int i = 0; i < count; i++) {
            std::string_view full(list[i]);
            if (startsWith(text, at, full)) {
                at += full.size();
                return i;
            }
        }
        for (int i = 0; i < count; i++) {
            if (startsWith(text, at, std::string_view(list[i]).substr(0, 3))) {
                at += 3;
                return i;
            }
        }
        return -1;
    }
};

struct Today {
    int year, month;
};

// Supplies the year and month for parts a text leaves out. The clock is moved by the local offset,
// in minutes, so that the month turns at local midnight.
Today today()
{
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    VxlDateTimeFields f = vxlCivil_fieldsFromSeconds(now + vxlTimeZone_localOffset(now) * 60, 0);
    return {f.year, f.month};
}

// RR: two digits take the century that keeps them within 50 years of this
// year.
int roundedYear(int thisYear, int twoDigits)
{
    int century = thisYear / 100 * 100;
    int current = thisYear % 100;
    // In 2024, 49 becomes 2049 and 50 becomes 1950; in 2060, 75 becomes 2075 and 49 becomes 2149.
    if (current < 50 && twoDigits >= 50)
        century -= 100;
    else if (current >= 50 && twoDigits < 50)
        century += 100;
    return century + twoDigits;
}

} // namespace

// Records the first field found out of range and stops. The month is checked before the day,
// because the length of the month is looked up with it.
int vxlDateFormat_checkFields(VxlErrorRecord &error, const VxlDateTimeFields &f)
{
    if (f.year < VXL_YEAR_MIN || f.year > VXL_YEAR_MAX)
        return vxlError_record(error, VXL_ERR_DATE_YEAR, f.year);
    if (f.month < 1 || f.month > 12)
        return vxlError_record(error, VXL_ERR_FORMAT_MONTH);
    if (f.day < 1 || f.day > vxlCivil_daysInMonth(f.year, f.month))
        return vxlError_record(error, VXL_ERR_FORMAT_DAY);
    if (f.hour > 23)
        return vxlError_record(error, VXL_ERR_DATE_HOUR, f.hour);
    if (f.minute > 59)
        return vxlError_record(error, VXL_ERR_DATE_MINUTE, f.minute);
    if (f.second > 59)
        return vxlError_record(error, VXL_ERR_DATE_SECOND, f.second);
    if (f.fsecond >= VXL_NANOSECONDS_PER_SECOND)
        return vxlError_record(error, VXL_ERR_DATE_FRACTION, f.fsecond);
    return VXL_SUCCESS;
}

// Expects a month from 1 to 12, as it indexes MONTHS directly.
int vxlDateFormat_write(VxlErrorRecord &error, const VxlZonedFields &value, std::string_view picture,
                        std::string &out)
{
    std::vector<Item> parsed;
    const std::vector<Item> *found = itemsOf(error, picture, parsed);
    if (!found)
        return VXL_ERROR;
    const std::vector<Item> &items = *found;
    const VxlDateTimeFields &f = value.fields;
    // FM switches this back and forth, so a second FM in a picture brings the padding back.
    bool fill = true;
    // Midnight and noon are both 12 on this clock; 13 becomes 1.
    int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    int offset = value.offsetMinutes;
    // Cleared after the picture has been accepted, so an invalid one leaves the caller's string as
    // it was.
    out.clear();
    for (const Item &item : items) {
        switch (item.element) {
        case Element::literal: out += item.text; break;
        case Element::fm: fill = !fill; break;
        case Element::yyyy:
        case Element::rrrr:
            if (f.year < 0)
                out += '-';
            writeNumber(out, absolute(f.year), 4, fill);
            break;
        case Element::yyy: writeNumber(out, absolute(f.year) % 1000, 3, fill); break;
        case Element::yy:
        case Element::rr: writeNumber(out, absolute(f.year) % 100, 2, fill); break;
        case Element::y: writeNumber(out, absolute(f.year) % 10, 1, fill); break;
        case Element::mm: writeNumber(out, f.month, 2, fill); break;
        case Element::mon:
            out += inCase(std::string_view(MONTHS[f.month - 1]).substr(0, 3), item.wordCase);
            break;
        case Element::month: writeWord(out, MONTHS[f.month - 1], item, fill); break;
        case Element::dd: writeNumber(out, f.day, 2, fill); break;
        case Element::ddd: writeNumber(out, dayOfYear(f), 3, fill); break;
        case Element::d: writeNumber(out, weekday(f) + 1, 1, fill); break;
        // May gives (5 - 1) / 3 + 1 = 2.
        case Element::quarter: writeNumber(out, (f.month - 1) / 3 + 1, 1, fill); break;
        case Element::dy:
            out += inCase(std::string_view(DAYS[weekday(f)]).substr(0, 3), item.wordCase);
            break;
        case Element::day: writeWord(out, DAYS[weekday(f)], item, fill); break;
        case Element::hh12: writeNumber(out, hour12, 2, fill); break;
        case Element::hh24: writeNumber(out, f.hour, 2, fill); break;
        case Element::mi: writeNumber(out, f.minute, 2, fill); break;
        case Element::ss: writeNumber(out, f.second, 2, fill); break;
        case Element::sssss:
            writeNumber(out, f.hour * 3600 + f.minute * 60 + f.second, 5, fill);
            break;
        case Element::ff: {
            char digits[16];
            // Nine digits with leading zeros are cut from the right, not rounded: 987654321 under
            // FF3 is "987", and 5000000 is "005".
            std::snprintf(digits, sizeof digits, "%09u", f.fsecond);
            out.append(digits, item.digits ? static_cast<size_t>(item.digits) : 9);
            break;
        }
        case Element::meridian:
            out += inCase(f.hour < 12 ? "AM" : "PM", item.wordCase);
            break;
        case Element::meridianDots:
            out += inCase(f.hour < 12 ? "A.M." : "P.M.", item.wordCase);
            break;
        case Element::tzh:
            // The sign comes from the whole offset, not from the hours: -30 minutes is written
            // "-00", with 30 left for TZM.
            out += offset < 0 ? '-' : '+';
            writeNumber(out, absolute(offset) / 60, 2, fill);
            break;
        // Padded even under FM, since an offset's minutes are read as a two-digit group.
        case Element::tzm: writeNumber(out, absolute(offset) % 60, 2, true); break;
        case Element::tzr: {
            char zone[16];
            std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+',
                          absolute(offset) / 60, absolute(offset) % 60);
            out += zone;
            break;
        }
        }
    }
    return VXL_SUCCESS;
}

int vxlDateFormat_read(VxlErrorRecord &error, std::string_view text, std::string_view picture,
                       VxlZonedFields &out)
{
    std::vector<Item> parsed;
    const std::vector<Item> *found = itemsOf(error, picture, parsed);
    if (!found)
        return VXL_ERROR;
    const std::vector<Item> &items = *found;
    Today now = today();
    // What the text does not give stays as set here: this year, this month, the first day,
    // midnight.
    VxlDateTimeFields f{now.year, now.month, 1, 0, 0, 0, 0};
    // -1 stands for "not read". These values are held back because the elements they combine with
    // may come earlier or later in the picture.
    int hour12 = -1, meridian = -1, offsetHours = 0, offsetMinutes = 0, daySeconds = -1;
    // The sign is kept apart from the hours because "-00:30" has hours of zero, which could not
    // carry it.
    bool negativeOffset = false, hasOffset = false;
    unsigned seen = 0;
    Reader r{text};
    for (size_t n = 0; n < items.size(); n++) {
        const Item &item = items[n];
        // Literals and FM are handled before the repeat check, so they may occur more than once.
        if (item.element == Element::literal || item.element == Element::fm) {
            if (item.element == Element::fm)
                continue;
            bool punctuation = item.text.size() == 1 && isPunctuation(item.text[0]);
            // Punctuation matches any run of punctuation, or none, but
            // leaves the sign of an offset that follows.
            bool signFollows = n + 1 < items.size() && items[n + 1].element == Element::tzh;
            // For "SS TZH" and "30 -05" the blank is skipped and the minus kept; otherwise the
            // offset would be read as +05. A quoted word, in contrast, must be there in either
            // case of letters, even if the text has already ended.
            if (punctuation) {
                while (r.at < text.size() && isPunctuation(text[r.at]) &&
                       !(signFollows && text[r.at] == '-'))
                    r.at++;
            } else if (startsWith(text, r.at, inCase(item.text, WordCase::upper))) {
                r.at += item.text.size();
            } else {
                return vxlError_record(error, VXL_ERR_STORED_DATE_FORMAT);
            }
            continue;
        }
        // One bit per Element, so the enumeration must not outgrow the bits of an unsigned. AM and
        // PM share a bit, as do HH and HH12, while YYYY and YY have different ones.
        unsigned bit = 1u << static_cast<unsigned>(item.element);
        if (seen & bit)
            return vxlError_record(error, VXL_ERR_FORMAT_TWICE);
        seen |= bit;
        // Ends the walk, not just this item, so elements further on are not checked for repeats
        // either.
        if (r.at >= text.size())
            break; // a text may end before its picture
        int value = 0;
        bool ok = true;
        switch (item.element) {
        case Element::yyyy:
        case Element::rrrr: {
            // Blanks are skipped before looking for the minus, which may stand behind them.
            r.skipBlanks();
            bool minus = r.at < text.size() && text[r.at] == '-';
            if (minus)
                r.at++;
            size_t start = r.at;
            ok = r.number(4, value);
            // Under RRRR the number of digits read decides: "24" is rounded to a century, while
            // "0024" is the year 24.
            if (ok && item.element == Element::rrrr && r.at - start <= 2)
                value = roundedYear(now.year, value);
            f.year = minus ? -value : value;
            break;
        }
        case Element::yyy: ok = r.number(3, value); f.year = now.year / 1000 * 1000 + value; break;
        // Stays in the current century, unlike RR: in 2024, "99" is 2099 here and 1999 under RR.
        case Element::yy: ok = r.number(2, value); f.year = now.year / 100 * 100 + value; break;
        case Element::y: ok = r.number(1, value); f.year = now.year / 10 * 10 + value; break;
        case Element::rr: ok = r.number(2, value); f.year = roundedYear(now.year, value); break;
        case Element::mm: ok = r.number(2, f.month); break;
        case Element::mon:
        case Element::month: {
            int index = r.word(MONTHS, 12);
            if (index < 0)
                return vxlError_record(error, VXL_ERR_FORMAT_MONTH);
            f.month = index + 1;
            break;
        }
        case Element::dd: ok = r.number(2, f.day); break;
        // The minus sign marks the value as a day of the year. It has to wait for the end of the
        // walk, since the year may follow it, as in "DDD-YYYY".
        case Element::ddd: ok = r.number(3, value); f.day = -value; break; // resolved below
        // The digit is consumed and otherwise unused, as a weekday alone does not determine a
        // date.
        case Element::d: ok = r.number(1, value); break;
        case Element::quarter: return vxlError_record(error, VXL_ERR_FORMAT_UNKNOWN); // no date of its own
        case Element::dy:
        case Element::day:
            // The name has to be a weekday's, but it is not compared with the date.
            if (r.word(DAYS, 7) < 0)
                return vxlError_record(error, VXL_ERR_FORMAT_WEEKDAY);
            break;
        case Element::hh12: ok = r.number(2, hour12); break;
        case Element::hh24: ok = r.number(2, f.hour); break;
        case Element::mi: ok = r.number(2, f.minute); break;
        case Element::ss: ok = r.number(2, f.second); break;
        case Element::sssss: ok = r.number(5, daySeconds); break;
        case Element::ff: {
            size_t start = r.at;
            ok = r.number(item.digits ? item.digits : 9, value);
            for (size_t n = r.at - start; ok && n < 9; n++)
                value *= 10;
            f.fsecond = static_cast<uint32_t>(value);
            break;
        }
        case Element::meridian:
        case Element::meridianDots:
            r.skipBlanks();
            if (startsWith(text, r.at, "A.M.") || startsWith(text, r.at, "P.M.")) {
                // 1 for PM and 0 for AM; the first letter is enough, as the match has already
                // settled the rest.
                meridian = std::toupper(static_cast<unsigned char>(text[r.at])) == 'P';
                r.at += 4;
            } else if (startsWith(text, r.at, "AM") || startsWith(text, r.at, "PM")) {
                meridian = std::toupper(static_cast<unsigned char>(text[r.at])) == 'P';
                r.at += 2;
            } else {
                return vxlError_record(error, VXL_ERR_FORMAT_MERIDIAN);
            }
            break;
        case Element::tzh:
            r.skipBlanks();
            negativeOffset = r.at < text.size() && text[r.at] == '-';
            if (r.at < text.size() && (text[r.at] == '-' || text[r.at] == '+'))
                r.at++;
            ok = r.number(2, offsetHours);
            hasOffset = true;
            break;
        case Element::tzm: ok = r.number(2, offsetMinutes); hasOffset = true; break;
        case Element::tzr: {
            r.skipBlanks();
            size_t end = r.at;
            while (end < text.size() && text[end] != ' ')
                end++;
            // The zone runs to the next blank or the end of the text, so in a picture it needs a
            // blank behind it if more follows.
            std::string_view zone = text.substr(r.at, end - r.at);
            int minutes = 0;
            if (zone == "UTC" || zone == "GMT" || zone == "Z") {
                minutes = 0;
            } else if (vxlTimeZone_parse(zone.data(), zone.size(), &minutes) !=
                       VxlTimeZoneStatus::ok) {
                return vxlError_record(error, VXL_ERR_FORMAT_TIME_ZONE);
            }
            // Split into sign, hours and minutes so that the result passes through the same check
            // as TZH and TZM below.
            negativeOffset = minutes < 0;
            offsetHours = absolute(minutes) / 60;
            offsetMinutes = absolute(minutes) % 60;
            hasOffset = true;
            r.at = end;
            break;
        }
        case Element::literal:
        case Element::fm:
            break;
        }
        // One check for the elements that read a number; those that read words return their own
        // errors above.
        if (!ok)
            return vxlError_record(error, VXL_ERR_FORMAT_NUMERIC);
    }
    // Blanks at the end are accepted; other text the picture did not account for is an error.
    r.skipBlanks();
    if (r.at < text.size())
        return vxlError_record(error, VXL_ERR_FORMAT_ENDS);
    if (hour12 >= 0) {
        // Zero is caught here too: "00" under HH12 differs from the -1 of an hour not read.
        if (hour12 < 1 || hour12 > 12)
            return vxlError_record(error, VXL_ERR_FORMAT_HOUR12);
        // 12 AM becomes 0, 12 PM 12 and 1 PM 13. Without AM or PM the hour counts as morning.
        f.hour = hour12 % 12 + (meridian == 1 ? 12 : 0);
    } else if (meridian == 1 && f.hour < 12) {
        // PM beside a 24-hour value: 3 becomes 15, while 15 stays 15.
        f.hour += 12;
    }
    // Seconds of the day replace the hour, minute and second, whatever else was read: 45296 gives
    // 12:34:56.
    if (daySeconds >= 0) {
        if (daySeconds >= VXL_SECONDS_PER_DAY)
            return vxlError_record(error, VXL_ERR_DATE_SECOND, daySeconds);
        f.hour = daySeconds / 3600;
        f.minute = daySeconds / 60 % 60;
        f.second = daySeconds % 60;
    }
    if (f.day < 0) { // a day of the year
        // f.day is negative, so subtracting it moves forward: -60 adds 59 days to January 1,
        // giving February 29 in 2024 and March 1 in 2023. The month found replaces one read from
        // the text. Day 000 does not come here; its zero fails the day check below.
        int64_t days = vxlCivil_daysFromDate(f.year, 1, 1) - f.day - 1;
        int ofYear = -f.day;
        if (ofYear < 1 || ofYear > (vxlCivil_isLeapYear(f.year) ? 366 : 365))
            return vxlError_record(error, VXL_ERR_FORMAT_DAY);
        vxlCivil_dateFromDays(days, &f.year, &f.month, &f.day);
    }
    if (vxlDateFormat_checkFields(error, f) != VXL_SUCCESS)
        return VXL_ERROR;
    int offset = offsetHours * 60 + offsetMinutes;
    // The minutes are checked on their own because the sum could not tell 05:75 from 06:15.
    if (hasOffset && (offsetMinutes > 59 || offset > VXL_TIME_ZONE_MAX_MINUTES))
        return vxlError_record(error, VXL_ERR_FORMAT_TIME_ZONE);
    // The result is filled only from here on, so a failed read leaves it untouched.
    out.fields = f;
    // The sign goes on last and covers hours and minutes together: "-05:30" is 330, then -330.
    out.offsetMinutes = negativeOffset ? -offset : offset;
    out.hasOffset = hasOffset;
    return VXL_SUCCESS;
}
