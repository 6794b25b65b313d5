#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRNameTable.hpp"
#include "cts/ir/IRType.hpp"
#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
struct CoroutineFrame;
//---------------------------------------------------------------------------
/// A function of the function table: either the declaration of a run-time
/// function outside the generated code (it has a run-time address and no
/// blocks) or a function defined by its chain of blocks
class IRFunction {
    public:
    /// A list of ids with room for four inline
    using IdList = boost::container::small_vector<uint32_t, 4>;
    /// A parameter given at creation
    struct Parameter {
        /// The type
        IRType type;
        /// The name (may be empty)
        std::string name;
    };
    /// The flag of a coroutine function
    static constexpr uint32_t coroutineFlag = 0x20;

    /// The name (unique among the program's functions)
    std::string name;
    /// The ids of the "functionargument" records, in parameter order
    IdList arguments;
    /// The ids of the "functionvar" records, in creation order
    IdList variables;
    /// The constants and globals the instructions use, in first-use order (filled by the finalisation)
    IdList constants;
    /// Functions to compile together with this one although no call names them
    std::vector<uint32_t> dependencies;
    /// 1 when entered from outside the generated code through an entry handle
    uint8_t entry = 0;
    /// The index of the return type in the type table
    uint32_t returnType = 0;
    /// The first block of the order (0: no block)
    uint32_t firstBlock = 0;
    /// The last block of the order (0: no block)
    uint32_t lastBlock = 0;
    /// The address of a declared run-time function; null for generated functions
    const void* runtimeAddress = nullptr;
    /// The extra text of a run-time function's descriptor; not interpreted here
    const char* descriptorText = nullptr;
    /// The descriptor's flags for declarations; coroutineFlag for generated coroutines
    uint32_t flags = 0;
    /// The next value number
    uint32_t valueCounter = 0;
    /// The coroutine frame, attached by the coroutine preparation
    std::unique_ptr<CoroutineFrame> coroutineFrame;
    /// The names of arguments, variables, instructions and blocks
    IRNameTable names;

    /// Constructor
    IRFunction(std::string name, bool keepNames);
    /// Destructor
    ~IRFunction();
    /// Move constructor
    IRFunction(IRFunction&& other) noexcept;
    /// Move assignment
    IRFunction& operator=(IRFunction&& other) noexcept;

    /// Is it a coroutine?
    bool isCoroutine() const { return flags & coroutineFlag; }
    /// Is it defined by blocks (no run-time address and a first block)?
    bool isDefined() const { return !runtimeAddress && firstBlock; }
    /// The number of instructions in the function's blocks
    uint64_t instructionCount(const IRProgram& program) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
