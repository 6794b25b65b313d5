#include "rts/storage/FileMappedRelation.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char fileMappedRelationSource[] = "rts/storage/FileMappedRelation";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FileMappedRelation::FileMappedRelation()
// Constructor
{
}
//---------------------------------------------------------------------------
FileMappedRelation::~FileMappedRelation()
// The views close before the base destroys the statistics
{
    dataView.close();
    stringView.close();
}
//---------------------------------------------------------------------------
void FileMappedRelation::raiseFileError(const char* message, const std::string& path)
// The path fills {0}
{
    throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(fileMappedRelationSource, message), path));
}
//---------------------------------------------------------------------------
std::string FileMappedRelation::dataFilePath(const std::string& databasePath, uint64_t tableObjectId)
// P.<kind>_<index>.data
{
    return DatabaseFile::tableFilePath(databasePath, tableObjectId, ".data");
}
//---------------------------------------------------------------------------
std::string FileMappedRelation::stringFilePath(const std::string& databasePath, uint64_t tableObjectId)
// P.<kind>_<index>s.data
{
    return DatabaseFile::tableFilePath(databasePath, tableObjectId, "s.data");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
