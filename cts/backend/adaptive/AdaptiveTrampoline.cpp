#include "cts/backend/adaptive/AdaptiveTrampoline.hpp"
#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include <cstddef>
//---------------------------------------------------------------------------
// The trampoline reads these offsets as literals
#define TALVO_ADAPTIVE_CONTEXT_OFFSET 8
#define TALVO_ADAPTIVE_TIER2_ENTRY_OFFSET 32
#define TALVO_ADAPTIVE_CURRENT_TIER_OFFSET 48
#define TALVO_ADAPTIVE_TEXT(x) #x
#define TALVO_ADAPTIVE_STRING(x) TALVO_ADAPTIVE_TEXT(x)
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static_assert(offsetof(FunctionHandle, entry) == 0);
static_assert(offsetof(FunctionHandle, context) == TALVO_ADAPTIVE_CONTEXT_OFFSET);
static_assert(sizeof(FunctionHandle) == 16, "the tier index is scaled by 16");
static_assert(offsetof(AdaptiveFunctionRecord, tiers) == 0);
static_assert(offsetof(AdaptiveFunctionRecord, tiers) + AdaptiveFunctionRecord::OptimizedTier * sizeof(FunctionHandle) + offsetof(FunctionHandle, entry) == TALVO_ADAPTIVE_TIER2_ENTRY_OFFSET);
static_assert(offsetof(AdaptiveFunctionRecord, currentTier) == TALVO_ADAPTIVE_CURRENT_TIER_OFFSET);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
// Called with the caller's handle in rdi and the signature's arguments in
// the other argument registers and on the stack. It touches only rax, r10
// and r11, which carry no argument of any signature, and leaves the stack
// as it found it; so one body serves all twelve signatures. At tier 2 it
// first exchanges the caller's handle entry with the optimised entry, so
// that the caller's later calls go straight there; tiers only grow, so the
// tier read again after the exchange is 2 as well. It then tail-jumps to
// the current tier's entry with rdi replaced by that tier's handle.
// Being a tail jump it never appears in a stack being unwound.
asm(R"(
    .pushsection .text
    .p2align 4
    .globl talvoAdaptiveTrampoline
    .hidden talvoAdaptiveTrampoline
    .type talvoAdaptiveTrampoline, @function
talvoAdaptiveTrampoline:
    .cfi_startproc
    movq )" TALVO_ADAPTIVE_STRING(TALVO_ADAPTIVE_CONTEXT_OFFSET) R"((%rdi), %r10
    movzbl )" TALVO_ADAPTIVE_STRING(TALVO_ADAPTIVE_CURRENT_TIER_OFFSET) R"((%r10), %eax
    cmpl $2, %eax
    jne 1f
    movq )" TALVO_ADAPTIVE_STRING(TALVO_ADAPTIVE_TIER2_ENTRY_OFFSET) R"((%r10), %r11
    xchgq %r11, (%rdi)
    movzbl )" TALVO_ADAPTIVE_STRING(TALVO_ADAPTIVE_CURRENT_TIER_OFFSET) R"((%r10), %eax
1:
    shll $4, %eax
    leaq (%r10,%rax), %rdi
    jmpq *(%rdi)
    .cfi_endproc
    .size talvoAdaptiveTrampoline, .-talvoAdaptiveTrampoline
    .popsection
)");
//---------------------------------------------------------------------------
#undef TALVO_ADAPTIVE_CONTEXT_OFFSET
#undef TALVO_ADAPTIVE_TIER2_ENTRY_OFFSET
#undef TALVO_ADAPTIVE_CURRENT_TIER_OFFSET
#undef TALVO_ADAPTIVE_TEXT
#undef TALVO_ADAPTIVE_STRING
//---------------------------------------------------------------------------
