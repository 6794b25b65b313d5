#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/Setting.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogTableObject;
class TableSample;
struct EstimateSource;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// Use sample for TableScan (read by the table scan's estimate)
extern TypedSetting<bool> useSampleSetting;
/// Use sample for StreamScan (read by the stream scan's estimate)
extern TypedSetting<bool> useSampleStreamSetting;
//---------------------------------------------------------------------------
/// An output column of a scan: its name and its IU, produced by the scan
struct NamedIU {
    /// The column name
    std::string name;
    /// The IU
    std::unique_ptr<IU> iu;
};
//---------------------------------------------------------------------------
/// The comparison of a restriction; modes 2 to 9 are the comparison codes plus 2
enum class RestrictionMode : uint32_t {
    /// No tuple qualifies
    False = 0,
    /// x IS NOT NULL
    IsNotNull = 1,
    /// x = v
    Equal = 2,
    /// x <> v
    NotEqual = 3,
    /// x IS NOT DISTINCT FROM v
    Is = 4,
    /// x IS DISTINCT FROM v
    IsNot = 5,
    /// x < v
    Less = 6,
    /// x <= v
    LessOrEqual = 7,
    /// x > v
    Greater = 8,
    /// x >= v
    GreaterOrEqual = 9,
    /// v <= x <= u
    ClosedRange = 10,
    /// v < x <= u
    OpenClosedRange = 11,
    /// v <= x < u
    ClosedOpenRange = 12,
    /// v < x < u
    OpenRange = 13
};
/// The plan name of a restriction mode ("[)"), null past the last mode
const char* restrictionModeName(uint32_t mode);
//---------------------------------------------------------------------------
/// A simple predicate on one output column of a scan. The bounds do not
/// depend on the scanned tuple; the scan is their parent.
struct ScanRestriction {
    /// The index of the column among the scan's attributes
    uint32_t attribute = 0;
    /// The comparison
    RestrictionMode mode = RestrictionMode::False;
    /// The value or lower bound; present from mode Equal on
    ExpressionPtr value;
    /// The upper bound; present for the range modes only
    ExpressionPtr upper;
    /// The collation of the comparison; all zero for none
    Collation collate{};

    /// Does the restriction leave a single value of its attribute, a column
    /// of the given type? "=" and "is" do without a collation against a
    /// value of that type. Under a collation they admit every value the
    /// collation equates ('a' and 'A' when it ignores case), against another
    /// type every value that compares alike with it (texts that differ in
    /// trailing blanks against a char, the local times of a skipped hour
    /// against the instant they name).
    bool fixesValue(TypeWord attributeType) const;
};
//---------------------------------------------------------------------------
/// How a computed column of a scan is computed
enum class ComputationMode : uint8_t {
    /// From the scanned tuple's values
    Access = 0
};
//---------------------------------------------------------------------------
/// A column a scan computes from each scanned tuple; the scan produces the IU
/// and is the parent of the expression
struct ScanComputation {
    /// The computed IU
    std::unique_ptr<IU> iu;
    /// The expression computing it
    ExpressionPtr expression;
    /// How it is computed
    ComputationMode mode = ComputationMode::Access;
    /// May the scan skip tuples whose computed value is NULL?
    bool skipNullValues = false;
};
//---------------------------------------------------------------------------
/// A join key that a scan column compares with
struct IUKeyPosition {
    /// The key's position among the join's keys
    uint32_t key = 0;
    /// The comparison's collation; an index serves the key only under its own
    Collation collate{};
};
/// The join keys by the scan column IUs they compare with
using IUKeyPositions = tsl::hopscotch_map<IU*, IUKeyPosition>;
//---------------------------------------------------------------------------
/// The base of every operator that produces tuples without an input: the
/// output columns (attributes) and the filter on them, split into simple
/// restrictions and residual predicates, and the computed columns. The scan
/// produces every attribute and computation IU and is the parent of every
/// expression it holds.
class Scan : public Operator {
    protected:
    /// The output columns, in output order
    std::vector<NamedIU> attributes;
    /// The residual predicates; the filter is their conjunction with the restrictions
    std::vector<ExpressionPtr> residuals;
    /// The restrictions, at most one per attribute once merged
    std::vector<ScanRestriction> restrictions;
    /// The computed columns
    std::vector<ScanComputation> computations;

    /// Constructor; takes the attributes and produces their IUs
    explicit Scan(std::vector<NamedIU> attributes);
    /// Constructor; everything empty (reading)
    Scan();

    /// Reads or writes "attributes", "restrictions", "residuals" and
    /// "computations"; reading replaces them and restores producers and parents
    void serializeFields(const PlanSerializer& serializer);
    /// The shared part of equals: equal columns, computations, restrictions and
    /// residuals (the last two as sets); the mapping of other's IUs onto
    /// this scan's, empty when they differ
    std::optional<IUMapping> equalsBase(const Scan& other) const;
    /// Adds the dependencies implied by the restrictions and residuals
    void addBaseDependencies(FunctionalDependencies& dependencies) const;
    /// The cached dependencies, built on first use: with atMostOneRow the
    /// empty set is a key of every visible IU, then the base dependencies
    const FunctionalDependencies* buildFunctionalDependencies(bool atMostOneRow);
    /// The answer of producesSingleTuple for a scan of a known row count
    bool producesSingleTupleOf(uint64_t rowCount, bool exactlyOne) const;
    /// The sole restriction "false" in place of the filter: no tuple qualifies
    void makeEmpty();

    //--- Restriction derivation (ScanOptimization.cpp) ------------------------
    /// The index of the attribute an expression references directly, or -1
    int32_t attributeIndexOf(const Expression& expression) const;
    /// Turns the residual in the slot into restrictions where it has a simple
    /// shape; true when it is fully represented by them (the caller removes
    /// it). A BETWEEN or prefix test of which only one bound became a
    /// restriction is left in the slot as the comparison of the other bound.
    bool tryMakeRestriction(ExpressionPtr& residual);
    /// Merges the comparison of attribute with the tuple-independent value
    /// under a comparison code into the restrictions; true when it is
    /// represented there (value moved out of its slot, or not needed)
    bool addComparisonRestriction(uint32_t attribute, ExpressionPtr& value, uint32_t code, const Collation& collate);
    /// Adds lower with ">=" and upper with upperCode; with only one of them
    /// added the residual becomes the comparison of the other one
    bool addBoundsRestriction(ExpressionPtr& residual, uint32_t attribute, ExpressionPtr& lower, ExpressionPtr& upper, uint32_t upperCode, const Collation& collate);
    /// What evaluating the residual, with the computations it reads, may raise
    ErrorRisk residualErrorRisk(const Expression& residual) const;
    /// Orders the residuals by their error risk: those that cannot raise an
    /// error are evaluated first and may remove the tuples a later one would
    /// fail on
    void orderResidualsByErrorRisk();
    /// Sets skipNullValues of the computations a residual rejects (or keeps)
    /// NULL for; true when a computation matched
    bool markSkipNullValues(const ExpressionPtr& residual);
    /// Does a restriction reject NULL values of its attribute?
    static bool rejectsNull(const ScanRestriction& restriction);
    //--- End of restriction derivation ----------------------------------------

    //--- Estimation (ScanEstimation.cpp) --------------------------------------
    /// The selectivity (0 to 1) of the filter for a relation of rows rows:
    /// the restrictions' from the estimates of their attributes and bounds,
    /// then estimateResidualsAndComputations
    double restrictionSelectivity(OptimizerOptions& context, uint64_t rows);
    /// The last step of every estimate: gives every attribute estimate with a
    /// source and no origin its origin, the scan's size being that of the
    /// selectivities on entry; appends the residuals' selectivities; estimates
    /// every computation
    void estimateResidualsAndComputations(OptimizerOptions& context, std::vector<double>& selectivities, uint64_t rows);
    /// The cardinality (at least 1) from the sample of the statistics, whose
    /// relation has columns of the given types; attribute i is column i.
    /// Without sample rows, the relation's rows times restrictionSelectivity.
    double estimateFromSample(OptimizerOptions& context, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& statistics);
    /// The cardinality (at least 1) of a scan of a catalog relation from its
    /// statistics: the attributes with a column record get estimates sharing
    /// one source (a distribution for numeric columns, a distinct count for
    /// the others); the filter's selectivity comes from the sample when
    /// useSample is set, else from the estimates; afterwards those
    /// attributes record their column and the cardinality
    double estimateFromStatistics(OptimizerOptions& context, const TableSample& statistics, CatalogTableObject& relation, bool useSample);
    /// Gives every attribute with a column record of the statistics a new
    /// estimate with the source: a distribution for numeric columns, a
    /// distinct count for the others; returns the number of such attributes
    size_t estimateColumnsFromStatistics(const TableSample& statistics, const std::shared_ptr<EstimateSource>& source);
    //--- End of estimation ----------------------------------------------------

    public:
    /// Destructor; computations, restrictions, residuals, then attributes
    ~Scan() override;

    /// Adds a filter predicate; conjunctions are split into their conjuncts, in order
    void addResidual(std::unique_ptr<Expression> predicate);
    /// Appends a computed column
    IU* addComputation(std::unique_ptr<IU> iu, std::unique_ptr<Expression> expression, bool skipNullValues = false);
    /// Appends a restriction; the bounds (may be null) are placed under the scan
    void appendRestriction(uint32_t attribute, RestrictionMode mode, std::unique_ptr<Expression> value, std::unique_ptr<Expression> upper, Collation collate = {});

    /// The output columns
    const std::vector<NamedIU>& getAttributes() const { return attributes; }
    /// The residual predicates
    const std::vector<ExpressionPtr>& getResiduals() const { return residuals; }
    /// The restrictions
    const std::vector<ScanRestriction>& getRestrictions() const { return restrictions; }
    /// The computed columns
    const std::vector<ScanComputation>& getComputations() const { return computations; }

    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorShape getShape() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateBarrier() override;

    /// Sets the estimate of the IU of computation index; nothing unless overridden
    virtual void estimateComputation(OptimizerOptions& context, uint32_t index);
    /// Can an index serve lookups on the columns mapped to key positions?
    /// scanRows receives the scan's cardinality, rowsPerLookup the rows one
    /// lookup finds; false (outputs unchanged) unless overridden
    virtual bool findIndexLookup(OptimizerOptions& context, const IUKeyPositions& keys, double& scanRows, double& rowsPerLookup);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
