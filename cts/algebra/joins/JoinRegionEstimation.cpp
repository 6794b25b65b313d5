#include "cts/algebra/joins/JoinRegionEstimation.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/joins/RelationCollectors.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/UnionFind.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <bit>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The most relations each representation holds
constexpr uint32_t word64Relations = 64, word128Relations = 128, dynamicRelations = 1024;
//---------------------------------------------------------------------------
/// The set operations of a region estimate, per representation
template <typename NodeSet>
struct RegionSetOps;
//---------------------------------------------------------------------------
/// One word
template <>
struct RegionSetOps<BitSet64> {
    /// Is the set empty?
    static bool empty(const BitSet64& set) { return !set.word; }
    /// The number of members
    static uint32_t count(const BitSet64& set) { return std::popcount(set.word); }
    /// Adds the members of other
    static void unite(BitSet64& set, const BitSet64& other) { set.word |= other.word; }
    /// Is every member of set one of other?
    static bool subset(const BitSet64& set, const BitSet64& other) { return !(set.word & ~other.word); }
    /// Calls visit with the members in ascending order while it returns true
    template <typename Visit>
    static void forEach(const BitSet64& set, Visit&& visit) {
        for (uint64_t rest = set.word; rest; rest &= rest - 1)
            if (!visit(static_cast<uint32_t>(std::countr_zero(rest)))) return;
    }
    /// The hash
    static uint64_t hash(const BitSet64& set) { return hashBytes(&set.word, sizeof(set.word), 0); }
    /// Same members?
    static bool equal(const BitSet64& a, const BitSet64& b) { return a.word == b.word; }
};
//---------------------------------------------------------------------------
/// Two words
template <>
struct RegionSetOps<BitSet128> {
    /// Is the set empty?
    static bool empty(const BitSet128& set) { return !set.low && !set.high; }
    /// The number of members
    static uint32_t count(const BitSet128& set) { return std::popcount(set.low) + std::popcount(set.high); }
    /// Adds the members of other
    static void unite(BitSet128& set, const BitSet128& other) {
        set.low |= other.low;
        set.high |= other.high;
    }
    /// Is every member of set one of other?
    static bool subset(const BitSet128& set, const BitSet128& other) { return !(set.low & ~other.low) && !(set.high & ~other.high); }
    /// Calls visit with the members in ascending order while it returns true
    template <typename Visit>
    static void forEach(const BitSet128& set, Visit&& visit) {
        for (uint64_t rest = set.low; rest; rest &= rest - 1)
            if (!visit(static_cast<uint32_t>(std::countr_zero(rest)))) return;
        for (uint64_t rest = set.high; rest; rest &= rest - 1)
            if (!visit(static_cast<uint32_t>(64 + std::countr_zero(rest)))) return;
    }
    /// The hash
    static uint64_t hash(const BitSet128& set) {
        uint64_t words[2] = {set.low, set.high};
        return hashBytes(words, sizeof(words), 0);
    }
    /// Same members?
    static bool equal(const BitSet128& a, const BitSet128& b) { return a.low == b.low && a.high == b.high; }
};
//---------------------------------------------------------------------------
/// A growable word array
template <>
struct RegionSetOps<DynamicBitSet> {
    /// Is the set empty?
    static bool empty(const DynamicBitSet& set) { return set.begin().atEnd(); }
    /// The number of members
    static uint32_t count(const DynamicBitSet& set) { return set.count(); }
    /// Adds the members of other
    static void unite(DynamicBitSet& set, const DynamicBitSet& other) { set.unionWith(other); }
    /// Is every member of set one of other?
    static bool subset(const DynamicBitSet& set, const DynamicBitSet& other) { return set.isSubsetOf(other); }
    /// Calls visit with the members in ascending order while it returns true
    template <typename Visit>
    static void forEach(const DynamicBitSet& set, Visit&& visit) {
        for (auto member = set.begin(); !member.atEnd(); ++member)
            if (!visit(*member)) return;
    }
    /// The hash
    static uint64_t hash(const DynamicBitSet& set) { return set.hash(); }
    /// Same members (and words)?
    static bool equal(const DynamicBitSet& a, const DynamicBitSet& b) { return a == b; }
};
//---------------------------------------------------------------------------
/// A sorted index list
template <>
struct RegionSetOps<IndexSet> {
    /// Is the set empty?
    static bool empty(const IndexSet& set) { return set.empty(); }
    /// The number of members
    static uint32_t count(const IndexSet& set) { return set.size(); }
    /// Adds the members of other
    static void unite(IndexSet& set, const IndexSet& other) { set.unionWith(other); }
    /// Is every member of set one of other?
    static bool subset(const IndexSet& set, const IndexSet& other) { return set.isSubsetOf(other); }
    /// Calls visit with the members in ascending order while it returns true
    template <typename Visit>
    static void forEach(const IndexSet& set, Visit&& visit) {
        for (uint32_t member : set)
            if (!visit(member)) return;
    }
    /// The hash
    static uint64_t hash(const IndexSet& set) { return set.hash(); }
    /// Same members?
    static bool equal(const IndexSet& a, const IndexSet& b) { return a == b; }
};
//---------------------------------------------------------------------------
/// The relations of a region cut from their parents, linked back when the
/// estimate is done with them or leaves by an error
class RegionCuts {
    /// The cut relations in cutting order
    std::vector<Operator*> relations;

    public:
    /// Constructor
    RegionCuts() = default;
    /// Destructor; links back what is still cut
    ~RegionCuts() { linkBack(); }
    RegionCuts(const RegionCuts&) = delete;
    RegionCuts& operator=(const RegionCuts&) = delete;

    /// Cuts a relation from its parent
    void cut(Operator* relation) {
        relations.push_back(relation);
        relation->cutLink();
    }
    /// Links every cut relation to its parent again, the last cut first
    void linkBack() {
        for (auto relation = relations.rbegin(); relation != relations.rend(); ++relation) (*relation)->linkToParent((*relation)->getParent());
        relations.clear();
    }
};
//---------------------------------------------------------------------------
/// Is the predicate an n-ary "and"?
bool isRegionConjunction(const Expression* predicate)
// By kind and operation
{
    return predicate->getKind() == ExpressionKind::Nary && static_cast<const NaryExpression*>(predicate)->getOperation() == operation::And;
}
//---------------------------------------------------------------------------
/// Walks the region of join depth first, left inputs first: selects and
/// joins go to visitFilter, every other operator to visitRelation
template <typename VisitFilter, typename VisitRelation>
void walkJoinRegion(Join& join, VisitFilter&& visitFilter, VisitRelation&& visitRelation)
// An explicit stack; a join pushes its right input, then its left one
{
    std::vector<Operator*> stack{&join};
    while (!stack.empty()) {
        Operator* op = stack.back();
        stack.pop_back();
        if (op->getKind() == OperatorKind::Select) {
            visitFilter(op);
            stack.push_back(op->getInput(0));
        } else if (op->getKind() == OperatorKind::Join) {
            visitFilter(op);
            auto* regionJoin = static_cast<Join*>(op);
            stack.push_back(regionJoin->getRight());
            stack.push_back(regionJoin->getLeft());
        } else {
            visitRelation(op);
        }
    }
}
//---------------------------------------------------------------------------
/// The estimate of one region over relation sets of type NodeSet
template <typename NodeSet>
class RegionEstimate {
    /// The set operations
    using Ops = RegionSetOps<NodeSet>;

    /// A base relation of the region, or the component it heads after merges
    struct RegionRelation {
        /// The relations of the component; emptied when merged into another
        NodeSet members;
        /// The estimated cardinality of the component
        double cardinality;
    };
    /// The predicates over one set of relations
    struct PredicateGroup {
        /// The equi-keys and residuals
        JoinKeys keys;
        /// The join of the highest type value that contributed; null after a select contributed
        Join* join = nullptr;
    };
    /// The predicates over two or more relations, estimated
    struct RegionEdge {
        /// The referenced relations
        NodeSet relations;
        /// The referenced relations below the left input of a non-inner group join
        NodeSet leftSide;
        /// The selectivity
        JoinSelectivity selectivity;
    };
    /// The hash of a relation set
    struct SetHash {
        size_t operator()(const NodeSet& set) const { return Ops::hash(set); }
    };
    /// The equality of relation sets
    struct SetEqual {
        bool operator()(const NodeSet& a, const NodeSet& b) const { return Ops::equal(a, b); }
    };

    /// The optimizer context
    OptimizerOptions& context;
    /// The relations by number
    std::vector<RegionRelation> relations;
    /// The number of each relation operator
    RelationIndexMap relationNumbers;
    /// The joins and selects in walk order
    std::vector<Operator*> filters;
    /// The predicate groups
    tsl::hopscotch_map<NodeSet, PredicateGroup, SetHash, SetEqual> groups;
    /// The edges
    std::vector<RegionEdge> edges;
    /// The cut relations
    RegionCuts cuts;

    /// The relations a predicate references
    NodeSet relationsOf(const Expression& predicate) {
        NodeSet result;
        typename RelationSetCollector<NodeSet>::Capture capture{&result, &relationNumbers};
        predicate.forEachIURef(RelationSetCollector<NodeSet>{&capture});
        return result;
    }
    /// Numbers the relations, cutting each from its parent, and lists the filters
    void collect(Join& join);
    /// Sorts the predicates of the filters into groups
    void gatherPredicates();
    /// Applies the groups over at most one relation and turns the others into sorted edges
    void evaluateGroups();
    /// Merges the components greedily; the cardinality of the last merge
    double mergeComponents();

    public:
    /// Constructor
    explicit RegionEstimate(OptimizerOptions& context) : context(context) {}

    /// The estimate of join's region
    double run(Join& join);
};
//---------------------------------------------------------------------------
template <typename NodeSet>
void RegionEstimate<NodeSet>::collect(Join& join)
// Relations are numbered in order of discovery
{
    walkJoinRegion(join, [&](Operator* filter) { filters.push_back(filter); },
                   [&](Operator* relation) {
                       auto number = static_cast<uint32_t>(relations.size());
                       NodeSet members;
                       addRelation(members, number);
                       relations.push_back({std::move(members), relation->estimateCardinalityGuarded(context)});
                       relationNumbers[relation] = number;
                       if (relation->getParent()) cuts.cut(relation);
                   });
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void RegionEstimate<NodeSet>::gatherPredicates()
// The deepest filters first, the estimated join last; among joins the highest type value owns a group
{
    for (auto filter = filters.rbegin(); filter != filters.rend(); ++filter) {
        if ((*filter)->getKind() == OperatorKind::Join) {
            auto* join = static_cast<Join*>(*filter);
            auto own = [&](PredicateGroup& group) {
                if (!group.join || static_cast<uint8_t>(group.join->getType()) < static_cast<uint8_t>(join->getType())) group.join = join;
            };
            JoinKeys keys;
            join->splitCondition(keys, true);
            for (auto& key : keys.keys) {
                NodeSet set = relationsOf(*key.left);
                Ops::unite(set, relationsOf(*key.right));
                auto& group = groups[set];
                group.keys.keys.push_back(key);
                own(group);
            }
            for (Expression* residual : keys.residuals) {
                auto& group = groups[relationsOf(*residual)];
                group.keys.residuals.push_back(residual);
                own(group);
            }
            continue;
        }
        Expression* condition = static_cast<Select*>(*filter)->condition.get();
        auto addSelection = [&](Expression* predicate) {
            auto& group = groups[relationsOf(*predicate)];
            group.keys.residuals.push_back(predicate);
            group.join = nullptr;
        };
        if (isRegionConjunction(condition)) {
            for (auto& conjunct : static_cast<NaryExpression*>(condition)->getArguments()) addSelection(conjunct.get());
        } else if (!isBoolConstant(condition, true)) {
            addSelection(condition);
        }
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void RegionEstimate<NodeSet>::evaluateGroups()
// A group of a non-inner join records the relations of its join's left side; edges are ordered prioritised first, then by selectivity
{
    for (auto iter = groups.begin(); iter != groups.end(); ++iter) {
        const NodeSet& set = iter->first;
        PredicateGroup& group = iter.value();
        NodeSet leftSide;
        JoinSelectivity selectivity;
        if (Join* join = group.join) {
            if (join->getType() != JoinType::Inner) {
                typename LeftRelationSetCollector<NodeSet>::Capture capture{&leftSide, join, &relationNumbers};
                LeftRelationSetCollector<NodeSet> collector{&capture};
                for (auto& key : group.keys.keys) key.left->forEachIURef(collector);
                for (Expression* residual : group.keys.residuals) residual->forEachIURef(collector);
            }
            double leftCardinality = join->getLeft()->estimateCardinalityGuarded(context);
            double rightCardinality = join->getRight()->estimateCardinalityGuarded(context);
            selectivity = estimateJoinSelectivity(context, group.keys, join->getType(), leftCardinality, rightCardinality);
        } else {
            selectivity = estimateJoinSelectivity(context, group.keys, JoinType::Inner, 1.0, 1.0);
        }
        if (Ops::count(set) <= 1) {
            uint32_t number = 0;
            Ops::forEach(set, [&](uint32_t member) {
                number = member;
                return false;
            });
            auto& relation = relations[number];
            relation.cardinality = std::max(1.0, relation.cardinality * selectivity.selectivity);
        } else {
            edges.push_back({set, std::move(leftSide), selectivity});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const RegionEdge& a, const RegionEdge& b) {
        bool aFirst = a.selectivity.keyJoin, bFirst = b.selectivity.keyJoin;
        return (aFirst != bFirst) ? aFirst : a.selectivity.selectivity < b.selectivity.selectivity;
    });
}
//---------------------------------------------------------------------------
template <typename NodeSet>
double RegionEstimate<NodeSet>::mergeComponents()
// Each pass merges along the first edge spanning exactly two components,
// from the first edge not known to be internal; without one it makes a cross
// product of the two lowest-numbered components
{
    auto count = static_cast<uint32_t>(relations.size());
    UnionFind components(count);
    uint32_t remaining = count;
    double last = 1.0;
    const JoinSelectivity crossSelectivity{1.0, 0.0, 0.0, JoinType::Inner, 0};
    auto merge = [&](uint32_t a, uint32_t b, const JoinSelectivity& selectivity, const NodeSet* leftSide) {
        double leftCardinality = relations[a].cardinality, rightCardinality = relations[b].cardinality;
        // The side that holds the left input of the edge's join is the left one
        if (leftSide && !Ops::empty(*leftSide) && Ops::subset(*leftSide, relations[b].members)) std::swap(leftCardinality, rightCardinality);
        uint32_t root = components.unite(a, b);
        uint32_t other = (root == a) ? b : a;
        Ops::unite(relations[root].members, relations[other].members);
        relations[other].members = NodeSet();
        relations[root].cardinality = std::max(1.0, selectivity.outputCardinality(leftCardinality, rightCardinality));
        last = relations[root].cardinality;
        --remaining;
    };
    auto crossProduct = [&] {
        uint32_t found[2], seen = 0;
        for (uint32_t number = 0; number < count && seen < 2; ++number)
            if (!Ops::empty(relations[number].members)) found[seen++] = number;
        merge(found[0], found[1], crossSelectivity, nullptr);
    };

    size_t start = 0;
    bool edgesLeft = true;
    while (remaining > 1) {
        if (!edgesLeft) {
            crossProduct();
            continue;
        }
        size_t resume = start;
        bool taken = false;
        for (size_t index = start; index < edges.size() && !taken; ++index) {
            // The components of the members in ascending member order, up to the third distinct one
            uint32_t spanned[3];
            uint32_t spannedCount = 0;
            Ops::forEach(edges[index].relations, [&](uint32_t member) {
                uint32_t component = components.find(member);
                if (std::find(spanned, spanned + spannedCount, component) == spanned + spannedCount) spanned[spannedCount++] = component;
                return spannedCount < 3;
            });
            if (spannedCount <= 1) {
                resume = index + 1;
            } else if (spannedCount == 2) {
                merge(spanned[0], spanned[1], edges[index].selectivity, &edges[index].leftSide);
                taken = true;
            }
        }
        if (!taken) crossProduct();
        edgesLeft = start < edges.size();
        start = resume;
    }
    return last;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
double RegionEstimate<NodeSet>::run(Join& join)
// The inputs' estimates are cached first; the relations stay cut only while the predicates are located
{
    join.getLeft()->estimateCardinalityGuarded(context);
    join.getRight()->estimateCardinalityGuarded(context);
    collect(join);
    gatherPredicates();
    evaluateGroups();
    cuts.linkBack();
    if (relations.size() < 2) return std::max(1.0, relations.front().cardinality);
    return std::max(1.0, mergeComponents());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t countJoinRegionRelations(Join& join)
// The walk of the estimate without its work
{
    uint32_t count = 0;
    walkJoinRegion(join, [](Operator*) {}, [&](Operator*) { ++count; });
    return count;
}
//---------------------------------------------------------------------------
JoinRegionNodeSet joinRegionNodeSetFor(uint32_t relationCount)
// The smallest representation that holds the relation numbers
{
    if (relationCount <= word64Relations) return JoinRegionNodeSet::Word64;
    if (relationCount <= word128Relations) return JoinRegionNodeSet::Word128;
    if (relationCount <= dynamicRelations) return JoinRegionNodeSet::Dynamic;
    return JoinRegionNodeSet::Sparse;
}
//---------------------------------------------------------------------------
double estimateJoinRegion(OptimizerOptions& context, Join& join)
// One instantiation per representation
{
    switch (joinRegionNodeSetFor(countJoinRegionRelations(join))) {
        case JoinRegionNodeSet::Word64: return RegionEstimate<BitSet64>(context).run(join);
        case JoinRegionNodeSet::Word128: return RegionEstimate<BitSet128>(context).run(join);
        case JoinRegionNodeSet::Dynamic: return RegionEstimate<DynamicBitSet>(context).run(join);
        case JoinRegionNodeSet::Sparse: return RegionEstimate<IndexSet>(context).run(join);
    }
    return 1.0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
