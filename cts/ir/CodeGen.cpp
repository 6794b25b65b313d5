#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRRuntimeFunctions.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Descriptor flag: outside a coroutine the result is declared as a pointer to int8
constexpr uint32_t resultAsBytePointerFlag = 0x20;
/// A program whose function has more blocks than this gets the largest estimate
constexpr uint32_t maxEstimatedBlocks = 500;
/// The longest name of a string literal
constexpr size_t maxLiteralNameLength = 32;
/// The longest string value held entirely inline
constexpr uint64_t maxInlineStringLength = 12;
//---------------------------------------------------------------------------
/// The setting `codegenrandomseed`: a fixed seed for the random numbers of
/// generated code, or 0 for a seed drawn once per process. The effective seed
/// is computed on first use and again after the setting changed.
class RandomSeedSetting final : public Setting {
    /// The value; written under the setting's lock
    std::atomic<uint64_t> value{0};
    /// The effective seed; written under the setting's lock while ready is 0
    std::atomic<uint64_t> effectiveSeed{0};
    /// 1 once the effective seed is computed; set under the setting's lock, published by release
    std::atomic<uint8_t> ready{0};

    protected:
    bool parse(std::string_view text) override {
        ready.store(0, std::memory_order_relaxed);
        uint64_t parsed = value.load(std::memory_order_relaxed);
        if (!parseUInt64Setting(parsed, text)) return false;
        value.store(parsed, std::memory_order_relaxed);
        return true;
    }
    void assignValue(const void* newValue) override {
        value.store(*static_cast<const uint64_t*>(newValue), std::memory_order_relaxed);
        ready.store(0, std::memory_order_relaxed);
    }

    public:
    /// Constructor
    RandomSeedSetting() : Setting("codegenrandomseed", "Seed to be used by the codegen for random numbers. Set to empty or 0 for a non-deterministic seed.") {}

    std::string typeName() const override { return "uint64"; }
    std::string valueText() override {
        ensureInitialized();
        return std::to_string(value.load(std::memory_order_relaxed));
    }
    void reset() override {
        uint64_t defaultValue = 0;
        assign(&defaultValue, false);
    }

    /// The value, or one 32-bit draw of the random device when it is 0; the
    /// first thread to need it computes it under the setting's lock
    uint64_t getEffectiveSeed() {
        ensureInitialized();
        if (ready.load(std::memory_order_acquire)) return effectiveSeed.load(std::memory_order_relaxed);
        LockGuard guard(*this);
        if (!ready.load(std::memory_order_relaxed)) {
            uint64_t seed = value.load(std::memory_order_relaxed);
            if (!seed) {
                std::random_device device("default");
                seed = static_cast<uint32_t>(device());
            }
            effectiveSeed.store(seed, std::memory_order_relaxed);
            ready.store(1, std::memory_order_release);
        }
        return effectiveSeed.load(std::memory_order_relaxed);
    }
};
//---------------------------------------------------------------------------
RandomSeedSetting randomSeedSetting;
/// The last id given to a CodeGen
std::atomic<uint64_t> lastCodeGenId{0};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The declared run-time functions of a CodeGen: function address to function index
struct CodeGen::RuntimeDeclarations {
    /// The map
    tsl::hopscotch_map<uint64_t, uint32_t> functions;

    /// Constructor
    RuntimeDeclarations() { functions.max_load_factor(0.9f); }
};
//---------------------------------------------------------------------------
CodeGen::CodeGen(bool keepNames)
    : program(std::make_shared<IRProgram>(keepNames)), id(lastCodeGenId.fetch_add(1, std::memory_order_relaxed) + 1)
// Constructor
{
}
//---------------------------------------------------------------------------
CodeGen::~CodeGen()
// Destructor
{
}
//---------------------------------------------------------------------------
uint32_t CodeGen::currentFunction() const
// The function of the current builder
{
    return functionBuilder->getFunctionIndex();
}
//---------------------------------------------------------------------------
std::shared_ptr<IRProgram> CodeGen::finish()
// Finalises and hands the program out
{
    program->finalize();
    return std::move(program);
}
//---------------------------------------------------------------------------
void CodeGen::dumpProgram(bool json)
// To standard error
{
    program->dump(json);
}
//---------------------------------------------------------------------------
void CodeGen::dumpProgramTo(OutputStream* stream, bool json)
// To the stream, or standard error
{
    program->dumpTo(stream, json);
}
//---------------------------------------------------------------------------
uint32_t CodeGen::complexityEstimate() const
// 2, plus n / 10 + 1 for every defined function of n blocks
{
    uint32_t estimate = 2;
    for (IRProgram::FunctionIterator it(*program, 0, 0); !it.atEnd(); ++it) {
        uint32_t blocks = 0;
        for (uint32_t block = program->function(*it).firstBlock; block; block = program->block(block).next)
            if (++blocks > maxEstimatedBlocks) return 0xFFFFFFFF;
        estimate += blocks / 10 + 1;
    }
    return estimate;
}
//---------------------------------------------------------------------------
uint32_t CodeGen::createBlock(const char* /*name*/)
// Block names are not stored
{
    return program->createBlock(currentFunction(), {});
}
//---------------------------------------------------------------------------
void CodeGen::setInsertBlock(uint32_t block)
// Places the block behind the insertion block, then enters it
{
    uint32_t current = program->insertBlock();
    if (block && current) program->placeBlockAfter(block, current);
    program->setInsertBlock(block);
}
//---------------------------------------------------------------------------
uint32_t CodeGen::currentBlock() const
// The program's insertion block
{
    return program->insertBlock();
}
//---------------------------------------------------------------------------
bool CodeGen::isTerminated() const
// Is the last instruction one of "br" to "unreachable"?
{
    const IRInstructionList& instructions = program->block(program->insertBlock()).instructions;
    return !instructions.empty() && isTerminator(program->opcodeOf(instructions.back()));
}
//---------------------------------------------------------------------------
void CodeGen::branch(uint32_t target)
// "br" unless terminated
{
    if (!isTerminated()) program->createBr(target);
}
//---------------------------------------------------------------------------
void CodeGen::returnVoid()
// "return void"
{
    program->createReturnVoid();
}
//---------------------------------------------------------------------------
void CodeGen::returnValue(IRValue value)
// "return"
{
    program->createReturn(value.id);
}
//---------------------------------------------------------------------------
void CodeGen::unreachable()
// "unreachable"
{
    program->createUnreachable();
}
//---------------------------------------------------------------------------
void CodeGen::resume(IRValue value)
// "resume"
{
    program->createResume(value.id);
}
//---------------------------------------------------------------------------
void CodeGen::switchOn(IRValue value, const SwitchCase* cases, uint32_t count, uint32_t defaultBlock)
// Every case value becomes an i32 constant
{
    std::vector<IRProgram::SwitchCase> constants(count);
    for (uint32_t index = 0; index < count; ++index) constants[index] = {program->constInt32(cases[index].value), cases[index].block};
    program->createSwitch(value.id, constants.data(), count, defaultBlock);
}
//---------------------------------------------------------------------------
IRValue CodeGen::phi(const PhiEntry* entries, uint64_t count)
// A phi typed by the first entry
{
    if (count == 1) return entries[0].value;
    uint32_t result = program->createPhi(program->typeCodeOf(entries[0].value.id), static_cast<uint32_t>(count));
    for (uint32_t index = 0; index < count; ++index) program->setPhiIncoming(result, index, entries[index].value.id, entries[index].block);
    return IRValue(this, result);
}
//---------------------------------------------------------------------------
IRValue CodeGen::constUInt64Value(uint64_t value)
// An i64 constant
{
    return IRValue(this, program->constInt64(static_cast<int64_t>(value)));
}
//---------------------------------------------------------------------------
IRPtr CodeGen::stringLiteral(uint64_t length, const void* bytes)
// "str " and the bytes, control and non-ASCII bytes as blanks, at most 32 bytes in all
{
    auto text = static_cast<const char*>(bytes);
    std::string name = "str ";
    for (uint64_t index = 0; index < length && name.size() < maxLiteralNameLength; ++index) name.push_back(static_cast<signed char>(text[index]) < 0x20 ? ' ' : text[index]);
    return IRPtr(this, program->createGlobal(name, bytes, length));
}
//---------------------------------------------------------------------------
IRPtr CodeGen::globalData(const void* bytes, uint64_t length, uint64_t nameLength, const char* name)
// A named constant global
{
    return IRPtr(this, program->createGlobal(std::string_view(name, nameLength), bytes, length));
}
//---------------------------------------------------------------------------
IRData128 CodeGen::stringValue(uint64_t length, const void* bytes)
// The length and the first bytes inline; the bytes of a long string in an unnamed global
{
    // The 16-byte value: u32 length, then up to 12 bytes inline
    uint8_t value[16] = {};
    storeLittleEndian32(value, static_cast<uint32_t>(length));
    memcpy(value + 4, bytes, std::min<uint64_t>(length, maxInlineStringLength));
    if (length <= maxInlineStringLength) return IRData128(this, program->constData128(loadLittleEndian64(value), loadLittleEndian64(value + 8)));
    uint32_t global = program->createGlobal({}, bytes, length);
    return IRData128(this, program->createHeaderPtrPair(loadLittleEndian64(value), global));
}
//---------------------------------------------------------------------------
IRUInt32 CodeGen::stringLength(IRValue stringValue)
// The low half of the first word
{
    uint32_t header = program->createExtractData128(stringValue.id, 0);
    return IRUInt32(this, program->createTrunc(header, IRTypeCode::Int32));
}
//---------------------------------------------------------------------------
std::optional<CodeGen::StringConstant> CodeGen::constantString(IRValue stringValue, uint32_t maxLength) const
// A d128 constant, or a header-pointer pair with the address of its global's bytes
{
    const uint8_t* record = program->record(stringValue.id);
    StringConstant result;
    switch (IRInstruction::opcode(record)) {
        case IROpcode::Const:
            if (IRInstruction::typeCode(record) != IRTypeCode::Data128) return std::nullopt;
            result = {IRConstantOperands(record).payloadWord(0), IRConstantOperands(record).payloadWord(1)};
            break;
        case IROpcode::HeaderPtrPair: {
            IRHeaderPtrPairOperands pair(record);
            const uint8_t* global = program->record(pair.global());
            result = {pair.header(), reinterpret_cast<uint64_t>(globalDataBytes(global, *program))};
            break;
        }
        default: return std::nullopt;
    }
    if (static_cast<uint32_t>(result[0]) > maxLength) return std::nullopt;
    return result;
}
//---------------------------------------------------------------------------
uint32_t CodeGen::callRuntime(const RuntimeFunctionDescriptor& descriptor, const uint32_t* arguments, uint32_t count)
// Inlines when allowed; otherwise declares the function once per program and calls it
{
    uint32_t inlineFlags = 0;
    if (inlineMode == InlineMode::Cheap) inlineFlags = RuntimeFunctionDescriptor::InlineCheap;
    if (inlineMode == InlineMode::All) inlineFlags = RuntimeFunctionDescriptor::InlineCheap | RuntimeFunctionDescriptor::InlineAll;
    if (descriptor.flags & inlineFlags) return descriptor.inlineEmitter(*this, arguments, count);

    if (!runtimeDeclarations) runtimeDeclarations = std::make_unique<RuntimeDeclarations>();
    auto found = runtimeDeclarations->functions.find(descriptor.function);
    uint32_t function;
    if (found != runtimeDeclarations->functions.end()) {
        function = found->second;
    } else {
        const std::vector<IRType>& signature = descriptor.signature;
        std::vector<IRFunction::Parameter> parameters;
        parameters.reserve(signature.size() - 1);
        for (size_t index = 1; index < signature.size(); ++index) parameters.push_back({signature[index], {}});
        IRType resultType = signature[0];
        if ((descriptor.flags & resultAsBytePointerFlag) && !(functionBuilder && program->function(currentFunction()).isCoroutine())) resultType = IRType(IRTypeKind::Int8, 1);
        // The descriptor's 0x20 selects the result type; in a function record it would mark a coroutine
        function = program->createFunction(descriptor.methodName(), resultType, parameters.data(), static_cast<uint32_t>(parameters.size()), 1, reinterpret_cast<const void*>(descriptor.function), descriptor.extraText,
                                           descriptor.flags & ~IRFunction::coroutineFlag);
        runtimeDeclarations->functions.emplace(descriptor.function, function);
    }
    return program->createCall(function, arguments, count);
}
//---------------------------------------------------------------------------
void CodeGen::setRandomStateSource(RandomStateSource&& source)
// Takes the source over, leaving it empty
{
    if (&source == &randomStateSource) return;
    randomStateSource = source;
    source.reset();
}
//---------------------------------------------------------------------------
uint64_t CodeGen::randomSeed() const
// Mixes the id and the effective seed
{
    return (id * 0x1000000000FULL) ^ (randomSeedSetting.getEffectiveSeed() * 0xAA2421E66F030367ULL) ^ 0x450F8D6FC8D3C498ULL;
}
//---------------------------------------------------------------------------
IRUInt64 CodeGen::randomUInt64()
// x ^= x >> 12; x ^= x << 25; x ^= x >> 27; store x; x * 0x2545F4914F6CDD1D.
// The workers of a plan share the state: the step replaces it by
// compare-and-exchange, again from the state found until it succeeds, so
// that no two draws start from the same state.
{
    IRPtr state = randomStateSource();
    const IRType int64Type(IRTypeKind::Int64);
    const CarriedValue carried[] = {{program->createAtomicLoad(int64Type, state.id, nullptr, 0), "randomState"}};
    uint32_t values[1], phis[1];
    uint32_t drawn = IRValue::noValue;
    struct Step {
        CodeGen* codegen;
        IRPtr state;
        uint32_t* values;
        uint32_t* drawn;
    } step{this, state, values, &drawn};
    loopWithValues("Random", IRBool(*this, true), 1, carried, values, phis, [step = &step](LoopContext&) -> LoopBodyResult {
        IRProgram& p = *step->codegen->program;
        uint32_t current = step->values[0], x = current;
        x = p.createXor(x, p.createLShr(x, p.constInt64(12)));
        x = p.createXor(x, p.createShl(x, p.constInt64(25)));
        x = p.createXor(x, p.createLShr(x, p.constInt64(27)));
        uint32_t found;
        IRBool replaced(step->codegen, p.createAtomicCmpXchg(IRType(IRTypeKind::Int64), current, x, step->state.id, &found));
        *step->drawn = x;
        step->values[0] = found;
        return {!replaced, 0};
    });
    return IRUInt64(this, program->createMul(drawn, program->constInt64(0x2545F4914F6CDD1DLL)));
}
//---------------------------------------------------------------------------
IRValue CodeGen::recordClock()
// Calls recordClock
{
    return IRValue(this, callRuntime(getIRRuntimeFunctions().recordClock, nullptr, 0));
}
//---------------------------------------------------------------------------
IRValue CodeGen::diffClock(uint32_t start, uint32_t end)
// Calls diffClock
{
    const uint32_t arguments[2] = {start, end};
    return IRValue(this, callRuntime(getIRRuntimeFunctions().diffClock, arguments, 2));
}
//---------------------------------------------------------------------------
void CodeGen::printNewline(bool plain)
// Calls printNl or printNlResult
{
    callRuntime(plain ? getIRRuntimeFunctions().printNl : getIRRuntimeFunctions().printNlResult, nullptr, 0);
}
//---------------------------------------------------------------------------
void CodeGen::printInt64(uint32_t value, bool plain)
// Sign-extends, then calls printInt64 or printInt64Result
{
    uint32_t argument = program->createSExt(value, IRTypeCode::Int64);
    callRuntime(plain ? getIRRuntimeFunctions().printInt64 : getIRRuntimeFunctions().printInt64Result, &argument, 1);
}
//---------------------------------------------------------------------------
void CodeGen::printUInt64(uint32_t value, bool plain)
// Zero-extends, then calls printUInt64 or printUInt64Result
{
    uint32_t argument = program->createZExt(value, IRTypeCode::Int64);
    callRuntime(plain ? getIRRuntimeFunctions().printUInt64 : getIRRuntimeFunctions().printUInt64Result, &argument, 1);
}
//---------------------------------------------------------------------------
void CodeGen::printDouble(uint32_t value, bool plain)
// Calls printDouble or printDoubleResult
{
    callRuntime(plain ? getIRRuntimeFunctions().printDouble : getIRRuntimeFunctions().printDoubleResult, &value, 1);
}
//---------------------------------------------------------------------------
void CodeGen::printPtr(uint32_t value, bool plain)
// Calls printPtr or printPtrResult
{
    callRuntime(plain ? getIRRuntimeFunctions().printPtr : getIRRuntimeFunctions().printPtrResult, &value, 1);
}
//---------------------------------------------------------------------------
void CodeGen::printString(uint64_t length, const void* bytes, bool plain)
// A literal of the bytes and their length, then printString or printStringResult
{
    const uint32_t arguments[2] = {stringLiteral(length, bytes).id, program->constInt32(static_cast<int32_t>(length))};
    callRuntime(plain ? getIRRuntimeFunctions().printString : getIRRuntimeFunctions().printStringResult, arguments, 2);
}
//---------------------------------------------------------------------------
void CodeGen::printString(const char* text, bool plain)
// The bytes before the terminator
{
    printString(strlen(text), text, plain);
}
//---------------------------------------------------------------------------
void CodeGen::debugBreak()
// Calls debugBreak
{
    callRuntime(getIRRuntimeFunctions().debugBreak, nullptr, 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
