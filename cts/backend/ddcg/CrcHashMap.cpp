#include "cts/backend/ddcg/CrcHashMap.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo::crchashmap {
//---------------------------------------------------------------------------
void sortAddresses(std::vector<void*>& addresses)
// Ascending addresses
{
    std::sort(addresses.begin(), addresses.end(), std::less<void*>());
}
//---------------------------------------------------------------------------
bool containsAddress(const std::vector<void*>& sortedAddresses, const void* address)
// Bisection
{
    return std::binary_search(sortedAddresses.begin(), sortedAddresses.end(), address, std::less<const void*>());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
