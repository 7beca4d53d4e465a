// zelOs.h - the only operating-system specific code of the driver: loading
// the client library and explaining a failed load, finding the driver's own
// file, environment variables, thread ids and local time. zelOsLinux.cpp and
// zelOsWindows.cpp each implement it for their platform.
#ifndef ZEL_OS_H
#define ZEL_OS_H

#include "zelError.h"
#include "zelMemory.h"

// file names of the client library, tried in order
extern const char *const zelOsLibraryNames[];
extern const size_t zelOsNumLibraryNames;

// separator of directories in the file names the OS hands out
extern const char zelOsDirSeparator;

// local time of a trace message
struct zelOsLocalTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
};

// Asks the OS to load a library by path or bare name. On failure
// errorText holds the OS's description and *checkArchitecture tells
// whether the failure may come from a file built for another machine.
int zelOs_loadLibrary(const char *name, void **module, zelBuffer *errorText,
        bool *checkArchitecture, zelErrorContext *error);

// Unloads a library loaded by zelOs_loadLibrary.
void zelOs_freeLibrary(void *module);

// The address of a name in a loaded library, or null.
void *zelOs_getSymbol(void *module, const char *name);

// For a library name that failed to load: finds the file the OS tried that
// is built for another machine. Returns 1 with *foundPath pointing at its
// name (the given name itself or a joined path kept in path), 0 when there
// is none, -1 when a buffer cannot be allocated.
int zelOs_findWrongArchitecture(const char *name, zelBuffer *path,
        const char **foundPath, zelErrorContext *error);

// Is the file an executable image for another machine than this build's?
// A file that cannot be read or is no image at all is not.
bool zelOs_isWrongArchitecture(const char *path);

// Reads the full file name of the module that contains the driver.
int zelOs_getModuleFileName(zelBuffer *name, zelErrorContext *error);

// The text of an OS error number, into text.
int zelOs_getErrorText(unsigned long osError, zelBuffer *text,
        zelErrorContext *error);

// Environment variables: the value or null; setting reports the OS error.
const char *zelOs_getEnv(const char *name);
int zelOs_setEnv(const char *name, const char *value, unsigned long *osError);

unsigned long long zelOs_getThreadId();
void zelOs_getLocalTime(zelOsLocalTime *time);

// Tests name joined to each directory of a list (entries separated by
// listSeparator, joined with dirSeparator) until a file of the wrong
// architecture is found; results as for zelOs_findWrongArchitecture.
int zelOs_findWrongArchitectureInList(const char *list, char listSeparator,
        char dirSeparator, const char *name, const char *action,
        zelBuffer *path, const char **foundPath, zelErrorContext *error);

#endif // ZEL_OS_H
