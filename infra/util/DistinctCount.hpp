#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// A 64-bit hash h selects register h >> 58 and cell j = the leading zero bits
// of (h << 6) with bit 5 forced to 1, so j runs from 0 to 58. A 64-register
// sketch holds per register 0 when no hash reached it, else the largest j + 1.
//---------------------------------------------------------------------------
/// Estimates the number of distinct hashes of a 64-register sketch; register values must not exceed 59
double estimateDistinctCount(const uint8_t sketch[64]);
/// Estimates the number of distinct hashes two 64-register sketches share
double estimateDistinctIntersection(const uint8_t a[64], const uint8_t b[64]);
/// Estimates the number of distinct hashes by probabilistic counting from the
/// first cell (0 to 58) of each register whose counter is zero
double estimateDistinctCountPcsa(const uint8_t firstZeroCells[64]);
//---------------------------------------------------------------------------
/// Seeds the calling thread's random state of the approximate counters
void seedSketchRandom(uint32_t seed);
/// The next output of the calling thread's random state; seeds it on first use
uint64_t nextSketchRandom();
//---------------------------------------------------------------------------
/// A one-byte approximate counter: 0 to 127 count exactly, 128 + k (k up to
/// 63) stands for roughly 128 + 2^k. The value never exceeds 191.
class ApproximateCounter {
    public:
    /// Maximum value of a counter byte
    static constexpr uint8_t maxValue = 191;

    /// Counts one more; returns whether the byte changed
    static bool increment(uint8_t& counter);
    /// Counts one less; returns whether the byte changed
    static bool decrement(uint8_t& counter);
    /// Adds the count of a second counter value into counter
    static void merge(uint8_t& counter, uint8_t value);
};
//---------------------------------------------------------------------------
/// A 3776-byte sketch that counts how often each of the 64 x 59 register
/// cells was hit, so that hashes can be removed again. In dense mode byte
/// r * 59 + j is the approximate counter of cell (r, j). In sparse mode byte 0
/// is 255, bytes 2-3 hold the number of stored hashes, bytes 4 to 422 one
/// approximate counter per slot (0 = empty) and bytes 424 on 419 hash keys in
/// a robin-hood table (home slot key mod 419). Not synchronised.
class CountingSketch {
    public:
    /// The size in bytes
    static constexpr unsigned byteSize = 3776;
    /// The number of slots of the sparse table
    static constexpr unsigned slotCount = 419;
    /// The most hashes the sparse table holds
    static constexpr unsigned maxSparseHashes = 335;
    /// The mode of an empty sketch
    enum class Mode : uint8_t { Dense, Sparse };

    private:
    /// The sketch bytes
    alignas(8) uint8_t bytes[byteSize];

    /// The number of stored hashes of a sparse sketch
    void setSparseHashCount(unsigned count);
    /// The hash key of a slot
    uint64_t getSlotKey(unsigned slot) const;
    /// Set the hash key of a slot
    void setSlotKey(unsigned slot, uint64_t key);
    /// The slot of a key in a sparse sketch, slotCount when absent
    unsigned findSlot(uint64_t key) const;
    /// The first cell of each register whose counter is zero, up to 58
    void computeFirstZeroCells(uint8_t firstZeroCells[64]) const;

    public:
    /// Constructor; an empty sketch of the given mode
    explicit CountingSketch(Mode mode = Mode::Dense) { clear(mode); }

    /// Make the sketch empty in the given mode
    void clear(Mode mode);
    /// Is the sketch in sparse mode?
    bool isSparse() const { return bytes[0] == 255; }
    /// The number of stored hashes of a sparse sketch
    unsigned getSparseHashCount() const;
    /// The counter of a hash: its slot's in sparse mode (0 when absent), its cell's in dense mode
    uint8_t getCounter(uint64_t hash) const;
    /// The raw bytes
    const uint8_t* getBytes() const { return bytes; }

    /// Count a hash
    void insert(uint64_t hash);
    /// Remove a hash counted before
    void erase(uint64_t hash);
    /// The estimated number of distinct hashes; exact in sparse mode
    double estimate() const;
    /// The estimated number of distinct hashes both sketches hold
    double estimateIntersection(const CountingSketch& other) const;
    /// The 64-register sketch of the counted hashes
    void toRegisters(uint8_t out[64]) const;
    /// Switch to dense mode
    void densify();
};
static_assert(sizeof(CountingSketch) == CountingSketch::byteSize);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
