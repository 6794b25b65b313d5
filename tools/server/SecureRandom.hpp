#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Fills bytes from the operating system's cryptographically secure random
/// source (getrandom); raises 58030 when it fails
void secureRandomBytes(void* bytes, uint64_t length);
/// A 32-bit value from the secure random source
uint32_t secureRandom32();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
