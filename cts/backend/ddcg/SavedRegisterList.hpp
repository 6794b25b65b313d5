#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/SmallVector.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Stand-in for the operand model's register code until that is in place:
/// the register's hardware number, which for rbx and r12-r15 (the registers
/// a prologue saves) equals its DWARF number
using RegisterCode = uint8_t;
//---------------------------------------------------------------------------
/// A callee-saved register stored by a function's prologue
struct SavedRegister {
    /// The 64-bit register
    RegisterCode code;
    /// Where it is stored, relative to the frame pointer
    int32_t offset;

    /// The register's hardware number, which the unwind records name it by
    unsigned registerNumber() const { return code; }
};
//---------------------------------------------------------------------------
/// The callee-saved registers of a function in the order its prologue
/// stores them; the epilogue restores and the unwind records describe them
using SavedRegisterList = SmallVector<SavedRegister, 5>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
