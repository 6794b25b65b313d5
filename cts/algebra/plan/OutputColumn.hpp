#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IU.hpp"
#include "infra/util/Collation.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUMapping;
class Operator;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// An output column of an operator that combines several inputs into new
/// IUs (set operations, iterations): the column's IU, produced by the
/// operator that holds the column, and its collation
struct OutputColumn {
    /// The output IU
    std::unique_ptr<IU> iu;
    /// The collation of the column; all zero for none
    Collation collation{};

    /// Constructor; empty (reading)
    OutputColumn() = default;
    /// Constructor; makes owner the producer of the IU
    OutputColumn(Operator* owner, std::unique_ptr<IU> iu, const Collation& collation);
    /// Move constructor; the producer stays
    OutputColumn(OutputColumn&&) noexcept = default;
    /// Move assignment; the producer stays
    OutputColumn& operator=(OutputColumn&&) noexcept = default;

    /// The members of one column in plan JSON: "iu", then "collate"
    void visit(const PlanSerializer& serializer, Operator* owner);
};
//---------------------------------------------------------------------------
/// Do two column collations count as equal? The flags and the whole locale
/// name are compared.
bool sameColumnCollation(const Collation& a, const Collation& b);
/// The output columns as the JSON member "columns" (required), one
/// single-line object per column; reading replaces the list
void visitOutputColumns(const PlanSerializer& serializer, std::vector<OutputColumn>& columns, Operator* owner);
/// Compares two column lists of equal length column by column: identical
/// types and equal collations; adds the pair theirs -> mine of every column
/// to mapping unless its key is mapped already. False at the first difference.
bool mapOutputColumns(const std::vector<OutputColumn>& mine, const std::vector<OutputColumn>& theirs, IUMapping& mapping);
/// Appends the IU slot of every column, with onlyUsed only of those in use
void collectOutputColumnIUs(std::vector<OutputColumn>& columns, std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed);
/// Clears a forced nullable bit of every column IU where no use needs it
void restoreOutputColumnNullability(std::vector<OutputColumn>& columns);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
