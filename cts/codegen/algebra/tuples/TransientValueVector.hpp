#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The values of a tuple being materialised, position i holding attribute i
/// of its tuple layout; a position whose value id is noValue is not evaluated
/// yet. Destroying it emits the freeing of the strings its elements own, so
/// it must end while code can still be emitted.
class TransientValueVector : public std::vector<TransientValue> {
    public:
    /// The context in which positions are evaluated on demand; set by prepareValues
    ConsumerContext* scope = nullptr;

    using std::vector<TransientValue>::vector;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
