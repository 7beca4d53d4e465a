// vxlSession.cpp - session handles: credentials and properties of a
// session, and of the authentication information sessions are got with.
#include "vxlDbErrors.h"
#include "vxlParam.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlShardingKey.h"

namespace {

// A text attribute with the most bytes it may hold.
struct TextAttribute {
    uint32_t attribute;
    // A pointer to member lets one table row serve both reading and writing, on whichever session
    // is at hand.
    VxlText VXLSession::*text;
    // Compared with the byte length the caller passes, before vxlAttr_setText sees the value.
    uint32_t maxLength;
};

// A row here is enough to make a text attribute both readable and writable. The limits are
// inclusive: a module name of 64 bytes passes the check and one of 65 is refused.
constexpr TextAttribute TEXT_ATTRIBUTES[] = {
    {VXL_ATTR_USERNAME, &VXLSession::userName, 130},
    {VXL_ATTR_CURRENT_SCHEMA, &VXLSession::currentSchema, 128},
    {VXL_ATTR_CLIENT_IDENTIFIER, &VXLSession::clientIdentifier, 64},
    {VXL_ATTR_EDITION, &VXLSession::edition, 128},
    {VXL_ATTR_MODULE, &VXLSession::module, 64},
    {VXL_ATTR_ACTION, &VXLSession::action, 64},
    {VXL_ATTR_CLIENT_INFO, &VXLSession::clientInfo, 64},
    {VXL_ATTR_ECONTEXT_ID, &VXLSession::econtextId, 64},
    {VXL_ATTR_DRIVER_NAME, &VXLSession::driverName, 64},
    {VXL_ATTR_CONNECTION_CLASS, &VXLSession::connectionClass, 1024},
    {VXL_ATTR_DBOP, &VXLSession::dbop, 64},
    {VXL_ATTR_FIXUP_CALLBACK, &VXLSession::fixupCallback, 1024},
};

constexpr uint32_t MAX_PASSWORD_LENGTH = 1024;
constexpr uint32_t MAX_CONTEXT_ENTRIES = 1024;

// Null means the attribute is not in the table. Reading and writing both look here before their
// switch, so a case added there for an attribute in the table would not be reached.
const TextAttribute *textAttribute(uint32_t attribute)
{
    for (const TextAttribute &entry : TEXT_ATTRIBUTES)
        if (entry.attribute == attribute)
            return &entry;
    return nullptr;
}

// A null value clears the key. Otherwise only the pointer is kept: the session's destructor does
// not free the descriptor, so it stays the caller's to manage.
int setShardingKey(VXLShardingKey *&target, const void *value, VXLError *error)
{
    if (value && !vxlHandle_as<VXLShardingKey>(value))
        return vxlError_set(error, VXL_ERR_INVALID_TYPE, VXL_DTYPE_SHARDING_KEY, "descriptor");
    target = static_cast<VXLShardingKey *>(const_cast<void *>(value));
    return VXL_SUCCESS;
}

int sessionAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                   uint32_t *valueLength, VXLError *error)
{
    const auto *session = static_cast<const VXLSession *>(handle);
    if (const TextAttribute *text = textAttribute(attribute))
        return vxlAttr_getText(session->*text->text, value, valueLength);
    switch (attribute) {
    case VXL_ATTR_PASSWORD:
        // The password can be set but not read back, and this error tells the caller so instead of
        // calling the attribute unknown.
        return vxlError_set(error, VXL_ERR_WRITE_ONLY_ATTRIBUTE, attribute, handle->kind->name);
    case VXL_ATTR_PURITY:
        return vxlAttr_getScalar<uint32_t>(session->purity, value, valueLength);
    case VXL_ATTR_TRANSACTION_IN_PROGRESS: {
        // A session that has not begun has no core and reports 0. The active work is asked, not
        // the session's own, so while a global transaction is attached the answer is about that
        // one.
        VxlSessionCore *core = session->core.get();
        return vxlAttr_getScalar<uint8_t>(core && vxlWork_inTransaction(core->activeWork()) ? 1 : 0,
                                          value, valueLength);
    }
    case VXL_ATTR_APP_CONTEXT_SIZE:
        return vxlAttr_getScalar<uint32_t>(vxlParam_count(session->contextList), value,
                                           valueLength);
    case VXL_ATTR_APP_CONTEXT_LIST:
        // This hands out the session's own list, not a copy. The destructor frees it, so the
        // pointer must not be used after the session handle is gone.
        return vxlAttr_getScalar<VXLParam *>(session->contextList, value, valueLength);
    case VXL_ATTR_SHARDING_KEY:
        return vxlAttr_getScalar<VXLShardingKey *>(session->shardingKey, value, valueLength);
    case VXL_ATTR_SUPER_SHARDING_KEY:
        return vxlAttr_getScalar<VXLShardingKey *>(session->superShardingKey, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int sessionAttrSet(VxlHandle *handle, uint32_t attribute, const void *value,
                   uint32_t valueLength, VXLError *error)
{
    auto *session = static_cast<VXLSession *>(handle);
    if (const TextAttribute *text = textAttribute(attribute)) {
        // An overlong value is refused whole and never cut short, and the old text stays.
        if (valueLength > text->maxLength)
            return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, valueLength, attribute,
                                text->maxLength);
        return vxlAttr_setText(handle, session->*text->text, value, valueLength, error);
    }
    uint32_t number = 0;
    switch (attribute) {
    case VXL_ATTR_PASSWORD:
        // A null pointer is accepted only together with length 0.
        if (!value && valueLength)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
        if (valueLength > MAX_PASSWORD_LENGTH)
            return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, valueLength, attribute,
                                MAX_PASSWORD_LENGTH);
        session->password.assign(value, valueLength);
        return VXL_SUCCESS;
    case VXL_ATTR_PURITY:
        if (vxlAttr_setScalar(handle, attribute, number, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // The purity values are taken as a range that ends at VXL_PURITY_SELF, so a new value
        // above it would need this check changed.
        if (number > VXL_PURITY_SELF)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, number);
        session->purity = number;
        return VXL_SUCCESS;
    case VXL_ATTR_APP_CONTEXT_SIZE:
        if (vxlAttr_setScalar(handle, attribute, number, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // The bound is checked before the list is replaced, so asking for 1025 entries fails and
        // keeps the present list, while 1024 passes.
        if (number > MAX_CONTEXT_ENTRIES)
            return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, number, attribute,
                                MAX_CONTEXT_ENTRIES);
        return vxlParam_replaceList(session, number, session->contextList, error);
    case VXL_ATTR_SHARDING_KEY:
        return setShardingKey(session->shardingKey, value, error);
    case VXL_ATTR_SUPER_SHARDING_KEY:
        return setShardingKey(session->superShardingKey, value, error);
    case VXL_ATTR_TRANSACTION_IN_PROGRESS:
    case VXL_ATTR_APP_CONTEXT_LIST:
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

} // namespace

VXLSession::~VXLSession()
{
    // The core goes first, while the rest of the handle is still whole, because it keeps a pointer
    // back to this handle and its destructor does real work in the database. Left to the implicit
    // member destruction, it would end only after the context list had been freed.
    core.reset();
    vxlParam_freeList(contextList);
}

const VxlKind vxlSessionKind =
    vxlKindOf<VXLSession>(false, "session", sessionAttrGet, sessionAttrSet);

namespace {
// The registration takes the kind by name and must stay below its definition, since initialisation
// follows the order in the source file.
const VxlKindRegistration registration(vxlSessionKind);
} // namespace
