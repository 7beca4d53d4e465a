// vxlQueuePayload.h - the payload kinds of queues: raw bytes, JSON
// documents and instances of an object type. Whatever the kind, a stored
// payload is a blob: the bytes, a JSON document's stored form or an
// instance's stored form (which names its type, so that it is never read
// by another).
#ifndef VXL_QUEUE_PAYLOAD_H
#define VXL_QUEUE_PAYLOAD_H

#include "vxlInternal.h"

#include <cstdint>
#include <string>
#include <vector>

class VxlCall;
struct VxlWork;

// What CREATE QUEUE ... PAYLOAD writes, to the payload a definition keeps:
// "RAW", "JSON" or the SCHEMA.NAME of an object type the session may use
// (ZKV-04043 for one it cannot reach, ZKV-22316 for a collection type).
int vxlQueuePayload_resolve(VxlCall &call, const std::string &schema, const std::string &name,
                            std::string &payload);

// ZKV-25215 unless the payload type descriptor given with a call fits a
// queue's payload: "SYS"."RAW" or none for a RAW queue, none for a JSON
// queue, the queue's object type for an object queue.
int vxlQueuePayload_checkType(VXLError *error, const std::string &payload,
                              const std::string &queueName, const VXLType *type);

// The bytes to store of an enqueued payload (`null` for a null one): a
// VXLRaw, a VXLJson descriptor or an instance of the queue's type
// (ZKV-22318 for another type's; ZKV-25215 for anything but a VXLRaw on a
// raw queue).
int vxlQueuePayload_bytes(VXLError *error, VXLEnv *env, const std::string &queueName,
                          const std::string &payload, const VXLType *type, void **value,
                          void **indicator, std::vector<uint8_t> &bytes, bool &null);

// Hands a dequeued payload to the caller: into its VXLRaw (made when
// none), its JSON descriptor (which must be given), or its instance (a new
// one the caller owns when none is given; its indicator structure then
// goes to *indicator).
int vxlQueuePayload_deliver(VXLError *error, VXLEnv *env, const std::string &payload,
                            const VXLType *type, const std::vector<uint8_t> &bytes, bool null,
                            void **value, void **indicator);

// The first queue whose payload is the object type SCHEMA.NAME, on a work
// of the database (empty when none), for DROP TYPE.
int vxlQueuePayload_typeUser(VxlCall &call, VxlWork &work, const std::string &fullName,
                             std::string &queue);

#endif // VXL_QUEUE_PAYLOAD_H
