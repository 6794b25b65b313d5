/*
 * Builds pipelines by hand and checks how a nested chain resolves to one root, which holds the
 * local state and the merged execution mode for all of them. A separate pipeline then gains a
 * source.
 */
#include "cts/codegen/algebra/Pipeline.hpp"
#include "TranslatorTestSupport.hpp"
#include "cts/algebra/Map.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pipelinetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::translatortest;
//---------------------------------------------------------------------------
TEST(Pipeline, NestedPipelinesShareTheRootsStateAndMode) {
    CodeGen codegen;
    CompilationContext context(codegen, nullptr, false);
    std::vector<std::string> log;
    Map op;
    Pipeline root(nullptr, 0, nullptr);
    RecordingTranslator owner(context, &op, &root, &log, "");
    Pipeline owned(&owner, 0, nullptr);
    // The pipeline built without an owner is not in the list, so the count is 1.
    ASSERT_EQ(context.pipelines.size(), 1u) << "an owned pipeline registers itself";
    EXPECT_EQ(context.pipelines[0], &owned);
    EXPECT_EQ(owned.translators.front(), &owner);
    EXPECT_EQ(owned.localStateSize, 32u) << "behind the morsel area";
    EXPECT_EQ(owned.localStateSlot, 0xFFFFFFFFu);

    Pipeline nested(nullptr, 1, &owned);
    Pipeline deeper(nullptr, 0, &nested);
    EXPECT_EQ(nested.root, &owned);
    // The parent is nested, yet the root is the top of the chain, not the immediate parent.
    EXPECT_EQ(deeper.root, &owned);
    EXPECT_EQ(owned.executionMode, 1) << "the root merges the nested mode";
    EXPECT_EQ(deeper.allocateLocalState(1, 0), 32u);
    // The one byte at 32 ends at 33; the next eight bytes start at the aligned offset 40, giving
    // the root a size of 48.
    EXPECT_EQ(nested.allocateLocalState(8, 0), 40u);
    EXPECT_EQ(owned.localStateSize, 48u);
    EXPECT_EQ(nested.localStateSize, 0u);

    RecordingTranslator source(context, &op, &owned, &log, "");
    root.addSource(&source, 1);
    EXPECT_EQ(root.translators.back(), &source);
    // This pipeline began with mode 0; adding the source raises it to 1.
    EXPECT_EQ(root.hasSource, 1);
    EXPECT_EQ(root.executionMode, 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
