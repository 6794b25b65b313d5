/*
 * Checks the memory limit read from control group files and the sizes reported for the machine
 * itself. The table test builds a small directory tree for each case and passes its root with a
 * membership text to cgroupMemoryLimit, so the result does not depend on the groups the test runs
 * in. The second test asks the real system and can therefore check only bounds.
 */
#include "infra/osdep/SystemMemory.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace systemmemorytest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// No limit
constexpr uint64_t none = ~uint64_t(0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SystemMemoryTest, CgroupLimitIsTheSmallestOnTheWayUp) {
    struct Case {
        const char* name;
        /// The text of /proc/self/cgroup
        const char* membership;
        /// Files below the root with their contents
        std::vector<std::pair<std::string, std::string>> files;
        // In bytes; the constant none when no file on the way up holds a usable number.
        uint64_t limit;
    };
    // With 4096000 in a/b and 2048000 in a, the parent's 2048000 wins. For /elsewhere/x, which has
    // no directory here, the walk still reaches the root's 777777. "12ab" must not be read as 12,
    // and the malformed lines name no group, so even the root's 100 is not used.
    const Case cases[] = {
        {"v2 group", "0::/a/b\n", {{"a/b/memory.max", "1073741824\n"}}, 1073741824},
        {"v2 without a limit", "0::/a/b\n", {{"a/b/memory.max", "max\n"}, {"memory.max", "max\n"}}, none},
        {"v2 parent is smaller", "0::/a/b\n", {{"a/b/memory.max", "4096000\n"}, {"a/memory.max", "2048000\n"}}, 2048000},
        {"v2 at the root (a container's own view)", "0::/\n", {{"memory.max", "536870912\n"}}, 536870912},
        {"v2 in the hybrid layout", "0::/s\n", {{"unified/s/memory.max", "12345678\n"}}, 12345678},
        {"v2 path outside the view", "0::/elsewhere/x\n", {{"memory.max", "777777\n"}}, 777777},
        {"v1 memory controller", "5:cpu:/c\n4:memory:/m/n\n0::/\n", {{"memory/m/n/memory.limit_in_bytes", "9223372036854771712\n"}, {"memory/m/memory.limit_in_bytes", "3000000000\n"}}, 3000000000},
        {"v1 among combined controllers", "7:memory,blkio:/m\n", {{"memory/m/memory.limit_in_bytes", "600000\n"}}, 600000},
        {"v1 other controllers only", "3:cpu,cpuacct:/m\n", {{"memory/m/memory.limit_in_bytes", "600000\n"}}, none},
        {"not a number", "0::/g\n", {{"g/memory.max", "12ab\n"}}, none},
        {"no files at all", "0::/g\n4:memory:/g\n", {}, none},
        {"malformed lines", "garbage\n:\n\n", {{"memory.max", "100\n"}}, none},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case; a memory.max left at a shared root would be found by
        // later cases on their way up.
        test::TemporaryDirectory root;
        for (auto& [path, contents] : c.files) {
            // Writing needs the parent directories first. For a file directly at the root they
            // exist already, which create_directories accepts without an error.
            std::filesystem::create_directories(std::filesystem::path(root.file(path)).parent_path());
            test::writeDiskFile(root.file(path), contents);
        }
        EXPECT_EQ(cgroupMemoryLimit(c.membership, root.getPath()), c.limit);
    }
}
//---------------------------------------------------------------------------
TEST(SystemMemoryTest, UsableMemoryIsAtMostThePhysicalMemory) {
    // Measured first as the upper bound for the usable size, whose exact value depends on the
    // limits of the environment.
    uint64_t physical = physicalMemorySize();
    EXPECT_GT(physical, 0u);
    uint64_t usable = usableMemorySize();
    // Without this check a usable size of 0 would pass the comparison below.
    EXPECT_GT(usable, 0u);
    EXPECT_LE(usable, physical);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
