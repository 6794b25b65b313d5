#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/algebra/PlanSerializer.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The type of the test columns
const TypeWord boolType = TypeWord(2) << 56;
//---------------------------------------------------------------------------
/// Do two optional expressions compare equal under mapping?
bool equalExpressions(const ExpressionPtr& mine, const ExpressionPtr& theirs, IUMapping& mapping)
// Both empty, or both present and equal
{
    if (!mine || !theirs) return !mine && !theirs;
    return mine->equalsWithMapping(*theirs, mapping);
}
//---------------------------------------------------------------------------
/// Compares the inputs of two unary operators of the same kind
std::optional<IUMapping> compareUnaryInput(const Operator& mine, const Operator& theirs, TreeComparisonState& state)
// Empty when the kinds or the inputs differ
{
    std::optional<IUMapping> result;
    if (mine.getKind() != theirs.getKind()) return result;
    Operator::equalsGuarded(result, const_cast<Operator&>(mine).getInput(0), const_cast<Operator&>(theirs).getInput(0), state);
    return result;
}
//---------------------------------------------------------------------------
[[noreturn]] void notReadable()
// The test operators are never read
{
    throw RuntimeException(sqlstate::InternalError, "test operators cannot be read");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ref(IU* iu)
// A new reference
{
    return std::make_unique<IURefExpression>(iu);
}
//---------------------------------------------------------------------------
TestScan::TestScan(unsigned table, unsigned columnCount, double rows)
    : table(table), rows(rows)
// Constructor
{
    columns.resize(columnCount);
    for (unsigned index = 0; index < columnCount; ++index) attachIU(columns[index], this, std::make_unique<IU>(boolType, "c" + std::to_string(index)));
}
//---------------------------------------------------------------------------
void TestScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal tables and column counts; columns map pairwise
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& scan = static_cast<const TestScan&>(other);
    if (scan.table != table || scan.columns.size() != columns.size()) return;
    IUMapping mapping;
    for (size_t index = 0; index < columns.size(); ++index) mapping.add(scan.columns[index].get(), columns[index].get());
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TestScan::producesSingleTuple(bool exactlyOne)
// By the row count
{
    return exactlyOne ? rows == 1 : rows <= 1;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TestScan::getFunctionalDependencies()
// None
{
    return nullptr;
}
//---------------------------------------------------------------------------
double TestScan::estimateCardinality(OptimizerOptions& /*context*/)
// The row count
{
    if (getCardinality() < 0) setCardinality(rows);
    return getCardinality();
}
//---------------------------------------------------------------------------
void TestScan::optimize(OptimizerOptions& /*context*/, unsigned phase, OperatorPtr& /*self*/)
// Records the phase
{
    phases.push_back(phase);
}
//---------------------------------------------------------------------------
void TestScan::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Without equivalent own columns the scan is joined with a domain scan
{
    if (equivalence.tryReplace(self, pinned)) return;
    Operator* parent = getParent();
    Operator* scan = self.release();
    OperatorPtr domainScan = equivalence.makeDomainScan();
    self.assign(parent, new TestJoin(std::move(domainScan), OperatorPtr(scan), makeBoolConstant(true)));
}
//---------------------------------------------------------------------------
OperatorKind TestScan::getKind() const
// A table scan
{
    return OperatorKind::TableScan;
}
//---------------------------------------------------------------------------
OperatorShape TestScan::getShape() const
// A leaf
{
    return OperatorShape::Scan;
}
//---------------------------------------------------------------------------
OperatorPtr* TestScan::getInputSlot(unsigned /*index*/)
// No inputs
{
    return nullptr;
}
//---------------------------------------------------------------------------
int TestScan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The columns
{
    for (auto& column : columns)
        if (!onlyUsed || column->firstUse()) ius.push_back(&column);
    return 0;
}
//---------------------------------------------------------------------------
void TestScan::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// None
{
}
//---------------------------------------------------------------------------
void TestScan::propagateBarrier()
// No inputs
{
}
//---------------------------------------------------------------------------
void TestScan::deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/)
// Not readable
{
    notReadable();
}
//---------------------------------------------------------------------------
void TestScan::serialize(PlanWriter& writer)
// The header only
{
    PlanObjectScope scope(writer, *this);
}
//---------------------------------------------------------------------------
TestSelect::TestSelect(OperatorPtr input, std::unique_ptr<Expression> condition)
    : UnaryOperator(std::move(input)), condition(ExpressionParent(static_cast<Operator*>(this)), std::move(condition))
// Constructor
{
}
//---------------------------------------------------------------------------
void TestSelect::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs and conditions
{
    result.reset();
    std::optional<IUMapping> mapping = compareUnaryInput(*this, other, state);
    if (!mapping || !equalExpressions(condition, static_cast<const TestSelect&>(other).condition, *mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TestSelect::producesSingleTuple(bool exactlyOne)
// At most as many as the input
{
    return !exactlyOne && input->producesSingleTupleGuarded(false);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TestSelect::getFunctionalDependencies()
// As the input
{
    return input->getFunctionalDependenciesGuarded();
}
//---------------------------------------------------------------------------
double TestSelect::estimateCardinality(OptimizerOptions& context)
// Half the input
{
    if (getCardinality() < 0) setCardinality(input->estimateCardinalityGuarded(context) / 2);
    return getCardinality();
}
//---------------------------------------------------------------------------
void TestSelect::optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& self)
// Records the phase, optimises the input, and removes itself when asked
{
    phases.push_back(phase);
    optimizeGuarded(context, phase, input);
    if (static_cast<int>(phase) == removeInPhase) replaceOperator(self, std::move(input));
}
//---------------------------------------------------------------------------
void TestSelect::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Learns the condition's equalities, rewrites the input, remaps the condition
{
    if (equivalence.tryReplace(self, pinned)) return;
    equivalence.addPredicateEqualities(condition.get());
    rewriteIUsGuarded(equivalence, input, pinned);
    SubstitutionMapper mapper(equivalence);
    if (condition) condition->remapIUs(mapper);
}
//---------------------------------------------------------------------------
OperatorKind TestSelect::getKind() const
// A select
{
    return OperatorKind::Select;
}
//---------------------------------------------------------------------------
int TestSelect::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// Passes the input's IUs through
{
    return 1;
}
//---------------------------------------------------------------------------
void TestSelect::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The condition
{
    if (condition) expressions.push_back(&condition);
}
//---------------------------------------------------------------------------
void TestSelect::deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/)
// Not readable
{
    notReadable();
}
//---------------------------------------------------------------------------
void TestSelect::serialize(PlanWriter& writer)
// The header and the input
{
    PlanObjectScope scope(writer, *this);
    serializeInputs(scope.serializer);
}
//---------------------------------------------------------------------------
TestMap::TestMap(OperatorPtr input)
    : UnaryOperator(std::move(input))
// Constructor
{
}
//---------------------------------------------------------------------------
IU* TestMap::addValue(std::unique_ptr<Expression> expression, std::string name)
// A new IU of the expression's type
{
    Entry entry;
    TypeWord type = expression->getType();
    attachIU(entry.iu, this, std::make_unique<IU>(type, std::move(name)));
    entry.value.assign(ExpressionParent(static_cast<Operator*>(this)), std::move(expression));
    values.push_back(std::move(entry));
    return values.back().iu.get();
}
//---------------------------------------------------------------------------
void TestMap::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs and values; the value IUs map pairwise
{
    result.reset();
    std::optional<IUMapping> mapping = compareUnaryInput(*this, other, state);
    if (!mapping) return;
    auto& map = static_cast<const TestMap&>(other);
    if (map.values.size() != values.size()) return;
    for (size_t index = 0; index < values.size(); ++index)
        if (!equalExpressions(values[index].value, map.values[index].value, *mapping)) return;
    for (size_t index = 0; index < values.size(); ++index) mapping->add(map.values[index].iu.get(), values[index].iu.get());
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TestMap::producesSingleTuple(bool exactlyOne)
// As the input
{
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TestMap::getFunctionalDependencies()
// As the input
{
    return input->getFunctionalDependenciesGuarded();
}
//---------------------------------------------------------------------------
double TestMap::estimateCardinality(OptimizerOptions& context)
// As the input
{
    if (getCardinality() < 0) setCardinality(input->estimateCardinalityGuarded(context));
    return getCardinality();
}
//---------------------------------------------------------------------------
void TestMap::optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& /*self*/)
// Records the phase and optimises the input
{
    phases.push_back(phase);
    optimizeGuarded(context, phase, input);
}
//---------------------------------------------------------------------------
void TestMap::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Rewrites the input, remaps the values
{
    if (equivalence.tryReplace(self, pinned)) return;
    rewriteIUsGuarded(equivalence, input, pinned);
    SubstitutionMapper mapper(equivalence);
    for (auto& entry : values) entry.value->remapIUs(mapper);
}
//---------------------------------------------------------------------------
void TestMap::updateProducedTypes(std::vector<IU*>& changed)
// Each value IU takes its expression's type
{
    for (auto& entry : values) {
        if (entry.iu->type == entry.value->getType()) continue;
        entry.iu->type = entry.value->getType();
        changed.push_back(entry.iu.get());
    }
}
//---------------------------------------------------------------------------
OperatorKind TestMap::getKind() const
// A map
{
    return OperatorKind::Map;
}
//---------------------------------------------------------------------------
int TestMap::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The value IUs; the input's pass through
{
    for (auto& entry : values)
        if (!onlyUsed || entry.iu->firstUse()) ius.push_back(&entry.iu);
    return 1;
}
//---------------------------------------------------------------------------
void TestMap::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The values
{
    for (auto& entry : values) expressions.push_back(&entry.value);
}
//---------------------------------------------------------------------------
void TestMap::deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/)
// Not readable
{
    notReadable();
}
//---------------------------------------------------------------------------
void TestMap::serialize(PlanWriter& writer)
// The header and the input
{
    PlanObjectScope scope(writer, *this);
    serializeInputs(scope.serializer);
}
//---------------------------------------------------------------------------
TestJoin::TestJoin(OperatorPtr left, OperatorPtr right, std::unique_ptr<Expression> condition, Type type)
    : BinaryOperator(std::move(left), std::move(right)), type(type), condition(ExpressionParent(static_cast<Operator*>(this)), std::move(condition))
// Constructor
{
    if (type == Type::LeftOuter) markOuterJoin();
    if (type != Type::Inner) markBarrier();
}
//---------------------------------------------------------------------------
void TestJoin::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal types, inputs and conditions
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& join = static_cast<const TestJoin&>(other);
    if (join.type != type) return;
    std::optional<IUMapping> mapping;
    equalsInputs(mapping, join, state);
    if (!mapping || !equalExpressions(condition, join.condition, *mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TestJoin::producesSingleTuple(bool /*exactlyOne*/)
// Not known
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TestJoin::getFunctionalDependencies()
// None
{
    return nullptr;
}
//---------------------------------------------------------------------------
double TestJoin::estimateCardinality(OptimizerOptions& context)
// A tenth of the cross product
{
    if (getCardinality() < 0) setCardinality(left->estimateCardinalityGuarded(context) * right->estimateCardinalityGuarded(context) / 10);
    return getCardinality();
}
//---------------------------------------------------------------------------
void TestJoin::optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& /*self*/)
// Records the phase and optimises both inputs
{
    phases.push_back(phase);
    optimizeGuarded(context, phase, left);
    optimizeGuarded(context, phase, right);
}
//---------------------------------------------------------------------------
void TestJoin::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Splits the pinned list between the inputs (the rest goes right) and rewrites both with the same equivalence
{
    if (equivalence.tryReplace(self, pinned)) return;
    equivalence.addPredicateEqualities(condition.get());
    std::vector<Operator*> leftPinned, rightPinned;
    for (Operator* op : pinned) (left->lowestCommonAncestor(op) == left.get() ? leftPinned : rightPinned).push_back(op);
    pinned.clear();
    rewriteIUsGuarded(equivalence, left, leftPinned);
    rewriteIUsGuarded(equivalence, right, rightPinned);
    SubstitutionMapper mapper(equivalence);
    if (condition) condition->remapIUs(mapper);
}
//---------------------------------------------------------------------------
OperatorKind TestJoin::getKind() const
// A join
{
    return OperatorKind::Join;
}
//---------------------------------------------------------------------------
int TestJoin::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// A semi join passes the left input's IUs, the others both inputs'
{
    return (type == Type::LeftSemi) ? 2 : 1;
}
//---------------------------------------------------------------------------
void TestJoin::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The condition
{
    if (condition) expressions.push_back(&condition);
}
//---------------------------------------------------------------------------
void TestJoin::propagateOuterJoin()
// The right input is NULL-extended
{
    if (right) right->setNullSupplied();
}
//---------------------------------------------------------------------------
void TestJoin::propagateBarrier()
// The right input is guarded
{
    if (right) right->setBarrier(this);
}
//---------------------------------------------------------------------------
void TestJoin::deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/)
// Not readable
{
    notReadable();
}
//---------------------------------------------------------------------------
void TestJoin::serialize(PlanWriter& writer)
// The header and the inputs
{
    PlanObjectScope scope(writer, *this);
    serializeInputs(scope.serializer);
}
//---------------------------------------------------------------------------
TestDelete::TestDelete(OperatorPtr input)
    : TestSelect(std::move(input), nullptr)
// Constructor
{
}
//---------------------------------------------------------------------------
OperatorKind TestDelete::getKind() const
// A delete
{
    return OperatorKind::Delete;
}
//---------------------------------------------------------------------------
uint32_t TestDelete::modificationLevel()
// Much data above 10000 stored input rows
{
    return std::max(input->modificationLevel(), (input->getCardinality() > 10000.0) ? 2u : 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
