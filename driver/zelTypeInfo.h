// zelTypeInfo.h - describing the type of a query column from the client
// library's parameter descriptor (zelTypeInfo.cpp).
#ifndef ZEL_TYPE_INFO_H
#define ZEL_TYPE_INFO_H

#include "zelError.h"

// Fills info from the descriptor, read as descriptorHandleType. A type the
// driver does not know gets database type 0 without an error: the caller
// decides.
int zelTypeInfo_describe(zelConn *conn, void *descriptor,
        uint32_t descriptorHandleType, zelTypeInfo *info,
        zelErrorContext *error);

#endif // ZEL_TYPE_INFO_H
