// vxlBlockLexer.h - the tokens of a procedural block's text.
//
// Words are kept upper case (quoted names as written), so that the parser
// compares keywords and names directly; every token keeps the byte range it
// came from, which the parser copies SQL from verbatim and blames errors at.
#ifndef VXL_BLOCK_LEXER_H
#define VXL_BLOCK_LEXER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class VxlTokenKind {
    word,    // a name or keyword (upper case), or a quoted name
    number,
    text,    // a quoted text: 'it''s'
    bind,    // :name, :1, :"Quoted" (word holds the name as written)
    symbol,  // := .. => || <= >= <> != and single characters
    end,
};

struct VxlToken {
    VxlTokenKind kind = VxlTokenKind::end;
    std::string word;  // upper-cased word, bind name, symbol
    size_t start = 0;  // byte range in the text
    size_t stop = 0;
    bool quoted = false;

    bool is(std::string_view w) const
    {
        return (kind == VxlTokenKind::word && !quoted) || kind == VxlTokenKind::symbol
                   ? word == w
                   : false;
    }
};

// The tokens of `text`, ending with an end token. A text or quoted name
// left open, or a character no token starts with, gives false and the
// byte it starts at in *badAt.
bool vxlBlockLexer_read(std::string_view text, std::vector<VxlToken> &tokens, size_t *badAt);

// The head of a DDL statement of the catalog's own objects (types,
// routines): the tokens of `sql` (at least four) and whether it reads CREATE
// [OR REPLACE] or DROP; *next is the token after the head. False otherwise.
bool vxlBlockLexer_ddlHead(std::string_view sql, std::vector<VxlToken> &tokens, bool &create,
                           bool &replace, size_t &next);

#endif // VXL_BLOCK_LEXER_H
