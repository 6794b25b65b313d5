#include "cts/backend/vm/VMInstruction.hpp"
#include "infra/util/Setting.hpp"
#include <tsl/hopscotch_map.h>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The opcode names, by number
constexpr std::string_view opcodeNames[vmOpcodeCount] = {
    "Unreachable", "Comment", "Br", "CondBr", "RegPtr", "ConstPtr", "GEP", "GEP32", "GEP64", "CLoad", "CLoad8",
    "CLoad16", "CLoad32", "CLoad64", "CLoad128", "CLoadZero128", "Copy", "Copy8", "Copy16", "Copy32", "Copy64",
    "Copy128", "Load", "Load8", "Load16", "Load32", "Load64", "Load128", "AtomicLoad8", "AtomicLoad16",
    "AtomicLoad32", "AtomicLoad64", "Load8Ind32", "Load16Ind32", "Load32Ind32", "Load64Ind32", "Load128Ind32",
    "AtomicLoad8Ind32", "AtomicLoad16Ind32", "AtomicLoad32Ind32", "AtomicLoad64Ind32", "Load8Ind64", "Load16Ind64",
    "Load32Ind64", "Load64Ind64", "Load128Ind64", "AtomicLoad8Ind64", "AtomicLoad16Ind64", "AtomicLoad32Ind64",
    "AtomicLoad64Ind64", "Store", "Store8", "Store16", "Store32", "Store64", "Store128", "AtomicStore8",
    "AtomicStore16", "AtomicStore32", "AtomicStore64", "Store8Ind32", "Store16Ind32", "Store32Ind32", "Store64Ind32",
    "Store128Ind32", "AtomicStore8Ind32", "AtomicStore16Ind32", "AtomicStore32Ind32", "AtomicStore64Ind32",
    "Store8Ind64", "Store16Ind64", "Store32Ind64", "Store64Ind64", "Store128Ind64", "AtomicStore8Ind64",
    "AtomicStore16Ind64", "AtomicStore32Ind64", "AtomicStore64Ind64", "CStore8", "CStore16", "CStore32", "CStore64",
    "AtomicCStore8", "AtomicCStore16", "AtomicCStore32", "AtomicCStore64", "CStore8Ind32", "CStore16Ind32",
    "CStore32Ind32", "AtomicCStore8Ind32", "AtomicCStore16Ind32", "AtomicCStore32Ind32", "CStore8Ind64",
    "CStore16Ind64", "CStore32Ind64", "AtomicCStore8Ind64", "AtomicCStore16Ind64", "AtomicCStore32Ind64", "Return",
    "Return8", "Return16", "Return32", "Return64", "ReturnVoid", "Add8", "Add16", "Add32", "Add64", "Sub8", "Sub16",
    "Sub32", "Sub64", "Mul8", "Mul16", "Mul32", "Mul64", "SDiv8", "SDiv16", "SDiv32", "SDiv64", "SDiv8Magic",
    "SDiv16Magic", "SDiv32Magic", "SDiv64Magic", "SDiv8MagicAdd", "SDiv16MagicAdd", "SDiv32MagicAdd",
    "SDiv64MagicAdd", "SDiv8MagicSub", "SDiv16MagicSub", "SDiv32MagicSub", "SDiv64MagicSub", "SDiv8Pow2",
    "SDiv16Pow2", "SDiv32Pow2", "SDiv64Pow2", "UDiv8", "UDiv16", "UDiv32", "UDiv64", "SRem8", "SRem16", "SRem32",
    "SRem64", "URem8", "URem16", "URem32", "URem64", "Shl8", "Shl16", "Shl32", "Shl64", "LShr8", "LShr16", "LShr32",
    "LShr64", "AShr8", "AShr16", "AShr32", "AShr64", "Rotl8", "Rotl16", "Rotl32", "Rotl64", "Rotr8", "Rotr16",
    "Rotr32", "Rotr64", "And1", "And8", "And16", "And32", "And64", "Or1", "Or8", "Or16", "Or32", "Or64", "Xor1",
    "Xor8", "Xor16", "Xor32", "Xor64", "TestBit8", "TestBit16", "TestBit32", "TestBit64", "FAdd", "FSub", "FMul",
    "FDiv", "FRem", "FPow", "ICmpEq1", "ICmpEq8", "ICmpEq16", "ICmpEq32", "ICmpEq64", "ICmpNe1", "ICmpNe8",
    "ICmpNe16", "ICmpNe32", "ICmpNe64", "ICmpSLt8", "ICmpSLt16", "ICmpSLt32", "ICmpSLt64", "ICmpSLe8", "ICmpSLe16",
    "ICmpSLe32", "ICmpSLe64", "ICmpULt1", "ICmpULt8", "ICmpULt16", "ICmpULt32", "ICmpULt64", "ICmpULe1", "ICmpULe8",
    "ICmpULe16", "ICmpULe32", "ICmpULe64", "FCmpOEq", "FCmpONe", "FCmpOLt", "FCmpOLe", "FCmpOrd", "FCmpUEq",
    "FCmpUNe", "FCmpULt", "FCmpULe", "FCmpUno", "FPToSI8", "FPToSI16", "FPToSI32", "FPToSI64", "SI8ToFP", "SI16ToFP",
    "SI32ToFP", "SI64ToFP", "SExt1_8", "SExt1_16", "SExt1_32", "SExt1_64", "SExt8_16", "SExt8_32", "SExt8_64",
    "SExt16_32", "SExt16_64", "SExt32_64", "ZExt1_8", "ZExt1_16", "ZExt1_32", "ZExt1_64", "ZExt8_16", "ZExt8_32",
    "ZExt8_64", "ZExt16_32", "ZExt16_64", "ZExt32_64", "Trunc8_1", "Trunc16_1", "Trunc16_8", "Trunc32_1",
    "Trunc32_8", "Trunc32_16", "Trunc64_1", "Trunc64_8", "Trunc64_16", "Trunc64_32", "Select8", "Select16",
    "Select32", "Select64", "Select128", "Extract128_64", "Build128_64", "CmpXchg32", "CmpXchg64", "AtomicAdd8",
    "AtomicAdd16", "AtomicAdd32", "AtomicAdd64", "AtomicXchg8", "AtomicXchg16", "AtomicXchg32", "AtomicXchg64",
    "AtomicUMax8", "AtomicUMax16", "AtomicUMax32", "AtomicUMax64", "Switch8", "Switch16", "Switch32", "Switch64",
    "SwitchDense8", "SwitchDense16", "SwitchDense32", "SwitchDense64", "Memcpy", "Memset", "Not1", "Not8", "Not16",
    "Not32", "Not64", "Neg8", "Neg16", "Neg32", "Neg64", "IsNull8", "IsNull16", "IsNull32", "IsNull64", "IsNotNull8",
    "IsNotNull16", "IsNotNull32", "IsNotNull64", "Bswap8", "Bswap16", "Bswap32", "Bswap64", "Ctlz8", "Ctlz16",
    "Ctlz32", "Ctlz64", "LongMulFold", "Crc32", "SAdd8Trap", "SAdd16Trap", "SAdd32Trap", "SAdd64Trap", "UAdd8Trap",
    "UAdd16Trap", "UAdd32Trap", "UAdd64Trap", "SSub8Trap", "SSub16Trap", "SSub32Trap", "SSub64Trap", "USub8Trap",
    "USub16Trap", "USub32Trap", "USub64Trap", "SMul8Trap", "SMul16Trap", "SMul32Trap", "SMul64Trap", "UMul8Trap",
    "UMul16Trap", "UMul32Trap", "UMul64Trap", "SAdd8Overflow", "SAdd16Overflow", "SAdd32Overflow", "SAdd64Overflow",
    "UAdd8Overflow", "UAdd16Overflow", "UAdd32Overflow", "UAdd64Overflow", "SSub8Overflow", "SSub16Overflow",
    "SSub32Overflow", "SSub64Overflow", "USub8Overflow", "USub16Overflow", "USub32Overflow", "USub64Overflow",
    "SMul8Overflow", "SMul16Overflow", "SMul32Overflow", "SMul64Overflow", "UMul8Overflow", "UMul16Overflow",
    "UMul32Overflow", "UMul64Overflow", "LaunchCoro", "CallInternal", "Call_d128_d128d128d128d128",
    "Call_d128_d128d128d128i1", "Call_d128_d128d128d128i64", "Call_d128_d128d128d128", "Call_d128_d128d128i32i32",
    "Call_d128_d128d128i32p", "Call_d128_d128d128i32", "Call_d128_d128d128i64", "Call_d128_d128d128p",
    "Call_d128_d128d128", "Call_d128_d128d", "Call_d128_d128i1i1i64pp", "Call_d128_d128i1i64p", "Call_d128_d128i1",
    "Call_d128_d128i32d128", "Call_d128_d128i32i32i32", "Call_d128_d128i32i32", "Call_d128_d128i32p",
    "Call_d128_d128i32", "Call_d128_d128i64i32", "Call_d128_d128i64pi32", "Call_d128_d128i64p", "Call_d128_d128i64",
    "Call_d128_d128pi32i32i32", "Call_d128_d128", "Call_d128_di32i1", "Call_d128_di32p", "Call_d128_i32i32",
    "Call_d128_i32", "Call_d128_i64i32p", "Call_d128_i64i32", "Call_d128_i64i64", "Call_d128_pd128d128i1i64",
    "Call_d128_pi32", "Call_d128_pi64i64i32", "Call_d128_pi64", "Call_d128_ppi32", "Call_d128_pppi32",
    "Call_d128_pp", "Call_d128", "Call_d_d128d128", "Call_d_d128i32", "Call_d_d128i64p", "Call_d_d128p",
    "Call_d_d128", "Call_d_dd", "Call_d_di32", "Call_d_d", "Call_d_pi64i64i32", "Call_i16_d128i64p",
    "Call_i1_d128d128d128p", "Call_i1_d128d128d128", "Call_i1_d128d128i32", "Call_i1_d128d128i64",
    "Call_i1_d128d128p", "Call_i1_d128d128", "Call_i1_d128i1i64pi32p", "Call_i1_d128i32p", "Call_i1_d128i64i32p",
    "Call_i1_d128i64pi32p", "Call_i1_d128i64p", "Call_i1_d128i64", "Call_i1_d128p", "Call_i1_i32i32i32i32",
    "Call_i1_i64i64i64i64", "Call_i1_pd128", "Call_i1_pi32", "Call_i1_pi64", "Call_i1_ppi64i1", "Call_i1_ppp",
    "Call_i1_pp", "Call_i1_p", "Call_i32_d128d128i32i32", "Call_i32_d128d128i32", "Call_i32_d128d128i64",
    "Call_i32_d128d128p", "Call_i32_d128d128", "Call_i32_d128di32", "Call_i32_d128i32", "Call_i32_d128i64i32",
    "Call_i32_d128i64p", "Call_i32_d128i64", "Call_i32_d128p", "Call_i32_d128", "Call_i32_dddi32", "Call_i32_dd",
    "Call_i32_i32d128", "Call_i32_i32i32i32", "Call_i32_i32i32", "Call_i32_i32", "Call_i32", "Call_i64_d128i1",
    "Call_i64_d128i32i1i1", "Call_i64_d128i32i1p", "Call_i64_d128i32i1", "Call_i64_d128i32p", "Call_i64_d128i64p",
    "Call_i64_d128i64", "Call_i64_d128p", "Call_i64_i32i32d", "Call_i64_i32i32i32i32i32d", "Call_i64_i32",
    "Call_i64_i64d128", "Call_i64_i64i32i32", "Call_i64_i64i32", "Call_i64_i64i64i32", "Call_i64_i64i64",
    "Call_i64_i64", "Call_i64_pi64i64i32i64", "Call_i64_pi64i64i32", "Call_i64_pi64i64i64i64", "Call_i64_pi64i64p",
    "Call_i64_pi64i64", "Call_i64_ppi32", "Call_i64_pppi1", "Call_i64_pppp", "Call_i64_ppp", "Call_i64_pp",
    "Call_i64_p", "Call_i64", "Call_i8_pi32p", "Call_i8_p", "Call_p_pd128i1", "Call_p_pi32", "Call_p_pi64i32",
    "Call_p_pi64i64", "Call_p_pi64", "Call_p_ppp", "Call_p_pp", "Call_p_p", "Call_v_d128", "Call_v_d", "Call_v_i16",
    "Call_v_i1", "Call_v_i32d128", "Call_v_i32", "Call_v_i64", "Call_v_i8", "Call_v_pd128d128",
    "Call_v_pd128d128i32", "Call_v_pd128i1", "Call_v_pd128i32", "Call_v_pd128", "Call_v_pi16", "Call_v_pi1",
    "Call_v_pi32i32", "Call_v_pi32i32i32i32", "Call_v_pi32", "Call_v_pi64d128", "Call_v_pi64d", "Call_v_pi64i16",
    "Call_v_pi64i1", "Call_v_pi64i32", "Call_v_pi64i32i32i1", "Call_v_pi64i32p", "Call_v_pi64i64",
    "Call_v_pi64i64i32i32", "Call_v_pi64i64i64", "Call_v_pi64p", "Call_v_pi64pi1", "Call_v_pi64pi64",
    "Call_v_pi64pp", "Call_v_pi64", "Call_v_pi8i8", "Call_v_ppd128i64", "Call_v_ppi1", "Call_v_ppi1i1i32",
    "Call_v_ppi1i1i32i32", "Call_v_ppi32", "Call_v_ppi32i32", "Call_v_ppi32pi1", "Call_v_ppi32pi32",
    "Call_v_ppi32ppi32", "Call_v_ppi64", "Call_v_ppi64i32", "Call_v_ppi64i64", "Call_v_ppi64pi64pi32i1",
    "Call_v_ppi64ppi64pi32i1", "Call_v_ppp", "Call_v_pppi32", "Call_v_pppi32pi32", "Call_v_pppi64", "Call_v_ppppi32",
    "Call_v_ppppi32i1", "Call_v_pp", "Call_v_p", "Call_v", "Call_v_pppi32i64",
    "Call_d128_ppi64i32", "Call_d_ppi64i32", "Call_i1_ppi64", "Call_i64_i64i64i64", "Call_i64_ppi64i32", "Call_i64_ppi64i32i64"
};
//---------------------------------------------------------------------------
/// The opcode of every name, filled once in table order
const tsl::hopscotch_map<std::string_view, VMOpcode>& opcodeByName()
// The name-to-opcode map
{
    static const tsl::hopscotch_map<std::string_view, VMOpcode> map = [] {
        tsl::hopscotch_map<std::string_view, VMOpcode> result;
        for (uint32_t index = 0; index < vmOpcodeCount; ++index) result.emplace(opcodeNames[index], static_cast<VMOpcode>(index));
        return result;
    }();
    return map;
}
//---------------------------------------------------------------------------
/// Trace VM compilations?
TypedSetting<bool> traceVMSetting("tracevm", "Enable VM tracing? Only supported in debug builds", false);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string_view vmOpcodeName(VMOpcode opcode)
// The name of an opcode
{
    uint32_t index = static_cast<uint32_t>(opcode);
    return (index < vmOpcodeCount) ? opcodeNames[index] : std::string_view("?");
}
//---------------------------------------------------------------------------
bool findVMOpcode(std::string_view name, VMOpcode& opcode)
// Looks a name up
{
    auto& map = opcodeByName();
    auto found = map.find(name);
    if (found == map.end()) return false;
    opcode = found->second;
    return true;
}
//---------------------------------------------------------------------------
bool isVMTracing()
// The setting tracevm
{
    return traceVMSetting.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
