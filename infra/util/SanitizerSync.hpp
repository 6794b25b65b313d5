#pragma once
//---------------------------------------------------------------------------
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Synchronisation the thread sanitizer cannot see: it tracks an atomic by
// its address, so a release store and an acquire load of one word reached
// through two mappings of the same file page do not order anything for it.
// A release on a key after the store and an acquire on the same key after
// the load give it the edge the hardware provides. Nothing in other builds.
//---------------------------------------------------------------------------
/// What the calling thread did so far happens before what follows a later sanitizerAcquire(key)
inline void sanitizerRelease([[maybe_unused]] const void* key)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(key));
#endif
}
//---------------------------------------------------------------------------
/// What follows happens after what preceded every earlier sanitizerRelease(key)
inline void sanitizerAcquire([[maybe_unused]] const void* key)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(key));
#endif
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
