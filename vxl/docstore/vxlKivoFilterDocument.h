// vxlKivoFilterDocument.h - the JSON text a filter reads of a stored
// document in a JSON or binary content column: vxl_kivo_json(content), on
// every engine connection, gives a JSON column's stored form as JSON text,
// other bytes as text when they are JSON in UTF-8, and null for anything
// else (other bytes, text, null), which satisfies no condition of a
// filter. A text column's documents are read as they are.
#ifndef VXL_KIVO_FILTER_DOCUMENT_H
#define VXL_KIVO_FILTER_DOCUMENT_H

struct sqlite3;

int vxlKivoDocumentText_register(sqlite3 *db);

#endif // VXL_KIVO_FILTER_DOCUMENT_H
