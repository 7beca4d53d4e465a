// vxlDirectory.cpp - CREATE DIRECTORY and DROP DIRECTORY, and looking a
// directory object up. The catalog table is made by the first CREATE, so
// that databases made before directories existed need no upgrade.
#include "vxlDirectory.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlLob.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// Reads the statements' words from the front of their text.
class Scanner {
public:
    explicit Scanner(const std::string &sql) : sql_(sql) {}

    // The keyword, in any case, as a whole word.
    bool word(const char *keyword)
    {
        skipSpace();
        size_t n = std::strlen(keyword);
        if (strncasecmp(sql_.c_str() + at_, keyword, n) != 0 || isNamePart(at_ + n))
            return false;
        at_ += n;
        return true;
    }

    // A name: unquoted in upper case, or as it stands in double quotes.
    bool name(std::string &out)
    {
        skipSpace();
        if (at_ < sql_.size() && sql_[at_] == '"') {
            size_t close = sql_.find('"', at_ + 1);
            if (close == std::string::npos || close == at_ + 1)
                return false;
            out = sql_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            return true;
        }
        size_t from = at_;
        while (isNamePart(at_))
            at_++;
        out = vxlCatalog_userName(sql_.substr(from, at_ - from));
        return at_ > from;
    }

    // A text in single quotes, where '' stands for one quote.
    bool text(std::string &out)
    {
        skipSpace();
        if (at_ >= sql_.size() || sql_[at_] != '\'')
            return false;
        out.clear();
        for (size_t i = at_ + 1; i < sql_.size(); i++) {
            if (sql_[i] != '\'') {
                out += sql_[i];
            } else if (i + 1 < sql_.size() && sql_[i + 1] == '\'') {
                out += '\'';
                i++;
            } else {
                at_ = i + 1;
                return true;
            }
        }
        return false;
    }

    // Nothing but an optional semicolon and white space is left.
    bool atEnd()
    {
        skipSpace();
        if (at_ < sql_.size() && sql_[at_] == ';')
            at_++;
        skipSpace();
        return at_ == sql_.size();
    }

private:
    void skipSpace()
    {
        while (at_ < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[at_])))
            at_++;
    }
    bool isNamePart(size_t i) const
    {
        if (i >= sql_.size())
            return false;
        unsigned char c = static_cast<unsigned char>(sql_[i]);
        return std::isalnum(c) || c == '_' || c == '$' || c == '#';
    }

    const std::string &sql_;
    size_t at_ = 0;
};

struct Statement {
    bool drop = false;
    bool replace = false;
    std::string name, path;
};

// Reads the first words; true when they make one of the statements.
bool readHead(Scanner &scan, Statement &out)
{
    if (scan.word("DROP")) {
        out.drop = true;
        return scan.word("DIRECTORY");
    }
    if (!scan.word("CREATE"))
        return false;
    if (scan.word("OR")) {
        if (!scan.word("REPLACE"))
            return false;
        out.replace = true;
    }
    return scan.word("DIRECTORY");
}

bool parse(const std::string &sql, Statement &out)
{
    Scanner scan(sql);
    if (!readHead(scan, out) || !scan.name(out.name))
        return false;
    if (!out.drop && !(scan.word("AS") && scan.text(out.path)))
        return false;
    return scan.atEnd();
}

constexpr const char *MAKE_TABLE =
    "CREATE TABLE IF NOT EXISTS main.vxl_directory(name TEXT PRIMARY KEY, path TEXT NOT NULL)"
    " WITHOUT ROWID";

int runChange(VxlCall &call, const Statement &s)
{
    VXLError *error = call.error();
    VxlDatabase &database = call.session().database();
    if (!s.drop && (s.path.empty() || s.path[0] != '/'))
        return vxlError_set(error, VXL_ERR_DIRECTORY_PATH, s.path.c_str());
    return vxlCatalog_change(call, database, [&](VxlWork &work) {
        VxlStatement make(call, work, MAKE_TABLE);
        if (make.run() != VXL_SUCCESS)
            return VXL_ERROR;
        if (s.drop) {
            VxlStatement drop(call, work, "DELETE FROM main.vxl_directory WHERE name = ?1");
            drop.bind(1, s.name);
            if (drop.run() != VXL_SUCCESS)
                return VXL_ERROR;
            if (drop.changes() == 0)
                return vxlError_set(error, VXL_ERR_NO_SUCH_DIRECTORY, s.name.c_str());
            return VXL_SUCCESS;
        }
        VxlStatement insert(call, work,
                            s.replace ? "INSERT OR REPLACE INTO main.vxl_directory VALUES(?1, ?2)"
                                      : "INSERT INTO main.vxl_directory VALUES(?1, ?2)");
        insert.bind(1, s.name).bind(2, s.path);
        if (insert.run() == VXL_SUCCESS)
            return VXL_SUCCESS;
        if (insert.failure() == 1) // the unique name
            return vxlError_set(error, VXL_ERR_DIRECTORY_EXISTS, s.name.c_str());
        return VXL_ERROR;
    });
}

} // namespace

bool vxlDirectory_isStatement(const std::string &sql)
{
    Scanner scan(sql);
    Statement head;
    return readHead(scan, head);
}

int vxlDirectory_run(VxlCall &call, const std::string &sql)
{
    VXLError *error = call.error();
    Statement statement;
    if (!parse(sql, statement))
        return vxlError_set(error, VXL_ERR_INVALID_SQL);
    VxlSessionCore &session = call.session();
    if (!(session.logon().granted & VXL_PRIV_USER_ADMIN))
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    VxlWork &work = session.ownWork();
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return runChange(call, statement);
}

int vxlDirectory_find(VXLError *error, VxlDatabase &database, const std::string &name,
                      std::string &path, bool &found)
{
    found = false;
    return vxlCatalog_read(database, [&](VxlWork &work) {
        VxlStatement exists(work, nullptr, error,
                            "SELECT 1 FROM main.sqlite_schema WHERE name = 'vxl_directory'");
        if (!exists.row())
            return exists.status();
        VxlStatement find(work, nullptr, error,
                          "SELECT path FROM main.vxl_directory WHERE name = ?1");
        find.bind(1, name);
        if (find.row()) {
            path = find.text(0);
            found = true;
        }
        return find.status();
    });
}
