// vxlStmtLastRow.cpp - the last row a statement changed, through the
// engine's update hook of the work's connection.
#include "vxlStmtLastRow.h"

#include "vxlWork.h"

#include <sqlite3.h>

#include <cctype>

VxlLastRow::VxlLastRow(VxlWork &work) : work_(work)
{
    sqlite3_update_hook(work_.db, onChange, this);
}

VxlLastRow::~VxlLastRow()
{
    sqlite3_update_hook(work_.db, nullptr, nullptr);
}

void VxlLastRow::onChange(void *context, int, const char *, const char *table, long long rowid)
{
    auto *self = static_cast<VxlLastRow *>(context);
    // The engine passes one table's name at one address: rows of one
    // table, row after row, compare no text.
    if (table != self->tableName_) {
        self->table_ = table;
        self->tableName_ = table;
    }
    self->row_ = rowid;
    self->changed_ = true;
}

uint32_t VxlLastRow::objectId() const
{
    return vxlStmtLastRow_objectId(table_);
}

uint32_t vxlStmtLastRow_objectId(const std::string &table)
{
    // FNV-1a, 32 bits; 0 is kept for "no table".
    uint32_t hash = 2166136261u;
    for (char c : table) {
        hash ^= static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
        hash *= 16777619u;
    }
    return hash ? hash : 1;
}
