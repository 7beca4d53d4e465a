// vxlLobCalls.cpp - the LOB calls of the API: temporary LOBs, reading,
// writing, trimming, lengths, assigning locators, opening and closing.
#include "vxlLob.h"

#include "vxlCall.h"
#include "vxlCharset.h"
#include "vxlLobFile.h"
#include "vxlLobRow.h"
#include "vxlLobTemporary.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlStmtErrors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t ENGINE_CHARSET = VXL_CHARSET_UTF8;

// Runs `body(locator)` as a call on the service context's session, for a
// live locator; a locator without a value fails unless `anyValue`.
template <class Body>
int lobCall(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, VxlFunction function,
            bool anyValue, Body body)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    VXLLobLocator *lob = vxlHandle_as<VXLLobLocator>(locator);
    if (!lob)
        return VXL_INVALID_HANDLE;
    if (!anyValue && lob->source == VxlLobSource::none)
        return vxlError_set(error, VXL_ERR_LOB_INVALID_LOCATOR);
    return vxlGuard(error, [&] {
        VxlCall call(function, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        return body(call, *lob);
    });
}

uint16_t charsetFor(const VXLLobLocator &lob, uint16_t csid, uint8_t csfrm)
{
    if (csid)
        return csid;
    VXLEnv *env = lob.env;
    return (csfrm == 2 || lob.charsetForm == 2) ? env->ncharsetId : env->charsetId;
}

// What a read and a write are given: one piece, amounts, a buffer of its
// length, an offset from 1.
int checkTransfer(VXLError *error, uint8_t piece, const void *context, const void *callback,
                  const uint64_t *byteAmount, const uint64_t *charAmount, const void *buffer,
                  uint64_t bufferLength, uint64_t offset)
{
    if (piece != VXL_ONE_PIECE || context || callback)
        return vxlError_set(error, VXL_ERR_NOT_SUPPORTED_YET, "reading or writing a LOB in pieces");
    if (!byteAmount || !charAmount || (!buffer && bufferLength))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "amount or buffer");
    if (offset == 0)
        return vxlError_set(error, VXL_ERR_LOB_ARGUMENT, "offset 0");
    return VXL_SUCCESS;
}

int readFile(VxlCall &call, VXLLobLocator &lob, uint64_t offset, uint64_t *byteAmount,
             uint64_t *charAmount, void *buffer, uint64_t bufferLength)
{
    if (lob.fd < 0)
        return vxlError_set(call.error(), VXL_ERR_LOB_NOT_OPEN);
    uint64_t want = *byteAmount ? std::min(*byteAmount, bufferLength) : bufferLength;
    size_t read = 0;
    if (vxlLobFile_read(call.error(), lob, offset - 1, buffer, static_cast<size_t>(want), read) !=
        VXL_SUCCESS)
        return VXL_ERROR;
    *byteAmount = *charAmount = read;
    return VXL_SUCCESS;
}

// Reads whole characters of a temporary or fetched value from `offset`.
int readText(VXLError *error, VXLLobLocator &lob, uint64_t offset, uint64_t want,
             uint16_t charset, void *buffer, uint64_t room, uint64_t &bytes, uint64_t &chars)
{
    bytes = chars = 0;
    if (offset > lob.characters)
        return VXL_SUCCESS;
    size_t start = lob.byteOf(offset);
    // At most four bytes of text for each byte of room.
    std::string_view text(lob.value.data() + start,
                          std::min<uint64_t>(lob.value.size() - start, room * 4 + 4));
    size_t used = 0;
    if (vxlLob_readCharacters(error, text, want, charset, buffer, room, bytes, chars, used) !=
        VXL_SUCCESS)
        return VXL_ERROR;
    if (chars) { // the next read most likely starts where this one ends
        lob.cursorChar = offset + chars;
        lob.cursorByte = start + used;
    }
    return VXL_SUCCESS;
}

// The text or bytes given to a write, as the locator keeps them: a BLOB's
// bytes as they stand, a character LOB's text converted into `converted`.
int givenValue(VXLError *error, const VXLLobLocator &lob, uint16_t charset, const void *buffer,
               uint64_t length, std::string &converted, std::string_view &out)
{
    if (!lob.isCharacter()) {
        out = std::string_view(static_cast<const char *>(buffer), static_cast<size_t>(length));
        return VXL_SUCCESS;
    }
    converted.resize(static_cast<size_t>(length) * 4 + 4);
    size_t written = 0;
    if (vxlCharset_convertText(error, ENGINE_CHARSET, converted.data(), converted.size(), charset,
                               buffer, static_cast<size_t>(length), &written) != VXL_SUCCESS)
        return VXL_ERROR;
    converted.resize(written);
    out = converted;
    return VXL_SUCCESS;
}

// A locator that changes its row reads the row from then on.
VXLLobLocator &dropCache(VXLLobLocator &lob)
{
    if (lob.cached) {
        lob.cached = false;
        lob.value.clear();
        lob.cursorChar = 1;
        lob.cursorByte = 0;
    }
    return lob;
}

int checkChangeable(VXLError *error, const VXLLobLocator &lob)
{
    if (lob.source == VxlLobSource::file)
        return vxlError_set(error, VXL_ERR_LOB_FILE_READ_ONLY);
    if (lob.source == VxlLobSource::fetched)
        return vxlError_set(error, VXL_ERR_LOB_FETCHED_READ_ONLY);
    return VXL_SUCCESS;
}

} // namespace

int VXLLobCreateTemporary(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                          uint16_t /*csid*/, uint8_t csfrm, uint8_t lobType, int /*cache*/,
                          uint16_t duration)
{
    if ((lobType != VXL_TEMP_BLOB && lobType != VXL_TEMP_CLOB) ||
        duration != VXL_DURATION_SESSION || (csfrm != 1 && csfrm != 2))
        return vxlError_set(error, VXL_ERR_LOB_ARGUMENT, "LOB type, form or duration");
    return lobCall(svc, error, locator, VxlFunction::lobCreateTemporary, true,
                   [&](VxlCall &call, VXLLobLocator &lob) {
                       lob.lobType = lobType == VXL_TEMP_BLOB ? VXL_TYPE_BLOB : VXL_TYPE_CLOB;
                       lob.charsetForm = lob.lobType == VXL_TYPE_CLOB ? csfrm : 1;
                       lob.setValue(VxlLobSource::temporary, std::string());
                       vxlLobTemporary_attach(lob, &call.session());
                       return VXL_SUCCESS;
                   });
}

int VXLLobFreeTemporary(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator)
{
    return lobCall(svc, error, locator, VxlFunction::lobFreeTemporary, false,
                   [&](VxlCall &call, VXLLobLocator &lob) {
                       if (lob.source != VxlLobSource::temporary)
                           return vxlError_set(call.error(), VXL_ERR_LOB_NOT_TEMPORARY);
                       lob.setValue(VxlLobSource::none, std::string());
                       lob.value.shrink_to_fit();
                       return VXL_SUCCESS;
                   });
}

int VXLLobIsTemporary(VXLEnv *env, VXLError *error, VXLLobLocator *locator, int *isTemporary)
{
    const VXLLobLocator *lob = vxlHandle_as<VXLLobLocator>(locator);
    if (!vxlHandle_as<VXLEnv>(env) || !lob)
        return VXL_INVALID_HANDLE;
    if (!isTemporary)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "isTemporary");
    *isTemporary = lob->source == VxlLobSource::temporary;
    return VXL_SUCCESS;
}

int VXLLobRead2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, uint64_t *byteAmount,
                uint64_t *charAmount, uint64_t offset, void *buffer, uint64_t bufferLength,
                uint8_t piece, void *context, void *callback, uint16_t csid, uint8_t csfrm)
{
    if (checkTransfer(error, piece, context, callback, byteAmount, charAmount, buffer,
                      bufferLength, offset) != VXL_SUCCESS)
        return VXL_ERROR;
    return lobCall(svc, error, locator, VxlFunction::lobRead, false,
                   [&](VxlCall &call, VXLLobLocator &lob) {
        if (lob.source == VxlLobSource::file)
            return readFile(call, lob, offset, byteAmount, charAmount, buffer, bufferLength);
        if (lob.source == VxlLobSource::row && !lob.cached) {
            uint64_t want = lob.isCharacter() ? *charAmount : *byteAmount;
            return vxlLobRow_read(call, lob, offset, want, charsetFor(lob, csid, csfrm), buffer,
                                  bufferLength, *byteAmount, *charAmount);
        }
        if (lob.isCharacter()) {
            uint64_t bytes = 0, chars = 0;
            if (readText(error, lob, offset, *charAmount, charsetFor(lob, csid, csfrm), buffer,
                         bufferLength, bytes, chars) != VXL_SUCCESS)
                return VXL_ERROR;
            *byteAmount = bytes;
            *charAmount = chars;
            return VXL_SUCCESS;
        }
        uint64_t want = *byteAmount ? std::min(*byteAmount, bufferLength) : bufferLength;
        uint64_t size = lob.value.size();
        uint64_t n = offset > size ? 0 : std::min(want, size - offset + 1);
        if (n)
            std::memcpy(buffer, lob.value.data() + offset - 1, static_cast<size_t>(n));
        *byteAmount = *charAmount = n;
        return VXL_SUCCESS;
    });
}

int VXLLobWrite2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, uint64_t *byteAmount,
                 uint64_t *charAmount, uint64_t offset, const void *buffer,
                 uint64_t bufferLength, uint8_t piece, void *context, void *callback,
                 uint16_t csid, uint8_t csfrm)
{
    if (checkTransfer(error, piece, context, callback, byteAmount, charAmount, buffer,
                      bufferLength, offset) != VXL_SUCCESS)
        return VXL_ERROR;
    uint64_t length = *byteAmount ? std::min(*byteAmount, bufferLength) : bufferLength;
    return lobCall(svc, error, locator, VxlFunction::lobWrite, false,
                   [&](VxlCall &call, VXLLobLocator &lob) {
        if (checkChangeable(call.error(), lob) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string converted;
        std::string_view given;
        if (givenValue(call.error(), lob, charsetFor(lob, csid, csfrm), buffer, length, converted,
                       given) != VXL_SUCCESS)
            return VXL_ERROR;
        uint64_t chars = lob.isCharacter() ? vxlLob_countCharacters(given.data(), given.size())
                                           : given.size();
        *byteAmount = length;
        *charAmount = chars;
        if (lob.source == VxlLobSource::row)
            return vxlLobRow_write(call, dropCache(lob), offset, given, chars);
        if (offset > lob.characters + 1) { // the gap before the offset
            lob.value.append(static_cast<size_t>(offset - 1 - lob.characters),
                             lob.isCharacter() ? ' ' : '\0');
            lob.characters = offset - 1;
        }
        size_t start = lob.byteOf(offset);
        size_t end = lob.advance(start, chars);
        lob.value.replace(start, end - start, given);
        lob.characters = std::max(lob.characters, offset + chars - 1);
        lob.cursorChar = offset + chars; // where the next write in order starts
        lob.cursorByte = start + given.size();
        return VXL_SUCCESS;
    });
}

int VXLLobTrim2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, uint64_t newLength)
{
    VXLLobLocator *lob = vxlHandle_as<VXLLobLocator>(locator);
    if (lob && lob->source == VxlLobSource::none)
        return VXL_INVALID_HANDLE; // no value to trim
    return lobCall(svc, error, locator, VxlFunction::lobTrim, false,
                   [&](VxlCall &call, VXLLobLocator &lob) {
        if (checkChangeable(call.error(), lob) != VXL_SUCCESS)
            return VXL_ERROR;
        if (lob.source == VxlLobSource::row)
            return vxlLobRow_trim(call, dropCache(lob), newLength);
        if (newLength > lob.characters)
            return vxlError_set(call.error(), VXL_ERR_LOB_TRIM_LENGTH);
        lob.value.resize(lob.byteOf(newLength + 1));
        lob.characters = newLength;
        lob.cursorChar = 1;
        lob.cursorByte = 0;
        return VXL_SUCCESS;
    });
}

int VXLLobGetLength2(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, uint64_t *length)
{
    if (!length)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "length");
    return lobCall(svc, error, locator, VxlFunction::lobGetLength, false,
                   [&](VxlCall &call, VXLLobLocator &lob) {
        if (lob.source == VxlLobSource::file)
            return vxlLobFile_length(call.error(), call.session().database(), lob, *length);
        if (lob.source == VxlLobSource::row && !lob.cached)
            return vxlLobRow_length(call, lob, *length);
        *length = lob.characters;
        return VXL_SUCCESS;
    });
}

int VXLLobGetChunkSize(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator,
                       uint32_t *chunkSize)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLLobLocator>(locator))
        return VXL_INVALID_HANDLE;
    if (!chunkSize)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "chunkSize");
    *chunkSize = VXL_LOB_CHUNK_SIZE;
    return VXL_SUCCESS;
}

int VXLLobLocatorAssign(VXLSvcCtx *svc, VXLError *error, const VXLLobLocator *source,
                        VXLLobLocator **target)
{
    const VXLLobLocator *from = vxlHandle_as<VXLLobLocator>(source);
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !from)
        return VXL_INVALID_HANDLE;
    if (!target)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "target");
    VXLLobLocator *to = vxlHandle_as<VXLLobLocator>(*target);
    if (!to)
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        from->assignTo(*to);
        return VXL_SUCCESS;
    });
}

int VXLLobIsOpen(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, int *isOpen)
{
    const VXLLobLocator *lob = vxlHandle_as<VXLLobLocator>(locator);
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !lob)
        return VXL_INVALID_HANDLE;
    if (!isOpen)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "isOpen");
    if (lob->source == VxlLobSource::none)
        return vxlError_set(error, VXL_ERR_LOB_INVALID_LOCATOR);
    *isOpen = lob->open;
    return VXL_SUCCESS;
}

int VXLLobOpen(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator, uint8_t mode)
{
    if (mode != VXL_LOB_READONLY && mode != VXL_LOB_READWRITE)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    return lobCall(svc, error, locator, VxlFunction::lobOpen, false,
                   [&](VxlCall &call, VXLLobLocator &lob) {
        if (lob.open)
            return vxlError_set(call.error(), VXL_ERR_LOB_ALREADY_OPEN);
        if (lob.source == VxlLobSource::file) {
            if (mode != VXL_LOB_READONLY)
                return vxlError_set(call.error(), VXL_ERR_LOB_FILE_READ_ONLY);
            if (vxlLobFile_open(call.error(), call.session().database(), lob) != VXL_SUCCESS)
                return VXL_ERROR;
        }
        lob.open = true;
        return VXL_SUCCESS;
    });
}

int VXLLobClose(VXLSvcCtx *svc, VXLError *error, VXLLobLocator *locator)
{
    return lobCall(svc, error, locator, VxlFunction::lobClose, false,
                   [&](VxlCall &call, VXLLobLocator &lob) {
        if (!lob.open)
            return vxlError_set(call.error(), VXL_ERR_LOB_NOT_OPEN);
        vxlLobFile_close(lob);
        lob.open = false;
        return VXL_SUCCESS;
    });
}
