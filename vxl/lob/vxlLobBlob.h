// vxlLobBlob.h - one engine value opened for incremental blob I/O, and the
// row value a session keeps open between reads.
#ifndef VXL_LOB_BLOB_H
#define VXL_LOB_BLOB_H

#include "vxlDatabase.h"
#include "vxlEngine.h"
#include "vxlLob.h"
#include "vxlLobChunks.h"
#include "vxlLobRow.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <string>

struct VxlHeldLob {
    std::string schema, table, column;
    int64_t rowid = 0;
    sqlite3_blob *blob = nullptr;
    uint64_t writesEnded = 0; // the database's count before it was opened
    // Of a value kept in chunks: its chunks once read, and the chunk read
    // last, open (moved to the next one by reopening it).
    std::vector<VxlLobChunk> chunks;
    bool chunksRead = false;
    sqlite3_blob *chunk = nullptr;

    bool holds(const VXLLobLocator &lob, uint64_t ended) const
    {
        return writesEnded == ended && rowid == lob.rowid && column == lob.rowColumn &&
               table == lob.rowTable && schema == lob.rowSchema;
    }
};

// One value opened for incremental I/O; a null value reads as empty.
class VxlLobBlob {
public:
    VxlLobBlob() = default;
    ~VxlLobBlob() { close(); }
    VxlLobBlob(const VxlLobBlob &) = delete;
    VxlLobBlob &operator=(const VxlLobBlob &) = delete;

    int open(VXLError *error, sqlite3 *db, const char *schema, const char *table,
             const char *column, int64_t rowid, bool write)
    {
        close();
        db_ = db;
        schema_ = schema;
        if (sqlite3_blob_open(db, schema, table, column, rowid, write, &blob_) == SQLITE_OK)
            return VXL_SUCCESS;
        blob_ = nullptr;
        // The engine tells a null value (nothing to open: it reads as
        // empty) and a missing row only by its message.
        std::string message = sqlite3_errmsg(db);
        if (message.rfind("cannot open value of type null", 0) == 0)
            return VXL_SUCCESS;
        if (message.rfind("no such rowid", 0) == 0)
            return vxlError_set(error, VXL_ERR_LOB_ROW_GONE);
        return vxlEngine_error(error, db);
    }
    int open(VXLError *error, sqlite3 *db, const VXLLobLocator &lob, bool write)
    {
        return open(error, db, lob.rowSchema.c_str(), lob.rowTable.c_str(), lob.rowColumn.c_str(),
                    lob.rowid, write);
    }
    // Opens the value to read, or takes the one the work keeps open for
    // it; a value opened here stays open on the work after this goes.
    int openKept(VXLError *error, VxlWork &work, const VXLLobLocator &lob)
    {
        close();
        uint64_t ended = work.database->writesEnded();
        if (work.heldLob && !work.heldLob->holds(lob, ended))
            vxlLobRow_release(work);
        if (!work.heldLob) {
            if (open(error, work.db, lob, false) != VXL_SUCCESS)
                return VXL_ERROR;
            if (!blob_)
                return VXL_SUCCESS; // a null value: nothing to keep
            work.heldLob = new VxlHeldLob{lob.rowSchema, lob.rowTable, lob.rowColumn, lob.rowid,
                                          blob_, ended, {}, false, nullptr};
        }
        db_ = work.db;
        schema_ = lob.rowSchema;
        blob_ = work.heldLob->blob;
        kept_ = true;
        return VXL_SUCCESS;
    }
    void close()
    {
        if (blob_ && !kept_)
            sqlite3_blob_close(blob_);
        blob_ = nullptr;
        kept_ = false;
    }
    size_t size() const { return blob_ ? static_cast<size_t>(sqlite3_blob_bytes(blob_)) : 0; }
    // Changes whenever the database changes, by this connection or a
    // commit of another.
    uint64_t version() const
    {
        unsigned int data = 0;
        sqlite3_file_control(db_, schema_.c_str(), SQLITE_FCNTL_DATA_VERSION, &data);
        return static_cast<uint64_t>(sqlite3_total_changes64(db_)) << 32 ^ data;
    }
    int read(VXLError *error, void *into, size_t n, size_t at) const
    {
        if (n && sqlite3_blob_read(blob_, into, static_cast<int>(n), static_cast<int>(at)) !=
                     SQLITE_OK)
            return vxlEngine_error(error, db_);
        return VXL_SUCCESS;
    }
    int write(VXLError *error, const void *from, size_t n, size_t at) const
    {
        if (n && sqlite3_blob_write(blob_, from, static_cast<int>(n), static_cast<int>(at)) !=
                     SQLITE_OK)
            return vxlEngine_error(error, db_);
        return VXL_SUCCESS;
    }

private:
    sqlite3 *db_ = nullptr;
    std::string schema_;
    sqlite3_blob *blob_ = nullptr;
    bool kept_ = false; // the work's, not closed here
};

#endif // VXL_LOB_BLOB_H
