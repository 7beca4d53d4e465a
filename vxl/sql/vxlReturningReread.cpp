// vxlReturningReread.cpp - the rows RETURNING gives, read again as stored.
#include "vxlReturningReread.h"

#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlStmtErrors.h"

#include <vector>

int vxlReturningReread_rows(VxlStatement &engine, VxlStatement &reread, int slot, VXLError *error,
                            const std::function<void(VxlStatement &)> &row)
{
    // All rowids first: the statement's triggers run as it steps.
    std::vector<int64_t> rowids;
    while (engine.row())
        rowids.push_back(engine.integer(engine.columns() - 1));
    if (engine.status() != VXL_SUCCESS)
        return VXL_ERROR;
    for (int64_t rowid : rowids) {
        reread.bind(slot, rowid);
        if (!reread.row()) // the row is there: the statement just wrote it
            return reread.status() != VXL_SUCCESS ? VXL_ERROR
                                                  : vxlError_set(error, VXL_ERR_NO_DATA_FOUND);
        row(reread);
        reread.reset();
    }
    return VXL_SUCCESS;
}
