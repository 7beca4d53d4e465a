// vxlStmtDdl.cpp - the commits around DDL.
#include "vxlStmtDdl.h"

#include "vxlCall.h"
#include "vxlInternal.h"
#include "vxlSessionCore.h"
#include "vxlStmtErrors.h"
#include "vxlWork.h"
#include "vxl.h"

#include <cctype>
#include <string>
#include <strings.h>

namespace {

// The word after the first one, in upper case ("" when none).
std::string secondWord(std::string_view sql)
{
    // For "ALTER SESSION SET" the skips pass "ALTER" and the blank, start is 6, the last skip
    // stops at 13, and the result is "SESSION".
    size_t at = 0;
    auto skip = [&](bool word) {
        while (at < sql.size() &&
               (word ? std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_'
                     : std::isspace(static_cast<unsigned char>(sql[at])) != 0))
            at++;
    };
    skip(false);
    skip(true);
    skip(false);
    size_t start = at;
    skip(true);
    std::string upper(sql.substr(start, at - start));
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool startsWithWord(std::string_view sql, const char *word)
{
    size_t at = 0;
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
        at++;
    size_t length = std::char_traits<char>::length(word);
    // The length is compared first because a string_view need not end in a zero byte, and the
    // comparison must not read past it.
    if (sql.size() - at < length || strncasecmp(sql.data() + at, word, length) != 0)
        return false;
    size_t end = at + length;
    // Only a whole word counts: "TRUNCATE t" matches, "TRUNCATED" and "TRUNCATE_LOG" do not.
    return end == sql.size() ||
           !(std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_');
}

} // namespace

bool vxlStmtDdl_is(uint16_t type, std::string_view sql)
{
    if (type == VXL_STMT_CREATE || type == VXL_STMT_DROP)
        return true;
    if (type == VXL_STMT_ALTER) {
        std::string object = secondWord(sql);
        return object != "SESSION" && object != "SYSTEM";
    }
    return type == VXL_STMT_UNKNOWN && startsWithWord(sql, "TRUNCATE");
}

int vxlStmtDdl_before(VxlCall &call)
{
    VxlSessionCore &session = call.session();
    // Compared by address: the session works on something other than its own work while a global
    // transaction is attached.
    if (&session.activeWork() != &session.ownWork())
        return vxlError_set(call.error(), VXL_ERR_DDL_IN_GLOBAL);
    VxlWork &work = session.ownWork();
    // A failed commit stops the DDL before it has run.
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return VXL_SUCCESS;
}

int vxlStmtDdl_after(VxlCall &call, int status)
{
    VxlWork &work = call.session().ownWork();
    if (!vxlWork_inTransaction(work))
        return status;
    // The earlier work was committed by vxlStmtDdl_before, so this rollback reaches only what the
    // statement itself did.
    if (status == VXL_ERROR) {
        vxlWork_rollback(work);
        return status;
    }
    // Any status but VXL_ERROR commits. If that commit fails, the rollback keeps the transaction
    // from staying open and the caller gets an error in place of the statement's status.
    if (vxlWork_commit(call, work) != VXL_SUCCESS) {
        vxlWork_rollback(work);
        return VXL_ERROR;
    }
    return status;
}
