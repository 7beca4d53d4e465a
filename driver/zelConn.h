// zelConn.h - connections (zelConn*.cpp), two-phase commit (zelTpc.cpp)
// and the client library calls of connections, pools and transactions
// (zelConnVxl.cpp).
#ifndef ZEL_CONN_H
#define ZEL_CONN_H

#include <atomic>
#include <utility>

#include "zelCallGate.h"
#include "zelHandle.h"
#include "zelHandleList.h"
#include "zelPool.h"
#include "zelVxl.h"

struct zelConn {
    zelHandleHeader header;
    zelPool *pool;                  // holds a reference
    VXLSvcCtx *handle;              // none once closed
    VXLServer *serverHandle;
    VXLSession *sessionHandle;
    VXLShardingKey *shardingKey;
    VXLShardingKey *superShardingKey;
    VXLTrans *transactionHandle;
    char *releaseString;            // kept for clients older than 20.3
    uint32_t releaseStringLength;
    zelVersionInfo versionInfo;     // of the server; major 0 until fetched
    uint32_t commitMode;            // of the next commit
    uint16_t charsetId;             // of the server
    zelHandleList *openStmts;
    zelHandleList *openLobs;
    zelHandleList *objects;
    bool externalHandle;
    bool standalone;
    bool creating;
    // a call on another thread may find the session ended
    std::atomic<bool> deadSession;
    // the calls on the session pass through it; shut while a close runs and
    // for good once one succeeded, so the handles above change only while
    // no other call is inside
    zelCallGate calls;
};

inline bool zelConn_isDead(const zelConn *conn)
{
    return conn->deadSession.load();
}

inline void zelConn_markDead(zelConn *conn, bool dead = true)
{
    conn->deadSession.store(dead);
}

void zelConn_free(void *handle, zelErrorContext *error);

// ZEL-1010 unless the call got past the connection's gate (no close runs
// or succeeded), the connection has its session, is not dead, and its pool
// (when it has one) is open.
int zelConn_checkConnected(const zelConn *conn, const zelCallPass &pass,
        zelErrorContext *error);

// A call on a pooled connection that failed once the pool was closed lost
// the race against that close (a forced close takes the sessions in use
// away from under their calls): it fails as not connected, ZEL-1010.
int zelConn_checkFailure(const zelConn *conn, zelErrorContext *error);

// The pattern of the functions of a handle that works on a connection: the
// entry check of the handle, then the connected check of the connection
// (connOf() names it once the handle passed), then the body, which runs
// inside the connection's gate.
template <typename ConnOf, typename Body>
int zelConn_runFor(const char *fnName, const void *handle,
        zelHandleTypeNum type, ConnOf &&connOf, Body &&body)
{
    return zelPublicCall_run(fnName, handle, type,
            [&](zelErrorContext *error) {
                zelConn *conn = connOf();
                zelCallPass pass(conn->calls);
                if (zelConn_checkConnected(conn, pass, error) < 0)
                    return -1;
                if (body(error) < 0)
                    return zelConn_checkFailure(conn, error);
                return 0;
            });
}

// The same for the connection functions.
template <typename Body>
int zelConn_run(const char *fnName, zelConn *conn, Body &&body)
{
    return zelConn_runFor(fnName, conn, ZEL_HTYPE_CONN,
            [&]() { return conn; }, std::forward<Body>(body));
}

// Makes conn->versionInfo hold the server's version.
int zelConn_fetchServerVersion(zelConn *conn, zelErrorContext *error);

// the client library calls of connections, pools and transactions
// (zelConnVxl.cpp); those given a connection call on its service context
// and check their results with it
// a text attribute; no data (100) reads as empty text
int zelVxl_attrGetText(const void *handle, uint32_t handleType,
        uint32_t attribute, const char **value, uint32_t *valueLength,
        const char *action, zelErrorContext *error);
int zelVxl_breakExecution(zelConn *conn, zelErrorContext *error);
int zelVxl_contextGetValue(zelConn *conn, const char *key, void **value,
        zelErrorContext *error);
int zelVxl_contextSetValue(VXLSession *session, const char *key,
        void *value, zelErrorContext *error);
int zelVxl_dbShutdown(VXLSvcCtx *svc, uint32_t mode, zelErrorContext *error);
int zelVxl_dbStartup(VXLSvcCtx *svc, VXLAdmin *admin, uint32_t flags,
        zelErrorContext *error);
int zelVxl_memoryAlloc(VXLSession *session, void **memory, uint32_t size,
        zelErrorContext *error);
void zelVxl_memoryFree(VXLSession *session, void *memory,
        zelErrorContext *error);
int zelVxl_paramGet(const void *handle, uint32_t handleType, void **param,
        uint32_t position, const char *action, zelErrorContext *error);
int zelVxl_passwordChange(VXLSvcCtx *svc, zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *oldPassword,
        uint32_t oldPasswordLength, const char *newPassword,
        uint32_t newPasswordLength, uint32_t mode, zelErrorContext *error);
int zelVxl_ping(zelConn *conn, zelErrorContext *error);
int zelVxl_serverAttach(VXLServer *server, const char *connectString,
        uint32_t connectStringLength, zelErrorContext *error);
int zelVxl_serverDetach(VXLServer *server, zelErrorContext *error);
// with no buffer only the number is asked for
int zelVxl_serverRelease(zelConn *conn, char *buffer, uint32_t bufferSize,
        uint32_t *version, zelErrorContext *error);
int zelVxl_sessionBegin(VXLSvcCtx *svc, VXLSession *session,
        uint32_t credentials, uint32_t mode, zelErrorContext *error);
int zelVxl_sessionEnd(VXLSvcCtx *svc, VXLSession *session,
        zelErrorContext *error);
int zelVxl_sessionGet(VXLEnv *env, VXLSvcCtx **svc, VXLSession *authInfo,
        const char *connectString, uint32_t connectStringLength,
        const char *tag, uint32_t tagLength, const char **outTag,
        uint32_t *outTagLength, int32_t *outTagFound, uint32_t mode,
        zelErrorContext *error);
int zelVxl_sessionPoolCreate(VXLEnv *env, VXLSessionPool *pool,
        const char **poolName, uint32_t *poolNameLength,
        const char *connectString, uint32_t connectStringLength,
        uint32_t minSessions, uint32_t maxSessions, uint32_t sessionIncrement,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, uint32_t mode, zelErrorContext *error);
int zelVxl_sessionPoolDestroy(VXLSessionPool *pool, uint32_t mode,
        zelErrorContext *error);
int zelVxl_sessionRelease(VXLSvcCtx *svc, const char *tag,
        uint32_t tagLength, uint32_t mode, zelErrorContext *error);
int zelVxl_shardingKeyColumnAdd(VXLShardingKey *shardingKey,
        const void *value, uint32_t valueLength, uint16_t typeCode,
        zelErrorContext *error);
int zelVxl_transCommit(zelConn *conn, uint32_t flags, zelErrorContext *error);
int zelVxl_transDetach(zelConn *conn, uint32_t flags, zelErrorContext *error);
int zelVxl_transForget(zelConn *conn, zelErrorContext *error);
// *commitNeeded is false when the transaction was read-only
int zelVxl_transPrepare(zelConn *conn, bool *commitNeeded,
        zelErrorContext *error);
int zelVxl_transRollback(zelConn *conn, zelErrorContext *error);
int zelVxl_transStart(zelConn *conn, uint32_t transactionTimeout,
        uint32_t flags, zelErrorContext *error);

#endif // ZEL_CONN_H
