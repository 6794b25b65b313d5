#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The per-page table of version chains, attached to the buffer frame of a
/// page. The frame owns it and destroys it through the virtual destructor;
/// the buffer manager keeps it aside while the page is evicted.
class PageVersions {
    public:
    /// Constructor
    PageVersions() = default;
    /// Destructor
    virtual ~PageVersions() = default;
    PageVersions(const PageVersions&) = delete;
    PageVersions& operator=(const PageVersions&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
