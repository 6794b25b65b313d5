#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/estimation/GroupCountEstimation.hpp"
#include "cts/optimizer/MultiWayJoinBuilder.hpp"
#include "infra/util/BitSet.hpp"
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using EstimateList = std::vector<std::shared_ptr<ColumnEstimate>>;
//---------------------------------------------------------------------------
/// The estimates of the parts of a key; an expression without one counts as unknown
EstimateList keyEstimates(OptimizerOptions& context, const std::vector<MultiWayJoin::KeyPart>& key)
// In part order
{
    EstimateList result;
    result.reserve(key.size());
    for (auto& part : key) {
        auto estimate = part.expression->getEstimateGuarded(getEstimationContext(context));
        result.push_back(estimate ? std::move(estimate) : makeUnknownEstimate());
    }
    return result;
}
//---------------------------------------------------------------------------
/// The distinct key values a class adds: the smallest, over its members, of
/// the growth of the member input's distinct bound combinations by its key
double scoreClass(OptimizerOptions& context, const MultiWayJoinBuilder::EquivalenceClass& equivalenceClass, const std::vector<EstimateList>& placed)
// The growth is the group count with the key over the group count without it
{
    double score = std::numeric_limits<double>::max();
    for (auto& member : equivalenceClass) {
        const EstimateList& bound = placed[member.input];
        EstimateList estimates = keyEstimates(context, member.key);
        double added;
        if (bound.empty()) {
            added = estimateGroupCount(context, estimates.data(), static_cast<uint32_t>(estimates.size()), nullptr);
        } else {
            EstimateList combined = bound;
            combined.insert(combined.end(), estimates.begin(), estimates.end());
            added = estimateGroupCount(context, combined.data(), static_cast<uint32_t>(combined.size()), nullptr) / estimateGroupCount(context, bound.data(), static_cast<uint32_t>(bound.size()), nullptr);
        }
        score = std::min(score, added);
    }
    return score;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void MultiWayJoinBuilder::orderEquivalenceClasses()
// Greedy: the best-scoring class first, then always the best-scoring class
// that shares an input with a placed one, the scores recomputed after every
// placement; between equal scores the lower class number wins
{
    size_t classCount = equivalenceClasses.size();
    if (!classCount) return;

    // Neighbours: classes that share an input
    std::vector<std::vector<uint32_t>> classesOfInput(inputs.size());
    for (uint32_t number = 0; number < classCount; ++number)
        for (auto& member : equivalenceClasses[number]) classesOfInput[member.input].push_back(number);
    std::vector<DynamicBitSet> neighbours(classCount, DynamicBitSet(static_cast<uint32_t>(classCount)));
    for (auto& list : classesOfInput)
        for (uint32_t a : list)
            for (uint32_t b : list)
                if (a != b) neighbours[a].insert(b);

    std::vector<EstimateList> placed(inputs.size());
    std::vector<uint32_t> remaining(classCount), order;
    for (uint32_t number = 0; number < classCount; ++number) remaining[number] = number;
    DynamicBitSet frontier(static_cast<uint32_t>(classCount));
    auto place = [&](size_t position) {
        uint32_t chosen = remaining[position];
        for (auto& member : equivalenceClasses[chosen]) {
            EstimateList estimates = keyEstimates(context, member.key);
            placed[member.input].insert(placed[member.input].end(), estimates.begin(), estimates.end());
        }
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(position));
        order.push_back(chosen);
        frontier.unionWith(neighbours[chosen]);
    };
    // The best class among those the filter admits, by position in remaining; none when it admits none
    auto choose = [&](bool onlyFrontier) {
        double best = -std::numeric_limits<double>::max();
        std::optional<size_t> choice;
        for (size_t position = 0; position < remaining.size(); ++position) {
            if (onlyFrontier && !frontier.contains(remaining[position])) continue;
            double score = scoreClass(context, equivalenceClasses[remaining[position]], placed);
            if (!choice || score > best) {
                best = score;
                choice = position;
            }
        }
        return choice;
    };

    place(choose(false).value_or(0));
    while (!remaining.empty()) {
        // Classes linked to the placed ones only through residuals come last, best first
        std::optional<size_t> choice = choose(true);
        place(choice ? *choice : choose(false).value_or(0));
    }

    std::vector<EquivalenceClass> ordered;
    ordered.reserve(classCount);
    for (uint32_t number : order) ordered.push_back(std::move(equivalenceClasses[number]));
    equivalenceClasses = std::move(ordered);

    // The members of the first class: fewest distinct key values first
    auto& first = equivalenceClasses[0];
    std::vector<double> counts;
    counts.reserve(first.size());
    for (auto& member : first) {
        EstimateList estimates = keyEstimates(context, member.key);
        counts.push_back(estimateDistinctCombinations(estimates.data(), static_cast<uint32_t>(estimates.size()), nullptr));
    }
    std::vector<size_t> positions(first.size());
    for (size_t position = 0; position < positions.size(); ++position) positions[position] = position;
    std::sort(positions.begin(), positions.end(), [&](size_t a, size_t b) { return counts[a] < counts[b]; });
    EquivalenceClass sorted;
    sorted.reserve(first.size());
    for (size_t position : positions) sorted.push_back(std::move(first[position]));
    first = std::move(sorted);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
