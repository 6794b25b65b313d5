#include "rts/database/Database.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Most run-time classes have virtual functions or mix access levels, which
// makes offsetof conditionally supported; GCC defines it for every class
// without virtual bases, which is all that these layouts need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace databaseruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of rts/database that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_DATABASE_RUNTIME_TYPES(X) \
    X(Transaction, "talvo::Transaction", Transaction) \
    X(Database, "talvo::Database", Database)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_DATABASE_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_DATABASE_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The builder of the database layer's run-time types; a friend of
/// Transaction, whose fields generated code reads
struct RuntimeTypeTable {
    /// Gives the types of the group their member lists
    static void attach(std::span<const IRType>, std::vector<RuntimeTypeMember>* named);
};
//---------------------------------------------------------------------------
void RuntimeTypeTable::attach(std::span<const IRType>, std::vector<RuntimeTypeMember>* named)
// The fields generated code reads, named as its code generators address them
{
    using namespace databaseruntimetypes;
    // The flag lies behind the memory pool and before the database pointer,
    // each with a gap on both sides: the indices of TransactionMembers
    static_assert(offsetof(Transaction, canceled) > 0 && offsetof(Transaction, canceled) + 1 < offsetof(Transaction, database));
    static_assert(offsetof(Transaction, database) + sizeof(Transaction::database) < sizeof(Transaction));
    named[TransactionIndex] = {TALVO_RUNTIME_FIELD("canceled", Transaction, canceled), TALVO_RUNTIME_FIELD("database", Transaction, database)};
}
//---------------------------------------------------------------------------
namespace databaseruntimetypes {
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes, RuntimeTypeTable::attach);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return databaseruntimetypes::group[databaseruntimetypes::suffix##Index]; }
TALVO_DATABASE_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_DATABASE_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
