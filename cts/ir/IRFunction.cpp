/*
 * Implements construction, destruction and moves of a function record outside the header, since
 * destroying the unique_ptr to CoroutineFrame needs that type to be complete, and counts
 * instructions by walking the chain of blocks held in the program.
 */
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IRFunction::IRFunction(std::string name, bool keepNames) : name(std::move(name)), names(keepNames)
// Constructor
{
}
//---------------------------------------------------------------------------
IRFunction::~IRFunction()
// Destructor
{
}
//---------------------------------------------------------------------------
IRFunction::IRFunction(IRFunction&& other) noexcept = default;
//---------------------------------------------------------------------------
IRFunction& IRFunction::operator=(IRFunction&& other) noexcept = default;
//---------------------------------------------------------------------------
uint64_t IRFunction::instructionCount(const IRProgram& program) const
// The number of instructions in the function's blocks
{
    uint64_t count = 0;
    // Block 0 ends the chain, so a declaration without blocks yields 0 and block 0 is not looked
    // up. Two blocks of 3 and 5 instructions yield 8.
    for (uint32_t block = firstBlock; block; block = program.block(block).next) count += program.block(block).instructions.size();
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
