// zelOsWindows.cpp - the OS layer on Windows: LoadLibrary and the system's
// error texts, the add-on's own module file, PE headers for the
// architecture test.
#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "zelError.h"
#include "zelMemory.h"
#include "zelOs.h"

// Loads the client library and, when that fails, supplies what is needed to explain why. A failed
// load turns its error number into text, and only a bad image format asks for the search that
// reads PE headers of candidate files in the current directory and along PATH. Texts and paths are
// written into buffers the caller passes in, so a path that was found lasts only until its buffer
// is used again. The functions keep no state of their own between calls.
const char *const zelOsLibraryNames[] = { "vxl.dll" };
const size_t zelOsNumLibraryNames =
        sizeof(zelOsLibraryNames) / sizeof(zelOsLibraryNames[0]);
const char zelOsDirSeparator = '\\';

// DOS and PE header fields read by the architecture test
static const uint16_t zelOsDosSignature = 0x5A4D;
static const size_t zelOsDosHeaderSize = 64;
static const size_t zelOsPeOffsetPosition = 60;
// The read of the PE header must deliver this many bytes; a file that ends sooner is not taken for
// an image.
static const size_t zelOsPeHeaderSize = 264;
static const uint32_t zelOsPeSignature = 0x00004550;
static const uint16_t zelOsPeMachineX86_64 = 0x8664;

// languages of system messages: English (United States), then the user's
static const DWORD zelOsLanguageEnglishUs = 0x0409;
static const DWORD zelOsLanguageUserDefault = 0x0400;

static const size_t zelOsInitialModuleNameSize = 260;
// Room for the fallback message: 40 characters of fixed text, at most 11 for a 32-bit number with
// its sign, and the terminator make 52.
static const size_t zelOsFallbackErrorTextSize = 62;

// Assembles the value byte by byte, so it needs neither alignment nor a matching host byte order.
// The bytes 0x64 0x86 give 0x8664.
static uint16_t zelOs_readLe16(const unsigned char *bytes)
{
    return (uint16_t) (bytes[0] | bytes[1] << 8);
}

// Each byte is widened to unsigned before its shift, because shifting a byte of 0x80 or more by 24
// would overflow a signed int. The bytes 0x50 0x45 0 0 give 0x00004550.
static uint32_t zelOs_readLe32(const unsigned char *bytes)
{
    return (uint32_t) bytes[0] | (uint32_t) bytes[1] << 8 |
            (uint32_t) bytes[2] << 16 | (uint32_t) bytes[3] << 24;
}

int zelOs_loadLibrary(const char *name, void **module, zelBuffer *errorText,
        bool *checkArchitecture, zelErrorContext *error)
{
    HMODULE handle = LoadLibraryA(name);
    if (handle) {
        *module = (void *) handle;
        return 0;
    }
    // Read at once, before another system call can replace the thread's last error.
    DWORD osError = GetLastError();
    *checkArchitecture = (osError == ERROR_BAD_EXE_FORMAT);
    zelOs_getErrorText(osError, errorText, error);
    return -1;
}

void zelOs_freeLibrary(void *module)
{
    FreeLibrary((HMODULE) module);
}

void *zelOs_getSymbol(void *module, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress((HMODULE) module, name));
}

//-----------------------------------------------------------------------------
// zelOs_findWrongArchitecture()
//   A name with a backslash is the file itself; a bare name is looked for in
// the current directory and then in each entry of PATH, as the OS does.
//-----------------------------------------------------------------------------
int zelOs_findWrongArchitecture(const char *name, zelBuffer *path,
        const char **foundPath, zelErrorContext *error)
{
    if (strchr(name, '\\')) {
        if (!zelOs_isWrongArchitecture(name))
            return 0;
        *foundPath = name;
        return 1;
    }
    // Called without a buffer, this returns the size needed including the terminator; the call
    // with a buffer returns the length without it. For a directory of 6 characters that is 7 and
    // then 6.
    DWORD dirLength = GetCurrentDirectoryA(0, NULL);
    if (dirLength > 0) {
        size_t needed = dirLength + 1 + strlen(name) + 1;
        if (path->ensure(needed,
                "allocate load params name buffer (current dir)", error) < 0)
            return -1;
        dirLength = GetCurrentDirectoryA((DWORD) needed, path->ptr);
        // The directory can change between the two calls. A result of needed or more means it no
        // longer fits and the buffer holds no usable path, so the current directory is skipped and
        // the search goes on with PATH.
        if (dirLength > 0 && dirLength < needed) {
            // Appends over the directory's terminator. With 6 characters and the name vxl.dll,
            // needed is 16, which leaves 10 bytes for the 9 of the separator, name and terminator.
            snprintf(path->ptr + dirLength, needed - dirLength, "\\%s", name);
            if (zelOs_isWrongArchitecture(path->ptr)) {
                *foundPath = path->ptr;
                return 1;
            }
        }
    }
    const char *searchPath = getenv("PATH");
    if (!searchPath)
        return 0;
    return zelOs_findWrongArchitectureInList(searchPath, ';', '\\', name,
            "allocate load params name buffer (PATH)", path, foundPath,
            error);
}

//-----------------------------------------------------------------------------
// zelOs_isWrongArchitecture()
//   A PE image whose machine is not x86-64.
//-----------------------------------------------------------------------------
bool zelOs_isWrongArchitecture(const char *path)
{
    unsigned char dosHeader[zelOsDosHeaderSize];
    unsigned char peHeader[zelOsPeHeaderSize];
    bool wrongArchitecture = false;

    FILE *file = fopen(path, "rb");
    if (!file)
        return false;
    // A file that is too short or lacks the DOS signature leaves the result false, so something
    // that is no image is never reported as the wrong architecture.
    if (fread(dosHeader, 1, sizeof(dosHeader), file) == sizeof(dosHeader) &&
            zelOs_readLe16(dosHeader) == zelOsDosSignature) {
        long peOffset = (long) zelOs_readLe32(dosHeader +
                zelOsPeOffsetPosition);
        // The machine field follows directly after the 4-byte signature, hence the offset of 4 in
        // the comparison below.
        if (fseek(file, peOffset, SEEK_SET) == 0 &&
                fread(peHeader, 1, sizeof(peHeader), file) ==
                        sizeof(peHeader) &&
                zelOs_readLe32(peHeader) == zelOsPeSignature)
            wrongArchitecture =
                    zelOs_readLe16(peHeader + 4) != zelOsPeMachineX86_64;
    }
    fclose(file);
    return wrongArchitecture;
}

//-----------------------------------------------------------------------------
// zelOs_getModuleFileName()
//   The module that holds this function, read into a buffer that doubles
// while the name fills it completely.
//-----------------------------------------------------------------------------
int zelOs_getModuleFileName(zelBuffer *name, zelErrorContext *error)
{
    HMODULE module;
    int status = -1;

    // Finds the module from an address inside it, so a driver in a DLL gets the DLL's file and not
    // the program's. Without a flag to the contrary the call also adds a reference to the module,
    // which the FreeLibrary at the end gives back.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
            (LPCSTR) &zelOs_getModuleFileName, &module))
        return -1;
    for (size_t size = zelOsInitialModuleNameSize; ; size *= 2) {
        if (name->ensure(size, "allocate module name", error) < 0)
            break;
        DWORD length = GetModuleFileNameA(module, name->ptr, (DWORD) size);
        if (length == 0)
            break;
        // A name that was cut off is reported with a length equal to the buffer size, so only a
        // smaller length proves it complete. The sizes tried are 260, 520, 1040 and so on.
        if (length < size) {
            status = 0;
            break;
        }
    }
    FreeLibrary(module);
    return status;
}

//-----------------------------------------------------------------------------
// zelOs_getErrorText()
//   The system message of an error number in English, else in the user's
// language, without trailing periods and white space, as UTF-8.
//-----------------------------------------------------------------------------
int zelOs_getErrorText(unsigned long osError, zelBuffer *text,
        zelErrorContext *error)
{
    // The system allocates the message, so the address of the pointer is passed in place of a
    // buffer and LocalFree must release it. Inserts are ignored because a message may contain
    // placeholders for which there are no arguments here.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER |
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t *message = NULL;
    int status = -1;

    DWORD length = FormatMessageW(flags, NULL, (DWORD) osError,
            zelOsLanguageEnglishUs, (LPWSTR) &message, 0, NULL);
    // Only a missing English message leads to the second try; any other failure goes straight to
    // the fallback text.
    if (length == 0 && GetLastError() == ERROR_MUI_FILE_NOT_FOUND)
        length = FormatMessageW(flags, NULL, (DWORD) osError,
                zelOsLanguageUserDefault, (LPWSTR) &message, 0, NULL);
    if (length > 0 && message) {
        // Trimming lets the text be embedded in a longer message: "Access is denied." with its
        // line break shrinks from 19 characters to 16. Characters from 128 up are left alone.
        while (length > 0 && message[length - 1] < 128 &&
                (message[length - 1] == L'.' ||
                        iswspace(message[length - 1])))
            length--;
        // The first conversion only measures. As the length is given explicitly, the size does not
        // include a terminator, so one byte more is allocated and the terminator is set by hand.
        int size = (length == 0) ? 0 : WideCharToMultiByte(CP_UTF8, 0,
                message, (int) length, NULL, 0, NULL, NULL);
        if (size > 0 && text->ensure((size_t) size + 1,
                "allocate buffer for Windows error message", error) == 0) {
            size = WideCharToMultiByte(CP_UTF8, 0, message, (int) length,
                    text->ptr, size, NULL, NULL);
            if (size > 0) {
                text->ptr[size] = '\0';
                status = 0;
            }
        }
    }
    if (message)
        LocalFree(message);
    if (status == 0)
        return 0;
    // Reached when there is no message, when trimming left nothing of it, or when the conversion
    // failed. The caller then still gets a text containing the number.
    if (text->ensure(zelOsFallbackErrorTextSize,
            "allocate buffer for fallback error message", error) < 0)
        return -1;
    snprintf(text->ptr, zelOsFallbackErrorTextSize,
            "failed to get message for Windows Error %d", (int) osError);
    return 0;
}

const char *zelOs_getEnv(const char *name)
{
    return getenv(name);
}

int zelOs_setEnv(const char *name, const char *value, unsigned long *osError)
{
    if (SetEnvironmentVariableA(name, value))
        return 0;
    *osError = GetLastError();
    return -1;
}

unsigned long long zelOs_getThreadId()
{
    return (unsigned long long) GetCurrentThreadId();
}

void zelOs_getLocalTime(zelOsLocalTime *localTime)
{
    SYSTEMTIME now;

    GetLocalTime(&now);
    // SYSTEMTIME holds the full year and counts months from 1, so the fields are copied without
    // correction.
    localTime->year = now.wYear;
    localTime->month = now.wMonth;
    localTime->day = now.wDay;
    localTime->hour = now.wHour;
    localTime->minute = now.wMinute;
    localTime->second = now.wSecond;
    localTime->millisecond = now.wMilliseconds;
}

#endif // _WIN32
