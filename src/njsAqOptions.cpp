// The AqDeqOptions and AqEnqOptions classes: the dequeue and enqueue options
// of one queue as read/write properties. Each object owns a reference to
// its options handle, so that it stays usable when the queue is collected
// first.
#include "njsAqAccessors.h"

// Reads and writes of a property go through to the driver handle kept in the object's record,
// mostly by shared accessor templates that are instantiated here with the record, class spec,
// handle type and driver function. Two properties have code of their own: the dequeue msgId
// setter, which takes binary data, and the enqueue deliveryMode, whose value is answered from the
// record. The property tables feed the class specs, and the create functions at the end build
// instances from the constructors stored in njsVarentaDb. The names are static arrays because the
// setters take them as template arguments, where a string literal is not allowed.
static constexpr char nameCondition[] = "condition";
static constexpr char nameConsumerName[] = "consumerName";
static constexpr char nameCorrelation[] = "correlation";
static constexpr char nameMode[] = "mode";
static constexpr char nameMsgId[] = "msgId";
static constexpr char nameNavigation[] = "navigation";
static constexpr char nameTransformation[] = "transformation";
static constexpr char nameVisibility[] = "visibility";
static constexpr char nameWait[] = "wait";
static constexpr char nameDeliveryMode[] = "deliveryMode";

//-----------------------------------------------------------------------------
// dequeue options
//-----------------------------------------------------------------------------
#define NJS_DEQ_TEXT(prop, getter, setter)                                    \
    NJS_AQ_ACCESSOR(prop, (njsAq_getText<njsAqDeqOptions,                    \
            &njsClassDefAqDeqOptions, zelDeqOptions, getter>),               \
            (njsAq_setText<njsAqDeqOptions, &njsClassDefAqDeqOptions,        \
            zelDeqOptions, setter, prop>))
// The parentheses around each accessor keep the commas of its template argument list from being
// read as separators of macro arguments.
#define NJS_DEQ_UNSIGNED(prop, getter, setter)                                \
    NJS_AQ_ACCESSOR(prop, (njsAq_getNumber<njsAqDeqOptions,                  \
            &njsClassDefAqDeqOptions, zelDeqOptions, uint32_t, getter>),     \
            (njsAq_setUnsigned<njsAqDeqOptions, &njsClassDefAqDeqOptions,    \
            zelDeqOptions, setter, prop>))

// msgId takes a Buffer, whose bytes are passed as they are
static napi_value njsAqDeqOptions_setMsgId(napi_env env,
        napi_callback_info info)
{
    napi_value value;
    njsAqDeqOptions *options = njsAq_readArgs<njsAqDeqOptions,
            &njsClassDefAqDeqOptions>(env, info, 1, &value);
    size_t length;
    bool isBuffer;
    void *data;

    // Without a record there is no handle to set, so value is not looked at.
    if (!options)
        return NULL;
    // A failing Node-API call is reported as such, while a value of the wrong type, such as a
    // string, gets the property error that names msgId.
    if (napi_is_buffer(env, value, &isBuffer) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    if (!isBuffer) {
        njsError_throw(env, errInvalidPropertyValue, nameMsgId);
        return NULL;
    }
    if (napi_get_buffer_info(env, value, &data, &length) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    // The driver takes a 32-bit length. Without this test a Buffer of 4294967297 bytes would be
    // cast to a length of 1; 4294967295 is the longest that passes.
    if (length > UINT32_MAX) {
        njsError_throw(env, errInvalidPropertyValue, nameMsgId);
        return NULL;
    }
    // The pointer leads into the Buffer's own memory, with no copy made here. An empty Buffer
    // gives a length of 0, and its data pointer may then be null.
    if (zelDeqOptions_setMsgId(options->handle, (const char*) data,
            (uint32_t) length) < 0)
        njsError_throwDriver(env, options->varentaDb);
    return NULL;
}

// The entry of nulls closes the table, so new properties go above it.
static const napi_property_descriptor njsAqDeqOptionsProperties[] = {
    NJS_DEQ_TEXT(nameCondition, zelDeqOptions_getCondition,
            zelDeqOptions_setCondition),
    NJS_DEQ_TEXT(nameConsumerName, zelDeqOptions_getConsumerName,
            zelDeqOptions_setConsumerName),
    NJS_DEQ_TEXT(nameCorrelation, zelDeqOptions_getCorrelation,
            zelDeqOptions_setCorrelation),
    NJS_DEQ_UNSIGNED(nameMode, zelDeqOptions_getMode, zelDeqOptions_setMode),
    NJS_AQ_ACCESSOR(nameMsgId, (njsAq_getBytes<njsAqDeqOptions,
            &njsClassDefAqDeqOptions, zelDeqOptions, zelDeqOptions_getMsgId>),
            njsAqDeqOptions_setMsgId),
    NJS_DEQ_UNSIGNED(nameNavigation, zelDeqOptions_getNavigation,
            zelDeqOptions_setNavigation),
    NJS_DEQ_TEXT(nameTransformation, zelDeqOptions_getTransformation,
            zelDeqOptions_setTransformation),
    NJS_DEQ_UNSIGNED(nameVisibility, zelDeqOptions_getVisibility,
            zelDeqOptions_setVisibility),
    NJS_DEQ_UNSIGNED(nameWait, zelDeqOptions_getWait, zelDeqOptions_setWait),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// The finalizer's zelDeqOptions_release is the counterpart of the zelDeqOptions_addRef made when
// the object is created. The tag number differs from those of AqEnqOptions (3) and AqQueue (5) and
// has to stay distinct.
const njsClassSpec njsClassDefAqDeqOptions = {
    "AqDeqOptions", sizeof(njsAqDeqOptions),
    (njsAq_finalize<njsAqDeqOptions, zelDeqOptions, zelDeqOptions_release>),
    njsAqDeqOptionsProperties, NULL, true, NJS_TYPE_TAG(2), 0
};


//-----------------------------------------------------------------------------
// enqueue options
//-----------------------------------------------------------------------------
// the driver only sets the delivery mode: the record keeps the last one set
static napi_value njsAqEnqOptions_getDeliveryMode(napi_env env,
        napi_callback_info info)
{
    njsAqEnqOptions *options = njsAq_readArgs<njsAqEnqOptions,
            &njsClassDefAqEnqOptions>(env, info, 0, NULL);
    napi_value result;

    // No driver call is made: the value is 1 after creation and then whatever the setter last
    // stored.
    if (!options || !njsUtils_createUnsignedInt(env, options->deliveryMode,
            &result))
        return NULL;
    return result;
}

static napi_value njsAqEnqOptions_setDeliveryMode(napi_env env,
        napi_callback_info info)
{
    napi_value value;
    njsAqEnqOptions *options = njsAq_readArgs<njsAqEnqOptions,
            &njsClassDefAqEnqOptions>(env, info, 1, &value);
    uint32_t mode;

    if (!options || !njsUtils_getUnsignedIntProp(env, value,
            nameDeliveryMode, &mode))
        return NULL;
    if (zelEnqOptions_setDeliveryMode(options->handle,
            (uint16_t) mode) < 0) {
        njsError_throwDriver(env, options->varentaDb);
        return NULL;
    }
    // Stored only after the driver has accepted the mode, so that a refused value leaves the
    // getter at the earlier one.
    options->deliveryMode = (uint16_t) mode;
    return NULL;
}

// Transformation and visibility are read back from the handle, but deliveryMode is not: a mode set
// on the handle by another route would not show in this property.
static const napi_property_descriptor njsAqEnqOptionsProperties[] = {
    NJS_AQ_ACCESSOR(nameDeliveryMode, njsAqEnqOptions_getDeliveryMode,
            njsAqEnqOptions_setDeliveryMode),
    NJS_AQ_ACCESSOR(nameTransformation, (njsAq_getText<njsAqEnqOptions,
            &njsClassDefAqEnqOptions, zelEnqOptions,
            zelEnqOptions_getTransformation>),
            (njsAq_setText<njsAqEnqOptions, &njsClassDefAqEnqOptions,
            zelEnqOptions, zelEnqOptions_setTransformation,
            nameTransformation>)),
    NJS_AQ_ACCESSOR(nameVisibility, (njsAq_getNumber<njsAqEnqOptions,
            &njsClassDefAqEnqOptions, zelEnqOptions, uint32_t,
            zelEnqOptions_getVisibility>),
            (njsAq_setUnsigned<njsAqEnqOptions, &njsClassDefAqEnqOptions,
            zelEnqOptions, zelEnqOptions_setVisibility, nameVisibility>)),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// Releases through zelEnqOptions_release what zelEnqOptions_addRef took at creation.
const njsClassSpec njsClassDefAqEnqOptions = {
    "AqEnqOptions", sizeof(njsAqEnqOptions),
    (njsAq_finalize<njsAqEnqOptions, zelEnqOptions, zelEnqOptions_release>),
    njsAqEnqOptionsProperties, NULL, true, NJS_TYPE_TAG(3), 0
};


//-----------------------------------------------------------------------------
// njsAqDeqOptions_create() / njsAqEnqOptions_create()
//   The option objects of a new queue; each takes its own reference to the
// queue's options handle.
//-----------------------------------------------------------------------------
template <typename Record, typename Handle, int (*addRef)(Handle*)>
static bool njsAq_createOptions(napi_env env, const njsClassSpec *spec,
        napi_ref constructor, njsVarentaDb *varentaDb, Handle *handle,
        napi_value *result, Record **record)
{
    // The order matters: the record receives the handle only after addRef has succeeded, so it
    // never names a reference that was not taken.
    if (!njsClassSpec_newInstance(env, spec, constructor, result,
            (void**) record))
        return false;
    if (addRef(handle) < 0)
        return njsError_throwDriver(env, varentaDb);
    (*record)->handle = handle;
    (*record)->varentaDb = varentaDb;
    return true;
}

// Called while a new queue is being set up. The template needs a place for the record, but nothing
// more has to be filled in for dequeue options.
bool njsAqDeqOptions_create(napi_env env, njsVarentaDb *varentaDb,
        zelDeqOptions *handle, napi_value *result)
{
    njsAqDeqOptions *options;

    return njsAq_createOptions<njsAqDeqOptions, zelDeqOptions,
            zelDeqOptions_addRef>(env, &njsClassDefAqDeqOptions,
            varentaDb->jsAqDeqOptionsConstructor, varentaDb, handle, result,
            &options);
}

bool njsAqEnqOptions_create(napi_env env, njsVarentaDb *varentaDb,
        zelEnqOptions *handle, napi_value *result)
{
    njsAqEnqOptions *options;

    if (!njsAq_createOptions<njsAqEnqOptions, zelEnqOptions,
            zelEnqOptions_addRef>(env, &njsClassDefAqEnqOptions,
            varentaDb->jsAqEnqOptionsConstructor, varentaDb, handle, result,
            &options))
        return false;
    // Since the mode can't be read from the driver, the record needs a starting value of its own;
    // until the first successful set the property reads 1.
    options->deliveryMode = 1;
    return true;
}
