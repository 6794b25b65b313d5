#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "cts/algebra/scans/ArrayUnnest.hpp"
#include "cts/algebra/expressions/AssertSingle.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/writes/FileOutput.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/scans/JsonArrayElements.hpp"
#include "cts/algebra/scans/KMeans.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/scans/RegexSplit.hpp"
#include "cts/algebra/scans/Sample.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/scans/SystemTableScan.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/scans/TestDataTable.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/codegen/algebra/scans/ArrayUnnestTranslator.hpp"
#include "cts/codegen/algebra/expressions/AssertSingleTranslator.hpp"
#include "cts/codegen/algebra/joins/BNLJoinTranslator.hpp"
#include "cts/codegen/algebra/joins/BandJoinTranslator.hpp"
#include "cts/codegen/algebra/expressions/BinaryExpressionTranslator.hpp"
#include "cts/codegen/algebra/scans/CSVScanTranslator.hpp"
#include "cts/codegen/algebra/streams/ContinuousViewScanTranslator.hpp"
#include "cts/codegen/algebra/writes/CSVWriterTranslator.hpp"
#include "cts/codegen/algebra/expressions/CastTranslator.hpp"
#include "cts/codegen/algebra/expressions/CoalesceTranslator.hpp"
#include "cts/codegen/algebra/expressions/ComparisonTranslator.hpp"
#include "cts/codegen/algebra/expressions/ConstTranslator.hpp"
#include "cts/codegen/algebra/writes/DeleteTranslator.hpp"
#include "cts/codegen/algebra/joins/EagerRightGroupJoinTranslator.hpp"
#include "cts/codegen/algebra/joins/EarlyProbeTranslator.hpp"
#include "cts/codegen/algebra/aggregation/GroupByTempScanTranslator.hpp"
#include "cts/codegen/algebra/aggregation/GroupByTranslator.hpp"
#include "cts/codegen/algebra/expressions/ErrorTranslator.hpp"
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/algebra/writes/FileOutputTranslator.hpp"
#include "cts/codegen/algebra/scans/GenerateSeriesTranslator.hpp"
#include "cts/codegen/algebra/expressions/GreatestLeastTranslator.hpp"
#include "cts/codegen/algebra/joins/GroupJoinTranslator.hpp"
#include "cts/codegen/algebra/aggregation/GroupingSetsTranslator.hpp"
#include "cts/codegen/algebra/joins/HashJoinTranslator.hpp"
#include "cts/codegen/algebra/joins/IndexNLJoinTranslator.hpp"
#include "cts/codegen/algebra/joins/KdBandJoinTranslator.hpp"
#include "cts/codegen/algebra/expressions/IURefTranslator.hpp"
#include "cts/codegen/algebra/expressions/InTranslator.hpp"
#include "cts/codegen/algebra/scans/InlineTableTranslator.hpp"
#include "cts/codegen/algebra/writes/InsertTranslator.hpp"
#include "cts/codegen/algebra/setops/IterationIncrementScanTranslator.hpp"
#include "cts/codegen/algebra/setops/IterationTranslator.hpp"
#include "cts/codegen/algebra/setops/IterationUnionAllIncrementScanTranslator.hpp"
#include "cts/codegen/algebra/setops/IterationUnionAllTranslator.hpp"
#include "cts/codegen/algebra/scans/JSONArrayElementsTranslator.hpp"
#include "cts/codegen/algebra/scans/KMeansTranslator.hpp"
#include "cts/codegen/algebra/setops/LocalTempTranslator.hpp"
#include "cts/codegen/algebra/expressions/MapTranslator.hpp"
#include "cts/codegen/algebra/joins/MultiwayJoinTranslator.hpp"
#include "cts/codegen/algebra/expressions/NaryTranslator.hpp"
#include "cts/codegen/algebra/expressions/NullIfTranslator.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/expressions/ParamTranslator.hpp"
#include "cts/codegen/algebra/expressions/QuantifiedTranslator.hpp"
#include "cts/codegen/algebra/scans/RegexSplitTranslator.hpp"
#include "cts/codegen/algebra/scans/SampleTranslator.hpp"
#include "cts/codegen/algebra/expressions/SearchedCaseTranslator.hpp"
#include "cts/codegen/algebra/expressions/SelectTranslator.hpp"
#include "cts/codegen/algebra/setops/SetOperationTempScanTranslator.hpp"
#include "cts/codegen/algebra/setops/SetOperationTranslator.hpp"
#include "cts/codegen/algebra/expressions/SimpleCaseTranslator.hpp"
#include "cts/codegen/algebra/sort/SortTranslator.hpp"
#include "cts/codegen/algebra/streams/StreamScanTranslator.hpp"
#include "cts/codegen/algebra/scans/SystemTableScanTranslator.hpp"
#include "cts/codegen/algebra/scans/TableScanTranslator.hpp"
#include "cts/codegen/algebra/setops/TempTempScanTranslator.hpp"
#include "cts/codegen/algebra/setops/TempTranslator.hpp"
#include "cts/codegen/algebra/scans/TestDataTableTranslator.hpp"
#include "cts/codegen/algebra/expressions/UDFTranslator.hpp"
#include "cts/codegen/algebra/expressions/UnaryTranslator.hpp"
#include "cts/codegen/algebra/setops/UnionAllTranslator.hpp"
#include "cts/codegen/algebra/writes/UpdateTranslator.hpp"
#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* translatorFactorySource = "cts/codegen/algebra/driver/TranslatorFactory";
//---------------------------------------------------------------------------
/// Constructs an operator translator that receives the required IUs; Op is
/// the operator class its constructor takes
template <class T, class Op = Operator>
std::unique_ptr<OperatorTranslator> constructOperatorTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
// The class's constructor creates the input's translator
{
    return std::make_unique<T>(context, static_cast<Op*>(op), pipeline, requiredIUs);
}
//---------------------------------------------------------------------------
/// Constructs a source translator, which needs no required IUs
template <class T, class Op>
std::unique_ptr<OperatorTranslator> constructSourceTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet*)
// The class's constructor joins the pipeline as its source
{
    return std::make_unique<T>(context, static_cast<Op*>(op), pipeline);
}
//---------------------------------------------------------------------------
/// An operator translator class: its name and constructor (null until the
/// translator exists)
struct OperatorTranslatorEntry {
    /// The class name
    const char* name;
    /// The constructor
    OperatorTranslatorConstructor construct;
};
//---------------------------------------------------------------------------
/// The operator translator classes in the order of OperatorTranslatorClass.
/// A translator joins the factory by giving its constructor here; the
/// grouping-sets translator is constructed with one further null argument.
constexpr OperatorTranslatorEntry operatorTranslatorEntries[] = {
    {"AnalyzePlanTranslator", &constructOperatorTranslator<AnalyzePlanTranslator, AnalyzePlan>},
    {"ArrayUnnestTranslator", &constructOperatorTranslator<ArrayUnnestTranslator, ArrayUnnest>},
    {"AssertSingleTranslator", &constructOperatorTranslator<AssertSingleTranslator, AssertSingle>},
    {"CSVScanTranslator", &makeCSVScanTranslator},
    {"CSVWriterTranslator", &constructOperatorTranslator<CSVWriterTranslator, CSVWriter>},
    {"ContinuousViewScanTranslator", &constructSourceTranslator<ContinuousViewScanTranslator, ContinuousViewScan>},
    {"DeleteTranslator", makeDeleteTranslator},
    {"EarlyProbeTranslator", &constructOperatorTranslator<EarlyProbeTranslator, EarlyProbe>},
    {"FileOutputTranslator", &constructOperatorTranslator<FileOutputTranslator, FileOutput>},
    {"GenerateSeriesSourceTranslator", &constructSourceTranslator<GenerateSeriesSourceTranslator, GenerateSeries>},
    {"GenerateSeriesTranslator", &constructOperatorTranslator<GenerateSeriesTranslator, GenerateSeries>},
    {"GroupingSetsTranslator", &makeGroupingSetsTranslator},
    {"GroupByTranslator", &makeGroupByTranslator},
    {"EagerRightGroupJoinTranslator", &constructSourceTranslator<EagerRightGroupJoinTranslator, GroupJoin>},
    {"GroupJoinTranslator", &constructSourceTranslator<GroupJoinTranslator, GroupJoin>},
    {"InlineTableTranslator", &constructSourceTranslator<InlineTableTranslator, InlineTable>},
    {"InsertTranslator", &makeInsertTranslator},
    {"IterationUnionAllTranslator", &constructOperatorTranslator<IterationUnionAllTranslator>},
    {"IterationTranslator", &constructOperatorTranslator<IterationTranslator>},
    {"IterationIncrementScanTranslator (union all)", &constructOperatorTranslator<IterationUnionAllIncrementScanTranslator>},
    {"IterationIncrementScanTranslator", &constructOperatorTranslator<IterationIncrementScanTranslator>},
    {"BNLJoinTranslator", &constructOperatorTranslator<BNLJoinTranslator, Join>},
    {"IndexNLJoinTranslator", &constructOperatorTranslator<IndexNLJoinTranslator, Join>},
    {"BandJoinTranslator", &constructOperatorTranslator<BandJoinTranslator, Join>},
    {"KdBandJoinTranslator", &constructOperatorTranslator<KdBandJoinTranslator, Join>},
    {"HashJoinTranslator", &constructOperatorTranslator<HashJoinTranslator, Join>},
    {"JSONArrayElementsTranslator", &constructOperatorTranslator<JSONArrayElementsTranslator, JsonArrayElements>},
    {"KMeansTranslator", &constructOperatorTranslator<KMeansTranslator, KMeans>},
    {"MapTranslator", &constructOperatorTranslator<MapTranslator, Map>},
    {"MultiwayJoinTranslator", &constructOperatorTranslator<MultiwayJoinTranslator, MultiWayJoin>},
    {"SetOperationTempScanTranslator", &constructOperatorTranslator<SetOperationTempScanTranslator>},
    {"TempTempScanTranslator", &constructOperatorTranslator<TempTempScanTranslator>},
    {"GroupByTempScanTranslator", &constructOperatorTranslator<GroupByTempScanTranslator>},
    {"RegexSplitTranslator", &constructOperatorTranslator<RegexSplitTranslator, RegexSplit>},
    {"SampleTranslator", &constructOperatorTranslator<SampleTranslator, Sample>},
    {"SelectTranslator", &constructOperatorTranslator<SelectTranslator, Select>},
    {"UnionAllTranslator", &constructOperatorTranslator<UnionAllTranslator, SetOperation>},
    {"SetOperationTranslator", &constructOperatorTranslator<SetOperationTranslator, SetOperation>},
    {"SortTranslator", &constructOperatorTranslator<SortTranslator, Sort>},
    {"StreamScanTranslator", &makeStreamScanTranslator},
    {"SystemTableScanTranslator", &constructSourceTranslator<SystemTableScanTranslator, SystemTableScan>},
    {"TableScanTranslator", &makeTableScanTranslator},
    {"LocalTempTranslator", &constructOperatorTranslator<LocalTempTranslator>},
    {"TempTranslator", &constructOperatorTranslator<TempTranslator>},
    {"TestDataTableTranslator", &constructSourceTranslator<TestDataTableTranslator, TestDataTable>},
    {"UpdateTranslator", makeUpdateTranslator},
    {"WindowTranslator", &constructOperatorTranslator<WindowTranslator, Window>}};
static_assert(std::size(operatorTranslatorEntries) == operatorTranslatorClassCount);
//---------------------------------------------------------------------------
/// Whether the translator of a group-join method exists
bool runsGroupJoinMethod(GroupJoinMethod method)
{
    using C = OperatorTranslatorClass;
    C translatorClass = (method == GroupJoinMethod::EagerRight) ? C::EagerRightGroupJoin : C::GroupJoin;
    return method == GroupJoinMethod::JoinAndGroup || operatorTranslatorEntries[static_cast<unsigned>(translatorClass)].construct != nullptr;
}
//---------------------------------------------------------------------------
/// Constructs an expression translator of one class
template <class T>
std::unique_ptr<ExpressionTranslator> constructExpressionTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
// The class's constructor creates the operands' translators
{
    return std::make_unique<T>(context, expression, pipeline);
}
//---------------------------------------------------------------------------
/// The translator of an IN list, as the list decides
std::unique_ptr<ExpressionTranslator> constructInListTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
// The choice between the chain and the tables is the IN translators' own
{
    return makeInTranslator(context, static_cast<InExpression*>(expression), pipeline);
}
//---------------------------------------------------------------------------
/// The expression translators by expression kind (null until the translator
/// exists; the kind in goes through the IN-list translator choice)
constexpr ExpressionTranslatorConstructor expressionTranslatorConstructors[] = {
    &constructExpressionTranslator<BinaryExpressionTranslator>, // binary
    &constructExpressionTranslator<CastTranslator>, // cast
    &constructExpressionTranslator<CoalesceTranslator>, // coalesce
    &constructExpressionTranslator<ComparisonTranslator>, // compare
    &constructExpressionTranslator<ConstTranslator>, // const
    &constructExpressionTranslator<ErrorTranslator>, // error
    &constructExpressionTranslator<GreatestLeastTranslator>, // greatestleast
    &constructExpressionTranslator<IURefTranslator>, // iuref
    &constructInListTranslator, // in
    &constructExpressionTranslator<NaryTranslator>, // nary
    &constructExpressionTranslator<NullIfTranslator>, // nullif
    &constructExpressionTranslator<ParamTranslator>, // param
    &constructExpressionTranslator<QuantifiedTranslator>, // quantified
    &constructExpressionTranslator<SearchedCaseTranslator>, // searchedcase
    &constructExpressionTranslator<SimpleCaseTranslator>, // simplecase
    &constructExpressionTranslator<UDFTranslator>, // udf
    &constructExpressionTranslator<UnaryTranslator> // unary
};
static_assert(std::size(expressionTranslatorConstructors) == expressionKindCount);
//---------------------------------------------------------------------------
/// The choice of a given class
OperatorTranslatorChoice translatorChoice(OperatorTranslatorClass translatorClass, RequiredIUPassing iuPassing)
// The pair
{
    return {translatorClass, iuPassing};
}
//---------------------------------------------------------------------------
/// Is the operator an inline table of one row without values, which no
/// filter can remove?
bool isSingleEmptyRow(const Operator* op)
// Kind, row count, values and filters
{
    if (!op || op->getKind() != OperatorKind::InlineTable) return false;
    auto& table = static_cast<const InlineTable&>(*op);
    return table.getCount() == 1 && table.getValues().empty() && table.getResiduals().empty() && table.getRestrictions().empty();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* operatorTranslatorClassName(OperatorTranslatorClass translatorClass)
// From the class table
{
    return operatorTranslatorEntries[static_cast<unsigned>(translatorClass)].name;
}
//---------------------------------------------------------------------------
void refuseMissingTranslator(const char* what, const char* kindName)
// A user-visible feature that is not supported yet
{
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(translatorFactorySource, "code generation of {0} \"{1}\" is not implemented yet"), what, kindName));
}
//---------------------------------------------------------------------------
OperatorTranslatorChoice chooseOperatorTranslator(Operator& op)
// By kind; some kinds look at a property of the operator or of a related one
{
    using C = OperatorTranslatorClass;
    constexpr auto none = RequiredIUPassing::None;
    constexpr auto temporary = RequiredIUPassing::Temporary;
    switch (op.getKind()) {
        case OperatorKind::AnalyzePlan: return translatorChoice(C::AnalyzePlan, none);
        case OperatorKind::ArrayUnnest: return translatorChoice(C::ArrayUnnest, temporary);
        case OperatorKind::AssertSingle: return translatorChoice(C::AssertSingle, temporary);
        case OperatorKind::CSVScan: return translatorChoice(C::CSVScan, none);
        case OperatorKind::CSVWriter: return translatorChoice(C::CSVWriter, temporary);
        case OperatorKind::ContinuousViewScan: return translatorChoice(C::ContinuousViewScan, none);
        case OperatorKind::Delete: return translatorChoice(C::Delete, temporary);
        case OperatorKind::EarlyProbe: return translatorChoice(C::EarlyProbe, temporary);
        case OperatorKind::FileOutput: return translatorChoice(C::FileOutput, none);
        case OperatorKind::GenerateSeries:
            if (isSingleEmptyRow(static_cast<GenerateSeries&>(op).getInputOperator())) return translatorChoice(C::GenerateSeriesSource, none);
            return translatorChoice(C::GenerateSeries, temporary);
        case OperatorKind::GroupBy:
            if (static_cast<GroupBy&>(op).isStreamBoundary) return translatorChoice(C::GroupingSets, temporary);
            return translatorChoice(C::GroupBy, none);
        case OperatorKind::GroupJoin:
            switch (static_cast<GroupJoin&>(op).groupJoinMethod) {
                case GroupJoinMethod::EagerRight: return translatorChoice(C::EagerRightGroupJoin, none);
                case GroupJoinMethod::Auto:
                case GroupJoinMethod::Hybrid: return translatorChoice(C::GroupJoin, none);
                default: throw RuntimeException(sqlstate::InternalError, sourceMessage(translatorFactorySource, "should be unreachable"));
            }
        case OperatorKind::InlineTable: return translatorChoice(C::InlineTable, none);
        case OperatorKind::Insert: return translatorChoice(C::Insert, temporary);
        case OperatorKind::Iteration:
            return translatorChoice(static_cast<Iteration&>(op).isUnionAll() ? C::IterationUnionAll : C::Iteration, temporary);
        case OperatorKind::IterationIncrementScan: {
            Iteration* iteration = static_cast<IterationIncrementScan&>(op).getIteration();
            return translatorChoice((iteration && iteration->isUnionAll()) ? C::IterationIncrementScanUnionAll : C::IterationIncrementScan, temporary);
        }
        case OperatorKind::Join:
            switch (static_cast<Join&>(op).getMethod()) {
                case JoinMethod::BlockNestedLoop: return translatorChoice(C::BNLJoin, temporary);
                case JoinMethod::IndexNestedLoop: return translatorChoice(C::IndexNLJoin, temporary);
                case JoinMethod::Band: return translatorChoice(C::BandJoin, temporary);
                case JoinMethod::KdBand: return translatorChoice(C::KdBandJoin, temporary);
                default: return translatorChoice(C::HashJoin, temporary);
            }
        case OperatorKind::JsonArrayElements: return translatorChoice(C::JSONArrayElements, temporary);
        case OperatorKind::KMeans: return translatorChoice(C::KMeans, temporary);
        case OperatorKind::Map: return translatorChoice(C::Map, temporary);
        case OperatorKind::MultiWayJoin: return translatorChoice(C::MultiwayJoin, temporary);
        case OperatorKind::TempScan: {
            Operator* breaker = static_cast<TempScan&>(op).getScannedOperator();
            OperatorKind breakerKind = breaker ? breaker->getKind() : OperatorKind::TempScan;
            if (breakerKind == OperatorKind::SetOperation) return translatorChoice(C::SetOperationTempScan, none);
            if (breakerKind == OperatorKind::Temp) return translatorChoice(C::TempTempScan, temporary);
            if (breakerKind == OperatorKind::GroupBy) return translatorChoice(C::GroupByTempScan, none);
            throw RuntimeException(sqlstate::InternalError, sourceMessage(translatorFactorySource, "not implemented yet"));
        }
        case OperatorKind::RegexSplit: return translatorChoice(C::RegexSplit, temporary);
        case OperatorKind::Sample: return translatorChoice(C::Sample, temporary);
        case OperatorKind::Select: return translatorChoice(C::Select, temporary);
        case OperatorKind::SetOperation:
            if (static_cast<SetOperation&>(op).getOperation() == SetOperation::Operation::UnionAll) return translatorChoice(C::UnionAll, none);
            return translatorChoice(C::SetOperation, none);
        case OperatorKind::Sort: return translatorChoice(C::Sort, temporary);
        case OperatorKind::StreamScan: return translatorChoice(C::StreamScan, none);
        case OperatorKind::SystemTableScan: return translatorChoice(C::SystemTableScan, none);
        case OperatorKind::TableScan: return translatorChoice(C::TableScan, none);
        case OperatorKind::Temp:
            if (op.producesSingleTupleGuarded(false)) return translatorChoice(C::LocalTemp, RequiredIUPassing::Own);
            return translatorChoice(C::Temp, temporary);
        case OperatorKind::TestDataTable: return translatorChoice(C::TestDataTable, none);
        case OperatorKind::Update: return translatorChoice(C::Update, temporary);
        case OperatorKind::Window: return translatorChoice(C::Window, temporary);
    }
    throw RuntimeException(sqlstate::InternalError, sourceMessage(translatorFactorySource, "should be unreachable"));
}
//---------------------------------------------------------------------------
void expandGroupJoinsWithoutTranslator()
// Installs the optimizer's question
{
    groupJoinMethodRunnable = &runsGroupJoinMethod;
}
//---------------------------------------------------------------------------
bool hasOperatorTranslator(Operator& op)
// The chosen class's constructor
{
    return operatorTranslatorEntries[static_cast<unsigned>(chooseOperatorTranslator(op).translatorClass)].construct != nullptr;
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeOperatorTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet&& requiredIUs)
// The required IUs go to the constructor as the choice says; a throwing
// constructor leaves nothing behind
{
    OperatorTranslatorChoice choice = chooseOperatorTranslator(*op);
    auto& entry = operatorTranslatorEntries[static_cast<unsigned>(choice.translatorClass)];
    if (!entry.construct) refuseMissingTranslator("the operator", operatorKindName(static_cast<unsigned>(op->getKind())));
    switch (choice.iuPassing) {
        case RequiredIUPassing::None: return entry.construct(context, op, pipeline, nullptr);
        case RequiredIUPassing::Own: return entry.construct(context, op, pipeline, &requiredIUs);
        case RequiredIUPassing::Temporary: {
            IUSet temporary(std::move(requiredIUs));
            return entry.construct(context, op, pipeline, &temporary);
        }
    }
    throw RuntimeException(sqlstate::InternalError, sourceMessage(translatorFactorySource, "should be unreachable"));
}
//---------------------------------------------------------------------------
std::unique_ptr<ExpressionTranslator> makeExpressionTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
// By kind; no translator outside the table
{
    auto kind = static_cast<uint32_t>(expression->getKind());
    if (kind >= expressionKindCount) return nullptr;
    ExpressionTranslatorConstructor construct = expressionTranslatorConstructors[kind];
    if (!construct) refuseMissingTranslator("the expression", expressionKindName(kind));
    return construct(context, expression, pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
