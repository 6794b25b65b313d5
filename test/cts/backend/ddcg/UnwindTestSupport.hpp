#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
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
/// push rbp; mov rbp, rsp; rbx and r12-r15 stored below rbp (as
/// prologueRegisters lists them); sub rsp, frameSize with a 32-bit immediate
inline std::vector<uint8_t> prologueBytes(uint32_t frameSize) {
    std::vector<uint8_t> bytes = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x89, 0x5C, 0x24, 0xF8, 0x4C, 0x89, 0x64, 0x24, 0xF0, 0x4C, 0x89, 0x6C, 0x24, 0xE8,
                                  0x4C, 0x89, 0x74, 0x24, 0xE0, 0x4C, 0x89, 0x7C, 0x24, 0xD8, 0x48, 0x81, 0xEC};
    for (unsigned index = 0; index < 4; ++index) bytes.push_back(static_cast<uint8_t>(frameSize >> (8 * index)));
    return bytes;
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
/// A private anonymous mapping; with code it ends up readable and
/// executable, never writable and executable at once
class Mapping {
    void* start = MAP_FAILED;
    size_t size;

    public:
    /// An inaccessible region of size bytes, an address range no loaded object covers
    explicit Mapping(size_t size) : size(size) {
        start = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED) throw std::runtime_error("mmap failed");
    }
    /// The code, mapped read and execute
    explicit Mapping(const std::vector<uint8_t>& code) : size((code.size() + 4095) & ~size_t(4095)) {
        start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED) throw std::runtime_error("mmap failed");
        memcpy(start, code.data(), code.size());
        if (mprotect(start, size, PROT_READ | PROT_EXEC)) {
            munmap(start, size);
            throw std::runtime_error("mprotect failed");
        }
    }
    ~Mapping() { munmap(start, size); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    /// The address of offset
    uint64_t address(uint64_t offset) const { return reinterpret_cast<uint64_t>(start) + offset; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
