#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BinaryFunction;
class CodeGen;
class ColumnEstimate;
class IRInt32;
class UnaryFunction;
class Value;
struct SQLValue;
//---------------------------------------------------------------------------
// The operations of the SQL types as the type logic's tables hold them:
// stateless static objects that code generation implements. The layers
// below it look them up (TypeLookups), ask their types and estimates and
// hand them to generated code through their virtual functions. The classes'
// defaults are defined in this layer (TypeOperations.cpp), so their virtual
// tables and type information are too: code of every layer that holds such
// an object links without code generation.
//---------------------------------------------------------------------------
/// Constant folding keeps the constants of plans short: a fold whose text
/// would pass a length limit is left to generated code. While a scope of
/// this class lives on the thread, folding has no such limit: its values
/// are needed at once and kept once, not copied with a plan (the arguments
/// of EXECUTE). Scopes nest.
class UnlimitedFoldingScope {
    /// Was folding unlimited before this scope?
    bool outer;

    public:
    /// Lifts the limits on this thread
    UnlimitedFoldingScope();
    /// Restores the state before the scope
    ~UnlimitedFoldingScope();
    UnlimitedFoldingScope(const UnlimitedFoldingScope&) = delete;
    UnlimitedFoldingScope& operator=(const UnlimitedFoldingScope&) = delete;

    /// Are the limits lifted on this thread?
    static bool active();
};
//---------------------------------------------------------------------------
/// The emit modes of casts and operations
namespace emitmode {
/// No checks: the caller guarantees that the operation cannot fail
inline constexpr uint32_t Unchecked = 0;
/// Never raises: a failing conversion yields NULL
inline constexpr uint32_t Lenient = 1;
/// Failures raise run-time errors
inline constexpr uint32_t Strict = 2;
}
//---------------------------------------------------------------------------
/// A cast between two types: a stateless static object in a type's cast
/// table. Three families (cts/codegen/types TypeCast) add the NULL handling
/// around the type-specific conversion of values known not to be NULL:
/// SimpleCast (payload conversions that cannot fail), FallibleCast (payload
/// conversions that may fail) and ValueCast (conversions of whole values).
class CastOperation {
    public:
    /// Does the cast take these types? Default true
    virtual bool applies(TypeWord from, TypeWord to) const;
    /// The cast of a value that may be NULL in an emit mode. A NULL into a
    /// type that is not nullable raises the not-null violation (FallibleCast
    /// only in Strict mode); otherwise NULL gives NULL.
    virtual SQLValue cast(const SQLValue& from, TypeWord to, uint32_t mode) const = 0;
    /// The cast that reports in failure (absent: never fails), instead of
    /// raising, that the value has no exact image in the target type; a NULL
    /// into a type that is not nullable counts as a failure
    virtual SQLValue castChecked(const SQLValue& from, TypeWord to, IRBool& failure) const = 0;
};
//---------------------------------------------------------------------------
/// A comparison between two types: a stateless static object in a type's
/// comparison table. A type supplies the raw comparisons of payloads known
/// not to be NULL; the shared operations (cts/codegen/types TypeComparison) add the NULL
/// handling. A masking
/// comparison evaluates the raw comparison unconditionally and combines the
/// null indicators afterwards (fixed-width payloads); a branching one runs
/// it only when neither operand is NULL (strings, whose NULL payload may not
/// be read).
class ComparisonOperation {
    /// Is the raw comparison kept off NULL operands?
    bool branching;

    public:
    /// Constructor
    explicit constexpr ComparisonOperation(bool branching) : branching(branching) {}

    /// Does the comparison take these types? Default true
    virtual bool applies(TypeWord left, TypeWord right) const;

    /// l = r: a Bool, NULL when either operand is
    SQLValue equal(const SQLValue& l, const SQLValue& r, const Collation* collation) const;
    /// l <> r: NOT equal
    SQLValue notEqual(const SQLValue& l, const SQLValue& r, const Collation* collation) const;
    /// l IS NOT DISTINCT FROM r: equal, or both NULL; never NULL
    SQLValue isNotDistinctFrom(const SQLValue& l, const SQLValue& r, const Collation* collation) const;
    /// l IS DISTINCT FROM r: NOT isNotDistinctFrom; never NULL
    SQLValue isDistinctFrom(const SQLValue& l, const SQLValue& r, const Collation* collation) const;
    /// l < r: a Bool, NULL when either operand is
    SQLValue less(const SQLValue& l, const SQLValue& r, const Collation* collation) const;
    /// l <= r: a Bool, NULL when either operand is
    SQLValue lessOrEqual(const SQLValue& l, const SQLValue& r, const Collation* collation) const;
    /// -1, 0 or 1 in a total order that places NULL before (nullsFirst) or
    /// after every value; two NULLs are equal
    IRInt32 compare(const SQLValue& l, const SQLValue& r, const Collation* collation, bool nullsFirst) const;

    /// Equality of payloads
    virtual IRBool equalRaw(const SQLValue& l, const SQLValue& r, const Collation* collation) const = 0;
    /// Order of payloads: l < r
    virtual IRBool lessRaw(const SQLValue& l, const SQLValue& r, const Collation* collation) const = 0;
    /// Order of payloads: l <= r
    virtual IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const Collation* collation) const = 0;
    /// Three-way order of payloads: -1, 0 or 1
    virtual IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const Collation* collation) const = 0;
};
//---------------------------------------------------------------------------
/// The estimates of results that the operations give unless they know
/// better: the planner's (cts/algebra ColumnEstimate), which code generation
/// installs with the type logics (TypeLogicTable)
struct OperationEstimates {
    /// Of a unary function: the operand's, with the function's distinct count
    std::shared_ptr<ColumnEstimate> (*unary)(const UnaryFunction& function, const std::shared_ptr<ColumnEstimate>& operand);
    /// Of a binary function: the function's distinct count of the operands'
    std::shared_ptr<ColumnEstimate> (*binary)(const BinaryFunction& function, const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right);
    /// Of an n-ary function: 1 + the sum of (distinct count - 1) over the arguments
    std::shared_ptr<ColumnEstimate> (*nary)(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count);
};
//---------------------------------------------------------------------------
/// One implementation of a unary operation for an operand type: a
/// stateless static object in a type's function table. A type supplies the
/// computation on a value that is not NULL; the families (cts/codegen/types
/// UnaryFunction) add the NULL handling.
class UnaryFunction {
    public:
    /// Does the function take the operand type? Default true
    virtual bool applies(TypeWord argument) const;
    /// The result type for the operand type; default the operand's type
    virtual TypeWord resultType(TypeWord argument) const;
    /// The distinct count of the result from the operand's; default unchanged
    virtual double distinctCount(double argumentDistinct) const;
    /// The estimate of the result from the operand's: the operand's own when
    /// distinctCount keeps the count, else a copy with the new count
    /// (OperationEstimates)
    virtual std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& operand) const;
    /// Emits the operation on a value of an accepted type, with its NULL
    /// handling, in an emit mode (emitmode)
    virtual SQLValue emit(const SQLValue& argument, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
/// One implementation of a binary operation for two operand types: a
/// stateless static object in a type's binary function table. A type
/// supplies the computation on operands that are not NULL; the families
/// (cts/codegen/types BinaryFunction) add the NULL handling.
class BinaryFunction {
    public:
    /// Does the function take the operand types? Default true
    virtual bool applies(TypeWord left, TypeWord right) const;
    /// The result type: by default the left type, nullable when either type is
    virtual TypeWord resultType(TypeWord left, TypeWord right) const;
    /// The distinct count of the result from the operands'; default left + right - 1
    virtual double distinctCount(double leftDistinct, double rightDistinct) const;
    /// The estimate of the result from the operands': a distinct count only,
    /// by distinctCount (OperationEstimates)
    virtual std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const;
    /// Emits the operation on values of accepted types, with its NULL
    /// handling, in an emit mode (emitmode)
    virtual SQLValue emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
/// One implementation of an n-ary operation for a list of argument types
class NaryFunction {
    public:
    /// Destructor
    virtual ~NaryFunction();

    /// Does the function take the argument types? Fills the parameter types
    /// it expects and the cost of the conversions (lower wins). The default
    /// accepts exactly zero arguments at cost 0.
    virtual bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const;
    /// The result type for the parameter types
    virtual TypeWord resultType(const TypeWord* parameters, uint32_t count) const = 0;
    /// The distribution estimate of the result; by default a distinct count
    /// of 1 + the sum over the arguments of (distinct count - 1)
    /// (OperationEstimates)
    virtual std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* values, uint32_t valueCount) const;
    /// The bytes of state for the constant arguments; 0 for none
    virtual uint32_t stateSize(const Value* values, uint32_t count) const;
    /// Is the state only read once initialised, so that one state, set up
    /// once per query run, serves every worker? A function that changes its
    /// state per row (false, the default) gets a state per evaluation.
    virtual bool sharesState() const;
    /// Emits the initialisation of the state at its address
    virtual void initState(CodeGen& codegen, IRPtr state, const Value* values, uint32_t count) const;
    /// Emits the release of the state at its address
    virtual void finishState(CodeGen& codegen, IRPtr state, const Value* values, uint32_t count) const;
    /// Does generate pass an argument to more than one operation? A computed
    /// string may be released by the first, so such a function gets its
    /// arguments owned by the caller (false, the default: each argument
    /// reaches one operation)
    virtual bool readsArgumentsRepeatedly() const;
    /// Emits the computation into result; state (the state's address) is
    /// null without state
    virtual void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const;
    /// The result over constant values of the parameter types; empty with
    /// refuse set when the function must not be folded, empty without it
    /// when generated code has to compute it
    virtual std::optional<Value> foldConstants(const Value* values, uint32_t count, TypeWord resultType, const Collation* collation, bool& refuse) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
