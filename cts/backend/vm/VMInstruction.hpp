#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The opcodes of the bytecode VM. Each does one fixed thing: opcodes are
/// specialised by operand width (suffix 1, 8, 16, 32, 64, 128), addressing
/// form (Ind32, Ind64), constant operands (prefix C) and, for native calls,
/// by the C signature (Call_<result>_<arguments>).
enum class VMOpcode : uint32_t {
    Unreachable = 0, Comment = 1, Br = 2, CondBr = 3, RegPtr = 4, ConstPtr = 5, GEP = 6, GEP32 = 7, GEP64 = 8,
    CLoad = 9, CLoad8 = 10, CLoad16 = 11, CLoad32 = 12, CLoad64 = 13, CLoad128 = 14, CLoadZero128 = 15, Copy = 16,
    Copy8 = 17, Copy16 = 18, Copy32 = 19, Copy64 = 20, Copy128 = 21, Load = 22, Load8 = 23, Load16 = 24, Load32 = 25,
    Load64 = 26, Load128 = 27, AtomicLoad8 = 28, AtomicLoad16 = 29, AtomicLoad32 = 30, AtomicLoad64 = 31,
    Load8Ind32 = 32, Load16Ind32 = 33, Load32Ind32 = 34, Load64Ind32 = 35, Load128Ind32 = 36, AtomicLoad8Ind32 = 37,
    AtomicLoad16Ind32 = 38, AtomicLoad32Ind32 = 39, AtomicLoad64Ind32 = 40, Load8Ind64 = 41, Load16Ind64 = 42,
    Load32Ind64 = 43, Load64Ind64 = 44, Load128Ind64 = 45, AtomicLoad8Ind64 = 46, AtomicLoad16Ind64 = 47,
    AtomicLoad32Ind64 = 48, AtomicLoad64Ind64 = 49, Store = 50, Store8 = 51, Store16 = 52, Store32 = 53,
    Store64 = 54, Store128 = 55, AtomicStore8 = 56, AtomicStore16 = 57, AtomicStore32 = 58, AtomicStore64 = 59,
    Store8Ind32 = 60, Store16Ind32 = 61, Store32Ind32 = 62, Store64Ind32 = 63, Store128Ind32 = 64,
    AtomicStore8Ind32 = 65, AtomicStore16Ind32 = 66, AtomicStore32Ind32 = 67, AtomicStore64Ind32 = 68,
    Store8Ind64 = 69, Store16Ind64 = 70, Store32Ind64 = 71, Store64Ind64 = 72, Store128Ind64 = 73,
    AtomicStore8Ind64 = 74, AtomicStore16Ind64 = 75, AtomicStore32Ind64 = 76, AtomicStore64Ind64 = 77, CStore8 = 78,
    CStore16 = 79, CStore32 = 80, CStore64 = 81, AtomicCStore8 = 82, AtomicCStore16 = 83, AtomicCStore32 = 84,
    AtomicCStore64 = 85, CStore8Ind32 = 86, CStore16Ind32 = 87, CStore32Ind32 = 88, AtomicCStore8Ind32 = 89,
    AtomicCStore16Ind32 = 90, AtomicCStore32Ind32 = 91, CStore8Ind64 = 92, CStore16Ind64 = 93, CStore32Ind64 = 94,
    AtomicCStore8Ind64 = 95, AtomicCStore16Ind64 = 96, AtomicCStore32Ind64 = 97, Return = 98, Return8 = 99,
    Return16 = 100, Return32 = 101, Return64 = 102, ReturnVoid = 103, Add8 = 104, Add16 = 105, Add32 = 106,
    Add64 = 107, Sub8 = 108, Sub16 = 109, Sub32 = 110, Sub64 = 111, Mul8 = 112, Mul16 = 113, Mul32 = 114,
    Mul64 = 115, SDiv8 = 116, SDiv16 = 117, SDiv32 = 118, SDiv64 = 119, SDiv8Magic = 120, SDiv16Magic = 121,
    SDiv32Magic = 122, SDiv64Magic = 123, SDiv8MagicAdd = 124, SDiv16MagicAdd = 125, SDiv32MagicAdd = 126,
    SDiv64MagicAdd = 127, SDiv8MagicSub = 128, SDiv16MagicSub = 129, SDiv32MagicSub = 130, SDiv64MagicSub = 131,
    SDiv8Pow2 = 132, SDiv16Pow2 = 133, SDiv32Pow2 = 134, SDiv64Pow2 = 135, UDiv8 = 136, UDiv16 = 137, UDiv32 = 138,
    UDiv64 = 139, SRem8 = 140, SRem16 = 141, SRem32 = 142, SRem64 = 143, URem8 = 144, URem16 = 145, URem32 = 146,
    URem64 = 147, Shl8 = 148, Shl16 = 149, Shl32 = 150, Shl64 = 151, LShr8 = 152, LShr16 = 153, LShr32 = 154,
    LShr64 = 155, AShr8 = 156, AShr16 = 157, AShr32 = 158, AShr64 = 159, Rotl8 = 160, Rotl16 = 161, Rotl32 = 162,
    Rotl64 = 163, Rotr8 = 164, Rotr16 = 165, Rotr32 = 166, Rotr64 = 167, And1 = 168, And8 = 169, And16 = 170,
    And32 = 171, And64 = 172, Or1 = 173, Or8 = 174, Or16 = 175, Or32 = 176, Or64 = 177, Xor1 = 178, Xor8 = 179,
    Xor16 = 180, Xor32 = 181, Xor64 = 182, TestBit8 = 183, TestBit16 = 184, TestBit32 = 185, TestBit64 = 186,
    FAdd = 187, FSub = 188, FMul = 189, FDiv = 190, FRem = 191, FPow = 192, ICmpEq1 = 193, ICmpEq8 = 194,
    ICmpEq16 = 195, ICmpEq32 = 196, ICmpEq64 = 197, ICmpNe1 = 198, ICmpNe8 = 199, ICmpNe16 = 200, ICmpNe32 = 201,
    ICmpNe64 = 202, ICmpSLt8 = 203, ICmpSLt16 = 204, ICmpSLt32 = 205, ICmpSLt64 = 206, ICmpSLe8 = 207,
    ICmpSLe16 = 208, ICmpSLe32 = 209, ICmpSLe64 = 210, ICmpULt1 = 211, ICmpULt8 = 212, ICmpULt16 = 213,
    ICmpULt32 = 214, ICmpULt64 = 215, ICmpULe1 = 216, ICmpULe8 = 217, ICmpULe16 = 218, ICmpULe32 = 219,
    ICmpULe64 = 220, FCmpOEq = 221, FCmpONe = 222, FCmpOLt = 223, FCmpOLe = 224, FCmpOrd = 225, FCmpUEq = 226,
    FCmpUNe = 227, FCmpULt = 228, FCmpULe = 229, FCmpUno = 230, FPToSI8 = 231, FPToSI16 = 232, FPToSI32 = 233,
    FPToSI64 = 234, SI8ToFP = 235, SI16ToFP = 236, SI32ToFP = 237, SI64ToFP = 238, SExt1_8 = 239, SExt1_16 = 240,
    SExt1_32 = 241, SExt1_64 = 242, SExt8_16 = 243, SExt8_32 = 244, SExt8_64 = 245, SExt16_32 = 246, SExt16_64 = 247,
    SExt32_64 = 248, ZExt1_8 = 249, ZExt1_16 = 250, ZExt1_32 = 251, ZExt1_64 = 252, ZExt8_16 = 253, ZExt8_32 = 254,
    ZExt8_64 = 255, ZExt16_32 = 256, ZExt16_64 = 257, ZExt32_64 = 258, Trunc8_1 = 259, Trunc16_1 = 260,
    Trunc16_8 = 261, Trunc32_1 = 262, Trunc32_8 = 263, Trunc32_16 = 264, Trunc64_1 = 265, Trunc64_8 = 266,
    Trunc64_16 = 267, Trunc64_32 = 268, Select8 = 269, Select16 = 270, Select32 = 271, Select64 = 272,
    Select128 = 273, Extract128_64 = 274, Build128_64 = 275, CmpXchg32 = 276, CmpXchg64 = 277, AtomicAdd8 = 278,
    AtomicAdd16 = 279, AtomicAdd32 = 280, AtomicAdd64 = 281, AtomicXchg8 = 282, AtomicXchg16 = 283,
    AtomicXchg32 = 284, AtomicXchg64 = 285, AtomicUMax8 = 286, AtomicUMax16 = 287, AtomicUMax32 = 288,
    AtomicUMax64 = 289, Switch8 = 290, Switch16 = 291, Switch32 = 292, Switch64 = 293, SwitchDense8 = 294,
    SwitchDense16 = 295, SwitchDense32 = 296, SwitchDense64 = 297, Memcpy = 298, Memset = 299, Not1 = 300,
    Not8 = 301, Not16 = 302, Not32 = 303, Not64 = 304, Neg8 = 305, Neg16 = 306, Neg32 = 307, Neg64 = 308,
    IsNull8 = 309, IsNull16 = 310, IsNull32 = 311, IsNull64 = 312, IsNotNull8 = 313, IsNotNull16 = 314,
    IsNotNull32 = 315, IsNotNull64 = 316, Bswap8 = 317, Bswap16 = 318, Bswap32 = 319, Bswap64 = 320, Ctlz8 = 321,
    Ctlz16 = 322, Ctlz32 = 323, Ctlz64 = 324, LongMulFold = 325, Crc32 = 326, SAdd8Trap = 327, SAdd16Trap = 328,
    SAdd32Trap = 329, SAdd64Trap = 330, UAdd8Trap = 331, UAdd16Trap = 332, UAdd32Trap = 333, UAdd64Trap = 334,
    SSub8Trap = 335, SSub16Trap = 336, SSub32Trap = 337, SSub64Trap = 338, USub8Trap = 339, USub16Trap = 340,
    USub32Trap = 341, USub64Trap = 342, SMul8Trap = 343, SMul16Trap = 344, SMul32Trap = 345, SMul64Trap = 346,
    UMul8Trap = 347, UMul16Trap = 348, UMul32Trap = 349, UMul64Trap = 350, SAdd8Overflow = 351, SAdd16Overflow = 352,
    SAdd32Overflow = 353, SAdd64Overflow = 354, UAdd8Overflow = 355, UAdd16Overflow = 356, UAdd32Overflow = 357,
    UAdd64Overflow = 358, SSub8Overflow = 359, SSub16Overflow = 360, SSub32Overflow = 361, SSub64Overflow = 362,
    USub8Overflow = 363, USub16Overflow = 364, USub32Overflow = 365, USub64Overflow = 366, SMul8Overflow = 367,
    SMul16Overflow = 368, SMul32Overflow = 369, SMul64Overflow = 370, UMul8Overflow = 371, UMul16Overflow = 372,
    UMul32Overflow = 373, UMul64Overflow = 374, LaunchCoro = 375, CallInternal = 376,
    Call_d128_d128d128d128d128 = 377, Call_d128_d128d128d128i1 = 378, Call_d128_d128d128d128i64 = 379,
    Call_d128_d128d128d128 = 380, Call_d128_d128d128i32i32 = 381, Call_d128_d128d128i32p = 382,
    Call_d128_d128d128i32 = 383, Call_d128_d128d128i64 = 384, Call_d128_d128d128p = 385, Call_d128_d128d128 = 386,
    Call_d128_d128d = 387, Call_d128_d128i1i1i64pp = 388, Call_d128_d128i1i64p = 389, Call_d128_d128i1 = 390,
    Call_d128_d128i32d128 = 391, Call_d128_d128i32i32i32 = 392, Call_d128_d128i32i32 = 393, Call_d128_d128i32p = 394,
    Call_d128_d128i32 = 395, Call_d128_d128i64i32 = 396, Call_d128_d128i64pi32 = 397, Call_d128_d128i64p = 398,
    Call_d128_d128i64 = 399, Call_d128_d128pi32i32i32 = 400, Call_d128_d128 = 401, Call_d128_di32i1 = 402,
    Call_d128_di32p = 403, Call_d128_i32i32 = 404, Call_d128_i32 = 405, Call_d128_i64i32p = 406,
    Call_d128_i64i32 = 407, Call_d128_i64i64 = 408, Call_d128_pd128d128i1i64 = 409, Call_d128_pi32 = 410,
    Call_d128_pi64i64i32 = 411, Call_d128_pi64 = 412, Call_d128_ppi32 = 413, Call_d128_pppi32 = 414,
    Call_d128_pp = 415, Call_d128 = 416, Call_d_d128d128 = 417, Call_d_d128i32 = 418, Call_d_d128i64p = 419,
    Call_d_d128p = 420, Call_d_d128 = 421, Call_d_dd = 422, Call_d_di32 = 423, Call_d_d = 424,
    Call_d_pi64i64i32 = 425, Call_i16_d128i64p = 426, Call_i1_d128d128d128p = 427, Call_i1_d128d128d128 = 428,
    Call_i1_d128d128i32 = 429, Call_i1_d128d128i64 = 430, Call_i1_d128d128p = 431, Call_i1_d128d128 = 432,
    Call_i1_d128i1i64pi32p = 433, Call_i1_d128i32p = 434, Call_i1_d128i64i32p = 435, Call_i1_d128i64pi32p = 436,
    Call_i1_d128i64p = 437, Call_i1_d128i64 = 438, Call_i1_d128p = 439, Call_i1_i32i32i32i32 = 440,
    Call_i1_i64i64i64i64 = 441, Call_i1_pd128 = 442, Call_i1_pi32 = 443, Call_i1_pi64 = 444, Call_i1_ppi64i1 = 445,
    Call_i1_ppp = 446, Call_i1_pp = 447, Call_i1_p = 448, Call_i32_d128d128i32i32 = 449, Call_i32_d128d128i32 = 450,
    Call_i32_d128d128i64 = 451, Call_i32_d128d128p = 452, Call_i32_d128d128 = 453, Call_i32_d128di32 = 454,
    Call_i32_d128i32 = 455, Call_i32_d128i64i32 = 456, Call_i32_d128i64p = 457, Call_i32_d128i64 = 458,
    Call_i32_d128p = 459, Call_i32_d128 = 460, Call_i32_dddi32 = 461, Call_i32_dd = 462, Call_i32_i32d128 = 463,
    Call_i32_i32i32i32 = 464, Call_i32_i32i32 = 465, Call_i32_i32 = 466, Call_i32 = 467, Call_i64_d128i1 = 468,
    Call_i64_d128i32i1i1 = 469, Call_i64_d128i32i1p = 470, Call_i64_d128i32i1 = 471, Call_i64_d128i32p = 472,
    Call_i64_d128i64p = 473, Call_i64_d128i64 = 474, Call_i64_d128p = 475, Call_i64_i32i32d = 476,
    Call_i64_i32i32i32i32i32d = 477, Call_i64_i32 = 478, Call_i64_i64d128 = 479, Call_i64_i64i32i32 = 480,
    Call_i64_i64i32 = 481, Call_i64_i64i64i32 = 482, Call_i64_i64i64 = 483, Call_i64_i64 = 484,
    Call_i64_pi64i64i32i64 = 485, Call_i64_pi64i64i32 = 486, Call_i64_pi64i64i64i64 = 487, Call_i64_pi64i64p = 488,
    Call_i64_pi64i64 = 489, Call_i64_ppi32 = 490, Call_i64_pppi1 = 491, Call_i64_pppp = 492, Call_i64_ppp = 493,
    Call_i64_pp = 494, Call_i64_p = 495, Call_i64 = 496, Call_i8_pi32p = 497, Call_i8_p = 498, Call_p_pd128i1 = 499,
    Call_p_pi32 = 500, Call_p_pi64i32 = 501, Call_p_pi64i64 = 502, Call_p_pi64 = 503, Call_p_ppp = 504,
    Call_p_pp = 505, Call_p_p = 506, Call_v_d128 = 507, Call_v_d = 508, Call_v_i16 = 509, Call_v_i1 = 510,
    Call_v_i32d128 = 511, Call_v_i32 = 512, Call_v_i64 = 513, Call_v_i8 = 514, Call_v_pd128d128 = 515,
    Call_v_pd128d128i32 = 516, Call_v_pd128i1 = 517, Call_v_pd128i32 = 518, Call_v_pd128 = 519, Call_v_pi16 = 520,
    Call_v_pi1 = 521, Call_v_pi32i32 = 522, Call_v_pi32i32i32i32 = 523, Call_v_pi32 = 524, Call_v_pi64d128 = 525,
    Call_v_pi64d = 526, Call_v_pi64i16 = 527, Call_v_pi64i1 = 528, Call_v_pi64i32 = 529, Call_v_pi64i32i32i1 = 530,
    Call_v_pi64i32p = 531, Call_v_pi64i64 = 532, Call_v_pi64i64i32i32 = 533, Call_v_pi64i64i64 = 534,
    Call_v_pi64p = 535, Call_v_pi64pi1 = 536, Call_v_pi64pi64 = 537, Call_v_pi64pp = 538, Call_v_pi64 = 539,
    Call_v_pi8i8 = 540, Call_v_ppd128i64 = 541, Call_v_ppi1 = 542, Call_v_ppi1i1i32 = 543, Call_v_ppi1i1i32i32 = 544,
    Call_v_ppi32 = 545, Call_v_ppi32i32 = 546, Call_v_ppi32pi1 = 547, Call_v_ppi32pi32 = 548,
    Call_v_ppi32ppi32 = 549, Call_v_ppi64 = 550, Call_v_ppi64i32 = 551, Call_v_ppi64i64 = 552,
    Call_v_ppi64pi64pi32i1 = 553, Call_v_ppi64ppi64pi32i1 = 554, Call_v_ppp = 555, Call_v_pppi32 = 556,
    Call_v_pppi32pi32 = 557, Call_v_pppi64 = 558, Call_v_ppppi32 = 559, Call_v_ppppi32i1 = 560, Call_v_pp = 561,
    Call_v_p = 562, Call_v = 563, Call_v_pppi32i64 = 564,
    Call_d128_ppi64i32 = 565, Call_d_ppi64i32 = 566, Call_i1_ppi64 = 567, Call_i64_i64i64i64 = 568, Call_i64_ppi64i32 = 569, Call_i64_ppi64i32i64 = 570
};
/// The number of opcodes
constexpr uint32_t vmOpcodeCount = 571;
//---------------------------------------------------------------------------
/// One VM instruction: five little-endian 32-bit words. A 64-bit immediate
/// occupies c (low half) and d.
struct VMInstruction {
    /// The opcode
    VMOpcode opcode;
    /// The operands
    uint32_t a, b, c, d;

    /// The 64-bit immediate in c and d
    uint64_t immediate() const { return c | (uint64_t(d) << 32); }
    /// Sets the 64-bit immediate in c and d
    void setImmediate(uint64_t value) {
        c = static_cast<uint32_t>(value);
        d = static_cast<uint32_t>(value >> 32);
    }
};
static_assert(sizeof(VMInstruction) == 20);
//---------------------------------------------------------------------------
/// The name of an opcode, as the text dump writes it
std::string_view vmOpcodeName(VMOpcode opcode);
/// The opcode of a name; false when there is none
bool findVMOpcode(std::string_view name, VMOpcode& opcode);
/// The setting tracevm
bool isVMTracing();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
