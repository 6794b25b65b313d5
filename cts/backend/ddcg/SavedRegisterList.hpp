#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/Operand.hpp"
#include "infra/util/SmallVector.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A callee-saved register stored by a function's prologue
struct SavedRegister {
    /// The 64-bit register
    RegisterCode code;
    /// Where it is stored, relative to the frame pointer
    int32_t offset;

    /// The register's DWARF number, which the unwind records name it by
    /// (it differs from the hardware number for rcx, rdx, rsp, rbp, rsi, rdi)
    unsigned dwarfNumber() const {
        constexpr uint8_t dwarfNumbers[16] = {0, 2, 1, 3, 7, 6, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
        return dwarfNumbers[registerNumber(code)];
    }
};
//---------------------------------------------------------------------------
/// The callee-saved registers of a function in the order its prologue
/// stores them; the epilogue restores and the unwind records describe them
using SavedRegisterList = SmallVector<SavedRegister, 5>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
