// vxlStmtLastRow.h - the last row a statement changed, for its rowid
// (VXL_ATTR_ROWID of the statement).
#ifndef VXL_STMT_LAST_ROW_H
#define VXL_STMT_LAST_ROW_H

#include <cstdint>
#include <string>

struct VxlWork;

// Notes, while it lives, the table and row id of every row inserted,
// updated or deleted on the work's connection; the last one counts (a row
// a trigger changed too, when the trigger ran last). Rows of tables
// without row ids go unnoticed.
class VxlLastRow {
public:
    explicit VxlLastRow(VxlWork &work);
    ~VxlLastRow();
    VxlLastRow(const VxlLastRow &) = delete;
    VxlLastRow &operator=(const VxlLastRow &) = delete;

    bool changed() const { return changed_; }
    // The object id of the table and the row's number in it.
    uint32_t objectId() const;
    int64_t rowNumber() const { return row_; }

private:
    static void onChange(void *context, int op, const char *schema, const char *table,
                         long long rowid);

    VxlWork &work_;
    std::string table_;
    const char *tableName_ = nullptr; // where the engine gave it
    int64_t row_ = 0;
    bool changed_ = false;
};

// The object id rowids of a table carry: a hash of its name in upper
// case, the same in every session and after the table is re-created.
uint32_t vxlStmtLastRow_objectId(const std::string &table);

#endif // VXL_STMT_LAST_ROW_H
