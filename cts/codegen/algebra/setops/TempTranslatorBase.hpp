#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Temp;
//---------------------------------------------------------------------------
/// The IUs a reader of a temp binds, each with the position of the stored
/// attribute that gives its value
using TempBindings = std::vector<std::pair<IU*, uint32_t>>;
//---------------------------------------------------------------------------
/// The base of the translators of a temp: a pipeline breaker that stores the
/// tuples of its input pipeline once, for its own morsel step and for the
/// temp scans that read them. The stored attributes are the stored IUs in
/// set order.
class TempTranslatorBase : public ParallelTranslator {
    public:
    /// A bool that cannot be NULL: the placeholder attribute of a temp that stores no IU, the present flag of a stored row
    static constexpr TypeWord plainBoolType = 0x0200000000000000;

    /// The stored IUs, ordered by IU id
    IUSet storedIUs;
    /// The input pipeline, owned; its tuples are stored
    std::unique_ptr<Pipeline> inputPipeline;

    /// Constructor; computes the stored IUs, creates the input's translator in the input pipeline and joins the parent as its source
    TempTranslatorBase(CompilationContext& context, Temp* op, Pipeline& pipeline, const IUSet* requiredIUs);
    /// Destructor
    ~TempTranslatorBase() override;

    /// How the tuples are kept: 0 in run-time temp operators, 1 in one row of the global state
    virtual uint32_t storageKind() const = 0;
    /// The temp's input yields exactly one tuple
    bool inputYieldsExactlyOne() const;
    /// The type words of the stored IUs in set order
    std::vector<TypeWord> storedTypes() const;
    /// The attribute position of a stored IU; ~0u when it is not stored
    uint32_t positionOf(const IU* iu) const;
    /// Each stored IU bound to its own attribute
    TempBindings ownBindings() const;
    /// Emits a constant of plainBoolType
    static SQLValue plainBool(CodeGen& codegen, bool value);
    /// Binds the IUs to the values of their attributes and consumes
    static void bindAndConsume(ConsumerContext& consumer, const TempBindings& bindings, const std::vector<SQLValue>& values);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
