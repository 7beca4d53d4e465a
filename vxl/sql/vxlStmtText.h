// vxlStmtText.h - what a statement's text says before the engine sees it:
// its type, from the first keyword, whether it returns values INTO binds,
// and its placeholders (":name", ":1", ':"Quoted"'), read once per cache
// entry. Quoted texts, quoted names and comments hold no placeholders; the
// placeholders are those the translation reads (vxlTranslate_placeholders),
// so that position N is the engine's parameter N.
#ifndef VXL_STMT_TEXT_H
#define VXL_STMT_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VxlPlaceholder {
    std::string name;     // as written, without the colon (and quotes)
    std::string key;      // how binds by name find it: upper case unless quoted
    uint32_t position;    // of its first appearance among the distinct ones (1 based)
    bool duplicate;       // the name appeared before
};

struct VxlStmtText {
    uint16_t type = 0;    // VXL_STMT_...
    bool returning = false;
    std::vector<VxlPlaceholder> placeholders; // every appearance, in order
    uint32_t distinct = 0;                    // positions
};

VxlStmtText vxlStmtText_read(const char *sql, size_t length);

// The key of a name a caller binds (":name" or "name"; quoted keeps case).
std::string vxlStmtText_key(const char *name, size_t length);

#endif // VXL_STMT_TEXT_H
