/*
 * Turns the parsed columns and constraints of a table into entries of a TableDefinition, raising
 * an SQL error for what is wrong or not supported. analyzeColumnDefinition handles one column with
 * its own constraints and appends it; analyzeTableConstraint handles a key or foreign key written
 * apart from the columns. Both record columns as positions in definition.columns, found by name
 * through definition.columnIndex, so a column must be added before a table constraint can name it.
 * Both also hand foreign keys to analyzeForeignKey, which looks for a unique index of the
 * referenced table in the catalog, then reads MATCH and lets analyzeForeignKeyActions fill in the
 * actions. There is no rollback: an error can leave the definition partly filled.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/TableDefinition.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* columnDefinitionsSource = "cts/semana/SemanticAnalysisColumnDefinitions";
//---------------------------------------------------------------------------
/// The constraint forms by the variant of a Constraint node
namespace constraintform {
// These numbers must equal the variants the parser gives its Constraint nodes. A variant without a
// name here passes refuseUnsupportedConstraint and ends in the default branch of the caller's
// switch: "not implemented" for a column constraint, an invalid tree for a table constraint.
inline constexpr uint32_t Check = 0, Collate = 1, Default = 2, Exclude = 4, Named = 7, NotNull = 10, Null = 12, PrimaryKey = 13, PrimaryKeyUsingIndex = 14, References = 15, Unique = 16, UniqueUsingIndex = 17;
}
//---------------------------------------------------------------------------
/// Raises an error of a SQLSTATE whose message names {0}
[[noreturn]] void columnDefinitionError(int32_t state, const char* message, std::string_view name)
// One message with the name
{
    throw RuntimeException(state, formatText(sourceMessage(columnDefinitionsSource, message), name));
}
//---------------------------------------------------------------------------
/// Raises 42830 for referencing and referenced column lists of different lengths
[[noreturn]] void foreignKeyLengthMismatch()
// The key cannot pair the columns
{
    throw RuntimeException(sqlstate::InvalidForeignKey, sourceMessage(columnDefinitionsSource, "number of referencing and referenced columns for foreign key disagree"));
}
//---------------------------------------------------------------------------
/// Raises 42830: no unique index of the referenced table fits the key
[[noreturn]] void noMatchingUniqueConstraint(std::string_view table)
// Names the referenced table without its schema
{
    columnDefinitionError(sqlstate::InvalidForeignKey, "there is no unique constraint matching given keys for referenced table \"{0}\"", table);
}
//---------------------------------------------------------------------------
/// Raises the refusals shared by column and table constraints; returns for the other forms
void refuseUnsupportedConstraint(uint32_t form)
// CHECK, named constraints and constraints over existing indexes
{
    // The cases have no break because notImplemented does not return; a call that came back would
    // run on into the next refusal.
    switch (form) {
        case constraintform::Check: SemanticAnalysis::notImplemented("check constraints not implemented yet");
        case constraintform::Named: SemanticAnalysis::notImplemented("named constraints not implemented yet");
        case constraintform::PrimaryKeyUsingIndex: SemanticAnalysis::notImplemented("primary keys with existing indexes not implemented yet");
        case constraintform::UniqueUsingIndex: SemanticAnalysis::notImplemented("unique constraints with existing indexes not implemented yet");
        default: return;
    }
}
//---------------------------------------------------------------------------
/// Adds a unique key unless it is the primary key as it stands
void addUniqueKey(TableDefinition& definition, std::vector<uint32_t> key)
// The set keeps one copy of equal keys
{
    // The comparison is of position lists, so order counts. With primary key {0, 1}, UNIQUE over
    // the same two columns in that order adds nothing, while the reverse order gives {1, 0} and is
    // kept as a key of its own. The primary key compared is the one recorded so far.
    if (key != definition.primaryKey) definition.uniqueKeys.insert(std::move(key));
}
//---------------------------------------------------------------------------
/// The positions of a key's column names (a List node), each once, in the
/// order written; an unknown name raises 42703 with the message
std::vector<uint32_t> keyColumnPositions(const TableDefinition& definition, const ParseNode* names, const char* missingMessage)
// Looked up among the columns defined so far
{
    std::vector<uint32_t> positions;
    // With columns a, b at positions 0 and 1, the names a, b, a give {0, 1}: the third name is
    // found but its position is already in the list. Names are compared after identifierText, not
    // as written in the statement.
    for (const ParseNode* cell = parseListBegin(names); cell; parseListNext(cell)) {
        std::string name = SemanticAnalysis::identifierText(*parseListValue(cell));
        auto found = definition.columnIndex.find(name);
        if (found == definition.columnIndex.end()) columnDefinitionError(sqlstate::UndefinedColumn, missingMessage, name);
        if (std::find(positions.begin(), positions.end(), found->second) == positions.end()) positions.push_back(found->second);
    }
    return positions;
}
//---------------------------------------------------------------------------
/// Does a unique index of the referenced table cover exactly the referenced
/// columns in order, with collations and types that agree with the referencing columns?
bool indexMatchesForeignKey(const CatalogIndex& index, const CatalogTable& referencedTable, const std::vector<uint32_t>& referenced, const TableDefinition& definition, const std::vector<uint32_t>& referencing)
// Collations agree in their first eight bytes, types must be comparable
{
    // The equal length checked here bounds index.columns[j] below. The caller must see to it that
    // referencing has as many entries as referenced, since referencing[j] is read without a check.
    if (!index.unique || index.columns.size() != referenced.size()) return false;
    for (size_t j = 0; j < referenced.size(); ++j) {
        auto& keyColumn = index.columns[j];
        auto& referencingColumn = definition.columns[referencing[j]];
        // Position by position, so a unique index over (a, b) does not serve a key that references
        // (b, a).
        if (keyColumn.column != referenced[j]) return false;
        if (std::memcmp(keyColumn.collate.data(), referencingColumn.collate.data(), 8) != 0) return false;
        // The pair of types needs an operation, not equality, so columns of two different types
        // can still be paired when findBinaryOperation knows a way to combine them.
        if (!findBinaryOperation(referencingColumn.type, referencedTable.columns[referenced[j]].type)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Collation SemanticAnalysis::collationOfName(const ParseNode& name)
// One identifier naming a collation parseCollationName accepts
{
    if (name.kind() != ParseNodeKind::AnyName || !name.child(0)) invalidAstNode();
    // The whole name as written, qualifiers included, is kept for the messages; the lookup uses
    // the identifier's text instead.
    std::string_view written(name.text, name.length);
    Collation result{};
    // A second child means the name has more than one part. No qualified collation is accepted, so
    // it is reported as unknown without a lookup.
    if (name.child(1)) columnDefinitionError(sqlstate::InvalidParameterValue, "unknown collation '{0}'", written);
    std::string text = identifierText(*name.child(0));
    if (!parseCollationName(text.data(), text.size(), result)) columnDefinitionError(sqlstate::InvalidParameterValue, "unknown collation '{0}'", written);
    return result;
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeColumnDefinition(const ParseNode& node, TableDefinition& definition)
// Name and type, then the column constraints in order, then the column and
// its foreign key
{
    // Child 0 is the name, 2 the type, 3 the options and 4 the list of constraints. Name and type
    // are required.
    if (node.childCount() != 5 || !node.child(0) || !node.child(2)) invalidAstNode();
    TableColumn column;
    column.name = identifierText(*node.child(0));
    column.type = resolveTypeName(*node.child(2), -1);
    // The index the column will have once it is appended below. The constraint loop already stores
    // it in the primary key and the unique keys, so no other column may be appended to the
    // definition before this one.
    auto position = static_cast<uint32_t>(definition.columns.size());
    if (definition.columnIndex.count(column.name)) columnDefinitionError(sqlstate::DuplicateColumn, "column \"{0}\" specified more than once", column.name);
    if (node.child(3)) notImplemented("column options not implemented yet");

    // Holds a REFERENCES constraint back until the column is in the definition, because
    // analyzeForeignKey reads the collation and type of the referencing column from
    // definition.columns. Handling it inside the loop would index one past the last column. It
    // also lets a COLLATE or NOT NULL written after REFERENCES take effect first.
    const ParseNode* references = nullptr;
    for (const ParseNode* cell = parseListBegin(node.child(4)); cell; parseListNext(cell)) {
        const ParseNode& constraint = *parseListValue(cell);
        if (constraint.kind() != ParseNodeKind::Constraint) invalidAstNode();
        uint32_t form = constraint.variant();
        refuseUnsupportedConstraint(form);
        switch (form) {
            case constraintform::Collate: {
                if (column.collate != Collation{}) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(columnDefinitionsSource, "multiple COLLATE clauses not allowed"));
                if (!constraint.child(1)) invalidAstNode();
                column.collate = collationOfName(*constraint.child(1));
                break;
            }
            case constraintform::Default: {
                if (!column.defaultValue.empty()) columnDefinitionError(sqlstate::SyntaxError, "multiple default values specified for column \"{0}\"", column.name);
                if (!constraint.child(1)) invalidAstNode();
                // Checked as a value of the column's type, without columns
                // in sight; the text keeps the schemas of the names it uses
                Scope scope(nullptr);
                OperatorPtr input;
                AnalyzedExpression value;
                ParameterRefusal refusal(*this);
                analyzeExpression(value, *constraint.child(1), scope, input, false);
                // The type is the one left by the constraints before this one, as they are applied
                // in the order written. The coerced expression is dropped at the end of the case;
                // it serves as a check, and what the column keeps is the text taken below.
                coerce(value.expression, column.type, "data type mismatch in default specification");
                recordDateTimeLiteral(*constraint.child(1), column.type);
                column.defaultValue = qualifiedText(*constraint.child(1));
                break;
            }
            // Nullability is part of the type word, so NOT NULL replaces the type rather than
            // setting a flag beside it.
            case constraintform::NotNull: column.type = typeword::withNullable(column.type, false); break;
            case constraintform::Null: break;
            case constraintform::PrimaryKey:
                column.type = typeword::withNullable(column.type, false);
                // A non-empty list means a primary key was already given, by an earlier column or
                // by a table constraint. A key over several columns therefore has to be written as
                // a table constraint.
                if (!definition.primaryKey.empty()) throw RuntimeException(sqlstate::InvalidTableDefinition, sourceMessage(columnDefinitionsSource, "multiple primary keys are not allowed"));
                definition.primaryKey.push_back(position);
                break;
            case constraintform::Unique: addUniqueKey(definition, {position}); break;
            case constraintform::References: references = &constraint; break;
            default: notImplemented("column constraints not implemented yet");
        }
    }

    // The name is entered before the column is moved away, since the move may leave column.name
    // empty. Both steps belong together: columnIndex must map each name to its place in
    // definition.columns.
    definition.columnIndex.emplace(column.name, position);
    definition.columns.push_back(std::move(column));
    if (references) {
        if (!references->child(0)) invalidAstNode();
        // The column form holds the referenced table, its columns, MATCH and the actions in
        // children 0 to 3. The final true says that the key has this single referencing column.
        analyzeForeignKey(definition, {position}, *references->child(0), references->child(1), references->child(2), references->child(3), true);
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeTableConstraint(const ParseNode& node, TableDefinition& definition)
// PRIMARY KEY, UNIQUE and FOREIGN KEY over columns defined before; their
// options and attributes are not examined
{
    if (node.kind() != ParseNodeKind::Constraint) invalidAstNode();
    uint32_t form = node.variant();
    refuseUnsupportedConstraint(form);
    switch (form) {
        case constraintform::Exclude: notImplemented("exclude constraints not implemented yet");
        case constraintform::PrimaryKey: {
            // Checked before the names are looked up, so a second primary key is reported even if
            // it also names an unknown column.
            if (!definition.primaryKey.empty()) throw RuntimeException(sqlstate::InvalidTableDefinition, sourceMessage(columnDefinitionsSource, "multiple primary keys are not allowed"));
            definition.primaryKey = keyColumnPositions(definition, node.child(0), "column \"{0}\" named in key does not exist");
            // Key columns become non-nullable, as with PRIMARY KEY written at the column. Their
            // types are changed in place because the columns are already in the definition.
            for (uint32_t position : definition.primaryKey) definition.columns[position].type = typeword::withNullable(definition.columns[position].type, false);
            return;
        }
        case constraintform::Unique:
            addUniqueKey(definition, keyColumnPositions(definition, node.child(0), "column \"{0}\" named in unique constraint does not exist"));
            return;
        case constraintform::References: {
            // The table form has its own referencing columns in child 1, which moves the
            // referenced table, its columns, MATCH and the actions to children 2 to 5.
            if (!node.child(2)) invalidAstNode();
            // Repeated referencing columns are kept
            std::vector<uint32_t> columns;
            for (const ParseNode* cell = parseListBegin(node.child(1)); cell; parseListNext(cell)) {
                std::string name = identifierText(*parseListValue(cell));
                auto found = definition.columnIndex.find(name);
                if (found == definition.columnIndex.end()) columnDefinitionError(sqlstate::UndefinedColumn, "column \"{0}\" referenced in foreign key constraint does not exist", name);
                columns.push_back(found->second);
            }
            analyzeForeignKey(definition, std::move(columns), *node.child(2), node.child(3), node.child(4), node.child(5), false);
            return;
        }
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeForeignKey(TableDefinition& definition, std::vector<uint32_t> columns, const ParseNode& referencedTable, const ParseNode* referencedColumns, const ParseNode* match, const ParseNode* actions, bool singleColumn)
// The referenced table, its matching unique index, MATCH, then the actions
{
    ObjectName name = objectNameFromColumnRef(referencedTable);
    TableObjectId id = lookupRelation(name).second;
    // lookupRelation can find relations of other kinds; catalog.table below needs the id of a
    // table.
    if (id.kind() != TableObjectKind::Table) columnDefinitionError(sqlstate::WrongObjectType, "referenced relation \"{0}\" is not a table", name.name);
    Catalog& catalog = *schema.getCatalog();
    const CatalogTable& table = catalog.table(id);

    ForeignKey key;
    // The key stores the table's index within its kind, which is enough because the kind was
    // checked above.
    key.referencedTableId = id.index();
    bool found = false;
    if (referencedColumns) {
        // The map's keys are views into the names of the catalog's columns, so the table must not
        // change while the map is in use.
        tsl::hopscotch_map<std::string_view, uint32_t> positions;
        for (uint32_t position = 0; position < table.columns.size(); ++position) positions.emplace(table.columns[position].name, position);
        std::vector<uint32_t> referenced;
        size_t count = 0;
        for (const ParseNode* cell = parseListBegin(referencedColumns); cell; parseListNext(cell)) {
            // A column constraint looks only at the first name
            if (count++ && singleColumn) continue;
            std::string columnName = identifierText(*parseListValue(cell));
            auto position = positions.find(columnName);
            if (position == positions.end()) columnDefinitionError(sqlstate::UndefinedColumn, "column \"{0}\" referenced in foreign key constraint does not exist", columnName);
            referenced.push_back(position->second);
        }
        // This must come before the index search, where indexMatchesForeignKey relies on lists of
        // equal length.
        if (count != columns.size()) foreignKeyLengthMismatch();
        // The table keeps its dropped indexes in its list; one that a
        // concurrent transaction dropped is still seen
        auto seen = [&](const CatalogIndex& index) {
            Visibility visibility = catalog.visibility(index);
            return visibility == Visibility::Visible || visibility == Visibility::DeletedConcurrently;
        };
        // The first index that fits is taken, so the list order decides between several unique
        // indexes over the same columns.
        for (auto& reference : table.indexes)
            if (seen(catalog.indexes.at(reference.id)) && indexMatchesForeignKey(catalog.indexes.at(reference.id), table, referenced, definition, columns)) {
                key.referencedIndexId = reference.id;
                found = true;
                break;
            }
    } else {
        // Without a column list the key refers to the primary key of the table. A table that has
        // none is reported as lacking a matching constraint; a primary key of two columns against
        // one referencing column is a length mismatch.
        if (table.primaryKey.size() != columns.size()) {
            if (table.primaryKey.empty()) noMatchingUniqueConstraint(table.name);
            foreignKeyLengthMismatch();
        }
        auto primary = std::find_if(table.indexes.begin(), table.indexes.end(), [](const IndexReference& reference) { return reference.type == IndexReferenceKind::PrimaryKey; });
        if (primary != table.indexes.end()) {
            auto& index = catalog.indexes.at(primary->id);
            std::vector<uint32_t> referenced;
            // The referenced columns are copied from the index itself, so the column comparison in
            // indexMatchesForeignKey holds by construction. What it still decides here is
            // uniqueness, collations and types.
            for (auto& keyColumn : index.columns) referenced.push_back(keyColumn.column);
            found = indexMatchesForeignKey(index, table, referenced, definition, columns);
            key.referencedIndexId = primary->id;
        }
    }
    // Also reached when the primary key has no entry among the indexes. The index id may already
    // be set in key without a match, but this error leaves before the key is stored.
    if (!found) noMatchingUniqueConstraint(table.name);

    key.columns = std::move(columns);
    if (match && match->kind() != ParseNodeKind::KeyMatch) invalidAstNode();
    // An absent MATCH counts as variant 2, which gives MATCH SIMPLE.
    switch (match ? match->variant() : 2) {
        case 0: key.match = ForeignKeyMatch::Full; break;
        case 1: notImplemented("MATCH PARTIAL not implemented yet");
        case 2: key.match = ForeignKeyMatch::Simple; break;
        default: invalidAstNode();
    }
    analyzeForeignKeyActions(actions, key);
    // Added last, so a key that fails a check does not get into the definition.
    definition.foreignKeys.push_back(std::move(key));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeForeignKeyActions(const ParseNode* actions, ForeignKey& key)
// ON DELETE first, then ON UPDATE; only NO ACTION and RESTRICT exist
{
    // Set before the early return, so a key without an actions node, or with one of the two
    // actions absent, keeps NO ACTION there.
    key.onDelete = key.onUpdate = ForeignKeyAction::NoAction;
    if (!actions) return;
    if (actions->kind() != ParseNodeKind::KeyActions) invalidAstNode();
    // Ties a child of the node to the field of key it sets, so one loop serves both events. The
    // action is a reference into key, which makes an assignment in the loop write straight to the
    // caller's key.
    struct Event {
        /// The child of the KeyActions node
        uint32_t child;
        /// The action to set
        ForeignKeyAction& action;
        /// The refusals of CASCADE, SET DEFAULT and SET NULL
        const char* refusals[3];
    };
    // The order decides the message when both actions are refused: with ON UPDATE CASCADE and ON
    // DELETE SET NULL the error names ON DELETE SET NULL, although ON UPDATE is child 0.
    Event events[] = {{1, key.onDelete, {"ON DELETE CASCADE not implemented yet", "ON DELETE SET DEFAULT not implemented yet", "ON DELETE SET NULL not implemented yet"}},
                      {0, key.onUpdate, {"ON UPDATE CASCADE not implemented yet", "ON UPDATE SET DEFAULT not implemented yet", "ON UPDATE SET NULL not implemented yet"}}};
    for (auto& event : events) {
        const ParseNode* action = actions->child(event.child);
        if (!action) continue;
        if (action->kind() != ParseNodeKind::KeyAction) invalidAstNode();
        // Variants 0, 2 and 3 pick refusals 0, 1 and 2; the gap is RESTRICT, variant 1, the one
        // action stored here.
        switch (action->variant()) {
            case 0: notImplemented(event.refusals[0]);
            case 1: event.action = ForeignKeyAction::Restrict; break;
            case 2: notImplemented(event.refusals[1]);
            case 3: notImplemented(event.refusals[2]);
            default: invalidAstNode();
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
