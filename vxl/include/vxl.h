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

#ifdef __cplusplus
}
#endif

#endif /* VXL_H */
