#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The settings "codemodules" and "unwindregistrations" show what generated
/// native code the process holds (debugging): the modules of native code
/// (mapped machine code, JIT-linked LLVM code, loaded shared objects) and
/// the blocks of unwind data registered with the process's unwinder, which
/// every thrown exception searches.
///
/// Counts a module of native code made (1) or freed (-1)
void noteCodeModule(int64_t delta);
/// Counts a block of unwind data registered (1) or deregistered (-1)
void noteUnwindRegistration(int64_t delta);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
