#include "rts/statement/Statement.hpp"
#include "cts/algebra/AnalyzePlan.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/Operator.hpp"
#include "cts/algebra/PlanWriter.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <array>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The command tags by statement kind
constexpr std::array<std::string_view, statementkind::count> commandTags = {
    "ALTER ROLE", "BEGIN", "COMMIT", "COPY", "CREATE VIEW", "CREATE FOREIGN TABLE", "CREATE FUNCTION", "CREATE INDEX", "CREATE ROLE", "SAVEPOINT",
    "CREATE SCHEMA", "CREATE TABLE", "CREATE VIEW", "DEALLOCATE", "DELETE", "DROP", "EXECUTE", "EXPLAIN", "INSERT", "PREPARE",
    "RELEASE", "ROLLBACK", "ROLLBACK TO", "SELECT", "SET", "SHOW", "UPDATE", "VACUUM", "VISUALIZE"};
//---------------------------------------------------------------------------
std::string writeQueryStatementJson(QueryStatement& statement, PlanWriter::OperatorOffsets* offsets)
// The plan, then one compact object per output column, the kind and the
// returns-rows flag; records the operators' text offsets when asked
{
    StringOutputStream out;
    {
        PlanWriter writer(out);
        writer.setOperatorOffsets(offsets);
        JSONWriter::Object object(writer, true);
        object.key("plan");
        statement.planRoot->serialize(writer);
        object.key("output");
        {
            JSONWriter::Array columns(writer);
            for (auto& column : statement.output) {
                columns.next();
                JSONWriter::Object entry(writer);
                entry.writeString("name", column.name);
                entry.key("iu");
                column.expression->serialize(writer);
                entry.key("collate");
                writeJsonCollation(writer, &column.collation);
            }
        }
        object.writeUnsigned("type", statement.kind);
        object.writeBool("query", statement.rowsFlag);
    }
    return out.take();
}
}
//---------------------------------------------------------------------------
std::string_view commandTag(uint32_t kind)
// The tag of a kind
{
    return (kind < commandTags.size()) ? commandTags[kind] : std::string_view();
}
//---------------------------------------------------------------------------
uint64_t Statement::execute(ResultAcceptor& /*acceptor*/)
// The analysed statements run once statement execution exists
{
    throw RuntimeException(sqlstate::FeatureNotSupported, std::string(commandTag(getKind())) + " not implemented yet");
}
//---------------------------------------------------------------------------
QueryOutputColumn::QueryOutputColumn(std::string name, std::unique_ptr<IURefExpression> expression, const Collation& collation)
    : name(std::move(name)), expression(std::move(expression)), collation(collation)
// Constructor
{
}
//---------------------------------------------------------------------------
QueryOutputColumn::~QueryOutputColumn() = default;
QueryOutputColumn::QueryOutputColumn(QueryOutputColumn&&) noexcept = default;
QueryOutputColumn& QueryOutputColumn::operator=(QueryOutputColumn&&) noexcept = default;
//---------------------------------------------------------------------------
QueryStatement::QueryStatement() = default;
//---------------------------------------------------------------------------
QueryStatement::QueryStatement(OperatorPtr planRoot, std::vector<QueryOutputColumn> output, uint32_t kind, bool returnsRows)
    : planRoot(std::move(planRoot)), output(std::move(output)), kind(kind), rowsFlag(returnsRows)
// Constructor
{
}
//---------------------------------------------------------------------------
QueryStatement::~QueryStatement() = default;
//---------------------------------------------------------------------------
std::string QueryStatement::planJsonText()
// The statement's JSON without operator offsets
{
    return writeQueryStatementJson(*this, nullptr);
}
//---------------------------------------------------------------------------
void QueryStatement::prepareAnalyze(bool verbose)
// The JSON with the offset of every operator, by ascending offset, becomes
// the measuring root's plan; the former outputs are evaluated and dropped
{
    PlanWriter::OperatorOffsets offsets;
    std::string text = writeQueryStatementJson(*this, &offsets);
    std::vector<std::pair<uint64_t, Operator*>> byOffset;
    for (auto& [op, offset] : offsets) byOffset.emplace_back(offset, const_cast<Operator*>(op));
    std::sort(byOffset.begin(), byOffset.end());
    std::vector<AnalyzePlan::PlanReference> references(byOffset.size());
    for (size_t index = 0; index < byOffset.size(); ++index) {
        references[index].op.set(byOffset[index].second);
        references[index].offset = static_cast<uint32_t>(byOffset[index].first);
    }
    std::vector<ExpressionPtr> expressions;
    for (auto& column : output) expressions.emplace_back(nullptr, std::move(column.expression));
    output.clear();
    auto iu = std::make_unique<IU>(typeword::make(SqlTypeId::Text), "");
    IU* planIU = iu.get();
    planRoot = OperatorPtr(new AnalyzePlan(std::move(planRoot), std::move(text), std::move(references), std::move(expressions), std::move(iu), verbose));
    output.emplace_back("plan", std::make_unique<IURefExpression>(planIU), Collation{});
    kind = statementkind::Explain;
    rowsFlag = true;
}
//---------------------------------------------------------------------------
uint64_t QueryStatement::execute(ResultAcceptor& /*acceptor*/)
// A query runs as executions of its compiled plan
{
    throw RuntimeException(sqlstate::FeatureNotSupported, "query statements run as plan executions");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
