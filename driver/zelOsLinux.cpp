// zelOsLinux.cpp - the OS layer on Linux: dlopen and dlerror, dladdr for
// the driver's own file, ELF headers for the architecture test.
#ifndef _WIN32

#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zelError.h"
#include "zelMemory.h"
#include "zelOs.h"

const char *const zelOsLibraryNames[] = { "libvxl.so" };
const size_t zelOsNumLibraryNames =
        sizeof(zelOsLibraryNames) / sizeof(zelOsLibraryNames[0]);
const char zelOsDirSeparator = '/';

// ELF identification and header fields read by the architecture test
static const unsigned char zelOsElfMagic[4] = { 0x7f, 'E', 'L', 'F' };
static const size_t zelOsElfClassOffset = 4;
static const size_t zelOsElfDataOffset = 5;
static const size_t zelOsElfMachineOffset = 18;
static const size_t zelOsElfHeaderNeeded = 20;
static const unsigned char zelOsElfClass64 = 2;
static const unsigned char zelOsElfDataBigEndian = 2;
static const unsigned zelOsElfMachineX86_64 = 62;

//-----------------------------------------------------------------------------
// zelOs_loadLibrary()
//   dlopen gives no error number that tells a file of the wrong format from
// a missing or broken one, so every failed load asks for the architecture
// test; the test itself only matches ELF files of another class or machine.
//-----------------------------------------------------------------------------
int zelOs_loadLibrary(const char *name, void **module, zelBuffer *errorText,
        bool *checkArchitecture, zelErrorContext *error)
{
    *module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (*module)
        return 0;
    *checkArchitecture = true;
    const char *text = dlerror();
    errorText->assign(text ? text : "unknown dynamic loader error",
            "allocate buffer for loader error message", error);
    return -1;
}

void zelOs_freeLibrary(void *module)
{
    dlclose(module);
}

void *zelOs_getSymbol(void *module, const char *name)
{
    return dlsym(module, name);
}

//-----------------------------------------------------------------------------
// zelOs_findWrongArchitecture()
//   A name with a directory is the file itself; a bare name is looked for
// where the loader looks that we can see, the entries of LD_LIBRARY_PATH.
//-----------------------------------------------------------------------------
int zelOs_findWrongArchitecture(const char *name, zelBuffer *path,
        const char **foundPath, zelErrorContext *error)
{
    if (strchr(name, '/')) {
        if (!zelOs_isWrongArchitecture(name))
            return 0;
        *foundPath = name;
        return 1;
    }
    const char *searchPath = getenv("LD_LIBRARY_PATH");
    if (!searchPath)
        return 0;
    return zelOs_findWrongArchitectureInList(searchPath, ':', '/', name,
            "allocate load params name buffer (LD_LIBRARY_PATH)", path,
            foundPath, error);
}

//-----------------------------------------------------------------------------
// zelOs_isWrongArchitecture()
//   An ELF file whose class is not 64-bit or whose machine is not x86-64.
//-----------------------------------------------------------------------------
bool zelOs_isWrongArchitecture(const char *path)
{
    unsigned char header[zelOsElfHeaderNeeded];
    FILE *file = fopen(path, "rb");
    if (!file)
        return false;
    size_t numRead = fread(header, 1, sizeof(header), file);
    fclose(file);
    if (numRead < sizeof(header) ||
            memcmp(header, zelOsElfMagic, sizeof(zelOsElfMagic)) != 0)
        return false;
    const unsigned char *machineBytes = header + zelOsElfMachineOffset;
    unsigned machine = (header[zelOsElfDataOffset] == zelOsElfDataBigEndian) ?
            (unsigned) (machineBytes[0] << 8 | machineBytes[1]) :
            (unsigned) (machineBytes[1] << 8 | machineBytes[0]);
    return header[zelOsElfClassOffset] != zelOsElfClass64 ||
            machine != zelOsElfMachineX86_64;
}

//-----------------------------------------------------------------------------
// zelOs_getModuleFileName()
//   The file that holds this function: the add-on, or the program when the
// driver is linked into one.
//-----------------------------------------------------------------------------
int zelOs_getModuleFileName(zelBuffer *name, zelErrorContext *error)
{
    Dl_info info;

    if (!dladdr(reinterpret_cast<void *>(&zelOs_getModuleFileName), &info) ||
            !info.dli_fname || !info.dli_fname[0])
        return -1;
    return name->assign(info.dli_fname, "allocate module name", error);
}

int zelOs_getErrorText(unsigned long osError, zelBuffer *text,
        zelErrorContext *error)
{
    char buffer[256];
    const char *message = strerror_r((int) osError, buffer, sizeof(buffer));
    return text->assign(message, "allocate buffer for OS error message",
            error);
}

const char *zelOs_getEnv(const char *name)
{
    return getenv(name);
}

int zelOs_setEnv(const char *name, const char *value, unsigned long *osError)
{
    if (setenv(name, value, 1) == 0)
        return 0;
    *osError = (unsigned long) errno;
    return -1;
}

unsigned long long zelOs_getThreadId()
{
    return (unsigned long long) syscall(SYS_gettid);
}

void zelOs_getLocalTime(zelOsLocalTime *localTime)
{
    struct timespec now;
    struct tm parts;

    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, &parts);
    localTime->year = parts.tm_year + 1900;
    localTime->month = parts.tm_mon + 1;
    localTime->day = parts.tm_mday;
    localTime->hour = parts.tm_hour;
    localTime->minute = parts.tm_min;
    localTime->second = parts.tm_sec;
    localTime->millisecond = (int) (now.tv_nsec / 1000000);
}

#endif // _WIN32
