/*
 * zel.h - public interface of the Zelkit driver library.
 *
 * Every function returns 0 on success and -1 on failure. The details of a
 * failure stay in the calling thread's error record and are read with
 * zelContext_getErrorInfo(); only zelContext_createWithParams(), which runs
 * before any context exists, hands them out directly.
 *
 * Texts cross this interface as pointer and byte length; output texts stay
 * owned by the driver object that returned them.
 */
#ifndef ZEL_H
#define ZEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* version of this library and of the interface it implements */
#define ZEL_MAJOR_VERSION 4
#define ZEL_MINOR_VERSION 4
#define ZEL_PATCH_LEVEL 0
#define ZEL_VERSION_STRING "4.4.0-dev"
#define ZEL_DEFAULT_DRIVER_NAME "Zelkit : " ZEL_VERSION_STRING

/* results of every function */
#define ZEL_SUCCESS 0
#define ZEL_FAILURE -1

/* bits of the environment create mode (zelCommonCreateParams.createMode) */
#define ZEL_MODE_CREATE_DEFAULT 0x00000000u
#define ZEL_MODE_CREATE_THREADED 0x00000001u
#define ZEL_MODE_CREATE_EVENTS 0x00000004u

/* handles */
typedef struct zelContext zelContext;

/* version of the client library (and, with connections, of a server) */
typedef struct {
    int32_t major;
    int32_t minor;
    int32_t update;
    int32_t portRelease;
    int32_t portUpdate;
    /* major * 100000000 + minor * 1000000 + update * 10000 +
       portRelease * 100 + portUpdate; unsigned, since from major 22 on the
       figure no longer fits a signed 32-bit number */
    uint32_t fullVersion;
} zelVersionInfo;

/* the error information handed to callers; the pointers stay valid until
   the thread's next driver call */
typedef struct {
    int32_t code;           /* database error number, 0 for driver errors */
    uint16_t offset16;      /* low 16 bits of offset */
    const char *message;    /* the message, in encoding */
    uint32_t messageLength; /* its length in bytes */
    const char *encoding;
    const char *fnName;     /* public function in which the error arose */
    const char *action;     /* the step that failed */
    const char *sqlState;
    int32_t isRecoverable;
    int32_t isWarning;      /* the call succeeded; message is the warning */
    uint32_t offset;        /* parse position of a failing statement */
} zelErrorInfo;

/* parameters of zelContext_createWithParams(); each member may be null */
typedef struct {
    const char *defaultDriverName;
    const char *defaultEncoding;
    const char *loadErrorUrl;
    const char *varentaClientLibDir;
    const char *varentaClientConfigDir;
} zelContextCreateParams;

/* parameters shared by standalone connections and pools */
typedef struct {
    uint32_t createMode;
    const char *encoding;
    const char *nencoding;
    const char *edition;
    uint32_t editionLength;
    const char *driverName;
    uint32_t driverNameLength;
    int32_t kivoMetadataCache;
    uint32_t stmtCacheSize;
} zelCommonCreateParams;

/* parameters of a session pool */
typedef struct {
    uint32_t minSessions;
    uint32_t maxSessions;
    uint32_t sessionIncrement;
    int32_t pingInterval;      /* seconds; negative disables pinging */
    int32_t pingTimeout;       /* time limit of the health ping */
    int32_t homogeneous;
    int32_t externalAuth;
    uint8_t getMode;
    const char *outPoolName;
    uint32_t outPoolNameLength;
    uint32_t timeout;
    uint32_t waitTimeout;
    uint32_t maxLifetimeSession;
    const char *stateFixupCallback;
    uint32_t stateFixupCallbackLength;
    uint32_t maxSessionsPerShard;
} zelPoolCreateParams;

/* a change notification, delivered on a thread of the client library */
typedef struct zelNotification zelNotification;
typedef void (*zelSubscrCallback)(void *context, zelNotification *message);

/* subscription namespaces and grouping types */
#define ZEL_SUBSCR_NAMESPACE_AQ 1
#define ZEL_SUBSCR_NAMESPACE_DBCHANGE 2
#define ZEL_SUBSCR_GROUPING_TYPE_SUMMARY 1
#define ZEL_SUBSCR_GROUPING_TYPE_LAST 2

/* parameters of a subscription */
typedef struct {
    uint32_t subscrNamespace;
    uint32_t protocol;
    uint32_t qos;
    uint32_t operations;
    uint32_t portNumber;
    uint32_t timeout;
    const char *name;
    uint32_t nameLength;
    zelSubscrCallback callback;
    void *callbackContext;
    const char *ipAddress;
    uint32_t ipAddressLength;
    uint8_t groupingClass;
    uint32_t groupingValue;
    uint8_t groupingType;
    int32_t clientInitiated;
    uint64_t outRegId;
} zelSubscrCreateParams;

/* Creates a context for an application written against interface
   majorVersion.minorVersion; the first creation in the process loads the
   client library. On failure *errorInfo (when given) describes why. */
int zelContext_createWithParams(unsigned int majorVersion,
        unsigned int minorVersion, const zelContextCreateParams *params,
        zelContext **context, zelErrorInfo *errorInfo);

/* Destroys a context at once; handles created through it stay usable. */
int zelContext_destroy(zelContext *context);

/* Copies the version of the loaded client library. */
int zelContext_getClientVersion(const zelContext *context,
        zelVersionInfo *versionInfo);

/* Describes the calling thread's most recent driver call. Fails (and then
   describes that failure) when the context is not valid. */
int zelContext_getErrorInfo(const zelContext *context, zelErrorInfo *info);

/* Fill a parameter record with its defaults. */
int zelContext_initCommonCreateParams(const zelContext *context,
        zelCommonCreateParams *params);
int zelContext_initPoolCreateParams(const zelContext *context,
        zelPoolCreateParams *params);
int zelContext_initSubscrCreateParams(const zelContext *context,
        zelSubscrCreateParams *params);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_H */
