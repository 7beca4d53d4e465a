// vxlTranslateColumns.h - the column types of the tables a statement names,
// which the translator reads to rewrite arithmetic on time columns.
//
// The tables are those the statement's text names as engine objects after
// its names were resolved (vxlTranslateNames.cpp gives every FROM, JOIN,
// UPDATE, DELETE and MERGE item an alias): a quoted engine name holding
// the schema ("SCOTT.T"), with the alias that follows it, or else known by
// its name in the schema. A qualified column (alias.column) is looked up in
// its table; a bare column in every table the statement names, known when
// the tables that have it agree on its type (a column of a subquery in
// FROM is thus found in the subquery's table).
#ifndef VXL_TRANSLATE_COLUMNS_H
#define VXL_TRANSLATE_COLUMNS_H

#include "vxlSqlType.h"
#include "vxlTranslate.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class VxlCall;
struct VxlWork;

// The reader of the engine's schema on a work, for a call.
VxlColumnReader vxlTranslateColumns_engineReader(VxlCall &call, VxlWork &work);

// Whether the translation of a statement depends on column types that
// changed since (a table re-created with other types): it must then be
// made again. Reads the engine's schema version first, and the tables only
// when that moved.
bool vxlTranslateColumns_stale(VxlCall &call, VxlWork &work, VxlTranslation &translation);
// Records the schema version a translation that read column types was
// made at.
void vxlTranslateColumns_noteVersion(VxlCall &call, VxlWork &work, VxlTranslation &translation);

// A table the statement names: at which token, by which qualifier, and
// its columns in the table's order.
struct VxlNamedTable {
    size_t token = 0;
    std::string qualifier; // the alias, else the name in the schema
    std::vector<std::string> order;
    std::map<std::string, VxlColumnType> columns;
};

class VxlStatementColumns {
public:
    // Finds the tables the tokens of `sql` name and reads their columns.
    void read(const VxlColumnReader &reader, std::string_view sql,
              const std::vector<VxlSqlToken> &tokens);

    // The type of a column as written (qualifier empty for a bare name,
    // both as the engine keeps them); null when the statement names no
    // such column or its tables disagree.
    const VxlColumnType *find(const std::string &qualifier, const std::string &column) const;

    // What the types read were: the tables and their columns' declared
    // types, which a statement compares to see whether it must be
    // translated again.
    const std::string &signature() const { return signature_; }

    // The table named at token `token`; null when none is.
    const VxlNamedTable *at(size_t token) const;

private:
    std::vector<VxlNamedTable> tables_;
    std::string signature_;
};

// The signature the tables of `signature` have now (as
// VxlStatementColumns::signature): equal when no table changed its columns.
std::string vxlTranslateColumns_signatureNow(const VxlColumnReader &reader,
                                             const std::string &signature);

#endif // VXL_TRANSLATE_COLUMNS_H
