#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path in messages
constexpr const char multiWayJoinSource[] = "cts/algebra/joins/MultiWayJoin.cpp";
/// Plan reading creates multi-way joins through this factory
const OperatorFactoryRegistration multiWayJoinRegistration(OperatorKind::MultiWayJoin, [](PlanReader& /*reader*/) -> std::unique_ptr<Operator> { return std::make_unique<MultiWayJoin>(); });
//---------------------------------------------------------------------------
/// The classes as a plan member: an array of arrays of numbers
void readJsonEquivalenceClasses(void* readContext, const JSONValue& value, void* field)
// Resized to the array, filled in order
{
    auto& classes = *static_cast<std::vector<std::vector<uint32_t>>*>(field);
    auto& array = value.asArray();
    classes.resize(array.size());
    auto target = classes.begin();
    for (auto element = array.getFirstChild(); element; element = element->getNext()) readJsonUInt32List(readContext, *element, &*target++);
}
//---------------------------------------------------------------------------
/// The classes as a plan member: an array of arrays of numbers
void writeJsonEquivalenceClasses(JSONWriter& writer, const void* field)
// One array of numbers per class
{
    JSONWriter::Array array(writer);
    for (auto& members : *static_cast<const std::vector<std::vector<uint32_t>>*>(field)) {
        array.next();
        writeJsonUInt32List(writer, &members);
    }
}
//---------------------------------------------------------------------------
/// Do the residuals match as multisets under mapping (theirs' IUs onto mine)?
bool residualsMatch(const std::vector<ExpressionPtr>& mine, const std::vector<ExpressionPtr>& theirs, IUMapping& mapping)
// Mine under their own hashes, theirs under their mapped hashes; each side must find an equal entry on the other
{
    ChainedHashIndex<const Expression*> myIndex, theirIndex;
    for (auto& residual : mine) myIndex.insert(residual->getHash(), residual.get());
    for (auto& residual : theirs) theirIndex.insert(residual->hashWithMappingGuarded(mapping), residual.get());
    for (auto& residual : mine) {
        bool found = false;
        for (auto entry = theirIndex.find(residual->getHash()); entry && !found; entry.next()) found = residual->equalsWithMappingGuarded(*entry.value(), mapping);
        if (!found) return false;
    }
    for (auto& residual : theirs) {
        bool found = false;
        for (auto entry = myIndex.find(residual->hashWithMappingGuarded(mapping)); entry && !found; entry.next()) found = entry.value()->equalsWithMappingGuarded(*residual, mapping);
        if (!found) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// Are the keys of two inputs equal part by part, theirs' IUs mapped onto mine's?
bool joinKeysMatch(const std::vector<MultiWayJoin::JoinKey>& mine, const std::vector<MultiWayJoin::JoinKey>& theirs, IUMapping& mapping)
// Same counts of keys and parts, equal compare types and expressions
{
    if (mine.size() != theirs.size()) return false;
    for (size_t key = 0; key < mine.size(); ++key) {
        auto& myParts = mine[key].key;
        auto& theirParts = theirs[key].key;
        if (myParts.size() != theirParts.size()) return false;
        for (size_t part = 0; part < myParts.size(); ++part)
            if (myParts[part].compareType != theirParts[part].compareType || !myParts[part].expression->equalsWithMappingGuarded(*theirParts[part].expression, mapping)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
MultiWayJoin::MultiWayJoin(std::vector<Input> inputs, std::vector<Output> outputs, std::vector<std::vector<uint32_t>> equivalenceClasses, std::vector<ExpressionPtr> residuals)
    : inputs(std::move(inputs)), outputs(std::move(outputs)), equivalenceClasses(std::move(equivalenceClasses)), residuals(std::move(residuals))
// Links every element
{
    linkInputs();
    linkOutputs();
    for (auto& residual : this->residuals) residual.setParent(ExpressionParent(static_cast<Operator*>(this)));
}
//---------------------------------------------------------------------------
MultiWayJoin::MultiWayJoin()
// Constructor; filled by deserialize
{
}
//---------------------------------------------------------------------------
MultiWayJoin::~MultiWayJoin()
// The members die in reverse order: residuals, classes, outputs, inputs
{
}
//---------------------------------------------------------------------------
void MultiWayJoin::linkInputs()
// Input trees and key expressions
{
    ExpressionParent self(static_cast<Operator*>(this));
    for (auto& input : inputs) {
        input.op.setParent(this);
        for (auto& key : input.joinKeys)
            for (auto& part : key.key) part.expression.setParent(self);
    }
}
//---------------------------------------------------------------------------
void MultiWayJoin::linkOutputs()
// Alias references and IUs
{
    for (auto& output : outputs) setOutputMappingOwner(output.aliases, this);
}
//---------------------------------------------------------------------------
void MultiWayJoin::visitFields(const PlanSerializer& serializer)
// "inputs", "outputs", "equivalenceClasses", "residuals", "fixedCardinality"
{
    auto* self = static_cast<Operator*>(this);
    serializer.recordList("inputs", inputs, false, [self](Input& input, const PlanSerializer& element) {
        element.detachedOperator("op", input.op, false);
        element.recordList("joinKeys", input.joinKeys, false, [self](JoinKey& key, const PlanSerializer& keyElement) {
            keyElement.recordList("key", key.key, false, [self](KeyPart& part, const PlanSerializer& partElement) {
                partElement.expression("expression", part.expression, ExpressionParent(self), false);
                partElement.type("compareType", part.compareType);
            });
        });
    });
    if (serializer.isReading()) linkInputs();
    serializer.recordList("outputs", outputs, false, [this](Output& output, const PlanSerializer& element) {
        element.member("input", &output.input, readJsonUInt32, writeJsonUInt32);
        element.recordList("aliases", output.aliases, false, [this](OutputMapping& alias, const PlanSerializer& aliasElement) { alias.visit(aliasElement, this); });
    });
    if (serializer.isReading()) linkOutputs();
    serializer.member("equivalenceClasses", &equivalenceClasses, readJsonEquivalenceClasses, writeJsonEquivalenceClasses);
    serializer.expressionList("residuals", residuals, ExpressionParent(self), false);
    serializer.member("fixedCardinality", &fixedCardinality, readJsonDouble, writeJsonDouble);
}
//---------------------------------------------------------------------------
void MultiWayJoin::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Inputs with their keys in order, outputs with their aliases, classes in
// order, residuals in any order; the fixed cardinality does not count
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& join = static_cast<const MultiWayJoin&>(other);
    if (join.inputs.size() != inputs.size() || join.outputs.size() != outputs.size() || join.equivalenceClasses.size() != equivalenceClasses.size() || join.residuals.size() != residuals.size()) return;

    IUMapping mapping;
    for (size_t index = 0; index < inputs.size(); ++index) {
        auto& mine = inputs[index];
        auto& theirs = join.inputs[index];
        if (mine.joinKeys.size() != theirs.joinKeys.size()) return;
        std::optional<IUMapping> inputMapping;
        equalsGuarded(inputMapping, mine.op.get(), theirs.op.get(), state);
        if (!inputMapping || !joinKeysMatch(mine.joinKeys, theirs.joinKeys, *inputMapping)) return;
        if (!mapping.merge(*inputMapping)) return;
    }

    for (size_t index = 0; index < outputs.size(); ++index) {
        auto& mine = outputs[index];
        auto& theirs = join.outputs[index];
        if (mine.input != theirs.input || mine.aliases.size() != theirs.aliases.size()) return;
        for (size_t alias = 0; alias < mine.aliases.size(); ++alias) {
            if (!mine.aliases[alias].originalIU->equalsWithMappingGuarded(*theirs.aliases[alias].originalIU, mapping)) return;
            mapping.add(theirs.aliases[alias].iu.get(), mine.aliases[alias].iu.get());
        }
    }

    if (equivalenceClasses != join.equivalenceClasses) return;
    if (!residualsMatch(residuals, join.residuals, mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool MultiWayJoin::producesSingleTuple(bool exactlyOne)
// Never exactly one; at most one when every input yields at most one
{
    if (inputs.empty()) return !exactlyOne;
    if (exactlyOne) return false;
    for (auto& input : inputs)
        if (!input.op->producesSingleTupleGuarded(false)) return false;
    return true;
}
//---------------------------------------------------------------------------
double MultiWayJoin::estimateCardinality(OptimizerOptions& context)
// The inputs are estimated, then the fixed cardinality is stored
{
    if (getCardinality() >= 0) return getCardinality();
    for (auto& input : inputs) input.op->estimateCardinalityGuarded(context);
    setCardinality(fixedCardinality);
    return fixedCardinality;
}
//---------------------------------------------------------------------------
void MultiWayJoin::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// The phases other than OrderJoins reach the inputs; ChoosePhysicalForms then drops duplicate inputs; OrderJoins does nothing
{
    if (phase == OptimizerPhase::OrderJoins) return;
    for (auto& input : inputs) optimizeGuarded(context, phase, input.op);
    if (phase == OptimizerPhase::ChoosePhysicalForms) removeDuplicateInputs();
}
//---------------------------------------------------------------------------
void MultiWayJoin::removeDuplicateInputs()
// An input whose tree equals a kept earlier one under a mapping and whose
// keys match under it is dropped: its output is served by the kept input,
// and the IUs of its tree live on as aliases of the kept tree's IUs
{
    // Find duplicates among the kept inputs of equal tree hash
    auto count = static_cast<uint32_t>(inputs.size());
    ChainedHashIndex<uint32_t> kept;
    std::vector<uint32_t> targets(count), newPositions(count, 0);
    std::vector<IUMapping> mappings(count);
    uint32_t keptCount = 0;
    for (uint32_t index = 0; index < count; ++index) {
        uint64_t hash = hashCached(inputs[index].op.get(), nullptr);
        bool found = false;
        for (auto entry = kept.find(hash); entry && !found; entry.next()) {
            uint32_t candidate = entry.value();
            std::optional<IUMapping> mapping = compareOperatorTrees(inputs[candidate].op.get(), inputs[index].op.get());
            if (!mapping || !joinKeysMatch(inputs[candidate].joinKeys, inputs[index].joinKeys, *mapping)) continue;
            targets[index] = candidate;
            mappings[index] = std::move(*mapping);
            found = true;
        }
        if (found) continue;
        kept.insert(hash, index);
        targets[index] = index;
        newPositions[index] = keptCount++;
    }
    if (keptCount == count) return;

    // Redirect the outputs; a duplicate's IUs become aliases of the kept tree's
    std::vector<Input> newInputs;
    newInputs.reserve(keptCount);
    std::vector<Operator*> stack;
    std::vector<std::unique_ptr<IU>*> slots;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t target = targets[index];
        outputs[index].input = newPositions[target];
        if (target == index) {
            newInputs.push_back(std::move(inputs[index]));
            continue;
        }
        // Pre-order, the inputs of each operator from the last to the first; nothing below a temp scan
        stack.assign(1, inputs[index].op.get());
        while (!stack.empty()) {
            Operator* op = stack.back();
            stack.pop_back();
            slots.clear();
            op->collectProducedIUs(slots, false);
            for (auto* slot : slots) {
                std::unique_ptr<IU> iu = detachIU(*slot);
                IU* original = mappings[index].getPairs().at(iu.get());
                outputs[index].aliases.emplace_back(original, std::move(iu));
                outputs[index].aliases.back().setOwner(this);
            }
            if (op->getKind() == OperatorKind::TempScan) continue;
            for (unsigned input = 0; Operator* child = op->getInput(input); ++input) stack.push_back(child);
        }
    }
    inputs = std::move(newInputs);
    linkInputs();
}
//---------------------------------------------------------------------------
void MultiWayJoin::rewriteIUs(IUEquivalence& /*equivalence*/, OperatorPtr& /*self*/, std::vector<Operator*>& /*pinned*/)
// Unnesting must not reach a multi-way join
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(multiWayJoinSource, "multi-way join does not support unnesting"));
}
//---------------------------------------------------------------------------
OperatorKind MultiWayJoin::getKind() const
// Multi-way join
{
    return OperatorKind::MultiWayJoin;
}
//---------------------------------------------------------------------------
OperatorPtr* MultiWayJoin::getInputSlot(unsigned index)
// The physical inputs in order
{
    return (index < inputs.size()) ? &inputs[index].op : nullptr;
}
//---------------------------------------------------------------------------
int MultiWayJoin::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The alias IUs, outputs in order; the inputs' IUs pass through
{
    for (auto& output : outputs) collectOutputMappingIUs(output.aliases, ius, onlyUsed);
    return 1;
}
//---------------------------------------------------------------------------
void MultiWayJoin::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The key parts: inputs, keys and parts in order; residuals are not listed
{
    for (auto& input : inputs)
        for (auto& key : input.joinKeys)
            for (auto& part : key.key) expressions.push_back(&part.expression);
}
//---------------------------------------------------------------------------
void MultiWayJoin::propagateBarrier()
// The inputs are not guarded
{
}
//---------------------------------------------------------------------------
uint32_t MultiWayJoin::modificationLevel()
// The largest level among the inputs
{
    uint32_t level = 0;
    for (auto& input : inputs) level = std::max(level, input.op->modificationLevel());
    return level;
}
//---------------------------------------------------------------------------
void MultiWayJoin::deserialize(PlanReader& reader, const JSONValue& object)
// Runs the field list
{
    PlanSerializer serializer(reader, object);
    visitFields(serializer);
}
//---------------------------------------------------------------------------
void MultiWayJoin::serialize(PlanWriter& writer)
// The header and the field list
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
