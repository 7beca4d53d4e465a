// zelLob.cpp - LOB handles: creating them (plain and temporary), reading,
// writing, trimming, copying, their sizes and closing, with the BFILE
// opened around a read and a temporary LOB freed when it closes.
#include "zelCallGate.h"
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandleList.h"
#include "zelLob.h"
#include "zelVxl.h"

// Wraps the library's LOB locators in reference-counted handles tied to a connection.
// zelLob_create takes a reference on the connection, allocates a locator and files the handle in
// the connection's openLobs; zelLob_createTemporary and zelLob_copy also set mayBeTemporary, which
// closing consults later. Public calls that work on an open LOB go through zelLob_run, while the
// internal helpers expect its checks to have been made. Explicit close, freeing the handle and
// closing the connection meet in zelLob_closeInternal, where the closing flag, kept under the
// environment's lock, lets one of them do the work.
static bool zelLob_isCharacter(const zelLob *lob)
{
    return lob->type->num == ZEL_DB_TYPE_CLOB ||
            lob->type->num == ZEL_DB_TYPE_NCLOB;
}

// the character set of the bytes read and written
static uint16_t zelLob_charsetId(const zelLob *lob)
{
    const zelEnv *env = lob->header.env;
    // Chosen by the type's character set form, not its number: the NCHAR form takes the
    // environment's national character set, and everything else, BLOB and BFILE included, gets the
    // ordinary one.
    return (lob->type->charsetForm == ZEL_CHARSET_FORM_NCHAR) ?
            env->ncharsetId : env->charsetId;
}

static int zelLob_checkOpen(const zelLob *lob, zelErrorContext *error)
{
    // The null locator is the test, not the closing flag: a LOB whose explicit close failed still
    // has its locator and stays usable.
    if (!lob->locator)
        return zelError_set(error, "check closed", ZEL_ERR_LOB_CLOSED);
    return 0;
}

// The pattern of the LOB functions: entry check, open check, connected
// check, then the body inside the connection's gate.
template <typename Body>
static int zelLob_run(const char *fnName, zelLob *lob, Body &&body)
{
    return zelPublicCall_run(fnName, lob, ZEL_HTYPE_LOB,
            [&](zelErrorContext *error) {
                // The pass lives until this lambda returns, so both checks and the body run inside
                // it.
                zelCallPass pass(lob->conn->calls);
                if (zelLob_checkOpen(lob, error) < 0 ||
                        zelConn_checkConnected(lob->conn, pass, error) < 0)
                    return -1;
                // Only a failure of the body is handed to zelConn_checkFailure; a closed LOB or an
                // unconnected connection returns -1 directly.
                if (body(error) < 0)
                    return zelConn_checkFailure(lob->conn, error);
                return 0;
            });
}

// The new handle carries one reference, which becomes the caller's through outLob. outLob is
// written only on success, so after a failure the caller has nothing to release.
int zelLob_create(zelConn *conn, const zelDbType *type, zelLob **outLob,
        zelErrorContext *error)
{
    void *handle;
    if (zelHandle_allocate(ZEL_HTYPE_LOB, conn->header.env, &handle,
            error) < 0)
        return -1;
    zelLob *lob = static_cast<zelLob *>(handle);
    // The connection's reference is taken before lob->conn is set, because zelLob_free gives one
    // back whenever conn is not null. From here on, dropping the new handle's reference undoes the
    // partial work.
    zelHandle_setRefCount(conn, error, 1);
    lob->conn = conn;
    lob->type = type;
    void *locator = nullptr;
    if (zelVxl_descriptorAlloc(conn->header.env->handle, &locator,
                    VXL_DTYPE_LOB, "allocate descriptor", error) < 0) {
        // The locator is still null here, so the close made by zelLob_free finds no descriptor to
        // free and only the connection's reference and the record go.
        zelHandle_setRefCount(lob, error, -1);
        return -1;
    }
    lob->locator = static_cast<VXLLobLocator *>(locator);
    if (zelHandleList_addHandle(conn->openLobs, lob, &lob->openSlot,
            error) < 0) {
        // The locator is already stored in the handle, so releasing the handle frees the
        // descriptor too; freeing it here as well would free it twice.
        zelHandle_setRefCount(lob, error, -1);
        return -1;
    }
    *outLob = lob;
    return 0;
}

int zelLob_createTemporary(zelLob *lob, zelErrorContext *error)
{
    // NCLOB shares the CLOB kind; what tells the two apart is the charsetForm passed in the call
    // below.
    uint8_t lobKind = (lob->type->num == ZEL_DB_TYPE_BLOB) ?
            VXL_TEMP_BLOB : VXL_TEMP_CLOB;
    // Set before the call, so a later close asks the library about the locator whatever the
    // outcome here.
    lob->mayBeTemporary = true;
    return zelVxl_callOnConn(zelVxlSymbols.VXLLobCreateTemporary,
            "create temporary LOB", lob->conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(lob->conn->handle, errorHandle, lob->locator, 0,
                        lob->type->charsetForm, lobKind, 1,
                        VXL_DURATION_SESSION);
            });
}

//-----------------------------------------------------------------------------
// zelLob_trim()
//   A locator that holds no value yet (the library reports it as an
// invalid handle) becomes a temporary LOB, which is empty: trimming it to
// any size it can have succeeds.
//-----------------------------------------------------------------------------
int zelLob_trim(zelLob *lob, uint64_t newSize, zelErrorContext *error)
{
    bool noValue = false;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLLobTrim2, "trim LOB", lob->conn,
            error, [&](auto fn, VXLError *errorHandle) {
                int status = fn(lob->conn->handle, errorHandle, lob->locator,
                        newSize);
                // The invalid handle status is noted and turned into success, so zelVxl_callOnConn
                // does not treat it as an error. Other statuses pass through unchanged.
                noValue = status == VXL_INVALID_HANDLE;
                return noValue ? VXL_SUCCESS : status;
            }) < 0)
        return -1;
    // newSize plays no part on this path: the locator simply gets a new, empty temporary LOB.
    return noValue ? zelLob_createTemporary(lob, error) : 0;
}

// Trims to 0 first and then writes from offset 1, so a new value shorter than the old one leaves
// no old tail behind. If the write fails after the trim, the old value is already gone.
int zelLob_replaceBytes(zelLob *lob, const char *value, uint64_t length,
        zelErrorContext *error)
{
    if (zelLob_trim(lob, 0, error) < 0)
        return -1;
    // An empty value is complete after the trim, so no write is made.
    if (length == 0)
        return 0;
    // The length is given in bytes and the character count is left at 0, for character LOBs too.
    // Both are locals because the library takes them by address; what it leaves in them is not
    // used.
    uint64_t byteAmount = length, charAmount = 0;
    return zelVxl_callOnConn(zelVxlSymbols.VXLLobWrite2, "write to LOB",
            lob->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(lob->conn->handle, errorHandle, lob->locator,
                        &byteAmount, &charAmount, 1, value, length,
                        VXL_ONE_PIECE, nullptr, nullptr,
                        zelLob_charsetId(lob), lob->type->charsetForm);
            });
}

static int zelLob_isOpen(zelLob *lob, bool *isOpen, zelErrorContext *error)
{
    // The library fills an int, so the answer goes through a local; isOpen is left untouched when
    // the call fails.
    int flag = 0;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLLobIsOpen, "check is open",
            lob->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(lob->conn->handle, errorHandle, lob->locator,
                        &flag);
            }) < 0)
        return -1;
    *isOpen = flag != 0;
    return 0;
}

// Closes what VXLLobOpen opened on the locator. The locator and the handle stay valid, unlike
// after zelLob_closeInternal.
static int zelLob_closeLocator(zelLob *lob, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLLobClose, "close LOB",
            lob->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(lob->conn->handle, errorHandle, lob->locator);
            });
}

//-----------------------------------------------------------------------------
// zelLob_readInto()
//   A BFILE that is not open is opened for this read alone and closed
// again, whether or not the read succeeded.
//-----------------------------------------------------------------------------
int zelLob_readInto(zelLob *lob, uint64_t offset, uint64_t amount,
        char *value, uint64_t *valueLength, zelErrorContext *error)
{
    // Remembers whether this call did the opening, so that a BFILE the caller had already open is
    // left open.
    bool openedHere = false;
    if (lob->type->num == ZEL_DB_TYPE_BFILE) {
        bool isOpen = false;
        if (zelLob_isOpen(lob, &isOpen, error) < 0)
            return -1;
        if (!isOpen) {
            if (zelVxl_callOnConn(zelVxlSymbols.VXLLobOpen, "open BFILE",
                    lob->conn, error, [&](auto fn, VXLError *errorHandle) {
                        return fn(lob->conn->handle, errorHandle,
                                lob->locator, VXL_LOB_READONLY);
                    }) < 0)
                return -1;
            openedHere = true;
        }
    }
    // The amount counts characters for CLOB and NCLOB and bytes otherwise, and the unused count is
    // 0. With amount 100, a CLOB passes charAmount 100 and byteAmount 0, a BLOB the reverse.
    uint64_t charAmount = zelLob_isCharacter(lob) ? amount : 0;
    uint64_t byteAmount = zelLob_isCharacter(lob) ? 0 : amount;
    int status = zelVxl_callOnConn(zelVxlSymbols.VXLLobRead2,
            "read from LOB", lob->conn, error,
            [&](auto fn, VXLError *errorHandle) {
                // On entry valueLength holds the size of the value buffer, which is passed on as
                // the limit for this single piece.
                int result = fn(lob->conn->handle, errorHandle, lob->locator,
                        &byteAmount, &charAmount, offset, value,
                        *valueLength, VXL_ONE_PIECE, nullptr, nullptr,
                        zelLob_charsetId(lob), lob->type->charsetForm);
                // A need-data status counts as success with zero bytes, so the caller sees a
                // valueLength of 0.
                if (result == VXL_NEED_DATA) {
                    byteAmount = 0;
                    return VXL_SUCCESS;
                }
                return result;
            });
    // The result is in bytes even for character LOBs, where the request was in characters. After a
    // failed read valueLength keeps the buffer size it came with.
    if (status == 0)
        *valueLength = byteAmount;
    if (openedHere) {
        zelErrorContext *closeError = error;
        // Declared outside the condition because closeError may point into it until the close
        // below has returned.
        zelConnQuietErrors quiet(error);
        if (status < 0) // the read's failure is the one reported
            closeError = &quiet.error;
        // After a good read, a failed close makes the whole call fail and its error is reported,
        // although valueLength has been set by then.
        if (zelLob_closeLocator(lob, closeError) < 0)
            status = -1;
    }
    return status;
}

int zelLob_getLength(zelLob *lob, uint64_t *size, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLLobGetLength2, "get length",
            lob->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(lob->conn->handle, errorHandle, lob->locator,
                        size);
            });
}

// Gives the worst case from the environment's widest character: 10 characters at 4 bytes each need
// 40 bytes. CLOB and NCLOB use separate maximums, and for BLOB and BFILE the size comes back
// unchanged, since their units are bytes.
uint64_t zelLob_bufferSizeFor(const zelLob *lob, uint64_t sizeInChars)
{
    const zelEnv *env = lob->header.env;
    switch (lob->type->num) {
        case ZEL_DB_TYPE_CLOB:
            return sizeInChars * env->maxBytesPerCharacter;
        case ZEL_DB_TYPE_NCLOB:
            return sizeInChars * env->nmaxBytesPerCharacter;
    }
    return sizeInChars;
}

//-----------------------------------------------------------------------------
// zelLob_closeInternal()
//   A temporary LOB is freed while its session can still be reached (only a
// locator that was made or assigned one can hold one); the locator goes in
// any case. Only an explicit close reports errors, and a
// failed one may be tried again.
//-----------------------------------------------------------------------------
static int zelLob_closeInternal(zelLob *lob, bool reportErrors,
        bool byConnection, zelErrorContext *callError)
{
    {
        // The lock covers just the test and the setting of the flag and is dropped before the
        // library is called. A second closer returns 0 at once, even if the first is still at
        // work.
        auto guard = zelConn_lockEnv(lob->header.env);
        if (lob->closing)
            return 0;
        lob->closing = true;
    }
    int status = 0;
    // With a dead connection or no session handle, the library is not asked about a temporary LOB,
    // and only the local descriptor is freed below.
    if (lob->locator && lob->mayBeTemporary && !zelConn_isDead(lob->conn) &&
            lob->conn->handle) {
        zelConnQuietErrors quiet(callError);
        // Quiet closes write their errors into a separate context, so a failure here does not
        // replace what the caller's context holds.
        zelErrorContext *error = reportErrors ? callError : &quiet.error;
        int isTemporary = 0;
        status = zelVxl_callOnConn(zelVxlSymbols.VXLLobIsTemporary,
                "check is temporary", lob->conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(lob->header.env->handle, errorHandle,
                            lob->locator, &isTemporary);
                });
        if (status == 0 && isTemporary)
            status = zelVxl_callOnConn(zelVxlSymbols.VXLLobFreeTemporary,
                    "free temporary LOB", lob->conn, error,
                    [&](auto fn, VXLError *errorHandle) {
                        return fn(lob->conn->handle, errorHandle,
                                lob->locator);
                    });
    }
    // The flag is cleared and the locator kept, so another zelLob_close starts over. A quiet close
    // goes on instead and frees the locator despite the failure.
    if (status < 0 && reportErrors) {
        auto guard = zelConn_lockEnv(lob->header.env);
        lob->closing = false;
        return -1;
    }
    if (lob->locator) {
        zelVxl_descriptorFree(lob->locator, VXL_DTYPE_LOB);
        // From here on zelLob_checkOpen reports the LOB as closed. The closing flag stays set,
        // which makes later closes return 0 early.
        lob->locator = nullptr;
        // When the connection does the closing, zelLob_closeAllOf is walking the list under its
        // lock and empties the slot itself, so the list must not be touched from here.
        if (!byConnection)
            zelHandleList_removeIfHeld(lob->conn->openLobs, lob->openSlot,
                    lob);
    }
    return 0;
}

void zelLob_closeAllOf(zelConn *conn, zelErrorContext *error)
{
    zelHandleList *list = conn->openLobs;
    // Held for the whole walk, so the slots cannot change under the loop while the LOBs are being
    // closed.
    std::lock_guard<std::mutex> guard(list->lock);
    for (uint32_t slot = 0; slot < list->numSlots; slot++) {
        zelLob *lob = static_cast<zelLob *>(list->handles[slot]);
        if (!lob)
            continue;
        // Passing false for reportErrors lets the walk go on past a LOB that fails; the result is
        // ignored and the slot emptied regardless. The handle itself is not freed, as its holders
        // still have references.
        zelLob_closeInternal(lob, false, true, error);
        list->handles[slot] = nullptr;
        list->numUsedSlots--;
    }
}

void zelLob_free(void *handle, zelErrorContext *error)
{
    zelLob *lob = static_cast<zelLob *>(handle);
    // conn is null only if creation stopped before the handle was attached to a connection; then
    // there is no locator to close and no reference to return.
    if (lob->conn) {
        // a connection close running on another thread is waited for
        zelConn_runOwnClose(lob->conn, [&] {
            return zelLob_closeInternal(lob, false, false, error);
        });
        // The reference is returned only after the close, which still uses the connection's handle
        // and its openLobs list.
        zelHandle_setRefCount(lob->conn, error, -1);
    }
    zelHandle_freeRecord(lob);
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelConn_newTempLob(zelConn *conn, uint32_t lobType, zelLob **lob)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, lob, ZEL_PARAMETER(lob)) < 0)
            return -1;
        // BFILE is refused here along with types that are not LOBs, before any handle is
        // allocated.
        if (lobType != ZEL_DB_TYPE_CLOB && lobType != ZEL_DB_TYPE_NCLOB &&
                lobType != ZEL_DB_TYPE_BLOB)
            return zelError_set(error, "check lob type",
                    ZEL_ERR_INVALID_VARENTA_TYPE, lobType);
        const zelDbType *type;
        zelLob *tempLob;
        if (zelDbType_getByNum(lobType, &type, error) < 0 ||
                zelLob_create(conn, type, &tempLob, error) < 0)
            return -1;
        if (zelLob_createTemporary(tempLob, error) < 0) {
            // Dropping the only reference also frees the locator and returns the connection's
            // reference, so nothing else needs undoing here.
            zelHandle_setRefCount(tempLob, error, -1);
            return -1;
        }
        *lob = tempLob;
        return 0;
    });
}

int zelLob_addRef(zelLob *lob)
{
    return zelPublicCall_changeRef(__func__, lob, ZEL_HTYPE_LOB, 1);
}

// A close that happens through zelLob_free hides its errors. A caller who needs to know whether a
// temporary LOB was freed calls zelLob_close before releasing.
int zelLob_release(zelLob *lob)
{
    return zelPublicCall_changeRef(__func__, lob, ZEL_HTYPE_LOB, -1);
}

//-----------------------------------------------------------------------------
// zelLob_close()
//   Closing a closed LOB succeeds, without a session.
//-----------------------------------------------------------------------------
int zelLob_close(zelLob *lob)
{
    // Does not use zelLob_run, whose open and connected checks would turn away a LOB that is
    // already closed or whose session has gone.
    return zelPublicCall_run(__func__, lob, ZEL_HTYPE_LOB,
            [&](zelErrorContext *error) {
                return zelConn_runOwnClose(lob->conn, [&] {
                    return zelLob_closeInternal(lob, true, false, error);
                });
            });
}

int zelLob_copy(zelLob *lob, zelLob **copiedLob)
{
    return zelLob_run(__func__, lob, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, copiedLob,
                ZEL_PARAMETER(copiedLob)) < 0)
            return -1;
        zelLob *copy;
        // The copy is a full handle of its own, with its own locator, connection reference and
        // list slot, so either LOB can be closed without closing the other.
        if (zelLob_create(lob->conn, lob->type, &copy, error) < 0)
            return -1;
        // Set before the assignment, so that closing the copy, even after a failure here, checks
        // for a temporary LOB to free.
        copy->mayBeTemporary = true;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLLobLocatorAssign,
                "assign locator", lob->conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    // The target locator is passed by address, so the library may replace the
                    // pointer held in the copy.
                    return fn(lob->conn->handle, errorHandle, lob->locator,
                            &copy->locator);
                }) < 0) {
            zelHandle_setRefCount(copy, error, -1);
            return -1;
        }
        *copiedLob = copy;
        return 0;
    });
}

int zelLob_getBufferSize(zelLob *lob, uint64_t sizeInChars,
        uint64_t *sizeInBytes)
{
    // The sum itself needs no library call, but going through zelLob_run means a closed LOB or a
    // lost connection is still an error.
    return zelLob_run(__func__, lob, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, sizeInBytes,
                ZEL_PARAMETER(sizeInBytes)) < 0)
            return -1;
        *sizeInBytes = zelLob_bufferSizeFor(lob, sizeInChars);
        return 0;
    });
}

int zelLob_getChunkSize(zelLob *lob, uint32_t *size)
{
    return zelLob_run(__func__, lob, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, size, ZEL_PARAMETER(size)) < 0)
            return -1;
        return zelVxl_callOnConn(zelVxlSymbols.VXLLobGetChunkSize,
                "get chunk size", lob->conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(lob->conn->handle, errorHandle, lob->locator,
                            size);
                });
    });
}

// The size comes from zelLob_getLength unconverted; zelLob_getBufferSize is the call that turns a
// character count into bytes.
int zelLob_getSize(zelLob *lob, uint64_t *size)
{
    return zelLob_run(__func__, lob, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, size, ZEL_PARAMETER(size)) < 0)
            return -1;
        return zelLob_getLength(lob, size, error);
    });
}

// valueLength is both input and output: the caller sets it to the size of value and gets back the
// bytes read. zelLob_getBufferSize gives a sufficient size for a number of characters.
int zelLob_readBytes(zelLob *lob, uint64_t offset, uint64_t amount,
        char *value, uint64_t *valueLength)
{
    return zelLob_run(__func__, lob, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0 ||
                zelError_checkNotNull(error, valueLength,
                        ZEL_PARAMETER(valueLength)) < 0)
            return -1;
        return zelLob_readInto(lob, offset, amount, value, valueLength,
                error);
    });
}

// Overwrites from the given offset without trimming first, unlike zelLob_replaceBytes, so content
// outside the written range is not cut off. valueLength is in bytes for character LOBs too.
int zelLob_writeBytes(zelLob *lob, uint64_t offset, const char *value,
        uint64_t valueLength)
{
    return zelLob_run(__func__, lob, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0)
            return -1;
        uint64_t byteAmount = valueLength, charAmount = 0;
        return zelVxl_callOnConn(zelVxlSymbols.VXLLobWrite2, "write to LOB",
                lob->conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(lob->conn->handle, errorHandle, lob->locator,
                            &byteAmount, &charAmount, offset, value,
                            valueLength, VXL_ONE_PIECE, nullptr, nullptr,
                            zelLob_charsetId(lob), lob->type->charsetForm);
                });
    });
}
