/*
 * Registers corpus cases that exercise memory access in generated code, from frame slots to
 * atomics. Each case pairs a build lambda, which emits one IR function through EntryFunction and
 * returns its id, with runs computed here in plain C++: arguments, expected result and, for cases
 * using the caller's buffer, its words before and after. The expected side recomputes what the
 * emitted code does, so a change to either half must be mirrored in the other. The add functions
 * share nothing but the vector they append to, and addMemoryCases calls them one after another.
 */
#include "cts/backend/BackendCorpusBuilders.hpp"
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
// Frame variables, loads and stores through getelementptr with constant and
// variable indices, memcpy and memset, 16-byte values, globals and string
// constants, and the atomics
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The integer type of a byte size
const IRType& integerOfSize(unsigned size)
// 1, 2, 4 or 8
{
    switch (size) {
        case 1: return int8Type;
        case 2: return int16Type;
        case 4: return int32Type;
        // Every size other than 1, 2 and 4 ends here, not just 8. The callers in this namespace
        // pass 1, 2, 4 or 8, either from a table or as 1u << word for words 0 to 3.
        default: return int64Type;
    }
}
//---------------------------------------------------------------------------
/// (x) -> values kept in frame variables of several types, and a struct variable
void addVariableCases(std::vector<CorpusCase>& cases)
// Stores and loads of "functionvar" slots
{
    CorpusCase scalars{"var_scalars", nullptr, CallSignature::Unary64, {}};
    scalars.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        uint32_t x = f.argument(0).id;
        const IRType pairMembers[] = {int32Type, int64Type};
        IRType pairType = IRType::makeStruct(pairMembers, 2, false);
        // Each slot is stored before its first load. The five types differ in size and kind, so
        // the sum at the end mixes integer, floating-point, 16-byte and struct accesses to the
        // frame.
        IRVariable accumulator(codegen, int64Type, "accumulator"), real(codegen, doubleType, "real"), wide(codegen, data128Type(), "wide"), small(codegen, int8Type, "small"), pair(codegen, pairType, "pair");
        accumulator.store(IRValue(&codegen, x));
        // The second store reads the value of the first through the slot, so the slot must hold x
        // by now. For x = 5 it becomes 11.
        accumulator.store(IRValue(&codegen, program.createAdd(program.createMul(accumulator.load(), program.constInt64(2)), program.constInt64(1))));
        real.store(IRValue(&codegen, program.createSIToFP(x, IRTypeCode::Double)));
        // Word 0 is x and word 1 the accumulator, reloaded from its slot. The result takes word 1
        // back, so exchanged halves would add x where 2x + 1 is expected.
        wide.store(IRValue(&codegen, program.createBuildData128(x, accumulator.load())));
        small.store(IRValue(&codegen, program.createTrunc(x, IRTypeCode::Int8)));
        pair.pointer().storeMember(0, pairType, IRValue(&codegen, program.createTrunc(x, IRTypeCode::Int32)));
        pair.pointer().storeMember(1, pairType, IRValue(&codegen, program.constInt64(1000000)));
        uint32_t result = program.createExtractData128(wide.load(), 1);
        result = program.createAdd(result, program.createFPToSI(program.createMul(real.load(), program.constDouble(3.0)), IRTypeCode::Int64));
        // The slot kept just the low byte, and the load is widened with its sign: x = 0x80
        // contributes -128, not 128.
        result = program.createAdd(result, program.createSExt(small.load(), IRTypeCode::Int64));
        result = program.createAdd(result, program.createSExt(pair.pointer().loadMember(0, pairType), IRTypeCode::Int64));
        result = program.createAdd(result, pair.pointer().loadMember(1, pairType));
        f.returnResult(result);
        return f.id();
    };
    for (uint64_t x : std::initializer_list<uint64_t>{0, 5, 0x80, 0xFFFFFFFF, uint64_t(-3)}) {
        // Mirrors the emitted sum term by term, modulo 2^64. For x = 0x80 this is 257 + 384 - 128
        // + 128 + 1000000 = 1000641. The inputs are small enough as signed numbers for the emitted
        // double product x * 3.0 to be exact.
        uint64_t expected = (x * 2 + 1) + x * 3 + static_cast<uint64_t>(signExtend(x, 8)) + static_cast<uint64_t>(signExtend(x, 32)) + 1000000;
        scalars.runs.push_back({{x}, expected});
    }
    cases.push_back(std::move(scalars));

    // (n) -> sum of i * i for i below n, accumulated in a variable inside a loop
    CorpusCase accumulate{"var_loop_accumulator", nullptr, CallSignature::Unary64, {}};
    accumulate.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        // Both values that change per iteration live in frame slots, so the blocks hand them on
        // through memory and the loop head needs no merged values.
        IRVariable sum(codegen, int64Type, "sum"), i(codegen, int64Type, "i");
        sum.store(IRValue(&codegen, program.constInt64(0)));
        i.store(IRValue(&codegen, program.constInt64(0)));
        uint32_t head = codegen.createBlock("head"), body = codegen.createBlock("body"), done = codegen.createBlock("done");
        codegen.branch(head);
        codegen.setInsertBlock(head);
        // The test comes before the body and compares unsigned, so n = 0 goes straight to done and
        // returns the stored 0.
        program.createCondBr(program.createCmpULt(i.load(), f.argument(0).id), body, done);
        codegen.setInsertBlock(body);
        // One load serves both the square and the increment, so the order of the two stores below
        // does not affect the sum.
        uint32_t current = i.load();
        sum.store(IRValue(&codegen, program.createAdd(sum.load(), program.createMul(current, current))));
        i.store(IRValue(&codegen, program.createAdd(current, program.constInt64(1))));
        codegen.branch(head);
        codegen.setInsertBlock(done);
        f.returnResult(sum.load());
        return f.id();
    };
    // For n = 4 the sum is 0 + 1 + 4 + 9 = 14; n itself is excluded, which is why n = 1 still
    // gives 0.
    accumulate.runs = {{{0}, 0}, {{1}, 0}, {{4}, 14}, {{1000}, 332833500}};
    cases.push_back(std::move(accumulate));
}
//---------------------------------------------------------------------------
/// Arrays in the caller's buffer with variable indices of 32 and 64 bits
void addArrayCases(std::vector<CorpusCase>& cases)
// Loads and stores with scaled indices
{
    // (scratch, index) -> scratch[index]; scratch[index + 1] = 2 * scratch[index], indices of 32 bits
    CorpusCase words{"mem_index32", nullptr, CallSignature::HashTrie, {}};
    words.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::HashTrie, {pointerType()});
        IRProgram& program = f.program();
        IRPtr p = f.pointer(0);
        IRValue index = f.argument(1);
        uint32_t loaded = p.loadAtValue(index, int64Type);
        // The increment is done in 32 bits, the width of this argument, so the index reaches the
        // store as a 32-bit value that the address computation has to widen and scale by 8.
        uint32_t next = program.createAdd(index.id, program.constInt32(1));
        p.storeAtValue(IRValue(&f.codegen(), next), int64Type, IRValue(&f.codegen(), program.createMul(loaded, program.constInt64(2))));
        f.returnResult(loaded);
        return f.id();
    };
    // Index 0 returns 10 and turns word 1 from 21 into 20; index 2 returns 32 and turns word 3
    // from 43 into 64. The odd starting values make the overwritten word differ from its old
    // content, and the other words must stay as they were.
    words.runs = {{{scratchArgument, 0}, 10, nullptr, {10, 21, 32, 43}, {10, 20, 32, 43}}, {{scratchArgument, 2}, 32, nullptr, {10, 21, 32, 43}, {10, 21, 32, 64}}};
    cases.push_back(std::move(words));

    // (scratch, index, value, -): the value cut to 1, 2, 4 and 8 bytes stored at
    // the index (64 bits) of arrays at byte offsets 0, 16, 32 and 64; the
    // result is the sum of the elements loaded back, sign-extended
    CorpusCase widths{"mem_index64_widths", nullptr, CallSignature::Sort, {}};
    // Pairs of element size and byte offset. The regions must not overlap for the indices used: at
    // index 3 the four arrays end at bytes 4, 24, 48 and 96, each before the next one starts.
    const unsigned regions[4][2] = {{1, 0}, {2, 16}, {4, 32}, {8, 64}};
    // The table is captured by copy because the lambda is stored in the case and outlives this
    // function's locals.
    widths.build = [regions](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointerType()});
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        IRValue index = f.argument(1);
        uint32_t sum = program.constInt64(0);
        for (auto [size, offset] : regions) {
            // The offset is applied in bytes, hence int8Type, while the index below is scaled by
            // the element type. An 8-byte element at index 3 therefore lies at 64 + 3 * 8 = 88.
            IRPtr array = f.pointer(0).elementAt(static_cast<int32_t>(offset), int8Type);
            const IRType& type = integerOfSize(size);
            array.storeAtValue(index, type, IRValue(&codegen, convertValue(program, f.argument(2).id, type.typeCode())));
            sum = program.createAdd(sum, program.createSExt(array.loadAtValue(index, type), IRTypeCode::Int64));
        }
        f.returnResult(sum);
        return f.id();
    };
    for (uint64_t index : {0, 1, 3}) {
        // The top bit is set at every width tested (0x88, 0x8788, 0x85868788 and the whole word),
        // so a load widened without its sign would give a different sum.
        const uint64_t value = 0x8182838485868788;
        ScratchImage image({});
        uint64_t sum = 0;
        for (auto [size, offset] : regions) {
            image.put(offset + index * size, value, size);
            sum += static_cast<uint64_t>(signExtend(value, size * 8));
        }
        // Twelve words are 96 bytes, just enough for the last 8-byte element at index 3. A larger
        // index needs a longer image.
        widths.runs.push_back({{scratchArgument, index, value}, sum, nullptr, {}, image.leading(12)});
    }
    cases.push_back(std::move(widths));
}
//---------------------------------------------------------------------------
/// The C++ twin of the struct of the struct cases
struct Record {
    int8_t a;
    int32_t b;
    int64_t c;
    int16_t d;
    double e;
};
// The expected images are copied from C++ records, while the generated code computes its offsets
// from recordType, so both layouts have to agree. The member after a starts at 4 and e at 24
// because of alignment padding. A change to Record needs the same change in recordType and in the
// member numbers used by the cases.
static_assert(offsetof(Record, b) == 4 && offsetof(Record, c) == 8 && offsetof(Record, d) == 16 && offsetof(Record, e) == 24 && sizeof(Record) == 32);
//---------------------------------------------------------------------------
/// The IR type of Record
IRType recordType()
// Natural alignment, as the C++ struct
{
    const IRType members[] = {int8Type, int32Type, int64Type, int16Type, doubleType};
    return IRType::makeStruct(members, 5, false);
}
//---------------------------------------------------------------------------
/// Structs and an array member, with constant member and variable element indices
void addStructCases(std::vector<CorpusCase>& cases)
// Index paths of two and three steps
{
    // (scratch, i, j) -> records[i].c + (i64) records[i].e + records[i].a; records[j].b = records[i].c + 1, records[j].d = -1
    CorpusCase records{"mem_struct_array", nullptr, CallSignature::ContinuousView, {}};
    records.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::ContinuousView, {pointerType()});
        IRProgram& program = f.program();
        IRType type = recordType();
        uint32_t base = f.argument(0).id, i = f.argument(1).id, j = f.argument(2).id;
        // The first index steps over whole records of 32 bytes, the second picks a member. Record
        // 2, member 4 is thus at byte 2 * 32 + 24 = 88.
        auto path = [&](uint32_t index, int32_t member) { return std::vector<uint32_t>{index, program.constInt32(member)}; };
        auto load = [&](uint32_t index, int32_t member) {
            auto indices = path(index, member);
            return program.createLoad(type, base, indices.data(), 2);
        };
        auto store = [&](uint32_t index, int32_t member, uint32_t value) {
            auto indices = path(index, member);
            program.createStore(type, value, base, indices.data(), 2);
        };
        uint32_t c = load(i, 2);
        uint32_t result = program.createAdd(c, program.createFPToSI(load(i, 4), IRTypeCode::Int64));
        result = program.createAdd(result, program.createSExt(load(i, 0), IRTypeCode::Int64));
        // The sum is formed in 64 bits and then cut to the 32 bits of member b. With c =
        // 300000000000 the stored value is -647710719.
        store(j, 1, program.createTrunc(program.createAdd(c, program.constInt64(1)), IRTypeCode::Int32));
        store(j, 3, program.constInt16(-1));
        f.returnResult(result);
        return f.id();
    };
    // The pairs write a later record, an earlier one and the very record that is read. In the last
    // pair the stores hit members b and d, which the result does not use, so it stays -200 - 2 + 7
    // = -195.
    for (auto [i, j] : {std::pair<uint64_t, uint64_t>{0, 1}, {2, 0}, {1, 1}}) {
        Record image[4] = {{-5, 1, 100, 2, 1.5}, {7, 3, -200, 4, -2.5}, {-128, 5, 300000000000, 6, 1000.75}, {}};
        // The cast drops the fraction toward zero, as the emitted conversion has to: 1.5 counts as
        // 1 and -2.5 as -2. The first pair gives 100 + 1 - 5 = 96.
        int64_t expected = image[i].c + static_cast<int64_t>(image[i].e) + image[i].a;
        ScratchImage before({}), after({});
        // The before image is taken ahead of the two assignments below and the after image behind
        // them. Four records of 32 bytes fill the 16 words passed to the run.
        std::memcpy(before.words, image, sizeof(image));
        image[j].b = static_cast<int32_t>(image[i].c + 1);
        image[j].d = -1;
        std::memcpy(after.words, image, sizeof(image));
        records.runs.push_back({{scratchArgument, i, j}, result32(static_cast<uint64_t>(expected)), nullptr, before.leading(16), after.leading(16)});
    }
    cases.push_back(std::move(records));

    // (scratch, j) -> s.items[j]; s.total = s.items[j] * s.count, where s = {i32 count, i32 items[4], i64 total}
    CorpusCase member{"mem_array_member", nullptr, CallSignature::PlanStep, {}};
    member.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::PlanStep, {pointerType()});
        IRProgram& program = f.program();
        const IRType members[] = {int32Type, IRType::makeArray(int32Type, 4), int64Type};
        IRType type = IRType::makeStruct(members, 3, false);
        uint32_t base = f.argument(0).id, zero = program.constInt32(0);
        // Three steps: stay at the first struct, enter member 1, then pick the array element by
        // the argument cut to 32 bits. For j = 3 that is byte 4 + 3 * 4 = 16.
        const uint32_t itemPath[] = {zero, program.constInt32(1), f.argumentAs(1, IRTypeCode::Int32)};
        const uint32_t countPath[] = {zero, zero};
        const uint32_t totalPath[] = {zero, program.constInt32(2)};
        uint32_t item = program.createLoad(type, base, itemPath, 3);
        // Both factors are widened with their signs before the multiplication, so the product is a
        // 64-bit one: item -40 times count 3 stores -120 in total.
        uint32_t product = program.createMul(program.createSExt(item, IRTypeCode::Int64), program.createSExt(program.createLoad(type, base, countPath, 2), IRTypeCode::Int64));
        program.createStore(type, product, base, totalPath, 2);
        f.returnResult(item);
        return f.id();
    };
    for (uint64_t j : {0, 3}) {
        // count 3 and items {10, -20, 30, -40} at offsets 0 and 4; total at 24
        ScratchImage before({}), after({});
        const int32_t items[4] = {10, -20, 30, -40};
        before.put(0, 3, 4);
        std::memcpy(before.bytes() + 4, items, sizeof(items));
        after = before;
        // The items end at byte 20, and the alignment of the 64-bit total moves it to 24. Copying
        // the before image first means that a stray write to count or the items shows up as a
        // difference.
        after.put(24, static_cast<uint64_t>(int64_t(items[j]) * 3), 8);
        member.runs.push_back({{scratchArgument, j}, result32(static_cast<uint64_t>(int64_t(items[j]))), nullptr, before.leading(4), after.leading(4)});
    }
    cases.push_back(std::move(member));

    // (scratch): constant indices only: a pointer two words in, then back one and forward six, and members of the second record
    CorpusCase constant{"mem_constant_offsets", nullptr, CallSignature::Update, {}};
    constant.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Update, {pointerType()});
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        IRPtr middle = f.pointer(0).elementAt(2, int64Type);
        // A negative constant index relative to word 2 reads word 1. The value is used twice
        // below, once in the sum and once for the member store.
        uint32_t before = middle.loadAt(-1, int64Type);
        // Index 6 from word 2 is word 8, which receives word 1 plus word 2.
        middle.storeAt(6, int64Type, IRValue(&codegen, program.createAdd(before, middle.load(int64Type))));
        IRType type = recordType();
        IRPtr second = f.pointer(0).elementAt(1, type);
        second.storeMember(2, type, IRValue(&codegen, before));
        // Member 3 is loaded as 16 bits, and the run expects 0xFFFF, the bare bits without sign
        // extension into the upper part.
        f.returnResult(second.memberAt(3, type).load(int16Type));
        return f.id();
    };
    {
        // The second record starts at byte 32: member c at 40, member d at 48
        ScratchImage before({0, 11, 22});
        before.put(48, 0xFFFF, 2);
        ScratchImage after = before;
        // 11 + 22, the sum of words 1 and 2. Word 8 starts at byte 64, behind the second record,
        // so this store and the one to member c at byte 40 do not touch each other.
        after.words[8] = 33;
        after.put(40, 11, 8);
        constant.runs.push_back({{scratchArgument}, 0xFFFF, nullptr, before.leading(9), after.leading(9)});
    }
    cases.push_back(std::move(constant));
}
//---------------------------------------------------------------------------
/// (scratch, length, byte, -): memset of length bytes at byte 8, then memcpy of length + 8 bytes from 0 to 128
void addBuiltinCase(std::vector<CorpusCase>& cases)
// The builtins "memset" and "memcpy"
{
    CorpusCase corpusCase{"mem_memset_memcpy", nullptr, CallSignature::Sort, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointerType()});
        IRProgram& program = f.program();
        IRPtr p = f.pointer(0);
        uint32_t length = f.argument(1).id;
        // Destination, byte, length. The fill byte is cut to 8 bits first, so the argument 0x1A5
        // has to fill with 0xA5.
        const uint32_t setArguments[] = {p.elementAt(8, int8Type).id, f.argumentAs(2, IRTypeCode::Int8), length};
        program.createCallBuiltin(IRProgram::Memset, setArguments, 3);
        // The source starts at byte 0, so the copy contains the 8 bytes in front of the filled
        // range as well as the range itself. It must come after the memset to pick up the new
        // bytes. Source and destination stay apart as long as length + 8 does not exceed 128.
        const uint32_t copyArguments[] = {p.elementAt(128, int8Type).id, p.id, program.createAdd(length, program.constInt64(8))};
        program.createCallBuiltin(IRProgram::Memcpy, copyArguments, 3);
        f.returnResult(program.constInt64(1));
        return f.id();
    };
    // Length 0 leaves the memset without work while the copy still moves 8 bytes. Length 7 stops
    // one byte short of a word, so byte 15 keeps its 0x10, and 24 fills up to byte 32.
    for (uint64_t length : {0, 1, 7, 24}) {
        ScratchImage image({0x0807060504030201, 0x100F0E0D0C0B0A09, 0x1817161514131211, 0x201F1E1D1C1B1A19});
        // Taken before the image is modified, since the same object then becomes the expected
        // state. Its 24 words, 192 bytes, cover the copy, which ends at byte 160 at the latest.
        auto before = image.leading(24);
        std::memset(image.bytes() + 8, 0xA5, length);
        std::memcpy(image.bytes() + 128, image.bytes(), length + 8);
        corpusCase.runs.push_back({{scratchArgument, length, 0x1A5}, 1, nullptr, before, image.leading(24)});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (scratch, a, b, -): 16-byte values built, stored (also unaligned to 16 and in a variable), loaded and taken apart
void addData128Case(std::vector<CorpusCase>& cases)
// builddata128, extractdata128, 16-byte loads and stores and constants
{
    CorpusCase corpusCase{"data128_memory", nullptr, CallSignature::Sort, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointerType()});
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        IRPtr p = f.pointer(0);
        IRType type = data128Type();
        uint32_t built = program.createBuildData128(f.argument(1).id, f.argument(2).id);
        p.store(type, IRValue(&codegen, built));
        // Byte 24 is a multiple of 8 but not of 16, so neither this store nor the load from the
        // same place below may assume 16-byte alignment.
        p.elementAt(24, int8Type).store(type, IRValue(&codegen, built));
        IRVariable slot(codegen, type, "slot");
        // The constant travels through a frame slot before it reaches the buffer, which covers a
        // 16-byte store and load in the frame too.
        slot.store(IRValue(&codegen, program.constData128(0x1111, 0x2222)));
        p.elementAt(48, int8Type).store(type, IRValue(&codegen, slot.load()));
        uint32_t loaded = p.elementAt(24, int8Type).load(type);
        uint32_t low = program.createExtractData128(loaded, 0), high = program.createExtractData128(loaded, 1);
        // Only the low half is multiplied, so the result depends on which half is which: a = 1, b
        // = 2 gives 3 ^ 2 = 1, while exchanged halves would give 6 ^ 1 = 7.
        f.returnResult(program.createXor(program.createMul(low, program.constInt64(3)), high));
        return f.id();
    };
    // In the second pair the product wraps: 0xFFFFFFFFFFFFFFFF * 3 is 0xFFFFFFFFFFFFFFFD, and the
    // xor clears its top bit. The words at bytes 16 and 40 lie between the stored values and must
    // remain untouched.
    for (auto [a, b] : {std::pair<uint64_t, uint64_t>{1, 2}, {0xFFFFFFFFFFFFFFFF, 0x8000000000000000}}) {
        ScratchImage image({});
        image.put(0, a, 8);
        image.put(8, b, 8);
        image.put(24, a, 8);
        image.put(32, b, 8);
        image.put(48, 0x1111, 8);
        image.put(56, 0x2222, 8);
        corpusCase.runs.push_back({{scratchArgument, a, b}, (a * 3) ^ b, nullptr, {}, image.leading(8)});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// Constant globals: a string literal, a table of words, and a long string value with its header
void addGlobalCases(std::vector<CorpusCase>& cases)
// Loads from program data with variable indices
{
    // Static storage lets the lambda use the array without capturing it, and keeps the bytes in
    // place after this function has returned. The same holds for primes and longText below.
    static const char text[] = "hello, corpus!";
    CorpusCase literal{"global_string", nullptr, CallSignature::HashTrie, {}};
    literal.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::HashTrie);
        IRPtr string = f.codegen().stringLiteral(sizeof(text) - 1, text);
        f.returnResult(string.loadAtValue(f.argument(1), int8Type));
        return f.id();
    };
    // One run per character, indices 0 to 13; the condition leaves out the terminating zero, which
    // is not part of the length given to stringLiteral either. The first argument is unused and
    // passed as 0.
    for (uint64_t index = 0; index + 1 < sizeof(text); ++index) literal.runs.push_back({{0, index}, static_cast<uint64_t>(static_cast<unsigned char>(text[index]))});
    cases.push_back(std::move(literal));

    // () -> sum of a table of eight words, read in a loop with a 64-bit index, plus the i32 at byte 60
    static const uint64_t primes[8] = {2, 3, 5, 7, 11, 13, 0x100000017, 0xFFFFFFFF0000001D};
    CorpusCase table{"global_table", nullptr, CallSignature::Void, {}};
    table.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Void);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        IRPtr data = codegen.globalData(primes, sizeof(primes), 6, "primes");
        // The loop carries one value, the running sum: it starts at 0, the body returns its next
        // value, and element 0 of the loop's result is the final sum.
        uint32_t sum = emitCountingLoop(f, program.constInt64(8), {program.constInt64(0)}, [&](uint32_t i, const std::vector<uint32_t>& v) {
            return std::vector<uint32_t>{program.createAdd(v[0], data.loadAtValue(IRValue(&codegen, i), int64Type))};
        })[0];
        // Byte 60 is the upper half of the last table word, which starts at byte 56. It is
        // 0xFFFFFFFF and must be zero-extended; a sign extension would add -1 instead.
        uint32_t word = program.createZExt(data.elementAt(60, int8Type).load(int32Type), IRTypeCode::Int64);
        f.returnResult(program.createAdd(sum, word));
        return f.id();
    };
    // Starts with the i32 read at byte 60. The eight words add up to 0x5D after wrapping at 2^64,
    // so the expected total is 0x10000005C. Changing the last table word means changing this
    // constant as well.
    uint64_t sum = 0xFFFFFFFF;
    for (uint64_t prime : primes) sum += prime;
    table.runs = {{{}, sum}, {{}, sum}};
    cases.push_back(std::move(table));

    // (index) -> length * 256 + byte index of a long string value (its bytes
    // through the address in its second word), plus 10^6 times the length of a short one
    static const char longText[] = "a string value longer than twelve bytes";
    CorpusCase value{"global_string_value", nullptr, CallSignature::Unary64, {}};
    value.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        IRData128 longValue = codegen.stringValue(sizeof(longText) - 1, longText);
        IRData128 shortValue = codegen.stringValue(3, "abc");
        // A select keeps the values from folding
        IRBool always = IRBool(&codegen, program.createCmpNe(f.argument(0).id, program.constInt64(-1)));
        uint32_t chosen = program.createSelect(always.id, longValue.id, shortValue.id);
        uint32_t other = program.createSelect(always.id, shortValue.id, longValue.id);
        // The length is the low 32 bits of the first word, so whatever shares that word is masked
        // off before the arithmetic.
        uint32_t length = program.createAnd(program.createExtractData128(chosen, 0), program.constInt64(0xFFFFFFFF));
        IRPtr bytes = IRPtr::fromUInt64(IRUInt64(&codegen, program.createExtractData128(chosen, 1)));
        // The address is followed just for the chosen value. Of the other value the code reads the
        // length alone, so its second word is not used as an address.
        uint32_t byte = program.createZExt(bytes.loadAtValue(f.argument(0), int8Type), IRTypeCode::Int64);
        uint32_t shortLength = program.createAnd(program.createExtractData128(other, 0), program.constInt64(0xFFFFFFFF));
        uint32_t result = program.createAdd(program.createAdd(program.createMul(length, program.constInt64(256)), byte), program.createMul(shortLength, program.constInt64(1000000)));
        f.returnResult(result);
        return f.id();
    };
    // The first byte, one in the middle and the last one before the terminator. For index 0 the
    // result is 39 * 256 + 97 + 3000000 = 3010081: 39 is the long length, 97 the letter a, and 3
    // the short length.
    for (uint64_t index : std::initializer_list<uint64_t>{0, 9, sizeof(longText) - 2}) value.runs.push_back({{index}, (sizeof(longText) - 1) * 256 + static_cast<unsigned char>(longText[index]) + 3000000});
    cases.push_back(std::move(value));
}
//---------------------------------------------------------------------------
/// The read-modify-write operation of an atomic case
enum class RmwOperation { Add, Exchange, UMax };
//---------------------------------------------------------------------------
/// (scratch, v, -, -) -> sum of the old values: the operation at every width on its own word
void addAtomicRmwCase(std::vector<CorpusCase>& cases, const char* name, RmwOperation operation, std::vector<std::vector<uint64_t>> befores, std::vector<uint64_t> values)
// Word k holds the operand of size 1, 2, 4, 8 for k = 0 to 3
{
    CorpusCase corpusCase{name, nullptr, CallSignature::Sort, {}};
    // The operation is captured by value, as the parameter is gone once this function returns
    // while the lambda stays in the case.
    corpusCase.build = [operation](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointerType()});
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        uint32_t sum = program.constInt64(0);
        for (int32_t word = 0; word < 4; ++word) {
            const IRType& type = integerOfSize(1u << word);
            // The step is a whole word whatever the operand width, so each narrow operand has
            // unused bytes behind it in which a write that is too wide would show.
            IRPtr target = f.pointer(0).elementAt(word, int64Type);
            IRValue value(&codegen, convertValue(program, f.argument(1).id, type.typeCode()));
            // Anything but Add and Exchange becomes the unsigned maximum, here and in the expected
            // value below. A new operation needs a branch in both places.
            uint32_t old = operation == RmwOperation::Add ? target.atomicAdd(type, value) : operation == RmwOperation::Exchange ? target.atomicExchange(type, value) : target.atomicMax(type, value);
            sum = program.createAdd(sum, convertValue(program, old, IRTypeCode::Int64));
        }
        f.returnResult(sum);
        return f.id();
    };
    // Every starting image is combined with every value, so two images and three values make six
    // runs.
    for (auto& before : befores) {
        for (uint64_t value : values) {
            ScratchImage image({});
            std::copy(before.begin(), before.end(), image.words);
            uint64_t sum = 0;
            for (unsigned word = 0; word < 4; ++word) {
                unsigned size = 1u << word;
                uint64_t mask = widthMask(size * 8), old = image.get(word * 8, size), operand = value & mask;
                // The mask drops the carry at the operand's width. Adding 0xFFFFFFFFFFFFFFFF to
                // the byte 0x7F gives 0x7F + 0xFF = 0x17E, kept as 0x7E, and the neighbouring byte
                // must not change.
                uint64_t updated = operation == RmwOperation::Add ? (old + operand) & mask : operation == RmwOperation::Exchange ? operand : std::max(old, operand);
                image.put(word * 8, updated, size);
                sum += old;
            }
            corpusCase.runs.push_back({{scratchArgument, value}, sum, nullptr, before, image.leading(4)});
        }
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// The atomics: read-modify-write at every width, loads and stores, compare-and-exchange
void addAtomicCases(std::vector<CorpusCase>& cases)
// Single-threaded results; the threaded case of the calls uses atomicrmwadd concurrently
{
    const std::vector<uint64_t> mixed = {0x7F, 0x7FFF, 0x7FFFFFFF, 0x7FFFFFFFFFFFFFFF};
    const std::vector<uint64_t> high = {0xFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF};
    // The first image holds the largest signed value of each width, so adding 1 sets just the sign
    // bit. The value 0x100000001 acts as 1 on the three narrow operands and in full on the 8-byte
    // one.
    addAtomicRmwCase(cases, "atomic_add", RmwOperation::Add, {mixed, {1, 2, 3, 4}}, {1, 0x100000001, 0xFFFFFFFFFFFFFFFF});
    addAtomicRmwCase(cases, "atomic_exchange", RmwOperation::Exchange, {mixed}, {0, 0x1122334455667788});
    // The values separate unsigned from signed order: 0x80 must replace 0x7F in the byte, though
    // as a signed byte it is smaller. Against fives, 4 loses and 5 ties, so both leave memory as
    // it is.
    addAtomicRmwCase(cases, "atomic_umax", RmwOperation::UMax, {mixed, high, {5, 5, 5, 5}}, {0x80, 0x8080808080808080, 4, 5});

    // (scratch): atomic loads of every width from words 0 to 3, stored back plus one with atomic stores into words 4 to 7
    CorpusCase loadStore{"atomic_load_store", nullptr, CallSignature::Update, {}};
    loadStore.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Update, {pointerType()});
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        uint32_t sum = program.constInt64(0);
        for (int32_t word = 0; word < 4; ++word) {
            const IRType& type = integerOfSize(1u << word);
            uint32_t loaded = f.pointer(0).elementAt(word, int64Type).atomicLoad(type);
            // The constant has the loaded type, so the addition wraps at that width and 0xFF
            // becomes 0x00.
            uint32_t next = program.createAdd(loaded, program.constInt(type.typeCode(), 1));
            f.pointer(0).elementAt(word + 4, int64Type).atomicStore(type, IRValue(&codegen, next));
            sum = program.createAdd(sum, convertValue(program, loaded, IRTypeCode::Int64));
        }
        f.returnResult(sum);
        return f.id();
    };
    {
        // The bits above each operand, such as 0x12 over the byte 0xFF, must not be loaded. The
        // first three operands are all ones and wrap to 0, while the last goes from the largest
        // signed value to 0x8000000000000000.
        ScratchImage image({0x12FF, 0x3456FFFF, 0x789AFFFFFFFF, 0x7FFFFFFFFFFFFFFF});
        auto before = image.leading(8);
        image.put(32, 0x00, 1);
        image.put(40, 0x0000, 2);
        image.put(48, 0x00000000, 4);
        image.put(56, 0x8000000000000000, 8);
        // The narrow values count as unsigned here, so widening them to 64 bits has to fill with
        // zeros: the byte adds 255, not -1.
        loadStore.runs.push_back({{scratchArgument}, uint64_t(0xFF) + 0xFFFF + 0xFFFFFFFF + 0x7FFFFFFFFFFFFFFF, nullptr, before, image.leading(8)});
    }
    cases.push_back(std::move(loadStore));

    // (scratch, expected, desired, -) -> success flag; the value found in word 1, of 32 and 64 bits
    for (unsigned size : {4u, 8u}) {
        CorpusCase exchange{size == 4 ? "atomic_cmpxchg_i32" : "atomic_cmpxchg_i64", nullptr, CallSignature::Sort, {}};
        exchange.build = [size](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::Sort, {pointerType()});
            const IRType& type = integerOfSize(size);
            CodeGen& codegen = f.codegen();
            IRProgram& program = f.program();
            uint32_t previous;
            IRValue expected(&codegen, convertValue(program, f.argument(1).id, type.typeCode())), desired(&codegen, convertValue(program, f.argument(2).id, type.typeCode()));
            // The call also fills previous with the value it found, so previous can be used only
            // after it.
            uint32_t success = f.pointer(0).atomicCompareExchange(type, expected, desired, previous);
            // Stored on success and failure alike, which is how the runs see the value found. For
            // the 32-bit case it is widened with zeros, so 0x80000005 appears in word 1 without
            // set upper bits.
            f.pointer(0).storeAt(1, int64Type, IRValue(&codegen, convertValue(program, previous, IRTypeCode::Int64)));
            f.returnResult(success);
            return f.id();
        };
        const uint64_t current = size == 4 ? 0x80000005 : 0x8000000000000005, mask = widthMask(size * 8);
        exchange.runs.push_back({{scratchArgument, current, 9}, 1, nullptr, {current}, {9, current}});
        // The expected value is off by one, so the exchange must fail: flag 0, word 0 unchanged,
        // and the current value still reported in word 1.
        exchange.runs.push_back({{scratchArgument, current - 1, 9}, 0, nullptr, {current}, {current, current}});
        // Only the low bits of the expected value count
        exchange.runs.push_back({{scratchArgument, current | ~mask, 7}, 1, nullptr, {current}, {7, current}});
        cases.push_back(std::move(exchange));
    }
}
//---------------------------------------------------------------------------
/// (n) -> big[n % 600] + big[599] of a frame array of 600 words filled with i * i + n
void addLargeFrameCase(std::vector<CorpusCase>& cases)
// A frame larger than a page
{
    constexpr int64_t count = 600;
    CorpusCase corpusCase{"var_large_array", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        // 600 words take 4800 bytes, more than a page of 4096. The constant count is usable in the
        // lambda without a capture because it is constexpr.
        IRVariable big(codegen, IRType::makeArray(int64Type, count), "big");
        uint32_t n = f.argument(0).id;
        // The loop carries no values, so it starts from an empty list and the body returns one.
        // Its effect is the stores alone, which fill every element before the loads below.
        emitCountingLoop(f, program.constInt64(count), {}, [&](uint32_t i, const std::vector<uint32_t>&) {
            big.pointer().storeAtValue(IRValue(&codegen, i), int64Type, IRValue(&codegen, program.createAdd(program.createMul(i, i), n)));
            return std::vector<uint32_t>{};
        });
        // The unsigned remainder keeps the index within 0 to 599 for any n. With n = 599 both
        // loads read the same last element.
        uint32_t chosen = big.pointer().loadAtValue(IRValue(&codegen, program.createURem(n, program.constInt64(count))), int64Type);
        f.returnResult(program.createAdd(chosen, big.pointer().loadAt(count - 1, int64Type)));
        return f.id();
    };
    for (uint64_t n : {0, 7, 599, 1000}) {
        uint64_t m = n % count;
        // For n = 1000 the index is 400, and the result is (160000 + 1000) + (358801 + 1000) =
        // 520801.
        corpusCase.runs.push_back({{n}, (m * m + n) + ((count - 1) * (count - 1) + n)});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (scratch, k, -, -): pointer arithmetic and comparisons of p + k words and p
void addPointerCase(std::vector<CorpusCase>& cases)
// distance, ==, <, <=, null test and the address difference
{
    CorpusCase corpusCase{"pointer_arithmetic", nullptr, CallSignature::Sort, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointerType()});
        IRProgram& program = f.program();
        IRPtr p = f.pointer(0), q = p.elementAtValue(f.argument(1), int64Type);
        uint32_t difference = program.createSub(program.createPtrToInt(q.id, IRTypeCode::Int64), program.createPtrToInt(p.id, IRTypeCode::Int64));
        // Every outcome goes into its own word, in the order the runs list them, so a new entry
        // must be added at the same position in both. The distance counts elements of 8 bytes and
        // the integer difference counts bytes.
        storeWords(f, 0, {q.distance(p, int64Type).id, (q == p).id, (p < q).id, q.isNull().id, difference, (p <= q).id, (q != p).id});
        f.returnResult(program.constInt64(0));
        return f.id();
    };
    // For k = 3 the words are 3, 0, 1, 0, 24, 1, 1. With k = 0 both pointers are equal, which
    // turns the equality to 1 and the strict comparison to 0 while <= stays 1.
    for (uint64_t k : {0, 3, 7}) corpusCase.runs.push_back({{scratchArgument, k}, 0, nullptr, {}, {k, k == 0, k > 0, 0, 8 * k, 1, k != 0}});
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void addMemoryCases(std::vector<CorpusCase>& cases)
// Variables, arrays, structs, builtins, 16-byte values, globals, atomics
{
    // The groups do not depend on each other; their order here decides just the order in which the
    // cases are appended.
    addVariableCases(cases);
    addArrayCases(cases);
    addStructCases(cases);
    addBuiltinCase(cases);
    addData128Case(cases);
    addGlobalCases(cases);
    addAtomicCases(cases);
    addLargeFrameCase(cases);
    addPointerCase(cases);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
