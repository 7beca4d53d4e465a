// zelTrace.cpp - trace messages on the standard error stream, each one the
// expanded trace prefix followed by the message.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zelOs.h"
#include "zelTrace.h"

unsigned long zelTraceLevel = 0;
static char zelTracePrefix[ZEL_TRACE_PREFIX_SIZE] = ZEL_TRACE_DEFAULT_PREFIX;

// a message is formatted into this much stack before the heap is needed
static const size_t zelTraceStackBufferSize = 1024;

// an expansion stops once no more than this much space is left
static const long zelTraceMinSpaceLeft = 20;

//-----------------------------------------------------------------------------
// zelTrace_configure()
//   The level is the decimal number the text starts with (none: 0); a
// prefix is taken only when it is shorter than its 64-byte buffer can hold.
//-----------------------------------------------------------------------------
void zelTrace_configure(const char *levelText, const char *prefixText)
{
    zelTraceLevel = 0;
    if (levelText) {
        for (const char *digit = levelText; *digit >= '0' && *digit <= '9';
                digit++)
            zelTraceLevel = zelTraceLevel * 10 + (unsigned long) (*digit - '0');
    }
    const char *prefix = ZEL_TRACE_DEFAULT_PREFIX;
    if (prefixText && strlen(prefixText) < ZEL_TRACE_PREFIX_SIZE)
        prefix = prefixText;
    snprintf(zelTracePrefix, sizeof(zelTracePrefix), "%s", prefix);
}

//-----------------------------------------------------------------------------
// zelTrace_expandPrefix()
//   %i is the thread id, %d the local date, %t the local time; any other
// character after % is kept with it and a % at the end is dropped. The local
// time is read once, at the first %d or %t. The space left starts at the
// buffer size less the message format's length; expansion stops when no
// more than 20 bytes of it are left.
//-----------------------------------------------------------------------------
void zelTrace_expandPrefix(size_t formatLength, char *buffer)
{
    zelOsLocalTime now;
    bool haveTime = false;
    long spaceLeft = (long) ZEL_TRACE_EXPANSION_SIZE - (long) formatLength;
    char *out = buffer;

    for (const char *in = zelTracePrefix; *in && spaceLeft >
            zelTraceMinSpaceLeft; in++) {
        int written;
        if (*in != '%') {
            *out = *in;
            written = 1;
        } else if (!*++in) {
            break;
        } else if (*in == 'i') {
            written = snprintf(out, (size_t) spaceLeft, "%.5llu",
                    zelOs_getThreadId());
        } else if (*in == 'd' || *in == 't') {
            if (!haveTime) {
                zelOs_getLocalTime(&now);
                haveTime = true;
            }
            if (*in == 'd')
                written = snprintf(out, (size_t) spaceLeft, "%.4d-%.2d-%.2d",
                        now.year, now.month, now.day);
            else written = snprintf(out, (size_t) spaceLeft,
                        "%.2d:%.2d:%.2d.%.3d", now.hour, now.minute,
                        now.second, now.millisecond);
        } else {
            out[0] = '%';
            out[1] = *in;
            written = 2;
        }
        out += written;
        spaceLeft -= written;
    }
    *out = '\0';
}

//-----------------------------------------------------------------------------
// zelTrace()
//   The prefix is printed as text, never as a format, and the whole line
// goes out in one write so that lines of several threads do not mix.
//-----------------------------------------------------------------------------
void zelTrace(const char *format, ...)
{
    char prefix[ZEL_TRACE_EXPANSION_SIZE];
    char stackBuffer[zelTraceStackBufferSize];
    va_list args;

    zelTrace_expandPrefix(strlen(format), prefix);
    size_t prefixLength = strlen(prefix);
    va_start(args, format);
    va_list argsCopy;
    va_copy(argsCopy, args);
    int messageLength = vsnprintf(NULL, 0, format, argsCopy);
    va_end(argsCopy);
    if (messageLength >= 0) {
        size_t lineSize = prefixLength + (size_t) messageLength + 1;
        char *line = (lineSize <= sizeof(stackBuffer)) ? stackBuffer :
                (char *) malloc(lineSize);
        if (line) {
            memcpy(line, prefix, prefixLength);
            vsnprintf(line + prefixLength, lineSize - prefixLength, format,
                    args);
            fwrite(line, 1, lineSize - 1, stderr);
            if (line != stackBuffer)
                free(line);
        }
    }
    va_end(args);
}
