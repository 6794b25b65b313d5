#include "rts/statement/Statement.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/Operator.hpp"
#include "cts/algebra/PlanWriter.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <array>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The command tags by statement kind
constexpr std::array<std::string_view, statementkind::count> commandTags = {
    "ALTER ROLE", "BEGIN", "COMMIT", "COPY", "CREATE VIEW", "CREATE FOREIGN TABLE", "CREATE FUNCTION", "CREATE INDEX", "CREATE ROLE", "SAVEPOINT",
    "CREATE SCHEMA", "CREATE TABLE", "CREATE VIEW", "DEALLOCATE", "DELETE", "DROP", "EXECUTE", "EXPLAIN", "INSERT", "PREPARE",
    "RELEASE", "ROLLBACK", "ROLLBACK TO", "SELECT", "SET", "SHOW", "UPDATE", "VACUUM", "VISUALIZE"};
}
//---------------------------------------------------------------------------
std::string_view commandTag(uint32_t kind)
// The tag of a kind
{
    return (kind < commandTags.size()) ? commandTags[kind] : std::string_view();
}
//---------------------------------------------------------------------------
StatementResult Statement::execute(void* /*executionContext*/)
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
    : planRoot(std::move(planRoot)), output(std::move(output)), kind(kind), returnsRows(returnsRows)
// Constructor
{
}
//---------------------------------------------------------------------------
QueryStatement::~QueryStatement() = default;
//---------------------------------------------------------------------------
std::string QueryStatement::planJsonText()
// The plan, then one compact object per output column, the kind and the returns-rows flag
{
    StringOutputStream out;
    {
        PlanWriter writer(out);
        JSONWriter::Object object(writer, true);
        object.key("plan");
        planRoot->serialize(writer);
        object.key("output");
        {
            JSONWriter::Array columns(writer);
            for (auto& column : output) {
                columns.next();
                JSONWriter::Object entry(writer);
                entry.writeString("name", column.name);
                entry.key("iu");
                column.expression->serialize(writer);
                entry.key("collate");
                writeJsonCollation(writer, &column.collation);
            }
        }
        object.writeUnsigned("type", kind);
        object.writeBool("query", returnsRows);
    }
    return out.take();
}
//---------------------------------------------------------------------------
StatementResult QueryStatement::execute(void* /*executionContext*/)
// A query runs as executions of its compiled plan
{
    throw RuntimeException(sqlstate::FeatureNotSupported, "query statements run as plan executions");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
