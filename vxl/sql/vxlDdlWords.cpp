// vxlDdlWords.cpp - reading the words of the library's own statements.
#include "vxlDdlWords.h"

#include "vxlCatalog.h"

#include <cctype>
#include <cstring>
#include <strings.h>

// Moves past the word only on a full match, so a caller can try one keyword after another. Looking
// for ON in "ONLINE" fails, because the L after it is still a name part.
bool VxlDdlWords::keyword(const char *word)
{
    skip();
    size_t n = std::strlen(word);
    if (strncasecmp(sql_.c_str() + at_, word, n) != 0 || namePart(at_ + n))
        return false;
    at_ += n;
    return true;
}

bool VxlDdlWords::name(std::string &out)
{
    skip();
    if (at_ < sql_.size() && sql_[at_] == '"') {
        size_t close = sql_.find('"', at_ + 1);
        // An unclosed quote and an empty quoted name are both refused, with the position left at
        // the opening quote.
        if (close == std::string::npos || close == at_ + 1)
            return false;
        out = sql_.substr(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        return true;
    }
    size_t from = at_;
    while (namePart(at_))
        at_++;
    out = vxlCatalog_userName(sql_.substr(from, at_ - from));
    return at_ > from;
}

bool VxlDdlWords::name(std::string &schema, std::string &name)
{
    std::string first;
    if (!this->name(first))
        return false;
    // The dot must directly follow the first name, though white space may come after it.
    if (at_ < sql_.size() && sql_[at_] == '.') {
        at_++;
        schema = first;
        return this->name(name);
    }
    schema.clear();
    name = first;
    return true;
}

bool VxlDdlWords::text(std::string &out)
{
    skip();
    if (at_ >= sql_.size() || sql_[at_] != '\'')
        return false;
    out.clear();
    for (size_t i = at_ + 1; i < sql_.size(); i++) {
        if (sql_[i] != '\'') {
            out += sql_[i];
        } else if (i + 1 < sql_.size() && sql_[i + 1] == '\'') {
            // A doubled quote gives one quote and both are consumed: 'it''s' reads as it's.
            out += '\'';
            i++;
        } else {
            at_ = i + 1;
            return true;
        }
    }
    return false;
}

bool VxlDdlWords::number(int64_t &out)
{
    skip();
    size_t from = at_;
    out = 0;
    while (at_ < sql_.size() && std::isdigit(static_cast<unsigned char>(sql_[at_])) &&
           at_ - from < 9)
        out = out * 10 + (sql_[at_++] - '0');
    // Reading stops after nine digits, so a tenth digit counts as a name part and the number is
    // refused, as 12A is.
    return at_ > from && !namePart(at_);
}

bool VxlDdlWords::end()
{
    skip();
    // One semicolon at most is taken; a second makes the result false.
    if (at_ < sql_.size() && sql_[at_] == ';')
        at_++;
    skip();
    return at_ == sql_.size();
}

std::string VxlDdlWords::rest()
{
    skip();
    return sql_.substr(at_, 40);
}

void VxlDdlWords::skip()
{
    while (at_ < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[at_])))
        at_++;
}

bool VxlDdlWords::namePart(size_t i) const
{
    // The end of the text ends a word, so a keyword or number may come last.
    if (i >= sql_.size())
        return false;
    unsigned char c = static_cast<unsigned char>(sql_[i]);
    return std::isalnum(c) || c == '_' || c == '$' || c == '#';
}
