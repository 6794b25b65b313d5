#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Where one column's null bits lie: the indicator byte of position p is at
/// nullBase + offset + p x stride (the product in 32 bits); a set mask bit
/// means NULL, the byte's other bits belong to other columns
struct NullIndicator {
    /// The distance in bytes between the indicator bytes of consecutive positions
    uint32_t stride;
    /// The byte offset of the column's indicator byte from the indicator base
    uint32_t offset;
    /// The column's bit in that byte; exactly one bit set
    uint8_t mask;
};
//---------------------------------------------------------------------------
// The null tests of every selection table (entries 0, 1, 13 and 14). They
// take the null-indicator base as column and the NullIndicator as
// constants, and ignore the pass-through arguments.
//---------------------------------------------------------------------------
/// Range form: keeps the positions of [begin, end) whose value is NULL
uint32_t selectNull(uint32_t* out, const void* nullBase, const void* indicator, const uint8_t* stringBase, TypeWord typeWord, uint32_t begin, ResolvedCollation collation, uint32_t end);
/// Range form: keeps the positions of [begin, end) whose value is not NULL
uint32_t selectNotNull(uint32_t* out, const void* nullBase, const void* indicator, const uint8_t* stringBase, TypeWord typeWord, uint32_t begin, ResolvedCollation collation, uint32_t end);
/// List form: keeps the listed positions whose value is NULL
uint32_t selectNull(uint32_t count, uint32_t* positions, const void* nullBase, const void* indicator, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation);
/// List form: keeps the listed positions whose value is not NULL
uint32_t selectNotNull(uint32_t count, uint32_t* positions, const void* nullBase, const void* indicator, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
