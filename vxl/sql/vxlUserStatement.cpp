// vxlUserStatement.cpp - CREATE USER, ALTER USER, DROP USER, GRANT and
// REVOKE of administrative privileges.
#include "vxlUserStatement.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

#include <cctype>
#include <functional>
#include <strings.h>
#include <vector>

namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

struct PrivilegeName {
    const char *name;
    uint32_t bit;
};

constexpr PrivilegeName PRIVILEGE_NAMES[] = {
    {"SYSDBA", VXL_PRIV_SYSDBA},       {"SYSOPER", VXL_PRIV_SYSOPER},
    {"SYSASM", VXL_PRIV_SYSASM},       {"SYSBACKUP", VXL_PRIV_SYSBACKUP},
    {"SYSDG", VXL_PRIV_SYSDG},         {"SYSKM", VXL_PRIV_SYSKM},
    {"SYSRAC", VXL_PRIV_SYSRAC},
};

// Splits the text into words, double-quoted names, commas and one ending
// semicolon; false for anything else (an unended quote, other symbols).
bool tokenize(const std::string &sql, std::vector<Token> &tokens)
{
    size_t i = 0, n = sql.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            i++;
        } else if (c == '"') {
            size_t end = sql.find('"', i + 1);
            if (end == std::string::npos || end == i + 1)
                return false;
            tokens.push_back({sql.substr(i + 1, end - i - 1), true});
            i = end + 1;
        } else if (c == ',') {
            tokens.push_back({",", false});
            i++;
        } else if (c == ';') {
            // Only at the very end.
            if (sql.find_first_not_of(" \t\r\n", i + 1) != std::string::npos)
                return false;
            i = n;
        } else if (std::isalnum(c) || c == '_' || c == '$' || c == '#') {
            size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' ||
                             sql[i] == '$' || sql[i] == '#'))
                i++;
            tokens.push_back({sql.substr(start, i - start), false});
        } else {
            return false;
        }
    }
    return true;
}

class Parser {
public:
    explicit Parser(const std::vector<Token> &tokens) : tokens_(&tokens) {}

    bool keyword(const char *word)
    {
        if (at_ < tokens_->size() && !(*tokens_)[at_].quoted &&
            strcasecmp((*tokens_)[at_].text.c_str(), word) == 0) {
            at_++;
            return true;
        }
        return false;
    }
    // A user name as the catalog keeps it.
    bool name(std::string &result)
    {
        if (at_ >= tokens_->size() || (*tokens_)[at_].text == ",")
            return false;
        const Token &token = (*tokens_)[at_++];
        if (!token.quoted && !std::isalpha(static_cast<unsigned char>(token.text[0])))
            return false;
        result = token.quoted ? token.text : vxlCatalog_userName(token.text);
        return true;
    }
    // A password: a word taken as written, or a quoted text.
    bool password(VxlSecret &result)
    {
        if (at_ >= tokens_->size() || (*tokens_)[at_].text == ",")
            return false;
        const Token &token = (*tokens_)[at_++];
        result.assign(token.text.data(), token.text.size());
        return true;
    }
    bool privileges(uint32_t &bits)
    {
        do {
            if (keyword("CREATE")) {
                if (!keyword("USER"))
                    return false;
                bits |= VXL_PRIV_USER_ADMIN;
                continue;
            }
            bool known = false;
            for (const PrivilegeName &privilege : PRIVILEGE_NAMES)
                if (keyword(privilege.name)) {
                    bits |= privilege.bit;
                    known = true;
                    break;
                }
            if (!known)
                return false;
        } while (comma());
        return true;
    }
    bool done() const { return at_ == tokens_->size(); }

private:
    bool comma()
    {
        if (at_ < tokens_->size() && (*tokens_)[at_].text == "," && !(*tokens_)[at_].quoted) {
            at_++;
            return true;
        }
        return false;
    }

    const std::vector<Token> *tokens_;
    size_t at_ = 0;
};

using CatalogChange = std::function<int(VxlCall &, VxlDatabase &)>;

// Reads the statement into the change it makes; false when it is not one
// of the statements this file knows.
bool parse(const std::string &sql, CatalogChange &change)
{
    std::vector<Token> tokens;
    if (!tokenize(sql, tokens))
        return false;
    Parser p(tokens);
    std::string user, other;
    VxlSecret password;
    uint32_t privileges = 0;
    if (p.keyword("CREATE") && p.keyword("USER") && p.name(user) && p.keyword("IDENTIFIED") &&
        p.keyword("BY") && p.password(password) && p.done()) {
        change = [=](VxlCall &call, VxlDatabase &db) {
            return vxlCatalog_addUser(call, db, user, password, 0);
        };
        return true;
    }
    p = Parser(tokens);
    if (p.keyword("ALTER") && p.keyword("USER") && p.name(user)) {
        if (p.keyword("IDENTIFIED") && p.keyword("BY") && p.password(password) && p.done()) {
            change = [=](VxlCall &call, VxlDatabase &db) {
                return vxlCatalog_setPassword(call, db, user, password);
            };
            return true;
        }
        bool allow = p.keyword("GRANT");
        if ((allow || p.keyword("REVOKE")) && p.keyword("CONNECT") && p.keyword("THROUGH") &&
            p.name(other) && p.done()) {
            change = [=](VxlCall &call, VxlDatabase &db) {
                return vxlCatalog_setProxy(call, db, user, other, allow);
            };
            return true;
        }
        return false;
    }
    p = Parser(tokens);
    if (p.keyword("DROP") && p.keyword("USER") && p.name(user) && p.done()) {
        change = [=](VxlCall &call, VxlDatabase &db) {
            return vxlCatalog_dropUser(call, db, user);
        };
        return true;
    }
    p = Parser(tokens);
    bool grant = p.keyword("GRANT");
    if ((grant || p.keyword("REVOKE")) && p.privileges(privileges) &&
        p.keyword(grant ? "TO" : "FROM") && p.name(user) && p.done()) {
        change = [=](VxlCall &call, VxlDatabase &db) {
            return vxlCatalog_grant(call, db, user, privileges, !grant);
        };
        return true;
    }
    return false;
}

} // namespace

bool vxlUserStatement_is(const std::string &sql)
{
    std::vector<Token> tokens;
    tokenize(sql, tokens);
    Parser p(tokens);
    if (p.keyword("GRANT"))
        return true;
    p = Parser(tokens);
    if (p.keyword("REVOKE"))
        return true;
    for (const char *verb : {"CREATE", "ALTER", "DROP"}) {
        p = Parser(tokens);
        if (p.keyword(verb) && p.keyword("USER"))
            return true;
    }
    return false;
}

int vxlUserStatement_run(VxlCall &call, const std::string &sql)
{
    VXLError *error = call.error();
    CatalogChange change;
    if (!parse(sql, change))
        return vxlError_set(error, VXL_ERR_INVALID_SQL);
    VxlSessionCore &session = call.session();
    if (!(session.logon().granted & VXL_PRIV_USER_ADMIN))
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    if (session.attachedBranch())
        return vxlError_set(error, VXL_ERR_IN_TRANSACTION);
    VxlWork &work = session.ownWork();
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return change(call, session.database());
}
