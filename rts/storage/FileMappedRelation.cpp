#include "rts/storage/FileMappedRelation.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <atomic>
#include <chrono>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char fileMappedRelationSource[] = "rts/storage/FileMappedRelation";
/// The pause of an attaching scan, for tests
TypedSetting<uint64_t> scanAttachPauseSetting("scanattachpause", "For tests: the milliseconds at most that a scan of a mapped or tiles table waits between reading the published tuple count and taking its snapshot of the data file, until a growth has moved the data file's mapping and the count was published again; 0 does not wait", 0);
//---------------------------------------------------------------------------
/// The published tuple count of a data mapping: the first word of its header
uint64_t publishedTuplesOf(const FileViewMapping& data)
// The header lies at the start of the mapping, which is page-aligned
{
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(data.getAddress())).load(std::memory_order_acquire);
}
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
uint64_t FileMappedRelation::snapshotPublishedTuples(std::shared_ptr<FileViewMapping>& snapshot, bool scan) const
// The count first. A mapping taken before it was read may have been
// replaced by a growth that moved the file's mapping, and then, on a file,
// its header (the same page of the file as the current mapping's) counts
// tuples beyond its length: a scan would see a cut statement. A mapping
// taken after the count was read holds every tuple it counts: their bytes
// were stored, and the file grown for them, before it was published
{
    auto counted = dataView.mapping();
    uint64_t tuples = publishedTuplesOf(*counted);
    if (scan) pauseAfterCount(*counted);
    snapshot = dataView.mapping();
    return tuples;
}
//---------------------------------------------------------------------------
void FileMappedRelation::pauseAfterCount(const FileViewMapping& counted) const
// First a growth that moves the mapping, then a publication after it.
// Polls: nothing else waits for these events
{
    uint64_t limit = scanAttachPauseSetting.get();
    if (!limit) [[likely]]
        return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    auto wait = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    wait([&] { return dataView.version() != counted.getVersion(); });
    uint64_t seen = publishedTuplesOf(*dataView.mapping());
    wait([&] { return publishedTuplesOf(*dataView.mapping()) != seen; });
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
