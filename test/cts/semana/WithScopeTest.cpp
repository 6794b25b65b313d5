#include "cts/semana/WithScope.hpp"
#include "cts/algebra/Temp.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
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
    analysis.withScope = &outer;
    outer.define("a", TableBinding{"a", {}}, 1, nullptr);
    {
        WithScope inner(analysis);
        analysis.withScope = &inner;
        inner.define("b", TableBinding{"b", {}}, 3, nullptr);
        EXPECT_EQ(inner.previous, &outer);
        unsigned reachable = 0;
        for (WithScope* scope = analysis.withScope; scope; scope = scope->previous) reachable += scope->definitions.size();
        EXPECT_EQ(reachable, 2u);
    }
    EXPECT_EQ(analysis.withScope, &outer);
    try {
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
    unsigned built = 0;
    scope.define("c", TableBinding{"c", {}}, 1, [&] {
        ++built;
        return OperatorPtr();
    });
    scope.definitions["c"]->plan = OperatorPtr(new Temp());
    scope.define("c", TableBinding{"c2", {}}, 3, nullptr);
    ASSERT_EQ(scope.definitions.size(), 1u);
    auto& definition = *scope.definitions["c"];
    EXPECT_EQ(definition.binding.name, "c2");
    EXPECT_EQ(definition.state, 3);
    EXPECT_FALSE(definition.plan);
    EXPECT_FALSE(definition.referenceBuilder);
    EXPECT_EQ(built, 0u);

    scope.remove("nothing");
    EXPECT_EQ(scope.definitions.size(), 1u);
    scope.remove("c");
    EXPECT_TRUE(scope.definitions.empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
