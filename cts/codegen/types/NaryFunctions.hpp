#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class ColumnEstimate;
class IRVariable;
class Value;
struct NaryFunctionEntry;
//---------------------------------------------------------------------------
// The functions of the n-ary operations ("and", "between", "like", ...).
//
// The n-ary tables of bool ("and", "between", "betweensymmetric", "or"),
// double ("random", "widthbucket") and integer ("random") are defined here;
// they fold constants and generate code. "and" and "or" estimate their
// probability of TRUE from independent arguments, "between" from the range
// selectivity; the volatile functions give an estimate without statistics.
// The tables of text (TextPatterns, TextFunctions) and of the date and time
// types (DateTimeFunctions) live with their units.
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
    virtual std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* values, uint32_t valueCount) const;
    /// The bytes of per-evaluation state for the constant arguments; 0 for none
    virtual uint32_t stateSize(const Value* values, uint32_t count) const;
    /// Emits the initialisation of the state
    virtual void initState(CodeGen& codegen, const IRVariable& state, const Value* values, uint32_t count) const;
    /// Emits the release of the state
    virtual void finishState(CodeGen& codegen, const IRVariable& state, const Value* values, uint32_t count) const;
    /// Emits the computation into result; state is null without state
    virtual void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRVariable* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const;
    /// The result over constant values of the parameter types; empty with
    /// refuse set when the function must not be folded, empty without it
    /// when generated code has to compute it
    virtual std::optional<Value> foldConstants(const Value* values, uint32_t count, TypeWord resultType, const Collation* collation, bool& refuse) const;
};
//---------------------------------------------------------------------------
/// The n-ary functions of bool
extern const NaryFunctionEntry boolNaryFunctions[4];
/// The n-ary functions of double
extern const NaryFunctionEntry doubleNaryFunctions[2];
/// The n-ary functions of integer
extern const NaryFunctionEntry integerNaryFunctions[1];
//---------------------------------------------------------------------------
/// The function of an n-ary operation for the argument types: the
/// candidates are the entries of that code in the n-ary tables of all types
/// (by type id and table order), tried with the first entry first and the
/// later ones from the last back; among the matching ones the one of lowest
/// cost wins, the first tried on equal cost, and fills the parameter types.
/// Null when nothing matches.
const NaryFunction* findNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters);
/// The function as findNaryFunction selects it; raises 0A000 when there is none
const NaryFunction& requireNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
