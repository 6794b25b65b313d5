#include "cts/algebra/plan/ChainedHashIndex.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint32_t chainedHashKey(uint64_t key)
// Fibonacci hashing; the high word of the product
{
    uint64_t product = key * 0x9e3779b97f4a7c15ull;
    return (product >> 32) ? static_cast<uint32_t>(product >> 32) : 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
