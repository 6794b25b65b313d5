#include "cts/algebra/joins/JoinType.hpp"
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The plan names of the join types, by code
constexpr const char* joinTypeNames[] = {"inner", "leftouter", "rightouter", "fullouter", "leftsemi", "rightsemi", "leftanti", "rightanti", "leftmark", "rightmark", "leftsingle", "rightsingle", "leftsingleinner", "rightsingleinner"};
static_assert(std::size(joinTypeNames) == joinTypeCount);
/// The plan names of the join methods, by code
constexpr const char* joinMethodNames[] = {"auto", "bnl", "hash", "indexnl", "band", "kd-band"};
static_assert(std::size(joinMethodNames) == joinMethodCount);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* joinTypeName(uint32_t type)
// Null past the last type
{
    return (type < joinTypeCount) ? joinTypeNames[type] : nullptr;
}
//---------------------------------------------------------------------------
JoinType mirrorJoinType(JoinType type)
// Inner and full outer are their own mirrors; every other type pairs with its neighbour
{
    switch (type) {
        case JoinType::Inner:
        case JoinType::FullOuter: return type;
        default: {
            auto code = static_cast<uint8_t>(type);
            // The left-hand types have even codes from 4 on, odd ones below
            bool leftHand = (code < 4) ? (code == 1) : !(code & 1);
            return static_cast<JoinType>(leftHand ? code + 1 : code - 1);
        }
    }
}
//---------------------------------------------------------------------------
const char* joinMethodName(uint32_t method)
// Null past the last method
{
    return (method < joinMethodCount) ? joinMethodNames[method] : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
