// zelOs.cpp - the part of the OS layer that is the same everywhere: testing
// the directories of a search list for a library of the wrong architecture.
#include <cstdio>
#include <cstring>

#include "zelError.h"
#include "zelMemory.h"
#include "zelOs.h"

//-----------------------------------------------------------------------------
// zelOs_findWrongArchitectureInList()
//   Joins name to each non-empty entry of list in order and tests the file;
// the first one built for another machine ends the search.
//-----------------------------------------------------------------------------
int zelOs_findWrongArchitectureInList(const char *list, char listSeparator,
        char dirSeparator, const char *name, const char *action,
        zelBuffer *path, const char **foundPath, zelErrorContext *error)
{
    const char *entry = list;
    size_t nameLength = strlen(name);

    while (true) {
        const char *end = strchr(entry, listSeparator);
        size_t entryLength = end ? (size_t) (end - entry) : strlen(entry);
        if (entryLength > 0) {
            size_t needed = entryLength + 1 + nameLength + 1;
            if (path->ensure(needed, action, error) < 0)
                return -1;
            snprintf(path->ptr, needed, "%.*s%c%s", (int) entryLength, entry,
                    dirSeparator, name);
            if (zelOs_isWrongArchitecture(path->ptr)) {
                *foundPath = path->ptr;
                return 1;
            }
        }
        if (!end)
            return 0;
        entry = end + 1;
    }
}
