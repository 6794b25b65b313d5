#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* createViewSource = "cts/semana/SemanticAnalysisCreateView";
/// The stream flag bits of an operator
constexpr uint8_t containsStreamFlag = 1, unaggregatedStreamFlag = 2;
/// The marks of checkContinuousViewPlan's visits, above and below a grouping
constexpr uint8_t checkedFlag = 4, checkedBelowGroupingFlag = 8;
//---------------------------------------------------------------------------
Operator* continuousViewInput(Operator* op, unsigned index)
// A temp scan's only input is the operator it scans, otherwise the inputs in order
{
    if (op->getKind() == OperatorKind::TempScan) return index ? nullptr : static_cast<TempScan*>(op)->getScannedOperator();
    return op->getInput(index);
}
//---------------------------------------------------------------------------
/// Does a join with the stream as its right input produce each row from one
/// right tuple, whatever the other right tuples are?
bool streamSideDrivesJoin(JoinType type)
// The inner join and the joins that keep or filter the right side's rows
{
    switch (type) {
        case JoinType::Inner:
        case JoinType::RightOuter:
        case JoinType::RightSemi:
        case JoinType::RightAnti:
        case JoinType::RightMark:
        case JoinType::RightSingle:
        case JoinType::RightSingleInner: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// Does every group of the plan, once made, stay? Maps over a grouping keep
/// its groups; a filter (HAVING) or another operator may drop one later
bool groupsStay(Operator* op)
// Through maps down to the grouping
{
    while (op && op->getKind() == OperatorKind::Map) op = op->getInput(0);
    return op && op->getKind() == OperatorKind::GroupBy;
}
//---------------------------------------------------------------------------
[[noreturn]] void refuseContinuousView(const char* message)
// Raises 0A000
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(createViewSource, message));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool SemanticAnalysis::planReadsStream(Operator* op) const
// The stream flags of the plan, which visit every operator once
{
    if (!op) return false;
    StreamFlagMap flags;
    return computeStreamFlags(op, flags) & containsStreamFlag;
}
//---------------------------------------------------------------------------
uint8_t SemanticAnalysis::computeStreamFlags(Operator* op, StreamFlagMap& flags) const
// Bottom up: a stream scan sets both flags, a grouping clears the unaggregated
// one. An operator that temp scans share is entered once: nested WITH queries
// read twice would otherwise reach the innermost along exponentially many paths
{
    if (auto known = flags.find(op); known != flags.end()) return known->second;
    checkRecursionDepth();
    uint8_t result = 0;
    if (op->getKind() == OperatorKind::StreamScan) {
        result = containsStreamFlag | unaggregatedStreamFlag;
    } else {
        for (unsigned index = 0; Operator* input = continuousViewInput(op, index); ++index) result |= computeStreamFlags(input, flags);
        if (op->getKind() == OperatorKind::GroupBy) result &= ~unaggregatedStreamFlag;
    }
    flags[op] = result;
    return result;
}
//---------------------------------------------------------------------------
void SemanticAnalysis::checkContinuousViewPlan(Operator* op, bool belowGrouping, std::vector<uint32_t>& relations, StreamFlagMap& flags) const
// Pre-order: the operator's rule, then its inputs in their final order. An
// operator that temp scans share is checked once above and once below a
// grouping at most (its flags carry the marks of the visits)
{
    uint8_t& visits = flags[op];
    uint8_t visit = belowGrouping ? checkedBelowGroupingFlag : checkedFlag;
    if (visits & visit) return;
    visits |= visit;
    checkRecursionDepth();
    switch (op->getKind()) {
        case OperatorKind::CSVWriter: refuseContinuousView("continuous views cannot include csv writes");
        case OperatorKind::ContinuousViewScan: refuseContinuousView("continuous views cannot be based on other continuous views");
        case OperatorKind::Delete: refuseContinuousView("delete not supported for continuous views");
        case OperatorKind::EarlyProbe: refuseContinuousView("early probing not supported for continuous views");
        case OperatorKind::FileOutput: refuseContinuousView("continuous views cannot include file output");
        case OperatorKind::GroupBy: {
            Operator* input = op->getInput(0);
            static_cast<GroupBy*>(op)->isStreamBoundary = input && (flags[input] & unaggregatedStreamFlag);
            belowGrouping = true;
            break;
        }
        case OperatorKind::GroupJoin: refuseContinuousView("GroupJoins not supported for continuous views");
        case OperatorKind::InlineTable:
        case OperatorKind::TestDataTable: refuseContinuousView("constant source values are not available for continuous views");
        case OperatorKind::Insert: refuseContinuousView("insert not supported for continuous views");
        // Runs over all its input in repeated steps, which the update by
        // one stream tuple after the other cannot run (kmeans alike)
        case OperatorKind::Iteration:
            if (flags[op] & containsStreamFlag) refuseContinuousView("recursive queries over streams are not supported for continuous views");
            break;
        case OperatorKind::Join: {
            auto& join = *static_cast<Join*>(op);
            uint8_t left = flags[join.getInput(0)], right = flags[join.getInput(1)];
            bool leftStream = left & containsStreamFlag, rightStream = right & containsStreamFlag;
            if (leftStream && rightStream) {
                if ((left | right) & unaggregatedStreamFlag) refuseContinuousView("ungrouped Stream-Stream joins are not supported for continuous views");
            } else if (leftStream) {
                if (!join.swapInputsIfAllowed()) refuseContinuousView("invalid join for streams");
            } else if (rightStream) {
                join.fixSides();
            }
            // Below the stream boundary the join runs one stream tuple at a
            // time: every join row must come from one tuple, so the table
            // side may be neither kept nor tested by what the stream holds
            // (outer, semi, anti, mark, single joins that keep table rows)
            bool oneStream = leftStream != rightStream;
            bool perStreamTuple = oneStream && ((left | right) & unaggregatedStreamFlag);
            if (perStreamTuple && !streamSideDrivesJoin(join.getType())) refuseContinuousView("invalid join for streams");
            // Above the grouping the table's side is built once and kept
            // from one read of the view to the next, with the marks of its
            // matched rows: a join that passes a table row on its first match
            // only would skip it at later reads, and one that passes the
            // unmatched table rows would miss a row whose group was dropped
            if (oneStream && !perStreamTuple && !streamSideDrivesJoin(join.getType())) {
                JoinType type = join.getType();
                bool keepsUnmatched = type == JoinType::LeftOuter || type == JoinType::FullOuter || type == JoinType::LeftAnti;
                if (!keepsUnmatched || !groupsStay(join.getInput(1))) refuseContinuousView("invalid join for streams");
            }
            break;
        }
        case OperatorKind::KMeans:
            if (flags[op] & containsStreamFlag) refuseContinuousView("kmeans over streams is not supported for continuous views");
            break;
        case OperatorKind::MultiWayJoin: refuseContinuousView("multi-way joins not supported for continuous views");
        case OperatorKind::Sort:
            if (belowGrouping) refuseContinuousView("sorting of streams is only available on top of top-most grouping");
            break;
        case OperatorKind::StreamScan:
            if (!belowGrouping) refuseContinuousView("Stream inputs have to be aggregated for continuous views");
            relations.push_back(static_cast<StreamScan*>(op)->getStreamId().index());
            break;
        case OperatorKind::TableScan: {
            // A table the view joins is one of its relations too: a drop of
            // the table must see the view, whose plan reads the table's storage
            uint32_t table = static_cast<TableScan*>(op)->getTableId().index();
            if (std::find(relations.begin(), relations.end(), table) == relations.end()) relations.push_back(table);
            break;
        }
        case OperatorKind::SystemTableScan: refuseContinuousView("system tables are not supported for continuous views");
        case OperatorKind::Update: refuseContinuousView("update not supported for continuous views");
        case OperatorKind::Window: refuseContinuousView("window operations are not supported for continuous views");
        default: break;
    }
    for (unsigned index = 0; Operator* input = continuousViewInput(op, index); ++index) checkContinuousViewPlan(input, belowGrouping, relations, flags);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
