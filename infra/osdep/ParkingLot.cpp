#include "infra/osdep/ParkingLot.hpp"
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The waiting place of one address in a bucket
struct WaitNode {
    /// The address served, while the node is in the waiting list
    const void* address = nullptr;
    /// The threads waiting on the address
    int32_t waiters = 0;
    /// The next node of the waiting list or the free list
    std::unique_ptr<WaitNode> next;
    /// Where the waiters of the address sleep
    std::condition_variable wakeup;
};
//---------------------------------------------------------------------------
/// One bucket: its mutex guards both lists and every waiter count in them
struct alignas(64) Bucket {
    /// Guards the lists and the nodes' addresses and waiter counts
    std::mutex mutex;
    /// The nodes of addresses that have waiters
    std::unique_ptr<WaitNode> waiting;
    /// The idle nodes, reused before new ones are allocated
    std::unique_ptr<WaitNode> idle;
};
//---------------------------------------------------------------------------
/// The buckets, constant-initialised so that waits work during static
/// initialisation as well, and never destroyed: a thread that the exit does
/// not wait for (a detached one) may still be parked, and its bucket mutex
/// and condition variable must outlive it. The nodes go with the process.
union BucketTable {
    /// The buckets
    Bucket buckets[ParkingLot::bucketCount];
    /// Constructor; every bucket empty
    constexpr BucketTable() : buckets{} {}
    /// Destructor; leaves the buckets alone
    ~BucketTable() {}
};
constinit BucketTable bucketTable;
//---------------------------------------------------------------------------
/// The bucket of an address
Bucket& bucketOf(const void* address)
// Indexes the buckets by the hash of the address
{
    return bucketTable.buckets[ParkingLot::bucketIndex(address)];
}
//---------------------------------------------------------------------------
/// The node of an address in the waiting list, or null; the caller holds the
/// bucket mutex
WaitNode* findNode(Bucket& bucket, const void* address)
// Walks the waiting list from its head
{
    for (WaitNode* node = bucket.waiting.get(); node; node = node->next.get())
        if (node->address == address) return node;
    return nullptr;
}
//---------------------------------------------------------------------------
/// The node of an address, put into the waiting list when it had none; the
/// caller holds the bucket mutex
WaitNode& acquireNode(Bucket& bucket, const void* address)
// Takes an idle node or allocates one and links it at the head
{
    if (WaitNode* node = findNode(bucket, address)) return *node;
    std::unique_ptr<WaitNode> node;
    if (bucket.idle) {
        node = std::move(bucket.idle);
        bucket.idle = std::move(node->next);
    } else {
        node = std::make_unique<WaitNode>();
    }
    node->address = address;
    node->next = std::move(bucket.waiting);
    bucket.waiting = std::move(node);
    return *bucket.waiting;
}
//---------------------------------------------------------------------------
/// Moves a node without waiters from the waiting list to the front of the
/// free list; the caller holds the bucket mutex
void releaseNode(Bucket& bucket, WaitNode& node)
// Finds the link that owns the node and splices it out
{
    std::unique_ptr<WaitNode>* link = &bucket.waiting;
    while (link->get() != &node) link = &(*link)->next;
    std::unique_ptr<WaitNode> owned = std::move(*link);
    *link = std::move(owned->next);
    owned->address = nullptr;
    owned->next = std::move(bucket.idle);
    bucket.idle = std::move(owned);
}
//---------------------------------------------------------------------------
/// Executes the processor's spin-wait hint
inline void pauseProcessor()
// One pause instruction
{
    __builtin_ia32_pause();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t ParkingLot::bucketIndex(const void* address)
// Keeps the top 9 bits of a multiplicative hash of the address
{
    auto a = reinterpret_cast<uint64_t>(address);
    uint64_t mixed = (__builtin_bswap64(a) * 0x9e3779b97f4a7c55ull) ^ (a * 0x9e3779b97f4a7c15ull);
    return static_cast<uint32_t>(mixed >> 55);
}
//---------------------------------------------------------------------------
void ParkingLot::park(const void* address, const ParkCondition& condition, uint64_t timeoutNanos)
// Registers in the address's node and sleeps on it while the condition is
// false. The deadline is on the steady clock: a wall clock set meanwhile
// would end the wait early or stretch it.
{
    Bucket& bucket = bucketOf(address);
    std::unique_lock lock(bucket.mutex);
    if (condition()) return;

    WaitNode& node = acquireNode(bucket, address);
    ++node.waiters;
    if (!timeoutNanos) {
        while (!condition()) node.wakeup.wait(lock);
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeoutNanos);
        while (!condition()) {
            node.wakeup.wait_until(lock, deadline);
            if (std::chrono::steady_clock::now() >= deadline) break;
        }
    }
    if (--node.waiters == 0) releaseNode(bucket, node);
}
//---------------------------------------------------------------------------
void ParkingLot::spinThenPark(const void* address, const ParkCondition& condition, uint64_t spinNanos)
// A check after every pause for spinNanos, then five checks with 1, 2, 4,
// 8 and 16 pauses after them, then a park
{
    if (spinNanos) {
        auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(spinNanos);
        do {
            if (condition()) return;
            pauseProcessor();
        } while (std::chrono::steady_clock::now() < end);
    }
    for (unsigned pauses = 1; pauses <= 16; pauses *= 2) {
        if (condition()) return;
        for (unsigned index = 0; index < pauses; ++index) pauseProcessor();
    }
    ParkCondition local = condition;
    park(address, local);
}
//---------------------------------------------------------------------------
void ParkingLot::unpark(const void* address, bool all)
// Finds the node under the bucket mutex and signals it after the release;
// nodes are never freed, so the node stays valid
{
    Bucket& bucket = bucketOf(address);
    WaitNode* node;
    {
        std::lock_guard lock(bucket.mutex);
        node = findNode(bucket, address);
    }
    if (!node) return;
    if (all)
        node->wakeup.notify_all();
    else
        node->wakeup.notify_one();
}
//---------------------------------------------------------------------------
uint32_t ParkingLot::waiterCount(const void* address)
// Reads the address's node under the bucket mutex
{
    Bucket& bucket = bucketOf(address);
    std::lock_guard lock(bucket.mutex);
    WaitNode* node = findNode(bucket, address);
    return node ? static_cast<uint32_t>(node->waiters) : 0;
}
//---------------------------------------------------------------------------
uint32_t ParkingLot::nodeCount(const void* address)
// Counts both lists under the bucket mutex
{
    Bucket& bucket = bucketOf(address);
    std::lock_guard lock(bucket.mutex);
    uint32_t count = 0;
    for (auto* list : {&bucket.waiting, &bucket.idle})
        for (WaitNode* node = list->get(); node; node = node->next.get()) ++count;
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
