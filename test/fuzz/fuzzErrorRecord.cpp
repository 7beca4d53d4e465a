// fuzzErrorRecord.cpp - the driver's error recording as the fuzz target
// needs it: the number and the action of the error, nothing else.
#include "zelError.h"

int zelError_set(zelErrorContext *error, const char *action,
        zelErrorNum errorNum, ...)
{
    if (error) {
        error->buffer->errorNum = errorNum;
        error->buffer->action = action;
    }
    return -1;
}
