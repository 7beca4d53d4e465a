// zelObjectAttr.cpp - the attributes of an object type: name and type,
// read from the type's list of attributes.
#include "zelConn.h"
#include "zelMemory.h"
#include "zelObject.h"
#include "zelTypeInfo.h"

int zelObjectAttr_create(zelObjectType *objType, void *list,
        uint32_t position, zelObjectAttr **outAttr, zelErrorContext *error)
{
    void *param = nullptr, *handle = nullptr;
    if (zelVxl_paramGet(list, VXL_DTYPE_PARAM, &param, position,
                    "get attribute param", error) < 0 ||
            zelHandle_allocate(ZEL_HTYPE_OBJECT_ATTR, objType->header.env,
                    &handle, error) < 0)
        return -1;
    zelObjectAttr *attr = static_cast<zelObjectAttr *>(handle);
    zelHandle_setRefCount(objType, error, 1);
    attr->belongsToType = objType;
    if (zelObjectType_readText(param, VXL_DTYPE_PARAM, VXL_ATTR_NAME,
                    "get name", &attr->name, &attr->nameLength, error) < 0 ||
            zelTypeInfo_describe(objType->conn, param, VXL_DTYPE_PARAM,
                    &attr->typeInfo, error) < 0) {
        zelHandle_setRefCount(attr, error, -1);
        return -1;
    }
    *outAttr = attr;
    return 0;
}

void zelObjectAttr_free(void *handle, zelErrorContext *error)
{
    zelObjectAttr *attr = static_cast<zelObjectAttr *>(handle);
    if (attr->typeInfo.objectType)
        zelHandle_setRefCount(attr->typeInfo.objectType, error, -1);
    if (attr->belongsToType)
        zelHandle_setRefCount(attr->belongsToType, error, -1);
    zelMemory_free(attr->name);
    zelHandle_freeRecord(attr);
}

int zelObjectAttr_addRef(zelObjectAttr *attr)
{
    return zelPublicCall_changeRef(__func__, attr, ZEL_HTYPE_OBJECT_ATTR, 1);
}

int zelObjectAttr_release(zelObjectAttr *attr)
{
    return zelPublicCall_changeRef(__func__, attr, ZEL_HTYPE_OBJECT_ATTR,
            -1);
}

int zelObjectAttr_getInfo(zelObjectAttr *attr, zelObjectAttrInfo *info)
{
    return zelPublicCall_run(__func__, attr, ZEL_HTYPE_OBJECT_ATTR,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, info,
                        ZEL_PARAMETER(info)) < 0)
                    return -1;
                info->name = attr->name;
                info->nameLength = attr->nameLength;
                info->typeInfo = attr->typeInfo;
                return 0;
            });
}
