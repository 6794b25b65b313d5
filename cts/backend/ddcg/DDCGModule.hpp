#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/CrcHashMap.hpp"
#include "cts/backend/ddcg/UnwindRegistration.hpp"
#include "infra/osdep/CodeMemory.hpp"
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Everything one compile of the machine-code backend produces and its code
/// refers to while it may run. The module is the only owner of its code's
/// memory: destroying it deregisters the unwind records, then returns it.
struct DDCGModule {
    /// The code of all functions of the module
    CodeBuffer code;
    /// Global IR position -> the module's copy of the global's bytes; the
    /// code embeds their addresses, so the copies never move or shrink
    CrcHashMap<uint32_t, std::vector<uint8_t>> globalData;
    /// Texts printed by traced code; the code holds their addresses
    std::deque<std::string> traceStrings;

    /// The executable memory holding the copy of the code bytes
    CodeBlock codeBlock;
    /// The read-execute copy of the code bytes; both null until mapped
    uint8_t* mappingStart = nullptr;
    /// Behind the copy's block
    uint8_t* mappingEnd = nullptr;
    /// The shared object built from the debug text (debug mode only)
    SharedObject sharedObject;
    /// The unwind records of the mapped code, registered with the unwinder
    UnwindRegistration unwind;
    /// IR function id -> entry address; filled once the compile succeeded
    CrcHashMap<uint32_t, void*> functionMap;

    /// Constructor; nothing mapped
    DDCGModule();
    /// Destructor; deregisters the unwind records before the code's memory goes
    ~DDCGModule();
    DDCGModule(const DDCGModule&) = delete;
    DDCGModule& operator=(const DDCGModule&) = delete;

    /// Copies the code into executable memory (CodeMemory), never writable
    /// and executable at one address; a failure raises XX000 and maps nothing
    void mapCode();
    /// The entry of a function of a finished compile, or null
    void* findEntry(uint32_t functionId) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
