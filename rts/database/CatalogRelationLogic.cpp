#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "infra/util/Setting.hpp"
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The logic objects of tables, continuous views and indexes held
CounterSetting storageLogics("storagelogics", "The logic objects of tables, continuous views and indexes held (debugging)", false);
//---------------------------------------------------------------------------
/// Holds a shared mutex shared for a scope
class CallbackSharedHold {
    /// The mutex
    SharedMutex& mutex;

    public:
    /// Constructor; takes the shared hold
    explicit CallbackSharedHold(SharedMutex& mutex) : mutex(mutex) { mutex.lockShared(); }
    /// Destructor; releases it
    ~CallbackSharedHold() { mutex.unlockShared(); }
    CallbackSharedHold(const CallbackSharedHold&) = delete;
    CallbackSharedHold& operator=(const CallbackSharedHold&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CatalogRelationLogic::CatalogRelationLogic(StorageKind storageKind, uint64_t tableObjectId)
    : tableObjectId(tableObjectId), storageKind(storageKind)
// Counted
{
    noteStorageLogic(1);
}
//---------------------------------------------------------------------------
CatalogRelationLogic::~CatalogRelationLogic()
// The callbacks one by one, so that a long list does not recurse deeply
{
    std::lock_guard lock(callbackLock);
    while (insertCallbacks) insertCallbacks = std::move(insertCallbacks->next);
    noteStorageLogic(-1);
}
//---------------------------------------------------------------------------
void noteStorageLogic(int64_t delta)
// Relaxed
{
    storageLogics.add(delta);
}
//---------------------------------------------------------------------------
void CatalogRelationLogic::indexAdded(Relation* /*relation*/)
// Most formats never renumber tuples
{
}
//---------------------------------------------------------------------------
TableObjectId CatalogRelationLogic::getTableObjectId() const
// From the packed bits
{
    return TableObjectId::fromValue(tableObjectId);
}
//---------------------------------------------------------------------------
void CatalogRelationLogic::addInsertCallback(uint32_t viewIndex, std::function<void(const void*)> callback)
// At the head, under the exclusive lock
{
    auto entry = std::make_unique<InsertCallback>();
    entry->callback = std::move(callback);
    entry->viewIndex = viewIndex;
    std::lock_guard lock(callbackLock);
    entry->next = std::move(insertCallbacks);
    insertCallbacks = std::move(entry);
}
//---------------------------------------------------------------------------
void CatalogRelationLogic::removeInsertCallbacks(uint32_t viewIndex)
// Unlinks the view's entries under the exclusive lock; the others keep their order
{
    std::unique_ptr<InsertCallback> removed;
    std::lock_guard lock(callbackLock);
    std::unique_ptr<InsertCallback>* link = &insertCallbacks;
    while (*link) {
        if ((*link)->viewIndex != viewIndex) {
            link = &(*link)->next;
            continue;
        }
        std::unique_ptr<InsertCallback> entry = std::move(*link);
        *link = std::move(entry->next);
        entry->next = std::move(removed);
        removed = std::move(entry);
    }
    while (removed) removed = std::move(removed->next);
}
//---------------------------------------------------------------------------
void CatalogRelationLogic::handleInsertCallbacks(const void* tuple, const std::function<bool(uint32_t viewIndex)>& visible) const
// Newest first under the shared lock
{
    CallbackSharedHold hold(callbackLock);
    for (InsertCallback* entry = insertCallbacks.get(); entry; entry = entry->next.get())
        if (visible(entry->viewIndex)) entry->callback(tuple);
}
//---------------------------------------------------------------------------
std::vector<uint32_t> CatalogRelationLogic::insertCallbackViews() const
// Newest first under the shared lock
{
    std::vector<uint32_t> result;
    CallbackSharedHold hold(callbackLock);
    for (InsertCallback* entry = insertCallbacks.get(); entry; entry = entry->next.get()) result.push_back(entry->viewIndex);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
