// vxlParameterFile.h - the parameter file a startup reads: lines
// "name = value", '#' starting a comment, names ignoring case, values
// possibly in quotes.
//
// Only a regular file is read (never a device, a pipe or a directory, which
// could block the startup or feed it without end), of at most
// VXL_MAX_PFILE_SIZE bytes and VXL_MAX_PFILE_LINE bytes a line; anything
// else fails with ZKV-01078 naming the reason.
#ifndef VXL_PARAMETER_FILE_H
#define VXL_PARAMETER_FILE_H

#include "vxlInternal.h"

#include <cstddef>
#include <map>
#include <string>

inline constexpr size_t VXL_MAX_PFILE_SIZE = 1024 * 1024;
inline constexpr size_t VXL_MAX_PFILE_LINE = 4096;
inline constexpr size_t VXL_MAX_PFILE_LINES = 10000;

int vxlParameterFile_read(VXLError *error, const std::string &path,
                          std::map<std::string, std::string> &parameters);

#endif // VXL_PARAMETER_FILE_H
