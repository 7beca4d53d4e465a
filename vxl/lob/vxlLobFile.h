// vxlLobFile.h - BFILEs: read-only files named by a directory object and a
// file name. The name must be one plain component (no '/', not "." or
// ".."), and the file is opened beneath the directory without following a
// link, so nothing outside the directory can be reached through a BFILE.
// Only regular files are read.
#ifndef VXL_LOB_FILE_H
#define VXL_LOB_FILE_H

#include "vxlLob.h"

#include <string>

class VxlDatabase;

// Opens the locator's file for reading.
int vxlLobFile_open(VXLError *error, VxlDatabase &database, VXLLobLocator &locator);
// Closes it when open; never fails.
void vxlLobFile_close(VXLLobLocator &locator);
// The file's size; the file is opened for the question when it is closed.
int vxlLobFile_length(VXLError *error, VxlDatabase &database, VXLLobLocator &locator,
                      uint64_t &length);
// Reads up to `size` bytes at `offset` (0 based) of the open file.
int vxlLobFile_read(VXLError *error, VXLLobLocator &locator, uint64_t offset, void *buffer,
                    size_t size, size_t &read);

// The stored form of a BFILE value (what bfilename() gives a column) and
// reading it back; false for bytes that are no BFILE value.
std::string vxlLobFile_storedForm(const std::string &directory, const std::string &fileName);
bool vxlLobFile_parseStored(const void *data, size_t size, std::string &directory,
                            std::string &fileName);

#endif // VXL_LOB_FILE_H
