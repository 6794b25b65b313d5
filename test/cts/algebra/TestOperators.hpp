#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
class Map;
struct PlanSerializer;
}
namespace talvo::test {
//---------------------------------------------------------------------------
/// The leaf of the operator tests, standing in for a table scan: a numbered
/// table with typed columns and a fixed row count. Plan JSON reads it under
/// the kind "tablescan" while a TestScanScope lives, with the members
/// "table" (written when not 0), "columns", "rows" (100 when missing) and
/// "key" (the positions of the key columns, written when there is a key).
/// Equal to a scan of the same table, row count, key and column types. It
/// records the phases it was optimised in, and the IU rewrite treats it as
/// every leaf: without equivalent own columns it is joined with the domain.
class TestScan : public Operator {
    public:
    /// The table number
    uint32_t table = 0;
    /// The row count, which is also the estimate
    double rows = 100;
    /// The columns, produced by the scan
    std::vector<std::unique_ptr<IU>> columns;
    /// The positions of the key columns; no key when empty
    std::vector<uint32_t> key;
    /// The functional dependencies: the key's unless a test sets others
    /// before they are first asked for
    std::unique_ptr<FunctionalDependencies> dependencies;
    /// The phases the scan was optimised in, in call order
    std::vector<OptimizerPhase> phases;

    /// Constructor for reading
    TestScan() = default;
    /// Constructor; columnCount columns c0, c1, ... of one type
    TestScan(uint32_t table, unsigned columnCount, double rows = 100, TypeWord type = typeword::make(SqlTypeId::Bool));
    /// Constructor; one column per {name, type}
    TestScan(uint32_t table, std::vector<std::pair<std::string, TypeWord>> columnTypes, double rows = 100, std::vector<uint32_t> key = {});
    /// The column at a position
    IU* column(unsigned index) const { return columns[index].get(); }
    /// The column of a name, null when none
    IU* column(const std::string& name) const;

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    OperatorShape getShape() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateBarrier() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;

    private:
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
};
//---------------------------------------------------------------------------
/// Installs the test scan as the reader of the kind "tablescan" while alive
class TestScanScope {
    /// The constructor replaced
    OperatorFactory previous;

    public:
    /// Constructor
    TestScanScope();
    /// Destructor
    ~TestScanScope();
    TestScanScope(const TestScanScope&) = delete;
    TestScanScope& operator=(const TestScanScope&) = delete;
};
//---------------------------------------------------------------------------
/// The column list of a test scan with count nameless columns of one type.
/// Plan reading makes nameless IUs, so a plan over such scans writes the
/// same text as its copy read back.
std::vector<std::pair<std::string, TypeWord>> namelessColumns(unsigned count, TypeWord type);
/// An owned reference expression to iu
std::unique_ptr<Expression> ref(IU* iu);
/// Appends a value of the expression's type to a map; returns its IU
IU* addMapValue(Map& map, std::unique_ptr<Expression> expression, std::string name);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
