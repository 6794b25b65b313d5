/*
 * Builds random IR programs from a seed and works out, next to every emitted instruction, the
 * value it must have in each of eight runs, so that the program carries its own expected result.
 * Generator holds the values usable at the current insertion point and adds to them step by step;
 * makeCase then folds them into one returned integer. makeCase runs its builder once on a
 * discarded CodeGen to obtain the expected results and passes on the same builder, which repeats
 * the same program from the same seed for each backend. This only works while emission and oracle
 * agree operation by operation and every random draw happens in a fixed order.
 */
#include "cts/backend/BackendCorpus.hpp"
#include "cts/backend/BackendCorpusBuilders.hpp"
#include "cts/backend/c/CBackend.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/llvm/LLVMBackend.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include <gtest/gtest.h>
#include <nmmintrin.h>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Random programs over integers, doubles and 16-byte values, with diamonds,
// switches, loops whose phis trade values, calls of generated functions
// with stack arguments and loads and stores of a scratch buffer, run on
// every backend against an oracle that evaluates them while they are
// built. CI runs a few programs; a longer run by hand:
//   TALVO_RANDOM_PROGRAMS=2000 TALVO_RANDOM_FIRST=1000 [TALVO_RANDOM_STEPS=150]
//   [TALVO_RANDOM_OPTLEVEL=0] [TALVO_RANDOM_WITH_C=1] build/test/cts_tests
//   --gtest_filter='BackendRandomProgram.*'
// and for a failing seed TALVO_RANDOM_FIRST=seed TALVO_RANDOM_PROGRAMS=1
// with TALVO_RANDOM_EXACT=steps, TALVO_RANDOM_KINDS and TALVO_RANDOM_LOG.
//---------------------------------------------------------------------------
namespace backendrandomprogramtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::backendtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A value of the program being built, with the value every run gives it
struct Node {
    // Nodes carry Bool or one of the four integer widths; doubles and 16-byte values are turned
    // into Int64 before they are recorded as nodes.
    IRTypeCode code;
    unsigned bits;
    uint32_t id;
    // One entry per run, kept zero-extended: bits above the node's width are zero. Comparisons,
    // right shifts and unsigned divisions in the oracle use the entries directly and rely on this;
    // signed operations call signExtend first.
    std::vector<uint64_t> values;
};
//---------------------------------------------------------------------------
unsigned bitsOf(IRTypeCode code) {
    switch (code) {
        case IRTypeCode::Bool: return 1;
        case IRTypeCode::Int8: return 8;
        case IRTypeCode::Int16: return 16;
        case IRTypeCode::Int32: return 32;
        // Int64 ends up here, and so would Double and Data128, which is why helperOracle tests for
        // those two before it asks for a width.
        default: return 64;
    }
}
//---------------------------------------------------------------------------
/// A generated function called by the entry: up to nine parameters of mixed
/// types (so that some travel on the stack) folded into an i64
struct Helper {
    // Assigned after the function has been built; callHelper passes it to createCall.
    uint32_t id;
    std::vector<IRTypeCode> parameters;
    // One odd multiplier per parameter. Multiplying by an odd number is reversible modulo 2^64, so
    // a wrong earlier argument can't be wiped out by a later multiplication, as it could be with a
    // factor full of trailing zeros.
    std::vector<uint64_t> factors;
};
//---------------------------------------------------------------------------
/// The IR type of a helper parameter
IRType helperType(IRTypeCode code) {
    return code == IRTypeCode::Data128 ? data128Type() : scalarType(code);
}
//---------------------------------------------------------------------------
/// The helper's fold of its arguments (one word, two for data128 and the
/// bits of a double), as the oracle computes it
uint64_t helperOracle(const Helper& helper, const std::vector<std::pair<uint64_t, uint64_t>>& arguments) {
    // This has to mirror the instructions emitted by buildHelper step for step; a change to one
    // fold needs the same change in the other. Arithmetic is unsigned and wraps at 64 bits.
    uint64_t acc = 0;
    for (size_t i = 0; i < helper.parameters.size(); ++i) {
        IRTypeCode code = helper.parameters[i];
        uint64_t word = arguments[i].first;
        // A double travels as its bit pattern, so it is turned back into a number, multiplied, and
        // its bits are taken again.
        if (code == IRTypeCode::Double) word = std::bit_cast<uint64_t>(std::bit_cast<double>(word) * 3.0);
        if (code == IRTypeCode::Data128) word ^= arguments[i].second * 5;
        // Narrow arguments arrive zero-extended from the nodes and are widened with their sign
        // here, as the helper does with createSExt. An Int8 of 0xFF becomes -1.
        if (code != IRTypeCode::Double && code != IRTypeCode::Data128) word = static_cast<uint64_t>(signExtend(word, bitsOf(code)));
        // The factor multiplies what was gathered so far, not the new word, so the order of
        // arguments matters. With an Int8 0xFF followed by an Int64 10 and a second factor of 3,
        // acc goes from 0 to -1 and then to -1 * 3 + 10 = 7.
        acc = acc * helper.factors[i] + word;
    }
    return acc;
}
//---------------------------------------------------------------------------
/// Builds a helper with random parameters
Helper buildHelper(CodeGen& codegen, std::mt19937_64& rng, unsigned index) {
    static const IRTypeCode codes[] = {IRTypeCode::Int8, IRTypeCode::Int16, IRTypeCode::Int32, IRTypeCode::Int64, IRTypeCode::Double, IRTypeCode::Data128};
    Helper helper;
    // Between one and nine parameters, so a helper always has something to fold.
    unsigned count = 1 + static_cast<unsigned>(rng() % 9);
    std::vector<IRType> types;
    for (unsigned i = 0; i < count; ++i) {
        // Doubles are favoured: one draw in three picks them outright and the table offers them
        // again, which makes 1/3 + 2/3 * 1/6 = 4/9 of the parameters doubles. The rest is split
        // evenly over the other five types.
        IRTypeCode code = rng() % 3 == 0 ? IRTypeCode::Double : codes[rng() % std::size(codes)];
        helper.parameters.push_back(code);
        // Setting the lowest bit makes the factor odd.
        helper.factors.push_back(rng() | 1);
        types.push_back(helperType(code));
    }
    std::string name = "helper" + std::to_string(index);
    CorpusFunction g(codegen, name.c_str(), int64Type, types);
    IRProgram& p = g.program();
    // From here on the emitted code follows helperOracle: start at zero, reduce each argument to
    // one 64-bit word, multiply and add.
    uint32_t acc = p.constInt64(0);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t arg = g.argument(i).id, word;
        IRTypeCode code = helper.parameters[i];
        if (code == IRTypeCode::Double)
            word = p.createFPToBit(p.createMul(arg, p.constDouble(3.0)), IRTypeCode::Int64);
        else if (code == IRTypeCode::Data128)
            word = p.createXor(p.createExtractData128(arg, 0), p.createMul(p.createExtractData128(arg, 1), p.constInt64(5)));
        else
            word = code == IRTypeCode::Int64 ? arg : p.createSExt(arg, IRTypeCode::Int64);
        // The factor is an unsigned 64-bit pattern; the cast to a signed constant keeps its bits,
        // and the wrapping product is the same either way.
        acc = p.createAdd(p.createMul(acc, p.constInt64(static_cast<int64_t>(helper.factors[i]))), word);
    }
    g.codegen().returnValue(IRValue(&g.codegen(), acc));
    helper.id = g.id();
    return helper;
}
//---------------------------------------------------------------------------
/// Builds random straight-line code with diamonds and loops, and its oracle
class Generator {
    public:
    // The single source of choices for the program. An added, removed or reordered draw changes
    // the program that a given seed stands for, so seeds noted earlier no longer reproduce the
    // same case.
    std::mt19937_64 rng;
    // Both pointers are borrowed from the entry function and must be set before the first step, as
    // makeCase does.
    IRProgram* program = nullptr;
    CodeGen* codegen = nullptr;
    // Its length defines how many runs the oracle evaluates, so it has to be filled before nodes
    // are made.
    std::vector<std::vector<uint64_t>> runArguments;
    // The values that may be used as operands at the current insertion point. Arms of diamonds and
    // switches cut the list back when they end, because what they computed is not available in the
    // join block.
    std::vector<Node> nodes;
    std::vector<Helper> helpers;
    // Short tags of the operations in the order they were generated, printed when TALVO_RANDOM_LOG
    // is set.
    std::string log;
    /// The scratch buffer's pointer and, per run, the buffer's bytes
    uint32_t scratch = 0;
    // The oracle's own copy of the buffer, zero-filled by the resize in makeCase and updated by
    // memoryOperation alongside each emitted store.
    std::vector<std::array<uint8_t, 8 * scratchWords>> memory;

    explicit Generator(uint64_t seed) : rng(seed) {}

    // Needs a non-zero n. A bare pick(n) used as a condition is true in n - 1 of n cases, so
    // pick(4) means three times out of four.
    uint64_t pick(uint64_t n) { return rng() % n; }
    IRTypeCode randomWidth() {
        static const IRTypeCode codes[] = {IRTypeCode::Int8, IRTypeCode::Int16, IRTypeCode::Int32, IRTypeCode::Int64};
        return codes[pick(4)];
    }
    size_t runCount() const { return runArguments.size(); }

    /// A node of the width, converting a random one when needed
    Node nodeOf(IRTypeCode code) {
        std::vector<size_t> candidates;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].code == code) candidates.push_back(i);
        // An existing node of the right width is reused three times out of four. Otherwise a
        // random node is converted, which mixes widths and also covers the case that no node has
        // this width yet. The node list must not be empty, which the three integer arguments
        // guarantee.
        if (!candidates.empty() && pick(4)) return nodes[candidates[pick(candidates.size())]];
        const Node source = nodes[pick(nodes.size())];
        return convert(source, code, pick(2));
    }
    // The one place where nodes are recorded. Callers may pass values with stray high bits, since
    // they are masked here: an Int8 sum 200 + 100 = 300 is stored as 44. The result is a copy,
    // because a reference into the vector would dangle as soon as the next node makes it grow.
    Node add(IRTypeCode code, uint32_t id, std::vector<uint64_t> values) {
        unsigned bits = bitsOf(code);
        for (auto& v : values) v &= widthMask(bits);
        nodes.push_back({code, bits, id, std::move(values)});
        return nodes.back();
    }
    Node convert(const Node source, IRTypeCode code, bool signExtending) {
        unsigned to = bitsOf(code);
        std::vector<uint64_t> values(runCount());
        uint32_t id;
        // With equal widths no instruction is emitted and no node is added, so a caller can't
        // count on the node list growing.
        if (to == source.bits) return source;
        if (to < source.bits) {
            id = program->createTrunc(source.id, code);
            // The untruncated values are enough here, as add cuts them to the new width.
            for (size_t r = 0; r < runCount(); ++r) values[r] = source.values[r];
        } else if (signExtending && source.code != IRTypeCode::Bool) {
            // The sign is taken at the source width: an Int8 of 0x80 becomes 0xFF80 as an Int16.
            // Booleans never come this way, so that true widens to 1 and not to all ones.
            id = program->createSExt(source.id, code);
            for (size_t r = 0; r < runCount(); ++r) values[r] = static_cast<uint64_t>(signExtend(source.values[r], source.bits));
        } else {
            id = program->createZExt(source.id, code);
            for (size_t r = 0; r < runCount(); ++r) values[r] = source.values[r];
        }
        return add(code, id, values);
    }
    // Two draws in three take a boundary value, the others a fully random word; one in four of the
    // results is then negated. The mask comes last, so 7 may turn into 0xF9 at 8 bits, and a
    // special value wider than the type is cut down to it.
    uint64_t randomConstant(unsigned bits) {
        static const uint64_t specials[] = {0, 1, 2, 3, 7, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, ~uint64_t(0), 641, 1000000007};
        uint64_t v = pick(3) ? specials[pick(std::size(specials))] : rng();
        if (pick(4) == 0) v = 0 - v;
        return v & widthMask(bits);
    }
    // The constant has the same value in every run and also becomes a node, so later steps may
    // pick it as an ordinary operand.
    Node constant(IRTypeCode code, uint64_t value) {
        return add(code, program->constInt(code, value & widthMask(bitsOf(code))), std::vector<uint64_t>(runCount(), value));
    }

    /// One random computation
    void step() {
        IRTypeCode code = randomWidth();
        unsigned bits = bitsOf(code);
        uint64_t mask = widthMask(bits);
        std::vector<uint64_t> values(runCount());
        // TALVO_RANDOM_KINDS (hexadecimal, bit k for kind k) narrows a failing seed down
        static const uint64_t allowedKinds = getenv("TALVO_RANDOM_KINDS") ? strtoull(getenv("TALVO_RANDOM_KINDS"), nullptr, 16) : 0xFFF;
        unsigned kind;
        do kind = static_cast<unsigned>(pick(18));
        while (!((allowedKinds >> kind) & 1));
        // Three of the kinds lead here, which makes plain arithmetic and logic more frequent than
        // the kinds with a single number.
        if (kind <= 2) {
            // add, sub, mul, and, or, xor
            const Node a = nodeOf(code);
            const Node b = pick(4) ? nodeOf(code) : constant(code, randomConstant(bits));
            unsigned op = static_cast<unsigned>(pick(6));
            static const char* names[] = {"add", "sub", "mul", "and", "or", "xor"};
            log += std::string(names[op]) + std::to_string(bits) + " ";
            uint32_t id = op == 0 ? program->createAdd(a.id, b.id) : op == 1 ? program->createSub(a.id, b.id) : op == 2 ? program->createMul(a.id, b.id) : op == 3 ? program->createAnd(a.id, b.id) : op == 4 ? program->createOr(a.id, b.id) : program->createXor(a.id, b.id);
            for (size_t r = 0; r < runCount(); ++r) {
                uint64_t x = a.values[r], y = b.values[r];
                // Unsigned 64-bit arithmetic wraps without undefined behaviour, and the low bits
                // of these six operations depend only on the low bits of the operands, so masking
                // in add gives the exact narrow result.
                values[r] = op == 0 ? x + y : op == 1 ? x - y : op == 2 ? x * y : op == 3 ? (x & y) : op == 4 ? (x | y) : (x ^ y);
            }
            add(code, id, values);
        } else if (kind == 3) {
            // shifts and rotates by a constant or a masked amount
            const Node a = nodeOf(code);
            unsigned op = static_cast<unsigned>(pick(5));
            Node amount;
            // Either way the amount stays between 0 and bits - 1. Larger amounts are kept out
            // because the C++ shifts in the oracle would be undefined for them at 64 bits.
            if (pick(2)) {
                amount = constant(code, pick(bits));
            } else {
                const Node s = nodeOf(code);
                const Node m = constant(code, bits - 1);
                std::vector<uint64_t> av(runCount());
                for (size_t r = 0; r < runCount(); ++r) av[r] = s.values[r] & (bits - 1);
                amount = add(code, program->createAnd(s.id, m.id), av);
            }
            log += "shift" + std::to_string(op) + "_" + std::to_string(bits) + " ";
            uint32_t id = op == 0 ? program->createShl(a.id, amount.id) : op == 1 ? program->createLShr(a.id, amount.id) : op == 2 ? program->createAShr(a.id, amount.id) : op == 3 ? program->createRotl(a.id, amount.id) : program->createRotr(a.id, amount.id);
            for (size_t r = 0; r < runCount(); ++r) {
                uint64_t x = a.values[r], s = amount.values[r];
                if (op == 0) values[r] = x << s;
                if (op == 1) values[r] = x >> s;
                // The value is sign-extended before the shift so that the sign bit of the narrow
                // type moves in: an Int8 of 0x80 shifted by 1 gives 0xC0.
                if (op == 2) values[r] = static_cast<uint64_t>(signExtend(x, bits) >> s);
                // A zero amount is handled apart, since the opposite shift would be by the full
                // width, which C++ leaves undefined at 64 bits. Rotating an Int8 of 0x81 left by 1
                // gives 0x102 | 0x01, which the mask below reduces to 0x03.
                if (op == 3) values[r] = s ? (x << s) | (x >> (bits - s)) : x;
                if (op == 4) values[r] = s ? (x >> s) | (x << (bits - s)) : x;
                values[r] &= mask;
            }
            add(code, id, values);
        } else if (kind == 4) {
            // division by a constant or by a positive variable
            const Node a = nodeOf(code);
            unsigned op = static_cast<unsigned>(pick(4));
            bool isSigned = op < 2;
            Node d;
            if (pick(3)) {
                uint64_t c = randomConstant(bits);
                // Zero has no quotient, and for signed operations the all-ones pattern is -1, by
                // which the smallest integer can't be divided without overflow. Both are replaced
                // by 7.
                if (c == 0 || (isSigned && c == mask)) c = 7;
                d = constant(code, c);
            } else {
                const Node s = nodeOf(code);
                const Node m = constant(code, 0x3F);
                const Node one = constant(code, 1);
                std::vector<uint64_t> mv(runCount()), dv(runCount());
                // Keeping six bits and setting the lowest makes the divisor an odd number from 1
                // to 63: 40 becomes 41 and 0 becomes 1. It is thus never zero, and positive even
                // as an Int8.
                for (size_t r = 0; r < runCount(); ++r) mv[r] = s.values[r] & 0x3F, dv[r] = mv[r] | 1;
                const Node masked = add(code, program->createAnd(s.id, m.id), mv);
                d = add(code, program->createOr(masked.id, one.id), dv);
            }
            log += "div" + std::to_string(op) + "_" + std::to_string(bits) + " ";
            uint32_t id = op == 0 ? program->createSDiv(a.id, d.id) : op == 1 ? program->createSRem(a.id, d.id) : op == 2 ? program->createUDiv(a.id, d.id) : program->createURem(a.id, d.id);
            for (size_t r = 0; r < runCount(); ++r) {
                uint64_t x = a.values[r], y = d.values[r];
                int64_t sx = signExtend(x, bits), sy = signExtend(y, bits);
                if (op == 0) values[r] = (sy == -1) ? 0 - x : static_cast<uint64_t>(sx / sy);
                if (op == 1) values[r] = (sy == -1) ? 0 : static_cast<uint64_t>(sx % sy);
                if (op == 2) values[r] = x / y;
                if (op == 3) values[r] = x % y;
            }
            add(code, id, values);
        } else if (kind == 5) {
            const Node a = nodeOf(code);
            unsigned op = static_cast<unsigned>(pick(2));
            log += (op ? "not" : "neg") + std::to_string(bits) + " ";
            uint32_t id = op ? program->createNot(a.id) : program->createNeg(a.id);
            for (size_t r = 0; r < runCount(); ++r) values[r] = op ? ~a.values[r] : 0 - a.values[r];
            add(code, id, values);
        } else if (kind == 6) {
            // The source is drawn from all widths, so the cast may find it already has the wanted
            // width and add nothing; stepNoControl repeats the step in that case.
            const Node source = nodes[pick(nodes.size())];
            log += "cast" + std::to_string(source.bits) + "_" + std::to_string(bits) + " ";
            convert(source, code, pick(2));
        } else if (kind <= 8) {
            // compare and select
            const Node a = nodeOf(code);
            const Node b = pick(3) ? nodeOf(code) : constant(code, randomConstant(bits));
            unsigned op = static_cast<unsigned>(pick(6));
            uint32_t condition = op == 0 ? program->createCmpEq(a.id, b.id) : op == 1 ? program->createCmpNe(a.id, b.id) : op == 2 ? program->createCmpSLt(a.id, b.id) : op == 3 ? program->createCmpSLe(a.id, b.id) : op == 4 ? program->createCmpULt(a.id, b.id) : program->createCmpULe(a.id, b.id);
            std::vector<uint64_t> cv(runCount());
            for (size_t r = 0; r < runCount(); ++r) {
                uint64_t x = a.values[r], y = b.values[r];
                int64_t sx = signExtend(x, bits), sy = signExtend(y, bits);
                // Equality and the unsigned orders can use the zero-extended words, while the
                // signed orders need the sign: at 8 bits 0xFF is below 1 when signed and above it
                // when unsigned.
                cv[r] = op == 0 ? x == y : op == 1 ? x != y : op == 2 ? sx < sy : op == 3 ? sx <= sy : op == 4 ? x < y : x <= y;
            }
            // The width of the selected values is drawn anew, so it can differ from the width of
            // the comparison.
            IRTypeCode resultCode = randomWidth();
            const Node t = nodeOf(resultCode);
            const Node f = nodeOf(resultCode);
            log += "select" + std::to_string(op) + "_" + std::to_string(bits) + " ";
            if (pick(3)) {
                for (size_t r = 0; r < runCount(); ++r) values[r] = cv[r] ? t.values[r] : f.values[r];
                add(resultCode, program->createSelect(condition, t.id, f.id), values);
            } else {
                // One time in three the comparison itself is recorded. The resulting Bool node is
                // later widened or handed to a cast like other nodes.
                add(IRTypeCode::Bool, condition, cv);
            }
        } else if (kind == 12) {
            bitOperation(code);
        } else if (kind == 13) {
            overflowOperation(code);
        } else if (kind == 14) {
            doubleOperation();
        } else if (kind == 15) {
            data128Operation();
        } else if (kind == 17 && loopDepth == 0 && diamondDepth == 0 && scratch) {
            // Only allowed outside arms, because the oracle applies a store to the buffers of all
            // runs, whereas an arm is executed only by the runs that branch into it.
            memoryOperation(code);
        } else if (kind == 16 && !helpers.empty()) {
            callHelper(helpers[pick(helpers.size())]);
        } else if (kind == 9 && diamondDepth < 2) {
            // Two out of three are diamonds. Either form counts towards diamondDepth, so branches
            // nest at most two deep.
            if (pick(3))
                diamond();
            else
                switchStatement(code);
        } else if (kind == 10 && loopDepth == 0) {
            // Not taken inside an arm, where stepNoControl keeps loopDepth at 1.
            loop();
        } else {
            // a value far back, so that many stay live
            const Node a = nodes[pick(nodes.size())];
            const Node b = nodes[pick(nodes.size())];
            const Node& wide = convert(a, IRTypeCode::Int64, false);
            const Node wa = wide;
            const Node& wide2 = convert(b, IRTypeCode::Int64, true);
            const Node wb = wide2;
            std::vector<uint64_t> v(runCount());
            // Computed modulo 2^64, just as the multiplication and addition emitted below.
            for (size_t r = 0; r < runCount(); ++r) v[r] = wa.values[r] * 31 + wb.values[r];
            const Node k = constant(IRTypeCode::Int64, 31);
            std::vector<uint64_t> pv(runCount());
            for (size_t r = 0; r < runCount(); ++r) pv[r] = wa.values[r] * 31;
            const Node& product = add(IRTypeCode::Int64, program->createMul(wa.id, k.id), pv);
            const Node p = product;
            add(IRTypeCode::Int64, program->createAdd(p.id, wb.id), v);
        }
    }

    // A non-zero loopDepth shuts out loops and buffer accesses, and stepNoControl sets it for that
    // purpose. diamondDepth counts the diamonds and switches whose arms are currently being built.
    unsigned loopDepth = 0, diamondDepth = 0;

    // One of byte swap, leading zeros, bit test, folded long multiplication or CRC. The last two
    // ignore the given width for their operands and work on Int64 nodes.
    void bitOperation(IRTypeCode code) {
        unsigned bits = bitsOf(code);
        std::vector<uint64_t> values(runCount());
        const Node a = nodeOf(code);
        unsigned op = static_cast<unsigned>(pick(5));
        if (op == 0) {
            log += "bswap" + std::to_string(bits) + " ";
            for (size_t r = 0; r < runCount(); ++r) {
                uint64_t x = a.values[r], y = 0;
                // Byte i moves to the mirrored place: for the 16-bit value 0x1234, 0x34 shifts up
                // by 8 and 0x12 lands at 0, which gives 0x3412. At 8 bits the value stays as it
                // is.
                for (unsigned i = 0; i < bits / 8; ++i) y |= ((x >> (8 * i)) & 0xFF) << (bits - 8 - 8 * i);
                values[r] = y;
            }
            add(code, program->createBswap(a.id), values);
        } else if (op == 1) {
            log += "ctlz" + std::to_string(bits) + " ";
            // The lowest bit is set first so that the operand is never zero and the count doesn't
            // depend on how a backend treats a zero operand.
            const Node one = constant(code, 1);
            std::vector<uint64_t> ov(runCount());
            for (size_t r = 0; r < runCount(); ++r) ov[r] = a.values[r] | 1;
            const Node x = add(code, program->createOr(a.id, one.id), ov);
            // The library counts in a 64-bit word, so the padding above the narrow type is
            // subtracted. An Int8 of 0x11 has 59 leading zeros there, and 59 - 56 leaves 3.
            for (size_t r = 0; r < runCount(); ++r) values[r] = static_cast<uint64_t>(std::countl_zero(x.values[r]) - (64 - bits));
            add(code, program->createCtlz(x.id), values);
        } else if (op == 2) {
            log += "testbit" + std::to_string(bits) + " ";
            const Node s = nodeOf(code);
            const Node m = constant(code, bits - 1);
            std::vector<uint64_t> av(runCount());
            // The bit index is masked to 0 up to bits - 1, so the tested bit lies inside the type.
            for (size_t r = 0; r < runCount(); ++r) av[r] = s.values[r] & (bits - 1);
            const Node amount = add(code, program->createAnd(s.id, m.id), av);
            for (size_t r = 0; r < runCount(); ++r) values[r] = (a.values[r] >> amount.values[r]) & 1;
            add(IRTypeCode::Bool, program->createTestBit(a.id, amount.id), values);
        } else {
            const Node x = nodeOf(IRTypeCode::Int64), y = nodeOf(IRTypeCode::Int64);
            if (op == 3) {
                log += "longmulfold ";
                for (size_t r = 0; r < runCount(); ++r) {
                    // The full 128-bit product is formed and its halves are combined by xor: 2^63
                    // * 4 = 2^65 has a high half of 2 and a low half of 0, so the result is 2.
                    unsigned __int128 p = static_cast<unsigned __int128>(x.values[r]) * y.values[r];
                    values[r] = static_cast<uint64_t>(p >> 64) ^ static_cast<uint64_t>(p);
                }
                add(IRTypeCode::Int64, program->createLongMulFold(x.id, y.id), values);
            } else {
                log += "crc32 ";
                // The SSE4.2 instruction serves as the reference. It uses the low 32 bits of its
                // first operand and returns a 32-bit checksum zero-extended to 64 bits.
                for (size_t r = 0; r < runCount(); ++r) values[r] = _mm_crc32_u64(x.values[r], y.values[r]);
                add(IRTypeCode::Int64, program->createCrc32(x.id, y.id), values);
            }
        }
    }

    // Each of these operations yields two nodes, the wrapped result and a Bool telling whether it
    // overflowed. The oracle computes in 128 bits, where sums and products of 64-bit operands are
    // exact.
    void overflowOperation(IRTypeCode code) {
        unsigned bits = bitsOf(code);
        uint64_t mask = widthMask(bits);
        const Node a = nodeOf(code);
        const Node b = pick(3) ? nodeOf(code) : constant(code, randomConstant(bits));
        unsigned op = static_cast<unsigned>(pick(6));
        // Filled in by the create call through the pointer, so it is only meaningful after the
        // next statement.
        uint32_t flag = 0;
        uint32_t id = op == 0 ? program->createSAddOverflow(a.id, b.id, &flag) : op == 1 ? program->createUAddOverflow(a.id, b.id, &flag) : op == 2 ? program->createSSubOverflow(a.id, b.id, &flag) : op == 3 ? program->createUSubOverflow(a.id, b.id, &flag) : op == 4 ? program->createSMulOverflow(a.id, b.id, &flag) : program->createUMulOverflow(a.id, b.id, &flag);
        std::vector<uint64_t> values(runCount()), flags(runCount());
        for (size_t r = 0; r < runCount(); ++r) {
            uint64_t x = a.values[r], y = b.values[r];
            __int128 sx = signExtend(x, bits), sy = signExtend(y, bits);
            unsigned __int128 ux = x, uy = y;
            __int128 exact = 0;
            unsigned __int128 uexact = 0;
            bool isSigned = op == 0 || op == 2 || op == 4;
            if (op == 0) exact = sx + sy;
            if (op == 2) exact = sx - sy;
            if (op == 4) exact = sx * sy;
            if (op == 1) uexact = ux + uy;
            if (op == 3) uexact = ux - uy;
            if (op == 5) uexact = ux * uy;
            if (isSigned) {
                values[r] = static_cast<uint64_t>(exact) & mask;
                // Signed overflow means that the wrapped result read back with its sign differs
                // from the exact one. For Int8, 127 + 1 is exactly 128, is stored as 0x80 and
                // reads back as -128, so the flag is set.
                flags[r] = exact != signExtend(values[r], bits);
            } else {
                values[r] = static_cast<uint64_t>(uexact) & mask;
                // An unsigned difference wraps around in 128 bits too, so its flag comes from
                // comparing the operands. For sums and products a lost high part is enough: at 8
                // bits 200 + 100 = 300 is stored as 44 and flagged.
                flags[r] = op == 3 ? x < y : uexact != values[r];
            }
        }
        log += "overflow" + std::to_string(op) + "_" + std::to_string(bits) + " ";
        add(code, id, values);
        add(IRTypeCode::Bool, flag, flags);
    }

    /// Doubles made from integers, combined, compared and folded back as bits
    void doubleOperation() {
        const Node a = nodeOf(IRTypeCode::Int32), b = nodeOf(IRTypeCode::Int32);
        uint32_t da = program->createSIToFP(a.id, IRTypeCode::Double), db = program->createSIToFP(b.id, IRTypeCode::Double);
        std::vector<double> x(runCount()), y(runCount());
        // Each 32-bit integer is exactly representable as a double, so the operands carry no
        // rounding into the operation.
        for (size_t r = 0; r < runCount(); ++r) x[r] = static_cast<double>(static_cast<int32_t>(a.values[r])), y[r] = static_cast<double>(static_cast<int32_t>(b.values[r]));
        // Dividing an integer by a power of two is exact here, which gives constants with up to
        // ten fractional bits.
        double c = static_cast<double>(static_cast<int32_t>(rng())) / 1024.0;
        uint32_t dc = program->constDouble(c);
        unsigned op = static_cast<unsigned>(pick(6));
        uint32_t id;
        std::vector<uint64_t> values(runCount());
        switch (op) {
            case 0: id = program->createAdd(program->createMul(da, dc), db); break;
            case 1: id = program->createSub(da, program->createMul(db, db)); break;
            // A square plus a positive constant can't be zero, so this quotient stays finite; case
            // 4 protects its remainder in the same way with 0.5.
            case 2: id = program->createSDiv(da, program->createAdd(program->createMul(db, db), program->constDouble(1.0))); break;
            case 3: id = program->createSelect(program->createCmpSLt(da, db), program->createMul(da, dc), program->createSub(db, dc)); break;
            case 4: id = program->createSRem(da, program->createAdd(program->createMul(db, db), program->constDouble(0.5))); break;
            // The one case where the divisor may be zero. The quotient is then infinite or, for 0
            // / 0, NaN, and only decides the selection. NaN itself is never the result, so the
            // bits that get compared are well defined.
            default: id = program->createSelect(program->createCmpSUOLe(program->createSDiv(da, db), dc), da, dc); break;
        }
        for (size_t r = 0; r < runCount(); ++r) {
            double v;
            switch (op) {
                case 0: v = x[r] * c + y[r]; break;
                // Results are compared bit by bit, so the product must be rounded before the
                // addition on both sides. A fused multiply-add in only one of them could change
                // the last bit.
                case 1: v = x[r] - y[r] * y[r]; break;
                case 2: v = x[r] / (y[r] * y[r] + 1.0); break;
                case 3: v = x[r] < y[r] ? x[r] * c : y[r] - c; break;
                case 4: v = std::fmod(x[r], y[r] * y[r] + 0.5); break;
                default: {
                    double q = x[r] / y[r];
                    // An unordered comparison counts as true: for x = 0 and y = 0 the quotient is
                    // NaN and x is chosen.
                    v = (std::isnan(q) || q <= c) ? x[r] : c;
                    break;
                }
            }
            values[r] = std::bit_cast<uint64_t>(v);
        }
        log += "double" + std::to_string(op) + " ";
        // The double enters the node list as its 64-bit pattern, which lets integer steps and the
        // final fold use it.
        add(IRTypeCode::Int64, program->createFPToBit(id, IRTypeCode::Int64), values);
    }

    /// A store or a load of the scratch buffer at a constant or a variable index
    void memoryOperation(IRTypeCode code) {
        unsigned bytes = bitsOf(code) / 8;
        // The index counts elements of the accessed type, so narrower types have more slots: an
        // Int16 access has four per 8-byte word.
        uint64_t slots = 8 * scratchWords / bytes;
        IRType type = scalarType(code);
        bool atomic = pick(4) == 0;
        uint32_t index;
        std::vector<uint64_t> slot(runCount());
        if (pick(2)) {
            uint64_t k = pick(slots);
            index = pick(2) ? program->constInt64(static_cast<int64_t>(k)) : program->constInt32(static_cast<int32_t>(k));
            // A constant slot is the same for all runs; the variable one below may differ from run
            // to run.
            for (auto& v : slot) v = k;
        } else {
            IRTypeCode indexCode = pick(2) ? IRTypeCode::Int64 : IRTypeCode::Int32;
            const Node n = nodeOf(indexCode);
            const Node m = constant(indexCode, slots - 1);
            // After masking the index is at most slots - 1 and not negative, so the access stays
            // within the buffer whatever value the node has. The same mask is emitted as an
            // instruction.
            for (size_t r = 0; r < runCount(); ++r) slot[r] = n.values[r] & (slots - 1);
            index = add(indexCode, program->createAnd(n.id, m.id), slot).id;
        }
        if (pick(2)) {
            const Node value = pick(3) ? nodeOf(code) : constant(code, randomConstant(bitsOf(code)));
            if (atomic)
                program->createAtomicStore(type, value.id, scratch, &index, 1);
            else
                program->createStore(type, value.id, scratch, &index, 1);
            // Copies the lowest bytes of the 64-bit word, which come first on a little-endian
            // machine. Keeping bytes instead of typed slots makes overlapping accesses of
            // different widths come out right: an Int8 stored in slot 3 shows up as the top byte
            // of the Int32 in slot 0.
            for (size_t r = 0; r < runCount(); ++r) std::memcpy(memory[r].data() + slot[r] * bytes, &value.values[r], bytes);
            log += std::string(atomic ? "atomic" : "") + "store" + std::to_string(bytes * 8) + " ";
        } else {
            uint32_t id = atomic ? program->createAtomicLoad(type, scratch, &index, 1) : program->createLoad(type, scratch, &index, 1);
            // Starting from zero keeps the high bytes clear when a narrow load fills only the low
            // ones.
            std::vector<uint64_t> values(runCount(), 0);
            for (size_t r = 0; r < runCount(); ++r) std::memcpy(&values[r], memory[r].data() + slot[r] * bytes, bytes);
            log += std::string(atomic ? "atomic" : "") + "load" + std::to_string(bytes * 8) + " ";
            add(code, id, values);
        }
    }

    /// A call of a helper with arguments of its types
    void callHelper(const Helper& helper) {
        std::vector<uint32_t> arguments;
        // For each run, one pair per parameter in the form helperOracle expects: the word or the
        // double's bits with a zero beside it, or both halves of a 16-byte value.
        std::vector<std::vector<std::pair<uint64_t, uint64_t>>> perRun(runCount());
        for (IRTypeCode code : helper.parameters) {
            if (code == IRTypeCode::Double) {
                const Node a = nodeOf(IRTypeCode::Int32);
                arguments.push_back(program->createSIToFP(a.id, IRTypeCode::Double));
                for (size_t r = 0; r < runCount(); ++r) perRun[r].push_back({std::bit_cast<uint64_t>(static_cast<double>(static_cast<int32_t>(a.values[r]))), 0});
            } else if (code == IRTypeCode::Data128) {
                const Node a = nodeOf(IRTypeCode::Int64), b = nodeOf(IRTypeCode::Int64);
                arguments.push_back(program->createBuildData128(a.id, b.id));
                for (size_t r = 0; r < runCount(); ++r) perRun[r].push_back({a.values[r], b.values[r]});
            } else {
                const Node a = nodeOf(code);
                arguments.push_back(a.id);
                // The word is passed on zero-extended; helperOracle extends the sign itself.
                for (size_t r = 0; r < runCount(); ++r) perRun[r].push_back({a.values[r], 0});
            }
        }
        std::vector<uint64_t> values(runCount());
        for (size_t r = 0; r < runCount(); ++r) values[r] = helperOracle(helper, perRun[r]);
        log += "call" + std::to_string(helper.parameters.size()) + " ";
        add(IRTypeCode::Int64, program->createCall(helper.id, arguments.data(), static_cast<uint32_t>(arguments.size())), values);
    }

    /// 16-byte values built, chosen and taken apart
    void data128Operation() {
        const Node a = nodeOf(IRTypeCode::Int64), b = nodeOf(IRTypeCode::Int64), c = nodeOf(IRTypeCode::Int64), d = nodeOf(IRTypeCode::Int64);
        uint32_t first = program->createBuildData128(a.id, b.id), second = program->createBuildData128(c.id, d.id);
        // The condition compares the first half of one value with the second half of the other, so
        // both choices can occur among the runs.
        uint32_t condition = program->createCmpULt(a.id, d.id);
        uint32_t chosen = program->createSelect(condition, first, second);
        unsigned half = static_cast<unsigned>(pick(2));
        std::vector<uint64_t> values(runCount());
        for (size_t r = 0; r < runCount(); ++r) {
            bool t = a.values[r] < d.values[r];
            // half picks the word and t the value it is taken from: word 1 is b or d, word 0 is a
            // or c.
            values[r] = half ? (t ? b.values[r] : d.values[r]) : (t ? a.values[r] : c.values[r]);
        }
        log += "data128 ";
        add(IRTypeCode::Int64, program->createExtractData128(chosen, half), values);
    }

    /// if (cond) { some steps } else { some steps }; phis merge a few values
    void diamond() {
        const Node a = nodeOf(IRTypeCode::Int32);
        const Node b = nodeOf(IRTypeCode::Int32);
        uint32_t condition = program->createCmpSLt(a.id, b.id);
        std::vector<bool> taken(runCount());
        // Remembers for each run which arm it takes. The arms are evaluated for all runs, and this
        // decides which result counts.
        for (size_t r = 0; r < runCount(); ++r) taken[r] = signExtend(a.values[r], 32) < signExtend(b.values[r], 32);
        uint32_t thenBlock = codegen->createBlock("then"), elseBlock = codegen->createBlock("else"), join = codegen->createBlock("join");
        program->createCondBr(condition, thenBlock, elseBlock);
        // Nodes below this index exist before the branch and are visible in both arms.
        size_t before = nodes.size();
        IRTypeCode merged = randomWidth();
        ++diamondDepth;
        auto arm = [&](uint32_t block) {
            codegen->setInsertBlock(block);
            unsigned count = 1 + static_cast<unsigned>(pick(5));
            // Each call adds at least one node, so the range drawn from in the next statement is
            // never empty.
            for (unsigned i = 0; i < count; ++i) stepNoControl();
            const Node result = nodes[before + pick(nodes.size() - before)];
            // The conversion is emitted before the exit block is read, so that it still belongs to
            // the arm whose value the phi receives.
            Node w = convert(result, merged, pick(2));
            // Not necessarily the block the arm began in: a nested diamond or switch leaves the
            // insertion point in its own join block, and the phi has to name the block that really
            // branches here.
            uint32_t exit = codegen->currentBlock();
            codegen->branch(join);
            // The arm's nodes are dropped because the other arm and the join can't use them. The
            // result survives since w is a copy.
            nodes.resize(before);
            return std::make_pair(w, exit);
        };
        // The arms are built one after the other in separate statements, which fixes the order of
        // their random draws.
        auto [thenValue, thenExit] = arm(thenBlock);
        auto [elseValue, elseExit] = arm(elseBlock);
        --diamondDepth;
        codegen->setInsertBlock(join);
        uint32_t phi = program->createPhi(merged, 2);
        program->setPhiIncoming(phi, 0, thenValue.id, thenExit);
        program->setPhiIncoming(phi, 1, elseValue.id, elseExit);
        std::vector<uint64_t> v(runCount());
        for (size_t r = 0; r < runCount(); ++r) v[r] = taken[r] ? thenValue.values[r] : elseValue.values[r];
        log += "diamond ";
        add(merged, phi, v);
    }
    /// A switch over some values that the runs take and some they do not;
    /// each case computes a value of its own, a phi merges them
    void switchStatement(IRTypeCode code) {
        unsigned bits = bitsOf(code);
        const Node selector = nodeOf(code);
        std::vector<uint64_t> keys;
        unsigned count = 1 + static_cast<unsigned>(pick(6));
        while (keys.size() < count) {
            // Half of the keys are values the selector has in some run, so that cases really get
            // hit; the rest are mostly missed. Both sources are already masked to the width, so
            // keys can be compared directly, and duplicates are refused because a case value may
            // occur only once.
            uint64_t key = pick(2) ? selector.values[pick(runCount())] : randomConstant(bits);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        uint32_t fallback = codegen->createBlock("default"), join = codegen->createBlock("join");
        std::vector<uint32_t> targets;
        std::vector<IRProgram::SwitchCase> list;
        for (uint64_t key : keys) {
            targets.push_back(codegen->createBlock("case"));
            list.push_back({program->constInt(code, key), targets.back()});
        }
        program->createSwitch(selector.id, list.data(), static_cast<uint32_t>(list.size()), fallback);
        // The default goes last, so its index equals the number of keys; the lookup in the oracle
        // below depends on that.
        targets.push_back(fallback);
        size_t before = nodes.size();
        ++diamondDepth;
        std::vector<Node> results;
        std::vector<uint32_t> exits;
        for (uint32_t block : targets) {
            codegen->setInsertBlock(block);
            unsigned steps = static_cast<unsigned>(pick(3));
            for (unsigned i = 0; i < steps; ++i) stepNoControl();
            // An arm may have had no steps, so the result is drawn from all visible nodes and not
            // only from new ones.
            const Node result = nodes[pick(nodes.size())];
            results.push_back(convert(result, IRTypeCode::Int64, pick(2)));
            exits.push_back(codegen->currentBlock());
            codegen->branch(join);
            nodes.resize(before);
        }
        --diamondDepth;
        codegen->setInsertBlock(join);
        uint32_t phi = program->createPhi(IRTypeCode::Int64, static_cast<uint32_t>(targets.size()));
        for (uint32_t k = 0; k < targets.size(); ++k) program->setPhiIncoming(phi, k, results[k].id, exits[k]);
        std::vector<uint64_t> v(runCount());
        for (size_t r = 0; r < runCount(); ++r) {
            // find returns the end for a selector without a case, which gives the index of the
            // default. With keys 5 and 9, a selector of 9 gives 1 and a selector of 7 gives 2.
            size_t k = std::find(keys.begin(), keys.end(), selector.values[r]) - keys.begin();
            v[r] = results[k].values[r];
        }
        log += "switch" + std::to_string(bits) + "_" + std::to_string(count) + " ";
        add(IRTypeCode::Int64, phi, v);
    }

    // Runs one step inside an arm with loops and buffer accesses shut out. Diamonds and switches
    // remain possible as long as diamondDepth allows them.
    void stepNoControl() {
        unsigned saved = loopDepth;
        loopDepth = 1;
        for (;;) {
            size_t count = nodes.size();
            uint32_t block = codegen->currentBlock();
            // diamonds are fine in arms too, but keep the arms short
            step();
            // A step may do nothing, for instance a cast to the width a node already has.
            // Repeating until something was emitted gives diamond its guarantee of a new node.
            if (nodes.size() != count || codegen->currentBlock() != block) break;
        }
        loopDepth = saved;
    }

    /// A counting loop carrying a few values through random steps
    void loop() {
        const Node n0 = nodeOf(IRTypeCode::Int64);
        const Node seven = constant(IRTypeCode::Int64, 7);
        std::vector<uint64_t> trips(runCount());
        // Between zero and seven trips, different for each run. With zero trips the loop hands
        // back the initial values unchanged.
        for (size_t r = 0; r < runCount(); ++r) trips[r] = n0.values[r] & 7;
        const Node n = add(IRTypeCode::Int64, program->createAnd(n0.id, seven.id), trips);
        unsigned carried = 1 + static_cast<unsigned>(pick(4));
        std::vector<Node> initial;
        for (unsigned i = 0; i < carried; ++i) initial.push_back(nodeOf(randomWidth()));
        std::vector<uint32_t> initialIds;
        for (auto& node : initial) initialIds.push_back(node.id);
        // The oracle runs the body per run and trip: record the body as a
        // list of operations over the carried values
        struct BodyOp {
            unsigned op;
            unsigned target, source;
            uint64_t constant;
        };
        // Recorded while the body is emitted and replayed by the oracle afterwards. The replay is
        // right only if the body callback runs once, since each call would append its operations.
        std::vector<BodyOp> ops;
        std::vector<Node> carriedNodes = initial;
        auto phis = emitCountingLoop(*functionRef, n.id, initialIds, [&](uint32_t counter, const std::vector<uint32_t>& values) {
            // values are the loop's phis, fixed for the whole iteration, while next holds the
            // newest value of each carried variable and is what the following iteration receives.
            std::vector<uint32_t> next(values);
            unsigned count = 1 + static_cast<unsigned>(pick(6));
            for (unsigned i = 0; i < count; ++i) {
                unsigned target = static_cast<unsigned>(pick(carried)), source = static_cast<unsigned>(pick(carried));
                IRTypeCode tc = initial[target].code, sc = initial[source].code;
                unsigned op = static_cast<unsigned>(pick(6));
                uint64_t c = randomConstant(bitsOf(tc));
                if (op == 5) {
                    // The two values trade places: a cycle among the phis
                    if (tc != sc || target == source) op = 0;
                    else {
                        // Reads the phis and not next, so changes made to the two earlier in this
                        // iteration are discarded. The oracle does the same by reading its copy
                        // from the start of the trip.
                        next[target] = values[source];
                        next[source] = values[target];
                        ops.push_back({op, target, source, c});
                        continue;
                    }
                }
                uint32_t src = next[source];
                // Sources of another width are truncated or sign-extended to the target's type
                // before the operation.
                if (sc != tc) src = bitsOf(sc) > bitsOf(tc) ? program->createTrunc(src, tc) : program->createSExt(src, tc);
                uint32_t k = program->constInt(tc, c);
                uint32_t counterCast = tc == IRTypeCode::Int64 ? counter : program->createTrunc(counter, tc);
                switch (op) {
                    case 0: next[target] = program->createAdd(next[target], src); break;
                    case 1: next[target] = program->createXor(program->createMul(next[target], k), src); break;
                    case 2: next[target] = program->createSub(next[target], counterCast); break;
                    case 3: next[target] = program->createSelect(program->createCmpULt(next[target], src), src, program->createAdd(next[target], k)); break;
                    // The amount is reduced below the width when the code is built, and the oracle
                    // takes the same remainder.
                    default: next[target] = program->createRotl(next[target], program->constInt(tc, c % bitsOf(tc))); break;
                }
                ops.push_back({op, target, source, c});
            }
            return next;
        });
        for (size_t r = 0; r < runCount(); ++r) {
            std::vector<uint64_t> v;
            for (auto& node : initial) v.push_back(node.values[r]);
            for (uint64_t trip = 0; trip < trips[r]; ++trip) {
                // Keeps the values the phis have in this trip, needed for swaps only.
                const std::vector<uint64_t> start = v;
                for (auto& o : ops) {
                    if (o.op == 5) {
                        v[o.target] = start[o.source];
                        v[o.source] = start[o.target];
                        continue;
                    }
                    unsigned tb = initial[o.target].bits, sb = initial[o.source].bits;
                    uint64_t tm = widthMask(tb);
                    // Copied by value before the target is touched, because source and target may
                    // be the same variable. The masks keep the carried values zero-extended, as
                    // the unsigned comparison in case 3 and the rotation need.
                    uint64_t src = sb > tb ? v[o.source] & tm : static_cast<uint64_t>(signExtend(v[o.source], sb)) & tm;
                    uint64_t c = o.constant & tm;
                    uint64_t& t = v[o.target];
                    switch (o.op) {
                        case 0: t = (t + src) & tm; break;
                        case 1: t = ((t * c) ^ src) & tm; break;
                        // trip matches the counter in the emitted loop, which the oracle takes to
                        // start at zero and rise by one.
                        case 2: t = (t - trip) & tm; break;
                        case 3: t = t < src ? src : (t + c) & tm; break;
                        default: {
                            uint64_t s = c % tb;
                            t = s ? ((t << s) | (t >> (tb - s))) & tm : t;
                            break;
                        }
                    }
                }
            }
            // Only the per-run values are replaced; the types stay those of the initial nodes.
            for (unsigned i = 0; i < carried; ++i) carriedNodes[i].values[r] = v[i];
        }
        log += "loop ";
        // After the loop the phis hold the final values and become ordinary nodes for later steps.
        for (unsigned i = 0; i < carried; ++i) add(initial[i].code, phis[i], carriedNodes[i].values);
    }

    // The function being built, needed by loop for emitCountingLoop. Borrowed like the program
    // pointer and set before the first step.
    CorpusFunction* functionRef = nullptr;
};
//---------------------------------------------------------------------------
/// One random case: its program is rebuilt by the same seed for each backend
CorpusCase makeCase(uint64_t seed, unsigned steps) {
    CorpusCase result{"random_" + std::to_string(seed), nullptr, CallSignature::Sort, {}};
    // Arguments come from a generator of their own, so drawing them doesn't shift the choices that
    // make up the program.
    std::mt19937_64 argumentRng(seed * 7919 + 1);
    static const uint64_t extremes[] = {0, 1, ~uint64_t(0), 0x8000000000000000, 0x7FFFFFFFFFFFFFFF, 0x80, 0x8000, 0x80000000, 0xFFFFFFFF, 5};
    std::vector<std::vector<uint64_t>> arguments;
    for (unsigned r = 0; r < 8; ++r) {
        std::vector<uint64_t> a{scratchArgument};
        // Two values in three are random words shifted right by 0 to 63 bits, which spreads them
        // over all magnitudes; the others are extremes of the various widths.
        for (unsigned i = 1; i < 4; ++i) a.push_back(argumentRng() % 3 ? argumentRng() >> (argumentRng() % 64) : extremes[argumentRng() % std::size(extremes)]);
        arguments.push_back(a);
    }
    // The oracle values come from a build whose program is thrown away
    auto expectedHolder = std::make_shared<std::vector<uint64_t>>();
    // Everything is captured by value, because the builder is kept in the case and called again
    // after this function has returned. It must depend on nothing but these captures, or a rebuilt
    // program would no longer match the stored results.
    auto build = [seed, steps, arguments, expectedHolder](CorpusBuild& b) {
        std::mt19937_64 helperRng(seed * 31 + 7);
        std::vector<Helper> helpers;
        // Zero to two helpers, finished before the entry function is begun. With none, the call
        // kind falls through to the default step.
        for (unsigned i = 0, count = static_cast<unsigned>(helperRng() % 3); i < count; ++i) helpers.push_back(buildHelper(b.codegen, helperRng, i));
        EntryFunction f(b, CallSignature::Sort, {pointerType()});
        Generator g(seed);
        g.helpers = helpers;
        g.scratch = f.argument(0).id;
        g.memory.resize(arguments.size());
        g.program = &f.program();
        g.codegen = &f.codegen();
        g.functionRef = &f;
        g.runArguments = arguments;
        // The three integer arguments are the first nodes. Argument 0 is left out because it is
        // the buffer's pointer, whose value the oracle can't know.
        for (unsigned i = 1; i < 4; ++i) {
            std::vector<uint64_t> v;
            for (auto& a : arguments) v.push_back(a[i]);
            g.add(IRTypeCode::Int64, f.argument(i).id, v);
        }
        for (unsigned i = 0; i < steps; ++i) g.step();
        // Fold every node into the result, so that all stay live to the end
        std::vector<uint64_t> acc(arguments.size(), 0);
        uint32_t accId = f.program().constInt64(0);
        // The count is taken first because convert appends widened copies while the fold runs, and
        // those should not be folded again.
        size_t count = g.nodes.size();
        for (size_t i = 0; i < count; ++i) {
            const Node node = g.nodes[i];
            const Node& wide = g.convert(node, IRTypeCode::Int64, false);
            const Node w = wide;
            accId = f.program().createAdd(f.program().createRotl(accId, f.program().constInt64(5)), w.id);
            // The same fold in plain arithmetic: rotate left by 5, then add. From 1, a node value
            // of 3 gives 32 + 3 = 35. The rotation makes the position of a node matter, so two
            // swapped values are noticed.
            for (size_t r = 0; r < acc.size(); ++r) acc[r] = ((acc[r] << 5) | (acc[r] >> 59)) + w.values[r];
        }
        *expectedHolder = acc;
        // Printed on each build of the program, so the same seed shows up several times in the
        // output.
        if (getenv("TALVO_RANDOM_LOG")) fprintf(stderr, "program %llu: %s\n", static_cast<unsigned long long>(seed), g.log.c_str());
        f.returnResult(accId);
        return f.id();
    };
    {
        uint64_t cell = 0;
        CodeGen codegen(true);
        CorpusBuild b{codegen, &cell};
        // Called only for its side effect of filling expectedHolder; the generated code is dropped
        // with the CodeGen at the end of this scope.
        build(b);
    }
    result.build = build;
    // The expected results are copied into the runs here, so later builds that write to the holder
    // don't affect them.
    for (size_t r = 0; r < arguments.size(); ++r) result.runs.push_back({arguments[r], (*expectedHolder)[r]});
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BackendRandomProgram, EveryBackendAgreesWithTheOracle) {
    unsigned programs = getenv("TALVO_RANDOM_PROGRAMS") ? static_cast<unsigned>(atoi(getenv("TALVO_RANDOM_PROGRAMS"))) : 40;
    uint64_t first = getenv("TALVO_RANDOM_FIRST") ? static_cast<uint64_t>(atoll(getenv("TALVO_RANDOM_FIRST"))) : 1;
    bool withC = getenv("TALVO_RANDOM_WITH_C") != nullptr;
    // The machine-code backend's level, reset for the tests that follow
    std::optional<talvo::test::ScopedSetting> optlevel;
    // The setting lives as long as the optional, so it also ends on the early return after a
    // failure.
    if (getenv("TALVO_RANDOM_OPTLEVEL")) optlevel.emplace("optlevel", getenv("TALVO_RANDOM_OPTLEVEL"));
    for (uint64_t seed = first; seed < first + programs; ++seed) {
        unsigned base = getenv("TALVO_RANDOM_STEPS") ? static_cast<unsigned>(atoi(getenv("TALVO_RANDOM_STEPS"))) : 20;
        // The length varies with the seed: with the default base of 20, seed 45 gets 20 + 45 = 65
        // steps and seed 60 gets 20. TALVO_RANDOM_EXACT replaces the whole sum, which allows a
        // failing program to be shortened while its first steps stay the same.
        CorpusCase c = makeCase(seed, getenv("TALVO_RANDOM_EXACT") ? static_cast<unsigned>(atoi(getenv("TALVO_RANDOM_EXACT"))) : base + static_cast<unsigned>(seed % 60));
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Factories instead of objects, so that each program is run on a newly made backend and no
        // state carries over in it from the previous one.
        std::vector<std::pair<const char*, std::function<std::unique_ptr<Backend>()>>> backends = {
            {"vm", [] { return std::make_unique<VMBackend>(); }},
            {"ddcg", [] { return std::make_unique<DDCGBackend>(); }},
            {"llvm-cheap", [] { return std::make_unique<LLVMBackend>(true); }},
            {"llvm-opt", [] { return std::make_unique<LLVMBackend>(false); }},
        };
        if (withC) backends.push_back({"c", [] { return std::make_unique<CBackend>(); }});
        for (auto& [name, make] : backends) {
            SCOPED_TRACE(name);
            auto backend = make();
            try {
                runCorpusCase(c, *backend);
            } catch (const std::exception& e) {
                // An exception is turned into a test failure, which then carries the seed and the
                // backend's name from the two traces.
                ADD_FAILURE() << "exception: " << e.what();
            }
            // Stops at the first failing backend and skips the remaining seeds, so the output is
            // about one program only.
            if (::testing::Test::HasFailure()) return;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
