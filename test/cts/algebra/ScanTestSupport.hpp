#pragma once
//---------------------------------------------------------------------------
#include "PlanJsonTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "rts/runtime/Value.hpp"
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The integer type
inline constexpr TypeWord scanIntegerType = typeword::make(SqlTypeId::Integer);
/// The text type
inline constexpr TypeWord scanTextType = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
/// Output columns with nameless IUs (the names a plan read back writes are
/// those of nameless IUs), one per {name, type}
inline std::vector<NamedIU> scanColumns(std::initializer_list<std::pair<const char*, TypeWord>> columns) {
    std::vector<NamedIU> result;
    for (auto& [name, type] : columns) result.push_back({name, std::make_unique<IU>(type, "")});
    return result;
}
/// An integer constant
inline std::unique_ptr<Expression> intConstant(int32_t value) {
    return std::make_unique<ConstExpression>(Value::makeInt32(scanIntegerType, value));
}
/// A comparison of an IU with an integer constant
inline std::unique_ptr<Expression> compareIU(IU* iu, ComparisonMode mode, int32_t value) {
    return std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(iu), intConstant(value), mode);
}
/// The IU of a scan's attribute
inline IU* attributeIU(const Scan& scan, size_t index) {
    return scan.getAttributes()[index].iu.get();
}
//---------------------------------------------------------------------------
/// A scan whose estimation operations the tests call directly
class EstimatedScan : public Scan {
    public:
    /// Constructor
    explicit EstimatedScan(std::vector<NamedIU> attributes) : Scan(std::move(attributes)) {}
    /// The estimation operations under test
    using Scan::estimateFromSample;
    using Scan::estimateResidualsAndComputations;
    using Scan::restrictionSelectivity;

    void equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const override { result.reset(); }
    bool producesSingleTuple(bool /*exactlyOne*/) override { return false; }
    const FunctionalDependencies* getFunctionalDependencies() override { return buildFunctionalDependencies(false); }
    double estimateCardinality(OptimizerOptions& /*context*/) override {
        if (getCardinality() < 0) setCardinality(10);
        return getCardinality();
    }
    OperatorKind getKind() const override { return OperatorKind::TableScan; }
    void deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/) override {}
    void serialize(PlanWriter& /*writer*/) override {}
};
//---------------------------------------------------------------------------
/// Checks the links a scan read from JSON must have: it produces every
/// attribute and computation IU and is the parent of every expression it holds
inline void expectScanLinks(Scan& scan) {
    for (auto& attribute : scan.getAttributes()) EXPECT_EQ(attribute.iu->producer, &scan) << attribute.name;
    for (auto& computation : scan.getComputations()) {
        EXPECT_EQ(computation.iu->producer, &scan);
        EXPECT_EQ(computation.expression->getOperator(), &scan);
    }
    std::vector<ExpressionPtr*> expressions;
    scan.collectExpressions(expressions);
    for (auto* expression : expressions) EXPECT_EQ((*expression)->getParent().getOperator(), &scan);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
