// zelRowid.h - rowid handles (zelRowid.cpp).
#ifndef ZEL_ROWID_H
#define ZEL_ROWID_H

#include "zelHandle.h"

struct zelEnv;

// a rowid: VXL's rowid descriptor and its text, built on first demand
struct zelRowid {
    zelHandleHeader header;
    VXLRowid *handle;
    char *buffer;
    uint16_t bufferLength;
};

// Creates a rowid with an empty descriptor in the environment.
int zelRowid_allocate(zelEnv *env, zelRowid **rowid, zelErrorContext *error);

// The free routine of rowids.
void zelRowid_free(void *handle, zelErrorContext *error);

#endif // ZEL_ROWID_H
