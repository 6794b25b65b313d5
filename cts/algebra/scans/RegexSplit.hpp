#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/TableFunction.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The regular-expression table functions
enum class RegexFunction : uint8_t {
    /// regexp_split_to_table: one tuple per piece between matches
    Split = 0,
    /// regexp_matches: one tuple per match, with its captured groups
    Matches = 1
};
/// The plan name of a regular-expression function ("split"), null past the last one
const char* regexFunctionName(uint32_t function);
//---------------------------------------------------------------------------
/// regexp_split_to_table(str, pattern, flags) and regexp_matches(str,
/// pattern, flags): one tuple per piece of the string split at the pattern,
/// or per match with its captured groups
class RegexSplit : public TableFunction {
    /// Which function
    RegexFunction regexFunction = RegexFunction::Split;
    /// The subject string
    ExpressionPtr str;
    /// The regular expression
    ExpressionPtr pattern;
    /// The flags string
    ExpressionPtr flags;

    void visit(const PlanSerializer& serializer) override;

    public:
    /// Constructor; produces "index": a text for split, a nullable text array for matches
    RegexSplit(OperatorPtr input, RegexFunction regexFunction, std::unique_ptr<Expression> str, std::unique_ptr<Expression> pattern, std::unique_ptr<Expression> flags);
    /// Constructor for reading
    RegexSplit();
    /// Destructor
    ~RegexSplit() override;

    /// Which function
    RegexFunction getRegexFunction() const { return regexFunction; }
    /// The subject string
    const ExpressionPtr& getStr() const { return str; }
    /// The regular expression
    const ExpressionPtr& getPattern() const { return pattern; }
    /// The flags string
    const ExpressionPtr& getFlags() const { return flags; }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    OperatorKind getKind() const override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
