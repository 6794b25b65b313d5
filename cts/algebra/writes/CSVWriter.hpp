#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/CSVOptions.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStreamProvider;
//---------------------------------------------------------------------------
/// Turns each input tuple into one line of CSV or text output (COPY TO): it
/// formats one value per output column with the options and, for the csv
/// format with a header, writes the column names first. The bytes go to the
/// stream provider that the consumer of the text installs while the plan is
/// translated. A sink: nothing learned below it in the IU rewrite reaches
/// the plan above.
///
/// Writing a server file is a superuser's right: the file name lives in the
/// file output above the writer, and the code that compiles the plan checks
/// it against the session's superuser right, as the statement that made the
/// plan was checked. Plans are never read from client input, so their JSON
/// is no way around that check.
class CSVWriter : public UnaryOperator {
    /// One value per output column, in column order; the writer is their parent
    std::vector<ExpressionPtr> values;
    /// The header names, in column order
    std::vector<std::string> columnNames;
    /// Where the text goes; set during translation by its consumer, not owned, never serialised
    OutputStreamProvider* provider = nullptr;
    /// The format and syntax of the output
    CSVOptions options;

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor; the writer becomes the parent of the values
    CSVWriter(OperatorPtr input, std::vector<ExpressionPtr> values, std::vector<std::string> columnNames, CSVOptions options);
    /// Constructor for reading
    explicit CSVWriter(PlanReader& reader);
    /// Destructor
    ~CSVWriter() override;

    /// The values
    const std::vector<ExpressionPtr>& getValues() const { return values; }
    /// The header names
    const std::vector<std::string>& getColumnNames() const { return columnNames; }
    /// The options
    const CSVOptions& getOptions() const { return options; }
    /// The stream provider, null until the consumer of the text sets it
    OutputStreamProvider* getProvider() const { return provider; }
    /// Sets the stream provider (by the consumer of the text, while translating)
    void setProvider(OutputStreamProvider* newProvider) { provider = newProvider; }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
