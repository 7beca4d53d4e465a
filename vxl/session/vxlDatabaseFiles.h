// vxlDatabaseFiles.h - the files of a file database as a whole: a new one
// is built under a temporary name and appears complete or not at all, and
// one is removed only when no connection of any process uses it.
//
// A database NAME lives in NAME.db with the engine's side files NAME.db-wal,
// NAME.db-shm (and NAME.db-journal) and the directory NAME.db-prepared of
// its prepared global transactions. A database being built is the file
// ".NAME.db.new-<pid>-XXXXXX" in the same directory: its name starts with a
// dot, so no connect string can reach it, and one that a killed process
// left is removed by the next create in that directory.
#ifndef VXL_DATABASE_FILES_H
#define VXL_DATABASE_FILES_H

#include "vxlInternal.h"

#include <string>

// The side files and directories of a database file, beside it.
inline constexpr const char *VXL_SIDE_SUFFIXES[] = {"-wal", "-shm", "-journal"};
inline constexpr const char *VXL_PREPARED_SUFFIX = "-prepared";

// Makes the directory when needed and a new, empty, temporary file for
// building `name` in it; its path goes to `temporary`.
int vxlDatabaseFiles_startBuild(VXLError *error, const std::string &directory,
                                const std::string &name, std::string &temporary);

// Puts a complete temporary database (no connection open on it) in place
// at `path`, durably; ZKV-21620 when a database got there meanwhile, and
// the temporary is removed in every case.
int vxlDatabaseFiles_finishBuild(VXLError *error, const std::string &connectString,
                                 const std::string &temporary, const std::string &path);

// Removes a database file with everything beside it.
void vxlDatabaseFiles_removeAll(const std::string &path);

// Removes a file database that no connection of any process has open
// (ZKV-21621 otherwise): the check and the removal happen under the
// engine's exclusive lock, so no other connection can start in between.
int vxlDatabaseFiles_drop(VXLError *error, const std::string &connectString,
                          const std::string &path);

// With test controls on, a process stops itself (SIGSTOP) when it reaches
// the step the setting VXL_TEST_STOP_AT names, so that a test can look at
// it there and kill it.
void vxlDatabaseFiles_testStop(const char *step);

#endif // VXL_DATABASE_FILES_H
