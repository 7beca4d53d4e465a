// vxlQueue.h - message queues: durable, transactional queues of messages
// that live in their owner's schema.
//
// A queue is a row of the library's table VXL$QUEUE in the database file
// (its payload kind, whether it has several consumers, its exception queue
// and how often a dequeue may be rolled back); its messages are rows of
// VXL$QUEUE$MESSAGE, one per consumer that is to read it. Everything is
// written on the session's own connection: a message enqueued or removed
// with visibility on commit is part of the session's transaction, and one
// of immediate visibility is committed before the call returns. Dequeues
// take the database's writer lock before they look, so two sessions never
// take the same message, and a killed process leaves what it had not
// committed where it was. Waiting dequeues sleep on the database's queue
// signal, which every commit that enqueued (and every rollback that put a
// message back) raises.
#ifndef VXL_QUEUE_H
#define VXL_QUEUE_H

#include "vxlInternal.h"

#include <string>

class VxlCall;
struct VxlWork;

// True when the text is CREATE QUEUE, ALTER QUEUE or DROP QUEUE (by its
// first words); runs one on the call's session, as DDL (it commits).
bool vxlQueue_isStatement(const std::string &sql);
int vxlQueue_runStatement(VxlCall &call, const std::string &sql);

// The work's transaction ended: a commit wakes waiting dequeues when it
// enqueued; a rollback counts an attempt for each message it had removed
// and wakes them too.
void vxlQueue_transactionEnded(VxlWork &work, bool committed);
// The work's transaction was just rolled back and the work still holds the
// writer lock: writes the attempts of the dequeues it took back
// (vxlQueueAttempts.cpp).
void vxlQueue_rollingBack(VxlWork &work);

// Test hook of the library's own suite: moves the queues' clock by `ms`
// milliseconds (delays and expirations), so that tests need not sleep. A
// dequeue already waiting sees the new time when its wait next ends.
void vxlQueue_shiftClock(int64_t ms);

#endif // VXL_QUEUE_H
