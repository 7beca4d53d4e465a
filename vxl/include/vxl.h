/*
 * vxl.h - the VXL client call library.
 *
 * VXL is a C API over handles. A program first creates an environment
 * (VXLEnvNlsCreate); every other handle and descriptor is allocated under an
 * environment and dies with it. Calls that can fail take an error handle and
 * leave the reason there, to be read with VXLErrorGet; the result of every
 * call is one of the VXL_* result codes below.
 *
 * Conventions:
 * - Handles carry their kind: a call given a null, freed or foreign handle, or
 *   a handle of another kind than the one named, returns VXL_INVALID_HANDLE.
 * - Texts are passed as pointer and byte length, in the character set of the
 *   environment unless a call says otherwise. Text attributes are read as a
 *   pointer into the handle (valid until the attribute is set again or the
 *   handle is freed) and a byte length.
 * - Error messages have the form "ZKV-nnnnn: text"; the code is the number.
 * - Settings are environment variables prefixed VXL_ (docs/vxl.md).
 */
#ifndef VXL_H
#define VXL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(VXL_BUILDING_LIBRARY)
#    define VXL_API __declspec(dllexport)
#  else
#    define VXL_API __declspec(dllimport)
#  endif
#else
#  define VXL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes ------------------------------------------------------ */

#define VXL_SUCCESS               0    /* the call succeeded */
#define VXL_SUCCESS_WITH_INFO     1    /* succeeded; a warning is on the error handle */
#define VXL_NEED_DATA            99    /* a piecewise call wants its next piece */
#define VXL_NO_DATA             100    /* nothing (more) to return */
#define VXL_ERROR               (-1)   /* failed; the reason is on the error handle */
#define VXL_INVALID_HANDLE      (-2)   /* a handle argument is not a live handle of its kind */

/* ---- handle types ------------------------------------------------------ */

typedef struct VXLEnv VXLEnv;             /* environment */
typedef struct VXLError VXLError;         /* error handle */
typedef struct VXLSession VXLSession;     /* session and authentication information */
typedef struct VXLThreadKey VXLThreadKey; /* per-thread value slot */
typedef struct VXLSvcCtx VXLSvcCtx;       /* service context: a server and a session used together */
typedef struct VXLServer VXLServer;       /* server: the link to one database */
typedef struct VXLTrans VXLTrans;         /* transaction: the identifier of a global transaction */
typedef struct VXLSessionPool VXLSessionPool; /* session pool */
typedef struct VXLAdmin VXLAdmin;         /* administration: what a startup reads */
typedef struct VXLParam VXLParam;         /* parameter: an entry of a list (application context) */
typedef struct VXLShardingKey VXLShardingKey; /* the columns of a sharding key */

#define VXL_HTYPE_ENV             1
#define VXL_HTYPE_ERROR           2
#define VXL_HTYPE_SVCCTX          3
#define VXL_HTYPE_SERVER          8
#define VXL_HTYPE_SESSION         9    /* a session, or the authentication information of one */
#define VXL_HTYPE_TRANS           10
#define VXL_HTYPE_SESSION_POOL    27
#define VXL_HTYPE_ADMIN           28

#define VXL_DTYPE_PARAM           53   /* obtained with VXLParamGet, never allocated */
#define VXL_DTYPE_SHARDING_KEY    83

/* ---- modes of VXLEnvNlsCreate (a bit set) ------------------------------ */

#define VXL_MODE_DEFAULT          0x0
#define VXL_MODE_THREADED         0x1  /* handles of the environment are used by several threads */
#define VXL_MODE_OBJECT           0x2  /* object types may be used */
#define VXL_MODE_EVENTS           0x4  /* required for subscriptions */

/* ---- character set ids ------------------------------------------------- */

#define VXL_CHARSET_ASCII         1    /* US7ASCII, "US-ASCII" */
#define VXL_CHARSET_ISO8859_1     31   /* WE8ISO8859P1, "ISO-8859-1" */
#define VXL_CHARSET_ISO8859_15    46   /* WE8ISO8859P15, "ISO-8859-15" */
#define VXL_CHARSET_WINDOWS1252   178  /* WE8MSWIN1252, "windows-1252" */
#define VXL_CHARSET_UTF8          873  /* AL32UTF8, "UTF-8" */
#define VXL_CHARSET_UTF16         1000 /* UTF16, "UTF-16", in the byte order of the machine */

/* ---- attributes (VXLAttrGet / VXLAttrSet) -------------------------------
 * Each line names the handle kinds that have the attribute, the value's C
 * type, and whether it can be set. A scalar attribute is passed as the
 * address of a variable of its type; its length argument is 0 or the size of
 * the type. A text attribute is set from (pointer, byte length) and read into
 * a (const char *) variable and a uint32_t length. */

/* Handle-valued attributes are set from the handle itself (none clears
 * them) and read into a variable of the handle's pointer type. */

#define VXL_ATTR_ENV              5    /* svcctx: VXLEnv *, read only */
#define VXL_ATTR_SERVER           6    /* svcctx: VXLServer * */
#define VXL_ATTR_SESSION          7    /* svcctx: VXLSession * */
#define VXL_ATTR_TRANS            8    /* svcctx: VXLTrans *; none: the session's own transaction */
#define VXL_ATTR_USERNAME         22   /* session: text, the user to authenticate */
#define VXL_ATTR_PASSWORD         23   /* session: text, write only */
#define VXL_ATTR_INTERNAL_NAME    25   /* server: text */
#define VXL_ATTR_EXTERNAL_NAME    26   /* server: text */
#define VXL_ATTR_XID              27   /* trans: VXLXid, length 0 or sizeof(VXLXid) */
#define VXL_ATTR_CHARSET_ID       31   /* env, server: uint16_t, read only */
#define VXL_ATTR_PARSE_ERROR_OFFSET 129 /* error (and statement): uint16_t, read only; the byte of the
                                          SQL text the last failure was blamed at, 0 for other errors */
#define VXL_ATTR_SERVER_STATUS    143  /* server: uint32_t, read only: VXL_SERVER_... */
#define VXL_ATTR_STMT_CACHE_SIZE  176  /* svcctx: uint32_t, statements the session keeps cached */
#define VXL_ATTR_POOL_STMT_CACHE_SIZE 208 /* pool: uint32_t, given to each new session */
#define VXL_ATTR_CURRENT_SCHEMA   224  /* session: text */
#define VXL_ATTR_NCHARSET_ID      262  /* env: uint16_t, read only (national character set) */
#define VXL_ATTR_APP_CONTEXT_SIZE 273  /* session: uint32_t, write only: entries of the context list */
#define VXL_ATTR_APP_CONTEXT_LIST 274  /* session: VXLParam *, read only: the context list */
#define VXL_ATTR_APP_CONTEXT_NAMESPACE 275 /* param (context entry): text */
#define VXL_ATTR_APP_CONTEXT_NAME 276  /* param (context entry): text */
#define VXL_ATTR_APP_CONTEXT_VALUE 277 /* param (context entry): text */
#define VXL_ATTR_CLIENT_IDENTIFIER 278 /* session: text */
#define VXL_ATTR_EDITION          288  /* session: text */
#define VXL_ATTR_POOL_TIMEOUT     308  /* pool: uint32_t seconds a session may stay idle; 0: no limit */
#define VXL_ATTR_POOL_GET_MODE    309  /* pool: uint8_t, VXL_POOL_GET_... */
#define VXL_ATTR_POOL_BUSY_COUNT  310  /* pool: uint32_t, read only: sessions handed out */
#define VXL_ATTR_POOL_OPEN_COUNT  311  /* pool: uint32_t, read only: sessions open */
#define VXL_ATTR_MODULE           366  /* session: text */
#define VXL_ATTR_ACTION           367  /* session: text */
#define VXL_ATTR_CLIENT_INFO      368  /* session: text */
#define VXL_ATTR_ECONTEXT_ID      371  /* session: text, the execution context id */
#define VXL_ATTR_ADMIN_PFILE      389  /* admin: text, the parameter file a startup reads */
#define VXL_ATTR_DRIVER_NAME      424  /* session: text, the client driver's name */
#define VXL_ATTR_CONNECTION_CLASS 425  /* session: text */
#define VXL_ATTR_PURITY           426  /* session: uint32_t, VXL_PURITY_... */
#define VXL_ATTR_ROUND_TRIP_TIMEOUT 436 /* server: uint32_t ms a call of its sessions may take; 0: no limit */
#define VXL_ATTR_POOL_AUTHINFO    460  /* pool: VXLSession *, what new sessions are given */
#define VXL_ATTR_IS_RECOVERABLE   472  /* error: uint8_t, read only; 1 when retrying may succeed */
#define VXL_ATTR_TRANSACTION_IN_PROGRESS 484 /* session: uint8_t, read only */
#define VXL_ATTR_DBOP             485  /* session: text, the database operation */
#define VXL_ATTR_POOL_MAX_LIFETIME 490 /* pool: uint32_t seconds a session may live; 0: no limit */
#define VXL_ATTR_BREAK_ON_TIMEOUT 495  /* server: uint8_t; 0: a call over the round-trip limit ends its session */
#define VXL_ATTR_SHARDING_KEY     496  /* session: VXLShardingKey * */
#define VXL_ATTR_SUPER_SHARDING_KEY 497 /* session: VXLShardingKey * */
#define VXL_ATTR_FIXUP_CALLBACK   501  /* session: text, procedure that fixes up pooled sessions */
#define VXL_ATTR_POOL_WAIT_TIMEOUT 506 /* pool: uint32_t ms a timed wait lasts; 0: no limit */
#define VXL_ATTR_CALL_TIMEOUT     531  /* svcctx: uint32_t ms each call may take; 0: no limit */
#define VXL_ATTR_POOL_MAX_PER_SHARD 602 /* pool: uint32_t sessions per shard; 0: no limit */
#define VXL_ATTR_KIVO_METADATA_CACHE 624 /* env: uint8_t; 1 keeps document-store metadata cached */

#define VXL_SERVER_NOT_CONNECTED  0
#define VXL_SERVER_CONNECTED      1

#define VXL_PURITY_DEFAULT        0
#define VXL_PURITY_NEW            1    /* a session no one used before */
#define VXL_PURITY_SELF           2    /* a session of the pool may be reused */

#define VXL_POOL_GET_WAIT         0    /* wait until a session is free */
#define VXL_POOL_GET_NOWAIT       1    /* fail at once when none is free */
#define VXL_POOL_GET_FORCE        2    /* open one more session beyond the maximum */
#define VXL_POOL_GET_TIMED_WAIT   3    /* wait up to the wait timeout */

/* ---- NLS items and name-map directions --------------------------------- */

#define VXL_NLS_MAX_BYTES_PER_CHAR 91  /* VXLNlsNumericInfoGet: most bytes one character takes */
#define VXL_NLS_CHARSET_ID        93   /* VXLNlsEnvironmentVariableGet: uint16_t */
#define VXL_NLS_NCHARSET_ID       94   /* VXLNlsEnvironmentVariableGet: uint16_t */

#define VXL_NLS_MAP_TO_DATABASE   0    /* VXLNlsNameMap: IANA name -> character set name */
#define VXL_NLS_MAP_TO_IANA       1    /* VXLNlsNameMap: character set name -> IANA name */

/* ---- callbacks --------------------------------------------------------- */

/* Memory callbacks of an environment: given together or not at all. Each
 * receives the context pointer handed to VXLEnvNlsCreate. */
typedef void *(*VXLMallocFn)(void *context, size_t size);
typedef void *(*VXLReallocFn)(void *context, void *memory, size_t size);
typedef void (*VXLFreeFn)(void *context, void *memory);

/* Called at the end of a thread that still holds a non-null value in a key. */
typedef void (*VXLThreadKeyDestructor)(void *value);

/* ---- process ----------------------------------------------------------- */

/* The library's version: five numbers from the setting VXL_CLIENT_VERSION
 * ("major.minor.update.portRelease.portUpdate", each 0 to 99), or the
 * built-in version when the setting is absent or malformed. Null pointers
 * are skipped. */
VXL_API void VXLClientVersion(int *major, int *minor, int *update,
                              int *portRelease, int *portUpdate);

/* Prepares the process for VXL use; any number of calls, from any thread. */
VXL_API void VXLThreadProcessInit(void);

/* ---- environments, handles and descriptors ----------------------------- */

/* Creates an environment in *env with the given mode bits, memory callbacks
 * (all three or none; none means the process allocator) and character sets
 * (0 takes the NLS setting, see VXLNlsEnvironmentVariableGet). With
 * extraMemorySize > 0, *extraMemory receives that many bytes owned by the
 * environment. An unknown mode bit or character set id returns VXL_ERROR
 * with the environment still created in *env, its reason readable with
 * VXLErrorGet(env, ..., VXL_HTYPE_ENV); the caller frees it. */
VXL_API int VXLEnvNlsCreate(VXLEnv **env, uint32_t mode, void *memoryContext,
                            VXLMallocFn mallocFn, VXLReallocFn reallocFn,
                            VXLFreeFn freeFn, size_t extraMemorySize,
                            void **extraMemory, uint16_t charsetId,
                            uint16_t ncharsetId);

/* Allocates a handle of the given type under an environment. Failures are
 * recorded on the environment. VXL_HTYPE_ENV cannot be allocated here. */
VXL_API int VXLHandleAlloc(void *parent, void **handle, uint32_t type,
                           size_t extraMemorySize, void **extraMemory);

/* Frees a handle and, for an environment, every handle and descriptor
 * allocated under it. */
VXL_API int VXLHandleFree(void *handle, uint32_t type);

/* Allocates and frees descriptors, the value holders (dates, intervals ...)
 * of the types declared with the value functions below. */
VXL_API int VXLDescriptorAlloc(void *parent, void **descriptor, uint32_t type,
                               size_t extraMemorySize, void **extraMemory);
VXL_API int VXLDescriptorFree(void *descriptor, uint32_t type);

/* Reads and writes an attribute of a handle or descriptor of the given
 * type (see the attribute list above). */
VXL_API int VXLAttrGet(const void *handle, uint32_t type, void *value,
                       uint32_t *valueLength, uint32_t attribute,
                       VXLError *error);
VXL_API int VXLAttrSet(void *handle, uint32_t type, const void *value,
                       uint32_t valueLength, uint32_t attribute,
                       VXLError *error);

/* ---- errors ------------------------------------------------------------ */

/* Reads error record recordNumber (1 is the only one) of an error handle
 * (VXL_HTYPE_ERROR) or an environment (VXL_HTYPE_ENV): the code, and the
 * message in the environment's character set into buffer (bufferSize
 * bytes, terminated with a zero character, cut at a character boundary when
 * longer). sqlState, when not null, receives a five-character state and a
 * terminating zero byte. VXL_NO_DATA when there is no such record. */
VXL_API int VXLErrorGet(void *handle, uint32_t recordNumber, char *sqlState,
                        int32_t *code, void *buffer, uint32_t bufferSize,
                        uint32_t type);

/* ---- thread keys ------------------------------------------------------- */

/* A thread key holds one value per thread (null until set). The
 * destructor, when given, runs at the end of each thread whose value is not
 * null. A key is independent of the environment it was created with. */
VXL_API int VXLThreadKeyInit(VXLEnv *env, VXLError *error, VXLThreadKey **key,
                             VXLThreadKeyDestructor destructor);
VXL_API int VXLThreadKeyDestroy(VXLEnv *env, VXLError *error, VXLThreadKey **key);
VXL_API int VXLThreadKeyGet(VXLEnv *env, VXLError *error, VXLThreadKey *key,
                            void **value);
VXL_API int VXLThreadKeySet(VXLEnv *env, VXLError *error, VXLThreadKey *key,
                            void *value);

/* ---- national language support ----------------------------------------- */

/* Reads an item of the client's NLS settings (VXL_NLS_CHARSET_ID,
 * VXL_NLS_NCHARSET_ID) into value (valueSize 0 or at least the item's size);
 * returnedSize, when not null, receives the size written. VXL_ERROR for an
 * unknown item or a setting that names no known character set. */
VXL_API int VXLNlsEnvironmentVariableGet(void *value, size_t valueSize,
                                         uint16_t item, size_t *returnedSize);

/* The id of a character set name (case-insensitive), or 0 when unknown. */
VXL_API uint16_t VXLNlsCharSetNameToId(VXLEnv *env, const char *name);

/* The character set name of an id, terminated, into buffer. */
VXL_API int VXLNlsCharSetIdToName(VXLEnv *env, char *buffer, size_t bufferSize,
                                  uint16_t id);

/* Maps a name between its IANA form (aliases accepted, case-insensitive) and
 * the character set name, in the direction VXL_NLS_MAP_TO_DATABASE or
 * VXL_NLS_MAP_TO_IANA, terminated, into buffer. */
VXL_API int VXLNlsNameMap(VXLEnv *env, char *buffer, size_t bufferSize,
                          const char *name, uint32_t direction);

/* Reads a numeric fact of the environment's character set
 * (VXL_NLS_MAX_BYTES_PER_CHAR). */
VXL_API int VXLNlsNumericInfoGet(VXLEnv *env, VXLError *error, int32_t *value,
                                 uint16_t item);

/* Converts srcLength bytes of text from one character set to another into
 * dst (dstSize bytes); *resultLength receives the bytes written. Characters
 * the target cannot represent become its replacement character; malformed
 * input and a too small dst are errors. */
VXL_API int VXLNlsCharSetConvert(VXLEnv *env, VXLError *error,
                                 uint16_t dstCharsetId, void *dst, size_t dstSize,
                                 uint16_t srcCharsetId, const void *src,
                                 size_t srcLength, size_t *resultLength);

/* ---- servers, sessions and service contexts -----------------------------
 * A server handle is attached to the database a connect string names:
 * "NAME" is the file NAME.db in the data directory (setting VXL_DATA_DIR),
 * "memory:NAME" an in-memory database of this process. A service context
 * joins a server and a session; a session is begun on it with the
 * credentials set on the session handle. Calls on a service context are
 * served one at a time per session; VXLBreak interrupts the running one. */

/* Credentials of VXLSessionBegin. */
#define VXL_CRED_PASSWORD         1    /* user name and password of the session handle */
#define VXL_CRED_EXTERNAL         2    /* the identity the operating system vouches for */

/* Modes of VXLSessionBegin (a bit set): the privileges the session uses. */
#define VXL_AUTH_DEFAULT          0x0
#define VXL_AUTH_SYSDBA           0x2
#define VXL_AUTH_SYSOPER          0x4
#define VXL_AUTH_PRELIM           0x8      /* with SYSDBA or SYSOPER: also while the database is shut down */
#define VXL_AUTH_STMT_CACHE       0x40     /* the session keeps a statement cache (20 by default) */
#define VXL_AUTH_SYSASM           0x8000
#define VXL_AUTH_SYSBACKUP        0x20000
#define VXL_AUTH_SYSDG            0x40000
#define VXL_AUTH_SYSKM            0x80000
#define VXL_AUTH_SYSRAC           0x100000

/* Modes of VXLPasswordChange (a bit set). */
#define VXL_PWCHG_BEGIN_SESSION   0x8      /* change, then begin the session of the service context */
#define VXL_PWCHG_SYSDBA          0x10
#define VXL_PWCHG_SYSOPER         0x20
#define VXL_PWCHG_STMT_CACHE      0x40
#define VXL_PWCHG_SYSBACKUP       0x80
#define VXL_PWCHG_SYSDG           0x100
#define VXL_PWCHG_SYSKM           0x200
#define VXL_PWCHG_SYSASM          0x800000

/* Modes of VXLServerRelease2. */
#define VXL_SERVER_RELEASE_NUMBER_ONLY 0x1 /* only the version number; the buffer may be none */

/* Attaches a server handle to the database of a connect string (ZKV-12154
 * when it names none) and detaches it; a server with sessions begun on it
 * cannot be detached. Modes are 0. */
VXL_API int VXLServerAttach(VXLServer *server, VXLError *error, const char *connectString,
                            uint32_t connectStringLength, uint32_t mode);
VXL_API int VXLServerDetach(VXLServer *server, VXLError *error, uint32_t mode);

/* Begins a session on a service context whose server is attached (session
 * handle: VXL_ATTR_USERNAME, VXL_ATTR_PASSWORD and the session properties)
 * and sets it as the context's session; ends it again (its transaction is
 * rolled back). A wrong user name or password gives ZKV-01017, privileges
 * the user lacks ZKV-01031, external credentials ZKV-01004 unless external
 * authentication is enabled (a test control). */
VXL_API int VXLSessionBegin(VXLSvcCtx *svc, VXLError *error, VXLSession *session,
                            uint32_t credentials, uint32_t mode);
VXL_API int VXLSessionEnd(VXLSvcCtx *svc, VXLError *error, VXLSession *session, uint32_t mode);

/* Changes a user's password, given the old one. With
 * VXL_PWCHG_BEGIN_SESSION the service context's session (set, not yet
 * begun) is then begun as that user with the privileges of the mode;
 * otherwise the context needs a session. */
VXL_API int VXLPasswordChange(VXLSvcCtx *svc, VXLError *error, const char *userName,
                              uint32_t userNameLength, const char *oldPassword,
                              uint32_t oldPasswordLength, const char *newPassword,
                              uint32_t newPasswordLength, uint32_t mode);

/* A round trip to the database of the service context's session. */
VXL_API int VXLPing(VXLSvcCtx *svc, VXLError *error, uint32_t mode);

/* Interrupts the call running on the service context, from another thread;
 * that call fails with ZKV-01013. Nothing happens when none is running. */
VXL_API int VXLBreak(VXLSvcCtx *svc, VXLError *error);

/* The server's release text (terminated, in bufferSize bytes) and version
 * number, of a service context (handleType VXL_HTYPE_SVCCTX) or a server
 * (VXL_HTYPE_SERVER). The number holds major << 24, and for major 18 and
 * later minor << 16 | update << 12 | portRelease << 4 | portUpdate,
 * before 18 minor << 20 | update << 12 | portRelease << 8 | portUpdate. */
VXL_API int VXLServerRelease(void *handle, VXLError *error, char *buffer, uint32_t bufferSize,
                             uint32_t handleType, uint32_t *version);
VXL_API int VXLServerRelease2(void *handle, VXLError *error, char *buffer, uint32_t bufferSize,
                              uint32_t handleType, uint32_t *version, uint32_t mode);

/* ---- session memory and context values ----------------------------------
 * Memory and values that belong to the session itself (handle: the session
 * handle of a begun session): they stay with a pooled session while it is
 * back in its pool and go when the session ends. */

#define VXL_DURATION_SESSION      10
#define VXL_MEMORY_CLEARED        0x1  /* memory comes zeroed (it always does) */
#define VXL_CONTEXT_KEY_MAX       64   /* longest key, in bytes */

VXL_API int VXLMemoryAlloc(VXLSession *session, VXLError *error, void **memory,
                           uint32_t duration, uint32_t size, uint32_t flags);
VXL_API int VXLMemoryFree(VXLSession *session, VXLError *error, void *memory);

/* Sets the value of a key (none removes it); reading a key without a
 * value gives none. */
VXL_API int VXLContextSetValue(VXLSession *session, VXLError *error, uint32_t duration,
                               const void *key, uint32_t keyLength, void *value);
VXL_API int VXLContextGetValue(VXLSession *session, VXLError *error, const void *key,
                               uint32_t keyLength, void **value);

/* Entry position (1 based) of a list: the application context list of a
 * session handle (handleType VXL_DTYPE_PARAM with the list from
 * VXL_ATTR_APP_CONTEXT_LIST). Entries belong to the list. Statements and
 * batch errors have lists of their own (see the statements below). */
VXL_API int VXLParamGet(const void *handle, uint32_t handleType, VXLError *error,
                        void **param, uint32_t position);

/* Adds a column to a sharding key descriptor. typeCode and value:
 * VXL_TYPE_VARCHAR, VXL_TYPE_CHAR and VXL_TYPE_RAW the bytes;
 * VXL_TYPE_NUMBER a VXLNumber (valueLength up to 22); VXL_TYPE_DATE 7
 * bytes (century + 100, year of century + 100, month, day, hour + 1,
 * minute + 1, second + 1); VXL_TYPE_TIMESTAMP the timestamp descriptor
 * itself (VXLDateTime *, any valueLength). The embedded database has one
 * shard; the key is kept with the session. Mode is 0. */
#define VXL_TYPE_VARCHAR          1
#define VXL_TYPE_NUMBER           6
#define VXL_TYPE_DATE             12
#define VXL_TYPE_RAW              23
#define VXL_TYPE_CHAR             96
#define VXL_TYPE_TIMESTAMP        187
VXL_API int VXLShardingKeyColumnAdd(VXLShardingKey *key, VXLError *error, const void *value,
                                    uint32_t valueLength, uint16_t typeCode, uint32_t mode);

/* ---- session pools ------------------------------------------------------ */

/* Modes of VXLSessionPoolCreate (a bit set). */
#define VXL_SPC_REINITIALIZE      0x1  /* change minimum, maximum and increment of a created pool */
#define VXL_SPC_HOMOGENEOUS       0x2  /* every session is the pool's own user */
#define VXL_SPC_STMT_CACHE        0x4  /* sessions keep statement caches */

/* Modes of VXLSessionPoolDestroy. */
#define VXL_SPD_FORCE             0x1  /* also end the sessions in use */

/* Modes of VXLSessionGet (a bit set). */
#define VXL_SGET_POOL             0x1  /* the connect string is a pool's name */
#define VXL_SGET_STMT_CACHE       0x4
#define VXL_SGET_PROXY            0x8  /* the handle's user, authenticated by the pool's credentials */
#define VXL_SGET_EXTERNAL         0x10 /* external credentials */
#define VXL_SGET_MATCH_ANY_TAG    0x20 /* a session of another tag will do */
#define VXL_SGET_SYSDBA           0x100
#define VXL_SGET_MULTI_PROPERTY_TAG 0x400 /* tags are "name=value" pairs joined by ';', in any order */

/* Modes of VXLSessionRelease (a bit set). */
#define VXL_SREL_DROP             0x1  /* end the session */
#define VXL_SREL_RETAG            0x2  /* give the session the tag passed */
#define VXL_SREL_MULTI_PROPERTY_TAG 0x4

/* Creates a pool of sessions on the database of a connect string, opening
 * minSessions of them, and returns the pool's name (valid while the pool
 * lives) for VXLSessionGet. The credentials are the pool's own user (a
 * homogeneous pool without them authenticates externally); a heterogeneous
 * pool may have none. With VXL_SPC_REINITIALIZE it changes the limits of
 * a created pool and ignores the other arguments. */
VXL_API int VXLSessionPoolCreate(VXLEnv *env, VXLError *error, VXLSessionPool *pool,
                                 const char **poolName, uint32_t *poolNameLength,
                                 const char *connectString, uint32_t connectStringLength,
                                 uint32_t minSessions, uint32_t maxSessions,
                                 uint32_t sessionIncrement, const char *userName,
                                 uint32_t userNameLength, const char *password,
                                 uint32_t passwordLength, uint32_t mode);

/* Ends the pool's sessions; without VXL_SPD_FORCE it fails while any is
 * in use and the pool stays as it was. A forced destruction also ends the
 * sessions in use: their service contexts are gone (VXL_INVALID_HANDLE). */
VXL_API int VXLSessionPoolDestroy(VXLSessionPool *pool, VXLError *error, uint32_t mode);

/* Gets a session: from a pool (VXL_SGET_POOL, connect string the pool's
 * name) or a new one of a database. *svc receives a service context that
 * belongs to the library, with its server and session; it stays valid
 * until VXLSessionRelease. authInfo (a session handle) gives credentials
 * and properties. A tag picks a session released with that tag;
 * *tagFound tells whether one was found, *outTag and *outTagLength the tag
 * of the session given (valid while it is held). */
VXL_API int VXLSessionGet(VXLEnv *env, VXLError *error, VXLSvcCtx **svc, VXLSession *authInfo,
                          const char *connectString, uint32_t connectStringLength,
                          const char *tag, uint32_t tagLength, const char **outTag,
                          uint32_t *outTagLength, int32_t *tagFound, uint32_t mode);

/* Gives a session back: its pool keeps it unless VXL_SREL_DROP is given
 * or the server ended it; a session that came from no pool ends. Its
 * transaction is rolled back first. */
VXL_API int VXLSessionRelease(VXLSvcCtx *svc, VXLError *error, const char *tag,
                              uint32_t tagLength, uint32_t mode);

/* ---- transactions -------------------------------------------------------
 * Without a transaction handle on the service context (VXL_ATTR_TRANS)
 * commit and rollback end the session's own transaction. A transaction
 * handle names a global transaction by its identifier (VXL_ATTR_XID): it
 * is started on a session, detached from it and resumed, and prepared;
 * a prepared transaction outlives its session until a session commits or
 * rolls it back by its identifier. */

#define VXL_XID_DATA_SIZE         128
typedef struct VXLXid {
    int32_t formatId;
    int32_t gtridLength;           /* 0 to 64 */
    int32_t bqualLength;           /* 0 to 64 */
    char data[VXL_XID_DATA_SIZE];  /* the global transaction id, then the branch qualifier */
} VXLXid;

/* Flags of VXLTransStart. */
#define VXL_TRANS_NEW             0x1
#define VXL_TRANS_JOIN            0x2  /* take up a detached transaction, as RESUME */
#define VXL_TRANS_RESUME          0x4
#define VXL_TRANS_PROMOTE         0x8  /* the session's own transaction becomes the global one */
/* Flags of VXLTransDetach. */
#define VXL_TRANS_SUSPEND         0x100000
/* Flags of VXLTransCommit. */
#define VXL_TRANS_TWOPHASE        0x1000000 /* commit a prepared transaction */

VXL_API int VXLTransCommit(VXLSvcCtx *svc, VXLError *error, uint32_t flags);
VXL_API int VXLTransRollback(VXLSvcCtx *svc, VXLError *error, uint32_t flags);
/* timeout: seconds a detached transaction waits to be resumed before it is
 * rolled back; 0 waits forever. */
VXL_API int VXLTransStart(VXLSvcCtx *svc, VXLError *error, uint32_t timeout, uint32_t flags);
VXL_API int VXLTransDetach(VXLSvcCtx *svc, VXLError *error, uint32_t flags);
/* VXL_SUCCESS when a commit must follow; VXL_SUCCESS_WITH_INFO (ZKV-24767
 * on the error handle) when the transaction changed nothing and is
 * already complete. */
VXL_API int VXLTransPrepare(VXLSvcCtx *svc, VXLError *error, uint32_t flags);
/* Discards a detached or prepared transaction, rolling it back. */
VXL_API int VXLTransForget(VXLSvcCtx *svc, VXLError *error, uint32_t flags);
/* Lists the prepared transactions of the service context's database: this
 * process's, and on a file database those that processes which ended left
 * to be completed. Their number goes to *count; the identifiers of the
 * first `capacity` of them go to xids. mode is 0. */
VXL_API int VXLTransRecover(VXLSvcCtx *svc, VXLError *error, VXLXid *xids, uint32_t capacity,
                            uint32_t *count, uint32_t mode);

/* ---- the database instance ----------------------------------------------
 * Sessions with SYSDBA or SYSOPER start and shut down the instance of
 * their database. A shut-down database refuses new sessions (ZKV-01034)
 * except preliminary ones (VXL_AUTH_PRELIM). */

/* Flags of VXLDBStartup. */
#define VXL_DBSTARTUP_FORCE       0x1  /* end the running instance's sessions and start again */
#define VXL_DBSTARTUP_RESTRICT    0x2  /* only administrative users may connect */
/* Modes of VXLDBShutdown. */
#define VXL_DBSHUTDOWN_DEFAULT    0    /* refuse new sessions, keep the others */
#define VXL_DBSHUTDOWN_TRANSACTIONAL 1
#define VXL_DBSHUTDOWN_TRANSACTIONAL_LOCAL 2
#define VXL_DBSHUTDOWN_IMMEDIATE  3    /* also end the other sessions (ZKV-01089) */
#define VXL_DBSHUTDOWN_ABORT      4    /* also end the other sessions (ZKV-01092) */
#define VXL_DBSHUTDOWN_FINAL      5

/* Starts the instance; with an administration handle its parameter file
 * (VXL_ATTR_ADMIN_PFILE: lines "name = value", '#' comments) is read
 * first. mode is 0. */
VXL_API int VXLDBStartup(VXLSvcCtx *svc, VXLError *error, VXLAdmin *admin, uint32_t mode,
                         uint32_t flags);
VXL_API int VXLDBShutdown(VXLSvcCtx *svc, VXLError *error, VXLAdmin *admin, uint32_t mode);

/* ---- databases and users (vxladmin, tests) ------------------------------ */

/* Privileges of users (a bit set); the first user of a database has all. */
#define VXL_PRIV_USER_ADMIN       0x1  /* create, change and drop users; grant privileges */
#define VXL_PRIV_SYSDBA           0x2
#define VXL_PRIV_SYSOPER          0x4
#define VXL_PRIV_SYSASM           0x8000
#define VXL_PRIV_SYSBACKUP        0x20000
#define VXL_PRIV_SYSDG            0x40000
#define VXL_PRIV_SYSKM            0x80000
#define VXL_PRIV_SYSRAC           0x100000

/* Creates the database of a connect string with its first user, who holds
 * every privilege. serverVersion is five numbers joined by dots, or none
 * for the client's own version. Texts are in the environment's character
 * set. mode is 0. */
VXL_API int VXLDatabaseCreate(VXLEnv *env, VXLError *error, const char *connectString,
                              uint32_t connectStringLength, const char *userName,
                              uint32_t userNameLength, const char *password,
                              uint32_t passwordLength, const char *serverVersion,
                              uint32_t serverVersionLength, uint32_t mode);

/* One user of a new database (VXLDatabaseCreateUsers). */
typedef struct VXLNewUser {
    const char *name;
    uint32_t nameLength;
    const char *password;
    uint32_t passwordLength;
    uint32_t privileges; /* VXL_PRIV_...; ignored for the first user, who holds all */
} VXLNewUser;

/* Creates the database of a connect string with all of its users, all or
 * nothing: users[0] is the first user, as for VXLDatabaseCreate. A file
 * database is built under a temporary name and appears only when it is
 * complete, so a process killed meanwhile leaves no database behind.
 * userCount is at least 1. mode is 0. */
VXL_API int VXLDatabaseCreateUsers(VXLEnv *env, VXLError *error, const char *connectString,
                                   uint32_t connectStringLength, const VXLNewUser *users,
                                   uint32_t userCount, const char *serverVersion,
                                   uint32_t serverVersionLength, uint32_t mode);

/* Adds a user with privileges (VXL_PRIV_...) to a database. */
VXL_API int VXLDatabaseUserCreate(VXLEnv *env, VXLError *error, const char *connectString,
                                  uint32_t connectStringLength, const char *userName,
                                  uint32_t userNameLength, const char *password,
                                  uint32_t passwordLength, uint32_t privileges);

/* Removes a database no server is attached to: an in-memory database is
 * gone, the files of a file database are deleted, once no connection of
 * any process has it open (ZKV-21621 otherwise). mode is 0. */
VXL_API int VXLDatabaseDrop(VXLEnv *env, VXLError *error, const char *connectString,
                            uint32_t connectStringLength, uint32_t mode);

/* ---- test controls ------------------------------------------------------
 * Conditions a healthy database never shows, for tests only: they work
 * while the setting VXL_TEST_CONTROLS is "1" and are described in
 * docs/vxl.md. handle names what a command applies to: a service context
 * or session handle (its session and database), a server (its database),
 * or an environment (commands start with "database <connect string>").
 * The answer, possibly empty, is written terminated into output (size
 * outputSize) and its length into *outputLength. */
VXL_API int VXLTestControl(void *handle, uint32_t handleType, VXLError *error,
                           const char *command, uint32_t commandLength, char *output,
                           uint32_t outputSize, uint32_t *outputLength);

/* ---- statements ---------------------------------------------------------
 * A statement handle (VXL_HTYPE_STMT) holds one prepared SQL text of a
 * session. VXLStmtPrepare2 gives one from the session's statement cache
 * (VXL_ATTR_STMT_CACHE_SIZE entries, keyed by the SQL text) and
 * VXLStmtRelease gives it back; a handle allocated with VXLHandleAlloc
 * stays empty until the database opens a cursor into it.
 *
 * Values reach a statement through binds (one per placeholder, by position
 * or by name) and leave a query through defines (one per column); both
 * name caller buffers of `maxArrayLength` elements that the library reads
 * on execute and writes on fetch:
 * - value: the elements, each valueSize bytes, of the external type
 *   (VXL_TYPE_... below);
 * - indicator: int16_t per element, -1 for null, 0 for a value (a fetched
 *   value that did not fit gives its full length here when it is below
 *   32768);
 * - actualLengths: bytes of each element (an in-value of variable-size
 *   types; set on fetch); none for fixed-size types;
 * - returnCodes: per element 0, or the code of the element's failure
 *   (1406 for a fetched value cut to the buffer, 1405 for a null without
 *   an indicator).
 * Placeholders are ":name" or ":1", ":2" ... ; a name is compared without
 * case unless it stands in double quotes. */

typedef struct VXLStmt VXLStmt;     /* statement */
typedef struct VXLBind VXLBind;     /* the bind of one placeholder, owned by its statement */
typedef struct VXLDefine VXLDefine; /* the define of one column, owned by its statement */

#define VXL_HTYPE_STMT            4
#define VXL_HTYPE_BIND            5
#define VXL_HTYPE_DEFINE          6
#define VXL_HTYPE_DESCRIBE        7    /* the type a column's parameter descriptor is read as */

/* Statement types (VXL_ATTR_STMT_TYPE), from the first keyword. */
#define VXL_STMT_UNKNOWN          0
#define VXL_STMT_SELECT           1    /* also WITH ... SELECT */
#define VXL_STMT_UPDATE           2
#define VXL_STMT_DELETE           3
#define VXL_STMT_INSERT           4
#define VXL_STMT_CREATE           5
#define VXL_STMT_DROP             6
#define VXL_STMT_ALTER            7
#define VXL_STMT_BEGIN            8
#define VXL_STMT_DECLARE          9
#define VXL_STMT_CALL             10
#define VXL_STMT_EXPLAIN          15
#define VXL_STMT_MERGE            16
#define VXL_STMT_ROLLBACK         17
#define VXL_STMT_COMMIT           21

/* External data types of binds and defines, and the type codes columns
 * describe with (VXL_ATTR_DATA_TYPE). */
#define VXL_TYPE_DB_NUMBER        2    /* column: NUMBER, INTEGER, FLOAT */
#define VXL_TYPE_INTEGER          3    /* signed integer of valueSize 1, 2, 4 or 8 bytes */
#define VXL_TYPE_LONG             8    /* column: LONG */
#define VXL_TYPE_FLOAT            21   /* float (4 bytes) */
#define VXL_TYPE_DOUBLE           22   /* double (8 bytes) */
#define VXL_TYPE_LONG_RAW         24   /* column: LONG RAW */
#define VXL_TYPE_UNSIGNED         68   /* unsigned integer of valueSize 1, 2, 4 or 8 bytes */
#define VXL_TYPE_DB_FLOAT         100  /* column: BINARY_FLOAT */
#define VXL_TYPE_DB_DOUBLE        101  /* column: BINARY_DOUBLE */
#define VXL_TYPE_ROWID_DESC       104  /* a VXLRowid * */
#define VXL_TYPE_OBJECT           108
#define VXL_TYPE_CLOB             112
#define VXL_TYPE_BLOB             113
#define VXL_TYPE_BFILE            114
#define VXL_TYPE_CURSOR           116  /* a VXLStmt * */
#define VXL_TYPE_JSON             119
#define VXL_TYPE_DATE_VALUE       156  /* a VXLDate */
#define VXL_TYPE_TIMESTAMP_TZ     188  /* a VXLDateTime * of VXL_DTYPE_TIMESTAMP_TZ */
#define VXL_TYPE_INTERVAL_YM      189  /* a VXLInterval * */
#define VXL_TYPE_INTERVAL_DS      190  /* a VXLInterval * */
#define VXL_TYPE_TIMESTAMP_LTZ    232  /* a VXLDateTime * of VXL_DTYPE_TIMESTAMP_LTZ */
#define VXL_TYPE_BOOLEAN          252  /* int32_t, nonzero is true */
/* VXL_TYPE_VARCHAR (text in the environment's character set, or the
 * national one with VXL_ATTR_CHARSET_FORM 2), VXL_TYPE_NUMBER (a
 * VXLNumber), VXL_TYPE_RAW (bytes), VXL_TYPE_CHAR (blank-padded text) and
 * VXL_TYPE_TIMESTAMP (a VXLDateTime *) are declared with sharding keys. */

/* Syntax of VXLStmtPrepare2. */
#define VXL_NTV_SYNTAX            1
/* Modes of VXLStmtPrepare2. */
#define VXL_PREP_DEFAULT          0x0
/* Modes of VXLStmtRelease. */
#define VXL_STRLS_DEFAULT         0x0
#define VXL_STRLS_DROP            0x10 /* remove the statement from the statement cache */

/* Modes of VXLStmtExecute (a bit set). */
#define VXL_EXEC_DEFAULT          0x0
#define VXL_EXEC_DESCRIBE_ONLY    0x10     /* a query is described, not run */
#define VXL_EXEC_COMMIT_ON_SUCCESS 0x20    /* commit when the statement succeeded */
#define VXL_EXEC_BATCH_ERRORS     0x80     /* iterations that fail are recorded; the others run */
#define VXL_EXEC_PARSE_ONLY       0x100    /* the text is checked, not run */
#define VXL_EXEC_ARRAY_DML_ROWCOUNTS 0x100000 /* rows changed by each iteration are kept */

/* Orientations of VXLStmtFetch2. */
#define VXL_FETCH_NEXT            0x2

/* Modes of binds and defines. */
#define VXL_BIND_DEFAULT          0x0
#define VXL_DATA_AT_EXEC          0x2  /* bind: values come from the callbacks of VXLBindDynamic */
#define VXL_DEFINE_DEFAULT        0x0
#define VXL_DYNAMIC_FETCH         0x2  /* define: buffers come from the callback of VXLDefineDynamic */

/* Pieces of a value passed through a callback. */
#define VXL_PIECE_ONE             0    /* the whole value */
#define VXL_PIECE_FIRST           1
#define VXL_PIECE_NEXT            2
#define VXL_PIECE_LAST            3

/* What a bind or define callback returns to go on; any other result ends
 * the execute or fetch with an error. */
#define VXL_CONTINUE              (-24200)

/* Statement attributes (VXL_HTYPE_STMT). */
#define VXL_ATTR_ROW_COUNT        9    /* uint32_t, read only: rows the last execute changed or fetched */
#define VXL_ATTR_PREFETCH_ROWS    11   /* uint32_t: rows an execute of a query reads ahead */
#define VXL_ATTR_PARAM_COUNT      18   /* uint32_t, read only: columns of a described query */
#define VXL_ATTR_ROWID            19   /* VXLRowid * (address of a descriptor), read only: last row changed */
#define VXL_ATTR_STMT_TYPE        24   /* uint16_t, read only: VXL_STMT_... */
#define VXL_ATTR_NUM_DML_ERRORS   73   /* uint32_t, read only: iterations that failed (batch errors) */
#define VXL_ATTR_DML_ROW_OFFSET   74   /* error (a batch error): uint32_t, read only: its iteration */
/* VXL_ATTR_PARSE_ERROR_OFFSET (129) of the statement: where its last failure was blamed. */
#define VXL_ATTR_STATEMENT        144  /* text, read only: the SQL text */
#define VXL_ATTR_BIND_COUNT       190  /* uint32_t, read only: placeholders of the text */
#define VXL_ATTR_ROWS_FETCHED     197  /* uint32_t, read only: rows the last fetch gave */
#define VXL_ATTR_STMT_IS_RETURNING 218 /* uint8_t, read only: the text has RETURNING ... INTO */
#define VXL_ATTR_UB8_ROW_COUNT    457  /* uint64_t, read only: as VXL_ATTR_ROW_COUNT */
#define VXL_ATTR_DML_ROW_COUNT_ARRAY 469 /* uint64_t *, read only, with its entries in *valueLength:
                                            rows each iteration changed (VXL_EXEC_ARRAY_DML_ROWCOUNTS) */

/* Bind and define attributes (VXL_HTYPE_BIND, VXL_HTYPE_DEFINE). */
#define VXL_ATTR_CHARSET_FORM     32   /* uint8_t: 1 the database character set, 2 the national one;
                                          also of a column's descriptor */
#define VXL_ATTR_MAXDATA_SIZE     33   /* bind: uint32_t, most bytes a value takes in the database */
#define VXL_ATTR_ROWS_RETURNED    42   /* bind: uint32_t, read only in the out callback: rows RETURNING gave */
#define VXL_ATTR_LOBPREFETCH_LENGTH 440 /* define: uint8_t, LOB lengths come with the rows */

/* Attributes of a column's parameter descriptor (VXLParamGet on a
 * statement), read with type VXL_HTYPE_DESCRIBE or VXL_DTYPE_PARAM. */
#define VXL_ATTR_DATA_SIZE        1    /* uint16_t: most bytes of a value */
#define VXL_ATTR_DATA_TYPE        2    /* uint16_t: VXL_TYPE_... */
#define VXL_ATTR_NAME             4    /* text: the column's name */
#define VXL_ATTR_PRECISION        5    /* int16_t */
#define VXL_ATTR_SCALE            6    /* int8_t; of timestamps and intervals the fractional-second digits */
#define VXL_ATTR_IS_NULL          7    /* uint8_t: the column can hold nulls */
#define VXL_ATTR_TYPE_NAME        8    /* text: of an object column (VXL_TYPE_OBJECT), its type's name */
#define VXL_ATTR_SCHEMA_NAME      9    /* text: of an object column, its type's schema */
#define VXL_ATTR_TYPECODE         216  /* uint16_t: the type code of an object attribute */
#define VXL_ATTR_CHAR_SIZE        286  /* uint16_t: most characters of a value */

/* Prepares SQL text (sqlLength bytes, in the environment's character set)
 * on the service context's session into *stmt. A statement of the cache
 * with the same text is handed out again when none holds it; a statement
 * is only parsed when it first executes. key is none (keyLength 0),
 * syntax VXL_NTV_SYNTAX, mode VXL_PREP_DEFAULT. */
VXL_API int VXLStmtPrepare2(VXLSvcCtx *svc, VXLStmt **stmt, VXLError *error, const char *sql,
                            uint32_t sqlLength, const char *key, uint32_t keyLength,
                            uint32_t syntax, uint32_t mode);

/* Gives a prepared statement back: it returns to the session's statement
 * cache, or ends with VXL_STRLS_DROP or when the session keeps no cache.
 * key is none. */
VXL_API int VXLStmtRelease(VXLStmt *stmt, VXLError *error, const char *key, uint32_t keyLength,
                           uint32_t mode);

/* Runs a statement `iterations` times with the bound elements rowOffset
 * onwards (a query: 0 iterations describes and opens it; more also
 * fetches that many rows into the defines). snapIn and snapOut are none. */
VXL_API int VXLStmtExecute(VXLSvcCtx *svc, VXLStmt *stmt, VXLError *error, uint32_t iterations,
                           uint32_t rowOffset, const void *snapIn, void *snapOut, uint32_t mode);

/* Fetches up to `rows` rows of an executed query into its defines
 * (orientation VXL_FETCH_NEXT, fetchOffset 0, mode 0). VXL_NO_DATA when
 * the query ended; the rows it still gave are in VXL_ATTR_ROWS_FETCHED. */
VXL_API int VXLStmtFetch2(VXLStmt *stmt, VXLError *error, uint32_t rows, uint16_t orientation,
                          int32_t fetchOffset, uint32_t mode);

/* The placeholders of the text from the startPosition'th on (1 based), up
 * to `size` of them: names and lengths without the colon, indicator names
 * (none) and lengths (0), duplicate flags (1 for a name seen before) and
 * bind handles (none until bound). *found is their number, negative when
 * more follow; VXL_NO_DATA when none is left from startPosition. */
VXL_API int VXLStmtGetBindInfo(VXLStmt *stmt, VXLError *error, uint32_t size,
                               uint32_t startPosition, int32_t *found, char *names[],
                               uint8_t nameLengths[], char *indicatorNames[],
                               uint8_t indicatorNameLengths[], uint8_t duplicates[],
                               VXLBind *binds[]);

/* The next implicit result a procedural block returned: a statement
 * handle in *result (resultType VXL_RESULT_TYPE_SELECT), owned by the
 * statement; VXL_NO_DATA when there is none. mode is 0. */
#define VXL_RESULT_TYPE_SELECT    1
VXL_API int VXLStmtGetNextResult(VXLStmt *stmt, VXLError *error, void **result,
                                 uint32_t *resultType, uint32_t mode);

/* Binds a placeholder by its position (1 based: the distinct names in
 * order of first appearance) or its name (":name", with or without the
 * colon), every appearance of it, to caller buffers (see
 * above); *bind receives the bind, which a later bind of the same
 * placeholder reuses. maxArrayLength and currentArrayLength are 0 and none
 * unless the placeholder takes an array (a collection of a procedural
 * block). The forms with 2 take 64-bit sizes and 32-bit lengths. */
VXL_API int VXLBindByPos(VXLStmt *stmt, VXLBind **bind, VXLError *error, uint32_t position,
                         void *value, int32_t valueSize, uint16_t dataType, void *indicator,
                         uint16_t *actualLengths, uint16_t *returnCodes, uint32_t maxArrayLength,
                         uint32_t *currentArrayLength, uint32_t mode);
VXL_API int VXLBindByPos2(VXLStmt *stmt, VXLBind **bind, VXLError *error, uint32_t position,
                          void *value, int64_t valueSize, uint16_t dataType, void *indicator,
                          uint32_t *actualLengths, uint16_t *returnCodes, uint32_t maxArrayLength,
                          uint32_t *currentArrayLength, uint32_t mode);
VXL_API int VXLBindByName(VXLStmt *stmt, VXLBind **bind, VXLError *error, const char *name,
                          int32_t nameLength, void *value, int32_t valueSize, uint16_t dataType,
                          void *indicator, uint16_t *actualLengths, uint16_t *returnCodes,
                          uint32_t maxArrayLength, uint32_t *currentArrayLength, uint32_t mode);
VXL_API int VXLBindByName2(VXLStmt *stmt, VXLBind **bind, VXLError *error, const char *name,
                           int32_t nameLength, void *value, int64_t valueSize, uint16_t dataType,
                           void *indicator, uint32_t *actualLengths, uint16_t *returnCodes,
                           uint32_t maxArrayLength, uint32_t *currentArrayLength, uint32_t mode);

/* Callbacks of a bind with VXL_DATA_AT_EXEC. `iteration` is the execute's
 * iteration, `index` the element (for RETURNING: the returned row). The in
 * callback hands out the value of an iteration: its buffer, length,
 * indicator and piece (VXL_PIECE_ONE for the whole value; FIRST and NEXT
 * are asked for again until LAST). The out callback hands out where a
 * value goes: a buffer, the address of its length (holding the buffer's
 * size, receiving the bytes written), an indicator, a return code; *piece
 * says which piece comes: VXL_PIECE_ONE for the first piece of a value,
 * VXL_PIECE_NEXT for the rest of a text or bytes value that did not fit
 * (given no return code to report a cut in). Both answer VXL_CONTINUE. */
typedef int32_t (*VXLBindInCallback)(void *context, VXLBind *bind, uint32_t iteration,
                                     uint32_t index, void **buffer, uint32_t *length,
                                     uint8_t *piece, void **indicator);
typedef int32_t (*VXLBindOutCallback)(void *context, VXLBind *bind, uint32_t iteration,
                                      uint32_t index, void **buffer, uint32_t **length,
                                      uint8_t *piece, void **indicator, uint16_t **returnCode);
VXL_API int VXLBindDynamic(VXLBind *bind, VXLError *error, void *inContext,
                           VXLBindInCallback inCallback, void *outContext,
                           VXLBindOutCallback outCallback);

/* Defines a column (position 1 based) of a query into caller buffers (see
 * above) with elements of valueSize bytes; *define receives the define,
 * which a later define of the same column reuses. The form with 2 takes a
 * 64-bit size and 32-bit lengths. */
VXL_API int VXLDefineByPos(VXLStmt *stmt, VXLDefine **define, VXLError *error, uint32_t position,
                           void *value, int32_t valueSize, uint16_t dataType, void *indicator,
                           uint16_t *actualLengths, uint16_t *returnCodes, uint32_t mode);
VXL_API int VXLDefineByPos2(VXLStmt *stmt, VXLDefine **define, VXLError *error, uint32_t position,
                            void *value, int64_t valueSize, uint16_t dataType, void *indicator,
                            uint32_t *actualLengths, uint16_t *returnCodes, uint32_t mode);

/* Callback of a define with VXL_DYNAMIC_FETCH: hands out where the next
 * piece of row `iteration` goes, as the out callback of a bind does. */
typedef int32_t (*VXLDefineCallback)(void *context, VXLDefine *define, uint32_t iteration,
                                     void **buffer, uint32_t **length, uint8_t *piece,
                                     void **indicator, uint16_t **returnCode);
VXL_API int VXLDefineDynamic(VXLDefine *define, VXLError *error, void *context,
                             VXLDefineCallback callback);

/* VXLParamGet(stmt, VXL_HTYPE_STMT, error, &param, position) gives the
 * descriptor of a described query's column (position 1 based; free it
 * with VXLDescriptorFree(param, VXL_DTYPE_PARAM)). VXLParamGet(error,
 * VXL_HTYPE_ERROR, error2, &batchError, index) gives batch error `index`
 * (0 based) of the last execute with VXL_EXEC_BATCH_ERRORS that reported
 * on `error`: an error handle owned by `error`, read with VXLErrorGet and
 * VXL_ATTR_DML_ROW_OFFSET (its iteration). */

/* ---- end of statements ------------------------------------------------- */

/* ---- numbers, dates, intervals and rowids ------------------------------ */
/* (maintained together with the value types: vxlNumber*, vxlDateTime*,
 * vxlInterval*, vxlRowid*) */

/* A number in the database's 22-byte format: a length byte counting the
 * bytes that follow, an exponent byte and up to 20 base-100 mantissa bytes
 * (a negative number shorter than 20 mantissa bytes ends with byte 102).
 * Magnitudes from 1e-130 to below 1e126 with up to 40 significant digits
 * (39 when an odd number of digits precedes the decimal point, or an odd
 * number of zeros follows it before the first digit). */
#define VXL_NUMBER_SIZE           22
typedef struct VXLNumber {
    uint8_t bytes[VXL_NUMBER_SIZE];
} VXLNumber;

/* Sign flags of VXLNumberFromInt and VXLNumberToInt. */
#define VXL_NUMBER_UNSIGNED       0
#define VXL_NUMBER_SIGNED         2

/* Descriptor types. */
#define VXL_DTYPE_ROWID           54
#define VXL_DTYPE_INTERVAL_YM     62   /* interval year to month */
#define VXL_DTYPE_INTERVAL_DS     63   /* interval day to second */
#define VXL_DTYPE_TIMESTAMP       68   /* timestamp without time zone */
#define VXL_DTYPE_TIMESTAMP_TZ    69   /* timestamp with time zone */
#define VXL_DTYPE_TIMESTAMP_LTZ   70   /* timestamp with local time zone */

/* A DATE value as it lies in a buffer: no fractional seconds, no time
 * zone; 7 significant bytes in 8. */
typedef struct VXLDate {
    int16_t year;
    uint8_t month, day, hour, minute, second;
} VXLDate;

typedef struct VXLDateTime VXLDateTime; /* any of the three timestamp types */
typedef struct VXLInterval VXLInterval; /* either interval type */
typedef struct VXLRowid VXLRowid;

/* Integers of valueLength 1, 2, 4 or 8 bytes, signed or unsigned, become
 * numbers exactly. Converting back truncates a fraction toward zero; a
 * value outside the integer's range is an error. */
VXL_API int VXLNumberFromInt(VXLError *error, const void *value, uint32_t valueLength,
                             uint32_t signFlag, VXLNumber *number);
VXL_API int VXLNumberToInt(VXLError *error, const VXLNumber *number, uint32_t resultLength,
                           uint32_t signFlag, void *result);

/* Reals of 4 (float) or 8 (double) bytes. A real becomes the number with
 * the fewest digits that converts back to the same real (0.1 stays 0.1);
 * NaN, infinities and magnitudes from 1e126 are errors, magnitudes below
 * 1e-130 round to 0 or 1e-130. A number becomes the nearest real. */
VXL_API int VXLNumberFromReal(VXLError *error, const void *value, uint32_t valueLength,
                              VXLNumber *number);
VXL_API int VXLNumberToReal(VXLError *error, const VXLNumber *number, uint32_t resultLength,
                            void *result);

/* Date-time values (proleptic Gregorian calendar, years -4712 to 9999, year
 * 0 being 1 BC; fractional seconds in nanoseconds). handle is the
 * environment; a value with local time zone is shown in its local time
 * zone. A timestamp without time zone ignores a time-zone text (which must
 * still be valid); a timestamp with time zone keeps the offset it was
 * given, or the local one when timeZoneLength is 0. Time-zone texts are
 * offsets "+hh:mm" or "-hh:mm" up to 15:59. */
VXL_API int VXLDateTimeConstruct(void *handle, VXLError *error, VXLDateTime *datetime,
                                 int16_t year, uint8_t month, uint8_t day, uint8_t hour,
                                 uint8_t minute, uint8_t second, uint32_t fsecond,
                                 const char *timeZone, size_t timeZoneLength);
VXL_API int VXLDateTimeGetDate(void *handle, VXLError *error, const VXLDateTime *datetime,
                               int16_t *year, uint8_t *month, uint8_t *day);
VXL_API int VXLDateTimeGetTime(void *handle, VXLError *error, const VXLDateTime *datetime,
                               uint8_t *hour, uint8_t *minute, uint8_t *second,
                               uint32_t *fsecond);
/* The offset from UTC of a value with (local) time zone; both parts carry
 * its sign (-05:30 is -5 and -30). */
VXL_API int VXLDateTimeGetTimeZoneOffset(void *handle, VXLError *error,
                                         const VXLDateTime *datetime, int8_t *hour,
                                         int8_t *minute);
/* result (day to second) = minuend - subtrahend: two timestamps without time
 * zone, or two instants (with time zone or local time zone). */
VXL_API int VXLDateTimeSubtract(void *handle, VXLError *error, const VXLDateTime *minuend,
                                const VXLDateTime *subtrahend, VXLInterval *result);
/* result = datetime + interval, of the same type as datetime (result may be
 * datetime). Adding months to a day the target month lacks is an error. */
VXL_API int VXLDateTimeIntervalAdd(void *handle, VXLError *error, const VXLDateTime *datetime,
                                   const VXLInterval *interval, VXLDateTime *result);

/* Interval components. Setting accepts components of any sign and size and
 * normalises them (1 day -1 hour is 23 hours); reading gives components
 * that all carry the interval's sign, hours below 24, minutes and seconds
 * below 60. Up to 999999999 days or years either way. */
VXL_API int VXLIntervalGetDaySecond(VXLError *error, const VXLInterval *interval, int32_t *days,
                                    int32_t *hours, int32_t *minutes, int32_t *seconds,
                                    int32_t *fseconds);
VXL_API int VXLIntervalSetDaySecond(VXLError *error, VXLInterval *interval, int32_t days,
                                    int32_t hours, int32_t minutes, int32_t seconds,
                                    int32_t fseconds);
VXL_API int VXLIntervalGetYearMonth(VXLError *error, const VXLInterval *interval,
                                    int32_t *years, int32_t *months);
VXL_API int VXLIntervalSetYearMonth(VXLError *error, VXLInterval *interval, int32_t years,
                                    int32_t months);

/* Allocates count descriptors of a timestamp or interval type under an
 * environment into descriptors[0 .. count-1]; they are freed together by
 * VXLArrayDescriptorFree with the same array, or with the environment.
 * Failures are recorded on the environment. */
VXL_API int VXLArrayDescriptorAlloc(void *parent, void **descriptors, uint32_t type,
                                    uint32_t count);
VXL_API int VXLArrayDescriptorFree(void **descriptors, uint32_t type);

/* The text of a rowid (VXL_ROWID_TEXT_LENGTH characters, no terminator).
 * *bufferLength gives the buffer's size and receives the text's length; a
 * size of 0 only asks for the length. A smaller buffer is an error that
 * still reports the length needed. */
#define VXL_ROWID_TEXT_LENGTH     18
VXL_API int VXLRowidToChar(const VXLRowid *rowid, char *buffer, uint16_t *bufferLength,
                           VXLError *error);

/* ---- end of numbers, dates, intervals and rowids ----------------------- */

/* ---- LOBs ----------------------------------------------------------------
 * A LOB locator (descriptor VXL_DTYPE_LOB) stands for one CLOB, NCLOB, BLOB
 * or BFILE value: a temporary LOB, a value fetched from a row (defined with
 * VXL_TYPE_CLOB, VXL_TYPE_BLOB or VXL_TYPE_BFILE, the element being the
 * address of an allocated locator), or a BFILE (bfilename('DIR', 'name') in
 * SQL, or a BFILE column). A locator bound with these types binds its
 * value. Offsets are 1 based; amounts and lengths count characters for
 * CLOB and NCLOB, bytes for BLOB and BFILE. A locator that holds no value
 * makes VXLLobTrim2 return VXL_INVALID_HANDLE, and the other calls fail
 * with ZKV-22275. A LOB fetched from a row is read only through its
 * locator (ZKV-21870): its row changes through an UPDATE that binds a
 * temporary LOB, text or bytes. BFILEs are read only and must be open
 * (VXLLobOpen) to be read. */
#define VXL_DTYPE_LOB             50
typedef struct VXLLobLocator VXLLobLocator;

#define VXL_TEMP_BLOB             1    /* lobType of VXLLobCreateTemporary */
#define VXL_TEMP_CLOB             2    /* CLOB, or NCLOB with csfrm 2 */
#define VXL_DURATION_SESSION      10
#define VXL_LOB_READONLY          1    /* modes of VXLLobOpen */
#define VXL_LOB_READWRITE         2
#define VXL_ONE_PIECE             0    /* the only piece mode of read and write */
#define VXL_LOB_CHUNK_SIZE        32768

/* Makes the locator a new, empty temporary LOB of the session. csid is
 * ignored (0), csfrm 1 (CLOB) or 2 (NCLOB) for VXL_TEMP_CLOB; cache is
 * ignored; duration VXL_DURATION_SESSION. */
VXL_API int VXLLobCreateTemporary(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                                  uint16_t csid, uint8_t csfrm, uint8_t lobType, int cache,
                                  uint16_t duration);
/* Frees a temporary LOB's value; the locator then holds no value. */
VXL_API int VXLLobFreeTemporary(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator);
VXL_API int VXLLobIsTemporary(VXLEnv *env, VXLError *error, VXLLobLocator *locator,
                              int *isTemporary);
/* Reads from offset, in one piece (piece VXL_ONE_PIECE, no context or
 * callback). A character LOB reads *charAmount characters (0: as many as
 * fit) converted to the character set csid (0: the environment's, or its
 * national one for csfrm 2), whole characters only, as many as fit
 * bufferLength; other LOBs read *byteAmount bytes (0: bufferLength). On
 * return *byteAmount holds the bytes written into buffer and *charAmount
 * the characters (for a BLOB the bytes). Reading from past the end reads
 * nothing. */
VXL_API int VXLLobRead2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                        uint64_t *byteAmount, uint64_t *charAmount, uint64_t offset,
                        void *buffer, uint64_t bufferLength, uint8_t piece, void *context,
                        void *callback, uint16_t csid, uint8_t csfrm);
/* Writes *byteAmount bytes of buffer (0: bufferLength; text in csid as for
 * reading) at offset, replacing what stood there and growing the LOB; a
 * gap before offset is filled with spaces (character LOBs) or zero bytes.
 * On return *byteAmount and *charAmount hold what was written. */
VXL_API int VXLLobWrite2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                         uint64_t *byteAmount, uint64_t *charAmount, uint64_t offset,
                         const void *buffer, uint64_t bufferLength, uint8_t piece,
                         void *context, void *callback, uint16_t csid, uint8_t csfrm);
/* Cuts the LOB to newLength (ZKV-22926 when it is shorter). */
VXL_API int VXLLobTrim2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                        uint64_t newLength);
VXL_API int VXLLobGetLength2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                             uint64_t *length);
VXL_API int VXLLobGetChunkSize(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                               uint32_t *chunkSize);
/* Makes *target (an allocated locator) stand for what source does; a
 * temporary LOB is copied into a temporary LOB of its own. */
VXL_API int VXLLobLocatorAssign(VXLSvcCtx *svc, VXLError *error, const VXLLobLocator *source,
                                VXLLobLocator **target);
VXL_API int VXLLobIsOpen(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, int *isOpen);
/* Opens a LOB (a BFILE only VXL_LOB_READONLY); ZKV-22293 when it is open. */
VXL_API int VXLLobOpen(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, uint8_t mode);
/* Closes an open LOB; ZKV-22289 when it is not open. */
VXL_API int VXLLobClose(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator);

/* ---- end of LOBs ---------------------------------------------------------- */

/* ---- object types and instances -----------------------------------------
 * Object types (CREATE TYPE ... AS OBJECT) and collection types (VARRAY,
 * nested TABLE, and the sparse INDEX BY form of docs/vxl.md) live in the
 * database's catalog, in their owner's schema. The environment must be
 * created with VXL_MODE_OBJECT.
 *
 * A type is reached through a type descriptor (VXLType), got pinned from a
 * type reference (VXLTypeRef, attribute VXL_ATTR_REF_TDO of a parameter
 * descriptor) with VXLObjectPin, or by name with VXLTypeByName; it stays
 * valid until unpinned or until its environment ends. A describe handle
 * (VXL_HTYPE_DESCRIBE, allocated) describes a type by name or by its
 * descriptor with VXLDescribeAny; its attribute VXL_ATTR_PARAM gives the
 * type's parameter descriptor, whose attributes tell the type code, the
 * attributes or the element.
 *
 * Instances are allocated by the library (VXLObjectNew, or a fetch) and
 * freed with VXLObjectFree. Each has an indicator structure: an int16_t
 * array whose entry 0 is the instance's own null (-1 null, 0 a value)
 * followed, for object types, by one entry per attribute in declaration
 * order; a collection's structure has only entry 0. Values inside an
 * instance, as attribute values and collection elements, by the attribute's
 * or element's type code:
 *   VXL_TYPECODE_VARCHAR2, _CHAR (national: form 2)    VXLString *
 *   VXL_TYPECODE_RAW                                   VXLRaw *
 *   VXL_TYPECODE_NUMBER (also INTEGER, FLOAT)          VXLNumber
 *   VXL_TYPECODE_BFLOAT / _BDOUBLE                     float / double
 *   VXL_TYPECODE_BINARY_INTEGER                        int32_t
 *   VXL_TYPECODE_BOOLEAN                               int32_t, nonzero true
 *   VXL_TYPECODE_DATE                                  VXLDate
 *   VXL_TYPECODE_TIMESTAMP, _TIMESTAMP_TZ, _TIMESTAMP_LTZ  VXLDateTime *
 *   VXL_TYPECODE_CLOB, _BLOB, _BFILE                   VXLLobLocator *
 *   VXL_TYPECODE_OBJECT                                the instance
 *   VXL_TYPECODE_NAMEDCOLLECTION                       a pointer to the instance
 * A value is handed out as its address; the get calls give the address of
 * the value inside the instance (valid while the instance lives and the
 * value is not replaced), the set calls copy the value at the address given
 * into the instance (for strings, raws, timestamps, LOBs and instances: what
 * they hold, never the caller's holder itself). */

typedef struct VXLType VXLType;         /* a pinned type descriptor */
typedef struct VXLTypeRef VXLTypeRef;   /* a reference to a type, owned by its parameter */
typedef struct VXLDescribe VXLDescribe; /* a describe handle (VXL_HTYPE_DESCRIBE) */
typedef struct VXLString VXLString;     /* text held by an instance */
typedef struct VXLRaw VXLRaw;           /* bytes held by an instance */

/* Type codes (VXL_ATTR_TYPECODE of a type, an attribute or an element). */
#define VXL_TYPECODE_VARCHAR2     9
#define VXL_TYPECODE_NUMBER       2
#define VXL_TYPECODE_INTEGER      3    /* NUMBER(38) declared as INTEGER */
#define VXL_TYPECODE_FLOAT        4
#define VXL_TYPECODE_DATE         12
#define VXL_TYPECODE_RAW          95
#define VXL_TYPECODE_CHAR         96
#define VXL_TYPECODE_BFLOAT       100
#define VXL_TYPECODE_BDOUBLE      101
#define VXL_TYPECODE_OBJECT       108
#define VXL_TYPECODE_CLOB         112
#define VXL_TYPECODE_BLOB         113
#define VXL_TYPECODE_BFILE        114
#define VXL_TYPECODE_NAMEDCOLLECTION 122
#define VXL_TYPECODE_TIMESTAMP    187
#define VXL_TYPECODE_TIMESTAMP_TZ 188
#define VXL_TYPECODE_TIMESTAMP_LTZ 232
#define VXL_TYPECODE_BOOLEAN      252
#define VXL_TYPECODE_BINARY_INTEGER 265
#define VXL_TYPECODE_PLS_INTEGER  266  /* read as VXL_TYPECODE_BINARY_INTEGER values */
/* NVARCHAR2, NCHAR and NCLOB are VARCHAR2, CHAR and CLOB with
 * VXL_ATTR_CHARSET_FORM 2. */
/* Collection kinds (VXL_ATTR_COLLECTION_TYPECODE). */
#define VXL_TYPECODE_VARRAY       247
#define VXL_TYPECODE_TABLE        248  /* nested table */
#define VXL_TYPECODE_ITABLE       249  /* sparse, integer-indexed (INDEX BY) */

/* Attributes of the describe handle and of parameter descriptors of types,
 * their attributes and elements (read with VXL_HTYPE_DESCRIBE or
 * VXL_DTYPE_PARAM). VXL_ATTR_DATA_SIZE, VXL_ATTR_DATA_TYPE,
 * VXL_ATTR_PRECISION, VXL_ATTR_SCALE, VXL_ATTR_CHARSET_FORM and
 * VXL_ATTR_CHAR_SIZE read as they do for columns; VXL_ATTR_NAME is the
 * type's or attribute's name, VXL_ATTR_SCHEMA_NAME the schema of the type
 * (of an attribute or element of an object or collection type: of that
 * type, whose name is VXL_ATTR_TYPE_NAME). */
#define VXL_ATTR_REF_TDO          110  /* param: VXLTypeRef *, read only: of an object or collection
                                          type, its attribute or element type */
#define VXL_ATTR_PARAM            124  /* describe: VXLParam *, read only: the described type */
/* VXL_ATTR_TYPECODE (216), param: uint16_t, read only. */
#define VXL_ATTR_COLLECTION_TYPECODE 217 /* param (collection type): uint16_t, VXL_TYPECODE_VARRAY ... */
#define VXL_ATTR_COLLECTION_ELEMENT 227 /* param (collection type): VXLParam *, the element */
#define VXL_ATTR_NUM_TYPE_ATTRS   228  /* param (type): uint16_t, attributes of an object type, 0 else */
#define VXL_ATTR_LIST_TYPE_ATTRS  229  /* param (type): VXLParam *, the list of attributes; entry
                                          1 .. n with VXLParamGet(list, VXL_DTYPE_PARAM, ...) */
#define VXL_ATTR_NUM_ELEMS        234  /* param (VARRAY type): uint32_t, most elements */

/* Forms and kinds of VXLDescribeAny. */
#define VXL_OTYPE_NAME            1    /* object: a type name "NAME" or "SCHEMA.NAME", in the
                                          current schema when unqualified */
#define VXL_OTYPE_PTR             3    /* object: a VXLType * (objectLength 0) */
#define VXL_PTYPE_UNKNOWN         0
#define VXL_PTYPE_TYPE            6
#define VXL_DEFAULT_INFO_LEVEL    0

/* Describes a type (objectType VXL_PTYPE_TYPE or VXL_PTYPE_UNKNOWN) into a
 * describe handle; what it gives stays valid until the handle is freed or
 * describes again. A name the session cannot reach is ZKV-04043. */
VXL_API int VXLDescribeAny(VXLSvcCtx *svc, VXLError *error, void *object, uint32_t objectLength,
                           uint8_t objectForm, uint8_t infoLevel, uint8_t objectType,
                           VXLDescribe *describe);

/* Pin options, durations and lock options of VXLObjectPin and VXLTypeByName. */
#define VXL_PIN_LATEST            3
#define VXL_DURATION_SESSION_PIN  10   /* the same value as VXL_DURATION_SESSION */
#define VXL_LOCK_NONE             1
#define VXL_TYPEGET_HEADER        0
#define VXL_TYPEGET_ALL           1

/* Pins the type a reference names; *type stays valid until VXLObjectUnpin
 * or the end of the environment (pinning twice gives the same descriptor,
 * counted). */
VXL_API int VXLObjectPin(VXLEnv *env, VXLError *error, VXLTypeRef *ref, void *corhdl,
                         uint32_t pinOption, uint16_t duration, uint32_t lockOption,
                         VXLType **type);
VXL_API int VXLObjectUnpin(VXLEnv *env, VXLError *error, VXLType *type);

/* The pinned descriptor of a type by schema (none: the current schema) and
 * name; versionName is none. "SYS"."RAW" is the built-in type of raw
 * message payloads. ZKV-04043 for a type the session cannot reach. */
VXL_API int VXLTypeByName(VXLEnv *env, VXLError *error, VXLSvcCtx *svc, const char *schema,
                          uint32_t schemaLength, const char *name, uint32_t nameLength,
                          const char *versionName, uint32_t versionNameLength,
                          uint16_t pinDuration, uint32_t getOption, VXLType **type);

/* Creates an instance of a type (typeCode VXL_TYPECODE_OBJECT or
 * VXL_TYPECODE_NAMEDCOLLECTION, as the type's own), table none, duration
 * VXL_DURATION_SESSION, value 1: an object with every attribute null and
 * its own indicator 0, or an empty collection. */
VXL_API int VXLObjectNew(VXLEnv *env, VXLError *error, VXLSvcCtx *svc, uint16_t typeCode,
                         VXLType *type, void *table, uint16_t duration, int value,
                         void **instance);
/* Frees an instance and everything it holds (flags 0); also frees an
 * indicator structure that a fetch or out bind delivered apart from its
 * collection. Freeing what the library does not know is ZKV-21602. */
VXL_API int VXLObjectFree(VXLEnv *env, VXLError *error, void *instance, uint16_t flags);
/* The instance's indicator structure (owned by the instance). */
VXL_API int VXLObjectGetInd(VXLEnv *env, VXLError *error, void *instance, void **indicator);
/* Copies source (and its indicator structure) into target, an instance of
 * the same type: a deep copy that shares nothing with source. duration is
 * VXL_DURATION_SESSION, option 0. */
VXL_API int VXLObjectCopy(VXLEnv *env, VXLError *error, VXLSvcCtx *svc, void *source,
                          void *sourceIndicator, void *target, void *targetIndicator,
                          VXLType *type, uint16_t duration, uint8_t option);

/* Reads an attribute of an object by name (names[0], one name; indexes
 * none): *attrNullStatus is the attribute's null (-1 or 0),
 * *attrNullStruct for an object or collection attribute the indicator
 * structure of its value (else none), *attrValue the address of the value
 * (see above), *attrType the attribute's type descriptor for object and
 * collection attributes (may be none). An unknown name is ZKV-22305. */
VXL_API int VXLObjectGetAttr(VXLEnv *env, VXLError *error, void *instance, void *nullStruct,
                             VXLType *type, const char **names, const uint32_t *nameLengths,
                             uint32_t nameCount, const uint32_t *indexes, uint32_t indexCount,
                             int16_t *attrNullStatus, void **attrNullStruct, void **attrValue,
                             VXLType **attrType);
/* Sets an attribute by name: attrNullStatus -1 makes it null (attrValue
 * none), else the value at attrValue is copied in; for an object attribute
 * attrNullStruct is the value's indicator structure. */
VXL_API int VXLObjectSetAttr(VXLEnv *env, VXLError *error, void *instance, void *nullStruct,
                             VXLType *type, const char **names, const uint32_t *nameLengths,
                             uint32_t nameCount, const uint32_t *indexes, uint32_t indexCount,
                             int16_t attrNullStatus, const void *attrNullStruct,
                             const void *attrValue);

/* Collections (every kind). Indexes of VARRAY and nested TABLE elements run
 * from 0; a sparse collection keeps the indexes it was given (any int32_t).
 * A VARRAY holds at most its limit (ZKV-22165 past it). */
VXL_API int VXLCollSize(VXLEnv *env, VXLError *error, const void *collection, int32_t *size);
VXL_API int VXLCollMax(VXLEnv *env, const void *collection);
/* *exists says whether the element is there; *element is the address of
 * its value (see above) and *elementIndicator of its null (an int16_t, or
 * for object elements the element's indicator structure). */
VXL_API int VXLCollGetElem(VXLEnv *env, VXLError *error, const void *collection, int32_t index,
                           int *exists, void **element, void **elementIndicator);
/* Stores a copy of the value at element at index (an existing index, or
 * the next one past the end; a sparse collection any index);
 * elementIndicator is an int16_t (-1 null) or an object's indicator
 * structure. An index outside is ZKV-22165. */
VXL_API int VXLCollAssignElem(VXLEnv *env, VXLError *error, int32_t index, const void *element,
                              const void *elementIndicator, void *collection);
VXL_API int VXLCollAppend(VXLEnv *env, VXLError *error, const void *element,
                          const void *elementIndicator, void *collection);
/* Removes trimAmount elements from the end (ZKV-22167 for more than there are). */
VXL_API int VXLCollTrim(VXLEnv *env, VXLError *error, int32_t trimAmount, void *collection);

/* Nested tables and sparse collections: deleting leaves a hole; walking
 * gives the indexes that exist in order. VXLTableNext and VXLTablePrev set
 * *exists to 0 past the end; VXLTableFirst and VXLTableLast of an empty
 * collection are ZKV-22166. Deleting a VARRAY element is ZKV-22160. */
VXL_API int VXLTableSize(VXLEnv *env, VXLError *error, const void *table, int32_t *size);
VXL_API int VXLTableDelete(VXLEnv *env, VXLError *error, int32_t index, void *table);
VXL_API int VXLTableExists(VXLEnv *env, VXLError *error, const void *table, int32_t index,
                           int *exists);
VXL_API int VXLTableFirst(VXLEnv *env, VXLError *error, const void *table, int32_t *index);
VXL_API int VXLTableLast(VXLEnv *env, VXLError *error, const void *table, int32_t *index);
VXL_API int VXLTableNext(VXLEnv *env, VXLError *error, int32_t index, const void *table,
                         int32_t *nextIndex, int *exists);
VXL_API int VXLTablePrev(VXLEnv *env, VXLError *error, int32_t index, const void *table,
                         int32_t *prevIndex, int *exists);

/* Text and bytes held by instances. *holder none makes a new holder (freed
 * with the instance it is stored in, or by resizing it to 0). */
VXL_API int VXLStringAssignText(VXLEnv *env, VXLError *error, const char *text,
                                uint32_t textLength, VXLString **holder);
VXL_API char *VXLStringPtr(VXLEnv *env, const VXLString *holder);
VXL_API uint32_t VXLStringSize(VXLEnv *env, const VXLString *holder);
VXL_API int VXLStringResize(VXLEnv *env, VXLError *error, uint32_t newSize, VXLString **holder);
VXL_API int VXLRawAssignBytes(VXLEnv *env, VXLError *error, const uint8_t *bytes,
                              uint32_t length, VXLRaw **holder);
VXL_API uint8_t *VXLRawPtr(VXLEnv *env, const VXLRaw *holder);
VXL_API uint32_t VXLRawSize(VXLEnv *env, const VXLRaw *holder);
VXL_API int VXLRawResize(VXLEnv *env, VXLError *error, uint32_t newSize, VXLRaw **holder);

/* Binds and defines of object and collection values (dataType
 * VXL_TYPE_OBJECT, elements of sizeof(void *)): instances[i] is element
 * i's instance and indicators[i] its indicator structure. Binding reads
 * them; an out bind or a fetch writes into an instance given, or, where
 * instances[i] is none, stores a new instance there (and its indicator
 * structure, a separate allocation for collections) which the caller then
 * owns. instanceSizes and indicatorSizes are none. */
VXL_API int VXLBindObject(VXLBind *bind, VXLError *error, const VXLType *type, void **instances,
                          uint32_t *instanceSizes, void **indicators, uint32_t *indicatorSizes);
VXL_API int VXLDefineObject(VXLDefine *define, VXLError *error, const VXLType *type,
                            void **instances, uint32_t *instanceSizes, void **indicators,
                            uint32_t *indicatorSizes);

/* ---- end of object types and instances ------------------------------------ */

/* ---- JSON (maintained with vxl/json) -------------------------------------- */

/* A JSON descriptor (VXL_DTYPE_JSON) holds one document: a tree of
 * objects (fields in the order they were put), arrays and scalars. It is
 * bound and defined with VXL_TYPE_JSON (valueSize sizeof(void *), the
 * element the descriptor's address): a bind stores the document in a JSON
 * column, a define receives the column's document. A document is read and
 * built through the operations of its VXLJsonDomDoc. */
#define VXL_DTYPE_JSON            85
typedef struct VXLJson VXLJson;
typedef struct VXLJsonNode VXLJsonNode; /* a node of a document */
typedef struct VXLJsonDomDoc VXLJsonDomDoc;

/* JSON descriptor: uint8_t; 1 lets its document be built (set root). */
#define VXL_ATTR_JSON_DOM_MUTABLE 609

/* VXLJsonTextBufferParse: mode VXL_JSON_PARSE_REPLACE replaces the
 * document; the flag names the text's encoding (VXL_JSON_TEXT_UTF8). */
#define VXL_JSON_PARSE_REPLACE    128
#define VXL_JSON_TEXT_UTF8        1

/* Node kinds. */
#define VXL_JSON_NODE_SCALAR      1
#define VXL_JSON_NODE_OBJECT      2
#define VXL_JSON_NODE_ARRAY       3

/* Scalar kinds as read from a document, with their values: */
#define VXL_JSON_NULL             2    /* none */
#define VXL_JSON_STRING           3    /* UTF-8 bytes */
#define VXL_JSON_FALSE            5    /* none */
#define VXL_JSON_TRUE             6    /* none */
#define VXL_JSON_FLOAT            11   /* float */
#define VXL_JSON_DOUBLE           12   /* double */
#define VXL_JSON_BINARY           13   /* bytes */
#define VXL_JSON_NUMBER           17   /* VXLNumber, exact */
#define VXL_JSON_DATE             18   /* VXLJsonDateTime, fsecond 0 */
#define VXL_JSON_TIMESTAMP        19   /* VXLJsonDateTime */
#define VXL_JSON_INTERVAL_YM      21   /* VXLJsonIntervalYM */
#define VXL_JSON_INTERVAL_DS      22   /* VXLJsonIntervalDS */
/* ... and the kinds that differ when building one: */
#define VXL_JSON_BUILD_NUMBER     32   /* VXLNumber (22 bytes) */
#define VXL_JSON_BUILD_DATE       33   /* VXLDate */
#define VXL_JSON_BUILD_TIMESTAMP  34   /* a VXLDateTime * of VXL_DTYPE_TIMESTAMP */
#define VXL_JSON_BUILD_INTERVAL   40   /* a VXLInterval * of either interval type */

typedef struct VXLJsonDateTime {
    VXLDate date;
    uint32_t fsecond;                  /* nanoseconds */
} VXLJsonDateTime;
typedef struct VXLJsonIntervalYM {
    int32_t years, months;
} VXLJsonIntervalYM;
typedef struct VXLJsonIntervalDS {
    int32_t days, hours, minutes, seconds, fseconds;
} VXLJsonIntervalDS;

/* A field of an object as read: its name (UTF-8, not terminated) and value. */
typedef struct VXLJsonField {
    const char *name;
    uint32_t nameLength;
    VXLJsonNode *value;
} VXLJsonField;

/* At most this many fields or elements are read in one call. */
#define VXL_JSON_BATCH            64

/* The operations of a document, a table at the start of the document
 * object; entries are fixed by position (the reserved ones are none).
 * Nodes a document gives stay owned by it. A node made by the new...
 * entries belongs to the caller until it is put into an object, appended
 * to an array or set as the root (which frees the root it replaces); free
 * releases it with everything under it. Reading gives values that stay
 * valid while the document is unchanged. Entries that fail return none or
 * VXL_ERROR with the reason on the error handle. */
typedef struct VXLJsonDomOps {
    void *reserved0, *reserved1;
    /* 2 */ int (*nodeKind)(VXLJsonDomDoc *doc, const VXLJsonNode *node);
    void *reserved3;
    /* 4 */ VXLJsonNode *(*root)(VXLJsonDomDoc *doc);
    /* 5 */ uint32_t (*fieldCount)(VXLJsonDomDoc *doc, const VXLJsonNode *object);
    void *reserved6, *reserved7, *reserved8;
    /* 9: up to VXL_JSON_BATCH fields from position start; gives the count */
    uint32_t (*fields)(VXLJsonDomDoc *doc, const VXLJsonNode *object, uint32_t start,
                       uint32_t count, VXLJsonField *fields);
    /* 10 */ uint32_t (*elementCount)(VXLJsonDomDoc *doc, const VXLJsonNode *array);
    void *reserved11;
    /* 12: up to VXL_JSON_BATCH elements from position start; gives the count */
    uint32_t (*elements)(VXLJsonDomDoc *doc, const VXLJsonNode *array, uint32_t start,
                         uint32_t count, VXLJsonNode **elements);
    /* 13 */ int (*setRoot)(VXLJsonDomDoc *doc, VXLJsonNode *node, VXLError *error);
    /* 14 */ int (*putField)(VXLJsonDomDoc *doc, VXLJsonNode *object, const char *name,
                             uint16_t nameLength, VXLJsonNode *value, VXLError *error);
    void *reserved15;
    /* 16 */ int (*appendElement)(VXLJsonDomDoc *doc, VXLJsonNode *array, VXLJsonNode *value,
                                  VXLError *error);
    void *reserved17[7];
    /* 24 */ VXLJsonNode *(*newObject)(VXLJsonDomDoc *doc, uint32_t fieldCount, VXLError *error);
    /* 25 */ VXLJsonNode *(*newArray)(VXLJsonDomDoc *doc, uint32_t elementCount,
                                      VXLError *error);
    void *reserved26[10];
    /* 36: value and length as the build kind says (none for null, true, false) */
    VXLJsonNode *(*newScalar)(VXLJsonDomDoc *doc, uint32_t kind, const void *value,
                              uint32_t valueLength, VXLError *error);
    void *reserved37, *reserved38;
    /* 39 */ void (*freeNode)(VXLJsonDomDoc *doc, VXLJsonNode *node);
    /* 40 */ int (*readScalar)(VXLJsonDomDoc *doc, const VXLJsonNode *node, uint32_t *kind,
                               const void **value, uint32_t *valueLength, VXLError *error);
} VXLJsonDomOps;

struct VXLJsonDomDoc {
    const VXLJsonDomOps *ops;
};

/* The document of a JSON descriptor (mode 0). *doc is none when the
 * descriptor holds no document yet; it stays the descriptor's. */
VXL_API int VXLJsonDomDocGet(VXLSvcCtx *svc, VXLJson *json, VXLJsonDomDoc **doc,
                             VXLError *error, uint32_t mode);

/* Parses JSON text into the descriptor's document (mode
 * VXL_JSON_PARSE_REPLACE, flag VXL_JSON_TEXT_UTF8). Malformed text fails
 * with ZKV-40441 and leaves the document as it was. Numbers keep their
 * decimal digits exactly (up to 40). */
VXL_API int VXLJsonTextBufferParse(VXLSvcCtx *svc, VXLJson *json, const void *text,
                                   uint64_t textLength, uint32_t mode, uint16_t flag,
                                   VXLError *error);

/* The document as JSON text (UTF-8): *textLength gives the buffer's size
 * and receives the text's length; a smaller buffer fails with ZKV-21509
 * and still reports the length needed. */
VXL_API int VXLJsonToTextBuffer(VXLSvcCtx *svc, VXLJson *json, void *buffer,
                                uint64_t *textLength, VXLError *error);

/* ---- end of JSON ----------------------------------------------------------- */

/* ---- queues (maintained with vxl/queue) ----------------------------------- */

/* Queues live in their owner's schema and are managed with SQL
 * (CREATE QUEUE, ALTER QUEUE, DROP QUEUE: docs/vxl.md "Queues"). Messages are
 * enqueued and dequeued with the calls below, in the session's transaction
 * (visibility on commit) or in one of their own that ends with the call
 * (visibility immediate). The options and a message's properties are
 * descriptors: */
typedef struct VXLEnqOptions VXLEnqOptions; /* VXL_DTYPE_AQENQ_OPTIONS */
typedef struct VXLDeqOptions VXLDeqOptions; /* VXL_DTYPE_AQDEQ_OPTIONS */
typedef struct VXLMsgProps VXLMsgProps;     /* VXL_DTYPE_AQMSG_PROPERTIES */

#define VXL_DTYPE_AQENQ_OPTIONS   57
#define VXL_DTYPE_AQDEQ_OPTIONS   58
#define VXL_DTYPE_AQMSG_PROPERTIES 59

/* Attributes of the options and properties (descriptor kinds in brackets). */
#define VXL_ATTR_AQ_VISIBILITY    47   /* enq, deq: uint32_t VXL_AQ_VISIBILITY_... */
#define VXL_ATTR_AQ_CONSUMER_NAME 50   /* deq: text; the subscriber of a multiple-consumer queue */
#define VXL_ATTR_AQ_DEQ_MODE      51   /* deq: uint32_t VXL_AQ_DEQ_... */
#define VXL_ATTR_AQ_NAVIGATION    52   /* deq: uint32_t VXL_AQ_NAV_... */
#define VXL_ATTR_AQ_WAIT          53   /* deq: uint32_t seconds; VXL_AQ_WAIT_FOREVER */
#define VXL_ATTR_AQ_DEQ_MSGID     54   /* deq: VXLRaw *, set from the address of one; none clears */
#define VXL_ATTR_AQ_PRIORITY      55   /* msg: int32_t; higher values are dequeued first */
#define VXL_ATTR_AQ_DELAY         56   /* msg: int32_t seconds before it can be dequeued */
#define VXL_ATTR_AQ_EXPIRATION    57   /* msg: int32_t seconds it stays available; -1 forever */
#define VXL_ATTR_AQ_CORRELATION   58   /* deq (a pattern with % and _), msg: text */
#define VXL_ATTR_AQ_ATTEMPTS      59   /* msg: int32_t, read only: dequeues rolled back */
#define VXL_ATTR_AQ_EXCEPTION_QUEUE 61 /* msg: text, the queue it moves to when it expires */
#define VXL_ATTR_AQ_MSG_STATE     63   /* msg: uint32_t VXL_AQ_MSG_..., read only */
#define VXL_ATTR_AQ_ORIGINAL_MSGID 69  /* msg: VXLRaw *, read only; the id it had before a move */
#define VXL_ATTR_AQ_DEQ_CONDITION 146  /* deq: text, a condition over the message's properties */
#define VXL_ATTR_AQ_TRANSFORMATION 196 /* enq, deq: text; must stay empty (none are defined) */
#define VXL_ATTR_AQ_DELIVERY_MODE 407  /* enq: uint16_t, write only; msg: uint16_t, read only */

#define VXL_AQ_VISIBILITY_IMMEDIATE 1
#define VXL_AQ_VISIBILITY_ON_COMMIT 2  /* the default */
#define VXL_AQ_DEQ_BROWSE         1    /* read, leaving it for others */
#define VXL_AQ_DEQ_LOCKED         2    /* read it and hold it until the transaction ends */
#define VXL_AQ_DEQ_REMOVE         3    /* the default: read and remove it */
#define VXL_AQ_DEQ_REMOVE_NO_DATA 4    /* remove it without reading its payload */
#define VXL_AQ_NAV_FIRST_MSG      1    /* from the head of the queue */
#define VXL_AQ_NAV_NEXT_TRANSACTION 2  /* the first message of the next enqueuing transaction */
#define VXL_AQ_NAV_NEXT_MSG       3    /* the default: after the last one these options read */
#define VXL_AQ_WAIT_FOREVER       0xFFFFFFFFu
#define VXL_AQ_DELIVERY_PERSISTENT 1
#define VXL_AQ_DELIVERY_BUFFERED  2
#define VXL_AQ_DELIVERY_PERSISTENT_OR_BUFFERED 3
#define VXL_AQ_MSG_READY          0
#define VXL_AQ_MSG_WAITING        1
#define VXL_AQ_MSG_PROCESSED      2
#define VXL_AQ_MSG_EXPIRED        3

/* Enqueues one message on the queue named (as SQL names it, NUL-terminated).
 * payloadType is the queue's payload type (VXLTypeByName of "SYS"."RAW" for
 * a RAW queue, none being taken as RAW; none for a JSON queue; the queue's
 * object type, pinned, for an object queue); *payload is the payload (a
 * VXLRaw * for RAW, a VXLJson * for JSON, an instance of the type for an
 * object queue) and *payloadIndicator, when given, points to its int16_t
 * null indicator (an object's: its indicator structure). *msgId, when msgId is given, receives the message's 16-byte
 * identifier (a VXLRaw * as VXLRawAssignBytes fills it). flags are 0. */
VXL_API int VXLAQEnq(VXLSvcCtx *svc, VXLError *error, const char *queueName,
                     VXLEnqOptions *options, VXLMsgProps *properties, VXLType *payloadType,
                     void **payload, void **payloadIndicator, VXLRaw **msgId, uint32_t flags);

/* Dequeues one message into properties, *payload (a VXLRaw * made or
 * reused for RAW; the JSON descriptor given for JSON; for an object queue
 * the instance given or, when none, a new one the caller frees, whose
 * indicator structure goes to *payloadIndicator) and *msgId. Without a message in time: ZKV-25228. */
VXL_API int VXLAQDeq(VXLSvcCtx *svc, VXLError *error, const char *queueName,
                     VXLDeqOptions *options, VXLMsgProps *properties, VXLType *payloadType,
                     void **payload, void **payloadIndicator, VXLRaw **msgId, uint32_t flags);

/* The same for *count messages, element i of each array for message i.
 * On return *count holds the messages enqueued or dequeued: on a failure,
 * the position of the message that failed. An array dequeue waits only for
 * its first message and ends with fewer when no more are there (ZKV-25228
 * only when there was none). context, callback and flags are none. */
VXL_API int VXLAQEnqArray(VXLSvcCtx *svc, VXLError *error, const char *queueName,
                          VXLEnqOptions *options, uint32_t *count, VXLMsgProps **properties,
                          VXLType *payloadType, void **payloads, void **payloadIndicators,
                          VXLRaw **msgIds, void *context, void *callback, uint32_t flags);
VXL_API int VXLAQDeqArray(VXLSvcCtx *svc, VXLError *error, const char *queueName,
                          VXLDeqOptions *options, uint32_t *count, VXLMsgProps **properties,
                          VXLType *payloadType, void **payloads, void **payloadIndicators,
                          VXLRaw **msgIds, void *context, void *callback, uint32_t flags);

/* ---- end of queues ---------------------------------------------------------- */

/* ---- subscriptions (maintained with vxl/notify) --------------------------- */

/* Subscriptions register a session's interest in changes of the tables its
 * registered queries read (the database-change namespace) or in messages of
 * a queue (the queue namespace). They need an environment created with
 * VXL_MODE_EVENTS. Notifications are delivered after commit on threads of
 * the library, one at a time per subscription, by calling the subscription's
 * callback; a callback may take as long as it needs. */
typedef struct VXLSubscription VXLSubscription;

#define VXL_HTYPE_SUBSCRIPTION    13

/* Called for each notification. descriptor is a VXL_DTYPE_CHANGE
 * descriptor in the database-change namespace and a VXL_DTYPE_AQ_NOTIFY
 * descriptor in the queue namespace; it and everything read from it stay
 * valid until the callback returns. payload is none, payloadLength and mode
 * are 0. */
typedef void (*VXLSubscriptionCallback)(void *context, VXLSubscription *subscription,
                                        void *payload, uint32_t payloadLength,
                                        void *descriptor, uint32_t mode);

/* Attributes of a subscription handle, set before it is registered. */
#define VXL_ATTR_SUBSCR_NAME      94   /* text */
#define VXL_ATTR_SUBSCR_CALLBACK  95   /* VXLSubscriptionCallback */
#define VXL_ATTR_SUBSCR_CTX       96   /* void *, handed to the callback */
#define VXL_ATTR_SUBSCR_NAMESPACE 98   /* uint32_t VXL_SUBSCR_NAMESPACE_... */
#define VXL_ATTR_SUBSCR_RECPTPROTO 149 /* uint32_t; only VXL_SUBSCR_PROTO_CALLBACK */
#define VXL_ATTR_SUBSCR_QOSFLAGS  225  /* uint32_t, a sum of VXL_SUBSCR_QOS_... */
#define VXL_ATTR_SUBSCR_TIMEOUT   227  /* uint32_t seconds the registration lasts; 0: no limit */
#define VXL_ATTR_SUBSCR_CQ_QOSFLAGS 229 /* uint32_t, a sum of VXL_SUBSCR_CQ_QOS_... */
#define VXL_ATTR_SUBSCR_CQ_REGID  230  /* uint64_t, read only after registration */
#define VXL_ATTR_SUBSCR_NTFN_GROUPING_CLASS 231 /* uint8_t VXL_SUBSCR_GROUPING_CLASS_... */
#define VXL_ATTR_SUBSCR_NTFN_GROUPING_VALUE 232 /* uint32_t seconds of a time group */
#define VXL_ATTR_SUBSCR_NTFN_GROUPING_TYPE 233 /* uint8_t VXL_SUBSCR_GROUPING_TYPE_... */
#define VXL_ATTR_SUBSCR_NTFN_GROUPING_REPEAT_COUNT 235 /* int32_t groups; -1 forever */
#define VXL_ATTR_CHNF_ROWIDS      402  /* uint8_t; 1 reports the rowids of changed rows */
#define VXL_ATTR_CHNF_OPERATIONS  403  /* uint32_t, the VXL_OPCODE_... bits reported; 0 all */
#define VXL_ATTR_SUBSCR_PORTNO    390  /* env: uint32_t, accepted and unused (no listener) */
#define VXL_ATTR_SUBSCR_IPADDR    452  /* env: text, accepted and unused (no listener) */
#define VXL_ATTR_CHNF_REGHANDLE   414  /* stmt: VXLSubscription *; executing the query
                                          registers it under that subscription */

#define VXL_SUBSCR_NAMESPACE_AQ   1
#define VXL_SUBSCR_NAMESPACE_DBCHANGE 2
#define VXL_SUBSCR_PROTO_CALLBACK 0
#define VXL_SUBSCR_QOS_RELIABLE   0x1
#define VXL_SUBSCR_QOS_PURGE_ON_NTFN 0x10 /* deregistered after its first notification */
#define VXL_SUBSCR_CQ_QOS_QUERY   0x1  /* query change: only when a registered query's result may have changed */
#define VXL_SUBSCR_CQ_QOS_BEST_EFFORT 0x2
#define VXL_SUBSCR_GROUPING_CLASS_TIME 1
#define VXL_SUBSCR_GROUPING_TYPE_SUMMARY 1 /* every change of the group in one notification */
#define VXL_SUBSCR_GROUPING_TYPE_LAST 2    /* the group's last notification only */
#define VXL_SUBSCR_MODE_CLIENT_INITIATED 0x20000000u /* register / unregister mode */

/* Descriptors of a notification (never allocated by the caller). */
#define VXL_DTYPE_AQ_NOTIFY       64   /* a queue notification */
#define VXL_DTYPE_CHANGE          77   /* a database-change notification */
#define VXL_DTYPE_TABLE_CHANGE    78
#define VXL_DTYPE_ROW_CHANGE      79
#define VXL_DTYPE_QUERY_CHANGE    80

#define VXL_ATTR_NFY_FLAGS        406  /* aq notify: uint32_t, 1 when the registration ended;
                                          change: uint32_t event type VXL_EVENT_... */
#define VXL_ATTR_CHDES_DBNAME     405  /* change: text */
#define VXL_ATTR_CHDES_XID        407  /* change: VXLRaw *, the committing transaction's id */
#define VXL_ATTR_CHDES_TABLE_CHANGES 408 /* change: a collection of VXLTableChange * (VXLCollSize/GetElem;
                                          an element is the address of the descriptor pointer) */
#define VXL_ATTR_CHDES_TABLE_NAME 409  /* table change: text, SCHEMA.NAME */
#define VXL_ATTR_CHDES_TABLE_OPFLAGS 410 /* table change: uint32_t VXL_OPCODE_... bits */
#define VXL_ATTR_CHDES_TABLE_ROW_CHANGES 411 /* table change: a collection of row changes (none with ALL_ROWS) */
#define VXL_ATTR_CHDES_ROW_ROWID  412  /* row change: text */
#define VXL_ATTR_CHDES_ROW_OPFLAGS 413 /* row change: uint32_t VXL_OPCODE_... */
#define VXL_ATTR_CQDES_OPERATION  422  /* query change: uint32_t event type */
#define VXL_ATTR_CQDES_TABLE_CHANGES 423 /* query change: a collection of table changes */
#define VXL_ATTR_CQDES_QUERYID    424  /* query change: uint64_t */
#define VXL_ATTR_CHDES_QUERIES    425  /* change: a collection of query changes */
#define VXL_ATTR_AQ_NFY_QUEUE_NAME 70  /* aq notify: text, SCHEMA.NAME */
#define VXL_ATTR_AQ_NFY_CONSUMER_NAME 50 /* aq notify: text; empty for a single-consumer queue */

#define VXL_EVENT_STARTUP         1
#define VXL_EVENT_SHUTDOWN        2
#define VXL_EVENT_SHUTDOWN_ANY    3
#define VXL_EVENT_DEREG           5
#define VXL_EVENT_OBJCHANGE       6
#define VXL_EVENT_QUERYCHANGE     7

#define VXL_OPCODE_ALLOPS         0x0
#define VXL_OPCODE_ALLROWS        0x1  /* too many rows (or a TRUNCATE): no row changes listed */
#define VXL_OPCODE_INSERT         0x2
#define VXL_OPCODE_UPDATE         0x4
#define VXL_OPCODE_DELETE         0x8
#define VXL_OPCODE_ALTER          0x10
#define VXL_OPCODE_DROP           0x20

/* Registers count subscriptions (each once) under the session of svc.
 * A subscription's registration ends with VXLSubscriptionUnRegister, with
 * its timeout, after its first notification with VXL_SUBSCR_QOS_PURGE_ON_NTFN
 * or when its handle is freed; the end is reported to the callback (event
 * VXL_EVENT_DEREG, or flags 1 in the queue namespace) except after an
 * unregister. mode is 0 or VXL_SUBSCR_MODE_CLIENT_INITIATED. */
VXL_API int VXLSubscriptionRegister(VXLSvcCtx *svc, VXLSubscription **subscriptions,
                                    uint16_t count, VXLError *error, uint32_t mode);
/* Ends a registration. Returns only when no callback of the subscription
 * runs any more, unless called from within one of its callbacks. */
VXL_API int VXLSubscriptionUnRegister(VXLSvcCtx *svc, VXLSubscription *subscription,
                                      VXLError *error, uint32_t mode);

/* ---- end of subscriptions --------------------------------------------------- */

/* ---- document store (maintained with vxl/kivo) ---------------------------- */

/* Collections of documents (JSON, or any content in map mode over a table
 * of the user's), kept in tables of the current schema and described by
 * their metadata (docs/vxl.md "The document store"). Every call runs in the
 * session's transaction; mode VXL_KIVO_ATOMIC_COMMIT commits it when the
 * call succeeds. */
typedef struct VXLKivoColl VXLKivoColl;             /* VXL_HTYPE_KIVO_COLL */
typedef struct VXLKivoDoc VXLKivoDoc;               /* VXL_HTYPE_KIVO_DOC */
typedef struct VXLKivoCollCursor VXLKivoCollCursor; /* VXL_HTYPE_KIVO_COLL_CURSOR */
typedef struct VXLKivoOperOptions VXLKivoOperOptions; /* VXL_HTYPE_KIVO_OPER_OPTIONS */
typedef struct VXLKivoOutOptions VXLKivoOutOptions; /* VXL_HTYPE_KIVO_OUT_OPTIONS */
typedef struct VXLKivoDocCursor VXLKivoDocCursor;   /* VXL_HTYPE_KIVO_DOC_CURSOR */

#define VXL_HTYPE_KIVO_COLL       30   /* made by the calls below, freed with VXLHandleFree */
#define VXL_HTYPE_KIVO_DOC        31   /* allocated under the environment, or made by the calls */
#define VXL_HTYPE_KIVO_COLL_CURSOR 32
#define VXL_HTYPE_KIVO_OPER_OPTIONS 33 /* allocated under the environment */
#define VXL_HTYPE_KIVO_OUT_OPTIONS 34  /* allocated under the environment */
#define VXL_HTYPE_KIVO_DOC_CURSOR 36

/* Collection attributes (read only). */
#define VXL_ATTR_KIVO_COLL_NAME   535  /* text */
#define VXL_ATTR_KIVO_COLL_DESCRIPTOR 536 /* text: the metadata, as JSON */
#define VXL_ATTR_KIVO_CONTENT_SQL_TYPE 549 /* uint16_t: VXL_KIVO_CONTENT_... */
#define VXL_ATTR_KIVO_CONTENT_NATIVE 572 /* uint8_t: 1 when a binary content column keeps
                                            the binary JSON form (documents read as UTF-8 text) */
/* Document attributes (and the key and version of operation options). */
#define VXL_ATTR_KIVO_KEY         563  /* doc, oper options: text */
#define VXL_ATTR_KIVO_LASTMOD_TIMESTAMP 564 /* doc: text, read only (ISO 8601, UTC) */
#define VXL_ATTR_KIVO_CREATE_TIMESTAMP 565  /* doc: text, read only (ISO 8601, UTC) */
#define VXL_ATTR_KIVO_VERSION     566  /* doc, oper options: text */
#define VXL_ATTR_KIVO_CONTENT     567  /* doc: bytes */
#define VXL_ATTR_KIVO_JSON_CHARSET_ID 568 /* doc: uint16_t; 0 unknown, 873 UTF-8, 2000 UTF-16BE,
                                             2002 UTF-16LE */
#define VXL_ATTR_KIVO_DETECT_JSON_ENC 569 /* doc: uint32_t, 1: the content's encoding is detected when set */
#define VXL_ATTR_KIVO_MEDIA_TYPE  571  /* doc: text */
/* Operation options: which documents a call works on (every one set must hold). */
#define VXL_ATTR_KIVO_FETCH_ARRAY_SIZE 573 /* uint32_t documents a cursor reads at a time */
#define VXL_ATTR_KIVO_FILTER      576  /* text: a query-by-example filter (JSON) */
#define VXL_ATTR_KIVO_SKIP        577  /* uint32_t */
#define VXL_ATTR_KIVO_LIMIT       578  /* uint32_t */
#define VXL_ATTR_KIVO_HINT        627  /* text, accepted and ignored */
#define VXL_ATTR_KIVO_LOCK        628  /* uint8_t: 1 locks the selected documents until the
                                          transaction ends (a find takes the writer lock) */
/* Output options. */
#define VXL_ATTR_KIVO_DOC_COUNT   593  /* uint32_t, read only: documents a bulk insert processed */

#define VXL_KIVO_CONTENT_TEXT     1    /* a VARCHAR2 or CLOB content column */
#define VXL_KIVO_CONTENT_BLOB     113  /* a BLOB content column */
#define VXL_KIVO_CONTENT_JSON     119  /* a JSON content column */

#define VXL_KIVO_DOC_FORMAT_BINARY 2   /* content as stored */
#define VXL_KIVO_DOC_FORMAT_TEXT  4    /* JSON content as UTF-8 text */

#define VXL_KIVO_ATOMIC_COMMIT    0x1     /* mode: commit when the call succeeds */
#define VXL_KIVO_MAP_MODE         0x10000 /* mode of create: over an existing table;
                                             of index drop: by force */

/* Creates a collection with the given metadata (none: the default one) or
 * opens it when one of that name exists with the same metadata (different
 * metadata fails). */
VXL_API int VXLKivoCollCreateWithMetadata(VXLSvcCtx *svc, const char *name, uint32_t nameLength,
                                          const char *metadata, uint32_t metadataLength,
                                          VXLKivoColl **coll, VXLError *error, uint32_t mode);
/* *coll is none when no collection of that name exists. */
VXL_API int VXLKivoCollOpen(VXLSvcCtx *svc, const char *name, uint32_t nameLength,
                            VXLKivoColl **coll, VXLError *error, uint32_t mode);
/* The collections of the current schema in name order from startName (none:
 * from the first); VXLKivoCollGetNext gives each as a new collection handle
 * and VXL_NO_DATA after the last. */
VXL_API int VXLKivoCollList(VXLSvcCtx *svc, const char *startName, uint32_t startNameLength,
                            VXLKivoCollCursor **cursor, VXLError *error, uint32_t mode);
VXL_API int VXLKivoCollGetNext(VXLSvcCtx *svc, VXLKivoCollCursor *cursor, VXLKivoColl **coll,
                               VXLError *error, uint32_t mode);
/* *isDropped says whether the collection (or index) existed. */
VXL_API int VXLKivoCollDrop(VXLSvcCtx *svc, VXLKivoColl *coll, int *isDropped, VXLError *error,
                            uint32_t mode);
VXL_API int VXLKivoCollTruncate(VXLSvcCtx *svc, VXLKivoColl *coll, VXLError *error, uint32_t mode);

/* The keys an operation works on. */
VXL_API int VXLKivoOperKeysSet(VXLKivoOperOptions *options, const char **keys,
                               const uint32_t *keyLengths, uint32_t count, VXLError *error,
                               uint32_t mode);

/* The documents the options select (all without options), in key order
 * unless the filter has $orderby; *cursor is none and the result VXL_NO_DATA
 * when nothing matched. VXLKivoDocGetNext gives each as a new document
 * handle and VXL_NO_DATA after the last. */
VXL_API int VXLKivoFind(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options,
                        uint32_t docFormat, VXLKivoDocCursor **cursor, VXLError *error,
                        uint32_t mode);
VXL_API int VXLKivoDocGetNext(VXLSvcCtx *svc, VXLKivoDocCursor *cursor, VXLKivoDoc **doc,
                              VXLError *error, uint32_t mode);
/* The first selected document, VXL_NO_DATA when none. */
VXL_API int VXLKivoFindOne(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options,
                           uint32_t docFormat, VXLKivoDoc **doc, VXLError *error, uint32_t mode);
VXL_API int VXLKivoDocCount(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options,
                            uint64_t *count, VXLError *error, uint32_t mode);
VXL_API int VXLKivoRemove(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options,
                          uint64_t *count, VXLError *error, uint32_t mode);
/* Replaces the content (and media type) of the one document the options
 * select by key (and version, when given: a stale version replaces nothing).
 * The AndGet form takes the new content from *doc and replaces *doc with a
 * new handle of the stored document (none when nothing was replaced); the
 * caller's handle stays the caller's. */
VXL_API int VXLKivoReplOne(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options,
                           VXLKivoDoc *doc, int *replaced, VXLError *error, uint32_t mode);
VXL_API int VXLKivoReplOneAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoOperOptions *options,
                                 VXLKivoDoc **doc, int *replaced, VXLError *error, uint32_t mode);
/* Stores a new document (save: or replaces the one of its key). The AndGet
 * forms replace *doc with a new handle of the stored document, which has
 * its key, version and timestamps but no content; the caller's handle stays
 * the caller's. */
VXL_API int VXLKivoInsert(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc *doc, VXLError *error,
                          uint32_t mode);
VXL_API int VXLKivoInsertAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc,
                                VXLError *error, uint32_t mode);
VXL_API int VXLKivoInsertAndGetWithOpts(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc,
                                        VXLKivoOperOptions *options, VXLError *error,
                                        uint32_t mode);
VXL_API int VXLKivoSave(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc *doc, VXLError *error,
                        uint32_t mode);
VXL_API int VXLKivoSaveAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc,
                              VXLError *error, uint32_t mode);
VXL_API int VXLKivoSaveAndGetWithOpts(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **doc,
                                      VXLKivoOperOptions *options, VXLError *error,
                                      uint32_t mode);
/* Inserts count documents in order. The AndGet forms replace each entry of
 * docs with a new handle of its stored document. A failure keeps the
 * documents before the one that failed (the output options' document
 * count says how many) and leaves no new handle in docs. */
VXL_API int VXLKivoBulkInsert(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **docs,
                              uint32_t count, VXLKivoOutOptions *outOptions, VXLError *error,
                              uint32_t mode);
VXL_API int VXLKivoBulkInsertAndGet(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **docs,
                                    uint32_t count, VXLKivoOutOptions *outOptions,
                                    VXLError *error, uint32_t mode);
VXL_API int VXLKivoBulkInsertAndGetWithOpts(VXLSvcCtx *svc, VXLKivoColl *coll, VXLKivoDoc **docs,
                                            uint32_t count, VXLKivoOperOptions *options,
                                            VXLKivoOutOptions *outOptions, VXLError *error,
                                            uint32_t mode);
/* An index over JSON fields, or a search index, from its specification
 * (JSON: docs/vxl.md); dropped by name. */
VXL_API int VXLKivoIndexCreate(VXLSvcCtx *svc, VXLKivoColl *coll, const char *indexSpec,
                               uint32_t indexSpecLength, VXLError *error, uint32_t mode);
VXL_API int VXLKivoIndexDrop(VXLSvcCtx *svc, const char *name, uint32_t nameLength,
                             int *isDropped, VXLError *error, uint32_t mode);
/* The data guide of a collection's JSON documents as a new document; ZKV-24801
 * when the collection has no data guide. */
VXL_API int VXLKivoDataGuideGet(VXLSvcCtx *svc, VXLKivoColl *coll, uint32_t docFormat,
                                VXLKivoDoc **doc, VXLError *error, uint32_t mode);

/* ---- end of document store -------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* VXL_H */
