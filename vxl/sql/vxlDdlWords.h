// vxlDdlWords.h - the words of the library's own statements (directories,
// queues), read from the front of their text: keywords in any case, names
// unquoted (upper case) or in double quotes, texts in single quotes.
#ifndef VXL_DDL_WORDS_H
#define VXL_DDL_WORDS_H

#include <cstdint>
#include <string>

class VxlDdlWords {
public:
    explicit VxlDdlWords(const std::string &sql) : sql_(sql) {}

    // The keyword, in any case, as a whole word.
    bool keyword(const char *word);
    // A name: unquoted in upper case, or as it stands in double quotes.
    bool name(std::string &out);
    // [schema.]name (schema empty when not given).
    bool name(std::string &schema, std::string &name);
    // A text in single quotes, where '' stands for one quote.
    bool text(std::string &out);
    // Up to 9 digits, as a whole word.
    bool number(int64_t &out);
    // Nothing but an optional semicolon and white space is left.
    bool end();
    // What follows, for messages.
    std::string rest();

private:
    void skip();
    bool namePart(size_t i) const;

    const std::string &sql_;
    size_t at_ = 0;
};

#endif // VXL_DDL_WORDS_H
