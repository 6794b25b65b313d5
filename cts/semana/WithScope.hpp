#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Operator.hpp"
#include "cts/semana/Scope.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SemanticAnalysis;
//---------------------------------------------------------------------------
/// The definition of one WITH-clause name: what the WITH-clause analysis
/// needs to make a reference to it
struct CteDefinition {
    /// The name as it can be qualified, with its columns
    TableBinding binding;
    /// Builds the operator that reads the definition at a reference; may be empty
    std::function<OperatorPtr()> referenceBuilder;
    /// The state the WITH-clause analysis keeps for the definition
    uint8_t state = 0;
    /// The definition's plan, or null
    OperatorPtr plan;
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
    /// Destructor; restores the context's WITH scope
    ~WithScope();

    WithScope(const WithScope&) = delete;
    WithScope& operator=(const WithScope&) = delete;

    /// Defines a name, replacing an earlier definition (and its plan)
    void define(std::string name, TableBinding binding, uint8_t state, std::function<OperatorPtr()> referenceBuilder);
    /// Forgets a name; nothing happens when it is not defined
    void remove(const std::string& name);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
