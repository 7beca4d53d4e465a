// vxlPreparedRecord.h - the records of prepared global transactions of a
// file database, on disk beside it, so that they outlive the process that
// prepared them.
//
// The record of a transaction is the file NAME.db-prepared/<key in hex>,
// written to a temporary file, synced and renamed into place (the
// directory synced too) before the prepare returns. The process that
// holds a transaction keeps its record open under an exclusive file lock:
// another process finds the record but leaves it alone while that lock is
// held, and takes it over once the holder has ended (the system drops the
// lock with the process).
#ifndef VXL_PREPARED_RECORD_H
#define VXL_PREPARED_RECORD_H

#include "vxlInternal.h"

#include <memory>
#include <set>
#include <string>

class VxlPreparedRecord {
public:
    VxlPreparedRecord(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~VxlPreparedRecord(); // gives up the lock, keeps the file
    VxlPreparedRecord(const VxlPreparedRecord &) = delete;
    VxlPreparedRecord &operator=(const VxlPreparedRecord &) = delete;

    // Deletes the record: the transaction is complete.
    void remove();

private:
    int fd_;
    std::string path_;
};

// Writes the record of the transaction `key` of the database file
// `databasePath` durably and holds it.
int vxlPreparedRecord_write(VXLError *error, const std::string &databasePath,
                            const std::string &key, const std::string &label,
                            const std::string &contents, std::unique_ptr<VxlPreparedRecord> &held);

// Takes up the record of `key`, if there is one (`held` stays empty when
// not), with its contents; ZKV-24754 while another process holds it.
int vxlPreparedRecord_take(VXLError *error, const std::string &databasePath,
                           const std::string &key, const std::string &label,
                           std::string &contents, std::unique_ptr<VxlPreparedRecord> &held);

// Adds the keys of the records there are to `keys`.
void vxlPreparedRecord_keys(const std::string &databasePath, std::set<std::string> &keys);

#endif // VXL_PREPARED_RECORD_H
