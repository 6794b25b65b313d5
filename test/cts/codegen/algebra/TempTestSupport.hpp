#pragma once
//---------------------------------------------------------------------------
#include "PipelineTestSupport.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/setops/LocalTempTranslator.hpp"
#include "cts/codegen/algebra/setops/TempTempScanTranslator.hpp"
#include "cts/codegen/algebra/setops/TempTranslator.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
// Plans over a temp: a row source of numbers with NULLs and strings below
// the temp, readers recording what they consume, compiled for the VM
//---------------------------------------------------------------------------
namespace talvo::temptestsupport {
//---------------------------------------------------------------------------
using namespace talvo::pipelinetestsupport;
//---------------------------------------------------------------------------
/// The rows the readers consumed, as text "reader:a:b:c"
struct RowLog {
    /// Guards rows
    std::mutex mutex;
    /// The rows
    std::vector<std::string> rows;
};
/// The row a worker is recording
inline thread_local std::string pendingTempRow;
/// Starts a consumed row with its numbers
inline void recordTempNumbers(RowLog*, int64_t a, int32_t reader, int32_t b, bool bNull) {
    pendingTempRow = std::to_string(reader) + ":" + std::to_string(a) + ":" + (bNull ? "null" : std::to_string(b));
}
/// Ends the row with its text
inline void recordTempText(RowLog* log, RuntimeString c, bool cNull) {
    std::string row = pendingTempRow + ":" + (cNull ? "null" : std::string(c.view()));
    std::lock_guard lock(log->mutex);
    log->rows.push_back(std::move(row));
}
inline const RuntimeFunctionDescriptor recordTempNumbersDescriptor = RuntimeFunctionDescriptor::describe("recordTempNumbers", &recordTempNumbers, 0);
inline const RuntimeFunctionDescriptor recordTempTextDescriptor = RuntimeFunctionDescriptor::describe("recordTempText", &recordTempText, 0);
//---------------------------------------------------------------------------
/// The short text of even numbers
constexpr std::string_view evenText = "even";
/// The out-of-line text of odd numbers
constexpr std::string_view oddText = "an odd number, told at length";
//---------------------------------------------------------------------------
/// The expected row of number n for a reader
inline std::string expectedRow(uint32_t reader, uint64_t n) {
    std::string b = (n % 3 == 0) ? "null" : std::to_string(n * 10);
    std::string c = (n % 4 == 0) ? "null" : std::string((n % 2) ? oddText : evenText);
    return std::to_string(reader) + ":" + std::to_string(n) + ":" + b + ":" + c;
}
//---------------------------------------------------------------------------
/// The source of the temp's input: for number n binds the test scan's
/// columns to n (bigint), n*10 (integer, NULL when n%3 is 0) and a text
/// (NULL when n%4 is 0, short when n is even, long when odd)
class RowSource : public NumberSource {
    public:
    /// The scan whose columns are bound
    test::TestScan* scan;

    /// Constructor
    RowSource(CompilationContext& context, test::TestScan* scan, Pipeline& pipeline, uint8_t mode, RunLog* log, uint64_t count) : NumberSource(context, scan, pipeline, mode, log, count, "rows"), scan(scan) {}

    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override {
        CodeGen& codegen = *context->codegen;
        IRInt64 n(&codegen, localState.load(IRType(IRTypeKind::Int64)));
        consumer.bindIU(scan->column(0), SQLValue{&codegen, n.id, SQLValue::noValue, scan->column(0)->type, 0});
        IRInt32 b(n * 10);
        consumer.bindIU(scan->column(1), SQLValue{&codegen, b.id, ((n % 3) == 0).id, scan->column(1)->type, 0});
        SQLValue even{&codegen, codegen.stringValue(evenText.size(), evenText.data()).id, SQLValue::noValue, scan->column(2)->type, 2};
        SQLValue odd{&codegen, codegen.stringValue(oddText.size(), oddText.data()).id, SQLValue::noValue, scan->column(2)->type, 2};
        SQLValue c = SQLValue::select(codegen, (n % 2) == 0, even, odd);
        c.isNull = ((n % 4) == 0).id;
        consumer.bindIU(scan->column(2), c);
        consumer.consume();
    }
};
//---------------------------------------------------------------------------
/// Emits the recording of a row: the IUs bigint, nullable integer, nullable
/// text; with no IUs a row of zero and NULLs
inline void emitRecordRow(ConsumerContext& consumer, RowLog* log, uint32_t reader, const std::vector<IU*>& ius) {
    CodeGen& codegen = *consumer.getContext().codegen;
    IRBool yes(codegen, true);
    SQLValue a{&codegen, IRInt64(codegen, 0).id, SQLValue::noValue, 0, 0}, b{&codegen, IRInt32(codegen, 0).id, yes.id, 0, 0}, c{&codegen, codegen.stringValue(0, "").id, yes.id, 0, 0};
    if (!ius.empty()) a = consumer.getIU(ius[0]), b = consumer.getIU(ius[1]), c = consumer.getIU(ius[2]);
    auto isNull = [&](const SQLValue& value) { return value.isNull == SQLValue::noValue ? IRBool(codegen, false).id : value.isNull; };
    uint32_t numbers[] = {IRPtr(codegen, log).id, a.value, IRInt32(codegen, static_cast<int32_t>(reader)).id, b.value, isNull(b)};
    codegen.callRuntime(recordTempNumbersDescriptor, numbers, 5);
    uint32_t text[] = {IRPtr(codegen, log).id, c.value, isNull(c)};
    codegen.callRuntime(recordTempTextDescriptor, text, 3);
}
//---------------------------------------------------------------------------
/// The plan's output over a temp's own step: records the given IUs
class RowOutput : public OutputTranslator {
    public:
    /// The log
    RowLog* log;
    /// The IUs recorded
    std::vector<IU*> ius;

    /// Constructor
    RowOutput(CompilationContext& context, Pipeline* pipeline, RowLog* log, std::vector<IU*> ius) : OutputTranslator(context, pipeline), log(log), ius(std::move(ius)) {}

    void consume(ConsumerContext& consumer) override { emitRecordRow(consumer, log, 9, ius); }
};
//---------------------------------------------------------------------------
/// A reader of a temp scan: records the columns the scan bound
class RowSink : public OperatorTranslator {
    public:
    /// The log
    RowLog* log;
    /// The number in the log
    uint32_t reader;
    /// The IUs recorded: bigint, nullable integer, nullable text
    std::vector<IU*> ius;

    /// Constructor
    RowSink(CompilationContext& context, Operator* op, Pipeline* pipeline, RowLog* log, uint32_t reader, std::vector<IU*> ius) : OperatorTranslator(context, op, pipeline), log(log), reader(reader), ius(std::move(ius)) {}

    void produce(std::vector<Pipeline*>&, std::vector<Pipeline*>&, std::vector<uint32_t>&, bool*) override {}
    void consume(ConsumerContext& consumer) override { emitRecordRow(consumer, log, reader, ius); }
};
//---------------------------------------------------------------------------
/// A context that makes a row source for the test scan below the temp
class RowContext : public CompilationContext {
    public:
    /// The scan below the temp
    test::TestScan* scan = nullptr;
    /// The run log of the row source
    RunLog* runLog = nullptr;
    /// The number of rows
    uint64_t count = 0;
    /// The mode of the row source
    uint8_t mode = 0;
    /// The required IUs the scan was asked for
    IUSet requested;

    /// Constructor
    explicit RowContext(CodeGen& codegen) : CompilationContext(codegen, nullptr, false) {}

    OperatorTranslator& createTranslator(Operator* op, Pipeline* parent, IUSet&& requiredIUs) override {
        if (op != scan) return CompilationContext::createTranslator(op, parent, std::move(requiredIUs));
        requested = std::move(requiredIUs);
        OperatorTranslator* result = storeTranslator(op, std::make_unique<RowSource>(*this, scan, *parent, mode, runLog, count));
        translatorsUnderConstruction.erase(op);
        return *result;
    }
};
//---------------------------------------------------------------------------
/// Generates a plan and compiles it for the VM the way compilePlan does it
inline ExecutionPlan& compileTempPlan(CodeGen& codegen, CompilationContext& context, OutputTranslator& output, std::unique_ptr<ExecutionPlan>& plan) { return pipelinetestsupport::compilePlanForVM(codegen, context, output, plan); }
//---------------------------------------------------------------------------
/// The test scan below a temp: bigint a, nullable integer b, nullable text c
inline test::TestScan* makeRowScan(double estimatedRows) {
    return new test::TestScan(1, {{"a", typeword::make(SqlTypeId::BigInt)}, {"b", typeword::make(SqlTypeId::Integer, 0, 0, true)}, {"c", typeword::make(SqlTypeId::Text, 0, 0, true)}}, estimatedRows);
}
//---------------------------------------------------------------------------
/// A temp over a test scan of count rows, read by two temp scans whose
/// columns list the source IUs in another order than the set's, each
/// feeding a row sink in a pipeline of its own below a serial driver
struct TempPlan {
    /// The run log
    RunLog runLog;
    /// The rows
    RowLog rows;
    /// The scan below the temp
    test::TestScan* scan;
    /// The temp
    Temp* temp;
    /// The temp scans
    OperatorPtr holder, reader;
    /// The driver's operator
    Map driverOperator;
    /// The code generator
    std::unique_ptr<CodeGen> codegen = std::make_unique<CodeGen>(true);
    /// The context
    std::unique_ptr<RowContext> context = std::make_unique<RowContext>(*codegen);
    /// The root pipeline
    std::unique_ptr<Pipeline> root = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    /// The output
    std::unique_ptr<SumSink> sink;
    /// The readers
    std::vector<std::unique_ptr<RowSink>> readers;
    /// The readers' pipelines
    std::vector<std::unique_ptr<Pipeline>> pipelines;
    /// The scans' translators
    std::vector<TempTempScanTranslator*> scans;
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;

    /// Constructor; the scan's estimated rows decide the temp's translator
    TempPlan(uint8_t mode, uint64_t count, double estimatedRows) {
        scan = makeRowScan(estimatedRows);
        temp = new Temp(OperatorPtr(scan));
        auto mappings = [&](std::vector<unsigned> order) {
            std::vector<OutputMapping> output;
            for (unsigned index : order) output.emplace_back(scan->column(index), std::make_unique<IU>(scan->column(index)->type, scan->column(index)->name + "'"));
            return output;
        };
        holder = OperatorPtr(new TempScan(OperatorPtr(temp), mappings({2, 0, 1})));
        reader = OperatorPtr(new TempScan(temp, mappings({1, 2, 0})));
        context->scan = scan;
        context->runLog = &runLog;
        context->count = count;
        context->mode = mode;
        context->pipelines.push_back(root.get());
        sink = std::make_unique<SumSink>(*context, root.get(), &runLog);
        sink->inputOperator = &driverOperator;
        root->translators.front() = sink.get();
        auto driver = std::make_unique<NumberSource>(*context, &driverOperator, *root, 0, &runLog, 1, "driver");
        sink->source = driver.get();
        context->registerTranslator(&driverOperator, std::move(driver));
        uint32_t number = 0;
        for (TempScan* tempScan : {static_cast<TempScan*>(holder.get()), static_cast<TempScan*>(reader.get())}) {
            auto& output = tempScan->getOutput();
            std::vector<IU*> ius(3);
            for (auto& mapping : output)
                for (unsigned index = 0; index < 3; ++index)
                    if (mapping.getOriginal() == scan->column(index)) ius[index] = mapping.iu.get();
            readers.push_back(std::make_unique<RowSink>(*context, tempScan, root.get(), &rows, number++, ius));
            pipelines.push_back(std::make_unique<Pipeline>(readers.back().get(), 0, nullptr));
            root->addInputPipeline(pipelines.back().get(), nullptr);
            scans.push_back(static_cast<TempTempScanTranslator*>(&context->createTranslator(tempScan, pipelines.back().get(), IUSet())));
        }
        context->translators.push_back(sink.get());
    }
    /// Generates and compiles the plan
    ExecutionPlan& compile() { return compileTempPlan(*codegen, *context, *sink, plan); }
    /// The expected rows of both readers, sorted
    std::vector<std::string> expected(uint64_t count) const {
        std::vector<std::string> result;
        for (uint32_t reader = 0; reader < 2; ++reader)
            for (uint64_t n = 0; n < count; ++n) result.push_back(expectedRow(reader, n));
        std::sort(result.begin(), result.end());
        return result;
    }
    /// The recorded rows, sorted
    std::vector<std::string> recorded() {
        std::sort(rows.rows.begin(), rows.rows.end());
        return rows.rows;
    }
};
//---------------------------------------------------------------------------
/// A temp over a test scan of count rows as the source of the plan's output,
/// which records the given columns of the scan
struct OwnStepPlan {
    /// The run log
    RunLog runLog;
    /// The rows
    RowLog rows;
    /// The temp, holding the scan
    Temp temp;
    /// The scan below the temp
    test::TestScan* scan;
    /// The code generator
    std::unique_ptr<CodeGen> codegen = std::make_unique<CodeGen>(true);
    /// The context
    std::unique_ptr<RowContext> context = std::make_unique<RowContext>(*codegen);
    /// The root pipeline
    std::unique_ptr<Pipeline> root = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    /// The output
    std::unique_ptr<RowOutput> output;
    /// The temp's translator
    TempTranslatorBase* translator = nullptr;
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;

    /// Constructor; with columns the output records the scan's columns, else empty rows
    OwnStepPlan(uint8_t mode, uint64_t count, double estimatedRows, bool columns) : temp(OperatorPtr(makeRowScan(estimatedRows))) {
        scan = static_cast<test::TestScan*>(temp.getInput(0));
        context->scan = scan;
        context->runLog = &runLog;
        context->count = count;
        context->mode = mode;
        context->pipelines.push_back(root.get());
        std::vector<IU*> ius;
        if (columns) ius = {scan->column(0), scan->column(1), scan->column(2)};
        output = std::make_unique<RowOutput>(*context, root.get(), &rows, ius);
        output->inputOperator = &temp;
        root->translators.front() = output.get();
        translator = static_cast<TempTranslatorBase*>(&context->createTranslator(&temp, root.get(), IUSet(ius.data(), ius.size())));
        context->translators.push_back(output.get());
    }
    /// The recorded rows, sorted
    std::vector<std::string> recorded() {
        std::sort(rows.rows.begin(), rows.rows.end());
        return rows.rows;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
