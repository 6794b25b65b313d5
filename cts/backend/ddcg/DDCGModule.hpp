#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/CrcHashMap.hpp"
#include "cts/backend/ddcg/UnwindRegistration.hpp"
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Everything one compile of the machine-code backend produces and its code
/// refers to while it may run. The module is the only owner of the mapped
/// code: destroying it deregisters the unwind records, then unmaps the code.
struct DDCGModule {
    /// The code of all functions of the module
    CodeBuffer code;
    /// Global IR position -> the module's copy of the global's bytes; the
    /// code embeds their addresses, so the copies never move or shrink
    CrcHashMap<uint32_t, std::vector<uint8_t>> globalData;
    /// Texts printed by traced code; the code holds their addresses
    std::deque<std::string> traceStrings;

    /// The read-execute copy of the code bytes; both null until mapped
    uint8_t* mappingStart = nullptr;
    /// Behind the mapping
    uint8_t* mappingEnd = nullptr;
    /// The shared object built from the debug text (debug mode only)
    SharedObject sharedObject;
    /// The unwind records of the mapped code, registered with the unwinder
    UnwindRegistration unwind;
    /// IR function id -> entry address; filled once the compile succeeded
    CrcHashMap<uint32_t, void*> functionMap;

    /// Constructor; nothing mapped
    DDCGModule();
    /// Destructor; deregisters the unwind records before unmapping the code
    ~DDCGModule();
    DDCGModule(const DDCGModule&) = delete;
    DDCGModule& operator=(const DDCGModule&) = delete;

    /// Copies the code into a fresh mapping that is writable only until the
    /// copy is done, then read-execute; a failure raises XX000 and maps nothing
    void mapCode();
    /// The entry of a function of a finished compile, or null
    void* findEntry(uint32_t functionId) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
