// Module entry: registers the Node-API module "varentadb", whose one export
// init() wraps the main record into the package's main object and extends
// the package's classes with their native members.
#include <stdlib.h>

#include "njsAq.h"
#include "njsKivo.h"

//-----------------------------------------------------------------------------
// njsModule_defineClass()
//   Installs the native members and constants of one class on the prototype
// of the package's constructor of that name, hands the prototype back to the
// package through its _extend() method and keeps a reference to the
// constructor when a slot is given.
//-----------------------------------------------------------------------------
bool njsModule_defineClass(njsVarentaDb *varentaDb, napi_env env,
        napi_value mainObj, const njsClassSpec *classSpec, napi_ref *ref)
{
    napi_value constructor, instance, prototype, extendFn, result;
    napi_property_descriptor *allProps;
    size_t numProps = 0, numConstants = 0, i;
    napi_status status = napi_ok;

    NJS_CHECK_NAPI(env, napi_get_named_property(env, mainObj,
            classSpec->name, &constructor))
    NJS_CHECK_NAPI(env, napi_new_instance(env, constructor, 0, NULL,
            &instance))
    NJS_CHECK_NAPI(env, napi_get_prototype(env, instance, &prototype))

    // the constants follow the class's own descriptors in one definition
    if (!classSpec->propertiesOnInstance) {
        while (classSpec->properties[numProps].utf8name)
            numProps++;
    }
    if (classSpec->constants) {
        while (classSpec->constants[numConstants].name)
            numConstants++;
    }
    if (numProps + numConstants > 0) {
        allProps = (napi_property_descriptor*)
                calloc(numProps + numConstants, sizeof(*allProps));
        if (!allProps)
            return njsError_throw(env, errInsufficientMemory);
        for (i = 0; i < numProps; i++) {
            allProps[i] = classSpec->properties[i];
            allProps[i].data = varentaDb;
        }
        for (i = 0; i < numConstants && status == napi_ok; i++) {
            napi_property_descriptor *prop = &allProps[numProps + i];
            prop->utf8name = classSpec->constants[i].name;
            prop->attributes = napi_enumerable;
            prop->data = varentaDb;
            status = napi_create_uint32(env, classSpec->constants[i].value,
                    &prop->value);
        }
        if (status == napi_ok)
            status = napi_define_properties(env, prototype,
                    numProps + numConstants, allProps);
        free(allProps);
        if (status != napi_ok)
            return njsError_throwLastNodeApi(env);
    }

    NJS_CHECK_NAPI(env, napi_get_named_property(env, prototype, "_extend",
            &extendFn))
    NJS_CHECK_NAPI(env, napi_call_function(env, prototype, extendFn, 1,
            &mainObj, &result))
    if (ref)
        NJS_CHECK_NAPI(env, napi_create_reference(env, constructor, 1, ref))
    return true;
}


//-----------------------------------------------------------------------------
// njsModule_init()
//   init(mainObject): wraps the main record with the settings' defaults into
// the main object and registers the fifteen classes in order. A failure
// stops at the class that failed; the classes before it stay extended.
//-----------------------------------------------------------------------------
static napi_value njsModule_init(napi_env env, napi_callback_info info)
{
    napi_value mainObj, subscriptions;
    njsVarentaDb *varentaDb;
    size_t numArgs = 1;

    if (napi_get_cb_info(env, info, &numArgs, &mainObj, NULL,
            NULL) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    if (numArgs != 1) {
        njsError_throw(env, errInvalidNumberOfParameters);
        return NULL;
    }
    varentaDb = (njsVarentaDb*) calloc(1, sizeof(njsVarentaDb));
    if (!varentaDb) {
        njsError_throw(env, errInsufficientMemory);
        return NULL;
    }
    njsVarentaDb_setDefaults(varentaDb);
    if (!njsClassSpec_wrap(env, &njsClassDefVarentaDb, mainObj, varentaDb)) {
        free(varentaDb);
        return NULL;
    }
    if (!njsPoolRegistry_create(env))
        return NULL;
    if (napi_create_object(env, &subscriptions) != napi_ok ||
            napi_create_reference(env, subscriptions, 1,
                    &varentaDb->jsSubscriptions) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }

    const struct {
        const njsClassSpec *classSpec;
        napi_ref *ref;
    } classes[] = {
        { &njsClassDefVarentaDb, NULL },
        { &njsClassDefAqDeqOptions, &varentaDb->jsAqDeqOptionsConstructor },
        { &njsClassDefAqEnqOptions, &varentaDb->jsAqEnqOptionsConstructor },
        { &njsClassDefAqMessage, &varentaDb->jsAqMessageConstructor },
        { &njsClassDefAqQueue, &varentaDb->jsAqQueueConstructor },
        { &njsClassDefBaseDbObject, &varentaDb->jsBaseDbObjectConstructor },
        { &njsClassDefConnection, &varentaDb->jsConnectionConstructor },
        { &njsClassDefPool, &varentaDb->jsPoolConstructor },
        { &njsClassDefLob, &varentaDb->jsLobConstructor },
        { &njsClassDefResultSet, &varentaDb->jsResultSetConstructor },
        { &njsClassDefKivoDatabase, &varentaDb->jsKivoDatabaseConstructor },
        { &njsClassDefKivoCollection,
                &varentaDb->jsKivoCollectionConstructor },
        { &njsClassDefKivoDocCursor, &varentaDb->jsKivoDocCursorConstructor },
        { &njsClassDefKivoDocument, &varentaDb->jsKivoDocumentConstructor },
        { &njsClassDefKivoOperation, &varentaDb->jsKivoOperationConstructor },
    };
    for (const auto &entry : classes) {
        if (!njsModule_defineClass(varentaDb, env, mainObj, entry.classSpec,
                entry.ref))
            return NULL;
    }
    return NULL;
}


//-----------------------------------------------------------------------------
// njsModule_register()
//   Registration function of the module: exports the single function init.
//-----------------------------------------------------------------------------
static napi_value njsModule_register(napi_env env, napi_value exports)
{
    napi_value initFn;

    if (napi_create_function(env, "init", NAPI_AUTO_LENGTH, njsModule_init,
                    NULL, &initFn) != napi_ok ||
            napi_set_named_property(env, exports, "init", initFn) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    return exports;
}


static napi_module njsModule = {
    NAPI_MODULE_VERSION,
    0,
    "src/njsModule",
    njsModule_register,
    "varentadb",
    NULL,
    { NULL, NULL, NULL, NULL }
};

// the host takes the module record while it loads the add-on, so it is
// registered by a static initialiser of the library
static void njsModule_load(void)
{
    napi_module_register(&njsModule);
}
#if defined(_MSC_VER)
#pragma section(".CRT$XCU", read)
__declspec(allocate(".CRT$XCU")) static void (*njsModule_loadEntry)(void) =
        njsModule_load;
#else
__attribute__((constructor)) static void njsModule_loadEntry(void)
{
    njsModule_load();
}
#endif
