// vxlText.h - texts of calls, which come in the character set of their
// environment, as the UTF-8 the database works in, and back.
#ifndef VXL_TEXT_H
#define VXL_TEXT_H

#include "vxlInternal.h"
#include "vxlPassword.h"

#include <string>

// Converts a call's text (a null text only with length 0) to UTF-8;
// malformed text is recorded on error (ZKV-21508).
int vxlText_toUtf8(VXLError *error, const VXLEnv *env, const void *text, size_t length,
                   std::string &utf8);

// The same for a password, which is never left behind in unwiped memory.
int vxlText_secretToUtf8(VXLError *error, const VXLEnv *env, const void *text, size_t length,
                         VxlSecret &utf8);

// Converts UTF-8 to the environment's character set.
int vxlText_fromUtf8(VXLError *error, const VXLEnv *env, const std::string &utf8,
                     std::string &text);

#endif // VXL_TEXT_H
