// vxlQueueErrors.h - the messages of queues: their DDL, their consumers,
// enqueue and dequeue (24010-24049 and 25200-25299).
#ifndef VXL_QUEUE_ERRORS_H
#define VXL_QUEUE_ERRORS_H

// Gives the error code and message text for queue operations. Each macro expands to two arguments,
// so a call such as vxlError_set(error, VXL_ERR_NO_QUEUE, name) passes code, format and value. A
// macro can therefore not stand where one value is expected, and the arguments after it must match
// its placeholders in number, order and type.
#define VXL_ERR_NO_QUEUE              24010, "queue %s does not exist"
#define VXL_ERR_QUEUE_SYNTAX          24011, "invalid queue statement: %s"
#define VXL_ERR_NO_RECIPIENTS         24033, "no recipients for message: queue %s has no subscribers"
#define VXL_ERR_ALREADY_SUBSCRIBER    24034, "%s is already a subscriber of queue %s"
#define VXL_ERR_NOT_SUBSCRIBER        24035, "%s is not a subscriber of queue %s"
#define VXL_ERR_SINGLE_CONSUMER       24039, "queue %s was not created for multiple consumers"
// The exception queue comes first, then the queue that uses it.
#define VXL_ERR_QUEUE_IN_USE          24040, "queue %s is the exception queue of queue %s"
#define VXL_ERR_PAYLOAD_MISMATCH      25215, "the payload does not match the payload type of queue %s"
#define VXL_ERR_DEQ_TIMEOUT           25228, "timeout or end-of-fetch during message dequeue from %s"
#define VXL_ERR_NO_CONSUMER           25231, "cannot dequeue because CONSUMER_NAME not specified"
#define VXL_ERR_CONSUMER_NOT_ALLOWED  25232, "queue %s has a single consumer: CONSUMER_NAME must not be given"
#define VXL_ERR_INVALID_AQ_OPTION     25233, "%s %u is not valid"
#define VXL_ERR_IMMEDIATE_PENDING     25234, "an operation of immediate visibility cannot run while the session has changes pending"
#define VXL_ERR_DEQ_CONDITION         25235, "invalid dequeue condition near \"%s\""
#define VXL_ERR_NO_TRANSFORMATION     25236, "transformation %s does not exist"
// The seconds are signed, so a negative value prints as it was given.
#define VXL_ERR_AQ_SECONDS            25238, "%s of %d seconds is not valid"
#define VXL_ERR_MSGID_LENGTH          25237, "a message identifier of %u bytes is not valid"

#endif // VXL_QUEUE_ERRORS_H
