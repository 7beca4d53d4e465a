// decimalFuzz.cpp - fuzzes the decimal scanner and the number text writer.
//
// Any input, read as single-byte text and as UTF-16 text, is either refused
// with one of the scanner's errors or becomes a well-formed number whose
// text scans back to the very same bytes. The first 22 bytes of any input,
// read as a number, are either refused as corrupt or written as a text that
// fits the room variables give it. AddressSanitizer watches every read and
// write of both.
#include <cstdlib>
#include <cstring>

#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"

namespace {

struct zelFuzzEnvs {
    zelFuzzEnvs()
    {
        singleByte.charsetId = ZEL_CHARSET_ID_UTF8;
        utf16.charsetId = ZEL_CHARSET_ID_UTF16;
    }
    zelEnv singleByte;
    zelEnv utf16;
};

void zelFuzz_require(bool condition)
{
    if (!condition)
        abort();
}

bool zelFuzz_isScannerError(zelErrorNum errorNum)
{
    return errorNum == ZEL_ERR_INVALID_NUMBER ||
            errorNum == ZEL_ERR_NUMBER_NOT_REPRESENTABLE ||
            errorNum == ZEL_ERR_NUMBER_TEXT_TOO_LONG ||
            errorNum == ZEL_ERR_NOT_SUPPORTED;
}

void zelFuzz_scan(const uint8_t *data, size_t size, const zelEnv *env,
        zelErrorContext *error)
{
    zelBytes text = { reinterpret_cast<char *>(const_cast<uint8_t *>(data)),
            (uint32_t) size, nullptr };
    VXLNumber number;

    error->buffer->errorNum = ZEL_ERR_NONE;
    if (zelConvert_textToNumber(&text, env, &number, error) < 0) {
        zelFuzz_require(zelFuzz_isScannerError(error->buffer->errorNum));
        return;
    }
    zelFuzz_require(number.bytes[0] >= 1 &&
            number.bytes[0] < VXL_NUMBER_SIZE);

    // exactly the room a variable gives a number's text
    uint32_t room = ZEL_NUMBER_AS_TEXT_CHARS *
            (env->charsetId == ZEL_CHARSET_ID_UTF16 ? 2 : 1);
    char *written = new char[room];
    zelBytes back = { written, room, nullptr };
    VXLNumber again;
    zelFuzz_require(zelConvert_numberToText(&number, env, &back, error) == 0);
    zelFuzz_require(zelConvert_textToNumber(&back, env, &again, error) == 0);
    zelFuzz_require(memcmp(number.bytes, again.bytes,
            number.bytes[0] + 1u) == 0);
    delete[] written;
}

void zelFuzz_decode(const uint8_t *data, size_t size, const zelEnv *env,
        zelErrorContext *error)
{
    VXLNumber number = {};
    memcpy(number.bytes, data, size < VXL_NUMBER_SIZE ? size :
            VXL_NUMBER_SIZE);
    char *written = new char[ZEL_NUMBER_AS_TEXT_CHARS];
    zelBytes text = { written, ZEL_NUMBER_AS_TEXT_CHARS, nullptr };

    error->buffer->errorNum = ZEL_ERR_NONE;
    if (zelConvert_numberToText(&number, env, &text, error) < 0)
        zelFuzz_require(error->buffer->errorNum ==
                ZEL_ERR_INVALID_VXL_NUMBER);
    delete[] written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static zelFuzzEnvs envs;
    zelErrorRecord record = {};
    zelErrorContext error = { &record, nullptr, nullptr };

    zelFuzz_scan(data, size, &envs.singleByte, &error);
    zelFuzz_scan(data, size, &envs.utf16, &error);
    zelFuzz_decode(data, size, &envs.singleByte, &error);
    return 0;
}
