#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/optimizer/ExactCardinalityStore.hpp"
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* explainSource = "cts/semana/SemanticAnalysisExplain";
//---------------------------------------------------------------------------
/// Sets a flag for its lifetime and puts the former value back
class ExplainFlagGuard {
    /// The flag
    bool& flag;
    /// The former value
    bool saved;

    public:
    /// Constructor; sets the flag
    explicit ExplainFlagGuard(bool& flag) : flag(flag), saved(flag) { flag = true; }
    /// Destructor; restores the flag
    ~ExplainFlagGuard() { flag = saved; }
    ExplainFlagGuard(const ExplainFlagGuard&) = delete;
    ExplainFlagGuard& operator=(const ExplainFlagGuard&) = delete;
};
//---------------------------------------------------------------------------
/// The exact cardinalities that the optimisation of an explained statement
/// sees: the counts recorded so far, but none obtained by running subplans,
/// so that EXPLAIN runs nothing and EXPLAIN ANALYZE only the statement
class ExplainCardinalityStore final : public ExactCardinalityStore {
    /// The options' store
    ExactCardinalityStore& recorded;

    public:
    /// Constructor
    explicit ExplainCardinalityStore(ExactCardinalityStore& recorded) : recorded(recorded) {}
    /// The store's preparation
    void prepare() override { recorded.prepare(); }
    /// The recorded count
    int64_t lookup(uint64_t key) override { return recorded.lookup(key); }
    /// Never: a missing count stays an estimate
    bool shouldCompute() override { return false; }
    /// Records into the store
    void store(uint64_t key, uint64_t count) override { recorded.store(key, count); }
};
//---------------------------------------------------------------------------
/// Shows the optimisation of the explained statement an ExplainCardinalityStore
/// in place of the options' store while it lives
class ExplainCardinalityGuard {
    /// The options; null when none
    OptimizerOptions* options;
    /// The options' store; null when none
    ExactCardinalityStore* saved;
    /// The store shown meanwhile; empty without a store
    std::optional<ExplainCardinalityStore> shown;

    public:
    /// Constructor; replaces the store
    explicit ExplainCardinalityGuard(OptimizerOptions* options) : options(options), saved(options ? options->cardinalityProvider : nullptr) {
        if (!saved) return;
        shown.emplace(*saved);
        options->cardinalityProvider = &*shown;
    }
    /// Destructor; puts the store back
    ~ExplainCardinalityGuard() {
        if (saved) options->cardinalityProvider = saved;
    }
    ExplainCardinalityGuard(const ExplainCardinalityGuard&) = delete;
    ExplainCardinalityGuard& operator=(const ExplainCardinalityGuard&) = delete;
};
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> explainTable(std::vector<std::pair<const char*, TypeWord>> columns, uint64_t rows, std::vector<std::unique_ptr<Expression>> values)
// An inline table of named IUs, the output columns reading them
{
    std::vector<NamedIU> attributes;
    std::vector<QueryOutputColumn> output;
    for (auto& [name, type] : columns) {
        attributes.push_back(NamedIU{name, std::make_unique<IU>(type, name)});
        output.emplace_back(name, std::make_unique<IURefExpression>(attributes.back().iu.get()), Collation{});
    }
    std::vector<ExpressionPtr> slots;
    slots.reserve(values.size());
    for (auto& value : values) slots.emplace_back(nullptr, std::move(value));
    OperatorPtr plan(new InlineTable(std::move(attributes), rows, std::move(slots)));
    return std::make_unique<QueryStatement>(std::move(plan), std::move(output), statementkind::Explain, true);
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> explainText(const std::string& text)
// A text constant
{
    return makeTextConstant(text.data(), text.size());
}
//---------------------------------------------------------------------------
bool explainOptionValue(const std::string& name, const ParseNode* value)
// No argument switches the option on, else the boolean the argument spells
{
    if (std::optional<bool> on = SemanticAnalysis::booleanOptionValue(value)) return *on;
    throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(explainSource, "{0} requires a Boolean value"), name));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzeExplain(const ParseNode& node)
// Options first, then the statement with explaining set and no subplan run for exact cardinalities; the answer by mode
{
    if (node.childCount() != 4 || !node.child(0)) invalidAstNode();
    ExplainFlagGuard guard(explaining);
    bool analyze = node.child(1), verbose = node.child(2) || explainVerboseDefault, schemaMode = false;
    for (const ParseNode* cell = parseListBegin(node.child(3)); cell; parseListNext(cell)) {
        const ParseNode& option = *parseListValue(cell);
        if (option.kind() != ParseNodeKind::ExplainOption || !option.child(0)) invalidAstNode();
        // A false argument switches the option off, so EXPLAIN (analyze false) runs nothing
        std::string name = identifierText(*option.child(0));
        if (name == "verbose") {
            verbose = explainOptionValue(name, option.child(1));
        } else if (name == "analyze") {
            analyze = explainOptionValue(name, option.child(1));
        } else if (name == "schema") {
            schemaMode = explainOptionValue(name, option.child(1));
        } else {
            throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(explainSource, "unknown explain option \"{0}\""), name));
        }
    }

    std::unique_ptr<Statement> inner;
    {
        ExplainCardinalityGuard oracleOff(options);
        inner = dispatchStatement(*node.child(0));
    }
    if (!inner || inner->getCategory() != 1) throw RuntimeException(sqlstate::InternalError, sourceMessage(explainSource, "cannot explain statement"));
    auto& query = static_cast<QueryStatement&>(*inner);

    if (schemaMode) {
        TypeWord text = typeword::make(SqlTypeId::Text);
        std::vector<std::unique_ptr<Expression>> values;
        for (auto& column : query.output) {
            TypeWord type = column.expression->getType();
            values.push_back(explainText(column.name));
            values.push_back(explainText(sqlTypeSpelling(type)));
            if (column.collation == Collation{})
                values.push_back(makeNullConstant(text));
            else
                values.push_back(explainText(collationName(column.collation)));
            values.push_back(makeBoolConstant(typeword::isNullable(type)));
        }
        return explainTable({{"column", text}, {"type", text}, {"collate", typeword::make(SqlTypeId::Text, 0, 0, true)}, {"nullable", typeword::make(SqlTypeId::Bool)}}, query.output.size(), std::move(values));
    }
    if (!analyze) {
        std::string plan = query.toJsonText();
        if (!verbose) plan = formatAnalyzePlan(plan);
        std::vector<std::unique_ptr<Expression>> values;
        values.push_back(explainText(plan));
        return explainTable({{"plan", typeword::make(SqlTypeId::Text)}}, 1, std::move(values));
    }
    query.wrapForAnalyze(verbose);
    return std::make_unique<QueryStatement>(std::move(query.planRoot), std::move(query.output), query.kind, query.rowsFlag);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
