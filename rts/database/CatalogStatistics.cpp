#include "infra/osdep/Clock.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/StorageFactory.hpp"
#include <algorithm>
#include <atomic>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A sample at most this many nanoseconds old is fresh
constexpr int64_t freshnessNanos = 180'000'999'999;
/// A stale sample is kept while the larger of its cardinality and the
/// storage's current one is at most this factor above the smaller one
constexpr double maxCardinalityDrift = 1.1;
/// A fresh sample is kept while the factor is at most this: a table filled
/// or emptied since the sample was taken gets a new one at once
constexpr double maxFreshCardinalityDrift = 2.0;
//---------------------------------------------------------------------------
/// The stamp of a sample, the one field of a published sample that changes;
/// read and replaced atomically
std::atomic_ref<uint64_t> stampOf(TableSample& sample) { return std::atomic_ref<uint64_t>(StorageFactory::relations().sampleStamp(sample)); }
//---------------------------------------------------------------------------
/// Is the sample still good at now? Its cardinality must not have drifted
/// from the storage's beyond the factor of its age: fresh by its stamp (a
/// stamp after now counts as fresh) the wide one, else the narrow one, in
/// which case a kept sample is restamped with now
bool keepSample(TableSample& sample, CatalogRelationLogic& logic, Relation* storage, uint64_t now)
// The drift test asks the storage for its cardinality
{
    bool fresh = static_cast<int64_t>(now - stampOf(sample).load()) <= freshnessNanos;
    uint64_t cached = std::max<uint64_t>(StorageFactory::relations().sampleCardinality(sample), 1);
    uint64_t current = logic.currentCardinality(storage, cached);
    double ratio = current ? static_cast<double>(std::max(cached, current)) / static_cast<double>(std::min(cached, current)) : static_cast<double>(cached);
    if (ratio > (fresh ? maxFreshCardinalityDrift : maxCardinalityDrift)) return false;
    if (!fresh) stampOf(sample).exchange(now);
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::shared_ptr<TableSample> CatalogTableObject::getStatistics(Database& database, uint64_t& now, bool force)
// Without the mutex the cached sample is returned while it is good. Under
// the mutex the cache is looked at again, since another thread may have
// replaced it; a process without a sample first tries the sample file;
// otherwise the storage computes a new sample, which is written to the
// sample file and published.
{
    CatalogRelationLogic& relationLogic = *logic;
    const StorageFactory::Relations& samples = StorageFactory::relations();
    Relation* storage = database.lookupStorage(relationLogic.getTableObjectIdValue());
    if (!now) now = monotonicNanos();
    std::shared_ptr<TableSample> sample = statistics.load();
    if (sample && !force && keepSample(*sample, relationLogic, storage, now)) return sample;

    std::lock_guard lock(statisticsMutex);
    sample = statistics.load();
    if (sample) {
        if (!force && keepSample(*sample, relationLogic, storage, now)) return sample;
    } else if (!force) {
        std::shared_ptr<TableSample> stored = samples.createSample(monotonicNanos());
        if (relationLogic.readSample(database, *stored) && keepSample(*stored, relationLogic, storage, now)) {
            statistics.store(stored);
            return stored;
        }
    }

    std::shared_ptr<TableSample> computed = samples.createSample(0);
    relationLogic.computeSample(storage, *computed);
    relationLogic.writeSample(database, *computed);
    uint64_t& cardinality = samples.sampleCardinality(*computed);
    cardinality = std::max<uint64_t>(cardinality, 1);
    samples.sampleStamp(*computed) = now;
    statistics.store(computed);
    return computed;
}
//---------------------------------------------------------------------------
double CatalogTableObject::storageQuery(Database& database, const Expression& request)
// Answered by the storage format
{
    return logic->expressionEstimate(database.lookupStorage(logic->getTableObjectIdValue()), request);
}
//---------------------------------------------------------------------------
std::shared_ptr<const ColumnEstimate> CatalogTableObject::storageSampleQuery(Database& database, const Expression& request)
// Answered by the storage format
{
    return logic->expressionStatistics(database.lookupStorage(logic->getTableObjectIdValue()), request);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
