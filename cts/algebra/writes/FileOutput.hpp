#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Sends the text produced by its input, a CSV writer, to a file in chunks of
/// a given size (COPY TO a file). A sink: nothing learned below it in the IU
/// rewrite reaches the plan above.
///
/// Writing a server file is a superuser's right: the code that compiles the
/// plan checks the file name against the session's superuser right, as the
/// statement that made the plan was checked. Plans are never read from
/// client input, so their JSON is no way around that check.
class FileOutput : public UnaryOperator {
    /// The path of the output file
    std::string fileName;
    /// The size in bytes of the chunks handed to the file writer
    uint32_t currStreamSize = 0;

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor
    FileOutput(OperatorPtr input, std::string fileName, uint32_t currStreamSize);
    /// Constructor for reading
    explicit FileOutput(PlanReader& reader);
    /// Destructor
    ~FileOutput() override;

    /// The path of the output file
    const std::string& getFileName() const { return fileName; }
    /// The chunk size
    uint32_t getCurrStreamSize() const { return currStreamSize; }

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
