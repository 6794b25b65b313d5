#include "infra/util/DistinctCount.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of registers of a sketch
constexpr unsigned sketchRegisterCount = 64;
/// The number of cells per register
constexpr unsigned sketchCellCount = 59;
/// The marker byte of a sparse counting sketch
constexpr uint8_t sparseMarker = 255;
/// Offsets of the sparse layout
constexpr unsigned sparseHashCountOffset = 2;
constexpr unsigned sparseCounterOffset = 4;
constexpr unsigned sparseKeyOffset = 424;
static_assert(sparseKeyOffset + 8 * CountingSketch::slotCount == CountingSketch::byteSize);
//---------------------------------------------------------------------------
/// The random state of this thread, 0 until seeded
thread_local uint64_t sketchRandomState = 0;
/// The number of threads that seeded their state
std::atomic<uint64_t> sketchRandomSeededThreads{0};
//---------------------------------------------------------------------------
uint64_t sketchRandomStateFor(uint64_t seed)
// The initial random state of a seed; no 32-bit seed gives the dead xorshift state 0
{
    return (seed * 0x1000000000full) ^ 0x1000000000000021ull;
}
//---------------------------------------------------------------------------
bool randomChance(unsigned k)
// True with probability 2^-k: the low k bits of the next output are all ones
{
    uint64_t mask = (uint64_t(1) << k) - 1;
    return (nextSketchRandom() & mask) == mask;
}
//---------------------------------------------------------------------------
unsigned registerOf(uint64_t hash)
// The register of a hash
{
    return static_cast<unsigned>(hash >> 58);
}
//---------------------------------------------------------------------------
unsigned cellOf(uint64_t hash)
// The cell of a hash within its register, 0 to 58
{
    return static_cast<unsigned>(std::countl_zero((hash << 6) | 32));
}
//---------------------------------------------------------------------------
unsigned cellIndexOf(uint64_t hash)
// The byte of a hash's cell in a dense counting sketch
{
    return registerOf(hash) * sketchCellCount + cellOf(hash);
}
//---------------------------------------------------------------------------
unsigned homeSlotOf(uint64_t key)
// The home slot of a key in the sparse table
{
    return static_cast<unsigned>(key % CountingSketch::slotCount);
}
//---------------------------------------------------------------------------
unsigned nextSlot(unsigned slot)
// The next slot of a probe sequence
{
    return (slot + 1 == CountingSketch::slotCount) ? 0 : slot + 1;
}
//---------------------------------------------------------------------------
unsigned probeDistance(uint64_t key, unsigned slot)
// How far a key stored in a slot is from its home slot
{
    unsigned home = homeSlotOf(key);
    return (slot >= home) ? (slot - home) : (slot + CountingSketch::slotCount - home);
}
//---------------------------------------------------------------------------
double chooseIntersection(double inclusionExclusion, double lower)
// The inclusion-exclusion estimate when it is large and plausible, else the estimate of the lower sketch
{
    if (inclusionExclusion >= lower * 0.1 && inclusionExclusion <= lower && inclusionExclusion >= 1000) return inclusionExclusion;
    return lower;
}
//---------------------------------------------------------------------------
template <typename IsZero>
void firstZeroCellsOf(uint8_t firstZeroCells[64], IsZero isZero)
// The first cell (0 to 57) per register for which isZero(cell byte) holds, 58 when none
{
    constexpr unsigned lastProbedCell = sketchCellCount - 1;
    for (unsigned r = 0; r < sketchRegisterCount; ++r) {
        unsigned j = 0;
        while (j < lastProbedCell && !isZero(r * sketchCellCount + j)) ++j;
        firstZeroCells[r] = static_cast<uint8_t>(j);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double estimateDistinctCount(const uint8_t sketch[64])
// The improved raw estimator of Ertl (2017) for 64 registers and q = 58
{
    constexpr unsigned m = sketchRegisterCount, q = 58;
    unsigned counts[q + 2] = {};
    // Sketches come from stored statistics: a damaged register counts as saturated instead of
    // indexing past the counters
    for (unsigned r = 0; r < m; ++r) ++counts[std::min<unsigned>(sketch[r], q + 1)];

    // z = m * tau(1 - C[q+1] / m), tau by its series
    double x = static_cast<double>(m - counts[q + 1]) / m, z = 0;
    if (x != 0 && x != 1) {
        double y = 1;
        z = 1 - x;
        while (true) {
            x = std::sqrt(x);
            y /= 2;
            double next = z - (1 - x) * (1 - x) * y;
            if (next == z) break;
            z = next;
        }
        z /= 3;
    }
    z *= m;
    for (unsigned k = q; k >= 1; --k) z = (z + counts[k]) / 2;

    // sigma(C[0] / m) by its series
    double s = static_cast<double>(counts[0]) / m, sigma;
    if (s == 1) {
        sigma = std::numeric_limits<double>::infinity();
    } else {
        sigma = s;
        double y = 1;
        while (true) {
            s *= s;
            double next = sigma + s * y;
            y += y;
            if (next == sigma) break;
            sigma = next;
        }
    }
    constexpr double twiceLn2 = 1.3862943611198906;
    return m * m / twiceLn2 / (m * sigma + z);
}
//---------------------------------------------------------------------------
double estimateDistinctIntersection(const uint8_t a[64], const uint8_t b[64])
// Inclusion-exclusion over the union sketch, bounded by the sketch of the register minima
{
    uint8_t unionSketch[sketchRegisterCount], lowerSketch[sketchRegisterCount];
    for (unsigned r = 0; r < sketchRegisterCount; ++r) {
        unionSketch[r] = std::max(a[r], b[r]);
        lowerSketch[r] = std::min(a[r], b[r]);
    }
    double inclusionExclusion = estimateDistinctCount(a) + estimateDistinctCount(b) - estimateDistinctCount(unionSketch);
    return chooseIntersection(inclusionExclusion, estimateDistinctCount(lowerSketch));
}
//---------------------------------------------------------------------------
double estimateDistinctCountPcsa(const uint8_t firstZeroCells[64])
// Probabilistic counting with stochastic averaging and a small-range correction
{
    // The mean drops one smallest and one largest register
    unsigned sum = 0, smallest = firstZeroCells[0], largest = firstZeroCells[0];
    for (unsigned r = 0; r < sketchRegisterCount; ++r) {
        sum += firstZeroCells[r];
        smallest = std::min<unsigned>(smallest, firstZeroCells[r]);
        largest = std::max<unsigned>(largest, firstZeroCells[r]);
    }
    constexpr unsigned averaged = sketchRegisterCount - 2;
    double mean = static_cast<double>(sum - smallest - largest) / averaged;
    return (std::exp2(mean) - std::exp2(-1.75 * mean)) / 0.773516 * averaged;
}
//---------------------------------------------------------------------------
void seedSketchRandom(uint32_t seed)
// Seeds the calling thread's random state of the approximate counters
{
    sketchRandomState = sketchRandomStateFor(seed);
}
//---------------------------------------------------------------------------
uint64_t nextSketchRandom()
// The next output of the calling thread's random state; seeds it from the thread count on first use
{
    if (!sketchRandomState) sketchRandomState = sketchRandomStateFor(sketchRandomSeededThreads.fetch_add(1, std::memory_order_relaxed));
    return nextXorShiftRandom(sketchRandomState);
}
//---------------------------------------------------------------------------
bool ApproximateCounter::increment(uint8_t& counter)
// Counts one more; above 127 the step 128 + k -> 129 + k happens with probability 2^-k
{
    if (counter >= maxValue) return false;
    if (counter >= 128 && !randomChance(counter - 128)) return false;
    ++counter;
    return true;
}
//---------------------------------------------------------------------------
bool ApproximateCounter::decrement(uint8_t& counter)
// Counts one less; above 128 the step 128 + k -> 127 + k happens with probability 2^-k
{
    if (!counter) return false;
    if (counter > 128 && !randomChance(counter - 128)) return false;
    --counter;
    return true;
}
//---------------------------------------------------------------------------
void ApproximateCounter::merge(uint8_t& counter, uint8_t value)
// Adds the count of a second counter value into counter
{
    uint8_t larger = std::max(counter, value), addend = std::min(counter, value);
    counter = larger;
    if (!addend) return;

    if (larger < 128) {
        // Two exact counts
        unsigned sum = larger + addend;
        counter = static_cast<uint8_t>(sum <= 128 ? sum : 128 + std::bit_width(sum - 128) - 1);
        return;
    }
    // A saturated counter stays
    if (larger >= maxValue) return;

    // The addend as a count: exact, or drawn from [2^k, 2^(k+1)) for 128 + k
    uint64_t count = addend;
    if (addend > 128) {
        uint64_t low = uint64_t(1) << (addend - 128);
        count = low + (nextSketchRandom() & (low - 1));
    }
    // Step 128 + K -> 129 + K with probability about count / 2^K
    uint64_t step = uint64_t(1) << (larger - 128);
    if (count + (nextSketchRandom() & (step - 1)) >= step) ++counter;
}
//---------------------------------------------------------------------------
void CountingSketch::clear(Mode mode)
// Make the sketch empty in the given mode
{
    memset(bytes, 0, byteSize);
    if (mode == Mode::Sparse) bytes[0] = sparseMarker;
}
//---------------------------------------------------------------------------
unsigned CountingSketch::getSparseHashCount() const
// The number of stored hashes of a sparse sketch
{
    uint16_t count;
    memcpy(&count, bytes + sparseHashCountOffset, 2);
    return count;
}
//---------------------------------------------------------------------------
void CountingSketch::setSparseHashCount(unsigned count)
// The number of stored hashes of a sparse sketch
{
    auto value = static_cast<uint16_t>(count);
    memcpy(bytes + sparseHashCountOffset, &value, 2);
}
//---------------------------------------------------------------------------
uint64_t CountingSketch::getSlotKey(unsigned slot) const
// The hash key of a slot
{
    uint64_t key;
    memcpy(&key, bytes + sparseKeyOffset + 8 * slot, 8);
    return key;
}
//---------------------------------------------------------------------------
void CountingSketch::setSlotKey(unsigned slot, uint64_t key)
// Set the hash key of a slot
{
    memcpy(bytes + sparseKeyOffset + 8 * slot, &key, 8);
}
//---------------------------------------------------------------------------
unsigned CountingSketch::findSlot(uint64_t key) const
// The slot of a key in a sparse sketch; the probe stops at an empty slot or at
// an occupant closer to its home than the distance travelled
{
    const uint8_t* counters = bytes + sparseCounterOffset;
    for (unsigned slot = homeSlotOf(key), distance = 0;; slot = nextSlot(slot), ++distance) {
        if (!counters[slot]) return slotCount;
        uint64_t occupant = getSlotKey(slot);
        if (occupant == key) return slot;
        if (probeDistance(occupant, slot) < distance) return slotCount;
    }
}
//---------------------------------------------------------------------------
uint8_t CountingSketch::getCounter(uint64_t hash) const
// The counter of a hash: its slot's in sparse mode (0 when absent), its cell's in dense mode
{
    if (!isSparse()) return bytes[cellIndexOf(hash)];
    unsigned slot = findSlot(hash);
    return (slot == slotCount) ? 0 : bytes[sparseCounterOffset + slot];
}
//---------------------------------------------------------------------------
void CountingSketch::insert(uint64_t hash)
// Count a hash; a new hash enters the sparse table by robin-hood insertion
{
    if (!isSparse()) {
        ApproximateCounter::increment(bytes[cellIndexOf(hash)]);
        return;
    }

    uint8_t* counters = bytes + sparseCounterOffset;
    uint64_t key = hash;
    uint8_t counter = 1;
    bool displacing = false;
    for (unsigned slot = homeSlotOf(key), distance = 0;; slot = nextSlot(slot), ++distance) {
        if (!counters[slot]) {
            counters[slot] = counter;
            setSlotKey(slot, key);
            break;
        }
        uint64_t occupant = getSlotKey(slot);
        // Until the first displacement the carried key is the new hash, which may be present already
        if (!displacing && occupant == key) {
            ApproximateCounter::increment(counters[slot]);
            return;
        }
        unsigned occupantDistance = probeDistance(occupant, slot);
        if (occupantDistance < distance) {
            // The occupant is richer: it moves on and the carried entry takes its slot
            setSlotKey(slot, key);
            std::swap(counters[slot], counter);
            key = occupant;
            distance = occupantDistance;
            displacing = true;
        }
    }

    unsigned count = getSparseHashCount() + 1;
    setSparseHashCount(count);
    if (count > maxSparseHashes) densify();
}
//---------------------------------------------------------------------------
void CountingSketch::erase(uint64_t hash)
// Remove a hash counted before; an emptied slot is closed by shifting its followers back
{
    if (!isSparse()) {
        ApproximateCounter::decrement(bytes[cellIndexOf(hash)]);
        return;
    }

    unsigned slot = findSlot(hash);
    if (slot == slotCount) return;
    uint8_t* counters = bytes + sparseCounterOffset;
    if (!ApproximateCounter::decrement(counters[slot]) || counters[slot]) return;

    // Shift back the following entries that are not at their home slot
    for (unsigned next = nextSlot(slot); counters[next] && homeSlotOf(getSlotKey(next)) != next; next = nextSlot(next)) {
        counters[slot] = counters[next];
        setSlotKey(slot, getSlotKey(next));
        slot = next;
    }
    counters[slot] = 0;
    setSlotKey(slot, 0);
    setSparseHashCount(getSparseHashCount() - 1);
}
//---------------------------------------------------------------------------
void CountingSketch::densify()
// Switch to dense mode: each stored key's counter is merged into its cell
{
    if (!isSparse()) return;
    uint8_t counters[slotCount];
    uint64_t keys[slotCount];
    memcpy(counters, bytes + sparseCounterOffset, slotCount);
    memcpy(keys, bytes + sparseKeyOffset, sizeof(keys));
    clear(Mode::Dense);
    for (unsigned slot = 0; slot < slotCount; ++slot)
        if (counters[slot]) ApproximateCounter::merge(bytes[cellIndexOf(keys[slot])], counters[slot]);
}
//---------------------------------------------------------------------------
void CountingSketch::toRegisters(uint8_t out[64]) const
// The 64-register sketch of the counted hashes
{
    memset(out, 0, sketchRegisterCount);
    if (isSparse()) {
        const uint8_t* counters = bytes + sparseCounterOffset;
        for (unsigned slot = 0; slot < slotCount; ++slot) {
            if (!counters[slot]) continue;
            uint64_t key = getSlotKey(slot);
            uint8_t& value = out[registerOf(key)];
            value = std::max<uint8_t>(value, static_cast<uint8_t>(cellOf(key) + 1));
        }
        return;
    }
    for (unsigned r = 0; r < sketchRegisterCount; ++r)
        for (unsigned j = sketchCellCount; j > 0; --j)
            if (bytes[r * sketchCellCount + j - 1]) {
                out[r] = static_cast<uint8_t>(j);
                break;
            }
}
//---------------------------------------------------------------------------
void CountingSketch::computeFirstZeroCells(uint8_t firstZeroCells[64]) const
// The first cell of each register whose counter is zero, up to 58
{
    firstZeroCellsOf(firstZeroCells, [this](unsigned cell) { return !bytes[cell]; });
}
//---------------------------------------------------------------------------
double CountingSketch::estimate() const
// The estimated number of distinct hashes; exact in sparse mode
{
    if (isSparse()) return getSparseHashCount();
    uint8_t firstZeroCells[sketchRegisterCount];
    computeFirstZeroCells(firstZeroCells);
    return estimateDistinctCountPcsa(firstZeroCells);
}
//---------------------------------------------------------------------------
double CountingSketch::estimateIntersection(const CountingSketch& other) const
// The estimated number of distinct hashes both sketches hold; exact when either is sparse
{
    if (isSparse() || other.isSparse()) {
        // Probe the other sketch with the keys of the sparse one, of the smaller one when both are sparse
        const CountingSketch* sparse = isSparse() ? this : &other;
        const CountingSketch* probed = (sparse == this) ? &other : this;
        if (probed->isSparse() && probed->getSparseHashCount() < sparse->getSparseHashCount()) std::swap(sparse, probed);
        unsigned matches = 0;
        for (unsigned slot = 0; slot < slotCount; ++slot)
            if (sparse->bytes[sparseCounterOffset + slot] && probed->getCounter(sparse->getSlotKey(slot))) ++matches;
        return matches;
    }

    uint8_t first[sketchRegisterCount], second[sketchRegisterCount], unionCells[sketchRegisterCount], lowerCells[sketchRegisterCount];
    computeFirstZeroCells(first);
    other.computeFirstZeroCells(second);
    firstZeroCellsOf(unionCells, [&](unsigned cell) { return !bytes[cell] && !other.bytes[cell]; });
    firstZeroCellsOf(lowerCells, [&](unsigned cell) { return !bytes[cell] || !other.bytes[cell]; });
    double inclusionExclusion = estimateDistinctCountPcsa(first) + estimateDistinctCountPcsa(second) - estimateDistinctCountPcsa(unionCells);
    return chooseIntersection(inclusionExclusion, estimateDistinctCountPcsa(lowerCells));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
