#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A block of executable memory for generated code: the bytes are written
/// through writable and run through executable. No address is ever mapped
/// writable and executable at once.
struct CodeBlock {
    /// Where the code is written; only until CodeMemory::seal
    uint8_t* writable = nullptr;
    /// Where the code runs
    uint8_t* executable = nullptr;
    /// The usable bytes
    uint64_t size = 0;
    /// The arena chunk that holds the block; null for a mapping of its own
    void* chunk = nullptr;
};
//---------------------------------------------------------------------------
/// The process-wide store of generated code. Code is compiled for every
/// statement, so taking and returning its memory must not cost system calls:
/// the store keeps chunks of a memory file mapped twice, read-write and
/// read-execute, and hands out blocks of them; a returned block is reused.
/// Pages are faulted in once and stay mapped. A block larger than a chunk
/// gets two mappings of its own, released with it. Where the system refuses
/// such mappings, every block is an anonymous mapping of its own, written
/// read-write and switched to read-execute by seal. Thread-safe (a mutex
/// guards the chunks and their free lists).
namespace CodeMemory {
//---------------------------------------------------------------------------
/// A block of at least size bytes (size > 0); raises XX000 when no memory
/// can be mapped
CodeBlock allocate(uint64_t size);
/// Makes the written bytes runnable; the writable address is not used any
/// more afterwards
void seal(CodeBlock& block);
/// Returns a block; nothing may run in it any more
void release(CodeBlock& block);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
