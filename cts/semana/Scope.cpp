#include "cts/semana/Scope.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* scopeSource = "cts/semana/SemanticAnalysis";
//---------------------------------------------------------------------------
/// Raises an error with one or two names in its text
[[noreturn]] void scopeError(int32_t sqlState, const char* text, const std::string& first, const std::string* second = nullptr)
// Formats with the names
{
    if (second) throw RuntimeException(sqlState, formatText(sourceMessage(scopeSource, text), first, *second));
    throw RuntimeException(sqlState, formatText(sourceMessage(scopeSource, text), first));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Scope::Scope(Scope* parent)
    : parent(parent), nullable(parent && parent->nullable)
// Nullable as the parent
{
    tableIndex.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
Scope::Scope(Scope* parent, bool nullable)
    : parent(parent), nullable(nullable)
// Stores the fields
{
    tableIndex.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
Scope::~Scope()
// The IUs and the grouping context belong to others
{
}
//---------------------------------------------------------------------------
void Scope::indexColumn(const std::string& name, uint32_t table)
// Creates the index with the first column
{
    if (!columnIndex) columnIndex = std::make_unique<std::unordered_multimap<std::string, uint32_t>>();
    columnIndex->emplace(name, table);
}
//---------------------------------------------------------------------------
uint32_t Scope::addTable(std::string name)
// The first table of a name keeps its index entry
{
    uint32_t index = static_cast<uint32_t>(tables.size());
    tableIndex.emplace(name, index);
    tables.push_back(TableBinding{std::move(name), {}});
    return index;
}
//---------------------------------------------------------------------------
void Scope::addColumn(uint32_t table, std::string name, IU* iu, const CollationInfo& collation, bool hidden)
// Forces nullability in a nullable scope, then binds and indexes the column
{
    if (nullable && iu && !typeword::isNullable(iu->type)) iu->forceNullable();
    indexColumn(name, table);
    tables[table].columns.push_back(ColumnBinding{std::move(name), iu, collation, hidden});
}
//---------------------------------------------------------------------------
uint32_t Scope::addTableWithColumns(std::string name, std::vector<ColumnBinding> columns)
// Indexes the columns, appends the table and enters its name unless taken
{
    uint32_t index = static_cast<uint32_t>(tables.size());
    for (auto& column : columns) indexColumn(column.name, index);
    tableIndex.emplace(name, index);
    tables.push_back(TableBinding{std::move(name), std::move(columns)});
    return index;
}
//---------------------------------------------------------------------------
void Scope::reset(std::string name, std::vector<ColumnBinding> columns)
// Empties tables and indexes, then adds the one table, its columns forced
// nullable in a nullable scope as addColumn does
{
    if (nullable)
        for (auto& column : columns)
            if (column.iu && !typeword::isNullable(column.iu->type)) column.iu->forceNullable();
    tables.clear();
    tableIndex.clear();
    if (columnIndex) columnIndex->clear();
    addTableWithColumns(std::move(name), std::move(columns));
}
//---------------------------------------------------------------------------
void Scope::addTables(std::vector<TableBinding> newTables)
// Checks each name against this scope only, before adding it
{
    for (auto& table : newTables) {
        if (table.joinColumns) {
            appendJoinColumns(std::move(table.columns));
            continue;
        }
        if (tableIndex.count(table.name)) scopeError(sqlstate::DuplicateAlias, "table name \"{0}\" specified more than once", table.name);
        addTableWithColumns(std::move(table.name), std::move(table.columns));
    }
}
//---------------------------------------------------------------------------
void Scope::appendJoinColumns(std::vector<ColumnBinding> columns)
// Indexes the columns; the table gets no index entry
{
    uint32_t index = static_cast<uint32_t>(tables.size());
    for (auto& column : columns) indexColumn(column.name, index);
    tables.push_back(TableBinding{std::string(), std::move(columns), true});
}
//---------------------------------------------------------------------------
void Scope::addJoinColumns(std::vector<ColumnBinding> columns)
// Forces nullability in a nullable scope as addColumn does
{
    if (nullable)
        for (auto& column : columns)
            if (column.iu && !typeword::isNullable(column.iu->type)) column.iu->forceNullable();
    appendJoinColumns(std::move(columns));
}
//---------------------------------------------------------------------------
ColumnBinding* Scope::findColumn(uint32_t table, const std::string& column, const std::string* tableName)
// Scans the table's columns; one visible match, else one hidden match
{
    // A hidden copy merged by USING or NATURAL gives way to a visible column
    ColumnBinding *visible = nullptr, *hidden = nullptr;
    uint32_t visibleCount = 0, hiddenCount = 0;
    for (auto& binding : tables[table].columns) {
        if (binding.name != column) continue;
        if (binding.hidden) {
            hidden = &binding;
            ++hiddenCount;
        } else {
            visible = &binding;
            ++visibleCount;
        }
    }
    if (visibleCount > 1 || (!visibleCount && hiddenCount > 1)) scopeError(sqlstate::AmbiguousColumn, "column reference \"{0}\" is ambiguous", column);
    ColumnBinding* found = visible ? visible : hidden;
    if (!found) {
        if (tableName) scopeError(sqlstate::UndefinedColumn, "column {0}.{1} does not exist", *tableName, &column);
        scopeError(sqlstate::UndefinedColumn, "column {0} does not exist", column);
    }
    return found;
}
//---------------------------------------------------------------------------
Scope* Scope::findColumnScope(Scope* scope, const std::string& column, const std::string* table)
// The innermost scope that knows the qualifier (or the column)
{
    for (Scope* current = scope; current; current = current->parent) {
        if (table ? current->tableIndex.count(*table) != 0 : current->columnIndex && current->columnIndex->count(column) != 0) return current;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
ColumnBinding* Scope::resolveColumn(Scope* scope, const std::string& column, Scope** foundIn, const std::string* table)
// The innermost scope that knows the qualifier (or the column) decides
{
    Scope* current = findColumnScope(scope, column, table);
    if (!current) {
        if (table) scopeError(sqlstate::UndefinedTable, "missing FROM-clause entry for table \"{0}\"", *table);
        scopeError(sqlstate::UndefinedColumn, "column {0} does not exist", column);
    }
    if (current->refusesReferences) {
        const std::string& name = table ? *table : current->tables[current->columnIndex->find(column)->second].name;
        scopeError(sqlstate::InvalidColumnReference, "invalid reference to FROM-clause entry for table \"{0}\"", name);
    }
    if (foundIn) *foundIn = current;
    if (table) return current->findColumn(current->tableIndex.find(*table)->second, column, table);
    auto range = current->columnIndex->equal_range(column);
    if (std::next(range.first) == range.second) return current->findColumn(range.first->second, column, table);
    // The side copies of a column merged by USING or NATURAL give way to the
    // merged column; any other binding, a hidden system column included,
    // competes with it
    ColumnBinding* visible = nullptr;
    for (auto entry = range.first; entry != range.second; ++entry)
        for (auto& binding : current->tables[entry->second].columns) {
            if (binding.name != column || (binding.hidden && binding.givesWay)) continue;
            if (visible && visible != &binding) scopeError(sqlstate::AmbiguousColumn, "column reference \"{0}\" is ambiguous", column);
            visible = &binding;
        }
    if (!visible) scopeError(sqlstate::AmbiguousColumn, "column reference \"{0}\" is ambiguous", column);
    return visible;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
