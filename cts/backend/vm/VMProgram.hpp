#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/vm/VMInstruction.hpp"
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
struct FunctionHandle;
class VMProgram;
//---------------------------------------------------------------------------
/// A compiled VM function: where its code starts, how large its register
/// area is and where its parameters go
struct VMFunction {
    /// A parameter: its register and byte size
    struct Parameter {
        /// The register offset
        uint32_t offset;
        /// The size in bytes
        uint32_t size;
    };

    /// The owning program
    VMProgram* program = nullptr;
    /// The index of the first instruction in the program's code
    uint32_t entry = 0;
    /// The size of the register area in bytes (at least 16)
    uint32_t registerSize = 0;
    /// The parameters in order; the first is the caller's handle pointer
    std::vector<Parameter> parameters;
};
//---------------------------------------------------------------------------
/// The trace information of a program compiled with tracevm on
struct VMTraceInfo {
    /// The IR dump file
    std::string fileName;
    /// Per instruction: the line of the dump (0 = unknown)
    std::vector<uint32_t> lines;
};
//---------------------------------------------------------------------------
/// A compiled VM program: functions, one code array and one data segment.
/// Read-only after compilation; any number of threads may run it.
class VMProgram {
    public:
    /// The compiled functions
    std::vector<VMFunction> functions;
    /// The instructions of all functions; each function's code is contiguous
    std::vector<VMInstruction> code;
    /// The data segment; its storage from operator new is aligned for any
    /// scalar, and the compiler places each block at such an offset
    std::vector<uint8_t> data;
    /// Texts whose addresses the code embeds; a deque keeps them in place
    std::deque<std::string> strings;
    /// Present when the program was compiled with tracevm on
    std::unique_ptr<VMTraceInfo> traceInfo;
    /// Function index by IR function id; absent ids and 0xFFFFFFFF mean none
    std::vector<uint32_t> functionIndexById;

    /// Constructor, empty
    VMProgram();
    /// Destructor
    ~VMProgram();
    /// Move constructor: takes functions, code, data and trace info
    VMProgram(VMProgram&& other) noexcept;
    /// Move assignment: takes functions, code, data and trace info
    VMProgram& operator=(VMProgram&& other) noexcept;
    VMProgram(const VMProgram&) = delete;
    VMProgram& operator=(const VMProgram&) = delete;

    /// The function of an IR function id, or null
    const VMFunction* findFunction(uint32_t functionId) const;
    /// Writes the text dump of every function
    void dump(OutputStream& out) const;
};
//---------------------------------------------------------------------------
/// Runs a function with its arguments packed into one byte block (each at
/// its own width, no padding) and writes its return value to result (may be
/// null for functions returning nothing). Exceptions propagate.
void runInterpreter(const VMFunction& function, void* result, const void* packedArguments);
/// The native entry stub of a call signature (0 to 11), null above
void* vmEntryStub(uint32_t signature);
/// The native resume function of VM coroutines (a state's resumeFunc): runs
/// the body in the state's second word (resumeFuncArg) with the arguments
/// {input, state}, as Backend::CoroutineState::callResumeFunc hands them over
uint64_t resumeEntry(void* input, void* state);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
