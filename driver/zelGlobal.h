// zelGlobal.h - the process-wide state: initialisation, the global
// environment, error handle, thread key and error record (zelGlobal.cpp).
#ifndef ZEL_GLOBAL_H
#define ZEL_GLOBAL_H

#include "zelError.h"

// Runs on every context creation: initialises the process once (library,
// global environment, error handle, thread key) and then points the error
// context at the calling thread's record.
int zelGlobal_init(const char *fnName, const zelContextCreateParams *params,
        const zelVersionInfo **versionInfo, zelErrorContext *error);

bool zelGlobal_isInitialized();
VXLEnv *zelGlobal_getEnv();
VXLError *zelGlobal_getErrorHandle();
VXLThreadKey *zelGlobal_getThreadKey();
zelErrorRecord *zelGlobal_getProcessErrorRecord();

#endif // ZEL_GLOBAL_H
