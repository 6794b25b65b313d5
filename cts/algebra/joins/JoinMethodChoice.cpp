#include "cts/algebra/joins/JoinMethodChoice.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/joins/RelationCollectors.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<double> indexNLJoinOverheadSetting("indexnljoinoverhead", "The assumed overhead of an Index Nested Loop Join. Set to 0 to force their use", 20.0);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The most build rows' worth of matching probe tuples an early probe allows
constexpr double earlyProbeMatchLimit = 0.9;
/// The same where the probe passes only below probe sides of hash joins,
/// sparing their lookups for the tuples it drops but costing one lookup more
/// for those it keeps
constexpr double probeSideMatchLimit = 0.5;
//---------------------------------------------------------------------------
/// May a hash join of the type drop probe tuples without partner early?
bool joinTypeAllowsEarlyProbe(JoinType type)
// Not when right rows without partner reach the output, nor for the right single join, which must see them all
{
    switch (type) {
        case JoinType::Inner:
        case JoinType::LeftOuter:
        case JoinType::LeftSemi:
        case JoinType::RightSemi:
        case JoinType::LeftAnti:
        case JoinType::LeftMark:
        case JoinType::LeftSingle:
        case JoinType::LeftSingleInner:
        case JoinType::RightSingleInner: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// Must every probe tuple reach the mark join? With a nullable marker (a
/// missing one counts as nullable) the last key pair decides between FALSE
/// and NULL unless it compares NULLs as equal: a NULL on either side, or a
/// probe tuple without partner seen by a NULL build key, makes the marker NULL
bool markNeedsUnmatchedProbes(Join& join, const JoinKeys& keys)
// The same pair the index lookups leave out, with either side nullable
{
    IU* marker = join.getMarker();
    if (join.getType() != JoinType::LeftMark || keys.keys.empty() || (marker && !typeword::isNullable(marker->type))) return false;
    auto& last = keys.keys.back();
    return !typeword::isNullable(last.keyType) && (typeword::isNullable(last.left->getType()) || typeword::isNullable(last.right->getType()));
}
//---------------------------------------------------------------------------
/// The IU a key operand refers to when it is a plain reference, else null
IU* plainKeyIU(const Expression* operand)
// By kind
{
    return (operand->getKind() == ExpressionKind::IURef) ? static_cast<const IURefExpression*>(operand)->getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// Should the join look the right input's rows up through an index of its table?
bool joinPrefersIndexLookups(OptimizerOptions& context, Join& join, const JoinKeys& keys)
// A left-driven type over a table scan with an index on the keys, and the
// lookups must cost less than the scan by the overhead factor
{
    if (!joinTypeAllowsIndexLookups(join.getType()) || join.getRight()->getKind() != OperatorKind::TableScan) return false;
    // The kind alone does not make an operator a scan with a table behind it
    auto* scan = dynamic_cast<Scan*>(join.getRight());
    if (!scan) return false;

    double scanRows = 0, rowsPerLookup = 0;
    if (!scan->findIndexLookup(context, indexLookupKeyPositions(join, keys), scanRows, rowsPerLookup)) return false;
    double leftRows = join.getLeft()->estimateCardinalityGuarded(context);
    return indexLookupsPayOff(scanRows, rowsPerLookup, leftRows, indexNLJoinOverheadSetting.get());
}
//---------------------------------------------------------------------------
/// Puts an early probe of the hash join's equi-keys as deep into its right
/// input as the probe IUs allow, when enough probe tuples find no partner
/// and the probe passes below a join's left input, or below a hash join's
/// right input when most probe tuples find none
void placeEarlyProbe(OptimizerOptions& context, Join& join, const JoinKeys& keys)
// Walks down from the right input while the probe IUs come from one input
// that no barrier guards; a shared subplan, a leaf, a group by or an index
// nested-loop join that needs them on its right ends the walk
{
    if (!context.earlyProbes || !joinTypeAllowsEarlyProbe(join.getType()) || markNeedsUnmatchedProbes(join, keys)) return;
    double leftRows = join.getLeft()->estimateCardinalityGuarded(context);
    double rightRows = join.getRight()->estimateCardinalityGuarded(context);
    double rightSemiFactor = join.computeKeySelectivity(context, false, leftRows, rightRows).rightSemiFactor;
    if (!earlyProbePaysOff(leftRows, rightSemiFactor)) return;
    bool probeSidePays = leftRows * rightSemiFactor <= probeSideMatchLimit;
    std::vector<IU*> probeIUs;
    IUSet probeSet;
    for (auto& key : keys.keys) {
        IU* iu = plainKeyIU(key.right);
        if (!iu) return;
        probeIUs.push_back(iu);
        probeSet.insert(iu);
    }

    OperatorPtr* slot = join.getInputSlot(1);
    bool passedJoin = false;
    while (true) {
        Operator* op = slot->get();
        if (Operator::firstTempScan(op)) break;
        OperatorPtr* next = nullptr;
        if (op->getKind() == OperatorKind::GroupBy) {
            // Through grouping keys that are plain columns in every grouping
            // set: the probe reads those columns below. A group of a set
            // without the key, or of a collated key, holds rows of other values
            auto& groupBy = static_cast<GroupBy&>(*op);
            std::vector<IU*> below;
            below.reserve(probeIUs.size());
            for (IU* iu : probeIUs) {
                const GroupByKey* key = groupBy.findPlainKey(iu);
                if (!key) break;
                below.push_back(plainKeyIU(groupBy.values[key->arg].get()));
            }
            if (below.size() != probeIUs.size() || !groupBy.getInput(0)) break;
            probeIUs = std::move(below);
            probeSet = IUSet(probeIUs.data(), probeIUs.size());
            passedJoin = true;
            next = groupBy.getInputSlot(0);
        } else if (op->getShape() == OperatorShape::Binary) {
            Operator* left = op->getInput(0);
            Operator* right = op->getInput(1);
            if (!left->getBarrier() && allIUsFromInput(probeSet, op, left)) {
                next = op->getInputSlot(0);
                passedJoin |= op->getKind() == OperatorKind::Join;
            } else if (op->getKind() == OperatorKind::Join && static_cast<Join*>(op)->getMethod() == JoinMethod::IndexNestedLoop) {
                break;
            } else if (!right->getBarrier() && allIUsFromInput(probeSet, op, right)) {
                next = op->getInputSlot(1);
                passedJoin |= probeSidePays && op->getKind() == OperatorKind::Join && static_cast<Join*>(op)->getMethod() == JoinMethod::Hash;
            }
        } else if (op->getShape() == OperatorShape::Unary) {
            if (!op->isBarrier() && allIUsFromInput(probeSet, op, op->getInput(0))) next = op->getInputSlot(0);
        }
        if (!next) break;
        slot = next;
    }
    if (!passedJoin) return;

    std::vector<ExpressionPtr> references;
    references.reserve(probeIUs.size());
    for (IU* iu : probeIUs) references.emplace_back(nullptr, std::make_unique<IURefExpression>(iu));
    Operator* parent = slot->get()->getParent();
    OperatorPtr probed(slot->release());
    parent->invalidateEstimates();
    slot->link(parent, new EarlyProbe(std::move(probed), &join, std::move(references)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool joinTypeAllowsIndexLookups(JoinType type)
// The left-driven types
{
    switch (type) {
        case JoinType::Inner:
        case JoinType::LeftOuter:
        case JoinType::LeftSemi:
        case JoinType::LeftAnti:
        case JoinType::LeftMark:
        case JoinType::LeftSingle:
        case JoinType::LeftSingleInner: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
IUKeyPositions indexLookupKeyPositions(Join& join, const JoinKeys& keys)
// A key converted into the column's type must keep its value: a probe value
// the conversion could change or reject would find a wrong row or fail
// where the comparison finds no partner
{
    // A mark join with a nullable marker (a missing one counts as nullable)
    // cannot look up a key that must report an unknown match
    size_t usable = keys.keys.size();
    IU* marker = join.getMarker();
    if (join.getType() == JoinType::LeftMark && usable && (!marker || typeword::isNullable(marker->type))) {
        auto& last = keys.keys.back();
        if (typeword::isNullable(last.left->getType()) && !typeword::isNullable(last.keyType)) --usable;
    }
    IUKeyPositions positions;
    for (size_t index = 0; index < usable; ++index) {
        auto& key = keys.keys[index];
        IU* iu = plainKeyIU(key.right);
        if (iu && indexKeyConversion(iu->type, key.left->getType()) != IndexKeyConversion::Refused) positions[iu] = IUKeyPosition{static_cast<uint32_t>(index), key.collation};
    }
    return positions;
}
//---------------------------------------------------------------------------
bool indexLookupsPayOff(double scanRows, double rowsPerLookup, double leftRows, double overhead)
// Each lookup costs its matches plus one, times the overhead
{
    return scanRows > (rowsPerLookup * leftRows + leftRows) * overhead;
}
//---------------------------------------------------------------------------
bool earlyProbePaysOff(double leftRows, double rightSemiFactor)
// At least a tenth of the probe tuples must be expected to find no partner
{
    return leftRows * rightSemiFactor <= earlyProbeMatchLimit;
}
//---------------------------------------------------------------------------
void Join::chooseMethod(OptimizerOptions& context)
// Band predicates first, then equi-keys (index lookups or hashing), else
// nested loops; a hash join may probe early
{
    if (method != JoinMethod::Auto) return;
    JoinKeys keys;
    splitCondition(keys, false);
    std::vector<BandCondition> bands = findBandConditions(context, keys, false);
    if (!bands.empty() && context.bandJoins) {
        // The bands were oriented for exchanged inputs
        if (!bands.front().valueOnLeft && !sidesFixed) swapInputs();
        sidesFixed = true;
        method = (bands.size() == 1 && !context.preferKdBandJoin) ? JoinMethod::Band : JoinMethod::KdBand;
        return;
    }
    if (keys.keys.empty() || !context.hashJoins) {
        method = JoinMethod::BlockNestedLoop;
        return;
    }
    method = joinPrefersIndexLookups(context, *this, keys) ? JoinMethod::IndexNestedLoop : JoinMethod::Hash;
    if (method == JoinMethod::Hash) placeEarlyProbe(context, *this, keys);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
