#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "infra/util/HashBytes.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t OperatorHashMap::find(const Operator* op) const
// The recorded hash
{
    auto iter = hashes.find(op);
    return (iter != hashes.end()) ? iter->second : 0;
}
//---------------------------------------------------------------------------
IUMapping::IUMapping()
// Constructor
{
    pairs.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
IUMapping::IUMapping(IUMapping&& other) noexcept
    : pairs(std::move(other.pairs))
// Move constructor
{
}
//---------------------------------------------------------------------------
IUMapping& IUMapping::operator=(IUMapping&& other) noexcept
// Move assignment
{
    pairs = std::move(other.pairs);
    return *this;
}
//---------------------------------------------------------------------------
IUMapping::~IUMapping()
// Destructor
{
}
//---------------------------------------------------------------------------
IU* IUMapping::map(IU* iu)
// The image, or the IU itself
{
    auto iter = pairs.find(iu);
    return (iter != pairs.end()) ? iter->second : iu;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> IUMapping::replace(const IURefExpression& ref)
// A reference to the image
{
    return std::make_unique<IURefExpression>(map(ref.getIU()));
}
//---------------------------------------------------------------------------
IU* IUMapping::find(IU* from) const
// The image, null when none
{
    auto iter = pairs.find(from);
    return (iter != pairs.end()) ? iter->second : nullptr;
}
//---------------------------------------------------------------------------
bool IUMapping::merge(const IUMapping& other)
// Add the other's pairs; a different image for one IU is a conflict
{
    for (auto& [from, to] : other.pairs) {
        auto [iter, inserted] = pairs.try_emplace(from, to);
        if (!inserted && iter->second != to) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
TreeComparisonState::TreeComparisonState()
// Constructor
{
    matchedOperators.max_load_factor(0.9f);
    referencedOperators.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
bool TreeComparisonState::pairReferences(const Operator* mine, const Operator* theirs)
// Record the pair, or check it against the recorded one
{
    auto [iter, inserted] = referencedOperators.try_emplace(mine, theirs);
    return inserted || iter->second == theirs;
}
//---------------------------------------------------------------------------
uint64_t Operator::hash(OperatorHashMap* records) const
// The kind and the inputs' hashes
{
    std::vector<uint64_t> words{static_cast<uint64_t>(getKind())};
    auto* self = const_cast<Operator*>(this);
    for (unsigned index = 0; Operator* input = self->getInput(index); ++index) words.push_back(hashCached(input, records));
    return hashBytes(words.data(), words.size() * sizeof(uint64_t), 0);
}
//---------------------------------------------------------------------------
uint64_t Operator::hashCached(const Operator* op, OperatorHashMap* records)
// Hash through the stack guard and record the result unless recorded before.
// A recorded hash is taken as it is: temp scans make the plan a DAG, and
// hashing an operator once per path to it would take exponential time
{
    if (records)
        if (auto found = records->hashes.find(op); found != records->hashes.end()) return found->second;
    uint64_t result = callStackGuarded([&] { return op->hash(records); });
    if (records) records->hashes.try_emplace(op, result);
    return result;
}
//---------------------------------------------------------------------------
void Operator::equalsGuarded(std::optional<IUMapping>& result, const Operator* a, const Operator* b, TreeComparisonState& state)
// Guarded virtual call
{
    callStackGuarded([&] { a->equals(result, *b, state); });
}
//---------------------------------------------------------------------------
void Operator::finishEquals(std::optional<IUMapping>& result, TreeComparisonState& state, const Operator* self, const Operator* other, std::optional<IUMapping>&& mapping)
// Pair the two operators consistently and hand the mapping on
{
    auto [iter, inserted] = state.matchedOperators.try_emplace(self, other);
    if (!inserted && iter->second != other) {
        result.reset();
        return;
    }
    if (&result != &mapping) result = std::move(mapping);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Pairs of trees whose comparison is under way on the current call chain
using ComparisonChain = std::vector<std::pair<const Operator*, const Operator*>>;
//---------------------------------------------------------------------------
std::optional<IUMapping> compareTreesOnChain(const Operator* a, const Operator* b, ComparisonChain& chain)
// Compare the trees, then the trees of the operators referenced from outside them.
// References can lead back to a pair already under comparison (a temp scan whose
// temp reads an iteration increment, inside that iteration): such a pair is taken
// as equal here, its own comparison further up the chain decides
{
    TreeComparisonState state;
    std::optional<IUMapping> result;
    Operator::equalsGuarded(result, a, b, state);
    if (!result) return result;
    chain.emplace_back(a, b);
    for (auto& [mine, theirs] : state.referencedOperators) {
        auto matched = state.matchedOperators.find(mine);
        if (matched != state.matchedOperators.end()) {
            if (matched->second == theirs) continue;
            result.reset();
            break;
        }
        std::pair<const Operator*, const Operator*> pair(mine, theirs);
        if (std::find(chain.begin(), chain.end(), pair) != chain.end()) continue;
        std::optional<IUMapping> referenced = callStackGuarded([&] { return compareTreesOnChain(mine, theirs, chain); });
        if (!referenced || !result->merge(*referenced)) {
            result.reset();
            break;
        }
    }
    chain.pop_back();
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::optional<IUMapping> compareOperatorTrees(const Operator* a, const Operator* b)
// Compare with an empty chain
{
    ComparisonChain chain;
    return compareTreesOnChain(a, b, chain);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
