#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUMapping;
class Operator;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// An output column of a scan that delivers another operator's column
/// under a new IU (temp scans, iteration increment scans): a reference to
/// the IU whose values it delivers and the IU it produces. The holding scan
/// is the reference's parent and the IU's producer. The reference is not an
/// expression of the scan: expression passes never see it.
struct OutputMapping {
    /// The reference to the delivered IU; always an IURefExpression
    ExpressionPtr originalIU;
    /// The IU the scan produces
    std::unique_ptr<IU> iu;

    /// Constructor; empty (reading)
    OutputMapping() = default;
    /// Constructor; a new reference to original, no owner yet
    OutputMapping(IU* original, std::unique_ptr<IU> iu);
    /// Move constructor; parent and producer stay
    OutputMapping(OutputMapping&&) noexcept = default;
    /// Move assignment; parent and producer stay
    OutputMapping& operator=(OutputMapping&&) noexcept = default;

    /// The reference to the delivered IU
    IURefExpression& getOriginalIU() const;
    /// The delivered IU, null when the reference is unbound
    IU* getOriginal() const;
    /// Makes owner the parent of the reference and the producer of the IU
    void setOwner(Operator* owner);
    /// The members of one mapping in plan JSON: "originalIU", then "iu"
    void visit(const PlanSerializer& serializer, Operator* owner);
};
//---------------------------------------------------------------------------
/// Makes owner the parent and producer of every mapping of a list
void setOutputMappingOwner(std::vector<OutputMapping>& output, Operator* owner);
/// The mappings as the JSON member "output" (required), one single-line
/// object per mapping; reading replaces the list
void visitOutputMappings(const PlanSerializer& serializer, std::vector<OutputMapping>& output, Operator* owner);
/// Compares two mapping lists of equal length: identical types of the
/// produced IUs; adds the pair theirs -> mine of every produced IU to mapping
/// unless its key is mapped already. False at the first difference.
bool mapOutputMappingIUs(const std::vector<OutputMapping>& mine, const std::vector<OutputMapping>& theirs, IUMapping& mapping);
/// Appends the slot of every produced IU, with onlyUsed only of those in use
void collectOutputMappingIUs(std::vector<OutputMapping>& output, std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed);
/// Every produced IU shares the estimate of the IU it delivers
void shareOriginalEstimates(std::vector<OutputMapping>& output);
/// Removes the mappings whose produced IU has no use; the others keep their order. Did it remove any?
bool removeUnusedOutputMappings(std::vector<OutputMapping>& output);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
