// zelCharset.cpp - character-set names and VXL character-set ids, both
// ways. Names are IANA-style ("UTF-8"); VXL's own names are mapped.
#include <cstring>

#include "zelEnv.h"
#include "zelError.h"
#include "zelGlobal.h"
#include "zelVxl.h"

// the buffer VXL writes a character-set name into
static const size_t zelCharsetNameSize = ZEL_MAX_CHARSET_NAME_SIZE;

//-----------------------------------------------------------------------------
// zelCharset_getIdFromName()
//   The three well-known names match exactly; UTF-16 with a byte order is
// refused; anything else is asked of VXL, first as it is and then mapped
// from its IANA form to VXL's own name.
//-----------------------------------------------------------------------------
int zelCharset_getIdFromName(const char *name, uint16_t *id,
        zelErrorContext *error)
{
    char vxlName[zelCharsetNameSize];
    bool mapped;

    if (strcmp(name, ZEL_CHARSET_NAME_UTF8) == 0) {
        *id = ZEL_CHARSET_ID_UTF8;
        return 0;
    }
    if (strcmp(name, ZEL_CHARSET_NAME_UTF16) == 0) {
        *id = ZEL_CHARSET_ID_UTF16;
        return 0;
    }
    if (strcmp(name, ZEL_CHARSET_NAME_ASCII) == 0) {
        *id = ZEL_CHARSET_ID_ASCII;
        return 0;
    }
    if (strcmp(name, "UTF-16LE") == 0 || strcmp(name, "UTF-16BE") == 0)
        return zelError_set(error, "check encoding", ZEL_ERR_NOT_SUPPORTED);

    VXLEnv *globalEnv = zelGlobal_getEnv();
    if (zelVxl_nlsCharSetNameToId(globalEnv, name, id, error) < 0)
        return -1;
    if (*id)
        return 0;
    if (zelVxl_nlsNameMap(globalEnv, vxlName, sizeof(vxlName), name,
            VXL_NLS_MAP_TO_DATABASE, &mapped, error) < 0)
        return -1;
    if (!mapped)
        return zelError_set(error, "lookup charset", ZEL_ERR_INVALID_CHARSET,
                name);
    return zelVxl_nlsCharSetNameToId(globalEnv, vxlName, id, error);
}

//-----------------------------------------------------------------------------
// zelCharset_getNames()
//   Reads the id VXL uses for an environment and names it. A failed read is
// recorded but the id as read is still named.
//-----------------------------------------------------------------------------
int zelCharset_getNames(zelEnv *env, uint32_t attribute, uint16_t *id,
        char *name, zelErrorContext *error)
{
    char vxlName[zelCharsetNameSize];
    bool found;

    zelVxl_attrGet(env->handle, VXL_HTYPE_ENV, id, nullptr, attribute,
            "get environment", error);
    switch (*id) {
        case ZEL_CHARSET_ID_ASCII:
            strcpy(name, ZEL_CHARSET_NAME_ASCII);
            return 0;
        case ZEL_CHARSET_ID_UTF8:
            strcpy(name, ZEL_CHARSET_NAME_UTF8);
            return 0;
        case ZEL_CHARSET_ID_UTF16:
            strcpy(name, ZEL_CHARSET_NAME_UTF16);
            return 0;
    }
    VXLEnv *globalEnv = zelGlobal_getEnv();
    if (zelVxl_nlsCharSetIdToName(globalEnv, vxlName, sizeof(vxlName), *id,
            &found, error) < 0)
        return -1;
    if (!found)
        return zelError_set(error, "lookup Varenta character set name",
                ZEL_ERR_INVALID_CHARSET_ID, (int) *id);
    if (zelVxl_nlsNameMap(globalEnv, name, zelCharsetNameSize, vxlName,
            VXL_NLS_MAP_TO_IANA, &found, error) < 0)
        return -1;
    if (!found)
        return zelError_set(error, "lookup IANA name",
                ZEL_ERR_INVALID_CHARSET_ID, (int) *id);
    return 0;
}
