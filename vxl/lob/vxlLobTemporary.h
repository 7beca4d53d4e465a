// vxlLobTemporary.h - temporary LOBs end with their session. Each session
// keeps the list of the locators that hold its temporary LOBs; when the
// session ends, those still held lose their values (they then hold
// nothing), also those the caller never freed.
#ifndef VXL_LOB_TEMPORARY_H
#define VXL_LOB_TEMPORARY_H

#include "vxlLob.h"

// The locator's temporary LOB belongs to `session` (a VxlSessionCore,
// compared only), or to the session of `source`'s temporary LOB.
void vxlLobTemporary_attach(VXLLobLocator &lob, const void *session);
void vxlLobTemporary_attachLike(VXLLobLocator &lob, const VXLLobLocator &source);
// The locator holds that temporary LOB no more.
void vxlLobTemporary_detach(VXLLobLocator &lob);
// Frees the temporary LOBs of a session that ends.
void vxlLobTemporary_sessionEnded(const void *session);

#endif // VXL_LOB_TEMPORARY_H
