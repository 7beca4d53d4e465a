// zelLoadProbe.cpp - runs one library-loading scenario in a process of its
// own (the driver loads the client library once per process) and prints
// what the driver reported, one line per attempt:
//   "OK <major>.<minor>"  or  "ERR <message> | <action>"
//
// usage: zel_load_probe [--lib-dir DIR] [--config-dir DIR] [--retry]
//                       [--before-init]
//   --retry        a second creation after VXL_CLIENT_VERSION is removed
//   --before-init  a public call before any context exists
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zelContext.h"
#include "zelError.h"
#include "zelGlobal.h"

static int createContext(const zelContextCreateParams *params)
{
    zelContext *context;
    zelErrorInfo info;

    if (zelContext_createWithParams(ZEL_MAJOR_VERSION, ZEL_MINOR_VERSION,
            params, &context, &info) < 0) {
        printf("ERR %.*s | %s\n", (int) info.messageLength, info.message,
                info.action);
        return 1;
    }
    zelVersionInfo version;
    zelContext_getClientVersion(context, &version);
    printf("OK %d.%d\n", version.major, version.minor);
    zelContext_destroy(context);
    return 0;
}

int main(int argc, char **argv)
{
    zelContextCreateParams params = {};
    bool retry = false;

    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--lib-dir") == 0 && i + 1 < argc) {
            params.varentaClientLibDir = argv[++i];
        } else if (strcmp(argv[i], "--config-dir") == 0 && i + 1 < argc) {
            params.varentaClientConfigDir = argv[++i];
        } else if (strcmp(argv[i], "--retry") == 0) {
            retry = true;
        } else if (strcmp(argv[i], "--before-init") == 0) {
            zelVersionInfo version;
            zelContext_getClientVersion(nullptr, &version);
            const zelErrorRecord *record = zelGlobal_getProcessErrorRecord();
            printf("ERR %.*s | %s\n", (int) record->messageLength,
                    record->message, record->action);
        } else {
            fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    int status = createContext(&params);
    if (retry) {
        unsetenv("VXL_CLIENT_VERSION");
        status = createContext(&params);
    }
    const char *configDir = getenv("ZPR_ADMIN");
    if (configDir)
        printf("ZPR_ADMIN %s\n", configDir);
    return status;
}
