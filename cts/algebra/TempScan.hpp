#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/Operator.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Reads the materialised result of another operator (the scanned one),
/// which it refers to and may own. Minimal for now: columns, references,
/// hashing and comparison; the full operator replaces it behind the same name.
class TempScan : public Operator {
    public:
    /// An output column handed to the constructor
    struct Element {
        /// Reference to the IU read from the scanned operator
        std::unique_ptr<IURefExpression> source;
        /// The new output IU
        std::unique_ptr<IU> iu;
    };
    /// An output column
    struct Column {
        /// Reference to the IU read from the scanned operator; parent is the temp scan
        ExpressionPtr source;
        /// The output IU, produced by the temp scan
        std::unique_ptr<IU> iu;
    };

    private:
    /// The scanned operator
    OperatorRef scanned;
    /// The scanned operator when owned, held without parent and link
    OperatorPtr scannedSlot;
    /// The output columns
    std::vector<Column> columns;

    /// Takes the elements
    void takeColumns(std::vector<Element>&& elements);

    public:
    /// Constructor; reads scanned
    TempScan(Operator* scanned, std::vector<Element> elements);
    /// Constructor; owns and reads scanned
    TempScan(OperatorPtr scanned, std::vector<Element> elements);
    /// Destructor
    ~TempScan() override;

    uint64_t hash(OperatorHashMap* records) const override;
    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateBarrier() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
    void updateProducedTypes(std::vector<IU*>& changed) override;

    /// The slot owning the scanned operator, kept by one of the temp scans
    /// reading it; null when none owns it
    OperatorPtr* findProducerSlot();

    /// The scanned operator, null when it died
    Operator* getScanned() const { return scanned.get(); }
    /// The owned scanned operator, null when not owned
    Operator* getOwnedScanned() const { return scannedSlot.get(); }
    /// The output columns
    const std::vector<Column>& getColumns() const { return columns; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
