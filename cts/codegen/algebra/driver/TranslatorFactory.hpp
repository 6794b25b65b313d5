#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class Expression;
class ExpressionTranslator;
class IUSet;
class Operator;
class OperatorTranslator;
class Pipeline;
//---------------------------------------------------------------------------
/// The operator translator classes
enum class OperatorTranslatorClass : uint8_t {
    AnalyzePlan,
    ArrayUnnest,
    AssertSingle,
    CSVScan,
    CSVWriter,
    ContinuousViewScan,
    Delete,
    EarlyProbe,
    FileOutput,
    GenerateSeriesSource,
    GenerateSeries,
    GroupingSets,
    GroupBy,
    EagerRightGroupJoin,
    GroupJoin,
    InlineTable,
    Insert,
    IterationUnionAll,
    Iteration,
    IterationIncrementScanUnionAll,
    IterationIncrementScan,
    BNLJoin,
    IndexNLJoin,
    BandJoin,
    KdBandJoin,
    HashJoin,
    JSONArrayElements,
    KMeans,
    Map,
    MultiwayJoin,
    SetOperationTempScan,
    TempTempScan,
    GroupByTempScan,
    RegexSplit,
    Sample,
    Select,
    UnionAll,
    SetOperation,
    Sort,
    StreamScan,
    SystemTableScan,
    TableScan,
    LocalTemp,
    Temp,
    TestDataTable,
    Update,
    Window
};
/// The number of operator translator classes
inline constexpr unsigned operatorTranslatorClassCount = 47;
/// How a translator class receives the required IUs
enum class RequiredIUPassing : uint8_t {
    /// Not at all
    None,
    /// Moved into a temporary set that lives while the constructor runs
    Temporary,
    /// The factory's own set
    Own
};
/// The factory's choice for one operator
struct OperatorTranslatorChoice {
    /// The class
    OperatorTranslatorClass translatorClass;
    /// How it receives the required IUs
    RequiredIUPassing iuPassing;
};
/// Constructs a translator of one class; requiredIUs is null for classes that take none
using OperatorTranslatorConstructor = std::unique_ptr<OperatorTranslator> (*)(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
/// Constructs an expression translator
using ExpressionTranslatorConstructor = std::unique_ptr<ExpressionTranslator> (*)(CompilationContext& context, Expression* expression, Pipeline* pipeline);
//---------------------------------------------------------------------------
/// The class name of an operator translator class ("HashJoinTranslator")
const char* operatorTranslatorClassName(OperatorTranslatorClass translatorClass);
/// Chooses the translator of an operator by its kind and properties; an
/// impossible group-join method or temp-scan source raises XX000
OperatorTranslatorChoice chooseOperatorTranslator(Operator& op);
/// Is the translator that the factory would choose for the operator built?
bool hasOperatorTranslator(Operator& op);
/// Has the optimizer expand every group join whose method no translator runs
/// into a join and a grouping (the server's plans; tests see the plain plans)
void expandGroupJoinsWithoutTranslator();
/// The translator of an operator, owned by the caller
std::unique_ptr<OperatorTranslator> makeOperatorTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet&& requiredIUs);
/// The translator of an expression, owned by the caller; null for a kind outside the table
std::unique_ptr<ExpressionTranslator> makeExpressionTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
/// Refuses the compilation of a construct whose translator is not built yet
/// with 0A000 "code generation of <what> \"<kind>\" is not implemented yet"
[[noreturn]] void refuseMissingTranslator(const char* what, const char* kindName);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
