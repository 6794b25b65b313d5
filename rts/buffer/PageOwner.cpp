#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PageReference* PageOwner::visitChildren(std::byte* page, bool stopAtResident, std::byte* live)
// In child order
{
    for (uint32_t index = 0; PageReference* child = childAt(page, index); ++index)
        if (visitChild(*child, page, stopAtResident, live)) return child;
    return nullptr;
}
//---------------------------------------------------------------------------
bool PageOwner::visitChild(PageReference& child, std::byte* page, bool stopAtResident, std::byte* live)
// A copied word may be a lock: the counterpart in the live page says which
// page it names once the lock is gone
{
    uint64_t value = child.load();
    if (stopAtResident) return PageReference::holdsFrame(value) || PageReference::isLocked(value);
    if (live) {
        auto& original = *reinterpret_cast<PageReference*>(live + (reinterpret_cast<std::byte*>(&child) - page));
        uint64_t pageId = original.settledPageId();
        child.store(pageId ? PageReference::unswizzled(pageId) : 0);
    } else if (PageReference::holdsFrame(value)) {
        child.unswizzle();
    }
    return false;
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
