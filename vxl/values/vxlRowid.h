// Rowids: the address of a row, as a table's catalog id and the row's number
// in the table, with an 18-character text form.
#ifndef VXL_ROWID_H
#define VXL_ROWID_H

#include "vxlInternal.h"

#include <cstddef>
#include <cstdint>

#define VXL_ERR_ROWID_UNSET           1840, "the rowid does not address a row"

struct VXLRowid : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_ROWID;

    bool isSet = false;
    uint32_t objectId = 0; // the table's id in the catalog
    int64_t rowNumber = 0; // the row's number within the table
};

// Makes a rowid descriptor address a row; statements call it when they
// fetch a rowid or change a row.
void vxlRowid_set(VXLRowid *rowid, uint32_t objectId, int64_t rowNumber);

// The text form: six characters of the object id and twelve of the row
// number (as its 64 bits), six bits per character in the alphabet
// A-Z a-z 0-9 + /, most significant first.
void vxlRowid_format(uint32_t objectId, int64_t rowNumber, char text[VXL_ROWID_TEXT_LENGTH]);

// Reads the text form back; false for any text vxlRowid_format cannot make.
bool vxlRowid_parse(const char *text, size_t length, uint32_t *objectId, int64_t *rowNumber);

#endif // VXL_ROWID_H
