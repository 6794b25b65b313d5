#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The IU a logical input exposes for an IU of its physical input; a missing
/// one is a broken invariant and raises the map's out-of-range error
IU* exposedIU(const IUMapping& translation, IU* iu)
// The map's checked lookup
{
    return translation.getPairs().at(iu);
}
//---------------------------------------------------------------------------
/// The key of the join: the key of one logical input that, under the
/// dependencies, determines the keys of all others; none when an input has
/// no key or two keys do not determine each other
void deriveJoinKey(FunctionalDependencies& result, const std::vector<FunctionalDependencies>& translated)
// The candidate moves to a later key that determines it
{
    if (translated.empty() || !translated[0].hasKey) return;
    IUSet candidate = translated[0].key;
    for (size_t index = 1; index < translated.size(); ++index) {
        auto& other = translated[index];
        if (!other.hasKey) return;
        IUSet closed = other.key;
        result.closure(closed);
        if (candidate.isSubsetOf(closed)) {
            candidate = other.key;
            continue;
        }
        closed = candidate;
        result.closure(closed);
        if (!other.key.isSubsetOf(closed)) return;
    }
    result.setKey(std::move(candidate));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const FunctionalDependencies* MultiWayJoin::getFunctionalDependencies()
// The logical inputs' dependencies under the IUs they expose, the
// dependencies the key equalities imply, and a key when one input's key
// determines all others; cached
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;

    // Every logical input's dependencies, translated to the IUs it exposes
    FunctionalDependencies result;
    std::vector<IUMapping> translations(outputs.size());
    std::vector<FunctionalDependencies> translated;
    translated.reserve(outputs.size());
    for (size_t index = 0; index < outputs.size(); ++index) {
        auto& output = outputs[index];
        Operator* tree = inputs[output.input].op.get();
        const FunctionalDependencies* own = tree->getFunctionalDependenciesGuarded();
        IUMapping& translation = translations[index];
        if (!output.aliases.empty()) {
            for (auto& alias : output.aliases) translation.add(alias.getOriginal(), alias.iu.get());
        } else {
            for (IU* iu : computeAvailableIUs(tree)) translation.add(iu, iu);
        }
        translated.push_back(own ? FunctionalDependencies(*own, translation) : FunctionalDependencies());
        result = FunctionalDependencies(result, translated.back());
    }

    // The equalities of every class part, between the members' exposed IUs
    std::vector<uint32_t> keyIndex(outputs.size(), 0);
    std::vector<std::pair<uint32_t, Expression*>> members;
    for (auto& equivalenceClass : equivalenceClasses) {
        if (equivalenceClass.empty()) continue;
        auto keyOf = [&](uint32_t member) -> const JoinKey& { return inputs[outputs[member].input].joinKeys[keyIndex[member]]; };
        size_t partCount = keyOf(equivalenceClass[0]).key.size();
        for (size_t part = 0; part < partCount; ++part) {
            members.clear();
            for (uint32_t member : equivalenceClass) {
                bool present = false;
                for (auto& entry : members) present |= entry.first == member;
                if (!present) members.emplace_back(member, keyOf(member).key[part].expression.get());
            }
            // A member is fixed by the others only when its distinct values stay distinct in the compare type
            TypeWord compareType = keyOf(equivalenceClass[0]).key[part].compareType;
            for (auto& [x, xExpression] : members) {
                if (xExpression->getKind() != ExpressionKind::IURef) continue;
                IU* xIU = exposedIU(translations[x], static_cast<IURefExpression*>(xExpression)->getIU());
                bool xFixed = keyTypeKeepsValuesApart(xExpression->getType(), compareType);
                for (auto& [y, yExpression] : members) {
                    if (y == x) continue;
                    if (yExpression->getKind() == ExpressionKind::IURef) {
                        IU* yIU = exposedIU(translations[y], static_cast<IURefExpression*>(yExpression)->getIU());
                        if (keyTypeKeepsValuesApart(yExpression->getType(), compareType)) result.addDependency(xIU, yIU);
                        if (xFixed) result.addDependency(yIU, xIU);
                    } else if (xFixed) {
                        IUSet determinant;
                        for (IU* iu : yExpression->getIUs()) determinant.insert(exposedIU(translations[y], iu));
                        result.addDependency(determinant, xIU);
                    }
                }
            }
        }
        for (uint32_t member : equivalenceClass) ++keyIndex[member];
    }

    deriveJoinKey(result, translated);
    cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>(std::move(result)));
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
