#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include <algorithm>
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The morsel of the scan jobs over a flat array of slots
template <class Element>
struct RangeMorsel {
    /// The first element
    Element* begin;
    /// Behind the last element
    Element* end;
    /// The job's context
    uint64_t context;
};
//---------------------------------------------------------------------------
/// Hands out [current, end) in runs of at most step elements by
/// compare-and-swap on current; when nothing is left it writes {null, null,
/// context}
template <class Element>
PickResult pickRangeMorsel(std::atomic<Element*>& current, Element* end, uint64_t step, uint64_t context, void* destination) {
    auto* morsel = static_cast<RangeMorsel<Element>*>(destination);
    Element* from = current.load(std::memory_order_relaxed);
    while (true) {
        if (from == end) {
            *morsel = {nullptr, nullptr, context};
            return PickResult::NothingLeft;
        }
        Element* to = from + std::min<uint64_t>(step, static_cast<uint64_t>(end - from));
        if (current.compare_exchange_weak(from, to, std::memory_order_relaxed)) {
            *morsel = {from, to, context};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
/// The elements of [begin, end) and the fraction before current; the
/// elements handed out when the range is empty
template <class Element>
JobProgress rangeProgress(const Element* begin, const Element* current, const Element* end) {
    auto done = static_cast<uint64_t>(current - begin);
    auto total = static_cast<uint64_t>(end - begin);
    if (!total) return {0, static_cast<double>(done)};
    return {total, static_cast<double>(done) / static_cast<double>(total)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
