#include "cts/algebra/joins/MagicSideSharing.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The IU an operand refers to, null for another expression
IU* referencedIU(const Expression* operand)
{
    return (operand && operand->getKind() == ExpressionKind::IURef) ? static_cast<const IURefExpression*>(operand)->getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// Is the IU produced in the subtree of op?
bool producedIn(Operator* op, IU* iu)
{
    return iu && iu->producer && op->lowestCommonAncestor(iu->producer) == op;
}
//---------------------------------------------------------------------------
/// One equi-key: two IUs compared for identity
struct KeyPair {
    /// The IUs, in the order of the inputs
    IU* left;
    IU* right;
    /// Does the comparison match NULL with NULL?
    bool matchesNulls;
};
//---------------------------------------------------------------------------
/// Can the equality of two IUs stand for their identity?
bool comparesIdentity(const IU* left, const IU* right, const Collation& collation)
// As a comparison's equalMeansIdentical
{
    return collation == Collation{} && (left->type | typeword::nullableBit) == (right->type | typeword::nullableBit) && typeword::id(left->type) != static_cast<uint8_t>(SqlTypeId::Double);
}
//---------------------------------------------------------------------------
/// The equi-keys of a join without magic input and marker whose condition
/// compares IUs for identity and nothing else; empty when the join is not
/// of that form
std::vector<KeyPair> plainKeyPairs(Join& join)
{
    if (join.getMagic() || join.getMarker()) return {};
    JoinKeys keys;
    join.splitCondition(keys, false);
    if (!keys.residuals.empty()) return {};
    std::vector<KeyPair> result;
    for (auto& key : keys.keys) {
        IU* left = referencedIU(key.left);
        IU* right = referencedIU(key.right);
        if (!left || !right || !key.source || !key.source->equalMeansIdentical() || !comparesIdentity(left, right, key.collation)) return {};
        ComparisonMode mode = key.source->getMode();
        if (mode != ComparisonMode::Equal && mode != ComparisonMode::Is) return {};
        result.push_back({left, right, mode == ComparisonMode::Is});
    }
    return result;
}
//---------------------------------------------------------------------------
/// The key pairs (magic scan column first) of the operator that joins the
/// magic scan with the repeated table, and that table; empty when the
/// operator is not of a form that yields exactly the scan's partners
/// grouped or joined: an equi-join (outer only where the scan's side is
/// preserved, since every scan row has a partner) or a group join with the
/// scan on the left that counts no right rows
std::vector<KeyPair> scanKeyPairs(Operator* op, TempScan* scan, Operator*& table)
{
    std::vector<KeyPair> result;
    if (op->getKind() == OperatorKind::Join) {
        auto& join = static_cast<Join&>(*op);
        bool scanLeft = join.getInput(0) == scan;
        JoinType type = join.getType();
        if (type != JoinType::Inner && type != (scanLeft ? JoinType::LeftOuter : JoinType::RightOuter)) return {};
        table = join.getInput(scanLeft ? 1 : 0);
        for (const KeyPair& pair : plainKeyPairs(join)) result.push_back(scanLeft ? pair : KeyPair{pair.right, pair.left, pair.matchesNulls});
        return result;
    }
    if (op->getKind() != OperatorKind::GroupJoin) return {};
    auto& groupJoin = static_cast<GroupJoin&>(*op);
    if (groupJoin.getInput(0) != scan || groupJoin.countStar) return {};
    for (auto& aggregate : groupJoin.aggregatesRight)
        if (aggregate.op == AggregateFunction::CountStar) return {};
    table = groupJoin.getInput(1);
    for (size_t index = 0; index < groupJoin.keyLeft.size(); ++index) {
        IU* left = referencedIU(groupJoin.valuesLeft[groupJoin.keyLeft[index].arg].get());
        IU* right = referencedIU(groupJoin.valuesRight[groupJoin.keyRight[index].arg].get());
        if (!left || !right || !comparesIdentity(left, right, groupJoin.keyLeft[index].collate)) return {};
        // The comparison the expansion into a join makes
        bool nullable = typeword::isNullable(left->type) || typeword::isNullable(right->type);
        result.push_back({left, right, !nullable || typeword::isNullable(groupJoin.compareTypes[index])});
    }
    return result;
}
//---------------------------------------------------------------------------
/// The mapping of the repeating operator's IUs onto the left input's when the
/// join with the magic input is the pattern (see the header), else nothing.
/// The repeating operator is the parent of the magic input's only scan.
std::optional<IUMapping> matchMagicSide(Join& join, Operator*& repeating)
// Checks every precondition; changes nothing
{
    auto* magic = static_cast<GroupBy*>(join.getMagic());
    if (magic->getKind() != OperatorKind::GroupBy || !magic->aggregates.empty() || !magic->groupingSets.empty() || magic->keys.empty()) return std::nullopt;
    if (join.getInput(0)->getKind() != OperatorKind::Join) return std::nullopt;
    auto& outer = static_cast<Join&>(*join.getInput(0));
    if (outer.getType() != JoinType::Inner) return std::nullopt;

    // The magic input's only scan, below a join in the right input
    TempScan* scan = TempScan::firstTempScanOf(magic);
    if (!scan || scan->nextTempScan() || scan->getPipelineBreaker() || scan->getOutput().empty()) return std::nullopt;
    Operator* scanParent = scan->getParent();
    if (!scanParent || !producedIn(join.getInput(1), scan->getOutput().front().iu.get())) return std::nullopt;

    // The magic key behind each scan column: an IU of the left input
    tsl::hopscotch_map<IU*, IU*> keyOfColumn;
    for (auto& column : scan->getOutput()) {
        IU* grouped = column.getOriginal();
        IU* key = nullptr;
        for (auto& groupKey : magic->keys)
            if (groupKey.iu.get() == grouped && groupKey.collate == Collation{}) key = referencedIU(magic->values[groupKey.arg].get());
        if (!key) return std::nullopt;
        keyOfColumn[column.iu.get()] = key;
    }
    if (keyOfColumn.size() != magic->keys.size()) return std::nullopt;

    Operator* innerTable = nullptr;
    std::vector<KeyPair> innerKeys = scanKeyPairs(scanParent, scan, innerTable);
    std::vector<KeyPair> outerKeys = plainKeyPairs(outer);
    if (innerKeys.empty() || innerKeys.size() != outerKeys.size() || innerKeys.size() != keyOfColumn.size()) return std::nullopt;

    for (unsigned tableSide : {0u, 1u}) {
        Operator* outerTable = outer.getInput(tableSide);
        Operator* unique = outer.getInput(1 - tableSide);
        std::optional<IUMapping> mapping = compareOperatorTrees(outerTable, innerTable);
        if (!mapping) continue;

        // Every inner key equates a magic column with an image of an outer key
        IUSet uniqueKeys;
        bool matched = true;
        for (const KeyPair& innerKey : innerKeys) {
            auto key = keyOfColumn.find(innerKey.left);
            if (key == keyOfColumn.end() || !producedIn(unique, key->second) || !producedIn(innerTable, innerKey.right)) {
                matched = false;
                break;
            }
            IU* image = mapping->map(innerKey.right);
            bool found = false;
            for (const KeyPair& outerKey : outerKeys) {
                IU* uniqueIU = tableSide == 0 ? outerKey.right : outerKey.left;
                IU* outerTableIU = tableSide == 0 ? outerKey.left : outerKey.right;
                // NULL keys of the left input must meet NULL in the right one
                // too, and a unique key may repeat NULL where NULL meets NULL
                bool nullsAgree = !outerKey.matchesNulls || (innerKey.matchesNulls && !typeword::isNullable(uniqueIU->type));
                if (uniqueIU == key->second && outerTableIU == image && nullsAgree) found = true;
            }
            if (!found) {
                matched = false;
                break;
            }
            uniqueKeys.insert(key->second);
            mapping->set(innerKey.left, key->second);
        }
        if (!matched || uniqueKeys.size() != innerKeys.size()) continue;
        const FunctionalDependencies* dependencies = unique->getFunctionalDependenciesGuarded();
        if (!dependencies || !dependencies->isKey(uniqueKeys)) continue;
        repeating = scanParent;
        return mapping;
    }
    return std::nullopt;
}
//---------------------------------------------------------------------------
/// The joins with a magic input in the tree, parents before their inputs
void collectMagicJoins(Operator* op, std::vector<Join*>& joins)
{
    if (op->getKind() == OperatorKind::Join && static_cast<Join*>(op)->getMagic()) joins.push_back(static_cast<Join*>(op));
    for (unsigned index = 0;; ++index) {
        OperatorPtr* input = op->getInputSlot(index);
        if (!input) break;
        if (*input) callStackGuarded([&] { collectMagicJoins(input->get(), joins); });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void shareMagicSides(OptimizerOptions& context, OperatorPtr& root)
// Inner joins first: a rewrite below never touches a join above. A group
// join becomes a grouping over a join, which then reads the left input.
{
    std::vector<Join*> joins;
    collectMagicJoins(root.get(), joins);
    for (auto join = joins.rbegin(); join != joins.rend(); ++join) {
        Operator* repeating = nullptr;
        std::optional<IUMapping> mapping = matchMagicSide(**join, repeating);
        if (!mapping) continue;
        OperatorPtr* slot = repeating->getParent()->findInputSlot(repeating);
        if (repeating->getKind() == OperatorKind::GroupJoin) {
            Join* expanded = static_cast<GroupJoin*>(repeating)->expandIntoJoin(context, *slot);
            slot = expanded->getParent()->findInputSlot(expanded);
        }
        replaceByEqualSubtree(*slot, (*join)->getInput(0), *mapping);
        (*join)->getMagicSlot().reset();
        (*join)->invalidateEstimates();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
