// vxlSession.cpp - session handles: the session and authentication
// information a session is begun with.
#include "vxlInternal.h"

// Defines the session handle and lets its driver name and edition be read and written as text
// attributes. The getter and setter each switch on the attribute number and hand the work to the
// shared attribute helpers; the kind ties both functions to the handle type, and a static object
// registers it.
struct VXLSession : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_SESSION;

    VxlText driverName; // the client driver's name, recorded with the session
    VxlText edition;    // the edition the session uses
};

namespace {

int sessionAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                   uint32_t *valueLength, VXLError *error)
{
    // The cast is unchecked, so the handle passed in must be a VXLSession.
    const auto *session = static_cast<const VXLSession *>(handle);
    switch (attribute) {
    case VXL_ATTR_DRIVER_NAME:
        return vxlAttr_getText(session->driverName, value, valueLength);
    case VXL_ATTR_EDITION:
        return vxlAttr_getText(session->edition, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int sessionAttrSet(VxlHandle *handle, uint32_t attribute, const void *value,
                   uint32_t valueLength, VXLError *error)
{
    auto *session = static_cast<VXLSession *>(handle);
    switch (attribute) {
    case VXL_ATTR_DRIVER_NAME:
        return vxlAttr_setText(handle, session->driverName, value, valueLength, error);
    case VXL_ATTR_EDITION:
        return vxlAttr_setText(handle, session->edition, value, valueLength, error);
    default:
        // An attribute added to the getter needs its own case here too, or setting it ends in this
        // error.
        return vxlAttr_invalid(handle, attribute, error);
    }
}

const VxlKind sessionKind =
    vxlKindOf<VXLSession>(false, "session", sessionAttrGet, sessionAttrSet);
const VxlKindRegistration registration(sessionKind);

} // namespace
