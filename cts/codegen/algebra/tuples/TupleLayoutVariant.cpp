#include "cts/codegen/algebra/tuples/TupleLayoutVariant.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void TupleLayoutVariant::computeLayout(const TupleLayoutBase::Key* keys, uint32_t count, const IUSet& payload, bool deduplicate)
// Compact when nullable values and null bytes take more than 32 bytes of the fixed tuple
{
    TupleLayout fixedLayout;
    fixedLayout.computeLayout(keys, count, payload, deduplicate);
    SerializedTupleLayout serializedLayout;
    serializedLayout.computeLayout(keys, count, payload, deduplicate);
    uint32_t compactFixed = serializedLayout.keySerializer.getFixedSize() + serializedLayout.payloadSerializer.getFixedSize();
    if (compactFixed + 32 < fixedLayout.getSize())
        layout = std::move(serializedLayout);
    else
        layout = std::move(fixedLayout);
}
//---------------------------------------------------------------------------
const TupleLayoutBase& TupleLayoutVariant::base() const
// Both kinds share the attribute list
{
    return std::visit([](const auto& held) -> const TupleLayoutBase& { return held; }, layout);
}
//---------------------------------------------------------------------------
TupleLayoutBase& TupleLayoutVariant::base()
// Both kinds share the attribute list
{
    return std::visit([](auto& held) -> TupleLayoutBase& { return held; }, layout);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
