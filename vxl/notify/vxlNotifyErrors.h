// vxlNotifyErrors.h - the messages of subscriptions and notifications
// (24900-24949).
#ifndef VXL_NOTIFY_ERRORS_H
#define VXL_NOTIFY_ERRORS_H

// Pairs each error number with its message text, separated by a comma, so one macro name fills two
// arguments of a call. Messages with placeholders need matching values in the same call: 24903
// takes an unsigned number and then a string, 24905 a string, and 24908 an unsigned number.
#define VXL_ERR_EVENTS_MODE           24900, "subscriptions need an environment created in events mode"
#define VXL_ERR_SUBSCR_REGISTERED     24901, "the subscription is registered; its attributes cannot change"
#define VXL_ERR_SUBSCR_NOT_REGISTERED 24902, "the subscription is not registered"
#define VXL_ERR_SUBSCR_VALUE          24903, "%u is not a valid %s of a subscription"
#define VXL_ERR_SUBSCR_NO_CALLBACK    24904, "the subscription has no callback"
#define VXL_ERR_SUBSCR_QUEUE_NAME     24905, "a queue subscription is named SCHEMA.QUEUE or SCHEMA.QUEUE:CONSUMER, not \"%s\""
#define VXL_ERR_SUBSCR_OTHER_DATABASE 24906, "the subscription is registered with another database"
#define VXL_ERR_SUBSCR_NAMESPACE      24907, "a subscription of the queue namespace registers no queries"
#define VXL_ERR_SUBSCR_COUNT          24908, "%u subscriptions cannot be registered in one call"

#endif // VXL_NOTIFY_ERRORS_H
