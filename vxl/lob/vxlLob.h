// vxlLob.h - LOB locators (descriptor type 50): what a locator holds and
// the messages of the LOB calls.
//
// A locator stands for one value of a CLOB, NCLOB, BLOB or BFILE:
//   - none: freshly allocated, no value yet;
//   - temporary: a value the session made (VXLLobCreateTemporary), held
//     by the locator until VXLLobFreeTemporary or the locator's free;
//   - row: a LOB column of one row of a table (schema, table, column,
//     rowid), read and written in the row itself, in pieces, inside the
//     session's transaction (vxlLobRow.h);
//   - fetched: the value of a column that no row can be found for (an
//     expression, a query over several tables), as the fetch read it;
//   - file: a BFILE, a directory object and a file name in it, read from
//     the file while the locator is open.
// Character LOBs keep their text in UTF-8; lengths and offsets count
// characters, which the locator finds from the last position it used, so
// that reading or writing in order walks the text once.
#ifndef VXL_LOB_H
#define VXL_LOB_H

#include "vxlInternal.h"

#include <memory>
#include <string>

#define VXL_ERR_LOB_INVALID_LOCATOR  22275, "invalid LOB locator specified"
#define VXL_ERR_LOB_TRIM_LENGTH      22926, "specified trim length is greater than current LOB value's length"
#define VXL_ERR_LOB_ARGUMENT         24801, "illegal parameter value in LOB function: %s"
#define VXL_ERR_LOB_NOT_OPEN         22289, "cannot perform operation on an unopened file or LOB"
#define VXL_ERR_LOB_ALREADY_OPEN     22293, "LOB already opened in the same transaction"
#define VXL_ERR_LOB_FILE_READ_ONLY   22286, "a BFILE is read only"
#define VXL_ERR_LOB_NO_FILE          22285, "non-existent directory or file for %s operation"
#define VXL_ERR_LOB_FILE_NAME        22284, "file name %s is not a plain name inside its directory"
#define VXL_ERR_LOB_FILE_FAILED      22288, "file operation %s failed: %s"
#define VXL_ERR_LOB_FETCHED_READ_ONLY 21870, "a LOB fetched from a row cannot be changed through its locator; bind a temporary LOB into an UPDATE instead"
#define VXL_ERR_LOB_NOT_TEMPORARY    21871, "the LOB is not temporary"
#define VXL_ERR_LOB_OTHER_SESSION    21873, "the LOB was fetched by another session"
#define VXL_ERR_LOB_ROW_GONE         21874, "the row of the LOB does not exist any more"
#define VXL_ERR_DIRECTORY_PATH       21872, "directory path %s must be absolute"
#define VXL_ERR_DIRECTORY_EXISTS     955, "name %s is already used by an existing object"
#define VXL_ERR_NO_SUCH_DIRECTORY    4043, "directory %s does not exist"

enum class VxlLobSource : uint8_t { none, temporary, fetched, file, row };

struct VxlTemporaryLobs;

struct VXLLobLocator : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_LOB;

    VxlLobSource source = VxlLobSource::none;
    uint16_t lobType = VXL_TYPE_BLOB; // VXL_TYPE_CLOB, VXL_TYPE_BLOB or VXL_TYPE_BFILE
    uint8_t charsetForm = 1;          // 2 for NCLOB
    bool open = false;                // VXLLobOpen until VXLLobClose
    std::string value;                // UTF-8 text or bytes (temporary, fetched)
    uint64_t characters = 0;          // of a character LOB's text
    std::string directory, fileName;  // of a BFILE
    int fd = -1;                      // of an open BFILE
    std::string rowSchema, rowTable, rowColumn; // of a row's LOB
    int64_t rowid = 0;
    bool cached = false;              // a row's value came with the fetch, in `value`
    const void *rowConnection = nullptr; // the engine connection it was fetched on (compared, never read)
    std::string writeAllowed; // the rights a write to its row's column was last allowed under (vxlLobRow.cpp)
    // The last character position used and where it starts in `value`.
    uint64_t cursorChar = 1;
    size_t cursorByte = 0;
    uint64_t cursorStamp = 0; // of a row's value: its version when the cursor was set
    // The temporary LOBs of the session this one's belongs to (vxlLobTemporary.h).
    std::shared_ptr<VxlTemporaryLobs> temporaryOf;

    ~VXLLobLocator();

    bool isCharacter() const { return lobType == VXL_TYPE_CLOB; }
    // Byte offset in `value` of character `position` (1 based, at most
    // characters + 1).
    size_t byteOf(uint64_t position);
    // Byte offset `chars` characters after byte offset `from`.
    size_t advance(size_t from, uint64_t chars) const;
    // Gives the locator a temporary or fetched value.
    void setValue(VxlLobSource from, std::string text);
    // Makes `target` what this locator is (a temporary value copied).
    void assignTo(VXLLobLocator &target) const;
};

// Number of UTF-8 characters in a text.
uint64_t vxlLob_countCharacters(const char *text, size_t length);

#endif // VXL_LOB_H
