// zelContext.h - contexts and the defaults of the create-parameter records
// (zelContext.cpp).
#ifndef ZEL_CONTEXT_H
#define ZEL_CONTEXT_H

#include "zelHandle.h"

struct zelContext {
    zelHandleHeader header;
    char *defaultEncoding;
    char *defaultDriverName;
    const zelVersionInfo *versionInfo;
    uint8_t interfaceMinorVersion;
};

void zelContext_free(void *handle, zelErrorContext *error);

// The defaults of the create-parameter records.
void zelContext_defaultCommonCreateParams(const zelContext *context,
        zelCommonCreateParams *params);
void zelContext_defaultPoolCreateParams(zelPoolCreateParams *params);

// The common parameters a connection or pool uses: the caller's record, or
// the defaults when it gives none.
void zelContext_useCommonCreateParams(const zelContext *context,
        const zelCommonCreateParams *given, zelCommonCreateParams *params);

#endif // ZEL_CONTEXT_H
