#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OutputMapping.hpp"
#include "cts/semana/Scope.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SemanticAnalysis;
//---------------------------------------------------------------------------
/// Hands a materialisation without parent (a Temp read through temp scans)
/// to the first temp scan that reads it, so that it stands in the plan; one
/// that nothing reads is destroyed. Afterwards plan is null.
void settleMaterialization(OperatorPtr& plan);
//---------------------------------------------------------------------------
/// The states of a WITH-clause name
enum class CteState : uint8_t {
    /// Not defined yet
    None = 0,
    /// A WITH RECURSIVE query without UNION while it is analysed: references are refused
    Placeholder = 1,
    /// A complete definition materialised in a Temp
    Defined = 2,
    /// The working table of a recursive query while its recursive term is analysed
    Recursive = 3,
    /// The working table after the recursive term referred to it
    RecursiveReferenced = 4,
    /// The name of a recursive query while its non-recursive term is analysed: references are refused
    NonRecursiveTerm = 5
};
//---------------------------------------------------------------------------
/// Builds the operator that reads a definition at one reference; the
/// mappings pair each definition column's IU with the reference's own IU
using CteReferenceBuilder = std::function<OperatorPtr(std::vector<OutputMapping> mappings)>;
//---------------------------------------------------------------------------
/// The definition of one WITH-clause name: what the WITH-clause analysis
/// needs to make a reference to it
struct CteDefinition {
    /// The name as it can be qualified, with its columns
    TableBinding binding;
    /// Builds the operator that reads the definition at a reference; may be empty
    CteReferenceBuilder referenceBuilder;
    /// The state the WITH-clause analysis keeps for the definition
    CteState state = CteState::None;
    /// The definition's materialisation (a Temp without parent), or null
    OperatorPtr plan;
    /// The expression-subquery depth of the analysis of the recursive term (state Recursive)
    uint32_t subqueryDepth = 0;
    /// The recursive term's reading of the working table, once it referred to it
    Operator* recursiveScan = nullptr;
    /// The 0A000 refusal of a reference in state Placeholder, where it is
    /// more precise than the missing union (ORDER BY over a recursive union); or null
    const char* placeholderRefusal = nullptr;

    /// Constructor
    CteDefinition() = default;
    /// Destructor; settles the ownership of the plan
    ~CteDefinition();
    CteDefinition(const CteDefinition&) = delete;
    CteDefinition& operator=(const CteDefinition&) = delete;

    /// Hands the plan to the first temp scan that reads it, so that it
    /// stands in the query's plan; a plan nothing reads is destroyed
    void settlePlan();
};
//---------------------------------------------------------------------------
/// The names defined by one WITH clause, linked to the scope of the
/// enclosing WITH clause. The analysis context points to the innermost live
/// scope; a destroyed scope (also during unwinding) restores the enclosing one.
class WithScope {
    public:
    /// The analysis context (not owned)
    SemanticAnalysis* context;
    /// The enclosing WITH scope, or null
    WithScope* previous;
    /// The definitions by name
    tsl::hopscotch_map<std::string, std::unique_ptr<CteDefinition>> definitions;

    /// Constructor; remembers the context's current WITH scope but does not install itself
    explicit WithScope(SemanticAnalysis& context);
    /// Destructor; restores the context's WITH scope, then settles every plan
    ~WithScope();

    WithScope(const WithScope&) = delete;
    WithScope& operator=(const WithScope&) = delete;

    /// Ends the scope before its destruction: restores the context's WITH
    /// scope and settles every plan, so that the definitions' Temps stand in
    /// the statement's plan before it is finished; the scope is empty afterwards
    void end();
    /// Defines a name, replacing an earlier definition (whose plan is settled)
    void define(std::string name, TableBinding binding, CteState state, CteReferenceBuilder referenceBuilder);
    /// Defines a name materialised by temp (a Temp, taken over), read
    /// through temp scans that do not hold it until the definition ends
    void addMaterialized(std::string name, TableBinding binding, CteState state, OperatorPtr temp);
    /// Forgets a name, settling its plan; nothing happens when it is not defined
    void remove(const std::string& name);
    /// The definition of a name in this scope, or null
    CteDefinition* find(const std::string& name);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
