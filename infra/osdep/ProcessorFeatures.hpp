#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The feature words of CPUID leaves 1 and 7 (sub-leaf 0); the words of a
/// leaf the processor does not offer are 0
struct ProcessorFeatures {
    /// Leaf 1
    uint32_t leaf1Eax = 0, leaf1Ebx = 0, leaf1Ecx = 0, leaf1Edx = 0;
    /// Leaf 7, sub-leaf 0
    uint32_t leaf7Eax = 0, leaf7Ebx = 0, leaf7Ecx = 0, leaf7Edx = 0;

    /// Leaf-1 ECX bits
    static constexpr uint32_t sse42Bit = 1u << 20, popcntBit = 1u << 23;
    /// Leaf-7 EBX bits
    static constexpr uint32_t bmi1Bit = 1u << 3, avx2Bit = 1u << 5, bmi2Bit = 1u << 8, avx512fBit = 1u << 16;

    /// Fill the record from the running processor
    void fill();
    /// SSE4.2 string instructions?
    bool hasSse42() const { return leaf1Ecx & sse42Bit; }
    /// POPCNT?
    bool hasPopcnt() const { return leaf1Ecx & popcntBit; }
    /// BMI1?
    bool hasBmi1() const { return leaf7Ebx & bmi1Bit; }
    /// AVX2?
    bool hasAvx2() const { return leaf7Ebx & avx2Bit; }
    /// BMI2?
    bool hasBmi2() const { return leaf7Ebx & bmi2Bit; }
    /// AVX-512 foundation?
    bool hasAvx512f() const { return leaf7Ebx & avx512fBit; }
};
//---------------------------------------------------------------------------
/// The features of the machine, filled during static initialisation
extern const ProcessorFeatures processorFeatures;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
