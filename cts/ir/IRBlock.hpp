#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRInstructionList.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A basic block: a link in its function's block order and the list of its
/// instructions' value ids. Blocks live in the program's block table; id 0 is
/// a placeholder that stands for no block.
struct IRBlock {
    /// The name, in the function's name table (empty: unnamed)
    std::string_view name;
    /// The previous block of the function's order (0: none)
    uint32_t previous = 0;
    /// The next block of the function's order (0: none)
    uint32_t next = 0;
    /// The instructions
    IRInstructionList instructions;
    /// The owning function
    uint32_t function = 0;
    /// The position in the block order when finalisation began
    uint32_t blockNumber = 0;
    /// Scratch of the backends' analysis: the position in the function's block list
    uint32_t listPosition = 0;
    /// Scratch of the backends' analysis: twice the position in the final
    /// order, bit 0 set when the block has more than one incoming edge
    uint32_t orderNumber = 0;

    /// Constructor
    IRBlock(IRInstructionPool* pool, std::string_view name, uint32_t function) : name(name), instructions(pool), function(function) {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
