// zelKivoCollNames.cpp - the names of a store's collections, gathered
// into one buffer that the caller frees with zelKivoDb_freeCollectionNames.
#include <cstring>

#include "zelKivo.h"
#include "zelMemory.h"

// how the lengths array and the names buffer grow
static const uint32_t zelKivoNamesLengthsStep = 256;
static const size_t zelKivoNamesBufferStep = 32768;

// The names while they are gathered; whatever is still held at the end
// (after a failure) is freed.
class zelKivoNamesBuilder {
public:
    zelKivoNamesBuilder() = default;
    zelKivoNamesBuilder(const zelKivoNamesBuilder &) = delete;
    zelKivoNamesBuilder &operator=(const zelKivoNamesBuilder &) = delete;
    ~zelKivoNamesBuilder()
    {
        zelMemory_free(buffer);
        zelMemory_free(lengths);
    }

    int append(const char *name, uint32_t nameLength, zelErrorContext *error)
    {
        if (numNames == numLengths && grow(reinterpret_cast<void **>(
                &lengths), numLengths * sizeof(uint32_t),
                (numLengths + zelKivoNamesLengthsStep) * sizeof(uint32_t),
                "allocate lengths array", error) < 0)
            return -1;
        if (numNames == numLengths)
            numLengths += zelKivoNamesLengthsStep;
        if (used + nameLength > bufferSize) {
            size_t newSize = bufferSize;
            while (used + nameLength > newSize)
                newSize += zelKivoNamesBufferStep;
            if (grow(reinterpret_cast<void **>(&buffer), used, newSize,
                    "allocate names buffer", error) < 0)
                return -1;
            bufferSize = newSize;
        }
        if (nameLength)
            std::memcpy(buffer + used, name, nameLength);
        used += nameLength;
        lengths[numNames++] = nameLength;
        return 0;
    }

    // Hands the names over: every pointer points at its name in the one
    // buffer, the first at its start.
    int finish(zelKivoCollNames *names, zelErrorContext *error)
    {
        if (numNames == 0)
            return 0;
        void *pointers;
        if (zelMemory_alloc(numNames * sizeof(const char *), false,
                "allocate names array", &pointers, error) < 0)
            return -1;
        names->names = static_cast<const char **>(pointers);
        size_t offset = 0;
        for (uint32_t i = 0; i < numNames; i++) {
            names->names[i] = buffer + offset;
            offset += lengths[i];
        }
        names->nameLengths = lengths;
        names->numNames = numNames;
        buffer = nullptr;
        lengths = nullptr;
        return 0;
    }

    uint32_t numNames = 0;

private:
    // Replaces a block by a larger one that starts with its first keep
    // bytes.
    static int grow(void **block, size_t keep, size_t newSize,
            const char *action, zelErrorContext *error)
    {
        void *larger;
        if (zelMemory_alloc(newSize, false, action, &larger, error) < 0)
            return -1;
        if (keep)
            std::memcpy(larger, *block, keep);
        zelMemory_free(*block);
        *block = larger;
        return 0;
    }

    char *buffer = nullptr;
    size_t bufferSize = 0, used = 0;
    uint32_t *lengths = nullptr;
    uint32_t numLengths = 0;
};

// Reads the next collection's name into the builder; *done at the end.
static int zelKivoCollNames_next(zelConn *conn, VXLKivoCollCursor *cursor,
        zelKivoNamesBuilder *builder, bool *done, zelErrorContext *error)
{
    zelKivoOwnedColl coll;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoCollGetNext,
            "get next collection", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                int status = fn(conn->handle, cursor, &coll.handle,
                        errorHandle, 0);
                return (status == VXL_NO_DATA) ? VXL_SUCCESS : status;
            }) < 0)
        return -1;
    *done = !coll.handle;
    if (*done)
        return 0;
    const char *name;
    uint32_t nameLength;
    if (zelVxl_attrGetText(coll.handle, VXL_HTYPE_KIVO_COLL,
            VXL_ATTR_KIVO_COLL_NAME, &name, &nameLength,
            "get collection name", error) < 0)
        return -1;
    return builder->append(name, nameLength, error);
}

//-----------------------------------------------------------------------------
// zelKivoDb_getCollectionNames()
//   The names in the library's order from startName on, at most limit of
// them (0: all). Each collection handle the list gives is freed as soon as
// its name is copied.
//-----------------------------------------------------------------------------
int zelKivoDb_getCollectionNames(zelKivoDb *db, const char *startName,
        uint32_t startNameLength, uint32_t limit, uint32_t flags,
        zelKivoCollNames *names)
{
    (void) flags;
    return zelKivoDb_run(__func__, db, [&](zelErrorContext *error) {
        if (zelError_checkText(error, startName, startNameLength,
                        ZEL_PARAMETER(startName)) < 0 ||
                zelError_checkNotNull(error, names, ZEL_PARAMETER(names)) < 0)
            return -1;
        *names = {};
        zelConn *conn = db->conn;
        zelKivoOwned<VXLKivoCollCursor, VXL_HTYPE_KIVO_COLL_CURSOR> cursor;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLKivoCollList,
                "get KIVO collection cursor", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, startName, startNameLength,
                            &cursor.handle, errorHandle, 0);
                }) < 0)
            return -1;
        zelKivoNamesBuilder builder;
        bool done = false;
        while (!done && (limit == 0 || builder.numNames < limit))
            if (zelKivoCollNames_next(conn, cursor.handle, &builder, &done,
                    error) < 0)
                return -1;
        return builder.finish(names, error);
    });
}

// Needs no session: names gathered before the connection closed can
// always be freed.
int zelKivoDb_freeCollectionNames(zelKivoDb *db, zelKivoCollNames *names)
{
    return zelPublicCall_run(__func__, db, ZEL_HTYPE_KIVO_DB,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, names,
                        ZEL_PARAMETER(names)) < 0)
                    return -1;
                if (names->names)
                    zelMemory_free(const_cast<char *>(names->names[0]));
                zelMemory_free(names->names);
                zelMemory_free(names->nameLengths);
                *names = {};
                return 0;
            });
}
