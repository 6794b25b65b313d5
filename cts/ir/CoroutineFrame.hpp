#pragma once
//---------------------------------------------------------------------------
#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
enum class IRTypeCode : uint8_t;
//---------------------------------------------------------------------------
/// Where a coroutine function keeps what must survive its suspensions: a
/// 48-byte header, then the saved values grouped by type (larger slots first),
/// then, from a multiple of 16, the function variables
struct CoroutineFrame {
    /// The bytes of the header before the saved values
    static constexpr uint32_t headerSize = 48;

    /// The bytes of the whole frame, header included
    uint32_t frameSize = headerSize;
    /// The number of suspension points
    uint32_t resumePointCount = 0;
    /// {value id, frame offset} of every saved value, by offset, then id
    boost::container::small_vector<std::pair<uint32_t, uint32_t>, 4> savedValues;
    /// The frame offset of each function variable, in the order of the variable list
    boost::container::small_vector<uint32_t, 4> variableOffsets;
};
//---------------------------------------------------------------------------
/// Computes the frame of a coroutine function after its blocks were
/// finalised and attaches it to the function, replacing an earlier one. A
/// suspension point is a "resume" or a "call" of a coroutine function; every
/// instruction result that is live across one gets a frame slot of the size
/// of its type code.
void prepareCoroutineFrame(IRProgram& program, uint32_t functionIndex);
/// The bytes a saved value of a type code takes in a frame
uint32_t coroutineSlotSize(IRTypeCode code);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
