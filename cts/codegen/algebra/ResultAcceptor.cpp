/*
 * Gives the fallback answers of a result acceptor, each a neutral value that requests nothing and
 * depends on no member state.
 */
#include "cts/codegen/algebra/ResultAcceptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ResultAcceptor::~ResultAcceptor()
// Nothing owned
{
}
//---------------------------------------------------------------------------
std::optional<uint64_t> ResultAcceptor::planSeed()
// The code generator's seed stays
{
    // An empty optional, unlike a seed of 0, which would count as a value.
    return std::nullopt;
}
//---------------------------------------------------------------------------
int32_t ResultAcceptor::compilationModeOverride()
// The setting decides
{
    // Zero is therefore taken as "no override" and cannot also name a mode.
    return 0;
}
//---------------------------------------------------------------------------
InputStream* ResultAcceptor::stdinStream()
// None by default
{
    // Callers must test for null before reading.
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
