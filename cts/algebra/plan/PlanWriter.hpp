#pragma once
//---------------------------------------------------------------------------
#include "infra/util/JSONWriter.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <tsl/hopscotch_map.h>
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class IU;
class Operator;
//---------------------------------------------------------------------------
/// The state of writing one plan document: a JSON writer that gives every IU
/// a name unique within the document (defined at its first occurrence,
/// referred to by name afterwards) and every operator a small id (assigned
/// when first needed). One writer serves one document; two roots written with
/// it share names and ids. The IUs and operators seen must outlive it.
class PlanWriter : public JSONWriter {
    public:
    /// Text offsets of operators, owned by the caller
    using OperatorOffsets = tsl::hopscotch_map<const Operator*, uint64_t>;
    /// The names of the IUs defined so far
    using IUNames = tsl::hopscotch_map<const IU*, std::string>;

    private:
    /// The name under which each IU has been defined
    IUNames iuNames;
    /// Every name given out so far
    tsl::hopscotch_set<std::string> usedNames;
    /// The id of each operator
    tsl::hopscotch_map<const Operator*, uint32_t> operatorIds;
    /// The text offset behind each operator's id, when installed
    OperatorOffsets* operatorOffsets = nullptr;

    public:
    /// Constructor
    explicit PlanWriter(OutputStream& out);
    /// Destructor; writes nothing
    ~PlanWriter();

    /// Install a map that receives, for every operator written, the text
    /// offset behind its "operatorId" value; the output must then be a StringOutputStream
    void setOperatorOffsets(OperatorOffsets* offsets) { operatorOffsets = offsets; }
    /// The names of the IUs defined so far
    const IUNames& getIUNames() const { return iuNames; }

    /// Write an IU at the current value position: its name when already defined, else its definition
    void writeIU(const IU* iu);
    /// Write the IU held by an owning slot
    void writeIU(const std::unique_ptr<IU>& slot) { writeIU(slot.get()); }
    /// Choose the IU's name and write its definition object {"iu", "type"}
    void writeIUDefinition(const IU* iu);
    /// The operator's id, assigned on first need; 0 for null
    uint32_t operatorId(const Operator* op);
    /// Write the member "operatorId" and record the text offset behind it
    void writeOperatorId(JSONWriter::Object& object, const Operator* op);
};
//---------------------------------------------------------------------------
/// Write the first members of an operator object: "operator", "cardinality" (when estimated), "operatorId"
void writeOperatorHeader(JSONWriter::Object& object, const Operator& op);
/// Write the member "expression": the operation name for binary, unary and n-ary expressions, else the kind name
void writeExpressionHeader(JSONWriter::Object& object, const Expression& expression);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
