// vxlBindLob.cpp - locators as binds and defines, and bfilename().
#include "vxlBindLob.h"

#include "vxlLob.h"
#include "vxlLobChunks.h"
#include "vxlLobFile.h"
#include "vxlLobRow.h"
#include "vxlStmtDynamic.h"

#include <sqlite3.h>

#include <cstring>
#include <strings.h>

namespace {

// Each element of the buffer holds a pointer to a locator, not the locator itself. The result can
// be null, so callers test it before use.
VXLLobLocator *locatorAt(const VxlBuffers &buffers, uint32_t index)
{
    void *element = nullptr;
    std::memcpy(&element, buffers.element(index), sizeof element);
    return vxlHandle_as<VXLLobLocator>(element);
}

// A CLOB binds text, a BLOB bytes; the database's empty value is null. A
// value the locator keeps (`lasting`) is read in place by a statement
// that borrows values.
void bindValue(VxlStatement &engine, int slot, const VXLLobLocator &lob, const std::string &value,
               bool lasting = true)
{
    // Emptiness is tested before the type, so an empty CLOB and an empty BLOB both bind null
    // rather than a zero-length value.
    if (value.empty())
        engine.bindNull(slot);
    else if (lob.isCharacter())
        engine.bind(slot, std::string_view(value), lasting);
    else
        engine.bindBlob(slot, value.data(), value.size(), lasting);
}

// What every row gives a defined locator first: the locator itself (none:
// an error is recorded), and, done, a null or a BFILE.
template <class Row>
int defineStart(const Row &row, int column, const VxlBuffers &buffers, uint32_t index,
                VXLError *error, VXLLobLocator *&lob, bool &done)
{
    lob = locatorAt(buffers, index);
    if (!lob)
        return vxlError_set(error, VXL_ERR_LOB_INVALID_LOCATOR);
    // The locator takes the form and type of the define before the null test, so it carries them
    // even when the row gives it no value.
    lob->charsetForm = buffers.charsetForm;
    lob->lobType = buffers.dataType;
    bool isNull = row.type(column) == SQLITE_NULL;
    if (buffers.indicators)
        buffers.indicators[index] = isNull ? -1 : 0;
    // Null and BFILE columns are finished here, so done starts out true. A CLOB or BLOB with a
    // value sets it back to false, and the caller goes on to fetch that value.
    done = true;
    if (isNull) {
        lob->setValue(VxlLobSource::none, std::string());
        return VXL_SUCCESS;
    }
    if (buffers.dataType != VXL_TYPE_BFILE) {
        done = false;
        return VXL_SUCCESS;
    }
    size_t size = 0;
    const void *data = row.blob(column, size);
    std::string directory, fileName;
    if (!vxlLobFile_parseStored(data, size, directory, fileName)) {
        // Callers tell failure from a finished column by the pointer alone, so it must be cleared
        // when the stored form can't be parsed.
        lob = nullptr;
        return vxlError_set(error, VXL_ERR_LOB_ARGUMENT, "the column holds no BFILE");
    }
    lob->setValue(VxlLobSource::file, std::string());
    lob->directory = std::move(directory);
    lob->fileName = std::move(fileName);
    return VXL_SUCCESS;
}

// A value kept in chunks is read whole for a copy; a row copied from its
// statement has no connection to read chunks on.
int resolveCopy(const VxlStatement &engine, VXLError *error, std::string &value)
{
    return vxlLobChunks_resolve(error, engine.work(), value);
}

// This overload lets defineCopy compile for both kinds of row; overload resolution picks the right
// one from the row's type.
int resolveCopy(const VxlRowCopy &, VXLError *, std::string &)
{
    return VXL_SUCCESS;
}

// The locator holds a copy of the column's value.
template <class Row>
int defineCopy(const Row &row, int column, const VxlBuffers &buffers, VXLLobLocator &lob,
               VXLError *error)
{
    std::string value;
    // A CLOB column whose stored value is a blob takes the byte path below, because that value may
    // be the header of chunks and has to pass through resolveCopy. Text never does.
    if (buffers.dataType == VXL_TYPE_CLOB && row.type(column) != SQLITE_BLOB) {
        value = row.textView(column);
    } else {
        size_t size = 0;
        const void *data = row.blob(column, size);
        value.assign(static_cast<const char *>(data), size);
        if (resolveCopy(row, error, value) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    lob.setValue(VxlLobSource::fetched, std::move(value));
    return VXL_SUCCESS;
}

} // namespace

bool vxlBindLob_isLobType(uint16_t dataType)
{
    return dataType == VXL_TYPE_CLOB || dataType == VXL_TYPE_BLOB || dataType == VXL_TYPE_BFILE;
}

// Binds according to where the locator's value comes from: nothing, a file, a table row, or a
// value held in the locator itself.
int vxlBindLob_bind(VxlStatement &engine, int slot, const VxlBuffers &buffers, uint32_t index,
                    VXLError *error)
{
    VXLLobLocator *lob = locatorAt(buffers, index);
    if (!lob)
        return vxlError_set(error, VXL_ERR_LOB_INVALID_LOCATOR);
    switch (lob->source) {
    case VxlLobSource::none:
        engine.bindNull(slot);
        break;
    case VxlLobSource::file:
    {
        std::string stored = vxlLobFile_storedForm(lob->directory, lob->fileName);
        engine.bindBlob(slot, stored.data(), stored.size()); // copied by the engine
        break;
    }
    case VxlLobSource::row: {
        // A cached row value sits in the locator and can be borrowed like any other kept value,
        // with no read of the row.
        if (lob->cached) {
            bindValue(engine, slot, *lob, lob->value);
            break;
        }
        std::string value;
        if (vxlLobRow_value(error, *lob, engine.work(), value) != VXL_SUCCESS)
            return VXL_ERROR;
        // The string is local to this block and is gone before the statement runs, so it must not
        // be borrowed: lasting is false and the engine copies it.
        bindValue(engine, slot, *lob, value, false);
        break;
    }
    default:
        bindValue(engine, slot, *lob, lob->value);
        break;
    }
    // The bind calls return the statement, not a code, so a failed bind shows up only in its
    // status.
    return engine.status();
}

int vxlBindLob_define(const VxlStatement &engine, int column, const VxlBuffers &buffers,
                      uint32_t index, VXLError *error)
{
    VXLLobLocator *lob = nullptr;
    bool done = false;
    // Both an error and a finished column end here. A null lob means the error has been recorded;
    // otherwise the locator is complete.
    if (defineStart(engine, column, buffers, index, error, lob, done) != VXL_SUCCESS || done)
        return lob ? VXL_SUCCESS : VXL_ERROR;
    // A locator can point back to its row only if the statement carries a rowid and that rowid
    // belongs to the column's own table. An expression has no origin table, and in a join the
    // column may come from another table; both get a copy instead.
    const char *table = engine.originTable(column);
    if (engine.rowidColumn() < 0 || !table ||
        strcasecmp(engine.rowidTable().c_str(), table) != 0)
        return defineCopy(engine, column, buffers, *lob, error);
    bool prefetch = false; // a small value in the row, not the header of chunks
    if (buffers.lobPrefetchLength) {
        size_t size = 0;
        VxlLobHeader header;
        const void *data = engine.blob(column, size);
        prefetch = size <= VXL_LOB_CHUNK_SIZE && !vxlLobChunks_parse(data, size, header);
    }
    if (prefetch && defineCopy(engine, column, buffers, *lob, error) != VXL_SUCCESS)
        return VXL_ERROR;
    // defineCopy marked the value as fetched; this marks it as belonging to the row. The
    // conditional yields a temporary string, so the text has left lob->value before setValue
    // replaces it. Without prefetch the value stays empty and vxlBindLob_bind reads it through the
    // row.
    lob->setValue(VxlLobSource::row, prefetch ? std::move(lob->value) : std::string());
    lob->cached = prefetch;
    lob->rowSchema = engine.originSchema(column);
    lob->rowTable = table;
    lob->rowColumn = engine.originColumn(column);
    // The rowid comes from the extra column that setRowidColumn marked, which columns() doesn't
    // count.
    lob->rowid = engine.integer(engine.rowidColumn());
    lob->rowConnection = engine.connection();
    return VXL_SUCCESS;
}

// When the value is not chunked, whole is left untouched and the caller reads the column itself.
// Otherwise whole starts as the header bytes and is resolved in place.
int vxlBindLob_chunkedValue(const VxlStatement &engine, int column, VXLError *error,
                            bool &chunked, std::string &whole)
{
    size_t size = 0;
    const void *data = engine.blob(column, size);
    VxlLobHeader header;
    chunked = vxlLobChunks_parse(data, size, header);
    if (!chunked)
        return VXL_SUCCESS;
    whole.assign(static_cast<const char *>(data), size);
    return vxlLobChunks_resolve(error, engine.work(), whole);
}

// A copied row offers no rowid or connection to tie the locator to, so a CLOB or BLOB is taken by
// value.
int vxlBindLob_define(const VxlRowCopy &row, int column, const VxlBuffers &buffers,
                      uint32_t index, VXLError *error)
{
    VXLLobLocator *lob = nullptr;
    bool done = false;
    if (defineStart(row, column, buffers, index, error, lob, done) != VXL_SUCCESS || done)
        return lob ? VXL_SUCCESS : VXL_ERROR;
    return defineCopy(row, column, buffers, *lob, error);
}
