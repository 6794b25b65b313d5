#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/sort/OrderEntry.hpp"
#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
// The code-generation helpers that the units of the window translator share
// (the translator and its driver, the frames, the function evaluation)
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConsumerContext;
class RowLayout;
class SQLValueVector;
class Window;
//---------------------------------------------------------------------------
namespace windowcode {
//---------------------------------------------------------------------------
/// The context of the messages of the window translator
inline constexpr const char* windowTranslatorSource = "cts/codegen/algebra/sort/WindowTranslator";
//---------------------------------------------------------------------------
class RowAttributeProvider;
//---------------------------------------------------------------------------
/// The providers of every readable IU of one row, bound into a consumer
/// context; they load an attribute when its IU is first asked for
class RowBinding {
    /// The providers, fixed in place while the context may call them
    std::vector<std::unique_ptr<RowAttributeProvider>> providers;

    public:
    /// Binds every IU of the translator's attribute map to its attribute of the row
    RowBinding(const WindowTranslator& translator, ConsumerContext& consumer, IRBytePtr row);
    /// Destructor
    ~RowBinding();
    RowBinding(const RowBinding&) = delete;
    RowBinding& operator=(const RowBinding&) = delete;
};
//---------------------------------------------------------------------------
/// a where the condition holds, else b
IRUInt64 choosePosition(IRBool condition, IRUInt64 a, IRUInt64 b);
/// The smaller of two positions
IRUInt64 minimum(IRUInt64 a, IRUInt64 b);
/// The larger of two positions
IRUInt64 maximum(IRUInt64 a, IRUInt64 b);
/// The u64 position value of an SQL integer of any width, sign-extended
IRUInt64 signExtended(const SQLValue& value);
/// Emits the run-time error with a constant message and SQLSTATE when the condition holds
void raiseIf(CodeGen& codegen, IRBool condition, int32_t sqlState, const char* message);
/// The key descriptions of an order list over the window's values
std::vector<SortKeyInfo> keyInfosOf(const Window& window, const OrderList& keys);
/// Loads the attributes of count keys from a row into a vector, cleared first
void loadKeys(const RowLayout& layout, const OrderList& keys, uint32_t count, IRBytePtr row, SQLValueVector& values);
/// The value of key position p
const SQLValue& keyValueAt(const SQLValueVector& values, uint32_t p);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The state of the row loop of one partition
struct WindowTranslator::RowLoop {
    /// The order group's order keys
    const OrderList* order;
    /// The operation
    const WindowOperation* operation;
    /// The sorted row-pointer array
    IRPtr tuples;
    /// The current partition
    IRUInt64 partitionStart;
    IRUInt64 partitionEnd;
    /// End of the rows already in the aggregate state (aggregates only)
    IRVariable* aggregateRowsEnd = nullptr;
    /// The frame start the aggregate state was built for (aggregates only)
    IRVariable* aggregateFrameStart = nullptr;
    /// The aggregation logic (aggregates only)
    const AggregationLogic* logic = nullptr;
    /// The aggregate state buffer (aggregates only)
    IRPtr state;
    /// The aggregate's argument count
    uint32_t argumentCount = 0;
    /// The result slot
    uint32_t slot = 0;
    /// The loop ends before this position
    IRUInt64 limit;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
