#include "FileTestSupport.hpp"
#include "infra/osdep/File.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/osdep/SimpleFile.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <thread>
#include <sched.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fileviewtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const uint64_t pageBytes = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
//---------------------------------------------------------------------------
/// Takes the address space behind a mapping so that it cannot grow in place;
/// releases it at destruction
class AddressSpaceBlock {
    void* address = nullptr;

    public:
    explicit AddressSpaceBlock(const FileViewMapping& mapping) {
        void* behind = mapping.getAddress() + mapping.getLength();
        void* result = mmap(behind, pageBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        // EEXIST: the space is taken already
        if (result != MAP_FAILED) address = result;
    }
    ~AddressSpaceBlock() {
        if (address) munmap(address, pageBytes);
    }
};
//---------------------------------------------------------------------------
/// Prepares a slot for the next mapping of a given size with a free space of
/// the same size behind it. Mappings are placed top down into the highest gap
/// that fits: placeholders fill the gaps until one lands directly below the
/// one before; freeing it leaves the highest fitting gap, with that one
/// behind it.
class RoomToGrow {
    uint64_t bytes;
    vector<char*> placeholders;
    char* free = nullptr;

    public:
    explicit RoomToGrow(uint64_t bytes) : bytes(bytes) {
        for (unsigned attempt = 0; attempt < 256 && !free; ++attempt) {
            auto* placeholder = static_cast<char*>(mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
            if (placeholder == MAP_FAILED) break;
            if (!placeholders.empty() && placeholder + bytes == placeholders.back()) {
                munmap(placeholder, bytes);
                free = placeholder;
            } else {
                placeholders.push_back(placeholder);
            }
        }
    }
    ~RoomToGrow() {
        for (auto* placeholder : placeholders) munmap(placeholder, bytes);
    }
    /// Where the next mapping of bytes should land
    char* slot() const { return free; }
    /// Frees the space behind the slot
    void freeBehind() {
        munmap(placeholders.back(), bytes);
        placeholders.pop_back();
    }
};
//---------------------------------------------------------------------------
/// The bytes of a mapping
string bytesOf(const FileViewMapping& mapping) {
    return mapping.getAddress() ? string(mapping.getAddress(), mapping.getLength()) : string();
}
//---------------------------------------------------------------------------
/// The bytes the file system allocated for a file
uint64_t allocatedBytes(const string& path) {
    struct stat status{};
    return stat(path.c_str(), &status) ? 0 : uint64_t(status.st_blocks) * 512;
}
//---------------------------------------------------------------------------
/// Writes every page of a mapping
void touchPages(const FileViewMapping& mapping) {
    for (uint64_t offset = 0; offset < mapping.getLength(); offset += pageBytes) mapping.getAddress()[offset] = 1;
}
//---------------------------------------------------------------------------
/// A disk directory and the in-memory database's directory
class FileViewTest : public ::testing::Test {
    protected:
    TemporaryDirectory disk;
    unique_ptr<InMemoryDirectory> memory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);

    /// The kinds of views: on disk, anonymous and in memory
    struct Kind {
        const char* label;
        /// Creates the view with length bytes
        function<bool(FileView&, uint64_t)> create;
        /// The file on disk; empty for the other kinds
        string path;
    };
    vector<Kind> kinds() {
        auto file = disk.file("view");
        return {
            {"disk", [file](FileView& view, uint64_t length) { return view.create(file, length); }, file},
            {"anonymous", [](FileView& view, uint64_t length) { return view.createAnonymous(length); }, ""},
            {"in memory", [](FileView& view, uint64_t length) { return view.create("talvoinmem/view", length); }, ""},
        };
    }
};
//---------------------------------------------------------------------------
TEST_F(FileViewTest, EmptyFileMapsOnGrowth) {
    auto path = disk.file("empty");
    writeDiskFile(path, "");
    FileView view;
    EXPECT_EQ(view.mapping(), nullptr);
    ASSERT_TRUE(view.open(path, true));
    auto empty = view.mapping();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getAddress(), nullptr);
    EXPECT_EQ(empty->getLength(), 0u);
    EXPECT_EQ(view.version(), 0u);

    ASSERT_TRUE(view.grow(100));
    auto grown = view.mapping();
    ASSERT_NE(grown->getAddress(), nullptr);
    EXPECT_EQ(grown->getLength(), 100u);
    EXPECT_EQ(view.version(), 1u);
    EXPECT_EQ(grown->getVersion(), 1u);
    EXPECT_EQ(diskFileLength(path), 100);
    memcpy(grown->getAddress(), "shared", 6);
    view.close();
    EXPECT_EQ(view.mapping(), nullptr);
    EXPECT_EQ(readDiskFile(path).substr(0, 7), string("shared\0", 7));
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, GrowthNotLargerChangesNothing) {
    for (auto& kind : kinds()) {
        SCOPED_TRACE(kind.label);
        FileView view;
        ASSERT_TRUE(kind.create(view, pageBytes));
        auto before = view.mapping();
        EXPECT_FALSE(view.grow(pageBytes));
        EXPECT_FALSE(view.grow(1));
        EXPECT_EQ(view.mapping(), before);
        EXPECT_EQ(before->getLength(), pageBytes);
        EXPECT_EQ(view.version(), 0u);
        if (!kind.path.empty()) {
            EXPECT_EQ(diskFileLength(kind.path), static_cast<int64_t>(pageBytes));
        }
    }
    FileView closed;
    EXPECT_FALSE(closed.grow(100));
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, SnapshotOutlivesMovingGrowth) {
    for (auto& kind : kinds()) {
        SCOPED_TRACE(kind.label);
        FileView view;
        ASSERT_TRUE(kind.create(view, 2 * pageBytes));
        auto snapshot = view.mapping();
        string pattern(2 * pageBytes, '\0');
        for (uint64_t index = 0; index < pattern.size(); ++index) pattern[index] = static_cast<char>('a' + index % 26);
        memcpy(snapshot->getAddress(), pattern.data(), pattern.size());
        {
            AddressSpaceBlock block(*snapshot);
            ASSERT_TRUE(view.grow(5 * pageBytes));
        }
        auto grown = view.mapping();
        EXPECT_NE(grown, snapshot);
        EXPECT_EQ(view.version(), 1u);
        EXPECT_EQ(grown->getVersion(), 1u);
        EXPECT_EQ(snapshot->getVersion(), 0u);
        // The old snapshot is still mapped and unchanged
        EXPECT_EQ(bytesOf(*snapshot), pattern);
        EXPECT_EQ(bytesOf(*grown), pattern + string(3 * pageBytes, '\0'));
        if (!kind.path.empty()) {
            // Both mappings show the same file
            grown->getAddress()[0] = 'Z';
            EXPECT_EQ(snapshot->getAddress()[0], 'Z');
            EXPECT_EQ(diskFileLength(kind.path), static_cast<int64_t>(5 * pageBytes));
        }
        view.close();
        EXPECT_EQ(bytesOf(*snapshot).substr(1), pattern.substr(1));
    }
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, InPlaceGrowthExtendsSnapshots) {
    constexpr uint64_t viewBytes = 4 << 20;
    // The kernel may place a view elsewhere than the prepared slot: that kind
    // is skipped, the other kinds are still checked
    string skipped;
    for (auto& kind : kinds()) {
        SCOPED_TRACE(kind.label);
        RoomToGrow room(viewBytes);
        FileView view;
        ASSERT_TRUE(kind.create(view, viewBytes));
        auto snapshot = view.mapping();
        if (snapshot->getAddress() != room.slot()) {
            skipped += (skipped.empty() ? "" : ", ") + string(kind.label);
            continue;
        }
        room.freeBehind();
        snapshot->getAddress()[0] = 'x';
        ASSERT_TRUE(view.grow(2 * viewBytes));
        EXPECT_EQ(view.mapping(), snapshot);
        EXPECT_EQ(view.version(), 0u);
        EXPECT_EQ(snapshot->getLength(), 2 * viewBytes);
        EXPECT_EQ(snapshot->getAddress()[0], 'x');
        EXPECT_EQ(snapshot->getAddress()[2 * viewBytes - 1], '\0');
    }
    if (!skipped.empty()) GTEST_SKIP() << "not mapped into the prepared slot: " << skipped;
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, InMemoryFile) {
    FileView view;
    ASSERT_TRUE(view.create("talvoinmem/view", 10));
    auto* entry = InMemoryFileRegistry::lookup("talvoinmem/view", false);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isPresent());
    EXPECT_EQ(view.mapping()->getLength(), 10u);
    memcpy(view.mapping()->getAddress(), "0123456789", 10);
    // The contents are written at close
    EXPECT_EQ(entry->contents, "");
    ASSERT_TRUE(view.grow(3 * pageBytes));
    view.close();
    string expected = "0123456789" + string(3 * pageBytes - 10, '\0');
    {
        InputFile in("talvoinmem/view");
        string read(expected.size(), '?');
        in.read(read.data(), read.size());
        EXPECT_TRUE(in.good());
        EXPECT_EQ(read, expected);
        EXPECT_EQ(in.get(), -1);
    }

    // Opening copies the contents; a view that creates writes them back at close, cut to its length
    ASSERT_TRUE(view.open("talvoinmem/view", false));
    EXPECT_EQ(bytesOf(*view.mapping()), expected);
    view.close();
    ASSERT_TRUE(view.create("talvoinmem/view", 4));
    view.close();
    EXPECT_EQ(entry->contents, string(4, '\0'));
    entry->contents.clear();
    ASSERT_TRUE(view.open("talvoinmem/view", true));
    EXPECT_EQ(view.mapping()->getAddress(), nullptr);
    view.close();

    // A removed entry does not open
    entry->state = InMemoryFile::State::Removed;
    EXPECT_FALSE(view.open("talvoinmem/view", true));
    EXPECT_FALSE(view.open("talvoinmem/view", false));
    EXPECT_EQ(view.mapping(), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, InMemoryReadOnlyViewKeepsLaterWrites) {
    // A reader of the in-memory log copies the file while the log's writer
    // appends to it: closing the read-only copy must not put its stale bytes
    // back over what was written meanwhile
    SimpleFile writer;
    ASSERT_TRUE(writer.create("talvoinmem/appended", 0));
    ASSERT_TRUE(writer.write("first", 0, 5));
    FileView reader;
    ASSERT_TRUE(reader.open("talvoinmem/appended", false));
    ASSERT_TRUE(writer.write(" second", 5, 7));
    EXPECT_EQ(bytesOf(*reader.mapping()), "first");
    reader.close();
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/appended", false)->contents, "first second");
    // A writable view still writes its bytes back
    FileView editor;
    ASSERT_TRUE(editor.open("talvoinmem/appended", true));
    memcpy(editor.mapping()->getAddress(), "FIRST", 5);
    editor.close();
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/appended", false)->contents, "FIRST second");
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, DiskFiles) {
    auto path = disk.file("file");
    writeDiskFile(path, "existing bytes");
    FileView view;
    ASSERT_TRUE(view.open(path, false));
    EXPECT_EQ(bytesOf(*view.mapping()), "existing bytes");
    // A read-only view cannot grow its file
    testing::internal::CaptureStderr();
    EXPECT_FALSE(view.grow(100));
    EXPECT_FALSE(view.open(disk.file("missing"), true));
    auto printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("ftruncate: "), string::npos) << printed;
    EXPECT_NE(printed.find("open: No such file or directory"), string::npos) << printed;
    EXPECT_EQ(view.mapping(), nullptr);

    // Creating replaces the file
    ASSERT_TRUE(view.create(path, 3));
    EXPECT_EQ(bytesOf(*view.mapping()), string(3, '\0'));
    memcpy(view.mapping()->getAddress(), "new", 3);
    view.close();
    EXPECT_EQ(readDiskFile(path), "new");
    ASSERT_TRUE(view.create(path, 0));
    EXPECT_EQ(view.mapping()->getAddress(), nullptr);
    EXPECT_EQ(diskFileLength(path), 0);
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, ReadersDuringGrowth) {
    // One thread grows and fills the view; readers take snapshots and check
    // every byte that was filled before their snapshot
    FileView view;
    ASSERT_TRUE(view.createAnonymous(pageBytes));
    auto fill = [](char* address, uint64_t from, uint64_t to) {
        for (uint64_t index = from; index < to; ++index) address[index] = static_cast<char>(index % 251);
    };
    fill(view.mapping()->getAddress(), 0, pageBytes);
    /// The filled length; stored after the bytes are written
    atomic<uint64_t> filled{pageBytes};
    /// Set when the grower is done
    atomic<bool> done{false};
    atomic<uint64_t> failures{0};
    vector<thread> readers;
    for (unsigned index = 0; index < 3; ++index) {
        readers.emplace_back([&] {
            while (!done.load(memory_order_acquire)) {
                uint64_t length = filled.load(memory_order_acquire);
                auto snapshot = view.mapping();
                if (snapshot->getLength() < length) failures.fetch_add(1);
                for (uint64_t at = 0; at < length; at += 997)
                    if (snapshot->getAddress()[at] != static_cast<char>(at % 251)) failures.fetch_add(1);
            }
        });
    }
    for (unsigned round = 2; round <= 120; ++round) {
        auto current = view.mapping();
        uint64_t oldLength = current->getLength();
        {
            // Every other growth has to move
            unique_ptr<AddressSpaceBlock> block;
            if (round % 2) block = make_unique<AddressSpaceBlock>(*current);
            ASSERT_TRUE(view.grow(round * pageBytes));
        }
        fill(view.mapping()->getAddress(), oldLength, round * pageBytes);
        filled.store(round * pageBytes, memory_order_release);
    }
    done.store(true, memory_order_release);
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_GE(view.version(), 59u);
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, HugeFoliosHoldForLaterMappings) {
    if (!transparentHugePagesExist()) GTEST_SKIP() << "no transparent huge pages";
    constexpr uint64_t bytes = 4 << 20;
    enum class Step { None, Grow, Reopen };
    struct Case {
        const char* label;
        bool taken;
        Step after;
        bool advised;
    };
    const Case cases[] = {
        {"not taken", false, Step::None, false},
        {"not taken, grown", false, Step::Grow, false},
        {"taken", true, Step::None, true},
        {"taken, grown", true, Step::Grow, true},
        {"taken, opened again", true, Step::Reopen, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto path = disk.file("huge");
        FileView view;
        ASSERT_TRUE(view.create(path, bytes));
        if (c.taken) view.takeHugeFolios();
        // Behind a block the growth moves the mapping; without one it may
        // stay in place: both must keep the advice
        for (bool blocked : {true, false}) {
            auto current = view.mapping();
            optional<AddressSpaceBlock> block;
            if (blocked) block.emplace(*current);
            if (c.after == Step::Grow) ASSERT_TRUE(view.grow(current->getLength() + bytes));
            if (c.after == Step::Reopen) ASSERT_TRUE(view.open(path, false));
            EXPECT_EQ(advisedHugePages(view.mapping()->getAddress()), c.advised) << (blocked ? "moved" : "in place");
        }
    }
    // Anonymous regions have no page cache to advise
    FileView anonymous;
    ASSERT_TRUE(anonymous.createAnonymous(bytes));
    anonymous.takeHugeFolios();
    EXPECT_FALSE(advisedHugePages(anonymous.mapping()->getAddress()));
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, AnonymousAreasAreReservedWithoutCommittingMemory) {
    // Far more than memory and swap: the kernel's overcommit heuristic
    // refuses such an area unless it is mapped without reservation. Strict
    // overcommit and an address-space limit refuse it anyway.
    ifstream policy("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    policy >> mode;
    rlimit addressSpace{};
    getrlimit(RLIMIT_AS, &addressSpace);
    if (mode == 2 || addressSpace.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "strict overcommit or an address-space limit";
    // Four times memory and swap, as a power of two: far past what the
    // heuristic admits, yet within the thread sanitizer's application
    // ranges (16 TiB does not fit them)
    struct sysinfo machine{};
    ASSERT_EQ(sysinfo(&machine), 0);
    const uint64_t length = bit_ceil(4 * (uint64_t(machine.totalram) + machine.totalswap) * machine.mem_unit);
    FileView view;
    ASSERT_TRUE(view.createAnonymous(pageBytes));
    ASSERT_TRUE(view.grow(length));
    auto mapping = view.mapping();
    // Touching a page far out commits just that page
    mapping->getAddress()[length - 1] = 7;
    EXPECT_EQ(mapping->getAddress()[length - 1], 7);
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, DiskFilesHaveTheirBlocksAllocated) {
    // Stores through the mapping then find their blocks: a hole would fault
    // on a full file system
    auto probePath = disk.file("probe");
    auto probe = ::open(probePath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(probe, 0);
    bool reserving = !fallocate(probe, 0, 0, 1) || errno != EOPNOTSUPP;
    close(probe);
    if (!reserving) GTEST_SKIP() << "the file system does not allocate in advance";
    auto path = disk.file("allocated");
    FileView view;
    ASSERT_TRUE(view.create(path, 256 * 1024));
    EXPECT_GE(allocatedBytes(path), 256u * 1024);
    ASSERT_TRUE(view.grow(1024 * 1024));
    EXPECT_GE(allocatedBytes(path), 1024u * 1024);
    touchPages(*view.mapping());
}
//---------------------------------------------------------------------------
TEST_F(FileViewTest, FullFileSystemRefusesCreationAndGrowth) {
    // A child mounts a small file system of its own; a view larger than it
    // is refused instead of ending the process by SIGBUS at a store
    auto mountPoint = disk.file("small");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (!child) {
        if (unshare(CLONE_NEWNS) || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) || mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k")) _exit(77);
        const uint64_t large = 1024 * 1024, small = 64 * 1024;
        FileView view;
        if (view.create(mountPoint + "/large", large)) {
            touchPages(*view.mapping());
            _exit(1);
        }
        if (view.failureState() != sqlstate::DiskFull) _exit(5);
        if (!view.create(mountPoint + "/small", small)) _exit(2);
        touchPages(*view.mapping());
        if (view.grow(large)) {
            touchPages(*view.mapping());
            _exit(3);
        }
        if (view.failureState() != sqlstate::DiskFull) _exit(5);
        // The refused growth leaves the file and its view as they were
        if (view.mapping()->getLength() != small || uint64_t(diskFileLength(mountPoint + "/small")) != small) _exit(4);
        touchPages(*view.mapping());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace";
    EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
