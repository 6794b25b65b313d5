/*
 * Checks that memory from CodeMemory can be filled, run and given back. A test allocates a block,
 * stores a six-byte x86 function through its writable address, seals it and calls it through its
 * executable address; the number returned tells whose code ran. The kernel's view, read from
 * /proc/self/maps and with mincore, shows access rights and unmapping. The order allocate, write,
 * seal, call, release has to be kept.
 */
#include "infra/osdep/CodeMemory.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <sys/mman.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace codememorytest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Writes "mov eax, value; ret" at the block's start and seals it
void writeReturn(CodeBlock& block, uint32_t value) {
    uint8_t code[6] = {0xb8, 0, 0, 0, 0, 0xc3};
    // The operand follows the opcode byte in little-endian order: 7 gives b8 07 00 00 00 c3.
    std::memcpy(code + 1, &value, 4);
    std::memcpy(block.writable, code, sizeof(code));
    CodeMemory::seal(block);
}
//---------------------------------------------------------------------------
/// Calls the code at the block's executable start
uint32_t callBlock(const CodeBlock& block) { return reinterpret_cast<uint32_t (*)()>(block.executable)(); }
//---------------------------------------------------------------------------
/// The rights ("r-xs", ...) of the mapping holding an address; empty when unmapped
std::string rightsAt(const void* address) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return "?";
    char line[512];
    std::string rights;
    auto target = reinterpret_cast<uintptr_t>(address);
    while (std::fgets(line, sizeof(line), maps)) {
        unsigned long from, to;
        char perms[5];
        // The end of a mapping is exclusive: of 1000-3000, address 2fff is inside and 3000 is not.
        if (std::sscanf(line, "%lx-%lx %4s", &from, &to, perms) == 3 && from <= target && target < to) rights = perms;
    }
    std::fclose(maps);
    return rights;
}
//---------------------------------------------------------------------------
/// Whether the page of an address is mapped
bool isMapped(const void* address) {
    // mincore refuses an address inside a page, so the low twelve bits are cleared: 0x12345
    // becomes 0x12000.
    auto page = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(4095);
    unsigned char state;
    // mincore reports an unmapped page with ENOMEM; any other failure still counts as mapped.
    return mincore(reinterpret_cast<void*>(page), 1, &state) == 0 || errno != ENOMEM;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CodeMemoryTest, WrittenCodeRunsAndNoAddressIsWritableAndExecutable) {
    // Small blocks share chunks, a large one has mappings of its own
    for (uint64_t size : {uint64_t(6), uint64_t(5000), uint64_t(3) << 20}) {
        SCOPED_TRACE(size);
        CodeBlock block = CodeMemory::allocate(size);
        ASSERT_NE(block.executable, nullptr);
        EXPECT_GE(block.size, size);
        // The function takes six bytes, which is why six is the smallest size tried. The size
        // doubles as the returned number, so running another block's code shows up.
        writeReturn(block, static_cast<uint32_t>(size));
        EXPECT_EQ(callBlock(block), size);
        std::string runs = rightsAt(block.executable);
        // The fourth letter, private or shared, is left out, as it depends on how the memory was
        // mapped.
        EXPECT_EQ(runs.substr(0, 3), "r-x");
        if (block.writable != block.executable) {
            EXPECT_EQ(rightsAt(block.writable).substr(0, 3), "rw-");
        }
        CodeMemory::release(block);
        EXPECT_EQ(block.executable, nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(CodeMemoryTest, ReturnedBlocksAreReusedAndMerge) {
    // Three neighbours; the first two, once returned, make room for a block
    // of their joint size where the first one was
    CodeBlock first = CodeMemory::allocate(256), second = CodeMemory::allocate(512), third = CodeMemory::allocate(64);
    ASSERT_NE(first.chunk, nullptr) << "no shared chunk on this system";
    uint8_t* start = first.executable;
    for (CodeBlock* block : {&first, &second, &third}) writeReturn(*block, 7);
    // The second block goes back before the first, so the merge has to happen when the first one
    // finds a free neighbour: 256 + 512 = 768.
    CodeMemory::release(second);
    CodeMemory::release(first);
    CodeBlock joined = CodeMemory::allocate(768);
    EXPECT_EQ(joined.executable, start);
    writeReturn(joined, 11);
    EXPECT_EQ(callBlock(joined), 11u);
    EXPECT_EQ(callBlock(third), 7u);
    CodeMemory::release(joined);
    CodeMemory::release(third);
}
//---------------------------------------------------------------------------
TEST(CodeMemoryTest, LargeBlockIsUnmappedWhenReturned) {
    CodeBlock block = CodeMemory::allocate(uint64_t(4) << 20);
    writeReturn(block, 3);
    // release() clears the handle, so the address is kept for the check after it.
    uint8_t* code = block.executable;
    EXPECT_TRUE(isMapped(code));
    CodeMemory::release(block);
    EXPECT_FALSE(isMapped(code));
}
//---------------------------------------------------------------------------
TEST(CodeMemoryTest, ThreadsTakeRunAndReturnBlocksAtOnce) {
    // Every thread's code returns its own number: blocks never overlap
    constexpr uint32_t threadCount = 8, rounds = 500;
    std::vector<std::thread> threads;
    // A thread writes just its own slot, and the slots are read after the joins, so no lock is
    // needed.
    std::vector<uint32_t> faults(threadCount, 0);
    for (uint32_t thread = 0; thread < threadCount; ++thread)
        threads.emplace_back([thread, &faults] {
            std::vector<CodeBlock> held;
            for (uint32_t round = 0; round < rounds; ++round) {
                CodeBlock block = CodeMemory::allocate(64 + 64 * (round % 7));
                // The ranges of 500 numbers per thread do not overlap: thread 2 in round 3 uses
                // 1003.
                uint32_t value = thread * rounds + round;
                writeReturn(block, value);
                held.push_back(block);
                // held is emptied after four blocks, so its first block stems from round + 1 -
                // held.size(). In round 6 it holds the blocks of rounds 4, 5 and 6, and the one at
                // index 2 must return thread * 500 + 6. Older blocks run again after a new one is
                // written, which exposes an overlap.
                for (CodeBlock& other : held)
                    if (callBlock(other) != thread * rounds + (&other - held.data()) + (round + 1 - held.size())) ++faults[thread];
                if (held.size() == 4) {
                    for (CodeBlock& other : held) CodeMemory::release(other);
                    held.clear();
                }
            }
            for (CodeBlock& other : held) CodeMemory::release(other);
        });
    for (auto& thread : threads) thread.join();
    for (uint32_t thread = 0; thread < threadCount; ++thread) EXPECT_EQ(faults[thread], 0u) << "thread " << thread;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
