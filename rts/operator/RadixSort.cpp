#include "rts/operator/RadixSort.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Buckets of at most this many keys are sorted by insertion sort
constexpr size_t radixInsertionLimit = 9;
//---------------------------------------------------------------------------
/// Sorts a few keys
template <class Key>
void radixInsertionSort(Key* keys, size_t count)
// Shifts each key left past the greater ones
{
    for (size_t i = 1; i < count; ++i) {
        Key key = keys[i];
        size_t j = i;
        for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
        keys[j] = key;
    }
}
//---------------------------------------------------------------------------
/// Counts the keys per value of bits shift to shift + 7
template <class Key>
void radixCount(const Key* keys, size_t count, unsigned shift, size_t (&counts)[256])
// One pass
{
    for (auto& c : counts) c = 0;
    for (size_t i = 0; i < count; ++i) ++counts[(keys[i] >> shift) & 0xFF];
}
//---------------------------------------------------------------------------
/// Moves the counted keys in place into 256 buckets by bits shift to
/// shift + 7; ends receives the end of every bucket
template <class Key>
void radixDistribute(Key* keys, const size_t (&counts)[256], unsigned shift, size_t (&ends)[256])
// Each key is swapped into its bucket along a cycle until a key of the current bucket comes back
{
    size_t cursors[256];
    size_t start = 0;
    for (unsigned b = 0; b < 256; ++b) {
        cursors[b] = start;
        start += counts[b];
        ends[b] = start;
    }
    for (unsigned b = 0; b < 256; ++b) {
        while (cursors[b] < ends[b]) {
            Key key = keys[cursors[b]];
            unsigned digit = (key >> shift) & 0xFF;
            while (digit != b) {
                std::swap(key, keys[cursors[digit]++]);
                digit = (key >> shift) & 0xFF;
            }
            keys[cursors[b]++] = key;
        }
    }
}
//---------------------------------------------------------------------------
template <class Key>
void radixSortWindow(Key* keys, size_t count, unsigned shift);
//---------------------------------------------------------------------------
/// Sorts the buckets after a distribution whose next window is next
template <class Key>
void radixSortBuckets(Key* keys, const size_t (&ends)[256], unsigned next)
// Large buckets recurse, small ones take insertion sort
{
    size_t begin = 0;
    for (unsigned b = 0; b < 256; ++b) {
        size_t size = ends[b] - begin;
        if (size > radixInsertionLimit)
            radixSortWindow(keys + begin, size, next);
        else if (size > 1)
            radixInsertionSort(keys + begin, size);
        begin = ends[b];
    }
}
//---------------------------------------------------------------------------
/// Sorts keys whose bits above shift + 7 are all equal
template <class Key>
void radixSortWindow(Key* keys, size_t count, unsigned shift)
// Distribute by the window, then every bucket by the next lower window
{
    size_t counts[256], ends[256];
    radixCount(keys, count, shift, counts);
    radixDistribute(keys, counts, shift, ends);
    if (shift == 0) return;
    radixSortBuckets(keys, ends, shift >= 8 ? shift - 8 : 0);
}
//---------------------------------------------------------------------------
/// Sorts the keys ascending
template <class Key>
void radixSortKeys(Key* keys, size_t count)
// By the top byte, or from the highest byte in which the keys differ when they share it
{
    if (count <= radixInsertionLimit) {
        radixInsertionSort(keys, count);
        return;
    }
    constexpr unsigned bits = sizeof(Key) * 8;
    size_t counts[256];
    radixCount(keys, count, bits - 8, counts);
    unsigned used = 0;
    for (size_t c : counts) used += (c != 0);
    if (used < 2) {
        Key smallest = keys[0], largest = keys[0];
        for (size_t i = 1; i < count; ++i) {
            if (keys[i] < smallest) smallest = keys[i];
            if (keys[i] > largest) largest = keys[i];
        }
        Key differing = static_cast<Key>(largest ^ smallest);
        unsigned start = 0;
        for (unsigned n = bits - 9; n >= 1; --n) {
            if ((differing >> n) & 0xFF) {
                start = (n >= 7) ? n - 7 : 0;
                break;
            }
        }
        radixSortWindow(keys, count, start);
        return;
    }
    size_t ends[256];
    radixDistribute(keys, counts, bits - 8, ends);
    radixSortBuckets(keys, ends, bits - 16);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void radixSortUnsigned(uint16_t* keys, size_t count)
// The shared algorithm at 2 bytes
{
    radixSortKeys(keys, count);
}
//---------------------------------------------------------------------------
void radixSortUnsigned(uint32_t* keys, size_t count)
// The shared algorithm at 4 bytes
{
    radixSortKeys(keys, count);
}
//---------------------------------------------------------------------------
void radixSortUnsigned(uint64_t* keys, size_t count)
// The shared algorithm at 8 bytes
{
    radixSortKeys(keys, count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
