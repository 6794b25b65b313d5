#include "rts/operator/SampleOperator.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char sampleOperatorSource[] = "rts/operator/SampleOperator";
//---------------------------------------------------------------------------
static_assert(sizeof(std::mt19937_64) == SampleOperator::engineBytes && alignof(std::mt19937_64) <= 8);
//---------------------------------------------------------------------------
/// The reservoir's engine
std::mt19937_64& sampleEngine(SampleOperator* op)
// Constructed in place by init
{
    return *std::launder(reinterpret_cast<std::mt19937_64*>(op->engine));
}
//---------------------------------------------------------------------------
/// U: an output times 2^-64, below 1.0
double sampleUnit(std::mt19937_64& engine)
// Rounding may give 1.0, which becomes the largest double below it
{
    double u = static_cast<double>(engine()) * 0x1p-64;
    return u < 1.0 ? u : std::nextafter(1.0, 0.0);
}
//---------------------------------------------------------------------------
/// A uniform real draw within the operator's bounds
double sampleReal(SampleOperator* op)
// U scaled to [low, high)
{
    return sampleUnit(sampleEngine(op)) * (op->realBounds[1] - op->realBounds[0]) + op->realBounds[0];
}
//---------------------------------------------------------------------------
/// An unbiased draw in [0, n - 1], n >= 1: the high word of output times n,
/// rejecting outputs whose low word falls below (2^64 - n) mod n
uint64_t sampleBelow(std::mt19937_64& engine, uint64_t n)
// Multiply-and-reject, no division unless a low word is small
{
    auto product = static_cast<unsigned __int128>(engine()) * n;
    auto low = static_cast<uint64_t>(product);
    if (low < n) {
        uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(engine()) * n;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}
//---------------------------------------------------------------------------
/// A skip count from its real value: values of 2^63 or more keep their
/// size, values beyond the range (also infinity and NaN) are the largest skip
uint64_t sampleSkip(double value)
// Explicit bounds, since converting an out-of-range double is undefined
{
    if (!(value < 0x1p64)) return std::numeric_limits<uint64_t>::max();
    if (value < 1.0) return 0;
    if (value >= 0x1p63) return static_cast<uint64_t>(value - 0x1p63) + (uint64_t(1) << 63);
    return static_cast<uint64_t>(value);
}
//---------------------------------------------------------------------------
/// Draws the next weight and skip: w = w * exp(log(U) / k), skip = floor(log(U) / log(1 - w))
void sampleAdvance(SampleOperator* op)
// Two real draws
{
    op->w *= std::exp(std::log(sampleReal(op)) / static_cast<double>(op->capacity));
    op->skip = sampleSkip(std::floor(std::log(sampleReal(op)) / std::log(1.0 - op->w)));
}
//---------------------------------------------------------------------------
/// Offers tuples one by one to a full reservoir whose stream has seen n
/// tuples: the i-th replaces slot j, drawn in [0, n + i], when j < k
void sampleOffer(std::mt19937_64& engine, SampleOperator* full, uint64_t n, const SampleOperator* from, uint64_t first, uint64_t last)
// The draws of the given engine
{
    for (uint64_t i = first; i < last; ++i) {
        uint64_t j = sampleBelow(engine, n + (i - first) + 1);
        if (j < full->capacity && full->tupleSize) std::memcpy(full->slot(j), from->slot(i), full->tupleSize);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SampleOperator::init(SampleOperator* op, uint64_t capacity, uint64_t tupleSize, uint64_t seed)
// Slots from the current transaction's pool; the first weight and skip.
// Without slots (k = 0) nothing is drawn: every tuple is passed over.
{
    op->capacity = capacity;
    op->tupleSize = tupleSize;
    op->seen = 0;
    op->data = nullptr;
    op->allocatedSize = 0;
    new (op->engine) std::mt19937_64(seed);
    op->realBounds[0] = 0.0;
    op->realBounds[1] = 1.0;
    op->slotBounds[0] = 0;
    op->slotBounds[1] = capacity ? capacity - 1 : 0;
    op->skip = std::numeric_limits<uint64_t>::max();
    op->w = 0.0;
    if (!capacity) return;
    if (tupleSize) {
        if (capacity > std::numeric_limits<uint64_t>::max() / tupleSize) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(sampleOperatorSource, "out of memory"));
        op->data = static_cast<uint8_t*>(currentTransaction()->memoryPool.allocate(capacity * tupleSize, 0, &op->allocatedSize));
    }
    op->w = std::exp(std::log(sampleReal(op)) / static_cast<double>(capacity));
    op->skip = sampleSkip(std::floor(std::log(sampleReal(op)) / std::log(1.0 - op->w)));
}
//---------------------------------------------------------------------------
uint64_t SampleOperator::getRandomSlot(SampleOperator* op)
// A pending skip costs one decrement; else the next weight and skip and a slot
{
    if (!op->capacity) return std::numeric_limits<uint64_t>::max();
    if (op->skip > 0) {
        uint64_t skipped = op->skip--;
        return op->capacity - 1 + skipped;
    }
    sampleAdvance(op);
    return op->slotBounds[0] + sampleBelow(sampleEngine(op), op->slotBounds[1] - op->slotBounds[0] + 1);
}
//---------------------------------------------------------------------------
void SampleOperator::mergeInto(SampleOperator* source, SampleOperator* target)
// By how full the two sides are; every draw from the source's engine
{
    uint64_t a = source->seen, b = target->seen, k = target->capacity;
    std::mt19937_64& engine = sampleEngine(source);
    if (!a) return;
    uint64_t first = 0;
    if (a < k && b < k) {
        uint64_t m = std::min(a, k - b);
        if (target->tupleSize) std::memcpy(target->slot(b), source->slot(0), m * target->tupleSize);
        target->seen = b + m;
        source->seen = a - m;
        if (source->seen == 0) return;
        first = m;
    }
    if (target->seen >= k && a >= k) {
        // Both full: each slot keeps the target's tuple or takes the source's
        for (uint64_t i = 0; i < k; ++i)
            if (sampleBelow(engine, a + b) < a && target->tupleSize) std::memcpy(target->slot(i), source->slot(i), target->tupleSize);
    } else if (target->seen >= k) {
        sampleOffer(engine, target, target->seen, source, first, a);
    } else {
        // The source is full: the target's tuples continue its stream
        sampleOffer(engine, source, a, target, 0, b);
        if (k && target->tupleSize) std::memcpy(target->data, source->data, k * target->tupleSize);
    }
    target->seen = a + b;
}
//---------------------------------------------------------------------------
void SampleOperator::destroy(SampleOperator* op)
// With the size the pool reported
{
    if (op->data) currentTransaction()->memoryPool.deallocate(op->data, op->allocatedSize);
    op->data = nullptr;
}
//---------------------------------------------------------------------------
void SampleOperator::Job::init(uint8_t* job, SampleOperator* op)
// Morsels of whole tuples: a tuple never straddles two morsels
{
    uint8_t* begin = op->data;
    if (!begin) {
        new (job) Job(nullptr, nullptr, morselBytes);
        return;
    }
    uint64_t step = std::max<uint64_t>(1, morselBytes / op->tupleSize) * op->tupleSize;
    new (job) Job(begin, begin + op->storedCount() * op->tupleSize, step);
}
//---------------------------------------------------------------------------
bool SampleOperator::Job::isSingleMorsel()
// What is left fits one morsel
{
    return static_cast<uint64_t>(end - current.load(std::memory_order_relaxed)) <= step;
}
//---------------------------------------------------------------------------
PickResult SampleOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Compare-and-swap of the cursor by one step, or to the end
{
    uint8_t* position = current.load(std::memory_order_relaxed);
    uint8_t* following;
    do {
        if (position == end) return PickResult::NothingLeft;
        following = static_cast<uint64_t>(end - position) <= step ? end : position + step;
    } while (!current.compare_exchange_weak(position, following, std::memory_order_relaxed));
    *static_cast<Morsel*>(destination) = {position, following};
    return PickResult::Picked;
}
//---------------------------------------------------------------------------
JobProgress SampleOperator::Job::progress()
// Bytes handed out of all
{
    auto total = static_cast<uint64_t>(end - begin);
    auto done = static_cast<double>(current.load(std::memory_order_relaxed) - begin);
    if (!total) return {0, done};
    return {total, done / static_cast<double>(total)};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor SampleOperator::Descriptors::getRandomSlot = RuntimeFunctionDescriptor::describe("getRandomSlot", &SampleOperator::getRandomSlot, 0);
const RuntimeFunctionDescriptor SampleOperator::Descriptors::mergeInto = RuntimeFunctionDescriptor::describe("mergeInto", &SampleOperator::mergeInto, 0);
const RuntimeFunctionDescriptor SampleOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &SampleOperator::init, 0);
const RuntimeFunctionDescriptor SampleOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &SampleOperator::destroy, 0);
const RuntimeFunctionDescriptor SampleOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &SampleOperator::Job::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
