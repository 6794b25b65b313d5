#include "rts/database/CatalogObjects.hpp"
#include "infra/util/MD5.hpp"
#include "rts/database/CatalogLogicFactories.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/ContinuousViewStateBase.hpp"
#include "rts/database/IndexLogic.hpp"
#include "rts/database/UDFLogic.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <algorithm>
#include <cstring>
#include <tuple>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CatalogObject::CatalogObject()
// Deleted until markCreated
{
}
//---------------------------------------------------------------------------
CatalogObject::CatalogObject(uint32_t parent, uint32_t owner, std::string name)
    : parent(parent), owner(owner), name(std::move(name))
// Deleted until markCreated
{
}
//---------------------------------------------------------------------------
CatalogObject::CatalogObject(CatalogObject&& other) noexcept = default;
//---------------------------------------------------------------------------
CatalogObject& CatalogObject::operator=(CatalogObject&& other) noexcept
// The own chain goes first
{
    if (this != &other) {
        dropVersions();
        parent = other.parent;
        owner = other.owner;
        name = std::move(other.name);
        dependencies = std::move(other.dependencies);
        reverseDependencies = std::move(other.reverseDependencies);
        permissions = std::move(other.permissions);
        state = other.state;
        createdAtReference = other.createdAtReference;
        deletedAtReference = other.deletedAtReference;
        versions = std::move(other.versions);
    }
    return *this;
}
//---------------------------------------------------------------------------
CatalogObject::~CatalogObject()
// The chain's records are cut loose
{
    dropVersions();
}
//---------------------------------------------------------------------------
void CatalogObject::dropVersions()
// Every timestamp lies below the largest horizon, so pruning cuts all records
{
    if (!versions) return;
    versions->prune(~uint64_t(0));
    versions.reset();
}
//---------------------------------------------------------------------------
void CatalogObject::recordState(ObjectState newState)
// The state is set also while the log is replayed, which records no
// versions; so does a catalog built outside any transaction
{
    state = newState;
    Transaction* transaction = currentTransaction();
    if (!transaction || transaction->isReplaying()) return;
    if (!versions) versions = std::make_unique<VersionChain>();
    transaction->ensureVersionAllocator();
    VersionRecord* record = transaction->createVersion(1);
    record->payload()[0] = static_cast<char>(newState);
    versions->push(record);
}
//---------------------------------------------------------------------------
void CatalogObject::markCreated(Catalog& /*catalog*/, bool atReference)
// A version, or the reference flag
{
    if (atReference) {
        state = ObjectState::Visible;
        createdAtReference = true;
    } else {
        recordState(ObjectState::Visible);
    }
}
//---------------------------------------------------------------------------
void CatalogObject::markDeleted(Catalog& /*catalog*/, bool atReference)
// A version, or the reference flag
{
    if (atReference) {
        state = ObjectState::Deleted;
        deletedAtReference = true;
    } else {
        recordState(ObjectState::Deleted);
    }
}
//---------------------------------------------------------------------------
void CatalogObject::revertCreated(Catalog& /*catalog*/, bool atReference)
// A version, or the reference flag cleared
{
    if (atReference) {
        state = ObjectState::Deleted;
        createdAtReference = false;
    } else {
        recordState(ObjectState::Deleted);
    }
}
//---------------------------------------------------------------------------
void CatalogObject::revertDeleted(Catalog& /*catalog*/, bool atReference)
// A version, or the reference flag cleared
{
    if (atReference) {
        state = ObjectState::Visible;
        deletedAtReference = false;
    } else {
        recordState(ObjectState::Visible);
    }
}
//---------------------------------------------------------------------------
std::string CatalogRole::hashPassword(std::string_view password, std::string_view roleName)
// MD5 over the password followed by the role name
{
    MD5 context;
    context.update(password.data(), password.size());
    context.update(roleName.data(), roleName.size());
    return "md5" + md5Hex(context);
}
//---------------------------------------------------------------------------
bool CatalogRole::isPasswordHash(std::string_view text)
// The prefix and exactly 32 lower-case hex digits
{
    return text.size() == 35 && text.starts_with("md5") && std::all_of(text.begin() + 3, text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
//---------------------------------------------------------------------------
std::pair<PasswordState, std::string> CatalogRole::storedPassword(std::string_view text, std::string_view roleName)
// Hashes are kept, clear texts hashed with the role's name
{
    if (text.empty()) return {PasswordState::NoPassword, std::string()};
    return {PasswordState::Encrypted, isPasswordHash(text) ? std::string(text) : hashPassword(text, roleName)};
}
//---------------------------------------------------------------------------
void CatalogRole::setPassword(std::string_view text)
// The stored form
{
    std::tie(passwordState, password) = storedPassword(text, name);
}
//---------------------------------------------------------------------------
CatalogTableObject::CatalogTableObject()
// Deleted, no name
{
}
//---------------------------------------------------------------------------
CatalogTableObject::CatalogTableObject(uint32_t parent, uint32_t owner, std::string name)
    : CatalogObject(parent, owner, std::move(name))
// Deleted
{
}
//---------------------------------------------------------------------------
CatalogTableObject::CatalogTableObject(CatalogTableObject&& other) noexcept
    : CatalogObject(std::move(other)), columns(std::move(other.columns)), logic(std::move(other.logic)), storage(other.storage), statistics(other.statistics.exchange(nullptr))
// The mutex is a new one
{
}
//---------------------------------------------------------------------------
CatalogTableObject& CatalogTableObject::operator=(CatalogTableObject&& other) noexcept
// Field by field; the mutex stays
{
    if (this != &other) {
        CatalogObject::operator=(std::move(other));
        columns = std::move(other.columns);
        logic = std::move(other.logic);
        storage = other.storage;
        statistics.store(other.statistics.exchange(nullptr));
    }
    return *this;
}
//---------------------------------------------------------------------------
CatalogTableObject::~CatalogTableObject()
// The logic goes with the object
{
}
//---------------------------------------------------------------------------
CatalogContinuousView::CatalogContinuousView()
    : viewState(CatalogLogicFactories::newContinuousViewState())
// A new state
{
}
//---------------------------------------------------------------------------
CatalogContinuousView::CatalogContinuousView(uint32_t parent, uint32_t owner, std::string name)
    : CatalogTableObject(parent, owner, std::move(name)), viewState(CatalogLogicFactories::newContinuousViewState())
// A new state
{
}
//---------------------------------------------------------------------------
CatalogContinuousView::CatalogContinuousView(CatalogContinuousView&& other) noexcept
    : CatalogTableObject(std::move(other)), relationIds(std::move(other.relationIds)), definition(std::move(other.definition)), viewState(std::move(other.viewState))
// The state moves along
{
}
//---------------------------------------------------------------------------
CatalogContinuousView& CatalogContinuousView::operator=(CatalogContinuousView&& other) noexcept
// The own state is destroyed as by the destructor
{
    if (this != &other) {
        destroyViewState();
        CatalogTableObject::operator=(std::move(other));
        relationIds = std::move(other.relationIds);
        definition = std::move(other.definition);
        viewState = std::move(other.viewState);
    }
    return *this;
}
//---------------------------------------------------------------------------
CatalogContinuousView::~CatalogContinuousView()
// See destroyViewState
{
    destroyViewState();
}
//---------------------------------------------------------------------------
void CatalogContinuousView::releaseViewState()
// As the constructor makes it
{
    destroyViewState();
    viewState = CatalogLogicFactories::newContinuousViewState();
}
//---------------------------------------------------------------------------
void CatalogContinuousView::destroyViewState()
// A state with a transaction of its own is destroyed in that transaction's
// context; the transaction commits if it is still implicit and is destroyed
// before the previous context returns
{
    if (!viewState) return;
    if (!viewState->active || !viewState->transaction) {
        viewState.reset();
        return;
    }
    std::unique_ptr<Transaction> transaction = std::move(viewState->transaction);
    TransactionContextScope scope(transaction.get());
    viewState.reset();
    if (transaction->getState() == TransactionState::Implicit) {
        try {
            transaction->commitIfActive();
        } catch (const RuntimeException&) {
            // A destructor cannot report the failure; the transaction's
            // destructor unregisters it
        }
    }
    transaction.reset();
}
//---------------------------------------------------------------------------
CatalogIndex::CatalogIndex()
// Deleted, no name
{
}
//---------------------------------------------------------------------------
CatalogIndex::CatalogIndex(uint32_t parent, uint32_t owner, std::string name)
    : CatalogObject(parent, owner, std::move(name))
// Deleted
{
}
//---------------------------------------------------------------------------
CatalogIndex::CatalogIndex(CatalogIndex&& other) noexcept = default;
//---------------------------------------------------------------------------
CatalogIndex& CatalogIndex::operator=(CatalogIndex&& other) noexcept = default;
//---------------------------------------------------------------------------
CatalogIndex::~CatalogIndex()
// The logic goes with the index
{
}
//---------------------------------------------------------------------------
void FunctionProperties::setOptions(const std::vector<uint32_t>& numbers)
// Each number modulo 32; all other bits clear
{
    options = 0;
    for (uint32_t number : numbers) options |= uint32_t(1) << (number % 32);
}
//---------------------------------------------------------------------------
std::vector<uint32_t> FunctionProperties::optionList() const
// Ascending bit numbers
{
    std::vector<uint32_t> numbers;
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (options & (uint32_t(1) << bit)) numbers.push_back(bit);
    return numbers;
}
//---------------------------------------------------------------------------
CatalogFunction::CatalogFunction()
// Deleted, no name
{
}
//---------------------------------------------------------------------------
CatalogFunction::CatalogFunction(uint32_t parent, uint32_t owner, std::string name)
    : CatalogObject(parent, owner, std::move(name))
// Deleted, default settings
{
}
//---------------------------------------------------------------------------
CatalogFunction::CatalogFunction(uint32_t parent, uint32_t owner, std::string name, const FunctionProperties& properties)
    : CatalogObject(parent, owner, std::move(name)), properties(properties)
// Deleted, a copy of the definition
{
}
//---------------------------------------------------------------------------
CatalogFunction::CatalogFunction(CatalogFunction&& other) noexcept = default;
//---------------------------------------------------------------------------
CatalogFunction& CatalogFunction::operator=(CatalogFunction&& other) noexcept = default;
//---------------------------------------------------------------------------
CatalogFunction::~CatalogFunction()
// The handler goes with the function
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
