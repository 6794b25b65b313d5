#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/Value.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogTableObject;
class Operator;
struct OptimizerOptions;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The setting disableskewnormal: skew-normal factories make distinct-count estimates instead
extern TypedSetting<bool> disableSkewNormalSetting;
/// The setting samplegroupbyestimates: group counts of one table's columns come from its sample
extern TypedSetting<bool> sampleGroupByEstimatesSetting;
//---------------------------------------------------------------------------
/// Where the estimates of a scan's columns come from, shared by all of them
struct EstimateSource {
    /// The row count of the scanned relation, from its statistics at the time of estimation
    double tableRows = 0;
    /// The catalog object of the scanned relation, not owned
    CatalogTableObject* table = nullptr;
    /// The scan; null when the estimates do not depend on one
    Operator* scan = nullptr;
};
//---------------------------------------------------------------------------
/// The relation column a scan's attribute estimate describes, attached once
/// the scan's own output has been estimated
struct ScanColumnInfo {
    /// The attribute's position, which is the table column number
    uint32_t attribute = 0;
    /// The row count of the relation
    double tableRows = 0;
    /// The estimated output rows of the scan, at least 1
    double scanRows = 0;
};
//---------------------------------------------------------------------------
/// What the optimizer believes about the values of one column or
/// expression: their distinct count and distribution. Shared through shared
/// pointers; apart from source and scanColumn immutable after construction.
///
/// The selectivity rules dispatch on the kinds of both operands and are not
/// symmetric: callers ask the estimate of the column side of a predicate.
/// Estimation never fails a query: where a distribution cannot answer (bad
/// parameters, a constant without a double value), the fixed defaults do.
class ColumnEstimate {
    public:
    /// The kinds with their codes
    enum class Kind : uint32_t {
        /// Nothing known (UnknownEstimate)
        Unknown = 0,
        /// A distinct count only (DistinctEstimate)
        Distinct = 1,
        /// A boolean with a probability of TRUE (BooleanEstimate)
        Boolean = 2,
        /// The single primary-key column of a table (KeyEstimate)
        Key = 3,
        /// One column of a composite primary key (KeyPartEstimate)
        KeyPart = 4,
        /// A literal (ConstantEstimate)
        Constant = 5,
        /// A skew-normal distribution (SkewNormalEstimate)
        SkewNormal = 6
    };

    /// The source of a scanned table's attribute estimates; empty otherwise
    std::shared_ptr<EstimateSource> source;
    /// The column of a scan attribute, attached by the scan; empty otherwise
    std::shared_ptr<ScanColumnInfo> scanColumn;

    /// Destructor
    virtual ~ColumnEstimate();

    /// The kind
    virtual Kind kind() const = 0;
    /// The distinct count before the scan's restrictions, for shared-value counts
    virtual double unrestrictedDistinctCount() const;
    /// The estimated number of distinct values
    virtual double distinctCount() const = 0;
    /// The selectivity of this = other
    virtual double equalitySelectivity(const ColumnEstimate& other) const = 0;
    /// The selectivity of this IS NOT DISTINCT FROM other
    double nullSafeEqualitySelectivity(const ColumnEstimate& other) const;
    /// The selectivity of this <= other (also used for <)
    virtual double lessOrEqualSelectivity(const ColumnEstimate& other) const;
    /// The selectivity of lower <= this <= upper (every form of range bound)
    virtual double rangeSelectivity(const ColumnEstimate& lower, const ColumnEstimate& upper) const;
    /// The selectivity of the value used as a predicate
    virtual double truthSelectivity() const;
    /// The literal of a constant; an empty value for every other kind
    virtual Value constantValue() const;
    /// The estimated number of distinct values this column and other share
    virtual double commonDistinctCount(OptimizerOptions& context, const ColumnEstimate& other) const;

    /// A copy of an estimate with another distinct count, keeping its source
    /// and scan column; booleans and constants are returned unchanged
    static std::shared_ptr<ColumnEstimate> withDistinctCount(const std::shared_ptr<ColumnEstimate>& estimate, double count);

    protected:
    /// A count capped by the scan's output rows when the scan column is known
    double capped(double count) const;
};
//---------------------------------------------------------------------------
/// No statistics: 100 distinct values
class UnknownEstimate : public ColumnEstimate {
    public:
    /// The kind
    Kind kind() const override { return Kind::Unknown; }
    /// 100
    double distinctCount() const override { return 100; }
    /// 0.1 against unknown values and constants, else one in the other's distinct values
    double equalitySelectivity(const ColumnEstimate& other) const override;
};
//---------------------------------------------------------------------------
/// Only a distinct count is known
class DistinctEstimate : public ColumnEstimate {
    public:
    /// The distinct values
    double distinctValues;

    /// Constructor
    explicit DistinctEstimate(double distinctValues) : distinctValues(distinctValues) {}

    /// The kind
    Kind kind() const override { return Kind::Distinct; }
    /// The capped distinct values
    double distinctCount() const override { return capped(distinctValues); }
    /// From the distinct counts
    double equalitySelectivity(const ColumnEstimate& other) const override;
};
//---------------------------------------------------------------------------
/// A boolean that is true with a probability
class BooleanEstimate : public ColumnEstimate {
    public:
    /// The probability of TRUE
    double probability;

    /// Constructor
    explicit BooleanEstimate(double probability) : probability(probability) {}

    /// The kind
    Kind kind() const override { return Kind::Boolean; }
    /// 2
    double distinctCount() const override { return 2; }
    /// From both probabilities where the other is boolean
    double equalitySelectivity(const ColumnEstimate& other) const override;
    /// FALSE sorts before TRUE
    double lessOrEqualSelectivity(const ColumnEstimate& other) const override;
    /// The probability
    double truthSelectivity() const override { return probability; }
};
//---------------------------------------------------------------------------
/// The single primary-key column of a table: as many distinct values as rows
class KeyEstimate : public ColumnEstimate {
    public:
    /// The row count
    double rowCount;

    /// Constructor
    explicit KeyEstimate(double rowCount) : rowCount(rowCount) {}

    /// The kind
    Kind kind() const override { return Kind::Key; }
    /// The table's rows when the scan column is known, else the row count
    double unrestrictedDistinctCount() const override;
    /// The capped row count
    double distinctCount() const override { return capped(rowCount); }
    /// One in the table's rows
    double equalitySelectivity(const ColumnEstimate& other) const override;
    /// Every value of the other column occurs in the key
    double commonDistinctCount(OptimizerOptions& context, const ColumnEstimate& other) const override;

    /// The row count of the source's table; the row count without source
    double sourceTableRows() const;
};
//---------------------------------------------------------------------------
/// One column of a composite primary key
class KeyPartEstimate : public ColumnEstimate {
    public:
    /// The distinct values
    double distinctValues;
    /// The number of key columns
    uint32_t keySize;
    /// The position of the column in the key, from 0
    uint32_t keyPosition;

    /// Constructor
    KeyPartEstimate(double distinctValues, uint32_t keySize, uint32_t keyPosition) : distinctValues(distinctValues), keySize(keySize), keyPosition(keyPosition) {}

    /// The kind
    Kind kind() const override { return Kind::KeyPart; }
    /// The distinct values
    double unrestrictedDistinctCount() const override { return distinctValues; }
    /// The capped distinct values
    double distinctCount() const override { return capped(distinctValues); }
    /// As a distinct-count estimate
    double equalitySelectivity(const ColumnEstimate& other) const override;
};
//---------------------------------------------------------------------------
/// A literal
class ConstantEstimate : public ColumnEstimate {
    public:
    /// The value, possibly NULL
    Value value;

    /// Constructor
    explicit ConstantEstimate(Value value) : value(std::move(value)) {}

    /// The kind
    Kind kind() const override { return Kind::Constant; }
    /// 1
    double distinctCount() const override { return 1; }
    /// Exact against another constant, else the other's rule
    double equalitySelectivity(const ColumnEstimate& other) const override;
    /// Exact against another constant, else from a distribution
    double lessOrEqualSelectivity(const ColumnEstimate& other) const override;
    /// The value
    Value constantValue() const override { return value; }
};
//---------------------------------------------------------------------------
/// An estimate without statistics
std::shared_ptr<ColumnEstimate> makeUnknownEstimate();
/// An estimate of a distinct count only
std::shared_ptr<ColumnEstimate> makeDistinctEstimate(double count);
/// An estimate of a distinct count of a scanned column, holding its source
std::shared_ptr<ColumnEstimate> makeDistinctEstimate(std::shared_ptr<EstimateSource> source, double count);
/// An estimate of a boolean with a probability of TRUE
std::shared_ptr<ColumnEstimate> makeBooleanEstimate(double probability);
/// The estimate of a table's single primary-key column; its rows are the source's table rows
std::shared_ptr<ColumnEstimate> makeKeyEstimate(std::shared_ptr<EstimateSource> source);
/// The estimate of one column of a composite primary key
std::shared_ptr<ColumnEstimate> makeKeyPartEstimate(std::shared_ptr<EstimateSource> source, uint32_t keySize, uint32_t keyPosition, double count);
/// An estimate of one known value; copies it
std::shared_ptr<ColumnEstimate> makeConstantEstimate(const Value& value);
//---------------------------------------------------------------------------
/// The selectivity of equality between values with these distinct counts:
/// the larger count alone below 1000 distinct values on the smaller side,
/// above that growing with the smaller side's decimal magnitude
double equalitySelectivityFromDistinctCounts(double dThis, double dOther);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
