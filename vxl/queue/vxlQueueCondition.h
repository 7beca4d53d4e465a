// vxlQueueCondition.h - dequeue conditions and correlation patterns, made
// into engine SQL over the message table.
//
// A condition is a boolean expression over a message's properties:
// PRIORITY, CORRID (or CORRELATION), DELAY, EXPIRATION, ATTEMPTS (or
// RETRY_COUNT), STATE, DELIVERY_MODE, ENQ_TIME (milliseconds since 1970),
// with numbers, strings, comparisons, arithmetic, AND, OR, NOT, LIKE, IN,
// BETWEEN and IS [NOT] NULL. Nothing else is accepted (no other names, no
// functions, no subqueries), so that the text can never reach beyond the
// message it is tested on.
#ifndef VXL_QUEUE_CONDITION_H
#define VXL_QUEUE_CONDITION_H

#include "vxlInternal.h"

#include <string>

// The engine expression of a condition; ZKV-25235 at the first word that
// is not allowed.
int vxlQueueCondition_translate(VXLError *error, const std::string &condition,
                                std::string &engine);

// The engine GLOB pattern of a correlation pattern (% any text, _ one
// character, everything else itself).
std::string vxlQueueCondition_correlationGlob(const std::string &pattern);

#endif // VXL_QUEUE_CONDITION_H
