#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "infra/util/FormatText.hpp"
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* valuesListSource = "cts/semana/SemanticAnalysisValues";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<InlineTable> SemanticAnalysis::analyzeValues(const ParseNode& values, Scope& output)
// Every value is analysed before any check; the columns are generalized one
// by one and bound only after every check has passed
{
    if (!values.isList()) invalidAstNode();

    // The values see no column, not even of an enclosing query, and no plan
    // a subquery could be joined into
    Scope valueScope(nullptr);
    OperatorPtr noInput;
    std::vector<std::vector<AnalyzedExpression>> rows;
    // Which values are string literals as written, row by row
    std::vector<std::vector<bool>> literals;
    for (const ParseNode* rowCell = parseListBegin(&values); rowCell; parseListNext(rowCell)) {
        const ParseNode* row = parseListValue(rowCell);
        if (!row || !row->isList()) invalidAstNode();
        auto& analyzed = rows.emplace_back();
        auto& literal = literals.emplace_back();
        for (const ParseNode* cell = parseListBegin(row); cell; parseListNext(cell)) {
            analyzeExpression(analyzed.emplace_back(), *parseListValue(cell), valueScope, noInput, false);
            literal.push_back(isStringLiteral(*parseListValue(cell)) && isStringConstant(*analyzed.back().expression));
        }
    }
    size_t width = rows.front().size();
    for (auto& row : rows)
        if (row.size() != width) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(valuesListSource, "VALUES lists must all be the same length"));

    std::vector<NamedIU> columns;
    std::vector<CollationInfo> collations;
    columns.reserve(width);
    collations.reserve(width);
    // An INSERT's target columns type the parameters nothing else typed
    for (auto& row : rows)
        for (size_t column = 0; column < width; ++column) typeParameterForTarget(row[column].expression, &values, column);
    // and read the string literals as the column's type where it is not a
    // character type: as INSERT of a single row reads them
    if (&values == valueTargetList)
        for (size_t column = 0; column < width && column < valueTargetTypes.size(); ++column) {
            TypeWord target = typeword::withNullable(valueTargetTypes[column], false);
            if (!target || typeword::isArray(target) || isTextType(target)) continue;
            for (size_t index = 0; index < rows.size(); ++index)
                if (literals[index][column]) {
                    castStringConstant(rows[index][column].expression, target);
                    literals[index][column] = false;
                }
        }
    // Each value of an INSERT's written column is stored as that column's
    // type, as a single row's value is; a common type of the rows first
    // would round a bigint through double or fail on '8' beside 'z' for text.
    // Rows that ORDER BY or LIMIT read first keep their common type.
    if (&values == valueTargetList && valueTargetStored)
        for (size_t column = 0; column < width && column < valueTargetTypes.size(); ++column) {
            if (!valueTargetTypes[column]) continue;
            for (size_t index = 0; index < rows.size(); ++index) {
                ExpressionPtr& value = rows[index][column].expression;
                coerceForStore(value, typeword::withNullable(valueTargetTypes[column], typeword::isNullable(value->getType())));
                literals[index][column] = false;
            }
        }
    for (size_t column = 0; column < width; ++column) {
        // String literals take the type of a column whose other values are
        // not character strings: they are read as that type
        bool readsLiterals = false;
        for (size_t index = 0; index < rows.size(); ++index) {
            TypeWord type = rows[index][column].expression->getType();
            if (!literals[index][column] && !isUntyped(type) && !isTextType(type)) readsLiterals = true;
        }
        auto isReadLiteral = [&](size_t index) { return readsLiterals && literals[index][column]; };
        TypeGeneralizer generalizer(*this, sourceMessage(valuesListSource, "VALUES requires identical data types across rows"));
        for (size_t index = 0; index < rows.size(); ++index)
            if (!isReadLiteral(index)) generalizer.add(rows[index][column].expression->getType(), rows[index][column].collation);
        for (size_t index = 0; index < rows.size(); ++index) generalizer.addUntypedParameter(*rows[index][column].expression);
        // A fixed-point or bit string column widens to hold the literals it reads
        TypeWord read = generalizer.getType();
        for (size_t index = 0; index < rows.size(); ++index)
            if (isReadLiteral(index)) {
                auto& value = static_cast<const ConstExpression&>(*rows[index][column].expression).getValue();
                if (TypeWord literal = value.isNull ? 0 : spelledLiteralType(read, value.toText())) generalizer.add(literal, CollationInfo{});
            }
        TypeWord type = generalizer.getType();
        for (size_t index = 0; index < rows.size(); ++index) {
            auto& row = rows[index];
            ExpressionPtr& value = row[column].expression;
            if (isReadLiteral(index)) castStringConstant(value, type);
            generalizer.coerce(value, row[column].collation);
            // A bounded character value flows into unbounded text without a
            // cast and keeps its bound; every row of a column takes its type
            if (value->getType() != type) {
                ExpressionParent parent = value->getParent();
                auto cast = std::make_unique<CastExpression>(value.release(), type);
                value.assign(parent, std::move(cast));
            }
        }
        std::string name = std::to_string(column + 1);
        auto iu = std::make_unique<IU>(type, explaining ? name : std::string());
        columns.push_back(NamedIU{std::move(name), std::move(iu)});
        collations.push_back(generalizer.getCollation());
    }

    std::vector<ExpressionPtr> cells;
    cells.reserve(rows.size() * width);
    for (auto& row : rows)
        for (auto& value : row) cells.push_back(std::move(value.expression));
    uint32_t table = output.addTable(std::string());
    for (size_t column = 0; column < width; ++column) output.addColumn(table, columns[column].name, columns[column].iu.get(), collations[column], false);
    return std::make_unique<InlineTable>(std::move(columns), rows.size(), std::move(cells));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
