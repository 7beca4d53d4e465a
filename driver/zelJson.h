// zelJson.h - JSON values (zelJson.cpp: the handle; zelJsonRead.cpp: the
// library's document as a node tree; zelJsonWrite.cpp: a node tree into
// the document).
#ifndef ZEL_JSON_H
#define ZEL_JSON_H

#include "zelHandle.h"

// the client that first has JSON documents
#define ZEL_JSON_MIN_CLIENT_MAJOR 21
#define ZEL_JSON_MIN_CLIENT_MINOR 0

// a JSON value: the library's descriptor, the node tree last read from it
// (owned, valid until the next get or set) and the descriptors writing
// needs, made on first need and kept
struct zelJson {
    zelHandleHeader header;
    zelConn *conn;                  // holds a reference
    VXLJson *handle;
    zelJsonNode topNode;
    zelDataValue topNodeValue;
    VXLDateTime *timestamp;
    VXLInterval *intervalDS;
    VXLInterval *intervalYM;
};

// Creates a JSON value with an empty descriptor, holding a reference to
// its connection; clients before 21 are refused.
int zelJson_create(zelConn *conn, zelJson **json, zelErrorContext *error);

// The free routine of JSON values.
void zelJson_free(void *handle, zelErrorContext *error);

// The document of the descriptor; none when it holds no document.
int zelJson_getDoc(zelJson *json, VXLJsonDomDoc **doc,
        zelErrorContext *error);

// Frees the tree under a node (not the node itself, whose value belongs
// to its parent or the handle).
void zelJson_freeTree(zelJsonNode *node);

// Reading (zelJsonRead.cpp): the document into a fresh tree at the top
// node, which was freed before.
int zelJson_readDoc(zelJson *json, zelErrorContext *error);

// Writing (zelJsonWrite.cpp): the tree as the document's new content.
int zelJson_writeDoc(zelJson *json, zelJsonNode *topNode,
        zelErrorContext *error);

#endif // ZEL_JSON_H
