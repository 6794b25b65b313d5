#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <span>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BinaryFunction;
class CastOperation;
class CodeGen;
class ColumnKernel;
class ComparisonOperation;
class NaryFunction;
class UnaryFunction;
class IRType;
struct OperationEstimates;
class Value;
struct RuntimeFunctionDescriptor;
struct SelectionPrimitiveTable;
struct SQLValue;
enum class SelectionTableKind : uint8_t;
//---------------------------------------------------------------------------
/// A cast in a type's table: direction 0 casts from otherType into the
/// type, direction 1 from the type into otherType
struct CastEntry {
    /// The operation
    const CastOperation* operation;
    /// The id of the other type (21 for every array type)
    uint8_t otherType;
    /// 0: into this type, 1: out of it
    uint8_t direction;
};
//---------------------------------------------------------------------------
/// A comparison in a type's table: direction 0 has the type on the left and
/// otherType on the right, direction 1 the other way round
struct ComparisonEntry {
    /// The operation
    const ComparisonOperation* operation;
    /// The id of the other type
    uint8_t otherType;
    /// 0: this type is the left operand, 1: the right one
    uint8_t direction;
};
//---------------------------------------------------------------------------
/// A unary operation or one-argument function of the type
struct FunctionEntry {
    /// The operation code
    int32_t operation;
    /// The implementation
    const UnaryFunction* function;
};
//---------------------------------------------------------------------------
/// A binary operation in a type's table: direction 0 has the type on the
/// left and otherType on the right, direction 1 the other way round
struct BinaryFunctionEntry {
    /// The implementation
    const BinaryFunction* function;
    /// The operation code
    int32_t operation;
    /// 0: this type is the left operand, 1: the right one
    uint8_t direction;
    /// The id of the other operand's type (21 for every array type)
    uint8_t otherType;
};
//---------------------------------------------------------------------------
/// An operation matched on its whole argument list
struct NaryFunctionEntry {
    /// The operation code
    int32_t operation;
    /// The implementation
    const NaryFunction* function;
};
//---------------------------------------------------------------------------
/// The operation tables of a type, each in order of preference
struct TypeLogicTables {
    /// The casts
    std::span<const CastEntry> casts;
    /// The comparisons
    std::span<const ComparisonEntry> comparisons;
    /// The unary functions
    std::span<const FunctionEntry> functions = {};
    /// The binary functions
    std::span<const BinaryFunctionEntry> binaryFunctions = {};
    /// The n-ary functions
    std::span<const NaryFunctionEntry> naryFunctions = {};
};
//---------------------------------------------------------------------------
/// The logic of a SQL type: how its values are held, its run-time text
/// functions, its constant comparison and coercion, and the tables of the
/// casts, promotions and comparisons it takes part in. One static,
/// immutable object per type id, which code generation implements and
/// installs (installTypeLogicTable); reached through logicForType. The
/// defaults of the virtual functions are this layer's (TypeLogic.cpp), so
/// are the virtual table and the type information.
class TypeLogic {
    /// How the values are held
    PhysicalClass storage;
    /// The representation whose selection primitives filter the values
    SelectionTableKind selection;
    /// The operation tables
    TypeLogicTables tables;

    public:
    /// Constructor
    constexpr TypeLogic(PhysicalClass storage, SelectionTableKind selection, TypeLogicTables tables = {}) : storage(storage), selection(selection), tables(tables) {}

    /// The physical class 0 to 8 of the values
    uint8_t physicalClass() const { return static_cast<uint8_t>(storage); }
    /// The IR type of a value, by the physical class
    IRType irType() const;
    /// The casts
    std::span<const CastEntry> casts() const { return tables.casts; }
    /// The comparisons
    std::span<const ComparisonEntry> comparisons() const { return tables.comparisons; }
    /// The unary functions
    std::span<const FunctionEntry> functions() const { return tables.functions; }
    /// The binary functions
    std::span<const BinaryFunctionEntry> binaryFunctions() const { return tables.binaryFunctions; }
    /// The n-ary functions
    std::span<const NaryFunctionEntry> naryFunctions() const { return tables.naryFunctions; }

    /// Does the type have code generation at all? False only for the
    /// stand-ins of types whose logic does not exist yet.
    virtual bool isImplemented() const { return true; }
    /// The run-time output function (value to text) when output is set, else
    /// the input function (text to value); null when the type has none yet
    virtual const RuntimeFunctionDescriptor* ioFunction(bool output) const;
    /// The zero constant of the type (0, false, 0.0, the all-zero 128 bits,
    /// which as a string is the empty string): no null indicator, marker 2
    virtual SQLValue zeroValue(CodeGen& codegen, TypeWord type) const;
    /// Compares the literal a of this type with the literal b of any type
    /// under the collation (null: none): -1, 0 or 1, or -2 when the two
    /// cannot be compared. Neither literal is NULL.
    virtual int32_t compareConstants(const Value& a, const Value& b, const Collation* collation) const;
    /// Called on the target type's logic: converts the non-NULL literal in
    /// place into target. Rounding 0 exact, 1 down, 2 up; result 0 not
    /// convertible, 1 exact, 2 stored above the exact value, 3 below it, 4
    /// beyond the range on the side the rounding allows, 5 not representable.
    virtual int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const;
    /// The selection primitives that filter column blocks of the type by
    /// comparisons with constants (rts/runtime/SelectionPrimitiveTable)
    virtual const SelectionPrimitiveTable& selectionPrimitives() const;
    /// The column kernel that builds and searches the dictionaries and
    /// summaries of compressed column blocks of the type
    /// (rts/operator/ColumnKernel); by default the kernel of the
    /// representation of the selection primitives
    virtual const ColumnKernel& columnKernel() const;
};
//---------------------------------------------------------------------------
/// A type id as the byte of a table entry
constexpr uint8_t tableId(SqlTypeId id) { return static_cast<uint8_t>(id); }
/// The id under which the tables know a type: 21 for every array type word
constexpr uint8_t tableIndex(TypeWord type) { return typeword::isArray(type) ? tableId(SqlTypeId::Array) : typeword::id(type); }
//---------------------------------------------------------------------------
/// The type logics and generic casts that code generation installs
struct TypeLogicTable {
    /// The logic of each type id
    const TypeLogic* logics[maxSqlTypeId + 1];
    /// The logic of the ids beyond the last one
    const TypeLogic* unknownId;
    /// The cast between the same type with different nullability
    const CastOperation* identityCast;
    /// The cast of any type into text through the source's output function
    const CastOperation* castToText;
    /// The cast of text into any type through the target's input function
    const CastOperation* castFromText;
    /// The selection primitives of a representation (rts/runtime/selection):
    /// TypeLogic::selectionPrimitives by default
    const SelectionPrimitiveTable& (*selectionPrimitives)(SelectionTableKind kind);
    /// The column kernel of a representation (rts/operator):
    /// TypeLogic::columnKernel by default
    const ColumnKernel& (*columnKernel)(SelectionTableKind kind);
    /// The estimates the operations give by default
    const OperationEstimates* estimates;
};
/// Installs the table (null uninstalls) and returns the one installed
/// before; the caller keeps the table alive
const TypeLogicTable* installTypeLogicTable(const TypeLogicTable* table);
/// The installed table; raises XX000 when none is installed
const TypeLogicTable& typeLogicTable();
/// The logic of a type; an array type word gives the array type's logic.
/// Raises XX000 before code generation installed the type logics.
const TypeLogic& logicForType(TypeWord type);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
