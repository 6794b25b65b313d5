#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A position word that doubles as a lock, shared by the scan jobs that
/// walk several tables: the position itself while free, held while a thread
/// holds it, waited while a thread holds it and others are parked on it. A
/// thread that has waited takes the word with waited, so that its release
/// wakes the next waiter and the wake-ups pass from thread to thread.
template <class Word>
class PositionWord {
    public:
    /// The value while a thread holds the word
    static constexpr Word held = static_cast<Word>(uint32_t(-1));
    /// The value while a thread holds the word and others wait
    static constexpr Word waited = static_cast<Word>(uint32_t(-2));

    /// Takes the word; returns the position it held
    static Word acquire(std::atomic<Word>& word);
    /// Releases the word with a new position, waking one waiter if any
    static void release(std::atomic<Word>& word, Word position);
    /// The position without taking the word: spins while it is held, parks
    /// while others wait, and passes a wake-up it received on
    static Word read(std::atomic<Word>& word);
};
//---------------------------------------------------------------------------
extern template class PositionWord<uint32_t>;
extern template class PositionWord<uint64_t>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
