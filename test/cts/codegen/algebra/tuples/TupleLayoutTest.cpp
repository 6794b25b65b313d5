/*
 * Checks how tuples of key and payload attributes are laid out, stored, loaded and bound back to
 * IUs, for a fixed kind, a compact (serialized) kind and the variant that picks one of the two.
 * The first tests only compute layouts and compare attribute lists, offsets and sizes. The binding
 * tests add a code generator and hand-picked value ids, so that a bound value can be traced to its
 * attribute without running any code. The last test generates code, runs it on a buffer and
 * compares the exact bytes and the values loaded back. Storing, loading and binding come after
 * computeLayout, as they work on the attribute list it builds.
 */
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/SerializedTupleLayout.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/codegen/algebra/tuples/TupleLayoutVariant.hpp"
#include "cts/codegen/storage/RelationLogicTestSupport.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tuplelayouttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::expressiontest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const TypeWord nullableBigint = typeword::make(SqlTypeId::BigInt, 0, 0, true);
// Not nullable, so that a payload of b and d mixes an attribute that can be NULL with one that
// cannot. The compact kind stores the two differently.
const TypeWord dateType = typeword::make(SqlTypeId::Date);
const TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
//---------------------------------------------------------------------------
/// IUs created in id order, so that sets list them in creation order
struct LayoutTest : ::testing::Test {
    IU a{integerType, "a"};
    IU t{nullableTextType, "t"};
    IU b{nullableBigint, "b"};
    IU d{dateType, "d"};
    IU n{nullableIntegerType, "n"};
    // Owns the expressions behind the keys, since a key holds just a plain pointer. Layout
    // attributes point to them too, so the fixture has to outlive the layouts, which are locals of
    // the test bodies.
    vector<unique_ptr<Expression>> expressions;

    /// A key of an expression the fixture keeps
    TupleLayoutBase::Key key(unique_ptr<Expression> expression, TypeWord type) {
        // Growing the vector moves the unique_ptrs but not the expressions, so the pointers in
        // keys handed out earlier stay valid.
        expressions.push_back(move(expression));
        return {expressions.back().get(), type};
    }
    /// A key referring to an IU in its own type
    TupleLayoutBase::Key key(IU& iu) { return key(ref(iu), iu.type); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(LayoutTest, AttributesAndBytes) {
    // One layout to compute and what it must look like. The rows are filled by position, so a new
    // field has to be added at the same place in each row.
    struct Case {
        const char* name;
        vector<TupleLayoutBase::Key> keys;
        vector<IU*> payload;
        bool deduplicate;
        // attributeCount covers keys and payload together, while keyCount covers the stored keys
        // after merging. Keys (a, a) give one attribute and one stored key, although two keys were
        // asked for.
        uint32_t attributeCount, keyCount;
        // keyOrder has one entry per requested key and names the attribute that holds it, so (a,
        // a) gives {0, 0}. castIndexes is filled just where a payload IU is taken from a key
        // stored in another type.
        vector<uint32_t> keyOrder, castIndexes;
        // Key offsets count from the start of the tuple, payload offsets from the start of the
        // payload part. In the first case the bigint has payload offset 0 but lies at byte 21 of
        // the tuple.
        vector<uint32_t> keyOffsets, payloadOffsets;
        // keySize includes the null bytes of the key part, and size is the key part plus the
        // payload part: 21 + 13 = 34 in the first case.
        uint32_t keySize, size;
    };
    // Nine separate IUs, so that deduplication cannot merge the keys, even though they share name
    // and type. Nine is the smallest count that no longer fits the bits of one null byte.
    IU* nine[9];
    vector<unique_ptr<IU>> nullableBools;
    // The loop variable is a reference, so the assignment below fills the array. The vector owns
    // the IUs and must live as long as the array is used.
    for (auto& iu : nine) {
        nullableBools.push_back(make_unique<IU>(nullableBool, "x"));
        iu = nullableBools.back().get();
    }
    // Where two literals are equal keys, they are two objects with the same content, so merging
    // has to compare expressions and not pointers. A key's type counts as well: a as integer and a
    // as bigint stay two attributes of 4 + 8 = 12 bytes.
    const Case cases[] = {
        // key part: integer at 0, text at 4, null byte 20; payload from 21: bigint, date at +8, null byte at +12
        {"keys then payload, no padding", {key(a), key(t)}, {&b, &d}, true, 4, 2, {0, 1}, {}, {0, 4}, {0, 8}, 21, 34},
        {"no keys: the payload alone", {}, {&b, &d}, true, 2, 0, {}, {}, {}, {0, 8}, 0, 13},
        {"no payload: the keys alone", {key(a)}, {}, true, 1, 1, {0}, {}, {0}, {}, 4, 4},
        {"equal keys share an attribute", {key(a), key(a)}, {}, true, 1, 1, {0, 0}, {}, {0}, {}, 4, 4},
        {"equal computed keys share an attribute", {key(literal(Value::makeInt32(integerType, 5)), bigintType), key(literal(Value::makeInt32(integerType, 5)), bigintType)}, {}, true, 1, 1, {0, 0}, {}, {0}, {}, 8, 8},
        {"without deduplication each key is stored", {key(a), key(a)}, {}, false, 2, 2, {0, 1}, {}, {0, 4}, {}, 8, 8},
        {"one key in two types", {key(a), key(ref(a), bigintType)}, {}, true, 2, 2, {0, 1}, {}, {0, 4}, {}, 12, 12},
        {"a key in its own type serves the payload", {key(a)}, {&a, &d}, true, 2, 1, {0}, {}, {0}, {0}, 4, 8},
        {"a cast key serves the payload through a cast", {key(ref(a), bigintType)}, {&a}, true, 1, 1, {0}, {0}, {0}, {}, 8, 8},
        {"without deduplication the payload has its copy", {key(ref(a), bigintType)}, {&a}, false, 2, 1, {0}, {}, {0}, {0}, 8, 12},
        {"nine nullable keys take two null bytes", {key(*nine[0]), key(*nine[1]), key(*nine[2]), key(*nine[3]), key(*nine[4]), key(*nine[5]), key(*nine[6]), key(*nine[7]), key(*nine[8])}, {}, true, 9, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, 11, 11},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        IUSet payload(c.payload.data(), c.payload.size());
        TupleLayout layout;
        layout.computeLayout(c.keys.data(), static_cast<uint32_t>(c.keys.size()), payload, c.deduplicate);
        EXPECT_EQ(layout.attributeCount(), c.attributeCount);
        EXPECT_EQ(layout.keyCount, c.keyCount);
        EXPECT_EQ(layout.keyOrder, c.keyOrder);
        EXPECT_EQ(layout.castIndexes, c.castIndexes);
        vector<uint32_t> keyOffsets, payloadOffsets;
        for (auto& entry : layout.keyRow.getEntries()) keyOffsets.push_back(entry.offset);
        for (auto& entry : layout.payloadRow.getEntries()) payloadOffsets.push_back(entry.offset);
        EXPECT_EQ(keyOffsets, c.keyOffsets);
        EXPECT_EQ(payloadOffsets, c.payloadOffsets);
        EXPECT_EQ(layout.keyRow.getTotalSize(), c.keySize);
        EXPECT_EQ(layout.getSize(), c.size);
        // Comparing the two null checks for inequality works as an exclusive or: it fails when
        // both pointers are set and also when neither is.
        for (auto& attribute : layout.attributes) EXPECT_NE(attribute.expression == nullptr, attribute.iu == nullptr) << "exactly one of expression and IU";
        // Just the attribute mapping is compared here, since the two kinds arrange their bytes
        // differently.
        SerializedTupleLayout serialized;
        serialized.computeLayout(c.keys.data(), static_cast<uint32_t>(c.keys.size()), payload, c.deduplicate);
        EXPECT_EQ(serialized.keyOrder, c.keyOrder) << "both kinds share the attribute list";
        EXPECT_EQ(serialized.castIndexes, c.castIndexes);
    }
    // The ninth nullable attribute has bit 0 of the second null byte
    TupleLayout layout;
    TupleLayoutBase::Key keys[9];
    for (uint32_t i = 0; i < 9; ++i) keys[i] = key(*nine[i]);
    layout.computeLayout(keys, 9, IUSet(), true);
    EXPECT_EQ(layout.keyRow.getNullByteCount(), 2u);
    // Null bits are numbered through the whole row: bit 8 means byte 8 / 8 = 1 and bit 8 % 8 = 0
    // within it.
    EXPECT_EQ(layout.keyRow.getEntries()[8].nullBit, 8u);
}
//---------------------------------------------------------------------------
TEST_F(LayoutTest, TheVariantChoosesTheCompactKindPastThirtyTwoNullableBytes) {
    vector<unique_ptr<IU>> ius;
    for (uint32_t i = 0; i < 4; ++i) ius.push_back(make_unique<IU>(nullableBigint, "p"));
    // Three nullable bigints take 3 * 8 = 24 bytes and four take 32, each plus one null byte, so
    // the two payloads lie on either side of the switch.
    IU* three[] = {ius[0].get(), ius[1].get(), ius[2].get()};
    IU* four[] = {ius[0].get(), ius[1].get(), ius[2].get(), ius[3].get()};
    TupleLayoutVariant variant;
    EXPECT_TRUE(variant.isSerialized()) << "a new variant holds an empty compact layout";
    TupleLayoutBase::Key keys[] = {key(a)};
    // The same variant is computed twice in a row, which also checks that it can change from
    // compact to fixed and back again.
    variant.computeLayout(keys, 1, IUSet(three, 3), true);
    EXPECT_FALSE(variant.isSerialized()) << "24 + 1 bytes stay fixed";
    EXPECT_EQ(variant.fixed().getSize(), 4u + 25u);
    variant.computeLayout(keys, 1, IUSet(four, 4), true);
    EXPECT_TRUE(variant.isSerialized()) << "32 + 1 bytes choose the compact kind";
    // One key and four payload attributes. Changing the kind leaves the attribute list as it would
    // be for a fixed layout.
    EXPECT_EQ(variant.base().attributeCount(), 5u);
    // The key a is a plain integer, so its 4 bytes are the whole fixed part of the key and no null
    // byte is added.
    EXPECT_EQ(variant.serialized().keySerializer.getFixedSize(), 4u);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An expression translator that counts its evaluations and yields fresh value ids
class CountingTranslator : public ExpressionTranslator {
    public:
    /// The evaluations
    int calls = 0;
    /// Constructor
    CountingTranslator(CompilationContext& context, Expression* expression) : ExpressionTranslator(context, expression) {}
    // The ids run 1000, 1001 and so on, so a repeated evaluation shows up twice: in the counter
    // and as a changed value id.
    SQLValue evaluate(ConsumerContext&) override { return SQLValue{context->codegen, static_cast<uint32_t>(1000 + calls++), SQLValue::noValue, expression->getType(), 1}; }
};
//---------------------------------------------------------------------------
/// A code generator with a compilation context, a pipeline and a scope
struct BindingTest : LayoutTest {
    // The order of these members matters: the context refers to the code generator, and the scope
    // to the context and the pipeline. Members are constructed from top to bottom and destroyed in
    // reverse.
    CodeGen codegen{true};
    CompilationContext context{codegen, nullptr, false};
    Pipeline pipeline{nullptr, 0, nullptr};
    IUScope scope{context, &pipeline, 0};

    /// A value with an id
    SQLValue value(uint32_t id, TypeWord type) { return SQLValue{&codegen, id, SQLValue::noValue, type, 1}; }
};
//---------------------------------------------------------------------------
/// Maps every IU onto one other IU
struct OntoMapper : IUMapper {
    IU* target;
    explicit OntoMapper(IU* target) : target(target) {}
    IU* map(IU*) override { return target; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BindingTest, APositionIsEvaluatedOnceAndKeysCanRepeat) {
    // Two literal objects with equal content, which the layout merges into one attribute with the
    // key order {0, 0}.
    TupleLayoutBase::Key keys[] = {key(literal(Value::makeInt32(integerType, 5)), integerType), key(literal(Value::makeInt32(integerType, 5)), integerType)};
    // The translator is registered under the first key's expression because the merged attribute
    // keeps that one. Were the second kept, the counter would stay at 0.
    auto translator = make_unique<CountingTranslator>(context, keys[0].expression);
    // Taken before the move, which empties the unique_ptr. The object itself lives on in the
    // context, so the counter can still be read.
    CountingTranslator& counting = *translator;
    context.expressionTranslators[keys[0].expression] = move(translator);
    TupleLayout layout;
    layout.computeLayout(keys, 2, IUSet(), true);
    ConsumerContext consumer(scope, nullptr);
    TransientValueVector values;
    // Creates one empty entry per attribute. valueAt later fills an entry on first use and returns
    // the stored value after that.
    layout.prepareValues(consumer, values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value.value, SQLValue::noValue) << "nothing evaluated yet";
    uint32_t first = layout.valueAt(values, 0).value;
    EXPECT_EQ(layout.valueAt(values, 1).value, first) << "both key positions name the one attribute";
    EXPECT_EQ(layout.valueAt(values, 0).value, first);
    EXPECT_EQ(counting.calls, 1);
    // Loaded values come one per attribute, here a single one, and keyValues spreads them over the
    // requested keys: {7} becomes {7, 7}.
    SQLValueVector loaded{value(7, integerType)};
    SQLValueVector inKeyOrder = layout.keyValues(loaded);
    ASSERT_EQ(inKeyOrder.size(), 2u);
    EXPECT_EQ(inKeyOrder[0].value, 7u);
    EXPECT_EQ(inKeyOrder[1].value, 7u);
}
//---------------------------------------------------------------------------
TEST_F(BindingTest, BindingCastsBackOnlyThroughCastIndexes) {
    // Casting a bound value emits instructions, so a function has to be under construction. Both
    // cases emit into this one.
    FunctionBuilder builder(codegen, FunctionName("f", 1, 1), IRType(), nullptr, 0, FunctionKind::Trampoline);
    struct Case {
        const char* name;
        bool deduplicate;
        bool boundFromKey;
    };
    const Case cases[] = {{"deduplicated: bound from the key, cast back", true, true}, {"own copy: bound from the payload", false, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        IU* payloadIUs[] = {&a, &d};
        IUSet payload(payloadIUs, 2);
        // Deduplicated, the attributes are a as bigint (0) and d (1), which also serve the
        // payload. Otherwise the payload adds its own a (2) and d (3).
        TupleLayoutBase::Key keys[] = {key(ref(a), bigintType), key(d)};
        TupleLayout layout;
        layout.computeLayout(keys, 2, payload, c.deduplicate);
        SQLValueVector loaded;
        // The id 100 + i names the attribute, so 102 stands for attribute 2, the payload's own
        // copy of a.
        for (uint32_t i = 0; i < layout.attributeCount(); ++i) loaded.push_back(value(100 + i, layout.attributes[i].type));
        ConsumerContext consumer(scope, nullptr);
        layout.bindValues(consumer, loaded);
        SQLValue boundA = consumer.getIU(&a), boundD = consumer.getIU(&d);
        EXPECT_EQ(boundA.type, integerType) << "the IU gets its own type";
        EXPECT_NE(boundA.value, 100u) << "the key value is cast, never bound as it is";
        // The id of a cast result is chosen by the code generator, so an exact id can be expected
        // just for the value bound without a cast.
        if (!c.boundFromKey) EXPECT_EQ(boundA.value, 102u);
        // Without deduplication d is loaded twice, as 101 from the key and 103 from the payload.
        // The payload is bound after the keys, so its copy is the one that remains.
        EXPECT_EQ(boundD.value, c.deduplicate ? 101u : 103u) << "a key in its own type is bound directly, a later copy last";
        // Bound to the caller's IUs, and only the required ones
        IU other{integerType, "other"};
        // The mapper sends each IU to the same target, so if d were bound as well, it would land
        // on other too and could show up there as a date.
        OntoMapper mapper(&other);
        IU* requiredIUs[] = {&a};
        ConsumerContext mapped(scope, nullptr);
        layout.bindRequiredValues(mapped, loaded, IUSet(requiredIUs, 1), mapper);
        EXPECT_EQ(mapped.getIU(&other).type, integerType);
        EXPECT_THROW(mapped.getIU(&b), RuntimeException);
    }
    codegen.returnVoid();
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Stores the IUs a, n, b, d bound to constants as a tuple with keys (a, n)
/// and payload (b, d) into a buffer, loads it back, and reports the bytes,
/// the loaded values and null indicators and the tuple's end
struct RoundTrip {
    vector<uint8_t> bytes;
    vector<int64_t> loaded;
    vector<bool> nulls;
    // The tuple's length in bytes, measured from the start of the buffer, not an address.
    uint64_t end;
};
// The generated code gets the slots array as its argument. Slot 0 holds the buffer's address,
// slots 1 to 4 receive the loaded values, bytes 40 to 43 (the start of slot 5) the null
// indicators, and slot 9 the address of the tuple's end.
template <typename Layout>
RoundTrip roundTrip(LayoutTest& fixture, const vector<Value>& constants) {
    // Filled with a non-zero pattern, so that a byte the store skips differs from an expected
    // zero.
    vector<uint8_t> buffer(64, 0xEE);
    uint64_t slots[12] = {reinterpret_cast<uint64_t>(buffer.data())};
    // The same order as the layout's attributes, keys first and then the payload, because
    // constants, loaded values and slots are all matched by this index.
    IU* ius[] = {&fixture.a, &fixture.n, &fixture.b, &fixture.d};
    IU* payloadIUs[] = {&fixture.b, &fixture.d};
    TupleLayoutBase::Key keys[] = {fixture.key(fixture.a), fixture.key(fixture.n)};
    Layout layout;
    layout.computeLayout(keys, 2, IUSet(payloadIUs, 2), true);
    relationlogictestsupport::runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            CompilationContext context(codegen, nullptr, false);
            Pipeline pipeline(nullptr, 0, nullptr);
            IUScope scope(context, &pipeline, 0);
            ConsumerContext consumer(scope, nullptr);
            // The bindings must exist before the values are prepared, since evaluating a key or
            // payload attribute looks its IU up in the consumer.
            for (uint32_t i = 0; i < 4; ++i) consumer.bindIU(ius[i], sqlConstant(codegen, constants[i]));
            IRBytePtr tuple(&codegen, args.loadAt(0, IRType(IRTypeKind::Int8, 1)), 0);
            {
                TransientValueVector values;
                layout.prepareValues(consumer, values);
                IRBytePtr end = layout.storeLazyTuple(values, tuple);
                // The end has to be reported at run time, as a compact tuple gets shorter with
                // each NULL it holds.
                args.elementAt(9, IRType(IRTypeKind::Int64)).store(IRType(IRTypeKind::Int8, 1), RowLayout::addressAt(end, 0));
            }
            SQLValueVector loaded;
            layout.loadTuple(loaded, 1, tuple);
            for (uint32_t i = 0; i < 4; ++i) {
                args.elementAt(1 + i, IRType(IRTypeKind::Int64)).store(irTypeOfPhysicalClass(logicForType(loaded[i].type).physicalClass()), IRValue(&codegen, loaded[i].value));
                // An attribute that cannot be NULL has no indicator. Its byte then keeps the zero
                // from the initialisation and reads as not NULL.
                if (loaded[i].isNull != SQLValue::noValue) args.elementAt(40 + i, IRType(IRTypeKind::Int8)).store(IRType(IRTypeKind::Int8), IRUInt8(IRBool(&codegen, loaded[i].isNull)));
            }
        },
        slots);
    RoundTrip result;
    result.end = slots[9] - slots[0];
    result.bytes.assign(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(result.end));
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t width = physicalClassSizes[logicForType(ius[i]->type).physicalClass()];
        int64_t v = 0;
        memcpy(&v, &slots[1 + i], width);
        // A 4-byte value fills just the low half of v. For -1 that reads as 4294967295, and the
        // narrowing cast restores the sign.
        if (width == 4) v = static_cast<int32_t>(v);
        result.loaded.push_back(v);
        result.nulls.push_back(reinterpret_cast<uint8_t*>(slots)[40 + i] == 1);
    }
    return result;
}
//---------------------------------------------------------------------------
vector<uint8_t> le(int64_t value, uint32_t width) {
    vector<uint8_t> bytes(width);
    memcpy(bytes.data(), &value, width);
    return bytes;
}
// Joins the parts in order. A braced number such as {1} is a part with that one byte, here a null
// byte, and not a length.
vector<uint8_t> concat(initializer_list<vector<uint8_t>> parts) {
    vector<uint8_t> result;
    for (auto& part : parts) result.insert(result.end(), part.begin(), part.end());
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(LayoutTest, StoredTuplesLoadBack) {
    Value nullInteger = Value::makeNull(nullableIntegerType), nullBigint = Value::makeNull(nullableBigint);
    struct Case {
        const char* name;
        vector<Value> constants;
        vector<int64_t> expected;
        vector<uint8_t> fixedBytes, serializedBytes;
    };
    // The fixed kind writes zeros for a NULL and is 22 bytes long in both cases. The compact kind
    // puts the non-nullable values first, then the null byte, then the nullable values that are
    // present. That gives 4 + 1 + 4 + 1 + 8 = 18 bytes for the NULL key and 4 + 1 + 4 + 4 + 1 = 14
    // for the NULL payload.
    const Case cases[] = {
        {"NULL key",
         {Value::makeInt32(integerType, 7), nullInteger, Value::makeInt64(nullableBigint, -5), Value::makeInt32(dateType, 123)},
         {7, 0, -5, 123},
         concat({le(7, 4), le(0, 4), {1}, le(-5, 8), le(123, 4), {0}}),
         concat({le(7, 4), {1}, le(123, 4), {0}, le(-5, 8)})},
        {"NULL payload",
         {Value::makeInt32(integerType, -1), Value::makeInt32(nullableIntegerType, 9), nullBigint, Value::makeInt32(dateType, 0)},
         {-1, 9, 0, 0},
         concat({le(-1, 4), le(9, 4), {0}, le(0, 8), le(0, 4), {1}}),
         concat({le(-1, 4), {0}, le(9, 4), le(0, 4), {1}})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool serialized : {false, true}) {
            SCOPED_TRACE(serialized ? "compact" : "fixed");
            RoundTrip run = serialized ? roundTrip<SerializedTupleLayout>(*this, c.constants) : roundTrip<TupleLayout>(*this, c.constants);
            EXPECT_EQ(run.bytes, serialized ? c.serializedBytes : c.fixedBytes);
            for (uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(run.nulls[i], c.constants[i].isNull) << i;
                // For a NULL just the indicator is compared, since the loaded number carries no
                // meaning then.
                if (!c.constants[i].isNull) EXPECT_EQ(run.loaded[i], c.expected[i]) << i;
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
