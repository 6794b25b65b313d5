/*
 * Answers which operand words an opcode uses and as what. Opcodes below the native calls are
 * described as runs that share a shape, and the compiler expands these into a flat table with one
 * entry per opcode, so a query there is a single array read. Native calls have no table entries:
 * their shape follows from the signature spelled in the opcode's name. The runs rely on the
 * numeric order of the opcode enum and must be listed in that order.
 */
#include "cts/backend/vm/VMShapes.hpp"
#include <array>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A run of consecutive opcodes of one shape, up to the next run's start
struct ShapeRun {
    /// The first opcode of the run
    VMOpcode first;
    /// Its shape
    VMShape shape;
};
//---------------------------------------------------------------------------
using enum VMOpcode;
using S = VMShape;
//---------------------------------------------------------------------------
/// The shapes of all opcodes below the native calls
constexpr ShapeRun shapeRuns[] = {
    {Unreachable, S::None},
    {Br, S::T},
    {CondBr, S::RII},
    {RegPtr, S::RI},
    {GEP, S::RRI},
    {GEP32, S::RRRI},
    {CLoad, S::RII},
    {CLoad8, S::RI},
    {CLoad64, S::RQ},
    {CLoad128, S::RI},
    {CLoadZero128, S::R},
    {Copy, S::RRI},
    {Copy8, S::RR},
    {Load, S::RRII},
    {Load8, S::RRI},
    {Load8Ind32, S::RRRI},
    {Store, S::RRII},
    {Store8, S::RRI},
    {Store8Ind32, S::RRRI},
    {CStore8, S::RII},
    {CStore64, S::RIQ},
    {AtomicCStore8, S::RII},
    {AtomicCStore64, S::RIQ},
    {CStore8Ind32, S::RIRI},
    {Return, S::RI},
    {Return8, S::R},
    {ReturnVoid, S::None},
    {Add8, S::RRR},
    {SDiv8Magic, S::RRII},
    {SDiv64Magic, S::RRRI},
    {SDiv8MagicAdd, S::RRII},
    {SDiv64MagicAdd, S::RRRI},
    {SDiv8MagicSub, S::RRII},
    {SDiv64MagicSub, S::RRRI},
    {SDiv8Pow2, S::RRI},
    {UDiv8, S::RRR},
    {FPToSI8, S::RR},
    {Select8, S::RRRR},
    {Extract128_64, S::RRI},
    {Build128_64, S::RRR},
    {CmpXchg32, S::DRRR},
    {AtomicAdd8, S::RRR},
    {Switch8, S::RI},
    {Memcpy, S::RRR},
    {Not1, S::RR},
    {LongMulFold, S::RRR},
    {SAdd8Trap, S::RRRI},
    {SAdd8Overflow, S::RRRR},
    {LaunchCoro, S::R},
    {CallInternal, S::RRII},
};
//---------------------------------------------------------------------------
/// The shape of every opcode below the native calls, expanded from the runs
constexpr auto shapeTable = [] {
    // Value-initialization sets every entry to None, the enumerator with value 0, so an opcode
    // below the first run would read as None.
    std::array<VMShape, firstVMCallOpcode> table{};
    constexpr unsigned runCount = sizeof(shapeRuns) / sizeof(shapeRuns[0]);
    for (unsigned run = 0; run < runCount; ++run) {
        // A run ends where the next one starts, and the last ends at the first native call. Load8
        // therefore gives RRI to each opcode before Load8Ind32, where RRRI takes over. An opcode
        // inserted inside a run silently inherits that run's shape; one that differs needs its own
        // entry, plus another to resume the old shape after it.
        uint32_t end = (run + 1 < runCount) ? static_cast<uint32_t>(shapeRuns[run + 1].first) : firstVMCallOpcode;
        for (uint32_t opcode = static_cast<uint32_t>(shapeRuns[run].first); opcode < end; ++opcode) table[opcode] = shapeRuns[run].shape;
    }
    return table;
}();
// None of these three opcodes starts a run, so they test the inherited shapes: the build stops if
// a change to the enum or the runs moves one under a different shape.
static_assert(shapeTable[static_cast<uint32_t>(AtomicStore64Ind64)] == S::RRRI);
static_assert(shapeTable[static_cast<uint32_t>(TestBit64)] == S::RRR);
static_assert(shapeTable[static_cast<uint32_t>(Ctlz64)] == S::RR);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
VMShape vmOpcodeShape(VMOpcode opcode)
// Looks the shape up, or derives a call's shape from its signature name
{
    auto index = static_cast<uint32_t>(opcode);
    if (index < firstVMCallOpcode) return shapeTable[index];
    // This must precede the name lookup, so that only values below the opcode count reach it.
    if (index >= vmOpcodeCount) return VMShape::None;
    // Parsed anew on each query. Call_d128_d128d128d128d128 has a result and four arguments, which
    // gives RIQ: result register in a, argument list offset in b, 64-bit immediate in c and d.
    return vmCallShape(parseVMCallSignature(vmOpcodeName(opcode)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
