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
#define VXL_NO_DATA             100    /* nothing (more) to return */
#define VXL_ERROR               (-1)   /* failed; the reason is on the error handle */
#define VXL_INVALID_HANDLE      (-2)   /* a handle argument is not a live handle of its kind */

/* ---- handle types ------------------------------------------------------ */

typedef struct VXLEnv VXLEnv;             /* environment */
typedef struct VXLError VXLError;         /* error handle */
typedef struct VXLSession VXLSession;     /* session and authentication information */
typedef struct VXLThreadKey VXLThreadKey; /* per-thread value slot */

#define VXL_HTYPE_ENV             1
#define VXL_HTYPE_ERROR           2
#define VXL_HTYPE_SESSION         9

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

#define VXL_ATTR_CHARSET_ID       31   /* env: uint16_t, read only */
#define VXL_ATTR_NCHARSET_ID      262  /* env: uint16_t, read only (national character set) */
#define VXL_ATTR_EDITION          288  /* session: text */
#define VXL_ATTR_DRIVER_NAME      424  /* session: text, the client driver's name */
#define VXL_ATTR_IS_RECOVERABLE   472  /* error: uint8_t, read only; 1 when retrying may succeed */
#define VXL_ATTR_KIVO_METADATA_CACHE 624 /* env: uint8_t; 1 keeps document-store metadata cached */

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

/* ---- numbers, dates, intervals and rowids ------------------------------ */
/* (maintained together with the value types: vxlNumber*, vxlDateTime*,
 * vxlInterval*, vxlRowid*) */

/* ---- end of numbers, dates, intervals and rowids ----------------------- */

#ifdef __cplusplus
}
#endif

#endif /* VXL_H */
