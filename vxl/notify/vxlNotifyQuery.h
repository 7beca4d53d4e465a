// vxlNotifyQuery.h - registering a query for change notification, and
// deciding whether its result may have changed.
//
// Executing a query whose statement names a subscription (statement
// attribute VXL_ATTR_CHNF_REGHANDLE) registers it: its engine text with
// the bound values in place is run once more on a connection of the
// library, whose authorizer collects the tables it reads (through views
// too, each with the rights it is read with). An object-change
// registration keeps those tables; a query-change registration keeps the
// query with the digest of its committed result. After a commit changed
// one of its tables, the delivery thread runs it again: a different
// digest (or a run that fails) means its result may have changed.
#ifndef VXL_NOTIFY_QUERY_H
#define VXL_NOTIFY_QUERY_H

#include "vxlInternal.h"

#include <string>
#include <utility>
#include <vector>

class VxlCall;
class VxlDatabase;
class VxlStatement;
struct VxlWork;

// Registers the query the engine statement runs (its values bound) under
// the subscription; ZKV-24902 when it is not registered, ZKV-24906 for
// another database's, ZKV-24907 in the queue namespace.
int vxlNotifyQuery_register(VxlCall &call, VXLSubscription *subscription, VxlStatement &engine);

// Opens a connection of the library to the database that runs the engine
// text of sessions' queries (the library's SQL functions included).
int vxlNotifyQuery_open(VXLError *error, VxlDatabase &database, VxlWork &work);

// Runs a query's text on such a connection: the digest of its whole
// result, and with `tables` the tables it reads (engine name, and the user
// whose rights read it: `user`, or the owner of the view read through).
int vxlNotifyQuery_run(VXLError *error, VxlWork &work, const std::string &sql,
                       const std::string &user, std::string &digest,
                       std::vector<std::pair<std::string, std::string>> *tables);

#endif // VXL_NOTIFY_QUERY_H
