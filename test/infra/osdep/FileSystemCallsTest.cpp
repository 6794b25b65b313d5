/*
 * Tests the path splitting and the helpers that repeat pread, pwrite and pwritev until a whole
 * transfer is done. To provoke the repeats, ChoppyCalls is installed as the file calls and
 * shortens and interrupts transfers; the helpers reach it through FileSystemCalls, while the test
 * opens and closes its file directly. The layer lives on the stack, so the former calls are put
 * back before it goes. Failing transfers are tested with descriptor -1 and the captured error
 * output.
 */
#include "FileTestSupport.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace filesystemcallstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(FileSystemCalls, PathParts) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    };
    // Without a slash the directory is ".", a sole leading slash stays as "/", and a trailing
    // slash leaves the name empty.
    Case cases[] = {
        {"db", ".", "db"},
        {"/db", "/", "db"},
        {"/var/lib/talvo/db", "/var/lib/talvo", "db"},
        {"data/db.plog", "data", "db.plog"},
        {"data/", "data", ""},
        {"", ".", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(directoryOf(c.path), c.directory);
        EXPECT_EQ(fileNameOf(c.path), c.name);
    }
}
//---------------------------------------------------------------------------
/// Real calls that write and read at most a few bytes per call and are
/// interrupted every other time
class ChoppyCalls : public FileSystemCalls {
    public:
    uint64_t chunk;
    unsigned calls = 0;

    explicit ChoppyCalls(uint64_t chunk) : chunk(chunk) {}

    bool interrupt() {
        // Odd calls go through and even ones fail, so a retry right after EINTR succeeds.
        if (++calls % 2) return false;
        errno = EINTR;
        return true;
    }
    int64_t pwritev(int descriptor, const iovec* buffers, int count, uint64_t offset) override {
        if (interrupt()) return -1;
        // Write only a prefix that may end inside a buffer
        iovec first = buffers[0];
        // Just the first buffer is offered, so a helper must step through the array itself: with
        // chunk 3, "abcde" leaves as "abc" and "de".
        first.iov_len = min<uint64_t>(first.iov_len, chunk);
        return ::pwritev(descriptor, &first, 1, static_cast<off_t>(offset));
    }
    int64_t pread(int descriptor, void* buffer, uint64_t size, uint64_t offset) override {
        if (interrupt()) return -1;
        return ::pread(descriptor, buffer, min(size, chunk), static_cast<off_t>(offset));
    }
    int64_t pwrite(int descriptor, const void* data, uint64_t size, uint64_t offset) override {
        if (interrupt()) return -1;
        return ::pwrite(descriptor, data, min(size, chunk), static_cast<off_t>(offset));
    }
};
//---------------------------------------------------------------------------
TEST(FileSystemCalls, FullReadsAndWritesOverShortCalls) {
    TemporaryDirectory directory;
    int descriptor = ::open(directory.file("f").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    // 64 is longer than the buffers below and never splits one; 1 and 3 do.
    for (uint64_t chunk : {1, 3, 64}) {
        SCOPED_TRACE(chunk);
        ChoppyCalls calls(chunk);
        auto* previous = FileSystemCalls::install(&calls);

        string a = "abcde", b, c = "fghijklmnop";
        // The empty buffer checks that the helper gets past it: a ChoppyCalls write starting there
        // would transfer 0 bytes.
        iovec buffers[] = {{a.data(), a.size()}, {b.data(), 0}, {c.data(), c.size()}};
        uint64_t offset = 2;
        EXPECT_TRUE(pwritevFully(descriptor, buffers, 3, offset));
        // Advanced by 5 + 0 + 11 from 2; the first two bytes are left for the next write.
        EXPECT_EQ(offset, 18u);
        EXPECT_TRUE(pwriteFully(descriptor, "XY", 2, 0));

        char buffer[18];
        EXPECT_TRUE(preadFully(descriptor, buffer, 18, 0));
        EXPECT_EQ(string(buffer, 18), "XYabcdefghijklmnop");
        // The end of the file comes before the bytes asked for
        EXPECT_EQ(preadUpTo(descriptor, buffer, 10, 12), 6);
        // Of 18 bytes, offset 12 leaves 6 of the 10 asked for: preadUpTo reports that count,
        // preadFully takes it as a failure.
        EXPECT_FALSE(preadFully(descriptor, buffer, 10, 12));
        FileSystemCalls::install(previous);
    }
    ::close(descriptor);
}
//---------------------------------------------------------------------------
TEST(FileSystemCalls, ErrorsArePrinted) {
    testing::internal::CaptureStderr();
    char buffer[4];
    EXPECT_EQ(preadUpTo(-1, buffer, 4, 0), -1);
    EXPECT_FALSE(pwriteFully(-1, "x", 1, 0));
    iovec one = {buffer, 4};
    uint64_t offset = 0;
    EXPECT_FALSE(pwritevFully(-1, &one, 1, offset));
    auto printed = testing::internal::GetCapturedStderr();
    // Descriptor -1 makes the calls fail with EBADF, whose text follows the name of the failing
    // call.
    EXPECT_NE(printed.find("pread: Bad file descriptor"), string::npos) << printed;
    EXPECT_NE(printed.find("pwrite: Bad file descriptor"), string::npos) << printed;
    EXPECT_NE(printed.find("pwritev: Bad file descriptor"), string::npos) << printed;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
