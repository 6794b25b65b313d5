#include "infra/osdep/MappedFileGuard.hpp"
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace mappedfileguardtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const size_t pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
//---------------------------------------------------------------------------
/// A file of pages pages filled with 'x', mapped shared and read-only
struct MappedFile {
    filesystem::path path;
    int descriptor = -1;
    size_t length;
    const char* data = nullptr;

    MappedFile(const char* name, size_t pages) : path(filesystem::temp_directory_path() / (string("mappedfileguardtest-") + to_string(getpid()) + "-" + name)), length(pages * pageBytes) {
        descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        vector<char> bytes(length, 'x');
        EXPECT_EQ(write(descriptor, bytes.data(), length), static_cast<ssize_t>(length));
        void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
        EXPECT_NE(address, MAP_FAILED);
        data = static_cast<const char*>(address);
    }
    ~MappedFile() {
        munmap(const_cast<char*>(data), length);
        close(descriptor);
        filesystem::remove(path);
    }
    /// The sum of every byte, read through the mapping
    uint64_t sum() const {
        uint64_t total = 0;
        for (size_t index = 0; index < length; ++index) total += static_cast<unsigned char>(*static_cast<const volatile char*>(data + index));
        return total;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(MappedFileGuardTest, ReadsBehindATruncationSeeZeros) {
    // The bytes of the pages that remain stay; those behind the new end read as zeros
    struct Case {
        const char* name;
        size_t keptPages;
    };
    for (auto c : {Case{"emptied", 0}, Case{"half", 4}, Case{"all but the last page", 7}}) {
        SCOPED_TRACE(c.name);
        MappedFile file(c.name, 8);
        MappedFileGuard guard;
        ASSERT_TRUE(guard.guard(file.data, file.length));
        EXPECT_EQ(file.sum(), 'x' * file.length);
        EXPECT_FALSE(guard.lostBytes());
        ASSERT_EQ(ftruncate(file.descriptor, static_cast<off_t>(c.keptPages * pageBytes)), 0);
        EXPECT_EQ(file.sum(), 'x' * c.keptPages * pageBytes);
        EXPECT_TRUE(guard.lostBytes());
        guard.release();
        EXPECT_FALSE(guard.lostBytes());
    }
}
//---------------------------------------------------------------------------
TEST(MappedFileGuardTest, ThreadsFaultingTogether) {
    // Several threads run into the lost pages of one range at once
    MappedFile file("threads", 64);
    MappedFileGuard guard;
    ASSERT_TRUE(guard.guard(file.data, file.length));
    ASSERT_EQ(ftruncate(file.descriptor, 0), 0);
    vector<thread> threads;
    vector<uint64_t> sums(8);
    for (auto& sum : sums) threads.emplace_back([&] { sum = file.sum(); });
    for (auto& t : threads) t.join();
    for (auto sum : sums) EXPECT_EQ(sum, 0u);
    EXPECT_TRUE(guard.lostBytes());
}
//---------------------------------------------------------------------------
/// How a process ends by a deadly SIGBUS: a sanitizer's own handler takes
/// the signal and exits with its error code instead
bool deadlyBusError(int status)
// Killed by the signal, or a sanitizer's failing exit
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return true;
#endif
    return testing::KilledBySignal(SIGBUS)(status);
}
//---------------------------------------------------------------------------
TEST(MappedFileGuardTest, UnguardedFaultsStillEndTheProcess) {
    // A released guard, or a range never guarded, leaves SIGBUS deadly
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MappedFile guarded("guarded", 2);
            MappedFile unguarded("unguarded", 2);
            // The names go at once: the dying child removes nothing
            filesystem::remove(guarded.path);
            filesystem::remove(unguarded.path);
            MappedFileGuard guard;
            if (!guard.guard(guarded.data, guarded.length)) _exit(1);
            if (ftruncate(unguarded.descriptor, 0)) _exit(1);
            unguarded.sum();
            _exit(0);
        },
        deadlyBusError, "");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
