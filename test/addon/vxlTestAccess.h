// Test access to the client library: databases, users and test controls.
#ifndef VXL_TEST_ACCESS_H
#define VXL_TEST_ACCESS_H

#include <node_api.h>

napi_value vxlTestAccess_createDatabase(napi_env env, napi_callback_info info);
napi_value vxlTestAccess_createUser(napi_env env, napi_callback_info info);
napi_value vxlTestAccess_testControl(napi_env env, napi_callback_info info);

#endif
