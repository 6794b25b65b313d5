#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <functional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class CompilationContext;
class DynamicBitSet;
class Expression;
class IU;
class ConsumerContext;
class Pipeline;
class AttributeAccessor;
class RelationScanLogic;
class Scan;
class TableScan;
struct ScanComputation;
struct ScanRestriction;
//---------------------------------------------------------------------------
/// The attribute indexes a reader of the scan must deliver: those of the
/// restrictions other than "false" and those whose IU is used, ascending
/// and without duplicates
std::vector<uint32_t> computeRequiredColumns(const Scan& scan);
/// Emits the set-up of a relation reader: the required columns as the
/// global constant "requiredColumns" when the format wants them, never
/// restriction arrays (the consumer checks the restrictions)
void emitScanReaderSetup(CodeGen& codegen, RelationScanLogic& scanLogic, IRPtr globalState, const std::vector<uint32_t>& requiredColumns);
/// Creates the expression translators of the scan: computations, then the
/// restriction values and upper bounds, then the residuals
void createScanExpressionTranslators(CompilationContext& context, const Scan& scan, Pipeline& pipeline);
/// A value as a key of an index column of a type: cast where its own type
/// holds values differently (the index search must accept the pair)
SQLValue indexKeyValue(const SQLValue& value, TypeWord columnType);
/// The key of a value compared with a column by "=" (indexEqualityKeyConversion):
/// an Exact conversion is NULL, which finds no row, where the column's type
/// does not hold the value exactly
SQLValue indexEqualityKeyValue(const SQLValue& value, TypeWord columnType);
/// The condition of one restriction over the tuple bound in the context;
/// NULL comparisons are false
IRBool restrictionCondition(ConsumerContext& consumer, const ScanRestriction& restriction, const Scan& scan);
/// Can a scan check the restriction ahead of the consumer, over a batch of
/// tuples? A comparison of a number, date or time column with constants or
/// parameters of its own type (or integers with integers, numerics with
/// numerics of the same scale), which is cheap and never fails
bool isBatchRestriction(const ScanRestriction& restriction, const Scan& scan);
/// Is the restriction an equality of a char or text column with a constant
/// of its own type and no collation? Equal values have equal first halves
/// (length and first four bytes), which a scan can compare ahead over a
/// batch and so load the bytes of only the tuples that may match
bool isStringHeadRestriction(const ScanRestriction& restriction, const Scan& scan);
/// Can a scan check the residual ahead, over a batch of tuples? A comparison
/// ("is" and "is not" excepted) of two of the scan's columns of comparable
/// number, date or time types, as isBatchRestriction asks of a constant, or
/// a condition that cannot fail made of comparisons, arithmetic and logic
/// over the scan's number, date and time columns and constants
bool isBatchResidual(const Expression& residual, const Scan& scan);
/// The conjunction of the predicates at the positions in chosen over the
/// tuple the accessor reads, its columns bound in a nested context: below
/// the count of restrictions a restriction, from it on a residual that
/// isBatchResidual accepts; NULL comparisons are false. Of the restrictions
/// in heads (isStringHeadRestriction) only the first halves are compared:
/// that condition is necessary, the consumer checks the rest.
IRBool batchRestrictionCondition(ConsumerContext& consumer, const Scan& scan, AttributeAccessor& accessor, const DynamicBitSet& chosen, const DynamicBitSet& heads);
/// The attribute indexes a residual reads when a scan can check it ahead of
/// the consumer, over the tuples a batch selected, else none: a column in
/// a list of constants of its own type (strings no longer than inline
/// ones), with no collation, which is cheap and never fails; or a condition
/// that never fails made of comparisons and logic over number (doubles
/// too), date and time columns and constants (not a comparison of two
/// columns, which isBatchResidual takes)
std::vector<uint32_t> batchResidualColumns(Expression& residual, const Scan& scan);
/// The conjunction of the residuals at the positions in chosen (residual i
/// at the position after the restrictions' count plus i; restriction
/// positions are ignored) over the tuple the accessor reads, its columns
/// bound in a nested context; NULL as false
IRBool batchResidualCondition(ConsumerContext& consumer, const Scan& scan, AttributeAccessor& accessor, const DynamicBitSet& chosen);
/// Calls body with a context nested in consumer in which the columns are
/// bound to the tuple the accessor reads, each loaded when first asked for
void withScanColumns(ConsumerContext& consumer, const Scan& scan, AttributeAccessor& accessor, const std::vector<uint32_t>& columns, const std::function<void(ConsumerContext&)>& body);
/// Branches to skipBlock for tuples failing a restriction (when
/// checkRestrictions) or a residual, except those at positions in skip
/// (residuals after the restrictions, as in batchRestrictionCondition)
void emitScanPredicateChecks(ConsumerContext& consumer, uint32_t skipBlock, const Scan& scan, bool checkRestrictions, const DynamicBitSet& skip);
/// Binds a scanned value to its column's IU; a NULL where the optimizer
/// made the IU NOT NULL (under a predicate rejecting NULL) branches to
/// skipBlock instead, as the bound value carries no indicator
void bindScanValue(ConsumerContext& row, IU* iu, const SQLValue& value, uint32_t skipBlock);
/// Hands the bound row of a source scan up: binds the computations in a
/// nested context, skips to the block "contScan" on a failing restriction
/// or residual, and frees computed strings there
void consumeScanRow(ConsumerContext& consumer, const Scan& scan);
/// As consumeScanRow with body in place of the hand-over, and the
/// restrictions and residuals checked only when checkPredicates
void consumeScanRow(ConsumerContext& consumer, const Scan& scan, bool checkPredicates, const std::function<void(ConsumerContext&)>& body);
/// The value of computation index of a scan whose storage format holds
/// values of its path: the loaded value unless it is NULL with access kind
/// 0 or 3 (the format does not know the value), else the expression
/// evaluated on the document in a nested context, so that what the
/// evaluation loads stays on its own path; both merged in a block "cont"
SQLValue loadScanComputation(ConsumerContext& consumer, AttributeAccessor& accessor, uint32_t index, const ScanComputation& computation);
/// Hands one stored tuple of a scan to body in a nested context: binds the
/// required columns lazily, the computations (through loadScanComputation
/// where the accessor holds path values) and what bindMore binds (may be
/// empty), skips the tuple (to the block "contScan") on a stored NULL in
/// a column the optimizer made non-nullable and on a failing predicate
/// (predicates at positions in skip excepted), and frees computed strings
/// behind it
void consumeStoredTuple(ConsumerContext& consumer, const Scan& scan, const std::vector<uint32_t>& requiredColumns, AttributeAccessor& accessor, const DynamicBitSet& skip, const std::function<void(ConsumerContext&)>& bindMore, const std::function<void(ConsumerContext&)>& body);
/// consumeStoredTuple for a table scan, its used pseudo-columns bound too
void consumeTableTuple(ConsumerContext& consumer, const TableScan& scan, const std::vector<uint32_t>& requiredColumns, AttributeAccessor& accessor, IRUInt64 tupleId, const DynamicBitSet& skip, const std::function<void(ConsumerContext&)>& body);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
