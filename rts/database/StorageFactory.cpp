#include "rts/database/StorageFactory.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/SegmentDirectory.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The installed relation storage services, or null
std::atomic<const StorageFactory::Relations*> installedRelations{nullptr};
/// The installed index services, or null
std::atomic<const StorageFactory::Indexes*> installedIndexes{nullptr};
//---------------------------------------------------------------------------
/// The installed services of one part; XX000 without them
template <typename T>
const T& installed(const std::atomic<const T*>& part)
// Through the one error
{
    if (auto* services = part.load(std::memory_order_acquire)) return *services;
    StorageFactory::raiseNotInstalled();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const StorageFactory::Relations* StorageFactory::install(const Relations* services)
// Swap
{
    return installedRelations.exchange(services, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
const StorageFactory::Indexes* StorageFactory::install(const Indexes* services)
// Swap
{
    return installedIndexes.exchange(services, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
const StorageFactory::Relations& StorageFactory::relations()
// Through the lookup that raises
{
    return installed(installedRelations);
}
//---------------------------------------------------------------------------
const StorageFactory::Indexes& StorageFactory::indexes()
// Through the lookup that raises
{
    return installed(installedIndexes);
}
//---------------------------------------------------------------------------
void StorageFactory::require()
// Both parts
{
    relations();
    indexes();
}
//---------------------------------------------------------------------------
void StorageFactory::raiseNotInstalled()
// A fault of the program that opens the database
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage("rts/database/StorageFactory", "the database services are not installed"));
}
//---------------------------------------------------------------------------
std::unique_ptr<SegmentDirectory> StorageFactory::createSegmentDirectory()
// A database made without the services gets none; it raises where it is used
{
    auto* services = installedIndexes.load(std::memory_order_acquire);
    return services ? services->createSegmentDirectory() : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
