#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/tuples/ChainingHashTableLogic.hpp"
#include "cts/codegen/algebra/aggregation/GroupingSetTables.hpp"
#include "cts/codegen/algebra/tuples/HashTableConfig.hpp"
#include "cts/codegen/algebra/tuples/HashTableHolder.hpp"
#include "cts/codegen/algebra/tuples/RobinHoodHashTableLogic.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <map>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace hashtableholdertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::planruntestsupport;
using namespace talvo::pipelinetestsupport;
//---------------------------------------------------------------------------
/// A non-nullable integer type
const TypeWord plainIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, false);
/// A nullable text type
const TypeWord nullableTextType = typeword::make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
/// A test translator over the holder: builds the table in parallel from its
/// input (key column 0, payload column 1; the extra payload holds ten times
/// the payload), then scans it and probes every entry's own key, producing
/// (key, payload, extra payload, matches) per stored entry
class ProbeScanTranslator : public ParallelTranslator {
    public:
    /// The holder
    HashTableHolder holder;
    /// The input pipeline
    unique_ptr<Pipeline> inputPipeline;
    /// The table in global state
    uint32_t tableOffset = 0;
    /// The collector in the input pipeline's local state
    uint32_t collectorOffset = 0;
    /// The input's payload IU
    IU* payloadIU;
    /// The outputs: the stored key (integer keys only), the payload, the extra payload, the matches
    IU* keyOut;
    IU* payloadOut;
    IU* extraOut;
    IU* matchesOut;

    ProbeScanTranslator(CompilationContext& context, Operator* op, Pipeline& pipeline, Operator* input, const vector<IU*>& inputIUs, const HashTableHolder::Key& key, HashTableHolder::Mode mode, const vector<IU*>& outputs)
        : ParallelTranslator(context, op, pipeline), payloadIU(inputIUs[1]), keyOut(outputs[0]), payloadOut(outputs[1]), extraOut(outputs[2]), matchesOut(outputs[3]) {
        inputPipeline = make_unique<Pipeline>(this, 0, nullptr);
        {
            StateObjectGuard guard(context, inputPipeline.get(), false);
            IUSet required;
            for (IU* iu : inputIUs) required.insert(iu);
            context.createTranslator(input, inputPipeline.get(), std::move(required));
            pipeline.addInputPipeline(inputPipeline.get(), nullptr);
        }
        pipeline.addSource(this, inputPipeline->executionMode);
        IUSet payload;
        payload.insert(payloadIU);
        HashTableHolder::Setup setup;
        setup.extraPayloadSize = 8;
        setup.mode = mode;
        setup.duplicates = true;
        holder.setup(&key, 1, payload, setup);
        tableOffset = context.allocateState(static_cast<uint32_t>(holder.getTableSize()), 8);
        collectorOffset = inputPipeline->allocateLocalState(static_cast<uint32_t>(holder.getCollectorSize()), 8);
    }

    string displayName() override { return "probeScan"; }
    IRPtr table() { return context->statePointer(tableOffset); }
    void setupGlobalState() override { holder.generateInit(table()); }
    void cleanupGlobalState() override { holder.generateDestroy(table()); }
    void initializeLocalState(Pipeline& target) override {
        if (&target == inputPipeline.get()) holder.generateCollectorInit(inputPipeline->localStatePointer(*context, collectorOffset));
    }
    void destroyLocalState(Pipeline& target) override {
        if (&target == inputPipeline.get()) holder.generateCollectorDestroy(inputPipeline->localStatePointer(*context, collectorOffset));
    }
    void afterPipeline(Pipeline& target) override {
        if (&target != inputPipeline.get()) return;
        holder.generatePrepareForInsertEntries(table(), IRPtr(context->codegen, context->globalState().id), collectorOffset);
        inputPipeline->addPerObjectStep(*context, this, collectorOffset, "mergeInputCollectors", [this](ConsumerContext&, IRPtr collector) { holder.generateInsertEntries(table(), collector); });
    }
    void consume(ConsumerContext& consumer) override {
        struct Store {
            ConsumerContext* consumer;
            IU* payload;
        } store{&consumer, payloadIU};
        holder.collect(consumer, inputPipeline->localStatePointer(*context, collectorOffset), nullptr, [store = &store](IRPtr extra) {
            SQLValue value = store->consumer->getIU(store->payload);
            CodeGen& codegen = *value.codegen;
            IRInt32 payload(&codegen, value.value);
            extra.store(IRType(IRTypeKind::Int32), payload * 10);
        });
    }
    void setupJob(IRPtr job) override { holder.generateScanJobInit(table(), job, IRUInt64()); }
    void produceMorsel(ConsumerContext& consumer, IRPtr morsel) override {
        struct Visit {
            ProbeScanTranslator* self;
            ConsumerContext* consumer;
        } visit{this, &consumer};
        holder.scanMorsel(morsel, [visit = &visit](const HashTableHolder::Entry& entry) { visit->self->emitEntry(*visit->consumer, entry); });
    }
    /// Probes the entry's key, counting the matches, and hands the entry on
    void emitEntry(ConsumerContext& consumer, const HashTableHolder::Entry& entry) {
        CodeGen& codegen = *context->codegen;
        SQLValueVector keys = holder.getLayout().keyValues(*entry.values);
        IRVariable matches(codegen, IRType(IRTypeKind::Int64), "matches");
        matches.store(IRUInt64(codegen, 0ull));
        IRPtr counter = matches.pointer();
        holder.lookup(table(), keys.data(), defaultCancellationCheck(*context), [counter](const HashTableHolder::Entry&) {
            IRUInt64 count(counter.codegen, counter.load(IRType(IRTypeKind::Int64)));
            counter.store(IRType(IRTypeKind::Int64), count + 1ull);
        }, 1);
        ConsumerContext tuple(consumer);
        if (typeword::id(keys[0].type) == static_cast<uint8_t>(SqlTypeId::Integer)) tuple.bindIU(keyOut, keys[0]);
        uint32_t payloadPosition = holder.getLayout().keyCount;
        tuple.bindIU(payloadOut, (*entry.values)[payloadPosition]);
        IRInt32 extra(&codegen, entry.payload.load(IRType(IRTypeKind::Int32)));
        tuple.bindIU(extraOut, SQLValue{&codegen, extra.id, SQLValue::noValue, plainIntegerType, 0});
        IRInt32 count(IRUInt64(&codegen, matches.load()));
        tuple.bindIU(matchesOut, SQLValue{&codegen, count.id, SQLValue::noValue, plainIntegerType, 0});
        tuple.consume();
    }
};
//---------------------------------------------------------------------------
/// A key of the input rows: an integer, a text or NULL
struct Key {
    /// Set for an integer key
    optional<int32_t> number;
    /// Set for a text key
    optional<string> text;
};
/// An input row: the key and the payload
struct InputRow {
    Key key;
    int32_t payload;
};
//---------------------------------------------------------------------------
/// The set-up of one run
struct TableSetup {
    /// The value of the setting hashtable: "c" or "r"
    const char* table;
    /// The holder's mode
    HashTableHolder::Mode mode;
    /// The key type
    TypeWord keyType;
    /// The key's collation name ("" for none)
    const char* collation;
    /// Text keys?
    bool textKeys;
};
//---------------------------------------------------------------------------
/// Builds, compiles and runs the plan over the rows with the workers and
/// the inline mode; the rows of the output sorted: (key, payload, extra,
/// matches), without the key for text keys
RunOutcome runProbeScan(const TableSetup& setup, const vector<InputRow>& input, uint32_t workers, CodeGen::InlineMode inlineMode = CodeGen::InlineMode::Cheap) {
    test::ScopedSetting table("hashtable", setup.table);
    // The input
    vector<NamedIU> attributes;
    TypeWord inputKeyType = setup.textKeys ? nullableTextType : nullableIntegerType;
    attributes.push_back(NamedIU{"k", make_unique<IU>(inputKeyType, "k")});
    attributes.push_back(NamedIU{"p", make_unique<IU>(nullableIntegerType, "p")});
    vector<IU*> inputIUs{attributes[0].iu.get(), attributes[1].iu.get()};
    vector<ExpressionPtr> values;
    for (auto& row : input) {
        Value key = Value::makeNull(inputKeyType);
        if (row.key.number) key = Value::makeInt32(inputKeyType, *row.key.number);
        if (row.key.text) key = Value::makeText(inputKeyType, *row.key.text);
        values.emplace_back(ExpressionParent(), make_unique<ConstExpression>(key));
        values.emplace_back(ExpressionParent(), make_unique<ConstExpression>(Value::makeInt32(nullableIntegerType, row.payload)));
    }
    InlineTable inlineTable(std::move(attributes), input.size(), std::move(values));
    // The outputs
    vector<unique_ptr<IU>> outputs;
    for (const char* name : {"key", "payload", "extra", "matches"}) outputs.push_back(make_unique<IU>(nullableIntegerType, name));
    vector<IU*> outputIUs;
    for (auto& iu : outputs) outputIUs.push_back(iu.get());
    vector<unique_ptr<Expression>> columns;
    for (size_t index = setup.textKeys ? 1 : 0; index < outputs.size(); ++index) columns.push_back(reference(outputs[index].get()));
    vector<Expression*> columnPointers;
    for (auto& column : columns) columnPointers.push_back(column.get());
    // The plan, placed by hand
    Map op;
    auto codegen = make_unique<CodeGen>(true);
    codegen->setInlineMode(inlineMode);
    auto context = make_unique<CompilationContext>(*codegen, nullptr, false);
    auto root = make_unique<Pipeline>(nullptr, 0, nullptr);
    context->pipelines.push_back(root.get());
    CollectedRows rows;
    auto output = make_unique<CollectingOutput>(*context, root.get(), &rows, columnPointers);
    output->inputOperator = &op;
    root->translators.front() = output.get();
    IURefExpression keyExpression(inputIUs[0]);
    HashTableHolder::Key key{&keyExpression, setup.keyType, parseCollationName(setup.collation)};
    context->registerTranslator(&op, make_unique<ProbeScanTranslator>(*context, &op, *root, &inlineTable, inputIUs, key, setup.mode, outputIUs));
    context->translators.push_back(output.get());
    unique_ptr<ExecutionPlan> plan;
    RunOutcome outcome;
    try {
        compilePlanForVM(*codegen, *context, *output, plan);
    } catch (const RuntimeException& e) {
        outcome.sqlState = e.sqlState();
        return outcome;
    }
    if (auto error = runPlan(*plan, workers)) outcome.sqlState = error->sqlState();
    outcome.rows = std::move(rows.rows);
    sort(outcome.rows.begin(), outcome.rows.end());
    return outcome;
}
//---------------------------------------------------------------------------
/// Integer input rows: keys 0 to n-1 (n = count), key k three times when k % 5 == 0, and NULL keys with the payloads given
vector<InputRow> integerRows(int32_t count, const vector<int32_t>& nullPayloads) {
    vector<InputRow> rows;
    int32_t payload = 1;
    for (int32_t k = 0; k < count; ++k)
        for (int32_t copy = 0; copy < (k % 5 == 0 ? 3 : 1); ++copy) rows.push_back({{k, nullopt}, payload++});
    for (int32_t nullPayload : nullPayloads) rows.push_back({{nullopt, nullopt}, nullPayload});
    return rows;
}
//---------------------------------------------------------------------------
/// The expected output of integerRows: every stored entry with its extra
/// payload and the matches of its key; NULL keys kept as nulls says
vector<Row> expectedIntegerRows(const vector<InputRow>& input, bool keepNulls, bool nullsMatch) {
    map<int32_t, int32_t> counts;
    int32_t nullCount = 0;
    for (auto& row : input) {
        if (row.key.number)
            ++counts[*row.key.number];
        else
            ++nullCount;
    }
    vector<Row> rows;
    for (auto& row : input) {
        if (row.key.number) {
            rows.push_back({row.key.number, row.payload, row.payload * 10, counts[*row.key.number]});
        } else if (keepNulls) {
            rows.push_back({nullopt, row.payload, row.payload * 10, nullsMatch ? nullCount : 0});
        }
    }
    sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
TEST(HashTableHolder, ParallelBuildsProbeAndScanEveryEntry) {
    // 3000 keys, every fifth three times, and three NULL keys: grouping
    // semantics (nullable key type, NULL matches NULL), join semantics (NULL
    // keys are dropped) and the outer-join mode (NULL keys kept for scans only)
    struct Case {
        const char* name;
        TableSetup setup;
        bool keepNulls;
        bool nullsMatch;
    };
    const Case cases[] = {
        {"chaining, NULL equals NULL", {"c", HashTableHolder::Mode::Plain, nullableIntegerType, "", false}, true, true},
        {"robin hood, NULL equals NULL", {"r", HashTableHolder::Mode::Plain, nullableIntegerType, "", false}, true, true},
        {"chaining, NULL keys dropped", {"c", HashTableHolder::Mode::Plain, plainIntegerType, "", false}, false, false},
        {"robin hood, NULL keys dropped", {"r", HashTableHolder::Mode::Plain, plainIntegerType, "", false}, false, false},
        {"chaining, NULL keys in an extra slot", {"c", HashTableHolder::Mode::KeepNullKeys, plainIntegerType, "", false}, true, false},
        {"robin hood, NULL keys in an extra slot", {"r", HashTableHolder::Mode::KeepNullKeys, plainIntegerType, "", false}, true, false},
        {"chaining, unmatchable keys kept", {"c", HashTableHolder::Mode::KeepUnmatchable, plainIntegerType, "", false}, true, false},
        {"robin hood, unmatchable keys kept", {"r", HashTableHolder::Mode::KeepUnmatchable, plainIntegerType, "", false}, true, false},
    };
    vector<InputRow> input = integerRows(3000, {-1, -2, -3});
    for (const Case& c : cases) {
        vector<Row> expected = expectedIntegerRows(input, c.keepNulls, c.nullsMatch);
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(string(c.name) + ", workers " + to_string(workers));
            RunOutcome outcome = runProbeScan(c.setup, input, workers);
            ASSERT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST(HashTableHolder, AnEmptyInputScansNothing) {
    for (const char* table : {"c", "r"})
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(string(table) + ", workers " + to_string(workers));
            RunOutcome outcome = runProbeScan({table, HashTableHolder::Mode::KeepNullKeys, plainIntegerType, "", false}, {}, workers);
            ASSERT_EQ(outcome.sqlState, "");
            EXPECT_TRUE(outcome.rows.empty());
        }
}
//---------------------------------------------------------------------------
TEST(HashTableHolder, KeysHashAndCompareUnderTheirCollation) {
    // Case-insensitive: 'a' and 'A' are one key; byte order: two
    vector<InputRow> input = {{{nullopt, "a"}, 1}, {{nullopt, "A"}, 2}, {{nullopt, "b"}, 3}, {{nullopt, "B"}, 4}, {{nullopt, "c"}, 5}, {{nullopt, nullopt}, 6}};
    struct Case {
        const char* name;
        const char* collation;
        vector<Row> expected;
    };
    const Case cases[] = {
        {"case-insensitive", "en_US_CI", {{1, 10, 2}, {2, 20, 2}, {3, 30, 2}, {4, 40, 2}, {5, 50, 1}, {6, 60, 1}}},
        {"byte order", "", {{1, 10, 1}, {2, 20, 1}, {3, 30, 1}, {4, 40, 1}, {5, 50, 1}, {6, 60, 1}}},
    };
    for (const Case& c : cases)
        for (const char* table : {"c", "r"})
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(string(c.name) + ", " + table + ", workers " + to_string(workers));
                RunOutcome outcome = runProbeScan({table, HashTableHolder::Mode::Plain, nullableTextType, c.collation, true}, input, workers);
                ASSERT_EQ(outcome.sqlState, "");
                EXPECT_EQ(outcome.rows, c.expected);
            }
}
//---------------------------------------------------------------------------
TEST(HashTableHolder, InlinedRuntimeFunctionsGiveTheSameResults) {
    // The chaining lookups are inlined only in mode All, the scan bounds from mode Cheap on
    vector<InputRow> input = integerRows(500, {-1});
    vector<Row> expected = expectedIntegerRows(input, true, true);
    for (auto mode : {CodeGen::InlineMode::None, CodeGen::InlineMode::Cheap, CodeGen::InlineMode::All})
        for (const char* table : {"c", "r"}) {
            SCOPED_TRACE(string(table) + ", inline mode " + to_string(static_cast<int>(mode)));
            RunOutcome outcome = runProbeScan({table, HashTableHolder::Mode::Plain, nullableIntegerType, "", false}, input, 8, mode);
            ASSERT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, expected);
        }
}
//---------------------------------------------------------------------------
TEST(HashTableHolder, TheSettingChoosesTheLogic) {
    struct Case {
        const char* text;
        HashTableKind kind;
    };
    const Case cases[] = {{"a", HashTableKind::Chaining}, {"auto", HashTableKind::Chaining}, {"c", HashTableKind::Chaining}, {"r", HashTableKind::RobinHood}, {"RobinHood", HashTableKind::RobinHood}, {"robinhood", HashTableKind::RobinHood}, {"Robin", HashTableKind::Chaining}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Setting& setting = *findSetting("hashtable");
        bool parsed = setting.set(c.text);
        HashTableConfig config;
        config.entrySize = 12;
        EXPECT_EQ(createHashTableLogic(config)->getKind(), parsed ? c.kind : HashTableKind::Chaining);
        setting.reset();
    }
    // A text whose first letter is no key is refused and the value stays
    Setting& setting = *findSetting("hashtable");
    ASSERT_TRUE(setting.set("r"));
    EXPECT_FALSE(setting.set("x"));
    EXPECT_FALSE(setting.set(""));
    EXPECT_EQ(setting.valueText(), "r");
    EXPECT_EQ(setting.typeName(), "Auto:'a', Chaining:'c', RobinHood:'r'");
    setting.reset();
    EXPECT_EQ(setting.valueText(), "a");
}
//---------------------------------------------------------------------------
TEST(HashTableHolder, TheConfigurationSetsExtraSlotsAndProbing) {
    struct Case {
        HashTableConfig config;
        uint32_t extraSlots;
        bool allMatches;
        uint64_t robinHoodElementSize;
    };
    const Case cases[] = {
        {{12, 0, 0, 0}, 0, false, 16 + 8},
        {{12, 1, 0, 0}, 0, true, 16 + 16},
        {{16, 0, 1, 0}, 1, false, 16 + 16},
        {{16, 0, 0, 1}, 2, false, 16 + 16},
        {{5, 1, 1, 1}, 2, true, 8 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.config.entrySize) + " " + to_string(c.config.probeAllMatches) + to_string(c.config.oneExtraSlot) + to_string(c.config.twoExtraSlots));
        ChainingHashTableLogic chaining(c.config);
        EXPECT_EQ(chaining.getExtraSlots(), c.extraSlots);
        EXPECT_EQ(chaining.probesAllMatches(), c.allMatches);
        EXPECT_EQ(chaining.getTableSize(), 72u);
        EXPECT_EQ(chaining.getCollectorSize(), 88u);
        RobinHoodHashTableLogic robinHood(c.config);
        EXPECT_EQ(robinHood.getExtraSlots(), c.extraSlots);
        EXPECT_EQ(robinHood.getElementSize(), c.robinHoodElementSize);
        EXPECT_EQ(robinHood.chainsDuplicates(), c.config.probeAllMatches || c.config.oneExtraSlot || c.config.twoExtraSlots);
        EXPECT_EQ(robinHood.getTableSize(), 80u);
        EXPECT_EQ(robinHood.getCollectorSize(), 56u);
    }
}
//---------------------------------------------------------------------------
TEST(HashTableHolder, EstimatesGiveSaneCapacities) {
    struct Case {
        double estimate;
        uint64_t capacity;
    };
    const Case cases[] = {{-1, 1024}, {-1e300, 1024}, {0, 1024}, {0.5, 1024}, {nan(""), 1024}, {1, 1}, {1000.2, 1001}, {1e300, uint64_t(1) << 24}, {numeric_limits<double>::infinity(), uint64_t(1) << 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.estimate);
        EXPECT_EQ(hashTableInitialCapacity(c.estimate), c.capacity);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
