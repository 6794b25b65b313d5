#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PageReference;
//---------------------------------------------------------------------------
/// The page kind of a resident page, one object per page format. The buffer
/// manager asks it for the child references inside a page image: eviction
/// evicts resident children before their parent, and every page image that
/// is written leaves with its child references unswizzled.
class PageOwner {
    public:
    /// Destructor
    virtual ~PageOwner() = default;

    /// With stopAtResident, the first child reference inside the page image
    /// that holds a resident frame, or null when there is none. Without it,
    /// unswizzles every resident child reference inside the image and
    /// returns null.
    virtual PageReference* visitChildren(std::byte* page, bool stopAtResident) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
