// vxlText.cpp - call texts to UTF-8 and back.
#include "vxlText.h"

#include "vxlCharset.h"

#include <memory>

namespace {

// Converts into a buffer that is wiped before it is released.
int convert(VXLError *error, uint16_t toId, uint16_t fromId, const void *text, size_t length,
            VxlSecret &out)
{
    if (!text && length)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "text");
    // Both look-ups are dereferenced unchecked, so the ids must be those of known sets.
    const VxlCharset &to = *vxlCharset_byId(toId);
    const VxlCharset &from = *vxlCharset_byId(fromId);
    // Equal ids need no conversion: the bytes are taken as they are, without a check for malformed
    // text.
    if (toId == fromId) {
        out.assign(text, length);
        return VXL_SUCCESS;
    }
    // Each character grows to at most three bytes of UTF-8 or four of UTF-16.
    size_t size = length * 4 + 4;
    // A text of 10 bytes gets 44, and an empty one still gets 4.
    std::unique_ptr<char[]> buffer(new char[size]);
    VxlConvertResult result = vxlCharset_convert(to, buffer.get(), size, from, text, length);
    // Malformed is the only status tested, which relies on the buffer having room for the whole
    // result.
    if (result.status == VxlConvertStatus::malformed) {
        // Part of a password may already have been converted, so the failure path wipes the buffer
        // too.
        vxlPassword_wipe(buffer.get(), size);
        return vxlError_set(error, VXL_ERR_MALFORMED_TEXT, from.name, result.length);
    }
    out.assign(buffer.get(), result.length);
    vxlPassword_wipe(buffer.get(), size);
    return VXL_SUCCESS;
}

} // namespace

// The caller's string is assigned only after success and keeps its content on failure.
int vxlText_toUtf8(VXLError *error, const VXLEnv *env, const void *text, size_t length,
                   std::string &utf8)
{
    VxlSecret converted;
    if (convert(error, VXL_CHARSET_UTF8, env->charsetId, text, length, converted) != VXL_SUCCESS)
        return VXL_ERROR;
    utf8.assign(converted.data(), converted.length());
    return VXL_SUCCESS;
}

// Converts straight into the VxlSecret, with no std::string in between.
int vxlText_secretToUtf8(VXLError *error, const VXLEnv *env, const void *text, size_t length,
                         VxlSecret &utf8)
{
    return convert(error, VXL_CHARSET_UTF8, env->charsetId, text, length, utf8);
}

int vxlText_fromUtf8(VXLError *error, const VXLEnv *env, const std::string &utf8,
                     std::string &text)
{
    VxlSecret converted;
    if (convert(error, env->charsetId, VXL_CHARSET_UTF8, utf8.data(), utf8.size(), converted) !=
        VXL_SUCCESS)
        return VXL_ERROR;
    // The length is passed along because text in the target set may contain zero bytes.
    text.assign(converted.data(), converted.length());
    return VXL_SUCCESS;
}
