#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::unwindtest {
//---------------------------------------------------------------------------
/// The registers every prologue saves: rbx, r12-r15 below rbp
inline SavedRegisterList prologueRegisters() {
    SavedRegisterList list;
    const unsigned registers[] = {gpr::rbx, gpr::r12, gpr::r13, gpr::r14, gpr::r15};
    for (int index = 0; index < 5; ++index) list.push_back({registerCodeFor(registers[index], SizeCode::Qword), -8 * (index + 1)});
    return list;
}
//---------------------------------------------------------------------------
/// The records of two functions with the full prologue: [0, 40) with a
/// frame of 64 bytes and a call reserving 16 bytes between 12 and 20, and
/// [48, 90) with a frame of 80 bytes
struct TwoFunctions {
    UnwindInfoWriter writer{2};
    UnwindRecordPositions first, second;
    /// The record starts as written
    std::vector<uint32_t> recordStarts;

    TwoFunctions() {
        SavedRegisterList saved = prologueRegisters();
        writer.startFunction(0);
        writer.addAdjustment(12, 16);
        writer.addAdjustment(20, -16);
        writer.writeFunction(40, first, saved, 64);
        writer.startFunction(48);
        writer.writeFunction(90, second, saved, 80);
        recordStarts = writer.getRecordStarts();
    }
    /// Relocates the records to code at base
    void relocate(uint64_t base) {
        writer.relocateFunction(first, base);
        writer.relocateFunction(second, base + 48);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
