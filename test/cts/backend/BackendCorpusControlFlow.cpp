/*
 * Registers test programs that stress control flow in a code generator: loops with phis, switches
 * and calls between generated functions. addControlFlowCases runs the add functions in turn, and
 * each appends one or more CorpusCase entries to the caller's vector. An entry pairs a build
 * callback, which emits IR through CodeGen and IRProgram and returns the entry function's id, with
 * runs that list arguments and the expected result. The callback is stored rather than called
 * here, so it captures by value whatever it needs, while the expected results are written out or
 * computed by plain C++ at registration. The two computations have to stay in step: a change to
 * the emitted arithmetic needs the same change in the host code beside it.
 */
#include "cts/backend/BackendCorpusBuilders.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include <climits>
#include <string>
#include <tuple>
//---------------------------------------------------------------------------
// Loops with phis (parallel moves, cycles, values live across the exit),
// dense and sparse switches, and calls between generated functions
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sets the incoming values of a phi, one per block
void setIncoming(IRProgram& program, uint32_t phi, std::initializer_list<std::pair<uint32_t, uint32_t>> incoming)
// Pairs of {value, block}
{
    uint32_t index = 0;
    // The position in the list becomes the phi's slot number, so the list must be as long as the
    // count given to createPhi. Filling the slots is separate from creating the phi because a back
    // edge value is computed from the phi and does not exist yet when the phi is made.
    for (auto [value, block] : incoming) program.setPhiIncoming(phi, index++, value, block);
}
//---------------------------------------------------------------------------
/// The blocks of a loop whose head branches back to itself
struct SelfLoop {
    /// The block that enters the loop
    uint32_t entry;
    /// The head, also the latch
    uint32_t head;
    /// The exit
    uint32_t done;
};
//---------------------------------------------------------------------------
/// Branches from the insertion block to a new head, which becomes the insertion block
SelfLoop beginSelfLoop(CodeGen& codegen)
// The exit block is created for the caller's branch
{
    // Braced initialisers are evaluated from left to right, but what matters is that currentBlock
    // is read before the insertion block moves. Phis in the head name this block as the
    // predecessor for their start values.
    SelfLoop loop{codegen.currentBlock(), codegen.createBlock("head"), codegen.createBlock("done")};
    // The branch goes into the current insertion block, so it has to be emitted before the switch
    // to the head; afterwards it would land in the head itself.
    codegen.branch(loop.head);
    codegen.setInsertBlock(loop.head);
    return loop;
}
//---------------------------------------------------------------------------
/// (n) -> 1 + 2 + ... + n: a counting loop with two phis
void addSumLoop(std::vector<CorpusCase>& cases)
// Head tests, body adds, back edge to the head
{
    CorpusCase corpusCase{"loop_sum", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        // emitSumLoop is shared with code outside the anonymous namespace and is defined near the
        // end. It hands back the id of the sum as it stands after the loop.
        f.returnResult(emitSumLoop(f, f.argument(0).id));
        return f.id();
    };
    // The runs cover a loop that is never entered, a single iteration and a long one. 100000 *
    // 100001 / 2 = 5000050000 does not fit in 32 bits, so a sum cut to 32 bits would be noticed.
    corpusCase.runs = {{{0}, 0}, {{1}, 1}, {{10}, 55}, {{100000}, 5000050000}};
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (a, b, n) -> x * 65536 + y after n exchanges of x and y: two phis that
/// take each other's value, once on a branch and once on a conditional back edge
void addPhiSwaps(std::vector<CorpusCase>& cases)
// The parallel move needs one temporary
{
    for (bool selfLoop : {false, true}) {
        CorpusCase corpusCase{selfLoop ? "phi_swap_conditional_edge" : "phi_swap", nullptr, CallSignature::ContinuousView, {}};
        // selfLoop is captured by value because the callback lives on in the case after this
        // iteration's variable is gone.
        corpusCase.build = [selfLoop](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::ContinuousView);
            CodeGen& codegen = f.codegen();
            IRProgram& program = f.program();
            uint32_t a = f.argument(0).id, b = f.argument(1).id, n = f.argument(2).id;
            uint32_t x, y;
            if (!selfLoop) {
                // Both new values are taken from the old pair. Copying one after the other without
                // a temporary would leave the same value in both phis.
                auto phis = emitCountingLoop(f, n, {a, b}, [](uint32_t, const std::vector<uint32_t>& v) { return std::vector<uint32_t>{v[1], v[0]}; });
                x = phis[0];
                y = phis[1];
            } else {
                // The head branches back to itself; it runs at least once
                SelfLoop loop = beginSelfLoop(codegen);
                // The three phis come first in the head and stay without incoming values until
                // nextI exists, since i needs nextI on the back edge.
                uint32_t i = program.createPhi(IRTypeCode::Int64, 2);
                x = program.createPhi(IRTypeCode::Int64, 2);
                y = program.createPhi(IRTypeCode::Int64, 2);
                uint32_t nextI = program.createAdd(i, program.constInt64(1));
                // The test follows the increment, so n = 0 and n = 1 both leave after one pass.
                // For n = 2 the first pass computes nextI = 1, takes the back edge once, and the
                // second pass leaves with nextI = 2.
                program.createCondBr(program.createCmpULt(nextI, n), loop.head, loop.done);
                setIncoming(program, i, {{program.constInt64(0), loop.entry}, {nextI, loop.head}});
                // On the back edge x receives the phi y and, below, y receives the phi x. Both
                // mean the values of the pass that is ending, so the pair has to move as if at the
                // same instant.
                setIncoming(program, x, {{a, loop.entry}, {y, loop.head}});
                setIncoming(program, y, {{b, loop.entry}, {x, loop.head}});
                // From here on x and y are read in the exit block and mean the phi values of the
                // last pass. The exchange belongs to the back edge and must not have happened on
                // the way out.
                codegen.setInsertBlock(loop.done);
            }
            // The inputs 11 and 22 fit in 16 bits, so the halves do not overlap and the or acts as
            // an addition. Unswapped this gives 11 * 65536 + 22 = 720918, swapped 22 * 65536 + 11
            // = 1441803.
            f.returnResult(program.createOr(program.createShl(x, program.constInt64(16)), y));
            return f.id();
        };
        for (uint64_t n : {0, 1, 2, 7}) {
            // The conditional back edge is taken n - 1 times (the block runs at least once)
            uint64_t exchanges = selfLoop ? (n > 1 ? n - 1 : 0) : n;
            // Two exchanges cancel, so parity decides the result. For n = 7 the counting loop
            // makes 7 exchanges and ends swapped, while the self-loop makes 6 and ends with the
            // original order.
            bool odd = exchanges % 2;
            uint64_t x = odd ? 22 : 11, y = odd ? 11 : 22;
            corpusCase.runs.push_back({{11, 22, n}, (x << 16) | y});
        }
        cases.push_back(std::move(corpusCase));
    }
}
//---------------------------------------------------------------------------
/// (a, b, n) -> x * 10000 + y * 100 + z after n rotations x, y, z = y, z, x
void addPhiRotation(std::vector<CorpusCase>& cases)
// A cycle of three phis
{
    CorpusCase corpusCase{"phi_rotate3", nullptr, CallSignature::ContinuousView, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::ContinuousView);
        IRProgram& program = f.program();
        uint32_t a = f.argument(0).id, b = f.argument(1).id;
        // The third start value is a + b, computed before the loop; with the arguments 1 and 2 it
        // is 3, which makes the three values distinct. Each phi takes its right neighbour's old
        // value and the last takes the first's, so no order of plain copies works without a
        // temporary.
        auto phis = emitCountingLoop(f, f.argument(2).id, {a, b, program.createAdd(a, b)}, [](uint32_t, const std::vector<uint32_t>& v) { return std::vector<uint32_t>{v[1], v[2], v[0]}; });
        uint32_t x = phis[0], y = phis[1], z = phis[2];
        // The factors put each small value into its own pair of decimal digits, so a wrong
        // position shows in the result: after one rotation 2, 3, 1 becomes 20301.
        uint32_t result = program.createAdd(program.createAdd(program.createMul(x, program.constInt64(10000)), program.createMul(y, program.constInt64(100))), z);
        f.returnResult(result);
        return f.id();
    };
    // Three rotations restore the start, so n = 3 expects 10203 as n = 0 does, n = 4 matches n =
    // 1, and n = 8 matches n = 2.
    for (uint64_t n : {0, 1, 2, 3, 4, 8}) {
        // The third element repeats the sum a + b that the generated code computes, so it must
        // change together with the arguments 1 and 2 below.
        uint64_t v[3] = {1, 2, 3};
        for (uint64_t step = 0; step < n; ++step) {
            // The first element is overwritten by the next line but is still needed for the last
            // one.
            uint64_t first = v[0];
            v[0] = v[1];
            v[1] = v[2];
            v[2] = first;
        }
        corpusCase.runs.push_back({{1, 2, n}, v[0] * 10000 + v[1] * 100 + v[2]});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (n) -> s + i2 * 1000000: the exit block's phi reads a phi of the loop head
/// on the edge where the head's phis get new values
void addExitPhiCase(std::vector<CorpusCase>& cases)
// A conditional self-loop whose other target has a phi of a head phi
{
    CorpusCase corpusCase{"phi_exit_reads_head_phi", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        SelfLoop loop = beginSelfLoop(codegen);
        // i counts from 0 and s collects the squares of the passes that took the back edge. The
        // square of the last pass is computed into nextS but does not reach s.
        uint32_t i = program.createPhi(IRTypeCode::Int64, 2), s = program.createPhi(IRTypeCode::Int64, 2);
        uint32_t nextI = program.createAdd(i, program.constInt64(1));
        uint32_t nextS = program.createAdd(s, program.createMul(nextI, nextI));
        // The same comparison picks between an edge that overwrites s with nextS and an edge that
        // still needs the old s. Moves meant for the back edge must therefore not take effect on
        // the exit edge.
        program.createCondBr(program.createCmpULt(nextI, f.argument(0).id), loop.head, loop.done);
        setIncoming(program, i, {{program.constInt64(0), loop.entry}, {nextI, loop.head}});
        setIncoming(program, s, {{program.constInt64(0), loop.entry}, {nextS, loop.head}});
        codegen.setInsertBlock(loop.done);
        // A phi with one predecessor is a plain copy, yet it forces a move on the exit edge. It
        // has to see s as it was during the last pass, not nextS.
        uint32_t last = program.createPhi(IRTypeCode::Int64, 1);
        setIncoming(program, last, {{s, loop.head}});
        // nextI crosses into the exit block without a phi, so it must survive the edge moves too.
        // For n = 5 the last pass has nextI = 5 and s = 1 + 4 + 9 + 16 = 30, which gives 5000030.
        f.returnResult(program.createAdd(last, program.createMul(nextI, program.constInt64(1000000))));
        return f.id();
    };
    for (uint64_t n : {0, 1, 2, 5, 10}) {
        uint64_t i = 0, s = 0;
        // This follows the generated loop pass by pass: i and s change only when the loop repeats,
        // and the result is recorded from the values before that update. n = 0 and n = 1 both stop
        // in the first pass with 1000000.
        while (true) {
            uint64_t nextI = i + 1, nextS = s + nextI * nextI;
            if (nextI < n) {
                i = nextI;
                s = nextS;
                continue;
            }
            corpusCase.runs.push_back({{n}, s + nextI * 1000000});
            break;
        }
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (n) -> weighted sum of a window of seven values shifted n times: more than six phis on a conditional edge
void addManyPhis(std::vector<CorpusCase>& cases)
// v[k] = v[k + 1], v[6] = v[0] + v[6] + i
{
    // Being a constexpr local, count can be used inside the callback without a capture, and it
    // sizes the emitted window and the host array alike.
    constexpr unsigned count = 7;
    CorpusCase corpusCase{"phi_window7", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        SelfLoop loop = beginSelfLoop(codegen);
        uint32_t i = program.createPhi(IRTypeCode::Int64, 2);
        uint32_t v[count];
        for (auto& phi : v) phi = program.createPhi(IRTypeCode::Int64, 2);
        // The new last element is built from the phis of the current pass, before the window
        // moves. In the first pass it is 1 + 7 + 0 = 8.
        uint32_t last = program.createAdd(program.createAdd(v[0], v[count - 1]), i);
        uint32_t nextI = program.createAdd(i, program.constInt64(1));
        program.createCondBr(program.createCmpULt(nextI, f.argument(0).id), loop.head, loop.done);
        setIncoming(program, i, {{program.constInt64(0), loop.entry}, {nextI, loop.head}});
        // The window starts as 1 to 7. On the back edge each phi takes the old value of its right
        // neighbour, and the last one takes the freshly computed sum; together with i, eight phis
        // change on that edge.
        for (unsigned k = 0; k < count; ++k) setIncoming(program, v[k], {{program.constInt64(k + 1), loop.entry}, {k + 1 < count ? v[k + 1] : last, loop.head}});
        codegen.setInsertBlock(loop.done);
        uint32_t result = program.constInt64(0);
        // The weights grow with the position, so values in the wrong slots change the sum. Without
        // a shift the result is 1 * 1 + 2 * 2 + ... + 7 * 7 = 140, and after one shift 2 * 1 + 3 *
        // 2 + ... + 8 * 7 = 168.
        for (unsigned k = 0; k < count; ++k) result = program.createAdd(result, program.createMul(v[k], program.constInt64(k + 1)));
        f.returnResult(result);
        return f.id();
    };
    // The loop body runs at least once but shifts n - 1 times, so 0 and 1 expect the same sum and
    // 2 is the smallest input with a shift.
    for (uint64_t n : {0, 1, 2, 9, 30}) {
        uint64_t v[count] = {1, 2, 3, 4, 5, 6, 7}, i = 0;
        while (true) {
            // last has to be computed before the shift, which overwrites v[0].
            uint64_t last = v[0] + v[count - 1] + i, nextI = i + 1;
            if (nextI >= n) break;
            // Going upwards reads each neighbour before it is overwritten, so the host needs no
            // temporary window.
            for (unsigned k = 0; k + 1 < count; ++k) v[k] = v[k + 1];
            v[count - 1] = last;
            i = nextI;
        }
        uint64_t result = 0;
        for (unsigned k = 0; k < count; ++k) result += v[k] * (k + 1);
        corpusCase.runs.push_back({{n}, result});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// How a switch case list is built
enum class CaseConstants {
    /// CodeGen::switchOn: every case value an i32 constant
    Int32,
    /// IRProgram::createSwitch with constants of the switched value's type
    ValueType
};
//---------------------------------------------------------------------------
/// A switch on argument 0 cut to a width: case k returns k + 1, the default 0
void addSwitch(std::vector<CorpusCase>& cases, const char* name, IRTypeCode code, unsigned bits, std::vector<int64_t> keys, CaseConstants constants, std::vector<uint64_t> misses)
// Every key once, then the values that hit no case
{
    CorpusCase corpusCase{name, nullptr, CallSignature::PlanStep, {}};
    // keys is copied into the callback because the parameter ends with this call. bits stays out
    // of the capture: it serves only the runs below, and the caller must pass the width that
    // belongs to code.
    corpusCase.build = [code, keys, constants](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::PlanStep);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        uint32_t value = f.argumentAs(0, code);
        uint32_t fallback = codegen.createBlock("default");
        std::vector<uint32_t> targets;
        // All target blocks are created ahead of the switch because the case list needs their ids.
        // The blocks are filled afterwards in the same order.
        for (size_t k = 0; k < keys.size(); ++k) targets.push_back(codegen.createBlock("case"));
        if (constants == CaseConstants::Int32) {
            std::vector<CodeGen::SwitchCase> list;
            // The key is narrowed to 32 bits here, so callers may choose Int32 only for keys in
            // that range. For a 64-bit switch the constant -1 must still match the full value with
            // all 64 bits set.
            for (size_t k = 0; k < keys.size(); ++k) list.push_back({static_cast<int32_t>(keys[k]), targets[k]});
            codegen.switchOn(IRValue(&codegen, value), list.data(), static_cast<uint32_t>(list.size()), fallback);
        } else {
            std::vector<IRProgram::SwitchCase> list;
            // The constant has the type of the switched value, which allows keys beyond 32 bits. A
            // negative key is handed over as its two's complement bit pattern.
            for (size_t k = 0; k < keys.size(); ++k) list.push_back({program.constInt(code, static_cast<uint64_t>(keys[k])), targets[k]});
            program.createSwitch(value, list.data(), static_cast<uint32_t>(list.size()), fallback);
        }
        // Each case block returns directly, so there is no join block and the returned number
        // alone tells which target was reached. It is the key's position plus one, which leaves 0
        // for the default.
        for (size_t k = 0; k < keys.size(); ++k) {
            codegen.setInsertBlock(targets[k]);
            f.returnResult(program.constInt32(static_cast<int32_t>(k + 1)));
        }
        codegen.setInsertBlock(fallback);
        f.returnResult(program.constInt32(0));
        return f.id();
    };
    // The argument is the key cut to the switch's width: -1 on 8 bits is passed as 0xFF. Keys must
    // be distinct, or two runs would have the same argument and expect different results.
    for (size_t k = 0; k < keys.size(); ++k) corpusCase.runs.push_back({{static_cast<uint64_t>(keys[k]) & widthMask(bits)}, k + 1});
    // Misses are passed on without a mask, so the tables in addSwitches spell them as unsigned
    // patterns of the tested width.
    for (uint64_t miss : misses) corpusCase.runs.push_back({{miss}, 0});
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (x) -> 2x for cases 1, 2 and the default, 77 for case 5: switch targets
/// that begin with a phi, two cases sharing one
void addSwitchWithPhis(std::vector<CorpusCase>& cases)
// The join block's phi gets one value from the switch block and one from the other case
{
    CorpusCase corpusCase{"switch_phi_targets", nullptr, CallSignature::PlanStep, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::PlanStep);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        uint32_t x = f.argumentAs(0, IRTypeCode::Int32);
        // The sum is computed before the switch, so it is available on each edge that leaves this
        // block, including the two cases and the default that go straight to the join.
        uint32_t doubled = program.createAdd(x, x);
        uint32_t start = codegen.currentBlock(), join = codegen.createBlock("join"), other = codegen.createBlock("other");
        // Cases 1 and 2 and the default lead to the same block. The phi there still has one slot
        // for the switch block, as it counts predecessor blocks and not edges.
        const CodeGen::SwitchCase list[] = {{1, join}, {2, join}, {5, other}};
        codegen.switchOn(IRValue(&codegen, x), list, 3, join);
        codegen.setInsertBlock(other);
        // This block holds nothing but the branch. Its purpose is to be a second predecessor, so
        // that the phi can tell case 5 apart and yield 77.
        codegen.branch(join);
        codegen.setInsertBlock(join);
        uint32_t result = program.createPhi(IRTypeCode::Int32, 2);
        setIncoming(program, result, {{doubled, start}, {program.constInt32(77), other}});
        f.returnResult(result);
        return f.id();
    };
    // 5 expects 77 and not 10, which shows that the value follows the edge taken. 9 and 0 take the
    // default and are doubled like 1 and 2.
    corpusCase.runs = {{{1}, 2}, {{2}, 4}, {{5}, 77}, {{9}, 18}, {{0}, 0}};
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// The switches: dense and sparse, negative case values at every width, no and one case
void addSwitches(std::vector<CorpusCase>& cases)
// Misses between, below and above the keys, and values that match a key only in their low bits
{
    constexpr auto i32 = IRTypeCode::Int32;
    constexpr auto i64 = IRTypeCode::Int64;
    constexpr auto int32Constants = CaseConstants::Int32;
    // 2 and 6 sit directly beside the key range. 0xFFFFFFFF is -1 and 0x80000000 the smallest
    // 32-bit integer, so values far below the range are covered as well.
    addSwitch(cases, "switch_dense_i32", i32, 32, {3, 4, 5}, int32Constants, {2, 6, 0xFFFFFFFF, 0x80000000, 0});
    // The range crosses zero, so its keys are not neighbours when read as unsigned. 0xFFFFFFFE is
    // -2, just below the lowest key.
    addSwitch(cases, "switch_dense_negative_i32", i32, 32, {-1, 0, 1}, int32Constants, {0xFFFFFFFE, 2, 0x80000000, 0x7FFFFFFF});
    // 0xFFFFFFFA is -6, one below the lowest key; 11 and 299 sit next to keys from the inside.
    addSwitch(cases, "switch_sparse_small_i32", i32, 32, {-5, 10, 300}, int32Constants, {0, 0xFFFFFFFA, 11, 299});
    // INT32_MIN stands last although it is the smallest key, so the list is not sorted and the
    // result must follow the list position: INT32_MIN expects 12. All keys fit in 32 bits, which
    // lets the 32-bit and the 64-bit switch below share the list.
    const std::vector<int64_t> sparseKeys = {-1000, -50, -3, -1, 0, 2, 7, 100, 1000, 65536, INT32_MAX, INT32_MIN};
    // Most misses lie one step from a key: 0xFFFFFFFE is -2, between -3 and -1, 65535 is just
    // below 65536, and 0x80000001 is just above INT32_MIN.
    addSwitch(cases, "switch_sparse_i32", i32, 32, sparseKeys, int32Constants, {0xFFFFFFFE, 1, 3, 65535, 0x80000001, uint64_t(-999) & 0xFFFFFFFF, 101});
    // 0xFFFFFFFF has the low half of -1 and 0x100000000 the low half of 0, but neither equals the
    // key. A comparison of the low 32 bits alone would pick a case here.
    addSwitch(cases, "switch_dense_negative_i64", i64, 64, {-1, 0, 1}, int32Constants, {uint64_t(-2), 2, 0xFFFFFFFF, 0x100000000, 0x8000000000000000});
    // 0xFFFFFFFFFFFFFC18 is -1000; masked to its low half it becomes a positive 64-bit number and
    // must miss. In the same way 0x100000002 shares the low half with key 2, and 0x80000000 with
    // INT32_MIN.
    addSwitch(cases, "switch_sparse_i64", i64, 64, sparseKeys, int32Constants, {0xFFFFFFFF, 0xFFFFFFFFFFFFFC18 & 0xFFFFFFFF, 0x100000002, 0x80000000, uint64_t(-2), 1, 0xFFFFFFFF80000001});
    // Several keys do not fit in 32 bits, so this list needs ValueType. The misses reuse low
    // halves: 0 that of 0x100000000, 0x100000005 that of 5, and 0xFFFFFFFB that of -5.
    addSwitch(cases, "switch_wide_i64", i64, 64, {0x100000000, -0x100000000, 5, INT64_MIN, INT64_MAX, -5}, CaseConstants::ValueType, {0, 0x100000005, 0xFFFFFFFB, 1});
    // The keys include both ends of the 8-bit range. 0x7E is 126, 0x81 is -127 and 0xFE is -2,
    // each one step from a key.
    addSwitch(cases, "switch_negative_i8", IRTypeCode::Int8, 8, {-128, -1, 0, 5, 127}, int32Constants, {0x7E, 0x81, 0xFE, 1});
    // -300 is 0xFED4 in 16 bits, so 0xFED5 is -299 and has to reach the default, as does 0x7FFE,
    // one below the largest key.
    addSwitch(cases, "switch_negative_i16", IRTypeCode::Int16, 16, {-32768, -300, -1, 1, 300, 32767}, int32Constants, {0, 0x7FFE, 0xFED5, 2});
    // The same width as above, but with case constants of the switched type instead of 32-bit
    // ones. 0xFFFF is -1, which lies between the keys -10 and 10.
    addSwitch(cases, "switch_sparse_values_i16", IRTypeCode::Int16, 16, {-30000, -20000, -10000, -1000, -100, -10, 10, 100, 1000, 10000, 20000, 30000}, CaseConstants::ValueType, {0, 0xFFFF, 11, 29999});
    // Nine keys are searched one after the other, ten by bisection
    addSwitch(cases, "switch_sparse_nine_i32", i32, 32, {-400, -300, -200, -100, 0, 100, 200, 300, 400}, int32Constants, {0xFFFFFE6F, 1, 401, 0x80000000});
    // One key more than the switch above, and 64 bits wide. 0xFFFFFF9C is the low half of -100
    // with a zero upper half, so it must miss.
    addSwitch(cases, "switch_sparse_ten_i64", i64, 64, {-400, -300, -200, -100, 0, 100, 200, 300, 400, 500}, int32Constants, {uint64_t(-401), 1, 501, 0xFFFFFF9C});
    addSwitch(cases, "switch_single_case", i32, 32, {42}, int32Constants, {41, 43, 0});
    // With an empty list the loops in addSwitch add no targets and no key runs; the switch gets a
    // length of zero and each of the three inputs must return 0.
    addSwitch(cases, "switch_no_cases", i32, 32, {}, CaseConstants::ValueType, {0, 1, 0xFFFFFFFF});
    addSwitchWithPhis(cases);
}
//---------------------------------------------------------------------------
/// Recursive factorial (n) -> n! and Fibonacci (n) -> fib(n), each called from the entry
void addRecursion(std::vector<CorpusCase>& cases)
// The function calls itself
{
    CorpusCase factorial{"call_factorial", nullptr, CallSignature::Unary64, {}};
    factorial.build = [](CorpusBuild& build) {
        // The id is declared outside the inner block, which ends the lifetime of g before the
        // entry function is started and leaves the id for the call.
        uint32_t fact;
        {
            CorpusFunction g(build.codegen, "fact", int64Type, {int64Type});
            CodeGen& codegen = g.codegen();
            IRProgram& program = g.program();
            // The id is taken before the body is emitted, because the body itself calls the
            // function by it.
            fact = g.id();
            uint32_t n = g.argument(0).id;
            uint32_t base = codegen.createBlock("base"), recurse = codegen.createBlock("recurse");
            // The comparison is signed and includes 1, so 0 also ends in the base block and yields
            // 1.
            program.createCondBr(program.createCmpSLe(n, program.constInt64(1)), base, recurse);
            codegen.setInsertBlock(base);
            codegen.returnValue(IRValue(&codegen, program.constInt64(1)));
            codegen.setInsertBlock(recurse);
            // n is needed again after the call for the multiplication, so it has to survive a call
            // that runs the same code with its own n.
            uint32_t below = callFunction(program, fact, {program.createSub(n, program.constInt64(1))});
            codegen.returnValue(IRValue(&codegen, program.createMul(n, below)));
        }
        EntryFunction f(build, CallSignature::Unary64);
        f.returnResult(callFunction(f.program(), fact, {f.argument(0).id}));
        return f.id();
    };
    // 20! is the largest factorial that fits in a signed 64-bit integer, so no run depends on
    // wrapping.
    factorial.runs = {{{0}, 1}, {{1}, 1}, {{5}, 120}, {{20}, 2432902008176640000}};
    cases.push_back(std::move(factorial));

    CorpusCase fibonacci{"call_fibonacci", nullptr, CallSignature::PlanStep, {}};
    fibonacci.build = [](CorpusBuild& build) {
        uint32_t fib;
        {
            CorpusFunction g(build.codegen, "fib", int32Type, {int32Type});
            CodeGen& codegen = g.codegen();
            IRProgram& program = g.program();
            fib = g.id();
            uint32_t n = g.argument(0).id;
            uint32_t base = codegen.createBlock("base"), recurse = codegen.createBlock("recurse");
            // 0 and 1 return themselves, which covers both start values of the sequence with one
            // base block.
            program.createCondBr(program.createCmpSLt(n, program.constInt32(2)), base, recurse);
            codegen.setInsertBlock(base);
            codegen.returnValue(IRValue(&codegen, n));
            codegen.setInsertBlock(recurse);
            uint32_t first = callFunction(program, fib, {program.createSub(n, program.constInt32(1))});
            // Here first is live across the second call, just as n is live across the first one.
            // Losing either would give wrong sums from n = 2 upwards.
            uint32_t second = callFunction(program, fib, {program.createSub(n, program.constInt32(2))});
            codegen.returnValue(IRValue(&codegen, program.createAdd(first, second)));
        }
        EntryFunction f(build, CallSignature::PlanStep);
        f.returnResult(callFunction(f.program(), fib, {f.argumentAs(0, IRTypeCode::Int32)}));
        return f.id();
    };
    // 2 is the smallest input that reaches the recursive block, with fib(1) + fib(0) = 1. 25 adds
    // many nested calls while the result stays small.
    fibonacci.runs = {{{0}, 0}, {{1}, 1}, {{2}, 1}, {{20}, 6765}, {{25}, 75025}};
    cases.push_back(std::move(fibonacci));
}
//---------------------------------------------------------------------------
/// (a, b, c, d, e, f) -> a callee with parameters of every width, packed without padding
void addMixedArguments(std::vector<CorpusCase>& cases)
// i8, i64, i16, d128, bool, double, i32 and a pointer
{
    CorpusCase corpusCase{"call_mixed_arguments", nullptr, CallSignature::KdTree, {}};
    corpusCase.build = [](CorpusBuild& build) {
        uint32_t callee;
        {
            CorpusFunction g(build.codegen, "mixed", int64Type,
                             {IRType(IRTypeKind::Int8), int64Type, IRType(IRTypeKind::Int16), data128Type(), IRType(IRTypeKind::Bool), IRType(IRTypeKind::Double), int32Type, pointerType()});
            IRProgram& program = g.program();
            callee = g.id();
            // The factor is a 64-bit constant, so narrower parameters have to be extended before
            // they are passed in. Different factors make most mix-ups between parameters visible
            // in the sum.
            auto term = [&](uint32_t value, int64_t factor) { return program.createMul(value, program.constInt64(factor)); };
            uint32_t d128 = g.argument(3).id;
            uint32_t sum = program.createAdd(program.createSExt(g.argument(0).id, IRTypeCode::Int64), term(g.argument(1).id, 3));
            sum = program.createAdd(sum, term(program.createSExt(g.argument(2).id, IRTypeCode::Int64), 5));
            // The 16-byte parameter contributes both halves joined by xor, which the host code
            // computes as d ^ e.
            sum = program.createAdd(sum, program.createXor(program.createExtractData128(d128, 0), program.createExtractData128(d128, 1)));
            // The bool is zero-extended so that true counts as 1 and adds 1000; sign extension
            // would subtract it.
            sum = program.createAdd(sum, term(program.createZExt(g.argument(4).id, IRTypeCode::Int64), 1000));
            sum = program.createAdd(sum, program.createFPToSI(program.createMul(g.argument(5).id, program.constDouble(2.0)), IRTypeCode::Int64));
            sum = program.createAdd(sum, term(program.createSExt(g.argument(6).id, IRTypeCode::Int64), 7));
            // The pointer is used purely as a number and is never dereferenced, so an arbitrary
            // integer can be passed for it.
            sum = program.createAdd(sum, term(program.createPtrToInt(g.argument(7).id, IRTypeCode::Int64), 11));
            g.codegen().returnValue(IRValue(&g.codegen(), sum));
        }
        EntryFunction f(build, CallSignature::KdTree);
        IRProgram& program = f.program();
        // Eight arguments are made from six inputs, in the order of the callee's parameter list.
        // The first input arrives as i8 and as a double, the second as i64 and as i32, and the
        // fifth as the upper half of the 16-byte value and as a pointer.
        uint32_t result = callFunction(program, callee,
                                       {f.argumentAs(0, IRTypeCode::Int8), f.argument(1).id, f.argumentAs(2, IRTypeCode::Int16), program.createBuildData128(f.argument(3).id, f.argument(4).id), f.argumentAs(5, IRTypeCode::Bool),
                                        program.createSIToFP(f.argument(0).id, IRTypeCode::Double), f.argumentAs(1, IRTypeCode::Int32), program.createIntToPtr(f.argument(4).id, IRTypeCode::Ptr)});
        f.returnResult(result);
        return f.id();
    };
    auto oracle = [](uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t g) {
        // g & 1 matches the cut to bool, so an input of 3 counts as true. The additions are
        // unsigned and wrap like the generated 64-bit ones.
        uint64_t sum = static_cast<uint64_t>(signExtend(a, 8)) + b * 3 + static_cast<uint64_t>(signExtend(c, 16)) * 5 + (d ^ e) + (g & 1) * 1000;
        // The double comes from the full first input, not from its 8-bit cut: 0xFF adds -1 as an
        // i8 but 255 * 2 = 510 here.
        sum += static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(a)) * 2.0));
        sum += static_cast<uint64_t>(signExtend(b, 32)) * 7 + e * 11;
        // The expected value keeps the low 32 bits of the sum. For 1, 2, 3, 4, 5, 1 it is 1 + 6 +
        // 15 + 1 + 1000 + 2 + 14 + 55 = 1094.
        return sum & 0xFFFFFFFF;
    };
    // The second set gives negative values in the narrow types: 0xFF is -1 as i8, 0x8000 is -32768
    // as i16, and the low half of the second input is the smallest i32. The third passes a null
    // pointer and a 16-byte zero.
    for (auto args : {std::vector<uint64_t>{1, 2, 3, 4, 5, 1}, {0xFF, 0xFFFFFFFF80000000, 0x8000, 0xDEADBEEF, 0x12345678, 0}, {uint64_t(-3), 100, uint64_t(-300), 0, 0, 3}})
        corpusCase.runs.push_back({args, oracle(args[0], args[1], args[2], args[3], args[4], args[5])});
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (x) -> results of callees returning a 16-byte value, a double, a bool and an i8
void addInternalResults(std::vector<CorpusCase>& cases)
// Results of every size
{
    CorpusCase corpusCase{"call_result_sizes", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        CodeGen& codegen = build.codegen;
        uint32_t pair, quarter, odd, low;
        {
            CorpusFunction g(codegen, "pair", data128Type(), {int64Type});
            IRProgram& program = g.program();
            uint32_t x = g.argument(0).id;
            // The two halves are different functions of x, so the caller's subtraction notices
            // when they come back exchanged.
            codegen.returnValue(IRValue(&codegen, program.createBuildData128(program.createMul(x, program.constInt64(3)), program.createAdd(x, program.constInt64(7)))));
            pair = g.id();
        }
        {
            CorpusFunction g(codegen, "quarter", IRType(IRTypeKind::Double), {int64Type});
            IRProgram& program = g.program();
            // The operands are doubles, and the expected value divides them as doubles: 10 gives
            // 2.5, not 2.
            codegen.returnValue(IRValue(&codegen, program.createSDiv(program.createSIToFP(g.argument(0).id, IRTypeCode::Double), program.constDouble(4.0))));
            quarter = g.id();
        }
        {
            CorpusFunction g(codegen, "odd", IRType(IRTypeKind::Bool), {int64Type});
            codegen.returnValue(IRValue(&codegen, g.argumentAs(0, IRTypeCode::Bool)));
            odd = g.id();
        }
        {
            CorpusFunction g(codegen, "low", IRType(IRTypeKind::Int8), {int64Type});
            codegen.returnValue(IRValue(&codegen, g.argumentAs(0, IRTypeCode::Int8)));
            low = g.id();
        }
        EntryFunction f(build, CallSignature::Unary64);
        IRProgram& program = f.program();
        uint32_t x = f.argument(0).id;
        uint32_t pairValue = callFunction(program, pair, {x});
        uint32_t result = program.createSub(program.createExtractData128(pairValue, 0), program.createExtractData128(pairValue, 1));
        // Multiplying by 8 turns the quarters into whole numbers before the conversion, so nothing
        // is lost to truncation: 1 gives 0.25 and then 2.
        result = program.createAdd(result, program.createFPToSI(program.createMul(callFunction(program, quarter, {x}), program.constDouble(8.0)), IRTypeCode::Int64));
        result = program.createAdd(result, program.createMul(program.createZExt(callFunction(program, odd, {x}), IRTypeCode::Int64), program.constInt64(1000)));
        // The i8 result is sign-extended, in contrast to the bool above. 255 comes back as -1 and
        // contributes -100000.
        result = program.createAdd(result, program.createMul(program.createSExt(callFunction(program, low, {x}), IRTypeCode::Int64), program.constInt64(100000)));
        f.returnResult(result);
        return f.id();
    };
    // 0x180 has the low byte 0x80, so the i8 callee returns -128 although the input is positive. 0
    // and 1 make 3x - (x + 7) negative, which wraps alike on both sides.
    for (uint64_t x : {0, 1, 10, 255, 0x180}) {
        // For x = 10 the terms are 30 - 17 = 13, then 20, 0 and 1000000, together 1000033.
        uint64_t expected = x * 3 - (x + 7) + static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(x) / 4.0 * 8.0)) + (x & 1) * 1000 + static_cast<uint64_t>(signExtend(x, 8)) * 100000;
        corpusCase.runs.push_back({{x}, expected});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (scratch) -> a void callee writing through a pointer, called twice; and
/// (a, b) -> a chain of three callees; and a trap raised inside a callee
void addCallChains(std::vector<CorpusCase>& cases)
// compileOne must collect every function the entry reaches
{
    CorpusCase writer{"call_void_callee", nullptr, CallSignature::Update, {}};
    writer.build = [](CorpusBuild& build) {
        uint32_t callee;
        {
            CorpusFunction g(build.codegen, "put", IRType(), {pointerType(), int64Type});
            IRProgram& program = g.program();
            IRPtr p = g.pointer(0);
            // The callee writes its second parameter to slot 1 and then adds one to slot 0, so
            // both stores are visible to the caller through memory alone.
            p.storeAt(1, int64Type, g.argument(1));
            p.store(int64Type, IRValue(&g.codegen(), program.createAdd(p.load(int64Type), program.constInt64(1))));
            g.codegen().returnVoid();
            callee = g.id();
        }
        EntryFunction f(build, CallSignature::Update, {pointerType()});
        IRProgram& program = f.program();
        callFunction(program, callee, {f.argument(0).id, program.constInt64(5)});
        // The load must follow the first call, which has just put 5 into slot 1; second is
        // therefore 15.
        uint32_t second = program.createAdd(f.pointer(0).loadAt(1, int64Type), program.constInt64(10));
        // The pointer now starts at slot 1, so the callee's slot 0 is the caller's slot 1 and its
        // slot 1 the caller's slot 2. That raises 5 to 6 and stores 15 behind it.
        callFunction(program, callee, {f.pointer(0).elementAt(1, int64Type).id, second});
        f.returnResult(f.pointer(0).loadAt(2, int64Type));
        return f.id();
    };
    // The last two lists are the scratch memory before and after the run. The first call turns 40,
    // 0, 0 into 41, 5, 0, and the second into 41, 6, 15.
    writer.runs = {{{scratchArgument}, 15, nullptr, {40, 0, 0}, {41, 6, 15}}};
    cases.push_back(std::move(writer));

    CorpusCase chain{"call_chain", nullptr, CallSignature::PlanStep, {}};
    chain.build = [](CorpusBuild& build) {
        // noValue marks that no function has been built yet, so the first link becomes the end of
        // the chain and calls nothing.
        uint32_t previous = IRProgram::noValue;
        for (int32_t level = 0; level < 3; ++level) {
            // The three functions share one name and are told apart by their ids alone.
            CorpusFunction g(build.codegen, "link", int32Type, {int32Type, int32Type});
            IRProgram& program = g.program();
            uint32_t value = program.createAdd(program.createMul(g.argument(0).id, program.constInt32(3)), g.argument(1).id);
            // The call goes to the function built in the previous round, with the current level as
            // its second argument. The entry calls just the last link, so the other two are
            // reached through callees.
            if (previous != IRProgram::noValue) value = callFunction(program, previous, {value, program.constInt32(level)});
            g.codegen().returnValue(IRValue(&g.codegen(), value));
            previous = g.id();
        }
        EntryFunction f(build, CallSignature::PlanStep);
        f.returnResult(callFunction(f.program(), previous, {f.argumentAs(0, IRTypeCode::Int32), f.argumentAs(1, IRTypeCode::Int32)}));
        return f.id();
    };
    for (uint64_t a : {0, 1, 7}) {
        uint64_t b = 5;
        // link0(x, y) = 3x + y, link1(x, y) = link0(3x + y, 1), link2(x, y) = link1(3x + y, 2)
        uint64_t value = ((a * 3 + b) * 3 + 2) * 3 + 1;
        // For a = 1 and b = 5 the value goes 8, then 8 * 3 + 2 = 26, then 26 * 3 + 1 = 79.
        chain.runs.push_back({{a, b}, result32(value)});
    }
    cases.push_back(std::move(chain));

    CorpusCase trapping{"call_trap_in_callee", nullptr, CallSignature::Comparator, {}};
    trapping.build = [](CorpusBuild& build) {
        uint32_t callee;
        {
            CorpusFunction g(build.codegen, "product", int32Type, {int32Type, int32Type});
            IRInt32 a(&g.codegen(), g.argument(0).id), b(&g.codegen(), g.argument(1).id);
            g.codegen().returnValue(a.checkedMul(b));
            callee = g.id();
        }
        EntryFunction f(build, CallSignature::Comparator);
        IRProgram& program = f.program();
        // The subtraction happens after the call has returned, so it does not run when the callee
        // traps. It also keeps the entry from being a mere forwarding of the callee's result.
        f.returnResult(program.createSub(callFunction(program, callee, {f.argumentAs(0, IRTypeCode::Int32), f.argumentAs(1, IRTypeCode::Int32)}), program.constInt32(1)));
        return f.id();
    };
    // 0x10000 * 0x10000 is 2^32, whose low 32 bits are zero; a multiplication without the check
    // would lead to -1 instead of the error 22003. A normal call follows the trapping one in the
    // list.
    trapping.runs = {{{6, 7}, 41}, {{uint64_t(-6), 7}, signedResult32(-43)}, {{0x10000, 0x10000}, 0, "22003"}, {{3, 4}, 11}};
    cases.push_back(std::move(trapping));
}
//---------------------------------------------------------------------------
/// (a, b, c) -> a combination of 24 values that are all live at once
void addRegisterPressure(std::vector<CorpusCase>& cases)
// More live values than registers
{
    constexpr unsigned count = 24;
    CorpusCase corpusCase{"register_pressure", nullptr, CallSignature::ContinuousView, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::ContinuousView);
        IRProgram& program = f.program();
        uint32_t a = f.argument(0).id, b = f.argument(1).id, c = f.argument(2).id;
        uint32_t values[count];
        // All 24 values are computed before the first is used, and each is read again in the sum
        // below, so they are live together. Emitting the sum in the same loop would remove the
        // pressure this case exists for.
        for (unsigned k = 0; k < count; ++k) values[k] = program.createXor(program.createAdd(program.createMul(a, program.constInt64(k + 1)), b), program.createLShr(c, program.constInt64(k + 1)));
        // The first and the last value meet here, ahead of the sum, while the others still wait to
        // be used.
        uint32_t result = program.createMul(values[0], values[count - 1]);
        for (unsigned k = 0; k < count; ++k) result = program.createAdd(result, program.createMul(values[k], program.constInt64(2 * k + 3)));
        f.returnResult(result);
        return f.id();
    };
    // The second and third sets have the top bit of c set, which tells the logical shift from an
    // arithmetic one.
    for (auto [a, b, c] : {std::tuple<uint64_t, uint64_t, uint64_t>{1, 2, 3}, {0x123456789, 0xFEDCBA987654321, ~uint64_t(0)}, {uint64_t(-5), 77, 0x8000000000000000}}) {
        uint64_t values[count];
        // Unsigned 64-bit arithmetic wraps in the same way as the emitted operations. For 1, 2, 3
        // the first value is (1 + 2) ^ (3 >> 1) = 2.
        for (unsigned k = 0; k < count; ++k) values[k] = (a * (k + 1) + b) ^ (c >> (k + 1));
        uint64_t result = values[0] * values[count - 1];
        for (unsigned k = 0; k < count; ++k) result += values[k] * (2 * k + 3);
        corpusCase.runs.push_back({{a, b, c}, result32(result)});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (n) -> values of bool, i8, i16, double and 16-byte phis after n iterations
void addNarrowPhis(std::vector<CorpusCase>& cases)
// Phis of every type around one loop
{
    CorpusCase corpusCase{"phi_types", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        IRProgram& program = f.program();
        // The start values fix the type of each phi, and their order is the order of v in the
        // callback and of phis after the loop.
        const std::vector<uint32_t> initial = {program.constBool(true), program.constInt8(1), program.constInt16(7), program.constDouble(1.0), program.constData128(1, 2)};
        auto phis = emitCountingLoop(f, f.argument(0).id, initial, [&](uint32_t, const std::vector<uint32_t>& v) {
            // The halves change places and the old low half grows by one on the way, so both new
            // halves depend on the old pair: 1, 2 becomes 2, 2 and then 2, 3.
            uint32_t swapped = program.createBuildData128(program.createExtractData128(v[4], 1), program.createAdd(program.createExtractData128(v[4], 0), program.constInt64(1)));
            return std::vector<uint32_t>{program.createNot(v[0]), program.createMul(v[1], program.constInt8(3)), program.createAdd(v[2], program.constInt16(0x1234)),
                                         program.createAdd(program.createMul(v[3], program.constDouble(0.5)), program.constDouble(1.0)), swapped};
        });
        uint32_t flag = phis[0], byte = phis[1], half = phis[2], real = phis[3], pair = phis[4];
        auto times = [&](uint32_t value, int64_t factor) { return program.createMul(value, program.constInt64(factor)); };
        uint32_t result = program.createZExt(flag, IRTypeCode::Int64);
        // The narrow values are sign-extended before scaling, so a wrap in the loop shows. After
        // five iterations 3^5 = 243 is -13 as an i8.
        result = program.createAdd(result, times(program.createSExt(byte, IRTypeCode::Int64), 10));
        result = program.createAdd(result, times(program.createSExt(half, IRTypeCode::Int64), 1000));
        // The double is scaled by 1000 and truncated. After five iterations it is 1.96875, which
        // contributes 1968.
        result = program.createAdd(result, times(program.createFPToSI(program.createMul(real, program.constDouble(1000.0)), IRTypeCode::Int64), 100000000));
        // The two halves are combined with different weights and moved into the upper bits, where
        // overflow wraps in the host's unsigned expression as well.
        result = program.createAdd(result, program.createShl(program.createAdd(times(program.createExtractData128(pair, 0), 7), program.createExtractData128(pair, 1)), program.constInt64(40)));
        f.returnResult(result);
        return f.id();
    };
    // 40 iterations wrap the i8 and the i16 repeatedly, while the double approaches 2 without
    // reaching it, so truncation yields 1999.
    for (uint64_t n : {0, 1, 2, 5, 40}) {
        bool flag = true;
        int8_t byte = 1;
        int16_t half = 7;
        double real = 1.0;
        uint64_t low = 1, high = 2;
        for (uint64_t i = 0; i < n; ++i) {
            flag = !flag;
            // The product is computed as int and cut back to 8 bits, which mirrors the wrapping
            // multiplication of the i8 phi; the next line does the same for 16 bits.
            byte = static_cast<int8_t>(byte * 3);
            half = static_cast<int16_t>(half + 0x1234);
            real = real * 0.5 + 1.0;
            // The old high half is kept aside because high is overwritten before low takes it.
            uint64_t nextLow = high;
            high = low + 1;
            low = nextLow;
        }
        uint64_t result = uint64_t(flag) + static_cast<uint64_t>(int64_t(byte) * 10) + static_cast<uint64_t>(int64_t(half) * 1000) + static_cast<uint64_t>(static_cast<int64_t>(real * 1000.0)) * 100000000 + ((low * 7 + high) << 40);
        corpusCase.runs.push_back({{n}, result});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t emitSumLoop(CorpusFunction& f, uint32_t n)
// Adds counter + 1 per iteration
{
    IRProgram& program = f.program();
    // The counter starts at 0, so counter + 1 adds 1 to n: for n = 10 the sum is 55. With n = 0
    // the body does not run and the start value 0 is returned. The loop has one carried value,
    // hence the index 0 on the result.
    return emitCountingLoop(f, n, {program.constInt64(0)}, [&](uint32_t i, const std::vector<uint32_t>& sum) {
        return std::vector<uint32_t>{program.createAdd(sum[0], program.createAdd(i, program.constInt64(1)))};
    })[0];
}
//---------------------------------------------------------------------------
void addControlFlowCases(std::vector<CorpusCase>& cases)
// Loops, switches and internal calls
{
    // The call order fixes the order of the cases in the vector, which is appended to and not
    // cleared.
    addSumLoop(cases);
    addPhiSwaps(cases);
    addPhiRotation(cases);
    addExitPhiCase(cases);
    addManyPhis(cases);
    addSwitches(cases);
    addRecursion(cases);
    addMixedArguments(cases);
    addInternalResults(cases);
    addCallChains(cases);
    addRegisterPressure(cases);
    addNarrowPhis(cases);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
