#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/AnalyzedExpression.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
struct GroupingContext;
//---------------------------------------------------------------------------
/// A column a scope makes visible
struct ColumnBinding {
    /// The decoded column name
    std::string name;
    /// The IU carrying the column's values (not owned)
    IU* iu = nullptr;
    /// The collation the column contributes to expressions
    CollationInfo collation;
    /// Left out of "*" expansion, but can be named
    bool hidden = false;
    /// A side's copy of a column that USING or NATURAL merged: hidden, but
    /// expanded by its own table's t.*
    bool mergedCopy = false;
    /// Such a copy, also under an alias of the join (which clears
    /// mergedCopy): an unqualified name resolves to the merged column
    bool givesWay = false;

    /// Is the column among the columns of "*" (qualified false) or of its
    /// own table's t.* (qualified true)?
    bool expandedByStar(bool qualified) const { return !hidden || (qualified && mergedCopy); }
};
//---------------------------------------------------------------------------
/// A table a scope makes visible: the name its columns are qualified with
/// (empty for an anonymous derived table) and its columns
struct TableBinding {
    /// The table name or alias
    std::string name;
    /// The columns in column order
    std::vector<ColumnBinding> columns;
    /// The merged columns of a USING or NATURAL join: no name, not entered
    /// in tableIndex, so reached only unqualified
    bool joinColumns = false;
};
//---------------------------------------------------------------------------
/// The names an expression of one query block may use: its tables with
/// their columns, and through the parent the enclosing blocks. A name of an
/// inner block hides the same name of outer blocks.
class Scope {
    public:
    /// The scope of the enclosing query block (not owned), or null
    Scope* parent;
    /// The tables in the order they were added; a table is known by its index
    std::vector<TableBinding> tables;
    /// The first table of each name
    tsl::hopscotch_map<std::string, uint32_t> tableIndex;
    /// One entry per column binding: column name to its table; made with the first column
    std::unique_ptr<std::unordered_multimap<std::string, uint32_t>> columnIndex;
    /// The grouping context of the query block (not owned), or null
    GroupingContext* grouping = nullptr;
    /// Are the IUs of columns added by addColumn made nullable?
    bool nullable;
    /// The clause being analysed, named when it refuses an aggregate of this block ("WHERE"), or null
    const char* clause = nullptr;
    /// Do its columns refuse references (42P10)? The preserved left side of
    /// a right or full join, while the right side that may see it is analysed
    bool refusesReferences = false;

    private:
    /// Enters a column name into columnIndex
    void indexColumn(const std::string& name, uint32_t table);
    /// Appends a table of join columns as it is
    void appendJoinColumns(std::vector<ColumnBinding> columns);
    /// Finds a column in a table of this scope; raises when missing or ambiguous
    ColumnBinding* findColumn(uint32_t table, const std::string& column, const std::string* tableName);

    public:
    /// Constructor; nullable as the parent
    explicit Scope(Scope* parent);
    /// Constructor
    Scope(Scope* parent, bool nullable);
    /// Destructor
    ~Scope();

    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    /// Appends a table without columns; a duplicate name keeps reaching the first table
    uint32_t addTable(std::string name);
    /// Appends a column to a table, made nullable when the scope is
    void addColumn(uint32_t table, std::string name, IU* iu, const CollationInfo& collation, bool hidden);
    /// Appends a table with its columns, whose nullability is left alone
    uint32_t addTableWithColumns(std::string name, std::vector<ColumnBinding> columns);
    /// Replaces every table by a single one, its columns made nullable when the scope is
    void reset(std::string name, std::vector<ColumnBinding> columns);
    /// Appends tables; raises 42712 for a name this scope has already
    void addTables(std::vector<TableBinding> tables);
    /// Appends the merged columns of a USING or NATURAL join as a table
    /// without name, made nullable when the scope is
    void addJoinColumns(std::vector<ColumnBinding> columns);

    /// The scope that resolveColumn takes the column from: the innermost
    /// one that knows the qualifier (or the column), or null
    static Scope* findColumnScope(Scope* scope, const std::string& column, const std::string* table);
    /// Resolves a column, qualified when table is not null, from scope
    /// outwards; foundIn (when given) receives the scope it was found in.
    /// Raises 42P01, 42702 or 42703 when it cannot be resolved, 42P10 when
    /// the scope it is found in refuses references.
    static ColumnBinding* resolveColumn(Scope* scope, const std::string& column, Scope** foundIn, const std::string* table);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
