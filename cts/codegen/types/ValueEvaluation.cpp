#include "cts/codegen/types/TypeLogicServices.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char valueOperationSource[] = "rts/runtime/ValueOperation";
/// The bytes of one value slot of the argument buffer
constexpr uint32_t slotSize = 16;
/// The payload bytes of each physical class
constexpr uint32_t payloadSizes[] = {1, 2, 4, 8, 4, 8, 16, 8, 16};
//---------------------------------------------------------------------------
/// One value slot; slots keep the buffer aligned for 16-byte values
struct alignas(16) Slot {
    /// The bytes
    uint8_t bytes[slotSize];
};
//---------------------------------------------------------------------------
/// The argument buffer of n arguments: n + 1 value slots, then n + 1 null bytes
class ArgumentBuffer {
    /// The slots, zero-filled; the null bytes follow the value slots
    std::vector<Slot> slots;
    /// The number of arguments
    uint32_t count;

    public:
    /// Constructor; (n + 1) * 17 zero bytes
    explicit ArgumentBuffer(uint32_t count) : slots((count + 1) * (slotSize + 1) / slotSize + 1), count(count) {}

    /// The address of the buffer
    uint8_t* data() { return slots.front().bytes; }
    /// Value slot i; slot count holds the result
    uint8_t* slot(uint32_t index) { return data() + slotSize * index; }
    /// Null byte i; byte count belongs to the result
    uint8_t& nullByte(uint32_t index) { return data()[slotSize * (count + 1) + index]; }
};
//---------------------------------------------------------------------------
/// Offset of value slot i
int32_t slotOffset(uint32_t index)
// 16 bytes per slot
{
    return static_cast<int32_t>(slotSize * index);
}
//---------------------------------------------------------------------------
/// Offset of null byte i of n arguments
int32_t nullOffset(uint32_t count, uint32_t index)
// Behind the n + 1 value slots
{
    return static_cast<int32_t>(slotSize * (count + 1) + index);
}
//---------------------------------------------------------------------------
/// Stores a value and, for a nullable type, its null byte (false when it has no indicator)
void storeValue(IRPtr args, const SQLValue& value, TypeWord type, int32_t valueOffset, int32_t nullByteOffset)
// The IR type of the type's logic
{
    CodeGen& codegen = *args.codegen;
    const IRType byteType(IRTypeKind::Int8);
    args.elementAt(valueOffset, byteType).store(logicForType(type).irType(), IRValue(&codegen, value.value));
    if (!typeword::isNullable(type)) return;
    IRBool isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
    args.elementAt(nullByteOffset, byteType).store(IRType(IRTypeKind::Bool), isNull);
}
//---------------------------------------------------------------------------
/// Fills a value slot from a literal: its payload, or a persistent string over its text
void fillSlot(uint8_t* slot, const Value& value)
// Strings refer to the value's bytes without a copy
{
    if (physicalClassOf(value.type) != PhysicalClass::String) {
        std::memcpy(slot, value.payload, slotSize);
        return;
    }
    if (value.text.size() > std::numeric_limits<uint32_t>::max()) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(valueOperationSource, "string length overflow"));
    RuntimeString text = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Persistent);
    std::memcpy(slot, &text, slotSize);
}
//---------------------------------------------------------------------------
/// The literal of a type from a value slot and its null byte. A NULL is
/// empty and NULL exactly when the type is nullable; a string's bytes are
/// copied and a temporary string released.
Value valueFromSlot(TypeWord type, uint8_t* slot, uint8_t isNull)
// By the physical class
{
    Value result;
    result.type = type;
    if (isNull) {
        result.isNull = typeword::isNullable(type);
        return result;
    }
    PhysicalClass storage = physicalClassOf(type);
    if (storage != PhysicalClass::String) {
        std::memcpy(result.payload, slot, payloadSizes[static_cast<uint8_t>(storage)]);
        return result;
    }
    RuntimeString text;
    std::memcpy(&text, slot, slotSize);
    result.text.assign(text.data(), text.length());
    RuntimeString::releaseTemporary(text);
    return result;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// An emitted operation compiled for the bytecode VM; the function reads
/// its arguments from and writes its results to the argument buffer, so
/// one compilation serves any values of the same types
struct CompiledOperation {
    /// The backend that holds the code
    VMBackend backend;
    /// The function
    TypedFunction<CallSignature::Update> entry;
};
//---------------------------------------------------------------------------
/// Emits "func"(args) and compiles it for the VM
std::shared_ptr<CompiledOperation> compileOperation(uint32_t count, const Value* arguments, ValueOperationEmitter emitter, void* state, uint32_t inOutCount)
// The values are loaded from the buffer's slots; only their types shape the code
{
    registerRuntimeFunctions();
    auto compiled = std::make_shared<CompiledOperation>();
    CodeGen codegen(false);
    uint32_t function;
    {
        IRValue argsParameter;
        const FunctionBuilder::Parameter parameters[] = {{"args", IRType(IRTypeKind::Int8, 1), &argsParameter}};
        FunctionBuilder builder(codegen, FunctionName("func", 1, 1), IRType(), parameters, 1, FunctionKind::Trampoline);
        function = builder.getFunctionIndex();
        IRPtr args(&codegen, argsParameter.id);
        const IRType byteType(IRTypeKind::Int8);
        std::vector<SQLValue> values(count);
        for (uint32_t index = 0; index < count; ++index) {
            TypeWord type = arguments[index].type;
            uint32_t value = args.elementAt(slotOffset(index), byteType).load(logicForType(type).irType());
            uint32_t isNull = typeword::isNullable(type) ? args.elementAt(nullOffset(count, index), byteType).load(IRType(IRTypeKind::Bool)) : SQLValue::noValue;
            // The bytes of string arguments stay valid while the function runs
            values[index] = SQLValue{&codegen, value, isNull, type, 1};
        }
        SQLValue output;
        output.codegen = &codegen;
        emitter(state, values.data(), output);
        assert(output.value != SQLValue::noValue);
        storeValue(args, output, output.type, slotOffset(count), nullOffset(count, count));
        for (uint32_t index = count; index > count - inOutCount; --index) storeValue(args, values[index - 1], arguments[index - 1].type, slotOffset(index - 1), nullOffset(count, index - 1));
        codegen.returnVoid();
    }
    compiled->backend.compileOne(codegen.finish(), function);
    compiled->entry = compiled->backend.lookupTyped<CallSignature::Update>(function);
    return compiled;
}
//---------------------------------------------------------------------------
/// The operations compiled for a code identity, kept for the process: the
/// optimiser folds the same few operations on constants in statement after
/// statement, and their compilation costs far more than their run
class OperationCache {
    /// Protects entries
    std::mutex mutex;
    /// The compiled operations by key; cleared when full
    std::unordered_map<std::string, std::shared_ptr<CompiledOperation>> entries;
    /// The most entries kept
    static constexpr size_t capacity = 1024;

    public:
    /// The key of an operation: what shapes its code
    static std::string keyOf(const void* emittedCode, TypeWord resultType, uint32_t count, const Value* arguments, ValueOperationEmitter emitter, uint32_t inOutCount) {
        std::string key;
        auto append = [&key](const auto& item) { key.append(reinterpret_cast<const char*>(&item), sizeof(item)); };
        append(emittedCode);
        append(emitter);
        append(resultType);
        append(count);
        append(inOutCount);
        for (uint32_t index = 0; index < count; ++index) append(arguments[index].type);
        return key;
    }
    /// The compiled operation of a key, or null
    std::shared_ptr<CompiledOperation> find(const std::string& key) {
        std::lock_guard lock(mutex);
        auto found = entries.find(key);
        return found == entries.end() ? nullptr : found->second;
    }
    /// Keeps a compiled operation
    void add(std::string key, std::shared_ptr<CompiledOperation> compiled) {
        std::lock_guard lock(mutex);
        if (entries.size() >= capacity) entries.clear();
        entries.emplace(std::move(key), std::move(compiled));
    }
};
//---------------------------------------------------------------------------
/// The process's operation cache
OperationCache& operationCache()
// Created on first use
{
    static OperationCache cache;
    return cache;
}
//---------------------------------------------------------------------------
/// evaluateValueOperation: runs the emitted operation in the bytecode VM
Value evaluateGenerated(TypeWord resultType, uint32_t count, Value* arguments, ValueOperationEmitter emitter, void* state, uint32_t inOutCount, const void* emittedCode)
// Compiles "func"(args) for the VM, or takes the compilation of the same
// code identity and types, runs it on the argument buffer and reads the
// results back
{
    assert(inOutCount <= count);
    std::shared_ptr<CompiledOperation> compiled;
    std::string key;
    if (emittedCode) {
        key = OperationCache::keyOf(emittedCode, resultType, count, arguments, emitter, inOutCount);
        compiled = operationCache().find(key);
    }
    if (!compiled) {
        compiled = compileOperation(count, arguments, emitter, state, inOutCount);
        if (emittedCode) operationCache().add(std::move(key), compiled);
    }

    // Outside a transaction a transaction of its own holds the temporaries
    // that run-time functions allocate until the results are copied
    std::optional<Transaction> ownTransaction;
    std::optional<TransactionContextScope> ownScope;
    if (!hasCurrentTransaction()) {
        ownTransaction.emplace(nullptr);
        ownScope.emplace(&*ownTransaction);
    }
    ArgumentBuffer buffer(count);
    for (uint32_t index = 0; index < count; ++index) {
        fillSlot(buffer.slot(index), arguments[index]);
        buffer.nullByte(index) = arguments[index].isNull;
    }
    // A copy of the handle per call: threads may run the same operation at once
    TypedFunction<CallSignature::Update> entry = compiled->entry;
    entry(reinterpret_cast<uint64_t>(buffer.data()));

    Value result = valueFromSlot(resultType, buffer.slot(count), buffer.nullByte(count));
    for (uint32_t index = count; index > count - inOutCount; --index) arguments[index - 1] = valueFromSlot(arguments[index - 1].type, buffer.slot(index - 1), buffer.nullByte(index - 1));
    return result;
}
//---------------------------------------------------------------------------
/// Emits castValue of argument 0 with the state's target and mode
void emitCast(void* state, SQLValue* arguments, SQLValue& output)
// castValue with the mode
{
    auto* cast = static_cast<const ValueCastState*>(state);
    output = castValue(arguments[0], cast->target, cast->mode);
}
//---------------------------------------------------------------------------
/// Emits the checked cast of argument 0; its failure condition replaces the Bool argument 1
void emitCheckedCast(void* state, SQLValue* arguments, SQLValue& output)
// castValueChecked; no condition is false
{
    auto* cast = static_cast<const ValueCastState*>(state);
    IRBool failure;
    output = castValueChecked(arguments[0], cast->target, failure);
    CodeGen& codegen = *arguments[0].codegen;
    if (!failure.isPresent()) failure = IRBool(codegen, false);
    arguments[1] = SQLValue{&codegen, failure.id, SQLValue::noValue, arguments[1].type, 0};
}
//---------------------------------------------------------------------------
/// Emits the comparison of arguments 0 and 1
void emitComparison(void* state, SQLValue* arguments, SQLValue& output)
// Through the type code generation's emitters
{
    auto* comparison = static_cast<const ValueComparisonState*>(state);
    const SQLValue &a = arguments[0], &b = arguments[1];
    switch (comparison->comparison) {
        case ValueComparison::Compare: output = SQLValue{a.codegen, emitCompare(a, b, comparison->collation, comparison->nullsFirst).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0}; break;
        case ValueComparison::IsNotDistinctFrom: output = emitIsNotDistinctFrom(a, b, comparison->collation); break;
        case ValueComparison::Equal: output = emitEqual(a, b, comparison->collation); break;
        case ValueComparison::Less: output = emitLess(a, b, comparison->collation); break;
        case ValueComparison::LessOrEqual: output = emitLessOrEqual(a, b, comparison->collation); break;
    }
}
//---------------------------------------------------------------------------
/// The order of two literals by the left's type logic
int32_t compareConstants(const Value& a, const Value& b, const Value::Collation* collation)
// The logic of a's type decides
{
    return logicForType(a.type).compareConstants(a, b, collation);
}
//---------------------------------------------------------------------------
/// The conversion of a literal by the target's type logic
int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding)
// The logic of the target type decides
{
    return logicForType(target).coerceConstant(value, target, rounding);
}
//---------------------------------------------------------------------------
/// Is there a comparison of the two types?
bool comparable(TypeWord left, TypeWord right)
// Any comparison of the tables
{
    return findBinaryOperation(left, right);
}
//---------------------------------------------------------------------------
/// The code generation of values
constexpr ValueCodeGeneration valueServices{&evaluateGenerated, &compareConstants, &coerceConstant, &comparable, &emitCast, &emitCheckedCast, &emitComparison};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const ValueCodeGeneration& valueEvaluation()
// One static table
{
    return valueServices;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
