#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PageReference;
//---------------------------------------------------------------------------
/// The page kind of a resident page, one object per page format. The buffer
/// manager asks it for the child references inside a page image: eviction
/// evicts resident children before their parent, and every page image that
/// is written leaves with its child references unswizzled. The pages of a
/// dropped tree are freed children first along the same references.
class PageOwner {
    public:
    /// Destructor
    virtual ~PageOwner() = default;

    /// With stopAtResident, the first child reference inside the page image
    /// that holds a resident frame or is locked (its child is being loaded
    /// or evicted), or null when there is none. Without it, unswizzles every
    /// resident child reference inside the image and returns null; with
    /// live, the image is a copy of the page live, taken under its latch,
    /// and each of its references gets the page id of its counterpart in
    /// live, which a lock held by a loader or an evictor may have hidden
    /// from the copy. By default over the references childAt names.
    virtual PageReference* visitChildren(std::byte* page, bool stopAtResident, std::byte* live = nullptr);
    /// The child reference at index inside the page image, in order; null
    /// past the last one. A format without children has none (the default).
    virtual PageReference* childAt(std::byte* page, uint32_t index);

    /// One child reference of visitChildren over the image page (a copy of
    /// live when live is given); true when the visit stops at it
    static bool visitChild(PageReference& child, std::byte* page, bool stopAtResident, std::byte* live);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
