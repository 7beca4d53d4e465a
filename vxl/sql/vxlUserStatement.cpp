// vxlUserStatement.cpp - CREATE USER, ALTER USER, DROP USER, GRANT and
// REVOKE of administrative privileges.
#include "vxlUserStatement.h"

#include "vxlSessionSettings.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlGrants.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlText.h"
#include "vxlWork.h"

#include <cctype>
#include <functional>
#include <strings.h>
#include <vector>

// Recognises and runs the statements that manage users, their privileges and the session's current
// schema. The text is split into tokens, a parser tries one statement form after another on them,
// and the form that fits leaves a closure with the catalog or session change plus a mark of who
// may run it. Running checks that mark, commits the session's open work where the change is not
// the session's alone, and only then calls the closure. Session settings are handed to their own
// module before any of this.
#define VXL_ERR_NO_SUCH_SCHEMA 1435, "user does not exist"

namespace {

// For a quoted token the text is kept without its quotes, so the flag is the only thing that tells
// the name "GRANT" from the keyword, or a quoted "," from a real comma.
struct Token {
    std::string text;
    bool quoted = false;
};

// Ties a word of the statement to the bit it sets in a privilege mask.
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

// These bits go to vxlGrants_object, while those of the other two tables go to vxlCatalog_grant. A
// mask gathered from one kind must not reach the other call.
constexpr PrivilegeName OBJECT_PRIVILEGE_NAMES[] = {
    {"SELECT", VXL_OBJ_SELECT}, {"INSERT", VXL_OBJ_INSERT},   {"UPDATE", VXL_OBJ_UPDATE},
    {"DELETE", VXL_OBJ_DELETE}, {"EXECUTE", VXL_OBJ_EXECUTE},
};

// The verbs that may stand before ANY. CREATE is also the start of CREATE USER, which
// Parser::privileges handles when no ANY follows.
constexpr PrivilegeName ANY_PRIVILEGE_NAMES[] = {
    {"SELECT", VXL_PRIV_SELECT_ANY}, {"INSERT", VXL_PRIV_INSERT_ANY},
    {"UPDATE", VXL_PRIV_UPDATE_ANY}, {"DELETE", VXL_PRIV_DELETE_ANY},
    {"EXECUTE", VXL_PRIV_EXECUTE_ANY}, {"CREATE", VXL_PRIV_CREATE_ANY},
    {"DROP", VXL_PRIV_DROP_ANY},     {"ALTER", VXL_PRIV_ALTER_ANY},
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
            // An empty name "" is refused, so each token has at least one character and
            // Parser::name may look at text[0].
            if (end == std::string::npos || end == i + 1)
                return false;
            tokens.push_back({sql.substr(i + 1, end - i - 1), true});
            i = end + 1;
        } else if (c == ',' || c == '.' || c == '=') {
            tokens.push_back({std::string(1, static_cast<char>(c)), false});
            i++;
        } else if (c == ';') {
            // Only at the very end.
            if (sql.find_first_not_of(" \t\r\n", i + 1) != std::string::npos)
                return false;
            // The semicolon leaves no token, so the last token is the last word of the statement
            // with or without it.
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

// Reads the tokens from left to right. A method that matches moves past what it read, but a longer
// form that fails midway may leave tokens consumed, so parse starts each form with a new parser.
class Parser {
public:
    explicit Parser(const std::vector<Token> &tokens) : tokens_(&tokens) {}

    bool keyword(const char *word)
    {
        // Quoted tokens never match a keyword, and the case of the letters does not matter.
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
        // The bounds test has to come first, as symbolAt reads the token without checking.
        if (at_ >= tokens_->size() || symbolAt())
            return false;
        const Token &token = (*tokens_)[at_++];
        // An unquoted name must start with a letter, so 1abc or _x passes only in quotes.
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
            // In a do-while loop, continue goes on to the comma() test, so a matched entry still
            // needs a comma before another one is read. ANY privileges come first because they
            // share the word CREATE with CREATE USER.
            if (anyPrivilege(bits))
                continue;
            if (keyword("CREATE")) {
                if (!keyword("USER"))
                    return false;
                bits |= VXL_PRIV_USER_ADMIN;
                continue;
            }
            if (!oneOf(PRIVILEGE_NAMES, bits))
                return false;
        } while (comma());
        return true;
    }
    // Object privileges: SELECT, INSERT, UPDATE, DELETE, EXECUTE or ALL
    // [PRIVILEGES], followed by ON.
    bool objectPrivileges(uint32_t &bits)
    {
        if (keyword("ALL")) {
            // The word is optional, so the result is ignored on purpose.
            keyword("PRIVILEGES");
            bits = VXL_OBJ_ALL;
            return peek("ON");
        }
        do {
            if (!oneOf(OBJECT_PRIVILEGE_NAMES, bits))
                return false;
        } while (comma());
        // ON is only looked at here and read by the caller. For GRANT SELECT ANY TABLE the word
        // after SELECT is ANY, so this form fails and the statement is tried as a system grant.
        return peek("ON");
    }
    // One of the names of a table, whose bit joins `bits`.
    template <size_t N>
    bool oneOf(const PrivilegeName (&names)[N], uint32_t &bits)
    {
        for (const PrivilegeName &privilege : names)
            if (keyword(privilege.name)) {
                bits |= privilege.bit;
                return true;
            }
        return false;
    }
    // [schema.]name
    bool objectName(std::string &schema, std::string &object)
    {
        if (!name(object))
            return false;
        if (!symbol("."))
            return true;
        // The first name turns out to be the schema once a dot follows. Without a dot the schema
        // is left as it was, empty in parse.
        schema = object;
        return name(object);
    }
    bool symbol(const char *text)
    {
        if (at_ < tokens_->size() && !(*tokens_)[at_].quoted && (*tokens_)[at_].text == text) {
            at_++;
            return true;
        }
        return false;
    }
    bool done() const { return at_ == tokens_->size(); }

private:
    bool comma() { return symbol(","); }
    bool symbolAt() const
    {
        const Token &token = (*tokens_)[at_];
        return !token.quoted && (token.text == "," || token.text == "." || token.text == "=");
    }
    bool peek(const char *word) const
    {
        return at_ < tokens_->size() && !(*tokens_)[at_].quoted &&
               strcasecmp((*tokens_)[at_].text.c_str(), word) == 0;
    }
    // VERB ANY KIND: SELECT ANY TABLE, CREATE ANY VIEW ...; the privilege
    // is the verb's, for objects of every kind.
    bool anyPrivilege(uint32_t &bits)
    {
        // The position is restored on failure: in GRANT CREATE USER the verb CREATE matches, ANY
        // does not, and privileges must find CREATE unread.
        size_t start = at_;
        for (const PrivilegeName &verb : ANY_PRIVILEGE_NAMES) {
            if (!keyword(verb.name))
                continue;
            if (keyword("ANY")) {
                for (const char *kind : {"TABLE", "VIEW", "INDEX", "SEQUENCE", "TRIGGER",
                                         "PROCEDURE", "TYPE"})
                    if (keyword(kind)) {
                        // The kind is checked but not recorded, so SELECT ANY VIEW sets the same
                        // bit as SELECT ANY TABLE.
                        bits |= verb.bit;
                        return true;
                    }
            }
            break;
        }
        at_ = start;
        return false;
    }

    // Not owned: the tokens must outlive the parser. As a pointer, unlike a reference, it lets
    // parse assign a new Parser to the same variable.
    const std::vector<Token> *tokens_;
    size_t at_ = 0;
};

using CatalogChange = std::function<int(VxlCall &, VxlDatabase &)>;

// Who may run a statement: users with USER ADMIN; anyone, the statement
// checking what it needs itself (object grants); or anyone, as a change
// of the session alone that commits nothing (ALTER SESSION).
enum class Runner { userAdmin, checked, session };

// What parse hands to vxlUserStatement_run. The runner defaults to the strictest choice, so a form
// that sets nothing needs USER ADMIN.
struct UserStatement {
    CatalogChange change;
    Runner runner = Runner::userAdmin;
};

// GRANT ... ON [schema.]object TO user, REVOKE ... ON ... FROM user: by the
// object's owner or an administrative user; an object the session cannot
// see does not exist for it (ZKV-00942).
int grantObject(VxlCall &call, VxlDatabase &db, const std::string &schema,
                const std::string &object, const std::string &grantee, uint32_t privileges,
                bool revoke)
{
    VxlNameScope scope;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlResolvedName resolved;
    // Resolving comes before the rights check, so an object that cannot be resolved gives that
    // error and not one about privileges.
    if (vxlNames_resolve(call.error(), scope, schema, object, VxlNameUse::select, resolved) !=
        VXL_SUCCESS)
        return VXL_ERROR;
    // A user without system grants has no entry in the map, and at() would throw for it; count()
    // turns that case into 0.
    uint32_t held = scope.grants->system.count(scope.user) ? scope.grants->system.at(scope.user) : 0;
    // The owner is taken from the resolved name, as the statement may have named no schema.
    if (resolved.schema != scope.user && !(held & (VXL_PRIV_USER_ADMIN | VXL_PRIV_SYSDBA)))
        return vxlError_set(call.error(), VXL_ERR_INSUFFICIENT_PRIVILEGES);
    return vxlGrants_object(call, db, grantee, resolved.schema, resolved.name, privileges, revoke);
}

// ALTER SESSION SET CURRENT_SCHEMA = name: the session's attribute, which
// names without a schema then resolve in; the schema must exist.
int setCurrentSchema(VxlCall &call, VxlDatabase &db, const std::string &written,
                     const std::string &schema)
{
    VxlUserRecord user;
    bool found = false;
    if (vxlCatalog_findUser(call.error(), db, schema, user, found) != VXL_SUCCESS)
        return VXL_ERROR;
    // The error macro stands for two arguments, the number and the message.
    if (!found)
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_SCHEMA);
    VXLSession *handle = call.session().handle();
    std::string text;
    // The lookup used the bare name, but the attribute gets the written form, with its quotes,
    // converted from UTF-8 for the session's environment.
    if (vxlText_fromUtf8(call.error(), handle->env, written, text) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlAttr_setText(handle, handle->currentSchema, text.data(),
                           static_cast<uint32_t>(text.size()), call.error());
}

// Reads the statement into the change it makes; false when it is not one
// of the statements this file knows.
bool parse(const std::string &sql, UserStatement &statement)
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
        // The closures capture by copy, because they run after parse has returned and its locals
        // are gone.
        statement.change = [=](VxlCall &call, VxlDatabase &db) {
            return vxlCatalog_addUser(call, db, user, password, 0);
        };
        return true;
    }
    p = Parser(tokens);
    if (p.keyword("ALTER") && p.keyword("USER") && p.name(user)) {
        if (p.keyword("IDENTIFIED") && p.keyword("BY") && p.password(password) && p.done()) {
            statement.change = [=](VxlCall &call, VxlDatabase &db) {
                return vxlCatalog_setPassword(call, db, user, password);
            };
            return true;
        }
        // Remembers which verb was read: true for GRANT, false for REVOKE, which is tried only
        // when GRANT is not there.
        bool allow = p.keyword("GRANT");
        if ((allow || p.keyword("REVOKE")) && p.keyword("CONNECT") && p.keyword("THROUGH") &&
            p.name(other) && p.done()) {
            statement.change = [=](VxlCall &call, VxlDatabase &db) {
                return vxlCatalog_setProxy(call, db, user, other, allow);
            };
            return true;
        }
        return false;
    }
    p = Parser(tokens);
    if (p.keyword("DROP") && p.keyword("USER") && p.name(user)) {
        bool cascade = p.keyword("CASCADE");
        if (!p.done())
            return false;
        statement.change = [=](VxlCall &call, VxlDatabase &db) {
            return vxlCatalog_dropUser(call, db, user, cascade);
        };
        return true;
    }
    p = Parser(tokens);
    if (p.keyword("ALTER") && p.keyword("SESSION") && p.keyword("SET") &&
        p.keyword("CURRENT_SCHEMA") && p.symbol("=") && p.name(user) && p.done()) {
        // After done() the last token is the schema name, so its flag tells whether to put the
        // quotes back. For "Abc" the attribute gets the quoted text while the lookup gets Abc.
        std::string written = tokens.back().quoted ? "\"" + user + "\"" : user;
        statement.change = [=](VxlCall &call, VxlDatabase &db) {
            return setCurrentSchema(call, db, written, user);
        };
        statement.runner = Runner::session;
        return true;
    }
    p = Parser(tokens);
    // The verb also fixes the word before the user, TO for GRANT and FROM for REVOKE, and is
    // negated into the revoke argument.
    bool grantOn = p.keyword("GRANT");
    std::string schema, object;
    if ((grantOn || p.keyword("REVOKE")) && p.objectPrivileges(privileges) && p.keyword("ON") &&
        p.objectName(schema, object) && p.keyword(grantOn ? "TO" : "FROM") && p.name(user) &&
        p.done()) {
        statement.change = [=](VxlCall &call, VxlDatabase &db) {
            return grantObject(call, db, schema, object, user, privileges, !grantOn);
        };
        statement.runner = Runner::checked;
        return true;
    }
    // The object form may have set bits before it failed: GRANT SELECT ANY TABLE leaves
    // VXL_OBJ_SELECT in the mask, which would otherwise be granted as a system privilege.
    privileges = 0;
    p = Parser(tokens);
    bool grant = p.keyword("GRANT");
    if ((grant || p.keyword("REVOKE")) && p.privileges(privileges) &&
        p.keyword(grant ? "TO" : "FROM") && p.name(user) && p.done()) {
        statement.change = [=](VxlCall &call, VxlDatabase &db) {
            return vxlCatalog_grant(call, db, user, privileges, !grant);
        };
        return true;
    }
    return false;
}

} // namespace

bool vxlUserStatement_is(const std::string &sql)
{
    if (vxlSessionSettings_is(sql))
        return true;
    std::vector<Token> tokens;
    // The result is ignored: the tokens read before a failure are enough to recognise the
    // statement. GRANT followed by an unended quote is still claimed here, and
    // vxlUserStatement_run then reports VXL_ERR_INVALID_SQL.
    tokenize(sql, tokens);
    Parser p(tokens);
    if (p.keyword("GRANT"))
        return true;
    p = Parser(tokens);
    if (p.keyword("REVOKE"))
        return true;
    p = Parser(tokens);
    if (p.keyword("ALTER") && p.keyword("SESSION") && p.keyword("SET") &&
        p.keyword("CURRENT_SCHEMA"))
        return true;
    // These verbs also start statements on other objects, so the second word has to be USER.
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
    if (vxlSessionSettings_is(sql))
        return vxlSessionSettings_run(call, sql);
    UserStatement statement;
    if (!parse(sql, statement))
        return vxlError_set(error, VXL_ERR_INVALID_SQL);
    VxlSessionCore &session = call.session();
    // A change of the session alone returns before the privilege and transaction steps, so open
    // work stays uncommitted.
    if (statement.runner == Runner::session)
        return statement.change(call, session.database());
    // Runner::checked passes this point without USER ADMIN; grantObject tests ownership and
    // privileges itself.
    if (statement.runner == Runner::userAdmin && !(session.logon().granted & VXL_PRIV_USER_ADMIN))
        return vxlError_set(error, VXL_ERR_INSUFFICIENT_PRIVILEGES);
    // Tested before the commit below, so work on an attached branch is refused and not committed
    // here.
    if (session.attachedBranch())
        return vxlError_set(error, VXL_ERR_IN_TRANSACTION);
    VxlWork &work = session.ownWork();
    // Open work is committed before the change runs. If the commit fails nothing is changed, but
    // if the change fails afterwards the earlier work stays committed.
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return statement.change(call, session.database());
}
