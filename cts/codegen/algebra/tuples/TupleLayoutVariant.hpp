#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/tuples/SerializedTupleLayout.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include <variant>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A tuple layout of either kind, chosen by computeLayout: the compact kind
/// when nullable values and null bytes would take more than 32 bytes of the
/// fixed-width tuple. A new variant holds an empty compact layout.
class TupleLayoutVariant {
    public:
    /// Alternative 0 compact, 1 fixed-width
    std::variant<SerializedTupleLayout, TupleLayout> layout;

    /// Builds both kinds and keeps the chosen one
    void computeLayout(const TupleLayoutBase::Key* keys, uint32_t count, const IUSet& payload, bool deduplicate);
    /// Is the compact kind held?
    bool isSerialized() const { return layout.index() == 0; }
    /// The compact layout; only when held
    SerializedTupleLayout& serialized() { return std::get<0>(layout); }
    const SerializedTupleLayout& serialized() const { return std::get<0>(layout); }
    /// The fixed-width layout; only when held
    TupleLayout& fixed() { return std::get<1>(layout); }
    const TupleLayout& fixed() const { return std::get<1>(layout); }
    /// The attribute list of the held kind
    const TupleLayoutBase& base() const;
    TupleLayoutBase& base();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
