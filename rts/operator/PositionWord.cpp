#include "rts/operator/PositionWord.hpp"
#include "infra/osdep/ParkingLot.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Parks on the word until it is no longer waited
template <class Word>
void parkWhileWaited(std::atomic<Word>& word)
// The parking lot checks the condition under its bucket lock, so no release is missed
{
    ParkingLot::park(&word, [&word] { return word.load(std::memory_order_acquire) != PositionWord<Word>::waited; });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <class Word>
Word PositionWord<Word>::acquire(std::atomic<Word>& word)
// Held turns into waited before parking; after a wait the word is taken as waited
{
    bool hasWaited = false;
    Word seen = word.load(std::memory_order_acquire);
    while (true) {
        if (seen == held) {
            if (!word.compare_exchange_weak(seen, waited, std::memory_order_acquire)) continue;
            seen = waited;
        }
        if (seen == waited) {
            parkWhileWaited(word);
            hasWaited = true;
            seen = word.load(std::memory_order_acquire);
            continue;
        }
        if (word.compare_exchange_weak(seen, hasWaited ? waited : held, std::memory_order_acquire)) return seen;
    }
}
//---------------------------------------------------------------------------
template <class Word>
void PositionWord<Word>::release(std::atomic<Word>& word, Word position)
// An exchange; a waited word wakes one parked thread
{
    if (word.exchange(position, std::memory_order_release) == waited) ParkingLot::unpark(&word, false);
}
//---------------------------------------------------------------------------
template <class Word>
Word PositionWord<Word>::read(std::atomic<Word>& word)
// A reader woken by a release consumed that wake-up, so it wakes the next waiter
{
    while (true) {
        Word seen = word.load(std::memory_order_acquire);
        if (seen == held) {
            __builtin_ia32_pause();
            continue;
        }
        if (seen != waited) return seen;
        parkWhileWaited(word);
        ParkingLot::unpark(&word, false);
    }
}
//---------------------------------------------------------------------------
template class PositionWord<uint32_t>;
template class PositionWord<uint64_t>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
