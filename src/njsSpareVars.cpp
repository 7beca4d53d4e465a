// The column variables a connection keeps for its next query: an execute
// whose first round held every row leaves its driver variables behind, and
// the next execute on the connection takes those that fit its columns
// instead of making (and filling in) its own.
#include <stdlib.h>

#include "njsStmt.h"

// the variables left behind; they go from the main thread, which lets go of
// a finished execute, to the worker thread of the next one
struct njsSpareVars {
    njsVar *vars;
    uint32_t numVars;
};

static njsSpareVars *njsSpareVars_swap(njsConnection *conn,
        njsSpareVars *spare)
{
    return __atomic_exchange_n(&conn->spareVars, spare, __ATOMIC_ACQ_REL);
}

static void njsSpareVars_free(njsSpareVars *spare)
{
    if (!spare)
        return;
    njsVar_freeArray(spare->vars, spare->numVars);
    free(spare);
}

//-----------------------------------------------------------------------------
// njsSpareVars_keep()
//   Takes over the variable records of a finished execute; they are freed
// when the connection cannot keep them.
//-----------------------------------------------------------------------------
void njsSpareVars_keep(njsConnection *conn, njsVar *vars, uint32_t numVars)
{
    njsSpareVars *spare = (njsSpareVars*) malloc(sizeof(njsSpareVars));

    if (!spare) {
        njsVar_freeArray(vars, numVars);
        return;
    }
    spare->vars = vars;
    spare->numVars = numVars;
    njsSpareVars_free(njsSpareVars_swap(conn, spare));
}

//-----------------------------------------------------------------------------
// njsSpareVars_adopt()
//   Gives the columns without a driver variable one of the kept variables
// of the same type and size, with room for numRows rows (worker thread);
// the kept variables no column takes are released.
//-----------------------------------------------------------------------------
void njsSpareVars_adopt(njsConnection *conn, njsVar *vars, uint32_t numVars,
        uint32_t numRows)
{
    njsSpareVars *spare = njsSpareVars_swap(conn, NULL);

    if (!spare)
        return;
    for (uint32_t i = 0; i < numVars; i++) {
        njsVar *var = &vars[i];
        if (var->var || var->objectType)
            continue;
        for (uint32_t j = 0; j < spare->numVars; j++) {
            njsVar *kept = &spare->vars[j];
            if (!kept->var || kept->objectType ||
                    kept->varType != var->varType ||
                    kept->nativeType != var->nativeType ||
                    kept->maxSize != var->maxSize ||
                    kept->maxArraySize < numRows)
                continue;
            var->var = kept->var;
            var->buffer = kept->buffer;
            var->maxArraySize = kept->maxArraySize;
            kept->var = NULL;
            break;
        }
    }
    njsSpareVars_free(spare);
}

//-----------------------------------------------------------------------------
// njsSpareVars_release()
//   The end of the connection's record: what it kept goes.
//-----------------------------------------------------------------------------
void njsSpareVars_release(njsConnection *conn)
{
    njsSpareVars_free(njsSpareVars_swap(conn, NULL));
}
