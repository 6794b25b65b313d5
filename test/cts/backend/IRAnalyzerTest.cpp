/*
 * Checks the analysis that orders a function's blocks, finds its loops, computes how long values
 * live and hands out byte slots for them, plus the map from instruction ids to lines of an IR
 * dump. The tests build small IR functions by hand, run the analyzer and read its tables directly.
 * The steps build on each other: analyzeLoops settles the block positions, computeLiveness states
 * its ranges in those positions, so the liveness tests call the two in that order. The slot tests
 * then count uses down and watch registers return to the free lists. Block ids, list indices,
 * positions in blockOrder and value numbers are separate numberings and must not be mixed in an
 * expectation.
 */
#include "cts/backend/IRAnalyzer.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iranalyzertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Indices = std::vector<uint32_t>;
const IRType boolType(IRTypeKind::Bool);
const IRType int32(IRTypeKind::Int32);
constexpr uint32_t none = IRAnalyzerBase::noPosition;
//---------------------------------------------------------------------------
/// A function of (bool c, i32 k) whose blocks are created in list order and
/// end in br, condbr on c, or a switch on k (first successor the default),
/// as the successor table says; no successor is a return
struct FlowGraph {
    /// The program and its function
    ProgramWithFunction f{{boolType, int32}};
    /// The block ids by list index
    std::vector<uint32_t> blocks;

    /// Constructor
    explicit FlowGraph(const std::vector<Indices>& successors) {
        IRProgram& program = f.program;
        // The entry comes with the function and takes index 0, so the loop below creates only the
        // others. The blocks must all exist before the first terminator is written, because a
        // successor may have a higher index than the block that names it.
        blocks.push_back(f.entry);
        while (blocks.size() < successors.size()) blocks.push_back(program.createBlock(f.function, {}));
        for (size_t index = 0; index < successors.size(); ++index) {
            program.setInsertBlock(blocks[index]);
            const Indices& targets = successors[index];
            // The number of successors alone picks the terminator, so a block with one or two
            // successors never becomes a switch.
            if (targets.empty()) {
                program.createReturnVoid();
            } else if (targets.size() == 1) {
                program.createBr(blocks[targets[0]]);
            } else if (targets.size() == 2) {
                program.createCondBr(f.argument(0), blocks[targets[0]], blocks[targets[1]]);
            } else {
                std::vector<IRProgram::SwitchCase> cases;
                // Case values are the places in the successor list, starting at 1 because place 0
                // is the default. For {1, 3, 2} the default goes to block 1, value 1 to block 3
                // and value 2 to block 2.
                for (size_t k = 1; k < targets.size(); ++k) cases.push_back({program.constInt32(static_cast<int32_t>(k)), blocks[targets[k]]});
                program.createSwitch(f.argument(1), cases.data(), static_cast<uint32_t>(cases.size()), blocks[targets[0]]);
            }
        }
    }
    /// The list index of a block id
    uint32_t indexOf(uint32_t block) const { return static_cast<uint32_t>(std::find(blocks.begin(), blocks.end(), block) - blocks.begin()); }
    /// The list indices of an order of block ids
    template <typename Order>
    Indices indicesOf(const Order& order) const {
        Indices result;
        // An id that is not in the list becomes blocks.size(), an index no block has, so a stray
        // block shows up as a mismatch in the comparison.
        for (uint32_t block : order) result.push_back(indexOf(block));
        return result;
    }
};
//---------------------------------------------------------------------------
/// The fields of a loop record the loop analysis fills
struct LoopShape {
    // The parent is an index into the analyzer's loops, and the root at index 0 is its own parent
    // at depth 0. Both positions count in blockOrder and are inclusive: {0, 1, 1, 2} is a loop
    // directly under the root that covers positions 1 and 2.
    uint32_t parent, depth, firstPosition, lastPosition;
    // EXPECT_EQ on whole vectors needs this comparison. PrintTo below has to stay in the same
    // namespace as the type, since GoogleTest finds it by argument-dependent lookup when it prints
    // a mismatch.
    bool operator==(const LoopShape&) const = default;
};
//---------------------------------------------------------------------------
std::vector<LoopShape> shapesOf(const std::vector<LoopInfo>& loops) {
    // Copies just the four shape fields, so the pressure counts that a LoopInfo also holds take no
    // part in the comparison.
    std::vector<LoopShape> result;
    for (const LoopInfo& loop : loops) result.push_back({loop.parent, loop.depth, loop.firstPosition, loop.lastPosition});
    return result;
}
//---------------------------------------------------------------------------
void PrintTo(const LoopShape& shape, std::ostream* out) {
    *out << "{parent " << shape.parent << ", depth " << shape.depth << ", " << shape.firstPosition << ".." << shape.lastPosition << "}";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, LoopForestAndBlockOrder) {
    struct Case {
        const char* name;
        std::vector<Indices> successors;
        // The expected blockOrder, written as list indices; unreachable blocks are left out.
        Indices order;
        // The loop of each ordered block, indexed by position and not by list index. With order
        // {0, 1, 3, 2} and loops {0, 1, 1, 0}, block 3 lies in loop 1 and block 2 in the root.
        Indices blockLoop;
        std::vector<LoopShape> loops;
        // The list indices of the blocks expected to carry the join mark.
        Indices joins;
    };
    // In the second case block 3 closes the loop headed by 1, so it must move ahead of the exit 2
    // to make the loop the unbroken range 1..2. A back edge to the entry adds no loop beside the
    // root and no join mark. Edges from unreachable blocks do not count: block 2 of that case is
    // named by blocks 0 and 1, yet is no join. Two edges from one branch to the same target do
    // make a join.
    const Case cases[] = {
        {"diamond", {{1, 2}, {3}, {3}, {}}, {0, 1, 2, 3}, {0, 0, 0, 0}, {{0, 0, 0, 3}}, {3}},
        {"loop with exit before latch", {{1}, {3, 2}, {}, {1}}, {0, 1, 3, 2}, {0, 1, 1, 0}, {{0, 0, 0, 3}, {0, 1, 1, 2}}, {1}},
        {"self loop", {{1}, {1, 2}, {}}, {0, 1, 2}, {0, 1, 0}, {{0, 0, 0, 2}, {0, 1, 1, 1}}, {1}},
        {"nested loops", {{1}, {2, 5}, {3, 4}, {2}, {1}, {}}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 2, 1, 0}, {{0, 0, 0, 5}, {0, 1, 1, 4}, {1, 2, 2, 3}}, {1, 2}},
        {"outer latch inside the inner loop", {{1}, {2, 4}, {3}, {2, 1}, {}}, {0, 1, 2, 3, 4}, {0, 1, 2, 2, 0}, {{0, 0, 0, 4}, {0, 1, 1, 3}, {1, 2, 2, 3}}, {1, 2}},
        {"back edge to the entry", {{1}, {0, 2}, {}}, {0, 1, 2}, {0, 0, 0}, {{0, 0, 0, 2}}, {}},
        {"unreachable blocks", {{2}, {2}, {3}, {}, {1}}, {0, 2, 3}, {0, 0, 0}, {{0, 0, 0, 2}}, {}},
        {"both branch targets the same", {{1, 1}, {}}, {0, 1}, {0, 0}, {{0, 0, 0, 1}}, {1}},
        {"switch explores the list order", {{1, 3, 2}, {}, {}, {}}, {0, 1, 2, 3}, {0, 0, 0, 0}, {{0, 0, 0, 3}}, {}},
        {"single block", {{}}, {0}, {0}, {{0, 0, 0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowGraph graph(c.successors);
        IRAnalyzerBase analyzer(&graph.f.program, true);
        analyzer.analyzeLoops(graph.f.function);
        EXPECT_EQ(graph.indicesOf(analyzer.blockOrder), c.order);
        EXPECT_EQ(analyzer.blockLoop, c.blockLoop);
        EXPECT_EQ(shapesOf(analyzer.loops), c.loops);
        // One queue head per ordered block, because releases are deferred to the end of a block
        // position.
        EXPECT_EQ(analyzer.deferredReleases.size(), c.order.size());
        for (uint32_t position = 0; position < c.order.size(); ++position) {
            uint32_t index = c.order[position];
            SCOPED_TRACE(index);
            bool join = std::find(c.joins.begin(), c.joins.end(), index) != c.joins.end();
            // The lowest bit holds the join mark and the bits above it the position. Block 3 of
            // the diamond is at position 3 and is a join, so its number is 2 * 3 + 1 = 7.
            EXPECT_EQ(graph.f.program.block(graph.blocks[index]).orderNumber, 2 * position + join);
            EXPECT_EQ(analyzer.blockPosition(graph.blocks[index]), position);
        }
        // The loop above visits reachable blocks only. This one goes over the whole list, so that
        // blocks 1 and 4 of the unreachable case must report noPosition while no reachable block
        // may do so.
        for (uint32_t index = 0; index < graph.blocks.size(); ++index) {
            bool reachable = std::find(c.order.begin(), c.order.end(), index) != c.order.end();
            EXPECT_EQ(analyzer.blockPosition(graph.blocks[index]) == none, !reachable) << "block " << index;
        }
    }
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, ReversePostOrderBeforeTheLoopPass) {
    // entry, H, X, B: the search explores B before X, so X precedes B until the loop pass
    FlowGraph graph({{1}, {3, 2}, {}, {1}});
    IRAnalyzerBase analyzer(&graph.f.program, true);
    // Runs the ordering without the loop pass. The same graph gives 0, 1, 3, 2 in the test above,
    // where analyzeLoops has pulled B next to its header.
    analyzer.computeBlockOrder(graph.f.function);
    EXPECT_EQ(graph.indicesOf(analyzer.blockOrder), (Indices{0, 1, 2, 3}));
    for (uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(graph.f.program.block(graph.blocks[index]).listPosition, index);
        // H, entered from the entry and from B, is a join already
        EXPECT_EQ(graph.f.program.block(graph.blocks[index]).orderNumber, 2 * index + (index == 1));
    }
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, IrreducibleFlowFails) {
    // The cycle 1 <-> 2 is entered at both blocks
    FlowGraph graph({{1, 2}, {2}, {1}});
    IRAnalyzerBase analyzer(&graph.f.program, true);
    // Capturing has to begin before the call, as the message is written to stderr ahead of the
    // exception. GetCapturedStderr ends the capture, so it belongs after the throw has been
    // caught.
    testing::internal::CaptureStderr();
    EXPECT_THROW(analyzer.analyzeLoops(graph.f.function), IRAnalyzerBase::CompilationFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "irreducible loop found\n");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A function of (i32 a, bool c) with the blocks entry, H, B, X in list order
class LivenessTest : public ::testing::Test {
    protected:
    // Members are initialised in the order of their declaration, so the function must stand before
    // the reference and the ids taken from it, and the blocks are created in the order H, B, X.
    // Creating them leaves the entry as the insertion block, which is why tests add instructions
    // to it without calling setInsertBlock.
    ProgramWithFunction f{{int32, boolType}, true, int32};
    IRProgram& program = f.program;
    uint32_t a = f.argument(0), c = f.argument(1);
    uint32_t entry = f.entry;
    uint32_t header = program.createBlock(f.function, "H");
    uint32_t body = program.createBlock(f.function, "B");
    uint32_t exit = program.createBlock(f.function, "X");

    /// The liveness of a value; fails the test when it has none
    ValueLiveness of(const IRAnalyzerBase& analyzer, uint32_t value) {
        const ValueLiveness* liveness = analyzer.livenessOf(value);
        // ASSERT_NE cannot be used in a function that returns a value. The check therefore only
        // records the failure, and the empty record returned below keeps the caller from reading
        // through a null pointer.
        EXPECT_NE(liveness, nullptr);
        return liveness ? *liveness : ValueLiveness{};
    }
    /// The ids listed under a position of liveRangesByStart
    Indices listedAt(const IRAnalyzerBase& analyzer, uint32_t position) {
        Indices ids;
        // A position at which no range is listed yields a null pointer rather than an empty list;
        // here both turn into an empty result.
        if (auto* entries = analyzer.liveRangesAt(position))
            for (const LiveRangeEntry& entry : *entries) ids.push_back(entry.instruction);
        return ids;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(LivenessTest, ValueDefinedBeforeALoopLivesThroughIt) {
    // entry: x = a + a; H: condbr c, B, X; B: y = x * x, back to H; X: return a
    uint32_t x = program.createAdd(a, a);
    program.createBr(header);
    program.setInsertBlock(header);
    program.createCondBr(c, body, exit);
    program.setInsertBlock(body);
    uint32_t y = program.createMul(x, x);
    program.createBr(header);
    program.setInsertBlock(exit);
    program.createReturn(a);

    // With false as the second argument the function's arguments get liveness records too, which
    // the checks on c and a below depend on. The next test passes true and expects none for a.
    IRAnalyzerBase analyzer(&program, false);
    analyzer.analyzeLoops(f.function);
    analyzer.computeLiveness(f.function);
    ASSERT_EQ(analyzer.blockOrder.size(), 4u);
    ASSERT_EQ(shapesOf(analyzer.loops), (std::vector<LoopShape>{{0, 0, 0, 3}, {0, 1, 1, 2}}));

    // The last use of x is in B at position 2, but B runs again on each iteration while x is
    // computed once. Its register must stay taken through the whole loop at 1..2, so the end moves
    // to 2 + 1 = 3 and is marked as extended.
    ValueLiveness lx = of(analyzer, x);
    EXPECT_EQ(lx.start, 0u);
    EXPECT_EQ(lx.end, 3u) << "the loop's last position + 1";
    EXPECT_EQ(lx.endExtended, 1);
    EXPECT_EQ(lx.startExtended, 0);
    // The definition counts as a reference: one for it and two for the operands of x * x.
    EXPECT_EQ(lx.references, 3u);
    EXPECT_EQ(lx.definitionPosition, 0u);
    EXPECT_EQ(lx.loop, 0u);
    // The last user is kept as a value number, not as an instruction id, hence the conversion of
    // y.
    EXPECT_EQ(lx.lastUser, static_cast<uint32_t>(IRInstruction::valueNumber(program.record(y))));

    // The condition argument is used in the loop header only; a lives to the exit
    ValueLiveness lc = of(analyzer, c);
    EXPECT_EQ(lc.start, 0u);
    EXPECT_EQ(lc.end, 3u);
    ValueLiveness la = of(analyzer, a);
    EXPECT_EQ(la.start, 0u);
    // The same end as for x, but reached by a real use: the return stands in X at position 3, so
    // nothing had to be extended.
    EXPECT_EQ(la.end, 3u);
    EXPECT_EQ(la.endExtended, 0) << "the last use after the loop ends the range there";

    // Nothing uses y, so its range is its own block, position 2, and its one reference is the
    // definition.
    ValueLiveness ly = of(analyzer, y);
    EXPECT_EQ(ly.start, 2u);
    EXPECT_EQ(ly.end, 2u);
    EXPECT_EQ(ly.references, 1u);
    EXPECT_EQ(ly.loop, 1u);
    // In these tests the listed ranges are those that begin in a block before the defining one.
    // Here x starts where it is defined and y stays within its block, so no entry is expected.
    EXPECT_TRUE(analyzer.liveRangesByStart.empty());

    // Long ranges count in the loop of their definition, block-local values per block
    EXPECT_EQ(analyzer.loops[1].ownPressure, 1u);
    // x, c and a have ranges from position 0 that overlap, which makes three for the root. Its
    // nested pressure of 1 is what loop 1 needs: its own 1 plus nothing below it.
    EXPECT_EQ(analyzer.loops[0].ownPressure, 3u);
    EXPECT_EQ(analyzer.loops[0].nestedPressure, 1u);
    EXPECT_EQ(analyzer.loops[1].nestedPressure, 0u);
}
//---------------------------------------------------------------------------
TEST_F(LivenessTest, ValueDefinedInALoopAndUsedAfterIt) {
    // entry: br H; H: br B; B: z = a + a; condbr c, H, X; X: return z
    program.createBr(header);
    program.setInsertBlock(header);
    program.createBr(body);
    program.setInsertBlock(body);
    uint32_t z = program.createAdd(a, a);
    program.createCondBr(c, header, exit);
    program.setInsertBlock(exit);
    uint32_t ret = program.createReturn(z);

    IRAnalyzerBase analyzer(&program, true);
    analyzer.analyzeLoops(f.function);
    analyzer.computeLiveness(f.function);
    ASSERT_EQ(shapesOf(analyzer.loops), (std::vector<LoopShape>{{0, 0, 0, 3}, {0, 1, 1, 2}}));

    // z is defined at position 2 and used at 3, after the loop at 1..2. A value that leaves its
    // loop is held from the start of that loop, so the range begins at 1, before the definition,
    // and the value is assigned to the root loop.
    ValueLiveness lz = of(analyzer, z);
    EXPECT_EQ(lz.start, 1u) << "the loop's first position";
    EXPECT_EQ(lz.end, 3u);
    EXPECT_EQ(lz.definitionPosition, 2u);
    EXPECT_EQ(lz.startExtended, 1);
    EXPECT_EQ(lz.endExtended, 0);
    EXPECT_EQ(lz.loop, 0u);
    EXPECT_EQ(lz.lastUser, static_cast<uint32_t>(IRInstruction::valueNumber(program.record(ret))));
    // These checks must stop the test on failure, because the reference taken below would
    // otherwise come from a null pointer or an empty list.
    ASSERT_EQ(analyzer.liveRangesByStart.size(), 1u);
    ASSERT_NE(analyzer.liveRangesAt(1), nullptr);
    ASSERT_EQ(analyzer.liveRangesAt(1)->size(), 1u);
    const LiveRangeEntry& entry = analyzer.liveRangesAt(1)->front();
    EXPECT_EQ(entry.instruction, z);
    // The definition and the return.
    EXPECT_EQ(entry.references, 2u);
    EXPECT_EQ(entry.end, 3u);
    EXPECT_EQ(analyzer.liveRangesAt(0), nullptr);

    // Arguments are excluded; void results are no values
    EXPECT_EQ(analyzer.livenessOf(a), nullptr);
    EXPECT_EQ(analyzer.livenessOf(ret), nullptr);
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, RangesAcrossNestedLoops) {
    // entry: x = k + k; O: condbr c, I, X; I: condbr c, B, L; B: w = x * x; br I; L: v = w + k; br O; X: return
    ProgramWithFunction f({boolType, int32});
    IRProgram& program = f.program;
    uint32_t c = f.argument(0), k = f.argument(1);
    // The blocks are created in the order in which the analysis places them, so the positions are
    // entry 0, O 1, I 2, B 3, L 4 and X 5. The outer loop covers 1..4 and the inner one 2..3.
    uint32_t outer = program.createBlock(f.function, "O"), inner = program.createBlock(f.function, "I");
    uint32_t body = program.createBlock(f.function, "B"), latch = program.createBlock(f.function, "L"), exit = program.createBlock(f.function, "X");
    uint32_t x = program.createAdd(k, k);
    program.createBr(outer);
    program.setInsertBlock(outer);
    program.createCondBr(c, inner, exit);
    program.setInsertBlock(inner);
    program.createCondBr(c, body, latch);
    program.setInsertBlock(body);
    uint32_t w = program.createMul(x, x);
    program.createBr(inner);
    program.setInsertBlock(latch);
    uint32_t v = program.createAdd(w, k);
    program.createBr(outer);
    program.setInsertBlock(exit);
    program.createReturnVoid();

    IRAnalyzerBase analyzer(&program, false);
    analyzer.analyzeLoops(f.function);
    analyzer.computeLiveness(f.function);
    ASSERT_EQ(shapesOf(analyzer.loops), (std::vector<LoopShape>{{0, 0, 0, 5}, {0, 1, 1, 4}, {1, 2, 2, 3}}));
    struct Expected {
        const char* name;
        uint32_t value, start, end, loop;
        bool listed;
    };
    // x is used at 3, but defined outside both loops, so it must last to the end of the outer one:
    // 4 + 1 = 5. w is defined at 3 in the inner loop and used at 4 behind it, so it starts at the
    // inner loop's first position 2, ends at its use and is assigned to loop 1. v has no use and
    // stays at 4.
    const Expected cases[] = {
        {"used in the inner loop: the whole outer loop", x, 0, 5, 0, false},
        {"argument used in both loops", k, 0, 5, 0, false},
        {"used after the inner loop: from its start", w, 2, 4, 1, true},
        {"block-local in the latch", v, 4, 4, 1, false},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.name);
        const ValueLiveness* l = analyzer.livenessOf(e.value);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->start, e.start);
        EXPECT_EQ(l->end, e.end);
        EXPECT_EQ(l->loop, e.loop);
        auto* listed = analyzer.liveRangesAt(e.start);
        // The pointer is null when no range is listed at the position, so it is tested first. The
        // comparison works both ways: w has to be listed, and the other three must not be.
        EXPECT_EQ(listed && std::any_of(listed->begin(), listed->end(), [&](auto& entry) { return entry.instruction == e.value; }), e.listed);
    }
    // w counts in the loop of its definition, v in the latch's; the root sees both levels
    EXPECT_EQ(analyzer.loops[2].ownPressure, 1u);
    EXPECT_EQ(analyzer.loops[1].ownPressure, 1u);
    EXPECT_EQ(analyzer.loops[1].nestedPressure, 1u);
    // The own pressure of loop 1 plus its nested pressure, 1 + 1.
    EXPECT_EQ(analyzer.loops[0].nestedPressure, 2u);
}
//---------------------------------------------------------------------------
TEST_F(LivenessTest, PhiValueLivesInItsIncomingBlocks) {
    // entry: br H; H: i = phi [0, entry], [n, B]; condbr (i < a), B, X; B: n = i + 1; br H; X: return i
    uint32_t zero = program.constInt32(0), one = program.constInt32(1);
    program.createBr(header);
    program.setInsertBlock(header);
    uint32_t i = program.createPhi(IRTypeCode::Int32, 2);
    uint32_t less = program.createCmpSLt(i, a);
    program.createCondBr(less, body, exit);
    program.setInsertBlock(body);
    uint32_t n = program.createAdd(i, one);
    program.createBr(header);
    // The inputs are filled in late because n, defined in B from the phi itself, does not exist
    // when the phi is created.
    program.setPhiIncoming(i, 0, zero, entry);
    program.setPhiIncoming(i, 1, n, body);
    program.setInsertBlock(exit);
    program.createReturn(i);

    IRAnalyzerBase analyzer(&program, true);
    analyzer.analyzeLoops(f.function);
    analyzer.computeLiveness(f.function);
    ASSERT_EQ(analyzer.blockOrder[1], header);

    // The register of a phi is written in the blocks that enter it. The entry at position 0 is one
    // of them, so the range starts there, one position before the phi's own block, and runs to the
    // return at 3.
    ValueLiveness li = of(analyzer, i);
    EXPECT_EQ(li.start, 0u) << "the phi is written at the end of the entry";
    EXPECT_EQ(li.end, 3u);
    EXPECT_EQ(li.definitionPosition, 1u);
    EXPECT_EQ(li.startExtended, 0) << "the entry precedes the loop: no loop start was taken";
    // The three uses are the compare, the addition and the return.
    EXPECT_EQ(li.references, 6u) << "definition, two incoming blocks, three uses";
    // The range starts at 0 while the phi stands at 1, so it is listed under its start.
    EXPECT_EQ(listedAt(analyzer, 0), (Indices{i}));

    // n is passed to the phi at the end of its own block
    ValueLiveness ln = of(analyzer, n);
    EXPECT_EQ(ln.start, 2u);
    EXPECT_EQ(ln.end, 2u);
    // The definition and the hand-over to the phi.
    EXPECT_EQ(ln.references, 2u);
    // Feeding a phi does not count as a use by an instruction, so no last user is recorded.
    EXPECT_EQ(ln.lastUser, none);
}
//---------------------------------------------------------------------------
TEST_F(LivenessTest, BlockLocalValuesMeasurePressure) {
    // entry: x = a + a; y = x * x; w = y - x; v = w + w; return v  (x, y and w overlap at w)
    uint32_t x = program.createAdd(a, a);
    uint32_t y = program.createMul(x, x);
    uint32_t w = program.createSub(y, x);
    uint32_t v = program.createAdd(w, w);
    program.createReturn(v);

    IRAnalyzerBase analyzer(&program, true);
    analyzer.analyzeLoops(f.function);
    analyzer.computeLiveness(f.function);
    // With a single block there is only position 0, so the ranges cannot tell these values apart.
    // Their overlap shows in the pressure alone.
    for (uint32_t value : {x, y, w, v}) {
        SCOPED_TRACE(value);
        ValueLiveness l = of(analyzer, value);
        EXPECT_EQ(l.start, 0u);
        EXPECT_EQ(l.end, 0u);
        EXPECT_EQ(l.startExtended, 0);
        EXPECT_EQ(l.endExtended, 0);
    }
    // The definition, two operands of x * x and one of y - x.
    EXPECT_EQ(of(analyzer, x).references, 4u);
    EXPECT_TRUE(analyzer.liveRangesByStart.empty());
    ASSERT_EQ(analyzer.loops.size(), 1u);
    // Four values are defined, but the peak is three: at w both operands x and y are still needed
    // while the result takes a register of its own. At v only w and v remain. The argument a is
    // not counted, as the analyzer was created with true.
    EXPECT_EQ(analyzer.loops[0].ownPressure, 3u);
    EXPECT_EQ(analyzer.loops[0].nestedPressure, 0u);
}
//---------------------------------------------------------------------------
TEST_F(LivenessTest, PhiInputFromAnUnreachableBlockIsIgnored) {
    // X is unreachable; H takes a from entry and d (defined in X) from X
    program.createBr(header);
    program.setInsertBlock(exit);
    uint32_t d = program.createAdd(a, a);
    program.createBr(header);
    program.setInsertBlock(header);
    uint32_t m = program.createPhi(IRTypeCode::Int32, 2);
    program.setPhiIncoming(m, 0, a, entry);
    program.setPhiIncoming(m, 1, d, exit);
    program.createReturn(m);

    IRAnalyzerBase analyzer(&program, false);
    analyzer.analyzeLoops(f.function);
    analyzer.computeLiveness(f.function);
    // Only the entry and H are ordered, at positions 0 and 1. X branches to H, but nothing
    // branches to X.
    ASSERT_EQ(analyzer.blockOrder.size(), 2u);
    // The phi names d as an input, but that does not bring it into the analysis, because its
    // defining block has no position.
    EXPECT_EQ(analyzer.livenessOf(d), nullptr);
    ValueLiveness lm = of(analyzer, m);
    // The definition, the input from the entry and the return. The edge from X would have made it
    // four.
    EXPECT_EQ(lm.references, 3u);
    // The phi is written at the end of the entry, so its range starts one position before H.
    EXPECT_EQ(lm.start, 0u);
    EXPECT_EQ(lm.end, 1u);
    ValueLiveness la = of(analyzer, a);
    // The argument's definition and its hand-over to the phi. The two operands of d = a + a are in
    // the unreachable block and do not count.
    EXPECT_EQ(la.references, 2u);
    EXPECT_EQ(la.lastUser, none);
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, SlotAllocation) {
    // A step either releases the slot at the offset or allocates the size and expects that offset.
    struct Step {
        bool release;
        uint32_t size, offset;
    };
    struct Case {
        const char* name;
        uint32_t slotTop;
        std::vector<Step> steps;
        uint32_t finalTop;
        // The offsets expected to remain in the free lists for 1, 2, 4 and 8 bytes after the last
        // step, with the most recently freed at the back.
        Indices free1, free2, free4, free8;
    };
    // In the first case 4 bytes at top 17 go to the next multiple of 8, 24. The gap 17..23 is
    // split into 1 byte at 17, 2 at 18 and 4 at 20; the next two requests take the first two, and
    // 20 stays free. A 12-byte slot starts right at 17 and, once released, is found again by its
    // size. Released slots come back last in, first out: after 16 and 24, the next request gets
    // 24. Size 0 always yields offset 0 and leaves the top alone.
    const Case cases[] = {
        {"alignment pads onto the small lists", 17, {{false, 4, 24}, {false, 1, 17}, {false, 2, 18}}, 28, {}, {}, {20}, {}},
        {"16 bytes align to 16", 24, {{false, 16, 32}}, 48, {}, {}, {}, {24}},
        {"8 bytes align to 8 only", 40, {{false, 8, 40}}, 48, {}, {}, {}, {}},
        {"one byte takes a fresh multiple of 8", 17, {{false, 1, 24}}, 25, {17}, {18}, {20}, {}},
        {"other sizes stay unaligned and are reused", 17, {{false, 12, 17}, {true, 12, 17}, {false, 12, 17}, {false, 24, 29}}, 53, {}, {}, {}, {}},
        {"free lists are stacks", 16, {{false, 8, 16}, {false, 8, 24}, {true, 8, 16}, {true, 8, 24}, {false, 8, 24}, {false, 8, 16}}, 32, {}, {}, {}, {}},
        {"size 0", 21, {{false, 0, 0}, {true, 0, 0}}, 21, {}, {}, {}, {}},
    };
    IRProgram program(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot top and free lists belong to the analyzer, so each case needs a new one. The
        // empty program can be shared, since slot allocation adds nothing to it.
        IRAnalyzerBase analyzer(&program, true);
        EXPECT_EQ(analyzer.slotTop, IRAnalyzerBase::reservedBytes);
        analyzer.slotTop = c.slotTop;
        for (const Step& step : c.steps) {
            if (step.release)
                analyzer.releaseSlot(step.offset, step.size);
            else
                EXPECT_EQ(analyzer.allocateSlot(step.size), step.offset) << "size " << step.size;
        }
        EXPECT_EQ(analyzer.slotTop, c.finalTop);
        // List n serves slots of 2 to the power n bytes, so the indices 0 to 4 stand for 1, 2, 4,
        // 8 and 16 bytes.
        EXPECT_EQ(analyzer.sizeClassSlots[0], c.free1);
        EXPECT_EQ(analyzer.sizeClassSlots[1], c.free2);
        EXPECT_EQ(analyzer.sizeClassSlots[2], c.free4);
        EXPECT_EQ(analyzer.sizeClassSlots[3], c.free8);
        EXPECT_TRUE(analyzer.sizeClassSlots[4].empty());
    }
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, AllocationNearTheOffsetLimitFails) {
    IRProgram program(false);
    IRAnalyzerBase analyzer(&program, true);
    analyzer.slotTop = 0xFFFFFFE0;
    EXPECT_EQ(analyzer.allocateSlot(8), 0xFFFFFFE0u) << "the top plus 24 bytes reaches the last offset";
    analyzer.releaseSlot(0xFFFFFFE0, 8);
    testing::internal::CaptureStderr();
    // The first allocation moved the top to 0xFFFFFFE8, and 24 more bytes no longer fit into 32
    // bits. This limit is checked before the free lists, so the slot released just above does not
    // help.
    EXPECT_THROW(analyzer.allocateSlot(8), IRAnalyzerBase::CompilationFailed) << "even with a free slot of the size";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "too many registers allocated\n");
    // The failed request has left the top where it was.
    EXPECT_EQ(analyzer.slotTop, 0xFFFFFFE8u);
    // Size 0 is answered before the limit is checked, so it succeeds even here.
    EXPECT_EQ(analyzer.allocateSlot(0), 0u);
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, FunctionVariableSlots) {
    struct Case {
        const char* name;
        IRType type;
        uint32_t slotTop, offset, finalTop;
        Indices free4, free8;
    };
    // Variables up to 16 bytes are rounded up to a power of two, unlike the plain requests above,
    // where 12 bytes stay 12. The array of three Int32 becomes 16 bytes, moves from top 40 to 48
    // and leaves the 8 bytes at 40 free. The 3-byte array becomes 4, moves from 20 to 24 and
    // leaves 20 free.
    const Case cases[] = {
        {"16 bytes pad to 16", IRType(IRTypeKind::Data128), 24, 32, 48, {}, {24}},
        {"3 bytes take 4 at a multiple of 8", IRType::makeArray(IRType(IRTypeKind::Int8), 3), 20, 24, 28, {20}, {}},
        {"6 bytes take 8", IRType::makeArray(IRType(IRTypeKind::Int8), 6), 16, 16, 24, {}, {}},
        {"12 bytes take 16 at a multiple of 16", IRType::makeArray(IRType(IRTypeKind::Int32), 3), 40, 48, 64, {}, {40}},
        {"1 byte stays 1", IRType(IRTypeKind::Int8), 16, 16, 17, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWithFunction f;
        uint32_t variable = f.program.createFunctionVar(f.function, c.type);
        f.program.createReturnVoid();
        IRAnalyzerBase analyzer(&f.program, true);
        analyzer.slotTop = c.slotTop;
        // A free 1-byte slot is planted at offset 1. The 1-byte variable would take it if
        // variables were served from the free lists; it must get 16 instead and leave the entry in
        // place.
        analyzer.sizeClassSlots[0].push_back(1);
        analyzer.allocateValueSlot(variable);
        EXPECT_EQ(analyzer.valueSlot(variable), c.offset);
        EXPECT_EQ(analyzer.slotTop, c.finalTop);
        EXPECT_EQ(analyzer.sizeClassSlots[2], c.free4);
        EXPECT_EQ(analyzer.sizeClassSlots[3], c.free8);
        EXPECT_EQ(analyzer.sizeClassSlots[0], (Indices{1})) << "free slots are not used";
    }
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, PrepareFunctionGivesVariablesSlotsInListOrder) {
    ProgramWithFunction f({int32});
    uint32_t first = f.program.createFunctionVar(f.function, IRType(IRTypeKind::Int64));
    uint32_t second = f.program.createFunctionVar(f.function, IRType(IRTypeKind::Int32));
    f.program.createReturnVoid();
    IRAnalyzerBase analyzer(&f.program, true);
    analyzer.prepareFunction(f.function);
    // The first slot starts at 16, above the reserved bytes. The Int64 fills 16..23 and the Int32
    // 24..27, which puts the top at 28.
    EXPECT_EQ(analyzer.valueSlot(first), 16u);
    EXPECT_EQ(analyzer.valueSlot(second), 24u);
    EXPECT_EQ(analyzer.slotTop, 28u);
    // Both tables hold one entry per value number of the function, so they can be indexed by it
    // without a further check.
    EXPECT_EQ(analyzer.valueSlots.size(), f.program.function(f.function).valueCounter);
    EXPECT_EQ(analyzer.liveness.size(), f.program.function(f.function).valueCounter);

    // A variable too large for the offset range fails
    ProgramWithFunction g;
    // 0x20000000 elements of 8 bytes make 2 to the power 32 bytes, one more than a 32-bit size can
    // hold. The request has to fail and not wrap around to a size of 0.
    uint32_t huge = g.program.createFunctionVar(g.function, IRType::makeArray(IRType(IRTypeKind::Int64), 0x20000000));
    g.program.createReturnVoid();
    IRAnalyzerBase other(&g.program, true);
    testing::internal::CaptureStderr();
    EXPECT_THROW(other.allocateValueSlot(huge), IRAnalyzerBase::CompilationFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "too many registers allocated\n");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A function of (i64 a, i64 b) computing x = a + b, y = x * 3 and a
/// selection between the pair (y, y) and a data128 constant, analysed and
/// with its constants numbered
class ValueSlotTest : public ::testing::Test {
    protected:
    ProgramWithFunction f{{IRType(IRTypeKind::Int64), IRType(IRTypeKind::Int64)}, true, IRType(IRTypeKind::Int64)};
    IRProgram& program = f.program;
    uint32_t a = f.argument(0), b = f.argument(1);
    // These are the two constants the function uses, one of 8 and one of 16 bytes, and they later
    // receive the numbers behind the function's own values.
    uint32_t three = program.constInt64(3), wide = program.constData128(1, 2);
    uint32_t x = program.createAdd(a, b);
    uint32_t y = program.createMul(x, three);
    uint32_t pair = program.createBuildData128(y, y);
    uint32_t chosen = program.createSelect(program.createCmpEq(x, y), pair, wide);
    uint32_t joined = program.createExtractData128(chosen, 0);
    IRAnalyzerBase analyzer{&program, true};

    void SetUp() override {
        program.createReturn(joined);
        // The constants are collected once the last instruction is in place, so that the list is
        // complete when numberConstants goes on to number them.
        program.collectFunctionConstants();
        analyzer.numberConstants(f.function);
        analyzer.analyzeLoops(f.function);
        analyzer.computeLiveness(f.function);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ValueSlotTest, ConstantsAreNumberedAfterTheFunctionsValues) {
    const IRFunction& function = program.function(f.function);
    ASSERT_EQ(function.constants.size(), 2u);
    // Numbers below ownValueCount belong to the function's own values and those from there on to
    // its constants, so one record table with valueCounter + 2 entries serves both.
    EXPECT_EQ(analyzer.ownValueCount, function.valueCounter);
    EXPECT_EQ(analyzer.valueSlotRecords.size(), function.valueCounter + 2);
    EXPECT_EQ(analyzer.valueNumber(function.constants[0]), function.valueCounter);
    EXPECT_EQ(analyzer.valueNumber(function.constants[1]), function.valueCounter + 1);
    EXPECT_EQ(analyzer.valueNumber(x), static_cast<uint32_t>(IRInstruction::valueNumber(program.record(x))));
    EXPECT_EQ(analyzer.valueNumber(a), 0u);
    // The constant is created only after the numbering, so it has no number and no record.
    EXPECT_EQ(analyzer.valueNumber(program.constInt64(99)), none) << "not used by the function";
    EXPECT_EQ(&analyzer.slotOf(three), &analyzer.valueSlotRecords[analyzer.valueNumber(three)]);
}
//---------------------------------------------------------------------------
TEST_F(ValueSlotTest, LastUseFreesTheRegisterAtOnceOrAfterTheRangesLastBlock) {
    // The function has one block, so the queue is enlarged by hand to pretend there are four
    // positions, with position 1 being the current one.
    analyzer.deferredReleases.assign(4, nullptr);
    analyzer.setCurrentBlock(1);

    // Released within its range's last block: free at once
    uint32_t rx = analyzer.assignValueSlot(x, 2, 1);
    const ValueSlot& sx = analyzer.slotOf(x);
    EXPECT_EQ(sx.size, 8u);
    EXPECT_EQ(sx.remainingUses, 2u);
    EXPECT_EQ(sx.flags, 0u);
    analyzer.releaseUse(x);
    EXPECT_EQ(sx.offset, rx);
    analyzer.releaseUse(x);
    EXPECT_EQ(sx.offset, ValueSlot::noOffset);
    EXPECT_EQ(analyzer.allocateSlot(8), rx) << "the freed register is reused first";
    // A further release on a value without a register must do nothing; otherwise an offset would
    // be put on the free list that x no longer owns.
    analyzer.releaseUse(x);
    EXPECT_EQ(analyzer.sizeClassSlots[3].size(), 0u) << "no register, nothing released";

    // Needed up to position 2: queued for the end of block 2
    uint32_t ry = analyzer.assignValueSlot(y, 1, 3);
    // The last use is gone, but the range reaches 3 - 1 = 2, past the current block. The register
    // stays assigned and the record waits in the queue of position 2.
    analyzer.releaseUse(y);
    EXPECT_EQ(analyzer.slotOf(y).offset, ry);
    EXPECT_EQ(analyzer.deferredReleases[2], &analyzer.slotOf(y));
    uint32_t rpair = analyzer.assignValueSlot(pair, 1, 3);
    EXPECT_EQ(analyzer.slotOf(pair).size, 16u);
    analyzer.releaseUse(pair);
    EXPECT_EQ(analyzer.deferredReleases[2], &analyzer.slotOf(pair));
    // The queue is a chain through the records themselves, with the newest at the head: pair
    // first, then y. A record must therefore keep its place in memory while it is queued.
    EXPECT_EQ(analyzer.slotOf(pair).next, &analyzer.slotOf(y));
    // Frees the whole chain and clears its head, so that a later pass over the position finds
    // nothing to free again.
    analyzer.releaseDeferred(2);
    EXPECT_EQ(analyzer.deferredReleases[2], nullptr);
    EXPECT_EQ(analyzer.slotOf(y).offset, ValueSlot::noOffset);
    EXPECT_EQ(analyzer.slotOf(pair).offset, ValueSlot::noOffset);
    EXPECT_EQ(analyzer.sizeClassSlots[3].back(), ry);
    EXPECT_EQ(analyzer.sizeClassSlots[4].back(), rpair);

    // Uncounted uses never release
    uint32_t ra = analyzer.assignValueSlot(a, 0, 0);
    analyzer.releaseUse(a);
    EXPECT_EQ(analyzer.slotOf(a).offset, ra);
    EXPECT_EQ(analyzer.slotOf(a).remainingUses, 0u);
}
//---------------------------------------------------------------------------
TEST_F(ValueSlotTest, HandlesReleaseTheirUseOnce) {
    analyzer.deferredReleases.assign(4, nullptr);
    analyzer.assignValueSlot(x, 3, 0);
    analyzer.assignValueSlot(y, 1, 0);
    {
        SlotHandle first(&analyzer, x);
        // Moving hands over the use without releasing it and leaves the source empty, so the
        // destructor of the source has nothing left to release.
        SlotHandle second(std::move(first));
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(second.valueId(), x);
        EXPECT_EQ(analyzer.slotOf(x).remainingUses, 3u);
        SlotHandle third(&analyzer, y);
        // The target still holds the only use of y. Assignment gives that up first, which frees y,
        // and then takes over the use of x without changing its count.
        third = std::move(second);
        EXPECT_EQ(analyzer.slotOf(y).offset, ValueSlot::noOffset) << "the target's use went first";
        EXPECT_EQ(analyzer.slotOf(x).remainingUses, 3u);
        third.release();
        EXPECT_TRUE(third.empty());
        EXPECT_EQ(analyzer.slotOf(x).remainingUses, 2u);
        // The handle is already empty, so a second release changes nothing.
        third.release();
        EXPECT_EQ(analyzer.slotOf(x).remainingUses, 2u);
        // Released by its destructor at the end of the scope, which takes the count from 2 to 1.
        // The other three handles are empty by then.
        SlotHandle fourth(&analyzer, x);
    }
    EXPECT_EQ(analyzer.slotOf(x).remainingUses, 1u);
    analyzer.slotOf(x).remainingUses = 5;
    {
        std::vector<SlotHandle> handles;
        // The vector reallocates as it grows. If moving a handle released its use, or left it in
        // the source as well, the count would fall below 5 before the scope ends.
        for (int index = 0; index < 5; ++index) handles.emplace_back(&analyzer, x);
        EXPECT_EQ(analyzer.slotOf(x).remainingUses, 5u) << "growth moves the handles";
    }
    EXPECT_EQ(analyzer.slotOf(x).offset, ValueSlot::noOffset) << "the last use freed it";
}
//---------------------------------------------------------------------------
TEST_F(ValueSlotTest, MarksAreClearedTogether) {
    analyzer.assignValueSlot(x, 1, 0);
    analyzer.assignValueSlot(y, 1, 0);
    analyzer.slotOf(x).flags |= ValueSlot::validFlag | ValueSlot::staleFlag;
    analyzer.slotOf(y).flags |= ValueSlot::validFlag;
    // The list holds value ids, not value numbers. clearMarks removes the valid flag from the
    // values named here and leaves other flags, such as the stale flag on x, as they are.
    analyzer.markedValues = {x, y};
    analyzer.clearMarks();
    EXPECT_EQ(analyzer.slotOf(x).flags, ValueSlot::staleFlag);
    EXPECT_EQ(analyzer.slotOf(y).flags, 0u);
    EXPECT_TRUE(analyzer.markedValues.empty());
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, CoroutineResultsResidentInTheState) {
    IRProgram program(false);
    const IRFunction::Parameter parameters[2] = {{IRType(IRTypeKind::Int8, 1), {}}, {IRType(IRTypeKind::Int32), {}}};
    uint32_t function = program.createFunction("task", IRType(), parameters, 2, 1, nullptr, nullptr, IRFunction::coroutineFlag);
    uint32_t entry = program.createBlock(function, {});
    program.setInsertBlock(entry);
    uint32_t k = program.function(function).arguments[1];
    uint32_t saved = program.createAdd(k, k), local = program.createMul(k, k);
    program.createReturnVoid();
    program.collectFunctionConstants();

    IRAnalyzerBase analyzer(&program, true);
    analyzer.numberConstants(function);
    analyzer.analyzeLoops(function);
    analyzer.computeLiveness(function);
    ASSERT_EQ(analyzer.valueSlots.size(), program.function(function).valueCounter) << "every value number";
    // State offsets are entered by hand for saved and k, while local gets none, so that the three
    // assignments below cover a resident value, an ordinary one and an argument.
    analyzer.valueSlots[analyzer.valueNumber(saved)] = 56;
    analyzer.valueSlots[analyzer.valueNumber(k)] = 64;
    analyzer.assignValueSlot(saved, 1, 0);
    analyzer.assignValueSlot(local, 1, 0);
    analyzer.assignValueSlot(k, 0, 0);
    // The flags hold the offset above the three lowest bits, with the lowest bit set: 56 * 8 + 1 =
    // 449. stateOffset recovers the 56.
    EXPECT_EQ(analyzer.slotOf(saved).flags, 56u * 8 + 1);
    EXPECT_EQ(analyzer.slotOf(saved).stateOffset(), 56u);
    EXPECT_EQ(analyzer.slotOf(local).flags, 0u);
    // An offset was entered for k too, so the zero comes from its being an argument and not from a
    // missing entry.
    EXPECT_EQ(analyzer.slotOf(k).flags, 0u) << "arguments are never resident";
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, ResetKeepsTheSlotTop) {
    // The self loop and the calls before reset put content into most of the tables, so that
    // finding them empty afterwards means something.
    FlowGraph graph({{1}, {1, 2}, {}});
    IRAnalyzerBase analyzer(&graph.f.program, false);
    analyzer.analyzeLoops(graph.f.function);
    analyzer.computeLiveness(graph.f.function);
    analyzer.numberConstants(graph.f.function);
    analyzer.allocateSlot(2);
    // 24 bytes belong to none of the size classes, so this slot goes to otherSizeSlots. The offset
    // need not come from an earlier allocation.
    analyzer.releaseSlot(100, 24);
    analyzer.recordMapping(7, 3);
    analyzer.reset();
    EXPECT_TRUE(analyzer.blockOrder.empty());
    EXPECT_TRUE(analyzer.blockLoop.empty());
    EXPECT_TRUE(analyzer.loops.empty());
    EXPECT_TRUE(analyzer.liveness.empty());
    EXPECT_TRUE(analyzer.valueSlots.empty());
    EXPECT_TRUE(analyzer.deferredReleases.empty());
    EXPECT_TRUE(analyzer.otherSizeSlots.empty());
    EXPECT_TRUE(analyzer.valueSlotRecords.empty());
    for (auto& slots : analyzer.sizeClassSlots) EXPECT_TRUE(slots.empty());
    // The 2-byte slot took 16 and 17. The top survives the reset, as does the id mapping checked
    // next, so slots handed out later do not overlap earlier ones.
    EXPECT_EQ(analyzer.slotTop, 18u);
    EXPECT_EQ(analyzer.lookupMapping(7), 3u);
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, IdMapKeepsTheLatestNumber) {
    IRProgram program(false);
    IRAnalyzerBase analyzer(&program, true);
    // An id without an entry yields 0, so 0 cannot be told apart from a recorded number and real
    // entries should start at 1.
    EXPECT_EQ(analyzer.lookupMapping(5), 0u);
    analyzer.recordMapping(40, 4);
    analyzer.recordMapping(10, 1);
    // Ids arrive out of order and one comes twice; the later number replaces the earlier one.
    // Recording again after the first lookups checks that new entries are still found once the map
    // has been read.
    analyzer.recordMapping(40, 9);
    EXPECT_EQ(analyzer.lookupMapping(40), 9u);
    EXPECT_EQ(analyzer.lookupMapping(10), 1u);
    EXPECT_EQ(analyzer.lookupMapping(20), 0u);
    analyzer.recordMapping(10, 2);
    analyzer.recordMapping(20, 7);
    EXPECT_EQ(analyzer.lookupMapping(10), 2u);
    EXPECT_EQ(analyzer.lookupMapping(20), 7u);
    EXPECT_EQ(analyzer.lookupMapping(40), 9u);
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, TypeSizes) {
    // Codes without a size give 0. The last entry shows that the whole code counts and not just
    // its low byte: 0x102 ends in 2, which alone would give 1.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {6, 16}, {7, 8}, {8, 8}, {9, 0}, {63, 0}, {0x102, 0}};
    for (auto [code, size] : cases) EXPECT_EQ(typeSize(code), size) << "code " << code;
}
//---------------------------------------------------------------------------
TEST(IRAnalyzer, WriteIRToFileRecordsInstructionLines) {
    // Registers the directory in memory, so the dump written below it can be looked up and
    // compared without touching the disk.
    auto directory = InMemoryFileRegistry::addDirectory("irdumptest");
    ProgramWithFunction f({int32});
    uint32_t sum = f.program.createAdd(f.argument(0), f.argument(0), "sum");
    uint32_t ret = f.program.createReturn(sum);
    IRAnalyzerBase analyzer(&f.program, true);
    ASSERT_TRUE(writeIRToFile(f.program, "irdumptest/vmdump0.ll", &analyzer));

    InMemoryFile* file = InMemoryFileRegistry::lookup("irdumptest/vmdump0.ll", false);
    ASSERT_NE(file, nullptr);
    // The dump must match a plain print of the program byte for byte; recording the lines may not
    // alter the text.
    StringOutputStream expected;
    f.program.print(expected, false);
    EXPECT_EQ(file->contents, expected.str());
    std::vector<std::string> lines;
    for (size_t begin = 0, end; begin < file->contents.size(); begin = end + 1) {
        end = file->contents.find('\n', begin);
        // A last line without a line break ends at the end of the text, and the next begin then
        // lies past it, which stops the loop. A final line break adds no empty line.
        if (end == std::string::npos) end = file->contents.size();
        lines.push_back(file->contents.substr(begin, end - begin));
    }
    for (auto [id, text] : {std::pair{sum, "%sum"}, std::pair{ret, "return"}}) {
        uint32_t line = analyzer.lookupMapping(id);
        // Recorded lines count from 1. An instruction that was never recorded yields 0 and stops
        // the test here, before line - 1 is used as an index.
        ASSERT_GE(line, 1u);
        ASSERT_LE(line, lines.size());
        EXPECT_NE(lines[line - 1].find(text), std::string::npos) << lines[line - 1];
    }

    // The analyzer is optional: without one the file is still written, but no lines are recorded.
    EXPECT_TRUE(writeIRToFile(f.program, "irdumptest/plain.ll", nullptr));
    // A file that cannot be opened is reported through the result and not by an exception.
    EXPECT_FALSE(writeIRToFile(f.program, "/nonexistent-directory/vmdump.ll", &analyzer));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
