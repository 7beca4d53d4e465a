// vxlStmtTransaction.cpp - COMMIT and ROLLBACK written as statements end
// the session's own transaction as VXLTransCommit and VXLTransRollback do,
// releasing the database's writer lock with it (the engine's COMMIT alone
// would leave the lock held, and fails when no transaction is open).
#include "vxlStmtTransaction.h"

#include "vxlCall.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

#include <cctype>
#include <strings.h>

namespace {

// True when the text holds `word`, then at most WORK and a ';', outside
// comments (none are expected in so short a statement: anything else
// goes to the engine as written).
bool onlyKeyword(std::string_view sql, const char *word)
{
    size_t at = 0;
    auto skipSpace = [&] {
        while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
            at++;
    };
    auto takeWord = [&](const char *expected) {
        size_t length = std::char_traits<char>::length(expected);
        if (sql.size() - at < length || strncasecmp(sql.data() + at, expected, length) != 0)
            return false;
        size_t end = at + length;
        if (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) ||
                                 sql[end] == '_'))
            return false;
        at = end;
        return true;
    };
    skipSpace();
    if (!takeWord(word))
        return false;
    skipSpace();
    if (takeWord("WORK"))
        skipSpace();
    if (at < sql.size() && sql[at] == ';')
        at++;
    skipSpace();
    return at == sql.size();
}

} // namespace

bool vxlStmtTransaction_takes(VxlCall &call, uint16_t type, std::string_view sql)
{
    VxlSessionCore &session = call.session();
    if (&session.activeWork() != &session.ownWork())
        return false;
    return (type == VXL_STMT_COMMIT && onlyKeyword(sql, "COMMIT")) ||
           (type == VXL_STMT_ROLLBACK && onlyKeyword(sql, "ROLLBACK"));
}

int vxlStmtTransaction_run(VxlCall &call, uint16_t type)
{
    VxlWork &work = call.session().ownWork();
    if (type == VXL_STMT_COMMIT)
        return vxlWork_commit(call, work);
    vxlWork_rollback(work);
    return VXL_SUCCESS;
}
