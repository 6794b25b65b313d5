#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <functional>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class Relation;
class RelationLogic;
class RowLayout;
class TaskGate;
//---------------------------------------------------------------------------
/// One assignment of an UPDATE
struct UpdatedColumn {
    /// The table column index
    uint32_t column;
    /// The new value
    SQLValue value;
};
//---------------------------------------------------------------------------
/// What an UPDATE knows of the keys of a table's indexes, by catalog index
/// number: the id of an IR bool that is true when the tuple's key is
/// unchanged, or SQLValue::noValue when no key column of the index is
/// updated. An index without entry gets the full maintenance; INSERT and
/// DELETE pass an empty map.
using KeyConditions = std::unordered_map<uint32_t, uint32_t>;
//---------------------------------------------------------------------------
/// The state generators shared by the code generators of inserts, deletes
/// and updates. The translator asks the sizes once, then emits
/// setupGlobalState at plan set-up, initializeLocalState per worker, the
/// per-tuple operation per input tuple, preemptLocalState when a worker
/// leaves early, destroyLocalState per worker and cleanupGlobalState at plan
/// clean-up; a state pointer is null when its size is 0.
class RelationWriteLogic {
    protected:
    /// The relation's logic
    RelationLogic* logic;

    public:
    /// Constructor
    explicit RelationWriteLogic(RelationLogic& logic) : logic(&logic) {}
    /// Destructor
    virtual ~RelationWriteLogic();
    RelationWriteLogic(const RelationWriteLogic&) = delete;
    RelationWriteLogic& operator=(const RelationWriteLogic&) = delete;

    /// The bytes of the global state; 0 for none
    virtual uint32_t globalStateSize() const = 0;
    /// The bytes of a worker's local state; 0 for none
    virtual uint32_t localStateSize() const = 0;
    /// Emits the set-up of the global state; relation is the run-time relation object
    virtual void setupGlobalState(IRPtr globalState, IRPtr relation) = 0;
    /// Emits the clean-up of the global state
    virtual void cleanupGlobalState(IRPtr globalState) = 0;
    /// Emits the set-up of a worker's local state
    virtual void initializeLocalState(IRPtr globalState, IRPtr localState) = 0;
    /// Emits what a worker leaving before it is done needs; nothing by default
    virtual void preemptLocalState(IRPtr globalState, IRPtr localState);
    /// Emits the clean-up of a worker's local state
    virtual void destroyLocalState(IRPtr globalState, IRPtr localState) = 0;
    /// The gate the transaction passes before the plan writes the relation
    /// this way (a lock held until the transaction's end); null for none.
    /// The format's writer gate by default
    virtual TaskGate* runGate(Relation* relation);
};
//---------------------------------------------------------------------------
/// The code generator of the inserts of one statement into a relation
class RelationInsertLogic : public RelationWriteLogic {
    protected:
    /// Emits the insertion through a row image, as the formats that take a
    /// whole row do: the values (one per column of rows) go into a temporary
    /// row of the layout, strings without a copy; store emits the format's
    /// run-time insert of the row and returns the new tuple id; the indexes
    /// and foreign keys follow the stored tuple, then the temporary strings
    /// the image took over are released
    void insertRowImage(CodeGen& codegen, const RowLayout& rows, const SQLValue* values, uint32_t count, const std::function<IRUInt64(IRPtr row)>& store);

    public:
    using RelationWriteLogic::RelationWriteLogic;

    /// Emits the insertion of one tuple: one value per table column in column order
    virtual void insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState) = 0;
};
//---------------------------------------------------------------------------
/// The code generator of the deletes of one statement from a relation
class RelationDeleteLogic : public RelationWriteLogic {
    public:
    using RelationWriteLogic::RelationWriteLogic;

    /// Emits the deletion of the tuple with that id
    virtual void deleteTuple(IRPtr globalState, IRUInt64 tupleId, IRPtr localState) = 0;
};
//---------------------------------------------------------------------------
/// The code generator of the updates of one statement in a relation
class RelationUpdateLogic : public RelationWriteLogic {
    public:
    using RelationWriteLogic::RelationWriteLogic;

    /// Emits the update of the tuple with that id by the assignments
    virtual void updateTuple(IRUInt64 tupleId, const UpdatedColumn* columns, uint32_t count, IRPtr globalState, IRPtr localState) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
