// The package's main object: its native record with the module-wide
// defaults of later calls, and the constants of the VarentaDb class.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "njsModule.h"

// Constants published on the VarentaDb class, ended by the entry with a NULL name. Some names
// share a value: DATE and DB_TYPE_TIMESTAMP_LTZ are both 2014, BUFFER and DB_TYPE_RAW both 2006,
// ARRAY and OUT_FORMAT_ARRAY both 4001. The lists of allowed fetch types and the default of
// outFormat below repeat some of these values as plain numbers, so a change here must be made
// there too. AQ_DEQ_WAIT_FOREVER takes the full range of an unsigned 32-bit number.
static const njsConstantSpec njsClassConstants[] = {

    // change-notification operation codes
    { "CQN_OPCODE_ALL_OPS", 0 },
    { "CQN_OPCODE_ALL_ROWS", 1 },
    { "CQN_OPCODE_ALTER", 16 },
    { "CQN_OPCODE_DELETE", 8 },
    { "CQN_OPCODE_DROP", 32 },
    { "CQN_OPCODE_INSERT", 2 },
    { "CQN_OPCODE_UPDATE", 4 },

    // database types
    { "DB_TYPE_BFILE", 2020 },
    { "DB_TYPE_BINARY_DOUBLE", 2008 },
    { "DB_TYPE_BINARY_FLOAT", 2007 },
    { "DB_TYPE_BINARY_INTEGER", 2009 },
    { "DB_TYPE_BLOB", 2019 },
    { "DB_TYPE_BOOLEAN", 2022 },
    { "DB_TYPE_CHAR", 2003 },
    { "DB_TYPE_CLOB", 2017 },
    { "DB_TYPE_CURSOR", 2021 },
    { "DB_TYPE_DATE", 2011 },
    { "DB_TYPE_INTERVAL_DS", 2015 },
    { "DB_TYPE_INTERVAL_YM", 2016 },
    { "DB_TYPE_JSON", 2027 },
    { "DB_TYPE_LONG", 2024 },
    { "DB_TYPE_LONG_RAW", 2025 },
    { "DB_TYPE_NCHAR", 2004 },
    { "DB_TYPE_NCLOB", 2018 },
    { "DB_TYPE_NUMBER", 2010 },
    { "DB_TYPE_NVARCHAR", 2002 },
    { "DB_TYPE_OBJECT", 2023 },
    { "DB_TYPE_RAW", 2006 },
    { "DB_TYPE_ROWID", 2005 },
    { "DB_TYPE_TIMESTAMP", 2012 },
    { "DB_TYPE_TIMESTAMP_LTZ", 2014 },
    { "DB_TYPE_TIMESTAMP_TZ", 2013 },
    { "DB_TYPE_VARCHAR", 2001 },

    // statement types
    { "STMT_TYPE_UNKNOWN", 0 },
    { "STMT_TYPE_SELECT", 1 },
    { "STMT_TYPE_UPDATE", 2 },
    { "STMT_TYPE_DELETE", 3 },
    { "STMT_TYPE_INSERT", 4 },
    { "STMT_TYPE_CREATE", 5 },
    { "STMT_TYPE_DROP", 6 },
    { "STMT_TYPE_ALTER", 7 },
    { "STMT_TYPE_BEGIN", 8 },
    { "STMT_TYPE_DECLARE", 9 },
    { "STMT_TYPE_CALL", 10 },
    { "STMT_TYPE_EXPLAIN_PLAN", 15 },
    { "STMT_TYPE_MERGE", 16 },
    { "STMT_TYPE_ROLLBACK", 17 },
    { "STMT_TYPE_COMMIT", 21 },

    // shutdown modes
    { "SHUTDOWN_MODE_DEFAULT", 0 },
    { "SHUTDOWN_MODE_TRANSACTIONAL", 1 },
    { "SHUTDOWN_MODE_TRANSACTIONAL_LOCAL", 2 },
    { "SHUTDOWN_MODE_IMMEDIATE", 3 },
    { "SHUTDOWN_MODE_ABORT", 4 },
    { "SHUTDOWN_MODE_FINAL", 5 },

    // startup modes
    { "STARTUP_MODE_DEFAULT", 0 },
    { "STARTUP_MODE_FORCE", 1 },
    { "STARTUP_MODE_RESTRICT", 2 },

    // subscription event types
    { "SUBSCR_EVENT_TYPE_SHUTDOWN", 2 },
    { "SUBSCR_EVENT_TYPE_SHUTDOWN_ANY", 3 },
    { "SUBSCR_EVENT_TYPE_STARTUP", 1 },
    { "SUBSCR_EVENT_TYPE_DEREG", 5 },
    { "SUBSCR_EVENT_TYPE_OBJ_CHANGE", 6 },
    { "SUBSCR_EVENT_TYPE_QUERY_CHANGE", 7 },
    { "SUBSCR_EVENT_TYPE_AQ", 100 },

    // subscription grouping
    { "SUBSCR_GROUPING_CLASS_TIME", 1 },
    { "SUBSCR_GROUPING_TYPE_SUMMARY", 1 },
    { "SUBSCR_GROUPING_TYPE_LAST", 2 },

    // subscription namespaces
    { "SUBSCR_NAMESPACE_AQ", 1 },
    { "SUBSCR_NAMESPACE_DBCHANGE", 2 },

    // subscription quality of service
    { "SUBSCR_QOS_BEST_EFFORT", 16 },
    { "SUBSCR_QOS_DEREG_NFY", 2 },
    { "SUBSCR_QOS_QUERY", 8 },
    { "SUBSCR_QOS_RELIABLE", 1 },
    { "SUBSCR_QOS_ROWIDS", 4 },

    // short type names (DATE is the local-time-zone timestamp type)
    { "BLOB", 2019 },
    { "BUFFER", 2006 },
    { "CLOB", 2017 },
    { "CURSOR", 2021 },
    { "DATE", 2014 },
    { "DEFAULT", 0 },
    { "NCLOB", 2018 },
    { "NUMBER", 2010 },
    { "STRING", 2001 },

    // privileges
    { "SYSASM", 32768 },
    { "SYSBACKUP", 131072 },
    { "SYSDBA", 2 },
    { "SYSDG", 262144 },
    { "SYSKM", 524288 },
    { "SYSOPER", 4 },
    { "SYSPRELIM", 8 },
    { "SYSRAC", 1048576 },

    // bind directions
    { "BIND_IN", 3001 },
    { "BIND_INOUT", 3002 },
    { "BIND_OUT", 3003 },

    // row formats
    { "OUT_FORMAT_ARRAY", 4001 },
    { "OUT_FORMAT_OBJECT", 4002 },
    { "ARRAY", 4001 },
    { "OBJECT", 4002 },

    // document store
    { "KIVO_COLL_MAP_MODE", 5001 },

    // pool status
    { "POOL_STATUS_OPEN", 6000 },
    { "POOL_STATUS_DRAINING", 6001 },
    { "POOL_STATUS_CLOSED", 6002 },
    { "POOL_STATUS_RECONFIGURING", 6003 },

    // queuing
    { "AQ_DEQ_NO_WAIT", 0 },
    { "AQ_DEQ_WAIT_FOREVER", 4294967295u },
    { "AQ_DEQ_MODE_BROWSE", 1 },
    { "AQ_DEQ_MODE_LOCKED", 2 },
    { "AQ_DEQ_MODE_REMOVE", 3 },
    { "AQ_DEQ_MODE_REMOVE_NO_DATA", 4 },
    { "AQ_DEQ_NAV_FIRST_MSG", 1 },
    { "AQ_DEQ_NAV_NEXT_TRANSACTION", 2 },
    { "AQ_DEQ_NAV_NEXT_MSG", 3 },
    { "AQ_MSG_DELIV_MODE_PERSISTENT", 1 },
    { "AQ_MSG_DELIV_MODE_BUFFERED", 2 },
    { "AQ_MSG_DELIV_MODE_PERSISTENT_OR_BUFFERED", 3 },
    { "AQ_MSG_STATE_READY", 0 },
    { "AQ_MSG_STATE_WAITING", 1 },
    { "AQ_MSG_STATE_PROCESSED", 2 },
    { "AQ_MSG_STATE_EXPIRED", 3 },
    { "AQ_VISIBILITY_IMMEDIATE", 1 },
    { "AQ_VISIBILITY_ON_COMMIT", 2 },

    // two-phase commit
    { "TPC_BEGIN_JOIN", 2 },
    { "TPC_BEGIN_NEW", 1 },
    { "TPC_BEGIN_PROMOTE", 8 },
    { "TPC_BEGIN_RESUME", 4 },
    { "TPC_END_NORMAL", 0 },
    { "TPC_END_SUSPEND", 1048576 },

    { NULL, 0 }
};

//-----------------------------------------------------------------------------
// settings
//   Every getter takes no argument and every setter exactly one; a refused
// value throws NJS-004 with the property name and leaves the setting as it
// was. The accessors are generated per field from the templates below.
//-----------------------------------------------------------------------------
template <uint32_t njsVarentaDb::*field>
static napi_value njsVarentaDb_getUnsigned(napi_env env,
        napi_callback_info info)
{
    // The field is a template argument, so each setting gets a function of its own and needs no
    // data pointer in its property entry. The chain of conditions stops at the first helper that
    // fails. N-API treats a NULL return as undefined, and a pending exception takes precedence
    // over it.
    njsVarentaDb *varentaDb;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb) ||
            !njsUtils_createUnsignedInt(env, varentaDb->*field, &result))
        return NULL;
    return result;
}

// The name must be a static character array, because C++ does not accept a string literal as a
// template argument. That is why the names of the settings are declared as separate constants
// further down.
template <uint32_t njsVarentaDb::*field, const char *name, bool nonZero>
static napi_value njsVarentaDb_setUnsigned(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, value;
    // The number is read into a local variable first, so the record is written only after both the
    // type check and the zero check have passed.
    uint32_t temp;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            1, &value, &thisArg, (void**) &varentaDb) ||
            !njsUtils_getUnsignedIntProp(env, value, name, &temp))
        return NULL;
    // Zero is refused only for settings instantiated with nonZero: fetchArraySize = 0 throws,
    // while maxRows = 0 is stored.
    if (nonZero && temp == 0) {
        njsError_throw(env, errInvalidPropertyValue, name);
        return NULL;
    }
    varentaDb->*field = temp;
    return NULL;
}

template <bool njsVarentaDb::*field>
static napi_value njsVarentaDb_getBool(napi_env env, napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb) ||
            !njsUtils_createBool(env, varentaDb->*field, &result))
        return NULL;
    return result;
}

template <bool njsVarentaDb::*field, const char *name>
static napi_value njsVarentaDb_setBool(napi_env env, napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, value;

    // The type is checked without conversion, so 1 or "true" is refused. N-API can then write
    // straight into the record, because it stores a result only for a real boolean.
    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            1, &value, &thisArg, (void**) &varentaDb) ||
            !njsUtils_validatePropType(env, value, napi_boolean, name) ||
            napi_get_value_bool(env, value, &(varentaDb->*field)) != napi_ok)
        return NULL;
    return NULL;
}

// Text is kept as a pointer and a separate length, so both members are template arguments and must
// belong to the same setting. NJS_STRING_SETTING ensures this by deriving the second name from the
// first.
template <char *njsVarentaDb::*field, uint32_t njsVarentaDb::*fieldLength>
static napi_value njsVarentaDb_getString(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb) ||
            !njsUtils_createString(env, varentaDb->*field,
                    varentaDb->*fieldLength, &result))
        return NULL;
    return result;
}

template <char *njsVarentaDb::*field, uint32_t njsVarentaDb::*fieldLength,
        const char *name>
static napi_value njsVarentaDb_setString(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, value;

    // The type check comes before the copy, so a number is not turned into text. The helper gets
    // the addresses of both the pointer and the length, and the text it stores must come from the
    // malloc family because njsVarentaDb_finalize releases it with free.
    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            1, &value, &thisArg, (void**) &varentaDb) ||
            !njsUtils_validatePropType(env, value, napi_string, name) ||
            !njsUtils_copyStringFromJS(env, value, &(varentaDb->*field),
                    &(varentaDb->*fieldLength)))
        return NULL;
    return NULL;
}

// A type list is a count and an array in two members, which have to be passed as a matching pair
// here and in the setter.
template <uint32_t njsVarentaDb::*numField, uint32_t *njsVarentaDb::*field>
static napi_value njsVarentaDb_getTypeList(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb) ||
            !njsUtils_createUnsignedIntArray(env, varentaDb->*numField,
                    varentaDb->*field, &result))
        return NULL;
    return result;
}

template <uint32_t njsVarentaDb::*numField, uint32_t *njsVarentaDb::*field,
        const char *name, const uint32_t *allowed>
static napi_value njsVarentaDb_setTypeList(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, value;

    // The helper receives the zero-terminated list of allowed types along with the value, and
    // writes the count and the array of the record. The record owns that array, and
    // njsVarentaDb_finalize frees it.
    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            1, &value, &thisArg, (void**) &varentaDb) ||
            !njsUtils_setPropUnsignedIntArray(env, value, name, allowed,
                    &(varentaDb->*numField), &(varentaDb->*field)))
        return NULL;
    return NULL;
}

// This setting has its own accessors because its field is signed, while the templates above take
// pointers to unsigned members. Negative intervals can therefore be represented.
static napi_value njsVarentaDb_getPoolPingInterval(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb) ||
            !njsUtils_createInt(env, varentaDb->poolPingInterval, &result))
        return NULL;
    return result;
}

static napi_value njsVarentaDb_setPoolPingInterval(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, value;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            1, &value, &thisArg, (void**) &varentaDb))
        return NULL;
    // The result is not tested because the setter returns NULL either way; a refused value shows
    // up in JavaScript as the exception the helper has thrown.
    njsUtils_getSignedIntProp(env, value, "poolPingInterval",
            &varentaDb->poolPingInterval);
    return NULL;
}

// names of the settings, for their error messages
static constexpr char nameAutoCommit[] = "autoCommit";
static constexpr char nameConnectionClass[] = "connectionClass";
static constexpr char nameEdition[] = "edition";
static constexpr char nameEvents[] = "events";
static constexpr char nameExtendedMetaData[] = "extendedMetaData";
static constexpr char nameExternalAuth[] = "externalAuth";
static constexpr char nameFetchArraySize[] = "fetchArraySize";
static constexpr char nameFetchAsBuffer[] = "fetchAsBuffer";
static constexpr char nameDbObjectAsPojo[] = "dbObjectAsPojo";
static constexpr char nameFetchAsString[] = "fetchAsString";
static constexpr char nameLobPrefetchSize[] = "lobPrefetchSize";
static constexpr char nameMaxRows[] = "maxRows";
static constexpr char nameOutFormat[] = "outFormat";
static constexpr char namePoolIncrement[] = "poolIncrement";
static constexpr char namePoolMax[] = "poolMax";
static constexpr char namePoolMaxPerShard[] = "poolMaxPerShard";
static constexpr char namePoolMin[] = "poolMin";
static constexpr char namePoolTimeout[] = "poolTimeout";
static constexpr char namePrefetchRows[] = "prefetchRows";
static constexpr char nameStmtCacheSize[] = "stmtCacheSize";

// the types that may be fetched as Buffer and as String (zero-terminated)
static constexpr uint32_t fetchAsBufferAllowed[] = { 2019, 0 };
// In the numbering of the class constants these are NUMBER, DATE (the local-time-zone timestamp),
// BUFFER, CLOB, NCLOB and DB_TYPE_JSON. The final 0 ends the list, so a new type has to be added
// before it.
static constexpr uint32_t fetchAsStringAllowed[] = {
    2010, 2014, 2006, 2017, 2018, 2027, 0
};

// Builds one entry of the property table: the name, then the getter and setter in the accessor
// slots, with the method and value slots empty. The field must be a uint32_t member of
// njsVarentaDb, or the template does not compile.
#define NJS_UNSIGNED_SETTING(field, name, nonZero)                            \
    { name, NULL, NULL, njsVarentaDb_getUnsigned<&njsVarentaDb::field>,      \
      njsVarentaDb_setUnsigned<&njsVarentaDb::field, name, nonZero>, NULL,   \
      napi_default, NULL }
#define NJS_BOOL_SETTING(field, name)                                         \
    { name, NULL, NULL, njsVarentaDb_getBool<&njsVarentaDb::field>,          \
      njsVarentaDb_setBool<&njsVarentaDb::field, name>, NULL, napi_default,  \
      NULL }
// The length member is found by appending Length to the field name, so connectionClass uses
// connectionClassLength. A new string setting needs a member named in this way.
#define NJS_STRING_SETTING(field, name)                                       \
    { name, NULL, NULL, njsVarentaDb_getString<&njsVarentaDb::field,         \
            &njsVarentaDb::field##Length>,                                    \
      njsVarentaDb_setString<&njsVarentaDb::field,                           \
            &njsVarentaDb::field##Length, name>, NULL, napi_default, NULL }
// The count comes first and the array second, in the same order as the template parameters. The
// allowed list becomes part of the setter's type, so it must be a static constant.
#define NJS_TYPE_LIST_SETTING(numField, field, name, allowed)                 \
    { name, NULL, NULL, njsVarentaDb_getTypeList<&njsVarentaDb::numField,    \
            &njsVarentaDb::field>,                                            \
      njsVarentaDb_setTypeList<&njsVarentaDb::numField,                      \
            &njsVarentaDb::field, name, allowed>, NULL, napi_default, NULL }

// The property table below takes the addresses of these functions, so they are declared ahead of
// their definitions near the end.
static napi_value njsVarentaDb_getClientVersion(napi_env env,
        napi_callback_info info);
static napi_value njsVarentaDb_getClientVersionString(napi_env env,
        napi_callback_info info);
static napi_value njsVarentaDb_getVersion(napi_env env,
        napi_callback_info info);
template <const char *text>
static napi_value njsVarentaDb_getConstantString(napi_env env,
        napi_callback_info info);
// The version texts are stored in arrays for the same reason as the setting names:
// njsVarentaDb_getConstantString takes its text as a template argument.
static constexpr char versionString[] = NJS_VERSION_STRING;
static constexpr char versionSuffix[] = NJS_VERSION_SUFFIX;
static napi_value njsVarentaDb_initVarentaClient(napi_env env,
        napi_callback_info info);
static napi_value njsVarentaDb_getConnection(napi_env env,
        napi_callback_info info);
static napi_value njsVarentaDb_createPool(napi_env env,
        napi_callback_info info);

// Accessors and methods of the class, ended by the entry without a name. Entries with a getter but
// no setter, such as version, cannot be assigned. Of the unsigned settings only fetchArraySize
// passes true and so refuses zero. A new setting needs a field in the record, a name constant and
// an entry here, and usually a default in njsVarentaDb_setDefaults.
static const napi_property_descriptor njsClassProperties[] = {
    NJS_BOOL_SETTING(autoCommit, nameAutoCommit),
    NJS_STRING_SETTING(connectionClass, nameConnectionClass),
    NJS_STRING_SETTING(edition, nameEdition),
    NJS_BOOL_SETTING(events, nameEvents),
    NJS_BOOL_SETTING(extendedMetaData, nameExtendedMetaData),
    NJS_BOOL_SETTING(externalAuth, nameExternalAuth),
    NJS_UNSIGNED_SETTING(fetchArraySize, nameFetchArraySize, true),
    NJS_TYPE_LIST_SETTING(numFetchAsBufferTypes, fetchAsBufferTypes,
            nameFetchAsBuffer, fetchAsBufferAllowed),
    NJS_BOOL_SETTING(dbObjectAsPojo, nameDbObjectAsPojo),
    NJS_TYPE_LIST_SETTING(numFetchAsStringTypes, fetchAsStringTypes,
            nameFetchAsString, fetchAsStringAllowed),
    NJS_UNSIGNED_SETTING(lobPrefetchSize, nameLobPrefetchSize, false),
    NJS_UNSIGNED_SETTING(maxRows, nameMaxRows, false),
    { "varentaClientVersion", NULL, NULL, njsVarentaDb_getClientVersion,
            NULL, NULL, napi_default, NULL },
    { "varentaClientVersionString", NULL, NULL,
            njsVarentaDb_getClientVersionString, NULL, NULL, napi_default,
            NULL },
    NJS_UNSIGNED_SETTING(outFormat, nameOutFormat, false),
    NJS_UNSIGNED_SETTING(poolIncrement, namePoolIncrement, false),
    NJS_UNSIGNED_SETTING(poolMax, namePoolMax, false),
    NJS_UNSIGNED_SETTING(poolMaxPerShard, namePoolMaxPerShard, false),
    NJS_UNSIGNED_SETTING(poolMin, namePoolMin, false),
    { "poolPingInterval", NULL, NULL, njsVarentaDb_getPoolPingInterval,
            njsVarentaDb_setPoolPingInterval, NULL, napi_default, NULL },
    NJS_UNSIGNED_SETTING(poolTimeout, namePoolTimeout, false),
    NJS_UNSIGNED_SETTING(prefetchRows, namePrefetchRows, false),
    NJS_UNSIGNED_SETTING(stmtCacheSize, nameStmtCacheSize, false),
    { "version", NULL, NULL, njsVarentaDb_getVersion, NULL, NULL,
            napi_default, NULL },
    { "versionString", NULL, NULL,
            njsVarentaDb_getConstantString<versionString>, NULL, NULL,
            napi_default, NULL },
    { "versionSuffix", NULL, NULL,
            njsVarentaDb_getConstantString<versionSuffix>, NULL, NULL,
            napi_default, NULL },
    { "_createPool", NULL, njsVarentaDb_createPool, NULL, NULL, NULL,
            napi_default, NULL },
    { "_getConnection", NULL, njsVarentaDb_getConnection, NULL, NULL, NULL,
            napi_default, NULL },
    { "_initVarentaClient", NULL, njsVarentaDb_initVarentaClient, NULL,
            NULL, NULL, napi_default, NULL },
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// Ties the record size, the finalizer, the properties and the constants together. The functions
// here pass this definition to njsMember_readArgs or njsAsyncCall_create to get from the
// JavaScript object to its native record.
const njsClassSpec njsClassDefVarentaDb = {
    "VarentaDb", sizeof(njsVarentaDb), njsVarentaDb_finalize,
    njsClassProperties, njsClassConstants, false, NJS_TYPE_TAG(1), 0
};


//-----------------------------------------------------------------------------
// njsVarentaDb_setDefaults()
//   Stores the defaults of the module-wide settings in a new main record.
//-----------------------------------------------------------------------------
void njsVarentaDb_setDefaults(njsVarentaDb *varentaDb)
{
    // The strings, type lists, boolean settings, references and context are not assigned here, so
    // the record must arrive zero-filled. Otherwise njsVarentaDb_initClient would take a stray
    // pointer for an existing context and njsVarentaDb_finalize would free garbage.
    varentaDb->maxRows = 0;
    // The value of OUT_FORMAT_ARRAY, so rows are arrays unless the setting or a call asks for
    // something else.
    varentaDb->outFormat = 4001;
    varentaDb->stmtCacheSize = 30;
    // Must not be zero, which the setter of this property refuses as well.
    varentaDb->fetchArraySize = 100;
    varentaDb->poolMin = 0;
    // The pool values are starting points only: njsVarentaDb_createPool copies them into each call
    // before it reads the options, so changing a setting later does not alter the values of a call
    // already made.
    varentaDb->poolMax = 4;
    varentaDb->poolMaxPerShard = 0;
    varentaDb->poolIncrement = 1;
    varentaDb->poolTimeout = 60;
    varentaDb->prefetchRows = 2;
    varentaDb->lobPrefetchSize = 16384;
    varentaDb->poolPingInterval = 60;
}


//-----------------------------------------------------------------------------
// njsVarentaDb_finalize()
//   Releases the main record when its object is collected: the settings it
//   owns, every reference it holds and the driver context.
//-----------------------------------------------------------------------------
void njsVarentaDb_finalize(napi_env env, void *record, void *hint)
{
    njsVarentaDb *varentaDb = (njsVarentaDb*) record;
    // The addresses of the reference fields are collected so that one loop can release them. A
    // reference added to the record has to be added here as well, or it is not deleted with the
    // record.
    napi_ref *refs[] = {
        &varentaDb->jsAqDeqOptionsConstructor,
        &varentaDb->jsAqEnqOptionsConstructor,
        &varentaDb->jsAqMessageConstructor,
        &varentaDb->jsAqQueueConstructor,
        &varentaDb->jsBaseDbObjectConstructor,
        &varentaDb->jsConnectionConstructor,
        &varentaDb->jsLobConstructor,
        &varentaDb->jsPoolConstructor,
        &varentaDb->jsResultSetConstructor,
        &varentaDb->jsKivoCollectionConstructor,
        &varentaDb->jsKivoDatabaseConstructor,
        &varentaDb->jsKivoDocCursorConstructor,
        &varentaDb->jsKivoDocumentConstructor,
        &varentaDb->jsKivoOperationConstructor,
        &varentaDb->jsSubscriptions,
    };

    (void) hint;
    free(varentaDb->connectionClass);
    free(varentaDb->edition);
    free(varentaDb->fetchAsBufferTypes);
    free(varentaDb->fetchAsStringTypes);
    for (napi_ref *ref : refs) {
        // A field is still NULL if its reference was never created, and N-API must not be asked to
        // delete such a reference.
        if (*ref)
            napi_delete_reference(env, *ref);
    }
    // The context exists only if something needed the client library, since
    // njsVarentaDb_initClient creates it on demand and resets the field to NULL on failure. It has
    // to be destroyed before the record that holds its pointer is freed.
    if (varentaDb->context)
        zelContext_destroy(varentaDb->context);
    free(varentaDb);
}


//-----------------------------------------------------------------------------
// njsVarentaDb_checkCall()
//   Calls on the main object need no validity check: the calling record is
// the main record itself.
//-----------------------------------------------------------------------------
bool njsVarentaDb_checkCall(njsAsyncCall *call)
{
    // Although there is nothing to check, this assignment is required: the option readers and the
    // worker functions reach the settings and the driver context through call->varentaDb.
    call->varentaDb = (njsVarentaDb*) call->callingObj;
    return true;
}


//-----------------------------------------------------------------------------
// njsVarentaDb_initClient()
//   Creates the driver context on first need. An explicit initialisation
// (parameters given) after the context exists is refused. Inside an
// asynchronous method the driver's error goes into the call record;
// otherwise an Error with the driver's message alone is thrown.
//-----------------------------------------------------------------------------
bool njsVarentaDb_initClient(njsVarentaDb *varentaDb, napi_env env,
        njsAsyncCall *call, const zelContextCreateParams *params)
{
    zelContextCreateParams createParams = {};
    zelErrorInfo errorInfo = {};

    // With a context in place, a caller that passes no parameters simply goes on, which makes
    // repeated calls cheap. Explicit parameters could no longer take effect, so they are refused
    // even if they equal the ones in use.
    if (varentaDb->context) {
        if (params)
            return njsError_throw(env, errClientLibAlreadyInitialized);
        return true;
    }
    // The parameters are copied, so the defaults filled in below do not change the caller's
    // structure.
    if (params)
        createParams = *params;
    if (!createParams.defaultDriverName)
        createParams.defaultDriverName = NJS_DRIVER_NAME;
    // Set without a test, unlike the driver name and the help address, so an encoding in the
    // caller's parameters is overridden.
    createParams.defaultEncoding = "UTF-8";
    if (!createParams.loadErrorUrl)
        createParams.loadErrorUrl = NJS_LOAD_ERROR_URL;
    if (zelContext_createWithParams(NJS_ZEL_MAJOR_VERSION,
            NJS_ZEL_MINOR_VERSION, &createParams, &varentaDb->context,
            &errorInfo) < 0) {
        // Keeps the field NULL after a failure, so the next call tries again and the finalizer
        // does not destroy a context that was never created.
        varentaDb->context = NULL;
        // With a call record the error is stored there for the asynchronous method to report. The
        // getters and the explicit initialisation pass no call, so for them it is thrown at once.
        if (call)
            return njsAsyncCall_setErrorInfo(call, &errorInfo);
        napi_throw_error(env, NULL, errorInfo.message);
        return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// _initVarentaClient(options)
//   Initialises the client library explicitly with a library directory,
// configuration directory, help-page address and driver name. The driver
// takes them as zero-terminated texts, so a text with a zero inside is
// refused rather than cut there (a directory cut short names another one).
//-----------------------------------------------------------------------------
static napi_value njsVarentaDb_initVarentaClient(napi_env env,
        napi_callback_info info)
{
    zelContextCreateParams params = {};
    njsVarentaDb *varentaDb;
    napi_value thisArg, options;
    // Pairs each option name with the driver parameter it sets and with the text read for it. The
    // values start as NULL, so the final loop can free every entry even if reading stopped early.
    struct {
        const char *name;
        const char **param;
        char *value;
    } texts[] = {
        { "libDir", &params.varentaClientLibDir, NULL },
        { "configDir", &params.varentaClientConfigDir, NULL },
        { "errorUrl", &params.loadErrorUrl, NULL },
        { "driverName", &params.defaultDriverName, NULL },
    };
    uint32_t length;
    bool ok;

    ok = njsMember_readArgs(env, info, &njsClassDefVarentaDb, 1, &options,
            &thisArg, (void**) &varentaDb);
    for (auto &text : texts) {
        // Also keeps options from being used when njsMember_readArgs failed and left it unset.
        if (!ok)
            break;
        ok = njsUtils_getStringOption(env, NULL, options, 0, text.name,
                &text.value, &length, NULL);
        // strlen stops at the first zero while length counts the whole text: four characters with
        // a zero in third place give 2 against 4 and are refused. An option that was not given has
        // a NULL value, skips this test and leaves its parameter NULL, for which
        // njsVarentaDb_initClient may supply a default.
        if (ok && text.value && strlen(text.value) != length)
            ok = njsError_throw(env, errInvalidPropertyValueInParam,
                    text.name, 1);
        *text.param = text.value;
    }
    // Passing the address of params marks the initialisation as explicit, even when no option was
    // given. The result can be ignored because a failure has already thrown.
    if (ok)
        njsVarentaDb_initClient(varentaDb, env, NULL, &params);
    // The parameters point into these texts, so they can be freed only after the context has been
    // created.
    for (auto &text : texts)
        free(text.value);
    return NULL;
}


//-----------------------------------------------------------------------------
// njsVarentaDb_readClientVersion()
//   Reads the client library's version, creating the context if needed.
//-----------------------------------------------------------------------------
static bool njsVarentaDb_readClientVersion(napi_env env,
        napi_callback_info info, zelVersionInfo *versionInfo)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb))
        return false;
    // No parameters are passed, so an existing context is accepted. Note the side effect: reading
    // a client version creates the context with default parameters, and a later _initVarentaClient
    // call is then refused.
    if (!njsVarentaDb_initClient(varentaDb, env, NULL, NULL))
        return false;
    if (zelContext_getClientVersion(varentaDb->context, versionInfo) < 0)
        return njsError_throwDriver(env, varentaDb);
    return true;
}

static napi_value njsVarentaDb_getClientVersion(napi_env env,
        napi_callback_info info)
{
    zelVersionInfo versionInfo;
    napi_value result;

    // Both steps throw on their own failure, so NULL is enough here. The number is the driver's
    // combined fullVersion, converted to unsigned for JavaScript.
    if (!njsVarentaDb_readClientVersion(env, info, &versionInfo) ||
            !njsUtils_createUnsignedInt(env,
                    (uint32_t) versionInfo.fullVersion, &result))
        return NULL;
    return result;
}

static napi_value njsVarentaDb_getClientVersionString(napi_env env,
        napi_callback_info info)
{
    zelVersionInfo versionInfo;
    napi_value result;

    // The text is built from the separate parts in versionInfo, which is filled only when this
    // call succeeds.
    if (!njsVarentaDb_readClientVersion(env, info, &versionInfo))
        return NULL;
    if (!njsUtils_createVersionString(env, &versionInfo, &result))
        return NULL;
    return result;
}


//-----------------------------------------------------------------------------
// version, versionString, versionSuffix: the add-on's own version
//-----------------------------------------------------------------------------
static napi_value njsVarentaDb_getVersion(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, result;

    // The three parts share one number, with two decimal digits each for minor and patch: major 1,
    // minor 2 and patch 3 give 10203. Versions compare correctly as numbers as long as minor and
    // patch stay below 100. The record itself is not used, but reading the arguments still applies
    // the rule that a getter takes none.
    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb) ||
            !njsUtils_createUnsignedInt(env, NJS_VERSION_MAJOR * 10000 +
                    NJS_VERSION_MINOR * 100 + NJS_VERSION_PATCH, &result))
        return NULL;
    return result;
}

// Serves both versionString and versionSuffix; the text is fixed at compile time, so nothing is
// read from the record.
template <const char *text>
static napi_value njsVarentaDb_getConstantString(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefVarentaDb,
            0, NULL, &thisArg, (void**) &varentaDb) ||
            !njsUtils_createString(env, text, (uint32_t) strlen(text),
                    &result))
        return NULL;
    return result;
}


// the options of _getConnection and _createPool, in the order they are read
static const njsOptionSpec njsCommonOptions[] = {
    NJS_STRING_OPTION("edition", edition),
    NJS_UNSIGNED_OPTION("stmtCacheSize", stmtCacheSize),
    NJS_BOOL_OPTION("externalAuth", externalAuth),
    NJS_BOOL_OPTION("events", events),
};
// Read only for standalone connections, after the common options. Neither entry has a module-wide
// setting behind it.
static const njsOptionSpec njsConnectionOptions[] = {
    NJS_STRING_OPTION("newPassword", newPassword),
    NJS_UNSIGNED_OPTION("privilege", privilege),
};
// Read only for pools. Each entry names the field of the call record that receives the value, and
// njsVarentaDb_createPool stores the module's pool settings in those fields beforehand.
static const njsOptionSpec njsPoolOptions[] = {
    NJS_STRING_OPTION("sessionCallback", sessionCallback),
    NJS_UNSIGNED_OPTION("poolMax", poolMax),
    NJS_UNSIGNED_OPTION("poolMaxPerShard", poolMaxPerShard),
    NJS_UNSIGNED_OPTION("poolMin", poolMin),
    NJS_UNSIGNED_OPTION("poolIncrement", poolIncrement),
    NJS_UNSIGNED_OPTION("poolTimeout", poolTimeout),
    NJS_SIGNED_OPTION("poolPingInterval", poolPingInterval),
    NJS_BOOL_OPTION("homogeneous", homogeneous),
    NJS_UNSIGNED_OPTION("queueTimeout", queueTimeout),
    NJS_BOOL_OPTION("kivoMetaDataCache", kivoMetaDataCache),
};

//-----------------------------------------------------------------------------
// njsVarentaDb_getCommonOptions()
//   Reads the options shared by _getConnection and _createPool over the
// defaults of the main record.
//-----------------------------------------------------------------------------
static bool njsVarentaDb_getCommonOptions(njsAsyncCall *call, napi_env env,
        napi_value options)
{
    njsVarentaDb *varentaDb = call->varentaDb;

    // The defaults must be stored before any option is read, because an option then replaces what
    // is there: with the module's stmtCacheSize at 30, an option of 50 gives 50 and a missing one
    // leaves 30.
    call->stmtCacheSize = varentaDb->stmtCacheSize;
    call->externalAuth = varentaDb->externalAuth;
    call->events = varentaDb->events;
    // The call gets its own copy of the text, since a setter may replace the module's edition
    // while the worker is still using this one.
    if (!njsUtils_copyString(env, varentaDb->edition,
            varentaDb->editionLength, &call->edition, &call->editionLength))
        return false;
    // The connect string is accepted under either of two option names, both of which fill the same
    // field.
    if (!njsUtils_getCredentialOptions(env, call, options) ||
            !njsUtils_getEitherStringOption(env, call, options,
                    "connectString", "connectionString",
                    errDblConnectionString, &call->connectString,
                    &call->connectStringLength))
        return false;
    return njsUtils_getOptions(env, call, options, 0, njsCommonOptions);
}

// get modes of the pool: wait for a free session, or wait for at most the
// pool's wait timeout (needed when sessions are limited per shard)
#define NJS_POOL_GET_MODE_WAIT 0
#define NJS_POOL_GET_MODE_TIMED_WAIT 3

// fills the common parameters of a new connection or pool from the call:
// environments are threaded, with events when asked for
static bool njsVarentaDb_initCommonParams(njsAsyncCall *call,
        zelCommonCreateParams *params)
{
    // The driver fills the whole structure with its defaults, so this has to come before the
    // assignments below, which it would otherwise overwrite.
    if (zelContext_initCommonCreateParams(call->varentaDb->context,
            params) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Threaded mode is always on, as the work is done outside the JavaScript thread; the events
    // flag is added to it only when the call asks for events.
    params->createMode = ZEL_MODE_CREATE_THREADED |
            ((call->events) ? ZEL_MODE_CREATE_EVENTS : 0);
    // Only the pointer is handed over, so the call record must keep the text until the create call
    // has returned.
    params->edition = call->edition;
    params->editionLength = call->editionLength;
    params->stmtCacheSize = call->stmtCacheSize;
    return true;
}

//-----------------------------------------------------------------------------
// _getConnection(options)
//   Opens a standalone connection.
//-----------------------------------------------------------------------------
static bool njsVarentaDb_getConnectionWork(njsAsyncCall *call)
{
    // Runs without a napi_env and so uses only values already copied into the call. Errors are
    // recorded in the call, to be reported once the work is over.
    zelCommonCreateParams commonParams;
    zelConnCreateParams params;
    zelContext *context = call->varentaDb->context;

    if (!njsVarentaDb_initCommonParams(call, &commonParams))
        return false;
    if (zelContext_initConnCreateParams(context, &params) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Without a privilege the authentication mode stays as the driver initialised it. With the
    // SYSDBA constant, for example, it becomes 2.
    if (call->privilege != 0)
        params.authMode = call->privilege;
    params.externalAuth = call->externalAuth;
    params.connectionClass = call->connectionClass;
    params.connectionClassLength = call->connectionClassLength;
    params.newPassword = call->newPassword;
    params.newPasswordLength = call->newPasswordLength;
    // The key columns were converted from JavaScript values before the work was queued, and they
    // still belong to the call.
    params.shardingKeyColumns = call->shardingKeyColumns;
    params.numShardingKeyColumns = call->numShardingKeyColumns;
    params.superShardingKeyColumns = call->superShardingKeyColumns;
    params.numSuperShardingKeyColumns = call->numSuperShardingKeyColumns;
    // The new handle is left in the call, from which njsConnection_newFromCall, passed along as
    // the final step, makes the JavaScript object.
    if (zelConn_create(context, call->user, call->userLength, call->password,
            call->passwordLength, call->connectString,
            call->connectStringLength, &commonParams, &params,
            &call->conn) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsVarentaDb_getConnection(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value options;
    bool ok;

    // Creating the call also runs njsVarentaDb_checkCall, so call->varentaDb can be used right
    // after this succeeds.
    if (!njsAsyncCall_create(env, info, &njsClassDefVarentaDb, 1,
            njsVarentaDb_checkCall, &options, &call))
        return NULL;
    // The order matters: the context must exist before the work starts, and defaults are stored
    // before the options that replace them. The chain stops at the first failure, so later options
    // are not read once an error is set. The connection class is copied from the module's setting
    // here and not in the common options, because a pool does not use it when it is created.
    ok = njsVarentaDb_initClient(call->varentaDb, env, call, NULL) &&
            njsUtils_copyString(env, call->varentaDb->connectionClass,
                    call->varentaDb->connectionClassLength,
                    &call->connectionClass, &call->connectionClassLength) &&
            njsVarentaDb_getCommonOptions(call, env, options) &&
            njsUtils_getOptions(env, call, options, 0, njsConnectionOptions) &&
            njsUtils_getShardingKeyOption(env, call, options, 0,
                    "shardingKey", &call->shardingKeyColumns,
                    &call->numShardingKeyColumns) &&
            njsUtils_getShardingKeyOption(env, call, options, 0,
                    "superShardingKey", &call->superShardingKeyColumns,
                    &call->numSuperShardingKeyColumns);
    // Called whether or not the arguments were good, since the call record exists by now; ok tells
    // it which case applies, so there must be no early return between creating the call and this
    // line.
    return njsAsyncCall_finishArgs(call, env, ok, "GetConnection",
            njsVarentaDb_getConnectionWork, njsConnection_newFromCall);
}


//-----------------------------------------------------------------------------
// _createPool(options)
//   Creates a session pool.
//-----------------------------------------------------------------------------
static bool njsVarentaDb_createPoolWork(njsAsyncCall *call)
{
    // Follows the same pattern as the connection worker: initialise both structures, copy the
    // values of the call into them, then create the handle.
    zelCommonCreateParams commonParams;
    zelPoolCreateParams params;
    zelContext *context = call->varentaDb->context;

    if (!njsVarentaDb_initCommonParams(call, &commonParams))
        return false;
    if (zelContext_initPoolCreateParams(context, &params) < 0)
        return njsAsyncCall_setErrorDriver(call);
    params.minSessions = call->poolMin;
    params.maxSessions = call->poolMax;
    params.sessionIncrement = call->poolIncrement;
    params.pingInterval = call->poolPingInterval;
    // External authentication turns homogeneous off, whatever the option says: with both set to
    // true the driver receives 0.
    params.homogeneous = (call->externalAuth) ? 0 : call->homogeneous;
    params.externalAuth = call->externalAuth;
    // A limit per shard selects the timed wait, and only that mode makes use of waitTimeout below.
    // With poolMaxPerShard at 0 a request waits for a free session without that limit.
    params.getMode = (call->poolMaxPerShard != 0) ?
            NJS_POOL_GET_MODE_TIMED_WAIT : NJS_POOL_GET_MODE_WAIT;
    params.timeout = call->poolTimeout;
    params.waitTimeout = call->queueTimeout;
    params.stateFixupCallback = call->sessionCallback;
    params.stateFixupCallbackLength = call->sessionCallbackLength;
    params.maxSessionsPerShard = call->poolMaxPerShard;
    // This field belongs to the common structure but is set here, after
    // njsVarentaDb_initCommonParams, because the option exists only for pools.
    commonParams.kivoMetadataCache = call->kivoMetaDataCache;
    // The pool handle goes into the call, where njsPool_newFromCall picks it up after the work.
    if (zelPool_create(context, call->user, call->userLength, call->password,
            call->passwordLength, call->connectString,
            call->connectStringLength, &commonParams, &params,
            &call->pool) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsVarentaDb_createPool(napi_env env,
        napi_callback_info info)
{
    njsVarentaDb *varentaDb;
    njsAsyncCall *call;
    napi_value options;
    bool ok;

    if (!njsAsyncCall_create(env, info, &njsClassDefVarentaDb, 1,
            njsVarentaDb_checkCall, &options, &call))
        return NULL;
    varentaDb = call->varentaDb;
    // There is no module-wide setting for this one, so its default is given here and the option
    // can still turn it off.
    call->homogeneous = true;
    // The pool settings are copied before njsPoolOptions is read. With the initial defaults, an
    // option poolMax of 10 alone gives at most 10 sessions, an increment of 1 and a ping interval
    // of 60.
    call->poolMax = varentaDb->poolMax;
    call->poolMaxPerShard = varentaDb->poolMaxPerShard;
    call->poolMin = varentaDb->poolMin;
    call->poolIncrement = varentaDb->poolIncrement;
    call->poolTimeout = varentaDb->poolTimeout;
    call->poolPingInterval = varentaDb->poolPingInterval;
    // The context is created first because the worker reads it from the main record, and the
    // pool's own options come last. As with _getConnection, a failure skips the remaining steps
    // but still reaches njsAsyncCall_finishArgs.
    ok = njsVarentaDb_initClient(varentaDb, env, call, NULL) &&
            njsVarentaDb_getCommonOptions(call, env, options) &&
            njsUtils_getOptions(env, call, options, 0, njsPoolOptions);
    return njsAsyncCall_finishArgs(call, env, ok, "createPool",
            njsVarentaDb_createPoolWork, njsPool_newFromCall);
}
