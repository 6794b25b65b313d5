/*
 * Checks how nested WITH scopes keep their definitions and how a scope gives them up when it ends.
 * A scope remembers the context's current scope when it is constructed, and the tests then install
 * the new one in analysis.withScope by hand. Ending a scope, through its destructor or through
 * end(), puts the remembered scope back and settles the materialised plans: one that was read
 * moves to its TempScan, an unread one is dropped. Settings and options are declared before the
 * analysis, and the analysis before its scopes, so they are destroyed in the reverse order.
 */
#include "cts/semana/WithScope.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace withscopetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(WithScope, NestingRestoresTheEnclosingScope)
// The context points to the innermost live scope, also after a failure inside
{
    SessionSettings settings;
    OptimizerOptions options;
    SemanticAnalysis analysis(&settings, &options, nullptr);
    WithScope outer(analysis);
    EXPECT_EQ(outer.previous, nullptr);
    // Installed by hand, so that the next scope constructed finds outer as its predecessor.
    analysis.withScope = &outer;
    outer.define("a", TableBinding{"a", {}}, CteState::Placeholder, nullptr);
    {
        // Constructed before the assignment below; the other way round it would record itself as
        // its own predecessor, and the walk over previous would not end.
        WithScope inner(analysis);
        analysis.withScope = &inner;
        inner.define("b", TableBinding{"b", {}}, CteState::Recursive, nullptr);
        EXPECT_EQ(inner.previous, &outer);
        unsigned reachable = 0;
        // Follows the chain from the innermost scope outwards: one definition in inner plus one in
        // outer gives 2.
        for (WithScope* scope = analysis.withScope; scope; scope = scope->previous) reachable += scope->definitions.size();
        EXPECT_EQ(reachable, 2u);
    }
    // Nothing in the test resets the pointer; inner's destructor did it at the closing brace.
    EXPECT_EQ(analysis.withScope, &outer);
    try {
        // Unwinding destroys this scope before the handler is entered, so the context is already
        // restored when the handler runs.
        WithScope failing(analysis);
        analysis.withScope = &failing;
        throw std::runtime_error("analysis failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(analysis.withScope, &outer);
}
//---------------------------------------------------------------------------
TEST(WithScope, DefineReplacesAndRemoveForgets)
// A second definition of a name replaces the first, dropping its plan; removing an unknown name does nothing
{
    SessionSettings settings;
    OptimizerOptions options;
    SemanticAnalysis analysis(&settings, &options, nullptr);
    WithScope scope(analysis);
    // Counts calls of the builder. It has to stay 0, since defining and replacing a name must not
    // build a reference.
    unsigned built = 0;
    scope.define("c", TableBinding{"c", {}}, CteState::Placeholder, [&](std::vector<OutputMapping>) {
        ++built;
        return OperatorPtr();
    });
    // Set directly, so that the first definition has a plan to lose when it is replaced.
    scope.definitions["c"]->plan = OperatorPtr(new Temp());
    // Same key but another binding name, which shows below which of the two definitions survived.
    scope.define("c", TableBinding{"c2", {}}, CteState::Recursive, nullptr);
    ASSERT_EQ(scope.definitions.size(), 1u);
    // Looked up only after the second define, so it refers to the replacement.
    auto& definition = *scope.definitions["c"];
    EXPECT_EQ(definition.binding.name, "c2");
    EXPECT_EQ(definition.state, CteState::Recursive);
    EXPECT_FALSE(definition.plan);
    EXPECT_FALSE(definition.referenceBuilder);
    EXPECT_EQ(built, 0u);

    scope.remove("nothing");
    EXPECT_EQ(scope.definitions.size(), 1u);
    scope.remove("c");
    EXPECT_TRUE(scope.definitions.empty());
}
//---------------------------------------------------------------------------
TEST(WithScope, EndingHandsAMaterialisationToItsReader)
// A read Temp moves under a scan of it; an unread one dies with its definition
{
    SessionSettings settings;
    OptimizerOptions options;
    SemanticAnalysis analysis(&settings, &options, nullptr);
    // Declared outside the block, so the reader outlives the scope and can be examined after the
    // handover.
    OperatorPtr reader;
    {
        WithScope scope(analysis);
        std::vector<NamedIU> columns;
        columns.push_back(NamedIU{"x", std::make_unique<IU>(typeword::make(SqlTypeId::Integer), "x")});
        // Taken before columns is moved away. The IU lives on the heap, so moving its unique_ptr
        // leaves this address unchanged.
        IU* column = columns.back().iu.get();
        // The raw pointer is kept only for comparison; ownership goes to the scope in the next
        // call.
        auto* temp = new Temp(OperatorPtr(new InlineTable(std::move(columns), 1, {})));
        scope.addMaterialized("read", TableBinding{"read", {ColumnBinding{"x", column, {}, false}}}, CteState::Defined, OperatorPtr(temp));
        scope.addMaterialized("unread", TableBinding{"unread", {}}, CteState::Defined, OperatorPtr(new Temp(OperatorPtr(new InlineTable({}, 1, {})))));
        std::vector<OutputMapping> mappings;
        // Maps the materialised column x to a new IU y, which the reference produces under its own
        // identity.
        mappings.emplace_back(column, std::make_unique<IU>(typeword::make(SqlTypeId::Integer), "y"));
        reader = scope.find("read")->referenceBuilder(std::move(mappings));
        ASSERT_EQ(reader->getKind(), OperatorKind::TempScan);
        // While the scope lives, the Temp stays with its definition and the scan has no input yet.
        EXPECT_EQ(static_cast<TempScan&>(*reader).getPipelineBreaker(), nullptr);
        EXPECT_EQ(scope.find("read")->plan.get(), temp);
        EXPECT_EQ(scope.find("nothing"), nullptr);
    }
    auto& scan = static_cast<TempScan&>(*reader);
    // Fatal on failure, because the checks below dereference the pointer.
    ASSERT_NE(scan.getPipelineBreaker(), nullptr);
    EXPECT_EQ(scan.getPipelineBreaker(), scan.getScannedOperator());
    EXPECT_EQ(scan.getPipelineBreaker()->getKind(), OperatorKind::Temp);
}
//---------------------------------------------------------------------------
TEST(WithScope, EndBeforeDestructionSettlesAndRestores)
// A statement ends its scope before finishing its plan; the destructor then changes nothing
{
    SessionSettings settings;
    OptimizerOptions options;
    SemanticAnalysis analysis(&settings, &options, nullptr);
    WithScope outer(analysis);
    analysis.withScope = &outer;
    OperatorPtr reader;
    {
        WithScope scope(analysis);
        analysis.withScope = &scope;
        auto* temp = new Temp(OperatorPtr(new InlineTable({}, 1, {})));
        scope.addMaterialized("t", TableBinding{"t", {}}, CteState::Defined, OperatorPtr(temp));
        // Building a reference is what marks the Temp as read; without it, ending the scope would
        // drop the plan.
        reader = scope.find("t")->referenceBuilder({});
        // Does the destructor's work early: it restores outer, clears the definitions and moves
        // the Temp under its scan.
        scope.end();
        EXPECT_EQ(analysis.withScope, &outer);
        EXPECT_TRUE(scope.definitions.empty());
        EXPECT_EQ(static_cast<TempScan&>(*reader).getPipelineBreaker(), temp);
    }
    // The scope has now been ended twice, by end() and by its destructor, and the context still
    // points to outer.
    EXPECT_EQ(analysis.withScope, &outer);
    EXPECT_NE(static_cast<TempScan&>(*reader).getPipelineBreaker(), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
