// zelEnv.h - environments (zelEnv.cpp) and character sets
// (zelCharset.cpp).
#ifndef ZEL_ENV_H
#define ZEL_ENV_H

#include <atomic>
#include <mutex>

#include "zelContext.h"

struct zelHandlePool;

#define ZEL_CHARSET_ID_ASCII 1
#define ZEL_CHARSET_ID_UTF8 873
#define ZEL_CHARSET_ID_UTF16 1000
#define ZEL_CHARSET_NAME_ASCII "ASCII"
#define ZEL_CHARSET_NAME_UTF8 "UTF-8"
#define ZEL_CHARSET_NAME_UTF16 "UTF-16"

struct zelEnv {
    const zelContext *context;
    VXLEnv *handle;
    std::mutex mutex;   // used only when threaded
    char encoding[ZEL_MAX_CHARSET_NAME_SIZE];
    uint32_t maxBytesPerCharacter;
    uint16_t charsetId;
    char nencoding[ZEL_MAX_CHARSET_NAME_SIZE];
    uint32_t nmaxBytesPerCharacter;
    uint16_t ncharsetId;
    zelHandlePool *errorHandles;
    const zelVersionInfo *versionInfo;
    std::atomic<void *> baseDate;
    std::atomic<void *> baseDateTz;
    std::atomic<void *> baseDateLtz;
    bool threaded;
    bool events;
    bool externalHandle;
};

int zelEnv_allocate(zelEnv **env, zelErrorContext *error);
int zelEnv_init(zelEnv *env, const zelContext *context,
        const zelCommonCreateParams *params, VXLEnv *externalHandle,
        uint32_t createMode, zelErrorContext *error);
void zelEnv_free(zelEnv *env, zelErrorContext *error);

// The descriptor of 1970-01-01 00:00:00 +00:00 for a timestamp type
// (2012, 2013 or 2014), made on first use and kept by the environment.
int zelEnv_getBaseDate(zelEnv *env, uint32_t dbTypeNum, void **descriptor,
        zelErrorContext *error);

// Creates a VXL environment (with the traced memory callbacks when memory
// tracing is on); shared by environments and global initialisation.
int zelEnv_createVxlEnv(VXLEnv **handle, uint32_t mode, uint16_t charsetId,
        uint16_t ncharsetId, zelErrorContext *error);

int zelCharset_getIdFromName(const char *name, uint16_t *id,
        zelErrorContext *error);
int zelCharset_getNames(zelEnv *env, uint32_t attribute, uint16_t *id,
        char *name, zelErrorContext *error);

#endif // ZEL_ENV_H
