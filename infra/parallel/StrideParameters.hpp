#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The constants of stride scheduling, shared by the scheduler and its simulator
struct StrideConstants {
    /// The number of group slots
    static constexpr uint32_t slotCount = 128;
    /// A slot's stride is strideNumerator / (tickets + ticketOffset)
    static constexpr uint64_t strideNumerator = 0x100000;
    /// Added to the tickets in every stride and in the total tickets
    static constexpr uint32_t ticketOffset = 100;
    /// The tickets of a new group; its first stride is 103
    static constexpr uint32_t initialTickets = 10000;
    /// The length of a quantum and of a work slice in microseconds
    static constexpr uint32_t quantumMicros = 2000;
};
//---------------------------------------------------------------------------
/// The aging of stride scheduling: once a slot's task has run more than
/// threshold quanta, every further quantum multiplies its tickets by decay
struct StrideParameters {
    /// The factor applied to the tickets per quantum past the threshold
    double decay = 0.95;
    /// The quanta a task runs before its tickets decay
    double threshold = 10.0;

    /// Whether both values are equal
    bool operator==(const StrideParameters&) const = default;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
