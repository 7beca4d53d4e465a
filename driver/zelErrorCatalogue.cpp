// zelErrorCatalogue.cpp - the driver's numbered messages. Each text begins
// with its own code, which the compiler checks against its number.
#include <array>

#include "zelError.h"

namespace {

// Maps each driver error number to its message text, with the checking and indexing done at
// compile time. The rows pair a number with a printf format; one pass proves that every text
// starts with the code of its number, and another spreads the texts over an array indexed by
// number. At run time only the lookup at the end is left, a subtraction and an array read, so it
// needs no lock, allocation or initialisation order. A new message needs its enum value and its
// row here, and the upper bound moved if its number is the highest.
struct zelCatalogueEntry {
    // Must lie between the two catalogue bounds below, because it is turned into an array index.
    zelErrorNum errorNum;
    // Points to a string literal, which lives as long as the program, so the pointer can be handed
    // out and nobody frees it.
    const char *text;
};

// Placeholders are a contract with the callers of zelError_set, which pass the values as variadic
// arguments: changing one here means changing each call that uses the number. A "%.*s" takes two
// arguments, an int length and then the pointer, so ZEL-1022 needs six. Adjacent literals are
// joined without a separator, so a text split over two lines must carry the space itself. Row
// order does not matter to the lookup, since the index goes by number.
constexpr zelCatalogueEntry zelCatalogueEntries[] = {
    { ZEL_ERR_NO_ERROR, "ZEL-1000: no error" },
    { ZEL_ERR_NO_MEMORY, "ZEL-1001: out of memory" },
    { ZEL_ERR_INVALID_HANDLE, "ZEL-1002: invalid %s handle" },
    { ZEL_ERR_ERROR_HANDLE_NOT_INITIALIZED,
            "ZEL-1003: VXL error handle is not initialized" },
    { ZEL_ERR_GET_ERROR_FAILED, "ZEL-1004: unable to get error message" },
    { ZEL_ERR_CREATE_ENV,
            "ZEL-1005: unable to acquire Varenta environment handle" },
    { ZEL_ERR_CONVERT_TEXT,
            "ZEL-1006: unable to convert text to session character set" },
    { ZEL_ERR_QUERY_NOT_EXECUTED, "ZEL-1007: no query has been executed" },
    { ZEL_ERR_UNSUPPORTED_DATA_TYPE,
            "ZEL-1008: data type %d is not supported" },
    { ZEL_ERR_INVALID_ARRAY_POSITION, "ZEL-1009: zero-based position %u is "
            "not valid with max array size of %u" },
    { ZEL_ERR_NOT_CONNECTED, "ZEL-1010: not connected" },
    { ZEL_ERR_CONN_NOT_FROM_POOL,
            "ZEL-1011: connection was not acquired from a session pool" },
    { ZEL_ERR_PROXY_WITH_HOMOGENEOUS_POOL, "ZEL-1012: proxy authentication "
            "is not possible with homogeneous pools" },
    { ZEL_ERR_NOT_SUPPORTED, "ZEL-1013: not supported" },
    { ZEL_ERR_CONVERSION_NOT_IMPLEMENTED, "ZEL-1014: conversion between "
            "Varenta type %d and native type %d is not implemented" },
    { ZEL_ERR_ARRAY_SIZE_TOO_LARGE, "ZEL-1015: array size of %u is too large" },
    { ZEL_ERR_INVALID_DATE, "ZEL-1016: invalid date" },
    { ZEL_ERR_VALUE_IS_NULL, "ZEL-1017: value is null" },
    { ZEL_ERR_ARRAY_SIZE_TOO_SMALL, "ZEL-1018: array size of %u is too small" },
    { ZEL_ERR_BUFFER_SIZE_TOO_SMALL,
            "ZEL-1019: buffer size of %u is too small" },
    { ZEL_ERR_INTERFACE_VERSION, "ZEL-1020: application requires Zelkit %d "
            "(min %d.%d) but is using a shared library at version %d.%d" },
    { ZEL_ERR_INVALID_VARENTA_TYPE, "ZEL-1021: Varenta type %u is invalid" },
    { ZEL_ERR_ATTR_NOT_IN_TYPE, "ZEL-1022: attribute %.*s is not part of "
            "object type %.*s.%.*s" },
    { ZEL_ERR_NOT_COLLECTION, "ZEL-1023: object %.*s.%.*s is not a "
            "collection" },
    { ZEL_ERR_NO_ELEMENT_AT_INDEX,
            "ZEL-1024: element at index %d does not exist" },
    { ZEL_ERR_NO_OBJECT_TYPE,
            "ZEL-1025: no object type specified for object variable" },
    { ZEL_ERR_INVALID_CHARSET, "ZEL-1026: invalid character set %s" },
    { ZEL_ERR_SCROLL_OUT_OF_RESULT_SET,
            "ZEL-1027: scroll operation would go out of the result set" },
    { ZEL_ERR_INVALID_QUERY_POSITION,
            "ZEL-1028: query position %u is invalid" },
    { ZEL_ERR_NO_ROW_FETCHED, "ZEL-1029: no row currently fetched" },
    { ZEL_ERR_THREAD_LOCAL_STORAGE, "ZEL-1030: unable to get or set error "
            "structure for thread local storage" },
    { ZEL_ERR_ARRAY_SIZE_ZERO, "ZEL-1031: array size cannot be zero" },
    { ZEL_ERR_CREDENTIALS_WITH_EXTERNAL_AUTH, "ZEL-1032: user name and "
            "password cannot be set when using external authentication" },
    { ZEL_ERR_GET_ROW_OFFSET, "ZEL-1033: unable to get row offset" },
    { ZEL_ERR_CLOSE_EXTERNAL_CONN, "ZEL-1034: connection created from "
            "external handle cannot be closed" },
    { ZEL_ERR_TRANSACTION_ID_TOO_LARGE, "ZEL-1035: size of the transaction "
            "ID is %u and cannot exceed %u" },
    { ZEL_ERR_BRANCH_ID_TOO_LARGE,
            "ZEL-1036: size of the branch ID is %u and cannot exceed %u" },
    { ZEL_ERR_COLUMN_FETCH,
            "ZEL-1037: column at array position %u fetched with error %u" },
    { ZEL_ERR_STMT_CLOSED, "ZEL-1039: statement was already closed" },
    { ZEL_ERR_LOB_CLOSED, "ZEL-1040: LOB was already closed" },
    { ZEL_ERR_INVALID_CHARSET_ID, "ZEL-1041: invalid character set id %d" },
    { ZEL_ERR_INVALID_VXL_NUMBER, "ZEL-1042: invalid VXL number" },
    { ZEL_ERR_INVALID_NUMBER, "ZEL-1043: invalid number" },
    { ZEL_ERR_NUMBER_NOT_REPRESENTABLE,
            "ZEL-1044: value cannot be represented as an Varenta number" },
    { ZEL_ERR_NUMBER_TEXT_TOO_LONG, "ZEL-1045: strings converted to numbers "
            "can only be up to 172 characters long" },
    { ZEL_ERR_NULL_POINTER_PARAMETER,
            "ZEL-1046: parameter %s cannot be a NULL pointer" },
    { ZEL_ERR_LOAD_LIBRARY, "ZEL-1047: Cannot locate a %s-bit Varenta Client "
            "library: \"%s\". See %s for help" },
    { ZEL_ERR_LOAD_SYMBOL, "ZEL-1049: symbol %s not found in VXL library" },
    { ZEL_ERR_CLIENT_TOO_OLD, "ZEL-1050: Varenta Client library is at "
            "version %d.%d but version %d.%d or higher is needed" },
    { ZEL_ERR_NLS_ENV_VAR_GET,
            "ZEL-1052: unable to get NLS environment variable" },
    { ZEL_ERR_NULL_POINTER_WITH_LENGTH, "ZEL-1053: parameter %s cannot be a "
            "NULL pointer while corresponding length parameter is non-zero" },
    { ZEL_ERR_NAN, "ZEL-1055: value is not a number (NaN) and cannot be used "
            "in Varenta numbers" },
    { ZEL_ERR_WRONG_OBJECT_TYPE, "ZEL-1056: found object of type %.*s.%.*s "
            "when expecting object of type %.*s.%.*s" },
    { ZEL_ERR_BUFFER_SIZE_TOO_LARGE,
            "ZEL-1057: buffer size of %u is too large (max %u)" },
    { ZEL_ERR_EDITION_WITH_CONN_CLASS,
            "ZEL-1058: edition not supported with connection class" },
    { ZEL_ERR_BINDS_IN_DDL,
            "ZEL-1059: bind variables are not supported in DDL statements" },
    { ZEL_ERR_SUBSCR_CLOSED, "ZEL-1060: subscription was already closed" },
    { ZEL_ERR_EDITION_WITH_NEW_PASSWORD, "ZEL-1061: edition is not supported "
            "when a new password is specified" },
    { ZEL_ERR_UNEXPECTED_VXL_RESULT,
            "ZEL-1062: unexpected VXL return value %d in function %s" },
    { ZEL_ERR_EXEC_MODE_NEEDS_DML, "ZEL-1063: modes ZEL_MODE_EXEC_BATCH_ERRORS"
            " and ZEL_MODE_EXEC_ARRAY_DML_ROWCOUNTS can only be used with "
            "insert, update, delete and merge statements" },
    { ZEL_ERR_ARRAY_VAR_IN_EXECUTE_MANY, "ZEL-1064: array variables are not "
            "supported with zelStmt_executeMany()" },
    { ZEL_ERR_EVENTS_MODE_REQUIRED, "ZEL-1065: events mode is required to "
            "subscribe to events in the database" },
    { ZEL_ERR_DATABASE_TOO_OLD, "ZEL-1066: Varenta Database is at version "
            "%d.%d but version %d.%d or higher is needed" },
    { ZEL_ERR_CALL_TIMEOUT,
            "ZEL-1067: call timeout of %u ms exceeded with ZKV-%d" },
    { ZEL_ERR_KIVO_CURSOR_CLOSED, "ZEL-1068: KIVO cursor was already closed" },
    { ZEL_ERR_PROXY_NAME_NOT_BRACKETED, "ZEL-1069: proxy user name must be "
            "enclosed in [] when using external authentication" },
    { ZEL_ERR_NO_PAYLOAD,
            "ZEL-1070: no payload provided in message properties" },
    { ZEL_ERR_WRONG_PAYLOAD_TYPE, "ZEL-1071: payload type in message "
            "properties must match the payload type of the queue" },
    { ZEL_ERR_CLIENT_UNSUPPORTED,
            "ZEL-1072: the Varenta Client library version is unsupported" },
    { ZEL_ERR_SHARDING_KEY_REQUIRED, "ZEL-1073: sharding key is required when "
            "specifying a super sharding key" },
    { ZEL_ERR_CONTEXT_NOT_CREATED, "ZEL-1074: Zelkit context not created" },
    { ZEL_ERR_OS, "ZEL-1075: OS error: %s" },
    { ZEL_ERR_JSON_NODE_TYPE, "ZEL-1076: JSON node type %d is not supported" },
    { ZEL_ERR_JSON_SCALAR_TYPE,
            "ZEL-1077: JSON scalar type %d is not supported" },
    { ZEL_ERR_JSON_NATIVE_TYPE, "ZEL-1078: native type %d with Varenta type "
            "%d is not supported by JSON" },
    { ZEL_ERR_CLIENT_NOT_DBRU, "ZEL-1079: Varenta Client library is at "
            "version %d.%d but either version %d.%d (or later DBRU) or "
            "version %d.%d (or higher) is needed" },
    { ZEL_ERR_CONN_CLOSED_BY_DATABASE,
            "ZEL-1080: connection was closed by ZKV-%d" },
    { ZEL_ERR_EXTERNAL_HANDLE_WITH_POOL, "ZEL-1081: an external handle "
            "cannot be used when acquiring a connection from a session "
            "pool" },
};

// Subtracted from a number to get its slot, so ZEL-1000 sits in slot 0. ZEL_ERR_NONE, being 0,
// lies below the range and has no slot.
constexpr int zelCatalogueFirst = ZEL_ERR_NO_ERROR;
// Sets the array size and enters the row count check, so it has to follow the highest number in
// use. A row above it would index past the array, which constant evaluation rejects, stopping the
// build.
constexpr int zelCatalogueLast = ZEL_ERR_EXTERNAL_HANDLE_WITH_POOL;

// does the text start with "ZEL-", the four digits of its number and ": "?
constexpr bool zelCatalogue_textMatchesNumber(const zelCatalogueEntry &entry)
{
    // Comparison stops at the first difference, the terminator of a short text included, so no
    // character past the end of a text is read.
    const char *prefix = "ZEL-";
    for (int i = 0; i < 4; i++)
        if (entry.text[i] != prefix[i])
            return false;
    // A working copy, since the loop divides it down to nothing.
    int number = entry.errorNum;
    // Compares digits from the last to the first, as number % 10 yields the lowest one. For 1046
    // it expects '6' at index 7, '4' at 6, '0' at 5 and '1' at 4. This relies on numbers having
    // exactly four digits.
    for (int i = 7; i >= 4; i--, number /= 10)
        if (entry.text[i] != '0' + number % 10)
            return false;
    // The character at index 9 is read only if index 8 holds the colon, so a text ending right
    // after its digits is still handled.
    return entry.text[8] == ':' && entry.text[9] == ' ';
}

// One slot per number from first to last, gaps included: 1081 - 1000 + 1 = 82.
constexpr std::array<const char *, zelCatalogueLast - zelCatalogueFirst + 1>
        zelCatalogue_index()
{
    // The empty braces set all slots to null, so the unused numbers 1038, 1048, 1051 and 1054 keep
    // a null pointer.
    std::array<const char *, zelCatalogueLast - zelCatalogueFirst + 1>
            texts{};
    // Places by number and not by row position: ZEL-1039 is the 39th row, index 38, but goes into
    // slot 39 because 1038 is skipped. A second row with the same number would replace the first
    // text, so list each number once.
    for (const zelCatalogueEntry &entry : zelCatalogueEntries)
        texts[entry.errorNum - zelCatalogueFirst] = entry.text;
    // Copies only the pointers; the texts stay where they are.
    return texts;
}

// Folds the per-row check into one constant, so that a single assertion covers the whole table.
constexpr bool zelCatalogue_isConsistent()
{
    // Stops at the first bad row; the build error therefore does not say which row it was.
    for (const zelCatalogueEntry &entry : zelCatalogueEntries)
        if (!zelCatalogue_textMatchesNumber(entry))
            return false;
    return true;
}

// Catches a row whose number and text were mixed up, such as ZEL_ERR_NAN with a text starting
// "ZEL-1056: ".
static_assert(zelCatalogue_isConsistent(),
        "every catalogue text must begin with its own code");
// 82 slots less 4 gaps gives 78 rows. Retiring another number, or filling a gap, means changing
// the 4 as well.
static_assert(sizeof(zelCatalogueEntries) / sizeof(zelCatalogueEntries[0]) ==
        zelCatalogueLast - zelCatalogueFirst + 1 - 4,
        "every number but the four retired ones has a text");

// Being constexpr, this forces the index to be built by the compiler, so lookups work even while
// static objects are still being constructed.
constexpr auto zelCatalogueTexts = zelCatalogue_index();

}  // namespace

// The caller must pass a number from the catalogue's range, as the index is not checked here. The
// result is a format still to be filled in, not a finished message, and stays owned by the
// catalogue.
const char *zelErrorCatalogue_text(zelErrorNum errorNum)
{
    // For ZEL_ERR_NULL_POINTER_PARAMETER this reads slot 1046 - 1000 = 46.
    return zelCatalogueTexts[errorNum - zelCatalogueFirst];
}
