#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/CSVOptions.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The rows of a text file in CSV or plain-text format (COPY FROM a file, the
/// table function "csvview"). The operator carries the file name and the
/// options; it never opens the file.
///
/// Reading a server file is a superuser's right: the code that compiles a
/// plan checks the file name against the session's superuser right, as the
/// statement that made the plan was checked. Plans are never read from
/// client input, so their JSON is no way around that check.
class CSVScan : public Scan {
    /// The path of the file, as written in the statement
    std::string fileName;
    /// The format and syntax of the file
    CSVOptions options;
    /// Per attribute: may its fields stand for NULL? As declared: the
    /// optimizer may narrow an attribute's IU to non-nullable where a
    /// predicate drops NULLs, the rows of the file still hold them
    std::vector<bool> declaredNullable;

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor
    CSVScan(std::string fileName, std::vector<NamedIU> attributes, CSVOptions options);
    /// Constructor for reading
    explicit CSVScan(PlanReader& reader);
    /// Destructor
    ~CSVScan() override;

    /// The path of the file
    const std::string& getFileName() const { return fileName; }
    /// The options
    const CSVOptions& getOptions() const { return options; }
    /// May the fields of attribute index stand for NULL?
    bool isDeclaredNullable(uint32_t index) const { return index < declaredNullable.size() && declaredNullable[index]; }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    OperatorKind getKind() const override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
