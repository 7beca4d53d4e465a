// vxlUserStatement.h - the SQL that manages users, run against the catalog
// rather than the engine:
//   CREATE USER u IDENTIFIED BY p        ALTER USER u IDENTIFIED BY p
//   DROP USER u [CASCADE]                GRANT priv[, priv] TO u
//   REVOKE priv[, priv] FROM u
//   ALTER USER u GRANT CONNECT THROUGH p ALTER USER u REVOKE CONNECT THROUGH p
// where priv is SYSDBA, SYSOPER, SYSASM, SYSBACKUP, SYSDG, SYSKM, SYSRAC,
// CREATE USER (the right to run these statements) or verb ANY kind
// (SELECT ANY TABLE ...). Also, for anyone:
//   GRANT objpriv[, objpriv] ON [s.]o TO u   REVOKE ... ON [s.]o FROM u
//   ALTER SESSION SET CURRENT_SCHEMA = s
// (object privileges by the object's owner or an administrator; the
// session's schema changes nothing in the catalog and commits nothing).
// Names follow the catalog's rules (unquoted in upper case); passwords may
// stand in double quotes. Like any change of the catalog they commit what
// the session had pending.
#ifndef VXL_USER_STATEMENT_H
#define VXL_USER_STATEMENT_H

#include "vxlInternal.h"

#include <string>

class VxlCall;

// True when the text is one of these statements (by its first words).
bool vxlUserStatement_is(const std::string &sql);

// Runs one on the call's session, which needs the CREATE USER privilege.
int vxlUserStatement_run(VxlCall &call, const std::string &sql);

#endif // VXL_USER_STATEMENT_H
