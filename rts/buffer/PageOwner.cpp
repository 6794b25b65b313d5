#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PageReference* PageOwner::visitChildren(std::byte* page, bool stopAtResident)
// In child order
{
    for (uint32_t index = 0; PageReference* child = childAt(page, index); ++index) {
        if (!PageReference::holdsFrame(child->load())) continue;
        if (stopAtResident) return child;
        child->unswizzle();
    }
    return nullptr;
}
//---------------------------------------------------------------------------
PageReference* PageOwner::childAt(std::byte* /*page*/, uint32_t /*index*/)
// No children
{
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
