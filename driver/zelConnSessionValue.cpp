// zelConnSessionValue.cpp - the time a pooled session was last released,
// which the session itself keeps in session memory under
// "ZEL_LAST_TIME_USED" (8 bytes, seconds since 1970).
#include <chrono>
#include <cstring>

#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelError.h"

int64_t zelConn_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
}

int zelConn_getLastTimeUsed(zelConn *conn, bool *found, int64_t *seconds,
        zelErrorContext *error)
{
    void *value = nullptr;

    if (zelVxl_contextGetValue(conn, ZEL_CONN_LAST_TIME_USED_KEY, &value,
            error) < 0)
        return -1;
    *found = (value != nullptr);
    if (value)
        memcpy(seconds, value, sizeof(*seconds));
    return 0;
}

//-----------------------------------------------------------------------------
// zelConn_storeLastTimeUsed()
//   A session that goes back to its pool alive records the time; a dead one
// is dropped and gives its value up. The memory of a value that could not
// be stored or removed is freed only once nothing refers to it.
//-----------------------------------------------------------------------------
void zelConn_storeLastTimeUsed(zelConn *conn, zelErrorContext *callError)
{
    zelConnQuietErrors quiet(callError);
    zelErrorContext *error = &quiet.error;
    VXLSession *session = conn->sessionHandle;
    int64_t now = zelConn_now();
    void *value = nullptr;

    if (zelVxl_contextGetValue(conn, ZEL_CONN_LAST_TIME_USED_KEY, &value,
            error) < 0)
        return;
    if (value && zelConn_isDead(conn)) {
        if (zelVxl_contextSetValue(session, ZEL_CONN_LAST_TIME_USED_KEY,
                nullptr, error) == 0)
            zelVxl_memoryFree(session, value, error);
    } else if (value) {
        memcpy(value, &now, sizeof(now));
    } else if (!zelConn_isDead(conn) && zelVxl_memoryAlloc(session, &value,
            sizeof(now), error) == 0) {
        memcpy(value, &now, sizeof(now));
        if (zelVxl_contextSetValue(session, ZEL_CONN_LAST_TIME_USED_KEY,
                value, error) < 0)
            zelVxl_memoryFree(session, value, error);
    }
}
