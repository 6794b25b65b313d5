#pragma once
//---------------------------------------------------------------------------
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
//---------------------------------------------------------------------------
/// Brings the types of IUs up to date whose producer no longer yields NULL
/// for them (a grouping or group join that lost its empty-group rows).
/// refresh decides each IU's nullability at once; finish passes the
/// narrowed types on to the expressions above the uses and from there to
/// the IUs that operators derive from them (propagateTypeChange, which
/// retypes group keys, map values and temp scan columns).
class IUTypeRefresh {
    /// The IUs whose nullable bit was cleared, in refresh order
    std::vector<IU*> narrowed;

    public:
    /// An IU read above an outer join that NULL-extends its producer stays
    /// nullable, now as forced; otherwise its nullable bit is cleared
    void refresh(IU& iu);
    /// Retypes the uses of the narrowed IUs and everything above them
    void finish();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
