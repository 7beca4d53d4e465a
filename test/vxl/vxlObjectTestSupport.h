// The fixture of the suites of object types and instances: a session of
// an environment made for objects, and readers of describes.
#ifndef VXL_OBJECT_TEST_SUPPORT_H
#define VXL_OBJECT_TEST_SUPPORT_H

#include "vxlSqlStmtTestSupport.h"

#include <cstring>
#include <string>

// Reads type descriptions and pins type descriptors through the fixture's session `s` and its
// error handle. A describe handle goes to `paramOf`, and the parameter that comes back feeds
// `attribute`, `u16`, `text` and `attributes`; `pinned` and `typeNamed` give descriptors instead.
// Handles and pins pass to the caller, who frees or unpins them. The checks in these helpers are
// EXPECTs, so after a failure the helper still returns and the test goes on.
class VxlObjectTest : public VxlSqlStmtTest {
protected:
    // Set in the constructor because googletest runs it before SetUp, so the mode is in place by
    // the time any set-up reads it.
    VxlObjectTest() { envMode = VXL_MODE_THREADED | VXL_MODE_OBJECT; }

    // Runs a statement on another session: 0, or its error's code.
    int32_t statementOn(VxlTestSession &who, const std::string &text)
    {
        // `exec` takes no session, so the fixture's own is swapped out for the call and put back
        // before returning. `who` is only copied from.
        VxlTestSession mine = s;
        s = who;
        int32_t code = exec(text);
        s = mine;
        return code;
    }

    VXLDescribe *describeByName(const std::string &name)
    {
        // The caller owns this handle and frees it with VXLHandleFree, also when the describe
        // below fails.
        VXLDescribe *describe = alloc<VXLDescribe>(VXL_HTYPE_DESCRIBE);
        EXPECT_EQ(VXLDescribeAny(s.svc, error, const_cast<char *>(name.data()), vxlLength(name),
                                 VXL_OTYPE_NAME, VXL_DEFAULT_INFO_LEVEL, VXL_PTYPE_TYPE, describe),
                  VXL_SUCCESS)
            << name << ": " << vxlTestError(error).message;
        return describe;
    }
    VXLParam *paramOf(VXLDescribe *describe)
    {
        VXLParam *param = nullptr;
        EXPECT_EQ(VXLAttrGet(describe, VXL_HTYPE_DESCRIBE, &param, nullptr, VXL_ATTR_PARAM, error),
                  VXL_SUCCESS);
        return param;
    }
    VXLParam *paramList(VXLParam *type)
    {
        VXLParam *list = nullptr;
        EXPECT_EQ(VXLAttrGet(type, VXL_DTYPE_PARAM, &list, nullptr, VXL_ATTR_LIST_TYPE_ATTRS, error),
                  VXL_SUCCESS);
        return list;
    }
    VXLParam *attribute(VXLParam *type, uint32_t position)
    {
        // Positions count from 1, as the loop in `attributes` does.
        void *param = nullptr;
        EXPECT_EQ(VXLParamGet(paramList(type), VXL_DTYPE_PARAM, error, &param, position),
                  VXL_SUCCESS);
        return static_cast<VXLParam *>(param);
    }
    uint16_t u16(void *param, uint32_t attribute)
    {
        uint16_t value = 0;
        EXPECT_EQ(VXLAttrGet(param, VXL_DTYPE_PARAM, &value, nullptr, attribute, error),
                  VXL_SUCCESS)
            << attribute;
        return value;
    }
    std::string text(void *param, uint32_t attribute)
    {
        const char *value = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(VXLAttrGet(param, VXL_DTYPE_PARAM, &value, &length, attribute, error),
                  VXL_SUCCESS)
            << attribute;
        // The length bounds the copy, so the value needs no terminator; a null value with length 0
        // becomes an empty string.
        return std::string(value ? value : "", length);
    }
    // "NAME:typecode:scale:precision,..." of an object type's attributes.
    std::string attributes(VXLParam *type)
    {
        std::string out;
        // Each attribute adds one group, with scale before precision: `x number(5,2)` gives
        // "X:2:2:5", where the first 2 is the typecode, the second the scale and 5 the precision.
        for (uint16_t i = 1; i <= u16(type, VXL_ATTR_NUM_TYPE_ATTRS); i++) {
            VXLParam *attr = attribute(type, i);
            // The same call fills variables of different widths, so each is declared at its
            // attribute's width. These two reads are not checked.
            int8_t scale = 0;
            int16_t precision = 0;
            VXLAttrGet(attr, VXL_DTYPE_PARAM, &scale, nullptr, VXL_ATTR_SCALE, error);
            VXLAttrGet(attr, VXL_DTYPE_PARAM, &precision, nullptr, VXL_ATTR_PRECISION, error);
            if (i > 1)
                out += ',';
            out.append(text(attr, VXL_ATTR_NAME)).append(":");
            out.append(std::to_string(u16(attr, VXL_ATTR_TYPECODE))).append(":");
            out.append(std::to_string(scale)).append(":").append(std::to_string(precision));
        }
        return out;
    }
    // The type a parameter's reference names, pinned.
    VXLType *pinned(void *param)
    {
        // Two steps: the parameter yields a reference, and pinning that yields the descriptor.
        // Each call adds a pin of its own, to be matched by one VXLObjectUnpin.
        VXLTypeRef *ref = nullptr;
        EXPECT_EQ(VXLAttrGet(param, VXL_DTYPE_PARAM, &ref, nullptr, VXL_ATTR_REF_TDO, error),
                  VXL_SUCCESS);
        VXLType *type = nullptr;
        EXPECT_EQ(VXLObjectPin(env, error, ref, nullptr, VXL_PIN_LATEST, VXL_DURATION_SESSION_PIN,
                               VXL_LOCK_NONE, &type),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        return type;
    }
    VXLType *typeNamed(const std::string &name)
    {
        // The null schema of length 0 leaves the name to be looked up from the session's own
        // schema.
        VXLType *type = nullptr;
        EXPECT_EQ(VXLTypeByName(env, error, s.svc, nullptr, 0, name.data(), vxlLength(name),
                                nullptr, 0, VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &type),
                  VXL_SUCCESS)
            << name << ": " << vxlTestError(error).message;
        return type;
    }
};

#endif // VXL_OBJECT_TEST_SUPPORT_H
