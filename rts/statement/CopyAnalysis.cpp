#include "rts/statement/StatementAnalysis.hpp"
#include "cts/algebra/scans/CSVOptions.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/FileOutput.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CopyFromStatement.hpp"
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// COPY table FROM, COPY table TO and COPY (query) TO: the columns, the
// privileges, the file-system rule and the format of the copy
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The relation of a COPY and the columns it copies, in the shapes the option analysis takes
struct CopyRelation {
    /// The name as written
    ObjectName name;
    /// The object
    TableObjectId id;
    /// The catalog object
    CatalogTableObject* object = nullptr;
    /// Column name to column number
    tsl::hopscotch_map<std::string, uint32_t> columnMap;
    /// Per relation column its slot among the copied columns, or ~0
    std::vector<uint32_t> columnSlots;
    /// The relation column of each slot
    std::vector<uint32_t> slotColumns;
    /// The type of each slot; the options may change the nullable bits
    std::vector<TypeWord> slotTypes;
    /// The format of the copy
    CSVOptions options;
};
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* copyAnalysisSource = "rts/statement/CopyAnalysis";
/// The slot of a column that is not copied
constexpr uint32_t copyNoSlot = ~uint32_t(0);
/// The initial stream size of a file output
constexpr uint32_t copyStreamSize = 65536;
//---------------------------------------------------------------------------
/// The children of a Copy node
enum CopyChild : uint32_t { copyBinary = 0, copyRelation = 1, copyColumns = 2, copyOids = 3, copyFrom = 4, copyProgram = 5, copyFile = 6, copyDelimiters = 7, copyOptions = 8, copyQuery = 9, copyChildCount = 10 };
//---------------------------------------------------------------------------
/// A file output of the input's text with the initial stream size of COPY
OperatorPtr makeFileOutput(OperatorPtr input, const std::string& fileName)
// The default chunk size
{
    return OperatorPtr(new FileOutput(std::move(input), fileName, copyStreamSize));
}
//---------------------------------------------------------------------------
/// The statement of COPY ... TO: the writer's rows to the client, or into a file
std::unique_ptr<QueryStatement> copyToStatement(OperatorPtr writer, const std::string& fileName)
// Rows are returned only when they go to the client
{
    if (fileName.empty()) return std::make_unique<QueryStatement>(std::move(writer), std::vector<QueryOutputColumn>(), statementkind::Copy, true);
    return std::make_unique<QueryStatement>(makeFileOutput(std::move(writer), fileName), std::vector<QueryOutputColumn>(), statementkind::Copy, false);
}
//---------------------------------------------------------------------------
/// Refuses a text-format escape other than the backslash for COPY ... TO:
/// the writer escapes with the backslash and writes NULL as its null string,
/// so another escape would be dropped and the file read back otherwise
void checkWriterEscape(SemanticAnalysis& analysis, const CSVOptions& options)
// 0A000
{
    if (options.format == CSVFormat::Text && options.escape != '\\') analysis.notImplemented("COPY TO with an escape other than backslash in the text format not implemented yet");
}
//---------------------------------------------------------------------------
/// The decoded file name of a COPY (a string constant), empty for the
/// client (null); a file requires a superuser session (42501), and an empty
/// name names no file (58P01), not the client
std::string copyFileName(const SemanticAnalysis& analysis, const ParseNode* file)
// Only superusers name server files, even an empty one
{
    if (!file) return {};
    if (!analysis.resolved.superuser) throw RuntimeException(sqlstate::InsufficientPrivilege, sourceMessage(copyAnalysisSource, "file system access is limited to super users"));
    std::string name = analysis.identifierText(*file);
    if (name.empty()) throw RuntimeException(sqlstate::UndefinedFile, sourceMessage(copyAnalysisSource, "a COPY file name must not be empty"));
    return name;
}
//---------------------------------------------------------------------------
/// The relation of a table COPY with the required privilege, its copied
/// columns (42703 unknown, 42601 repeated) and the options over them
void analyzeCopyRelation(SemanticAnalysis& analysis, CopyRelation& out, const ParseNode& node, uint32_t requiredPrivilege)
// Relation, privilege, column list, then the options over the copied columns
{
    const ParseNode* relation = node.child(copyRelation);
    if (!relation) analysis.invalidAstNode();
    out.name = analysis.objectNameFromColumnRef(*relation);
    out.id = analysis.lookupRelation(out.name).second;
    if (!TableObjectId::isModifiableKind(out.id.kind())) analysis.notImplemented(sourceMessage(copyAnalysisSource, "COPY is not supported for ") + out.name.name);
    Catalog& catalog = *analysis.schema.getCatalog();
    out.object = &catalog.tableObject(out.id);
    if (!catalog.checkPrivileges(analysis.resolved, *out.object, requiredPrivilege, 0x7f, 0, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(copyAnalysisSource, "permission denied for table \"{0}\""), out.object->name));
    if (requiredPrivilege == privilege::Insert) analysis.requireNotDroppedConcurrently(*out.object);

    const auto& columns = out.object->columns;
    out.columnMap.max_load_factor(0.9f);
    out.columnMap.reserve(static_cast<size_t>(std::ceil(columns.size() / 0.9)));
    for (uint32_t column = 0; column < columns.size(); ++column) out.columnMap[columns[column].name] = column;

    const ParseNode* list = node.child(copyColumns);
    if (!list) {
        for (uint32_t column = 0; column < columns.size(); ++column) {
            out.columnSlots.push_back(column);
            out.slotColumns.push_back(column);
        }
    } else {
        out.columnSlots.assign(columns.size(), copyNoSlot);
        for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
            const ParseNode* nameNode = parseListValue(cell);
            if (!nameNode || !nameNode->isToken()) analysis.invalidAstNode();
            std::string name = analysis.identifierText(*nameNode);
            auto found = out.columnMap.find(name);
            if (found == out.columnMap.end()) throw RuntimeException(sqlstate::UndefinedColumn, formatText(sourceMessage(copyAnalysisSource, "column \"{0}\" of relation \"{1}\" does not exist"), name, out.name.name));
            if (out.columnSlots[found->second] != copyNoSlot) throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(copyAnalysisSource, "column \"{}\" specified more than once"), name));
            out.columnSlots[found->second] = static_cast<uint32_t>(out.slotColumns.size());
            out.slotColumns.push_back(found->second);
        }
    }
    // A file's field may stand for NULL whatever its column: the insert
    // refuses the NULL of a NOT NULL column, FORCE_NOT_NULL reads it as text
    bool reading = requiredPrivilege == privilege::Insert;
    for (uint32_t column : out.slotColumns) out.slotTypes.push_back(reading ? typeword::withNullable(columns[column].type, true) : columns[column].type);
    out.options = analysis.analyzeCopyOptions(node.child(copyOptions), node.child(copyDelimiters), out.name.name, out.columnMap, out.columnSlots, out.slotTypes, false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> analyzeCopy(SemanticAnalysis& analysis, const ParseNode& node)
// Refused forms first, then the program and file rules before the relation
{
    if (node.kind() != ParseNodeKind::Copy || node.childCount() < copyChildCount) analysis.invalidAstNode();
    if (node.child(copyBinary)) analysis.notImplemented("COPY BINARY not implemented yet");
    if (node.child(copyOids)) analysis.notImplemented("COPY WITH OIDS not implemented yet");
    bool from = node.child(copyFrom);
    // A program would run a shell command of the server, in either direction
    if (node.child(copyProgram)) analysis.notImplemented(from ? "COPY FROM PROGRAM not implemented yet" : "COPY TO PROGRAM not implemented yet");
    std::string fileName = copyFileName(analysis, node.child(copyFile));

    if (const ParseNode* query = node.child(copyQuery)) {
        // The grammar admits data modification here; only queries are analysed
        ParseNodeKind kind = query->kind();
        if (kind == ParseNodeKind::Insert || kind == ParseNodeKind::Update || kind == ParseNodeKind::Delete) analysis.notImplemented("COPY of INSERT, UPDATE or DELETE not implemented yet");
        // The query analysis checks SELECT on every relation it reads
        std::unique_ptr<QueryStatement> statement = analysis.analyzeQueryStatement(*query, nullptr, true);
        std::vector<ExpressionPtr> values;
        std::vector<std::string> names;
        for (auto& column : statement->output) {
            values.emplace_back(nullptr, std::move(column.expression));
            names.push_back(std::move(column.name));
        }
        tsl::hopscotch_map<std::string, uint32_t> noColumns;
        std::vector<uint32_t> noSlots;
        std::vector<TypeWord> noTypes;
        CSVOptions options = analysis.analyzeCopyOptions(node.child(copyOptions), node.child(copyDelimiters), "", noColumns, noSlots, noTypes, false);
        checkWriterEscape(analysis, options);
        OperatorPtr writer(new CSVWriter(std::move(statement->planRoot), std::move(values), std::move(names), std::move(options)));
        return copyToStatement(std::move(writer), fileName);
    }

    CopyRelation relation;
    analyzeCopyRelation(analysis, relation, node, from ? privilege::Insert : privilege::Select);
    const auto& columns = relation.object->columns;

    if (!from) {
        checkWriterEscape(analysis, relation.options);
        // The scan yields every column; the writer reads the copied ones in
        // copy order, as COPY FROM reads them back
        std::vector<NamedIU> attributes;
        std::vector<ExpressionPtr> values(relation.slotColumns.size());
        std::vector<std::string> names(relation.slotColumns.size());
        for (uint32_t column = 0; column < columns.size(); ++column) {
            uint32_t slot = relation.columnSlots[column];
            TypeWord type = columns[column].type;
            // FORCE NOT NULL cannot hide the NULLs a nullable column holds
            if (slot != copyNoSlot) type = typeword::withNullable(relation.slotTypes[slot], typeword::isNullable(relation.slotTypes[slot]) || typeword::isNullable(type));
            attributes.push_back(NamedIU{columns[column].name, std::make_unique<IU>(type, analysis.explaining ? columns[column].name : std::string())});
            if (slot == copyNoSlot) continue;
            ExpressionPtr value(nullptr, std::make_unique<IURefExpression>(attributes.back().iu.get()));
            analysis.coerce(value, columns[column].type, nullptr);
            values[slot] = std::move(value);
            names[slot] = columns[column].name;
        }
        // A stream is read as a query reads it; the table scan has no form for it
        auto* table = static_cast<CatalogTable*>(relation.object);
        OperatorPtr scan(relation.id.kind() == TableObjectKind::Stream ? static_cast<Operator*>(new StreamScan(table, std::move(attributes), relation.id, streamQueryTimeout)) : new TableScan(table, std::move(attributes), relation.id));
        OperatorPtr writer(new CSVWriter(std::move(scan), std::move(values), std::move(names), std::move(relation.options)));
        return copyToStatement(std::move(writer), fileName);
    }

    // The file's fields are the copied columns in copy order
    std::vector<NamedIU> fields;
    for (uint32_t slot = 0; slot < relation.slotColumns.size(); ++slot)
        fields.push_back(NamedIU{columns[relation.slotColumns[slot]].name, std::make_unique<IU>(relation.slotTypes[slot], analysis.explaining ? columns[relation.slotColumns[slot]].name : std::string())});
    std::vector<IU*> fieldIUs;
    for (auto& field : fields) fieldIUs.push_back(field.iu.get());
    auto* csvScan = new CSVScan(fileName, std::move(fields), relation.options);
    OperatorPtr scan(csvScan);
    csvScan->setCopyTarget(relation.object->name);

    std::vector<ComputedIU> values;
    for (uint32_t column = 0; column < columns.size(); ++column) {
        const TableColumn& definition = columns[column];
        uint32_t slot = relation.columnSlots[column];
        ExpressionPtr value;
        if (slot != copyNoSlot) {
            value = ExpressionPtr(nullptr, std::make_unique<IURefExpression>(fieldIUs[slot]));
        } else if (!definition.defaultValue.empty()) {
            AnalyzedExpression defaultValue;
            ParameterRefusal refusal(analysis);
            analysis.analyzeExpressionText(defaultValue, definition.defaultValue);
            value = std::move(defaultValue.expression);
        } else if (typeword::isNullable(definition.type)) {
            value = ExpressionPtr(nullptr, makeNullConstant(definition.type));
        } else {
            throw RuntimeException(sqlstate::NotNullViolation, formatText(sourceMessage(copyAnalysisSource, "null value in column \"{0}\" violates not-null constraint"), definition.name));
        }
        analysis.coerceForStore(value, definition.type);
        values.emplace_back(nullptr, std::make_unique<IU>(definition.type, analysis.explaining ? definition.name : std::string()), value.release());
    }
    return std::make_unique<CopyFromStatement>(OperatorPtr(new Insert(std::move(scan), std::move(values), relation.id)), static_cast<uint32_t>(fieldIUs.size()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
