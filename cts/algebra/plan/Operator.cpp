#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The plan names of the operator kinds, by kind
constexpr const char* operatorKindNames[operatorKindCount] = {"analyzeplan", "arrayunnest", "assertsingle", "csvscan", "csvwriter", "continuousviewscan", "delete", "earlyprobe", "fileoutput", "generateseries", "groupby", "groupjoin", "inlinetable", "insert", "iteration", "iterationincrementscan", "join", "jsonarrayelements", "kmeans", "map", "multiwayjoin", "tempscan", "regexsplit", "sample", "select", "setoperation", "sort", "streamscan", "systemtablescan", "tablescan", "temp", "testdatatable", "update", "window"};
//---------------------------------------------------------------------------
/// The nesting of producesSingleTupleGuarded calls on this thread
thread_local uint32_t operatorSingleTupleDepth = 0;
/// The answers of the outermost call so far, by operator address and flag
thread_local tsl::hopscotch_map<uintptr_t, bool> operatorSingleTupleAnswers;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* operatorKindName(unsigned kind)
// The name of a kind, null past the last one
{
    return (kind < operatorKindCount) ? operatorKindNames[kind] : nullptr;
}
//---------------------------------------------------------------------------
void OperatorPtr::destroy(Operator* op)
// Cut the operator from its parent, then delete it
{
    if (!op) return;
    if (op->parent) op->cutLink();
    delete op;
}
//---------------------------------------------------------------------------
OperatorPtr& OperatorPtr::operator=(OperatorPtr&& other) noexcept
// Take the other's operator first, then destroy the previous one, so that a slot may take an operator from below its own
{
    if (this != &other) {
        Operator* previous = op;
        op = other.op;
        other.op = nullptr;
        destroy(previous);
    }
    return *this;
}
//---------------------------------------------------------------------------
void OperatorPtr::link(Operator* parent, Operator* released)
// Take a released operator and link it below parent
{
    op = released;
    if (!released) return;
    released->parent = parent;
    if (parent) {
        released->linkForest(parent);
        parent->propagateAfterLink();
    }
}
//---------------------------------------------------------------------------
void OperatorPtr::reset()
// Destroy the operator and clear the slot
{
    Operator* previous = op;
    op = nullptr;
    destroy(previous);
}
//---------------------------------------------------------------------------
Operator* OperatorPtr::release()
// Detach the operator from its parent and hand it out
{
    Operator* result = op;
    op = nullptr;
    if (result && result->parent) {
        result->cutLink();
        result->parent = nullptr;
    }
    return result;
}
//---------------------------------------------------------------------------
void OperatorPtr::assign(Operator* parent, Operator* released)
// Destroy the held operator, then link the new one
{
    reset();
    link(parent, released);
}
//---------------------------------------------------------------------------
void OperatorPtr::setParent(Operator* parent)
// Move the operator below another parent
{
    if (!op || op->parent == parent) return;
    if (op->parent) op->cutLink();
    if (parent) {
        op->linkForest(parent);
        parent->propagateAfterLink();
    }
    op->parent = parent;
}
//---------------------------------------------------------------------------
void OperatorRef::unlink()
// Remove the record from its target's list
{
    if (!target) return;
    if (previous)
        previous->next = next;
    else
        target->references = next;
    if (next) next->previous = previous;
    previous = nullptr;
    next = nullptr;
    target = nullptr;
}
//---------------------------------------------------------------------------
void OperatorRef::takePlaceOf(OperatorRef& other) noexcept
// Splice this record into the list where other stands
{
    previous = other.previous;
    next = other.next;
    target = other.target;
    if (target) {
        if (previous)
            previous->next = this;
        else
            target->references = this;
        if (next) next->previous = this;
    }
    other.previous = nullptr;
    other.next = nullptr;
    other.target = nullptr;
}
//---------------------------------------------------------------------------
OperatorRef& OperatorRef::operator=(OperatorRef&& other) noexcept
// Leave the own list, then take the other's place
{
    if (this != &other) {
        unlink();
        owner = other.owner;
        takePlaceOf(other);
    }
    return *this;
}
//---------------------------------------------------------------------------
void OperatorRef::set(Operator* newTarget)
// Link the record at the head of the new target's list
{
    unlink();
    if (!newTarget) return;
    next = newTarget->references;
    if (next) next->previous = this;
    newTarget->references = this;
    target = newTarget;
}
//---------------------------------------------------------------------------
void OperatorRef::reset()
// Unlink and clear
{
    unlink();
}
//---------------------------------------------------------------------------
Operator::Operator()
// Constructor
{
}
//---------------------------------------------------------------------------
Operator::~Operator()
// Destructor; references to this operator lose their target, the correlation record forgets it
{
    if (correlationRecord) correlationRecord->forget(this);
    for (OperatorRef* ref = references; ref;) {
        OperatorRef* next = ref->next;
        ref->previous = nullptr;
        ref->next = nullptr;
        ref->target = nullptr;
        ref = next;
    }
}
//---------------------------------------------------------------------------
OperatorShape Operator::getShape() const
// N-ary unless a kind says otherwise
{
    return OperatorShape::Nary;
}
//---------------------------------------------------------------------------
void Operator::propagateOuterJoin()
// Kinds that NULL-extend inputs override this
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage("cts/algebra/plan/Operator.cpp", "operator marked as outer-join, but does not implement propagation"));
}
//---------------------------------------------------------------------------
double Operator::baseCardinality()
// The stored cardinality
{
    return cardinality;
}
//---------------------------------------------------------------------------
double Operator::outputCardinality()
// The base cardinality
{
    return baseCardinality();
}
//---------------------------------------------------------------------------
uint32_t Operator::modificationLevel()
// Changes no data
{
    return 0;
}
//---------------------------------------------------------------------------
void Operator::collectNarrowableIUs(std::vector<IU*>& /*narrowable*/)
// No computed IUs
{
}
//---------------------------------------------------------------------------
Operator* Operator::getInput(unsigned index)
// The operator in input slot index
{
    OperatorPtr* slot = getInputSlot(index);
    return slot ? slot->get() : nullptr;
}
//---------------------------------------------------------------------------
void Operator::updateAggregates()
// Own values first, then the deeper child's aggregate, then the shallower
// child's; the shallowest barrier wins, so the deeper child's gives way to
// this node's own
{
    double minimum = cardinality;
    Operator* pathBarrierFound = (deeper && deeper->pathBarrier) ? deeper->pathBarrier : nullptr;
    if (barrier) pathBarrierFound = barrier;
    bool nullSuppliedFound = nullSupplied;
    for (Operator* child : {deeper, shallower}) {
        if (!child) continue;
        if (child->pathMinCardinality < minimum) minimum = child->pathMinCardinality;
        nullSuppliedFound = nullSuppliedFound || child->pathNullSupplied;
    }
    if (shallower && shallower->pathBarrier) pathBarrierFound = shallower->pathBarrier;
    pathMinCardinality = minimum;
    pathBarrier = pathBarrierFound;
    pathNullSupplied = nullSuppliedFound;
}
//---------------------------------------------------------------------------
void Operator::rotate()
// Rotate above the auxiliary parent, keeping the in-order sequence
{
    Operator* above = linkUp;
    Operator* grandparent = above->linkUp;
    bool aboveWasRoot = above->isAuxiliaryRoot();
    if (above->deeper == this) {
        above->deeper = shallower;
        if (shallower) shallower->linkUp = above;
        shallower = above;
    } else {
        above->shallower = deeper;
        if (deeper) deeper->linkUp = above;
        deeper = above;
    }
    above->linkUp = this;
    linkUp = grandparent;
    if (!aboveWasRoot) {
        if (grandparent->deeper == above)
            grandparent->deeper = this;
        else
            grandparent->shallower = this;
    }
    above->updateAggregates();
    updateAggregates();
}
//---------------------------------------------------------------------------
void Operator::splay()
// Bottom-up splaying with zig-zig and zig-zag steps
{
    while (!isAuxiliaryRoot()) {
        Operator* above = linkUp;
        if (!above->isAuxiliaryRoot()) {
            Operator* grandparent = above->linkUp;
            bool sameSide = (grandparent->deeper == above) == (above->deeper == this);
            (sameSide ? above : this)->rotate();
        }
        rotate();
    }
}
//---------------------------------------------------------------------------
Operator* Operator::accessPath()
// Make the root-to-this path preferred; this becomes the auxiliary root without deeper child
{
    Operator* last = nullptr;
    for (Operator* current = this; current; current = current->linkUp) {
        current->splay();
        current->deeper = last;
        current->updateAggregates();
        last = current;
    }
    splay();
    return last;
}
//---------------------------------------------------------------------------
bool Operator::isLinked()
// After an access the shallower side holds the ancestors
{
    accessPath();
    return shallower;
}
//---------------------------------------------------------------------------
void Operator::linkForest(Operator* newParent)
// This operator is the root of its link-cut tree: hang it below the parent
{
    accessPath();
    linkUp = newParent;
}
//---------------------------------------------------------------------------
void Operator::propagateAfterLink()
// Restore the marks an input lost when it was cut
{
    if (outerJoinFlag) propagateOuterJoin();
    if (barrierFlag) propagateBarrier();
}
//---------------------------------------------------------------------------
template <typename Change>
void Operator::changeOwnValues(Change&& change)
// Access first, so that only this node's aggregate needs refreshing
{
    accessPath();
    change();
    updateAggregates();
}
//---------------------------------------------------------------------------
void Operator::setCardinality(double value)
// Store and refresh the aggregates
{
    changeOwnValues([&] { cardinality = value; });
}
//---------------------------------------------------------------------------
void Operator::setNullSupplied()
// Mark and refresh the aggregates
{
    changeOwnValues([&] { nullSupplied = true; });
}
//---------------------------------------------------------------------------
void Operator::setBarrier(Operator* barrierOperator)
// Record and refresh the aggregates
{
    changeOwnValues([&] { barrier = barrierOperator; });
}
//---------------------------------------------------------------------------
void Operator::markOuterJoin()
// Set the flag and mark the inputs
{
    outerJoinFlag = true;
    propagateOuterJoin();
}
//---------------------------------------------------------------------------
void Operator::markBarrier()
// Set the flag and mark the inputs
{
    barrierFlag = true;
    propagateBarrier();
}
//---------------------------------------------------------------------------
void Operator::clearOuterJoin()
// Clear the flag and the inputs' null-supplied marks
{
    outerJoinFlag = false;
    for (unsigned index = 0; Operator* input = getInput(index); ++index) input->changeOwnValues([&] { input->nullSupplied = false; });
}
//---------------------------------------------------------------------------
void Operator::clearBarrier()
// Clear the flag and the inputs' barriers
{
    barrierFlag = false;
    for (unsigned index = 0; Operator* input = getInput(index); ++index) input->changeOwnValues([&] { input->barrier = nullptr; });
}
//---------------------------------------------------------------------------
void Operator::cacheFunctionalDependencies(std::unique_ptr<FunctionalDependencies> dependencies)
// Take ownership of the computed dependencies
{
    functionalDependencies = std::move(dependencies);
}
//---------------------------------------------------------------------------
Operator* Operator::findRoot()
// The shallowest node of the accessed path
{
    accessPath();
    Operator* root = this;
    while (root->shallower) root = root->shallower;
    root->splay();
    return root;
}
//---------------------------------------------------------------------------
Operator* Operator::lowestCommonAncestor(Operator* other)
// Where other's access joins this operator's path
{
    accessPath();
    return other->accessPath();
}
//---------------------------------------------------------------------------
Operator* Operator::childTowards(Operator* descendant)
// The shallowest node below this one on the path to descendant
{
    if (descendant->parent == this) return descendant;
    descendant->accessPath();
    splay();
    Operator* child = deeper;
    while (child->shallower) child = child->shallower;
    child->splay();
    return child;
}
//---------------------------------------------------------------------------
void Operator::cutLink()
// Detach the ancestors' part of the path; the own marks describe the link and go with it
{
    accessPath();
    if (shallower) {
        shallower->linkUp = nullptr;
        shallower = nullptr;
    }
    barrier = nullptr;
    nullSupplied = false;
    updateAggregates();
}
//---------------------------------------------------------------------------
void Operator::linkToParent(Operator* newParent)
// Link again and restore the marks
{
    linkForest(newParent);
    newParent->propagateAfterLink();
}
//---------------------------------------------------------------------------
template <typename Query>
auto Operator::withPathFrom(Query&& query)
// Excludes this operator's own marks from the path
{
    Operator* linkedParent = (parent && isLinked()) ? parent : nullptr;
    if (linkedParent) cutLink();
    auto result = query();
    if (linkedParent) linkToParent(linkedParent);
    return result;
}
//---------------------------------------------------------------------------
double Operator::minCardinalityBetween(Operator* descendant)
// The path aggregate, with the descendant's value standing in for a missing own estimate
{
    return withPathFrom([&] {
        double own = cardinality;
        if (own < 0) setCardinality(descendant->cardinality);
        descendant->accessPath();
        double result = descendant->pathMinCardinality;
        if (own < 0) setCardinality(own);
        return result;
    });
}
//---------------------------------------------------------------------------
bool Operator::isNullSuppliedBetween(Operator* descendant)
// The path aggregate
{
    return withPathFrom([&] {
        descendant->accessPath();
        return descendant->pathNullSupplied;
    });
}
//---------------------------------------------------------------------------
Operator* Operator::findBarrierBetween(Operator* descendant)
// The path aggregate, without the barrier that guards this operator itself
{
    return withPathFrom([&] {
        Operator* own = barrier;
        if (own) setBarrier(nullptr);
        descendant->accessPath();
        Operator* result = descendant->pathBarrier;
        if (own) setBarrier(own);
        return result;
    });
}
//---------------------------------------------------------------------------
void Operator::invalidateEstimates()
// Walk up parents and referencing operators until estimates and dependencies are already gone
{
    // Both are computed top-down, so an operator without either has none above it
    auto hasDerivedState = [](const Operator* op) { return op->cardinality >= 0 || op->functionalDependencies; };
    if (!hasDerivedState(this)) return;
    SmallVector<Operator*, 64> worklist;
    worklist.push_back(this);
    while (!worklist.empty()) {
        Operator* current = worklist.back();
        worklist.pop_back();
        current->functionalDependencies.reset();
        current->setCardinality(-1.0);
        if (current->parent && hasDerivedState(current->parent)) worklist.push_back(current->parent);
        for (OperatorRef* ref = current->references; ref; ref = ref->next)
            if (ref->owner && hasDerivedState(ref->owner)) worklist.push_back(ref->owner);
    }
}
//---------------------------------------------------------------------------
void Operator::takeOverReferences(Operator* from)
// Move the records one by one to the head of this list
{
    if (from == this) return;
    while (OperatorRef* ref = from->references) ref->set(this);
}
//---------------------------------------------------------------------------
void Operator::takeOverCorrelatedUses(Operator* from)
// The record watches this operator from now on
{
    if (from->correlationRecord) from->correlationRecord->replaceUser(from, this);
}
//---------------------------------------------------------------------------
OperatorPtr* Operator::findInputSlot(Operator* input)
// The first slot holding input or empty
{
    for (unsigned index = 0;; ++index) {
        OperatorPtr* slot = getInputSlot(index);
        if (!slot || !*slot || slot->get() == input) return slot;
    }
}
//---------------------------------------------------------------------------
Operator* Operator::firstTempScan(Operator* root)
// The earliest registered reference held by a temp scan (the list has the latest first)
{
    Operator* result = nullptr;
    for (OperatorRef* ref = root ? root->references : nullptr; ref; ref = ref->next)
        if (ref->owner && ref->owner->getKind() == OperatorKind::TempScan) result = ref->owner;
    return result;
}
//---------------------------------------------------------------------------
void Operator::dump(OutputStream& out)
// The plan JSON of the subtree, then a line end
{
    PlanWriter writer(out);
    serialize(writer);
    out.newline();
}
//---------------------------------------------------------------------------
void Operator::dump()
// To standard error
{
    dump(OStreamOutputStream::standardError());
}
//---------------------------------------------------------------------------
bool Operator::producesSingleTupleGuarded(bool exactlyOne)
// Guarded virtual call. Temp scans make the plan a DAG: within one outermost
// call the answer of an operator that others reference is remembered, so a
// breaker read by several scans is asked once, not once per path to it
{
    struct Walk {
        Walk() {
            if (!operatorSingleTupleDepth++) operatorSingleTupleAnswers.clear();
        }
        ~Walk() { --operatorSingleTupleDepth; }
    } walk;
    if (!references) return callStackGuarded([&] { return producesSingleTuple(exactlyOne); });
    uintptr_t key = reinterpret_cast<uintptr_t>(this) | static_cast<uintptr_t>(exactlyOne);
    if (auto found = operatorSingleTupleAnswers.find(key); found != operatorSingleTupleAnswers.end()) return found->second;
    bool result = callStackGuarded([&] { return producesSingleTuple(exactlyOne); });
    operatorSingleTupleAnswers[key] = result;
    return result;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Operator::getFunctionalDependenciesGuarded()
// Guarded virtual call
{
    return callStackGuarded([&] { return getFunctionalDependencies(); });
}
//---------------------------------------------------------------------------
double Operator::estimateCardinalityGuarded(OptimizerOptions& context)
// Guarded virtual call; wide plans estimate long, so a cancel is seen here
{
    checkCurrentTransactionCanceled();
    return callStackGuarded([&] { return estimateCardinality(context); });
}
//---------------------------------------------------------------------------
void Operator::optimizeGuarded(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& slot)
// Guarded virtual call; wide plans optimise long, so a cancel is seen here
{
    checkCurrentTransactionCanceled();
    callStackGuarded([&] { slot->optimize(context, phase, slot); });
}
//---------------------------------------------------------------------------
void Operator::rewriteIUsGuarded(IUEquivalence& equivalence, OperatorPtr& slot, std::vector<Operator*>& pinned)
// Guarded virtual call
{
    callStackGuarded([&] { slot->rewriteIUs(equivalence, slot, pinned); });
}
//---------------------------------------------------------------------------
void replaceOperator(OperatorPtr& slot, OperatorPtr replacement)
// Put replacement in the place of the slot's operator
{
    if (slot.get() == replacement.get()) {
        replacement.op = nullptr;
        return;
    }
    Operator* old = slot.get();
    old->invalidateEstimates();
    replacement->takeOverReferences(old);
    Operator* parent = old->getParent();
    // The replacement may come from below the old operator: detach it before that one dies
    Operator* released = replacement.release();
    slot.assign(parent, released);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
