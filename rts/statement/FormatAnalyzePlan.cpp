#include "rts/statement/FormatAnalyzePlan.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* formatAnalyzePlanSource = "rts/statement/FormatAnalyzePlan";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string formatAnalyzePlan(std::string_view /*planJson*/)
// Stand-in until the box renderer exists: refuses rather than answering an unrendered text
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(formatAnalyzePlanSource, "EXPLAIN plan drawing not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
