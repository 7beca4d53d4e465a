// zelVarLob.cpp - the elements of LOB variables: each holds a LOB handle
// whose locator is what the library reads on execute and writes on fetch.
#include "zelCallGate.h"
#include "zelConn.h"
#include "zelLob.h"
#include "zelVar.h"

static void zelVar_placeLob(zelVarBuffer *buffer, uint32_t pos, zelLob *lob)
{
    buffer->references[pos] = lob;
    reinterpret_cast<void **>(buffer->data)[pos] = lob->locator;
    buffer->externalData[pos].value.asLob = lob;
}

int zelVar_renewLob(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        zelErrorContext *error)
{
    zelLob *lob;
    if (zelLob_create(var->conn, var->type, &lob, error) < 0)
        return -1;
    zelVar_placeLob(buffer, pos, lob);
    return 0;
}

void zelVar_holdLob(zelVar *var, uint32_t pos, zelLob *lob,
        zelErrorContext *error)
{
    zelVarBuffer *buffer = &var->buffer;
    zelHandle_setRefCount(lob, error, 1);
    if (buffer->references[pos])
        zelHandle_setRefCount(buffer->references[pos], error, -1);
    zelVar_placeLob(buffer, pos, lob);
    buffer->externalData[pos].isNull = 0;
    if (buffer->indicator)
        buffer->indicator[pos] = 0;
}

//-----------------------------------------------------------------------------
// zelVar_setLobBytes()
//   The element's own LOB takes the bytes, on the variable's session: the
// call passes the connection's gate as every call on the session does.
//-----------------------------------------------------------------------------
int zelVar_setLobBytes(zelVar *var, uint32_t pos, const char *value,
        uint32_t valueLength, zelErrorContext *error)
{
    zelVarBuffer *buffer = &var->buffer;
    zelLob *lob = static_cast<zelLob *>(buffer->references[pos]);
    zelCallPass pass(var->conn->calls);
    if (zelConn_checkConnected(var->conn, pass, error) < 0 ||
            zelLob_replaceBytes(lob, value, valueLength, error) < 0)
        return zelConn_checkFailure(var->conn, error);
    buffer->externalData[pos].isNull = 0;
    if (buffer->indicator)
        buffer->indicator[pos] = 0;
    return 0;
}
