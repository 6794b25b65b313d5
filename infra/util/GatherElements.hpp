#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Copies the width-byte elements source[indices[i]] to destination[i] for
/// every i below count; returns count, or 0 for width 0. Source and
/// destination must not overlap.
uint64_t gatherElements(uint32_t width, void* destination, const void* source, const uint32_t* indices, uint64_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
