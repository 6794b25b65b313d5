#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "infra/util/SmallVector.hpp"
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tsl/hopscotch_map.h>
#include <tsl/hopscotch_set.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The starting weight of the back-off combination of the terms
constexpr double joinSelectivityWeight = 0.5;
//---------------------------------------------------------------------------
/// A shared estimate
using EstimatePtr = std::shared_ptr<ColumnEstimate>;
//---------------------------------------------------------------------------
/// The values of a key pair that find a partner behind both scans'
/// restrictions, of their m shared values (which count a non-key column's
/// values before its scan's restrictions): against a key, the kept share of
/// the other column's values; else the fewer of the two sides' values, taken
/// as among the other's
double matchingValues(const ColumnEstimate& left, const ColumnEstimate& right, double m, double dL, double dR)
// A key's own kept share is in m already
{
    bool leftKey = left.kind() == ColumnEstimate::Kind::Key, rightKey = right.kind() == ColumnEstimate::Kind::Key;
    if (leftKey == rightKey) return std::min({m, dL, dR});
    const ColumnEstimate& other = leftKey ? right : left;
    double unrestricted = other.unrestrictedDistinctCount();
    return unrestricted > 0 ? m * std::min(1.0, other.distinctCount() / unrestricted) : m;
}
//---------------------------------------------------------------------------
/// The working state of one join selectivity estimate
class JoinSelectivityTerms {
    public:
    /// The options
    OptimizerOptions& context;
    /// The input cardinalities
    double leftCardinality, rightCardinality;
    /// The terms of the selectivity and of the two semi factors
    std::vector<double> selectivityTerms, leftSemiTerms, rightSemiTerms;
    /// The divisors of the combined left and right semi terms
    double rightNormaliser = 1.0, leftNormaliser = 1.0;
    /// The scanned tables met on either side of pairwise estimated keys
    tsl::hopscotch_set<EstimateSource*> leftSources, rightSources;
    /// The key pairs between two scanned tables, by table pair
    std::map<std::pair<EstimateSource*, EstimateSource*>, std::vector<std::pair<EstimatePtr, EstimatePtr>>> sourcePairGroups;
    /// A key entry registered for a composite-key column with that column's estimate
    using CoverageEntry = std::pair<const JoinKeys::Key*, EstimatePtr>;
    /// The key entries that bind composite-key columns, by table and key position
    tsl::hopscotch_map<EstimateSource*, tsl::hopscotch_map<uint32_t, CoverageEntry>> compoundKeyCoverage;
    /// The key entries counted through composite-key coverage
    tsl::hopscotch_set<const JoinKeys::Key*> handledKeyEntries;
    /// Do the keys bind a primary key?
    bool keyJoin = false;

    /// Constructor
    JoinSelectivityTerms(OptimizerOptions& context, double leftCardinality, double rightCardinality) : context(context), leftCardinality(leftCardinality), rightCardinality(rightCardinality) {}

    /// The estimate of an expression
    EstimatePtr estimate(Expression& expression) { return expression.getEstimateGuarded(getEstimationContext(context)); }
    /// Adds one set of terms, raising the normalisers
    void addTerms(double selectivity, double leftSemi, double rightSemi, double leftRows, double rightRows);
    /// Adds the terms of a pair of key estimates, or groups it by its tables
    void addPairwiseTerm(const EstimatePtr& left, const EstimatePtr& right);
    /// Registers a key entry that touches a composite-key column
    void registerCompoundKeyEntry(const JoinKeys::Key& key, const EstimatePtr& left, const EstimatePtr& right);
    /// Adds the terms of the covered composite keys and the pairs of the others
    void addCompoundKeyTerms();
    /// Adds the terms of the key pairs grouped by table pair
    void addSourcePairTerms();
    /// Adds the terms of a residual predicate
    void addResidualTerm(Expression& predicate);
    /// The combined result
    JoinSelectivity result(JoinType type);
};
//---------------------------------------------------------------------------
void JoinSelectivityTerms::addTerms(double selectivity, double leftSemi, double rightSemi, double leftRows, double rightRows)
// Normalisers only ever grow
{
    selectivityTerms.push_back(selectivity);
    leftSemiTerms.push_back(leftSemi);
    rightNormaliser = std::max(rightNormaliser, rightRows);
    rightSemiTerms.push_back(rightSemi);
    leftNormaliser = std::max(leftNormaliser, leftRows);
}
//---------------------------------------------------------------------------
void JoinSelectivityTerms::addPairwiseTerm(const EstimatePtr& left, const EstimatePtr& right)
// Pairs of two scanned columns wait for their table pair's group
{
    if (left->source) leftSources.insert(left->source.get());
    if (right->source) rightSources.insert(right->source.get());
    if (left->source && right->source) {
        sourcePairGroups[{left->source.get(), right->source.get()}].emplace_back(left, right);
        return;
    }
    double dL = std::max(1.0, left->distinctCount()), dR = std::max(1.0, right->distinctCount());
    double m = std::max(1.0, left->commonDistinctCount(context, *right));
    addTerms(matchingValues(*left, *right, m, dL, dR) / (dL * dR), m / dL, m / dR, leftCardinality, rightCardinality);
}
//---------------------------------------------------------------------------
void JoinSelectivityTerms::registerCompoundKeyEntry(const JoinKeys::Key& key, const EstimatePtr& left, const EstimatePtr& right)
// A key column bound twice keeps its first entry; the second pair counts
// as an ordinary pair unless its other side was registered
{
    auto claim = [&](const EstimatePtr& estimate) {
        auto& positions = compoundKeyCoverage[estimate->source.get()];
        return positions.try_emplace(static_cast<const KeyPartEstimate&>(*estimate).keyPosition, CoverageEntry(&key, estimate)).second;
    };
    bool leftPart = left->kind() == ColumnEstimate::Kind::KeyPart, rightPart = right->kind() == ColumnEstimate::Kind::KeyPart;
    bool registeredLeft = leftPart && claim(left);
    if (rightPart) {
        if (!claim(right) && !registeredLeft) addPairwiseTerm(left, right);
    } else if (!registeredLeft) {
        addPairwiseTerm(left, right);
    }
}
//---------------------------------------------------------------------------
void JoinSelectivityTerms::addCompoundKeyTerms()
// Covered keys first, so that an entry registered under a covered and an
// uncovered table is not counted again
{
    auto covered = [](const tsl::hopscotch_map<uint32_t, CoverageEntry>& positions) {
        return !positions.empty() && positions.size() == static_cast<const KeyPartEstimate&>(*positions.begin()->second.second).keySize;
    };
    bool anyCovered = false;
    double keySelectivity = 1.0;
    for (auto& [source, positions] : compoundKeyCoverage) {
        if (!covered(positions)) continue;
        for (auto& position : positions) handledKeyEntries.insert(position.second.first);
        double candidate = 1.0 / (source ? source->tableRows : 1.0);
        keySelectivity = anyCovered ? std::min(keySelectivity, candidate) : candidate;
        anyCovered = true;
        keyJoin = true;
    }
    if (anyCovered) addTerms(keySelectivity, 1.0 - std::pow(1.0 - keySelectivity, rightCardinality), 1.0 - std::pow(1.0 - keySelectivity, leftCardinality), leftCardinality, rightCardinality);
    for (auto& [source, positions] : compoundKeyCoverage) {
        if (covered(positions)) continue;
        for (auto& position : positions) {
            const JoinKeys::Key* key = position.second.first;
            if (!handledKeyEntries.insert(key).second) continue;
            addPairwiseTerm(estimate(*key->left), estimate(*key->right));
        }
    }
}
//---------------------------------------------------------------------------
void JoinSelectivityTerms::addSourcePairTerms()
// Several pairs between two tables form one compound key whose smaller
// side is taken as contained in the larger
{
    for (auto& [sources, pairs] : sourcePairGroups) {
        double dL, dR, m, matching;
        if (pairs.size() == 1) {
            auto& [left, right] = pairs.front();
            dL = std::max(1.0, left->distinctCount());
            dR = std::max(1.0, right->distinctCount());
            m = std::max(1.0, left->commonDistinctCount(context, *right));
            matching = matchingValues(*left, *right, m, dL, dR);
        } else {
            SmallVector<double, 64> leftCounts, rightCounts;
            for (auto& [left, right] : pairs) {
                leftCounts.push_back(left->distinctCount());
                rightCounts.push_back(right->distinctCount());
            }
            dL = std::max(1.0, distinctCombinationCount(leftCounts.begin(), leftCounts.size()));
            dR = std::max(1.0, distinctCombinationCount(rightCounts.begin(), rightCounts.size()));
            m = matching = std::min(dL, dR);
        }
        addTerms(matching / (dL * dR), m / dL, m / dR, sources.first->tableRows, sources.second->tableRows);
    }
}
//---------------------------------------------------------------------------
void JoinSelectivityTerms::addResidualTerm(Expression& predicate)
// Inequalities between columns of tables met on opposite sides by distinct
// counts, everything else by its truth probability
{
    if (predicate.getKind() == ExpressionKind::Compare) {
        auto& comparison = static_cast<ComparisonExpression&>(predicate);
        if (comparison.getMode() == ComparisonMode::NotEqual || comparison.getMode() == ComparisonMode::IsNot) {
            EstimatePtr a = estimate(*comparison.getLeft()), b = estimate(*comparison.getRight());
            if (a->source && b->source) {
                bool swapped = rightSources.count(a->source.get()) && leftSources.count(b->source.get());
                if (swapped || (leftSources.count(a->source.get()) && rightSources.count(b->source.get()))) {
                    if (swapped) std::swap(a, b);
                    double dA = std::max(1.0, a->distinctCount()), dB = std::max(1.0, b->distinctCount());
                    double n = std::min(dA, dB), t = std::max(1.0, n - 1);
                    addTerms(1.0 - n / (dA * dB), t / dA, t / dB, leftCardinality, rightCardinality);
                    return;
                }
            }
        }
    }
    double s = estimate(predicate)->truthSelectivity();
    addTerms(s, 1.0 - std::pow(1.0 - s, rightCardinality), 1.0 - std::pow(1.0 - s, leftCardinality), leftCardinality, rightCardinality);
}
//---------------------------------------------------------------------------
JoinSelectivity JoinSelectivityTerms::result(JoinType type)
// Each list combined with back-off, the semi terms normalised
{
    JoinSelectivity result;
    result.selectivity = combineConjunctiveSelectivities(selectivityTerms, joinSelectivityWeight);
    result.leftSemiFactor = combineConjunctiveSelectivities(leftSemiTerms, joinSelectivityWeight) / rightNormaliser;
    result.rightSemiFactor = combineConjunctiveSelectivities(rightSemiTerms, joinSelectivityWeight) / leftNormaliser;
    result.joinType = type;
    result.keyJoin = keyJoin;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
JoinSelectivity estimateJoinSelectivity(OptimizerOptions& context, const JoinKeys& keys, JoinType type, double leftCardinality, double rightCardinality)
// Key pairs in order, then composite keys, table-pair groups and residuals
{
    if (keys.keys.empty() && keys.residuals.empty()) {
        JoinSelectivity result;
        result.joinType = type;
        return result;
    }
    JoinSelectivityTerms terms(context, leftCardinality, rightCardinality);
    for (auto& key : keys.keys) {
        EstimatePtr left = terms.estimate(*key.left), right = terms.estimate(*key.right);
        auto c = left->kind(), d = right->kind();
        if (c == ColumnEstimate::Kind::Key || d == ColumnEstimate::Kind::Key) {
            terms.addPairwiseTerm(left, right);
            terms.keyJoin = true;
        } else if (c == ColumnEstimate::Kind::KeyPart || d == ColumnEstimate::Kind::KeyPart) {
            terms.registerCompoundKeyEntry(key, left, right);
        } else {
            terms.addPairwiseTerm(left, right);
        }
    }
    terms.addCompoundKeyTerms();
    terms.addSourcePairTerms();
    for (Expression* residual : keys.residuals) terms.addResidualTerm(*residual);
    return terms.result(type);
}
//---------------------------------------------------------------------------
double estimateConjunctionSelectivity(OptimizerOptions& context, Expression* const* predicates, uint32_t count, bool& keyEquality)
// One predicate by its own truth estimate, several as the keys and residuals of an inner join
{
    keyEquality = false;
    if (!count) return 1.0;
    auto isEquality = [](Expression& predicate) {
        if (predicate.getKind() != ExpressionKind::Compare) return false;
        auto mode = static_cast<ComparisonExpression&>(predicate).getMode();
        return mode == ComparisonMode::Equal || mode == ComparisonMode::Is;
    };
    EstimationContext* estimation = getEstimationContext(context);
    if (count == 1) {
        Expression& predicate = *predicates[0];
        if (isEquality(predicate)) {
            auto& comparison = static_cast<ComparisonExpression&>(predicate);
            keyEquality = comparison.getLeft()->getEstimateGuarded(estimation)->kind() == ColumnEstimate::Kind::Key || comparison.getRight()->getEstimateGuarded(estimation)->kind() == ColumnEstimate::Kind::Key;
        }
        return predicate.getEstimateGuarded(estimation)->truthSelectivity();
    }
    JoinKeys keys;
    for (uint32_t index = 0; index < count; ++index) {
        Expression* predicate = predicates[index];
        if (isEquality(*predicate)) {
            auto* comparison = static_cast<ComparisonExpression*>(predicate);
            keys.keys.push_back({comparison->getLeft().get(), comparison->getRight().get(), {}, {}, comparison});
        } else {
            keys.residuals.push_back(predicate);
        }
    }
    JoinSelectivity selectivity = estimateJoinSelectivity(context, keys, JoinType::Inner, 1.0, 1.0);
    keyEquality = selectivity.keyJoin;
    return selectivity.selectivity;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
