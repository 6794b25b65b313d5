#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The physical memory as sysconf reports it; 0 when it does not
uint64_t physicalMemorySize();
/// The memory limit of a control group: the smallest limit set on the group
/// or the groups above it, read from cgroup v2 "memory.max" under root and
/// from cgroup v1 "memory.limit_in_bytes" under root + "/memory"; ~0 when
/// none is set. membership is the text of /proc/self/cgroup; files that are
/// missing (a group path outside a container's view) count as no limit.
uint64_t cgroupMemoryLimit(std::string_view membership, const std::string& root);
/// The memory the process may use: the physical memory or the limit of its
/// control group (/proc/self/cgroup under /sys/fs/cgroup), whichever is smaller
uint64_t usableMemorySize();
/// Hands the memory that the allocator keeps for reuse back to the system:
/// purges jemalloc's arenas when it is the allocator, else trims the heap
void returnFreedMemory();
/// Lets jemalloc (when it is the allocator) return freed memory from one
/// background thread as it decays, also while no thread allocates; true
/// when jemalloc took the setting (and started the thread)
bool enableBackgroundMemoryReturn();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
