// vxlDbErrors.h - the messages of the embedded database: connect strings,
// the catalog and its users, sessions, pools, transactions, the instance,
// test controls and the engine. Numbers that clients act upon (a session the
// server ended, a call over its time limit, an unknown database ...) are the
// database's well-known ones; the rest take ranges of their own, listed with
// every message in docs/vxl.md.
#ifndef VXL_DB_ERRORS_H
#define VXL_DB_ERRORS_H

// ---- logons and sessions -------------------------------------------------
#define VXL_ERR_IDENTIFIER_TOO_LONG   972, "an identifier of %zu bytes is too long (at most %u)"
// Each of these macros expands to two arguments, the number and the message format. The values for
// the format's placeholders must follow in the same order and with matching types, and a macro
// cannot stand where a number alone is expected.
#define VXL_ERR_INVALID_PASSWORD      988, "missing or invalid password"
// Also the answer to statements on users that are incomplete, carry extra words or grant something
// unknown, such as "grant select to clerk".
#define VXL_ERR_INVALID_SQL           900, "invalid SQL statement"
#define VXL_ERR_EXTERNAL_DISABLED     1004, "external authentication is not enabled for this database"
#define VXL_ERR_NOT_LOGGED_ON         1012, "not logged on"
#define VXL_ERR_CANCELLED             1013, "user requested cancel of current operation"
// The same answer for a wrong password and for a user who does not exist, so the message does not
// tell which of the two was wrong.
#define VXL_ERR_INVALID_LOGON         1017, "invalid user name or password; logon denied"
// Covers statements and logons alike: a right password with a mode the user was not granted ends
// here, not in 1017.
#define VXL_ERR_INSUFFICIENT_PRIVILEGES 1031, "insufficient privileges"
#define VXL_ERR_NOT_AVAILABLE         1034, "database %s is not available: it is shut down"
#define VXL_ERR_RESTRICTED            1035, "database %s is open in restricted mode: only administrative users can connect"
#define VXL_ERR_PFILE                 1078, "cannot process parameter file %s: %s"
#define VXL_ERR_ALREADY_RUNNING       1081, "database %s is already running; shut it down first"
// This and the next both tell a client that its session is gone; they differ in the kind of
// shutdown that ended it.
#define VXL_ERR_SHUTDOWN_IMMEDIATE    1089, "immediate shutdown in progress: the session has been ended"
#define VXL_ERR_SHUTDOWN_ABORT        1092, "the database has been shut down: the session has been ended"
#define VXL_ERR_INVALID_NUMBER        1722, "invalid number"
#define VXL_ERR_NO_SUCH_USER          1918, "user %s does not exist"
#define VXL_ERR_USER_EXISTS           1920, "user %s already exists"
// 3113 reports the loss of a session that existed, 3114 that there is no connection to work with.
#define VXL_ERR_SESSION_ENDED         3113, "end-of-file on communication channel: the session was ended by the server"
#define VXL_ERR_NOT_CONNECTED         3114, "not connected to the database"
#define VXL_ERR_CALL_TIMEOUT          3136, "call exceeded its time limit of %u ms"
#define VXL_ERR_NO_SUCH_DATABASE      12154, "cannot resolve the connect identifier \"%s\""
#define VXL_ERR_PROXY_NOT_ALLOWED     28150, "user %s may not connect through user %s"

// ---- session pools (24400-24449) -----------------------------------------
#define VXL_ERR_NO_SUCH_POOL          24401, "session pool %s does not exist"
// Reported when nothing is free and the pool cannot grow; the next one is for a wait that ran out
// and names its length in milliseconds.
#define VXL_ERR_POOL_EXHAUSTED        24402, "no session of the pool is free and no further session can be opened"
#define VXL_ERR_POOL_WAIT_TIMEOUT     24403, "no session of the pool became free within %u ms"
#define VXL_ERR_POOL_BUSY             24404, "the pool cannot be destroyed: %u of its sessions are in use"
#define VXL_ERR_POOL_CLOSED           24405, "the session pool is closed"
// Takes the three limits in the order minimum, maximum, increment.
#define VXL_ERR_POOL_LIMITS           24406, "session pool limits are not valid: minimum %u, maximum %u, increment %u"
#define VXL_ERR_POOL_HOMOGENEOUS_USER 24407, "a homogeneous pool gives sessions of its own user only"
// This and the next are opposites: use of a pool before it is created, and creating it a second
// time.
#define VXL_ERR_POOL_NOT_CREATED      24408, "the session pool has not been created"
#define VXL_ERR_POOL_ALREADY_CREATED  24409, "the session pool has already been created"
#define VXL_ERR_NOT_FROM_SESSION_GET  24410, "the service context was not obtained with VXLSessionGet"

// ---- transactions (24750-24799) ------------------------------------------
#define VXL_ERR_NO_TRANSACTION        24751, "transaction %s does not exist"
#define VXL_ERR_TRANSACTION_EXISTS    24752, "transaction %s already exists"
#define VXL_ERR_NOT_PREPARED          24753, "transaction %s is not prepared"
#define VXL_ERR_TRANSACTION_BUSY      24754, "transaction %s is in use by another session"
#define VXL_ERR_NO_GLOBAL_TRANSACTION 24755, "no global transaction is associated with the service context"
#define VXL_ERR_IN_TRANSACTION        24756, "the session has a transaction in progress"
#define VXL_ERR_INVALID_XID           24757, "transaction identifier is not valid: %s"
#define VXL_ERR_TRANSACTION_PREPARED  24758, "transaction %s is prepared: it can only be committed or rolled back"
// Takes the transaction, the row and the table in that order. The row needs a long long argument
// because of %lld.
#define VXL_ERR_PREPARED_CONFLICT     24760, "transaction %s cannot be committed: row %lld of table %s was changed since it was prepared"
#define VXL_ERR_CANNOT_PREPARE        24761, "transaction %s cannot be prepared: %s"
// The second value completes "cannot be", so it has to be a participle such as "written"; the
// third gives the cause.
#define VXL_ERR_PREPARED_RECORD       24762, "the record of prepared transaction %s cannot be %s: %s"
// Although it is raised like an error, it reports a finished outcome: the transaction is
// committed, and no later commit or rollback is left to do.
#define VXL_ERR_READ_ONLY_BRANCH      24767, "transaction %s was read-only and has been committed"

// ---- document filters (40460-40479, vxl/docstore/vxlKivoFilter*) ---------
#define VXL_ERR_KIVO_FILTER_NOT_OBJECT 40460, "a filter must be a JSON object"
#define VXL_ERR_KIVO_UNKNOWN_OPERATOR  40461, "unknown filter operator %s"
// The second value is the end of the sentence, a noun phrase for what the operator expects.
#define VXL_ERR_KIVO_OPERAND           40462, "filter operator %s expects %s"
#define VXL_ERR_KIVO_FIELD_PATH        40463, "invalid field path \"%s\" in a filter: %s"
#define VXL_ERR_KIVO_ORDERBY           40464, "invalid $orderby entry: %s"
#define VXL_ERR_KIVO_REGEX             40465, "filter operator $regex: pattern is not valid: %s"
// Takes the field that has the condition first, then the field found among its operators.
#define VXL_ERR_KIVO_MIXED_OPERATORS   40466, "the condition of field \"%s\" mixes operators with the field %s"

// ---- handles of sessions, databases and their arguments (21600-21699) ----
#define VXL_ERR_NO_SERVER             21600, "the service context has no attached server"
// This and the next are opposites, for attaching twice and for using a handle before it is
// attached.
#define VXL_ERR_SERVER_ATTACHED       21601, "the server handle is already attached"
#define VXL_ERR_SERVER_NOT_ATTACHED   21602, "the server handle is not attached"
#define VXL_ERR_SERVER_HAS_SESSIONS   21603, "the server has %u sessions; end them before detaching"
#define VXL_ERR_SESSION_BEGUN         21604, "the session handle already holds a session"
#define VXL_ERR_SESSION_NOT_HERE      21605, "the session handle holds no session of this service context"
// The counterpart of VXL_ERR_READ_ONLY_ATTRIBUTE, with its values in the same order: the attribute
// number, then the name of the handle's kind.
#define VXL_ERR_WRITE_ONLY_ATTRIBUTE  21606, "attribute %u of a handle of kind %s cannot be read"
#define VXL_ERR_INVALID_CREDENTIALS   21607, "credentials type %u is not valid"
#define VXL_ERR_INVALID_DURATION      21608, "duration %u is not valid"
// The lower bound is fixed in the text; the caller passes the actual length and the upper bound.
#define VXL_ERR_KEY_LENGTH            21609, "a context key of %u bytes is not valid (1 to %u)"
#define VXL_ERR_NOT_SESSION_MEMORY    21610, "the memory was not allocated for this session"
// Three numbers of the same type, so a swap would go unnoticed by the compiler: the length, the
// attribute, the limit.
#define VXL_ERR_VALUE_TOO_LONG        21611, "a value of %u bytes is too long for attribute %u (at most %u)"
#define VXL_ERR_INVALID_POSITION      21612, "position %u is not valid (the list has %u entries)"
#define VXL_ERR_SHARDING_TYPE         21613, "type %u is not valid for a sharding key column"
// The length comes before the type here, while the message above takes the type alone.
#define VXL_ERR_SHARDING_VALUE        21614, "a sharding key column of %u bytes is not valid for type %u"
#define VXL_ERR_DATABASE_EXISTS       21620, "database %s already exists"
#define VXL_ERR_DATABASE_IN_USE       21621, "database %s is in use"
#define VXL_ERR_NOT_A_DATABASE        21622, "%s is not a Varenta database"
#define VXL_ERR_DATABASE_FILE         21623, "cannot create the database file %s: %s"
// By this rule "19.3.0.0.0" has the right form, while "19.3" has too few numbers.
#define VXL_ERR_INVALID_VERSION       21624, "server version \"%s\" is not valid: five numbers of 0 to 99 joined by dots"
// The text already has the 0x, so the caller passes the plain unsigned value and it is shown in
// hexadecimal.
#define VXL_ERR_INVALID_PRIVILEGES    21625, "privileges 0x%x are not valid"

// ---- test controls (21700-21749) -----------------------------------------
#define VXL_ERR_TEST_CONTROLS_OFF     21700, "test controls are not enabled (setting VXL_TEST_CONTROLS)"
#define VXL_ERR_TEST_CONTROL_INVALID  21701, "test control \"%s\" is not valid"
// The second value completes "needs" and names what the control is lacking.
#define VXL_ERR_TEST_CONTROL_SCOPE    21702, "test control \"%s\" needs %s"
// A call refused by a test control carries the number the control names.
#define VXL_ERR_TEST_REFUSED_TEXT     "%s refused by a test control"

// ---- SQL failures, by the database's own numbers (vxlEngineError.cpp) ----
#define VXL_ERR_UNIQUE                1, "unique constraint (%s) violated"
// Concerns a lock held by another process, not a transaction held by another session.
#define VXL_ERR_RESOURCE_BUSY         54, "resource busy: the database is locked by another process"
// Quotes the text where parsing stopped; 921 below is for a statement that ends too early and so
// has nothing to quote.
#define VXL_ERR_SQL_SYNTAX            936, "syntax error near \"%s\""
// The quotes are part of the message, so the name is passed without any.
#define VXL_ERR_NO_SUCH_COLUMN        904, "\"%s\": invalid identifier"
#define VXL_ERR_INVALID_ARGUMENT_COUNT 909, "invalid number of arguments in a call of %s"
#define VXL_ERR_INVALID_CHARACTER     911, "invalid character near \"%s\""
// Pairs with 947 below: more values than columns here, fewer there.
#define VXL_ERR_TOO_MANY_VALUES       913, "too many values"
#define VXL_ERR_AMBIGUOUS_COLUMN      918, "column %s ambiguously defined"
#define VXL_ERR_UNEXPECTED_END        921, "unexpected end of SQL command"
#define VXL_ERR_INCONSISTENT_TYPES    932, "inconsistent datatypes"
#define VXL_ERR_NO_SUCH_TABLE         942, "table or view %s does not exist"
#define VXL_ERR_NOT_ENOUGH_VALUES     947, "not enough values"
#define VXL_ERR_NAME_IN_USE           955, "name %s is already used by an existing object"
#define VXL_ERR_DUPLICATE_COLUMN      957, "duplicate column name %s"
#define VXL_ERR_NO_SUCH_SAVEPOINT     1086, "savepoint %s never established in this session or is invalid"
#define VXL_ERR_CANNOT_INSERT_NULL    1400, "cannot insert NULL into (%s)"
#define VXL_ERR_NO_SUCH_INDEX         1418, "index %s does not exist"
#define VXL_ERR_NUMERIC_OVERFLOW      1426, "numeric overflow"
#define VXL_ERR_VIEW_NOT_UPDATABLE    1732, "data manipulation operation not legal on view %s"
#define VXL_ERR_CHECK_CONSTRAINT      2290, "check constraint (%s) violated"
// A row refers to a parent that is not there; the next one is the other direction, a parent that
// rows still refer to.
#define VXL_ERR_PARENT_KEY_NOT_FOUND  2291, "integrity constraint violated - parent key not found"
#define VXL_ERR_CHILD_RECORD_FOUND    2292, "integrity constraint violated - child record found"
#define VXL_ERR_NO_SUCH_TRIGGER       4080, "trigger %s does not exist"
#define VXL_ERR_READ_ONLY_DATABASE    16000, "database open for read-only access"

// ---- the engine (21750-21799) --------------------------------------------
// Only for engine conditions the table of SQL failures does not know.
#define VXL_ERR_ENGINE                21750, "database engine error %d: %s"

#endif // VXL_DB_ERRORS_H
