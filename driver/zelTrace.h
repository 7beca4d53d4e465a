// zelTrace.h - the trace levels, the trace prefix and writing trace
// messages (zelTrace.cpp).
#ifndef ZEL_TRACE_H
#define ZEL_TRACE_H

#include <cstddef>

#if defined(__GNUC__)
#define ZEL_PRINTF_FORMAT(formatIndex, firstArgIndex) \
    __attribute__((format(printf, formatIndex, firstArgIndex)))
#else
#define ZEL_PRINTF_FORMAT(formatIndex, firstArgIndex)
#endif

#define ZEL_TRACE_LEVEL_UNREPORTED_ERRORS 0x0001u
#define ZEL_TRACE_LEVEL_REFS 0x0002u
#define ZEL_TRACE_LEVEL_FNS 0x0004u
#define ZEL_TRACE_LEVEL_ERRORS 0x0008u
#define ZEL_TRACE_LEVEL_SQL 0x0010u
#define ZEL_TRACE_LEVEL_MEM 0x0020u
#define ZEL_TRACE_LEVEL_LOAD_LIB 0x0040u

#define ZEL_TRACE_PREFIX_SIZE 64
#define ZEL_TRACE_DEFAULT_PREFIX "ZELK [%i] %d %t: "

// the trace level bit set; set once by the module-load step
extern unsigned long zelTraceLevel;

// Writes one trace message: the expanded prefix, then the message.
void zelTrace(const char *format, ...) ZEL_PRINTF_FORMAT(1, 2);

// Takes the trace level and prefix from their setting texts (either may be
// null, meaning unset).
void zelTrace_configure(const char *levelText, const char *prefixText);

// Expands the trace prefix for a message of the given format length into
// buffer (at least ZEL_TRACE_EXPANSION_SIZE bytes).
#define ZEL_TRACE_EXPANSION_SIZE 512
void zelTrace_expandPrefix(size_t formatLength, char *buffer);

#endif // ZEL_TRACE_H
