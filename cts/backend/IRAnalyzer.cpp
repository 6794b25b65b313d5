#include "cts/backend/IRAnalyzer.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/File.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/UnionFind.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using boost::container::small_vector;
//---------------------------------------------------------------------------
IRAnalyzerBase::IRAnalyzerBase(IRProgram* program, bool excludeArguments, std::function<void()> callback)
    : program(program), excludeArguments(excludeArguments), callback(std::move(callback))
// Constructor
{
}
//---------------------------------------------------------------------------
IRAnalyzerBase::~IRAnalyzerBase()
// Destructor
{
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::fail(const std::string& message)
// Reports the message on standard error and throws
{
    OutputStream& out = OStreamOutputStream::standardError();
    out.write(message);
    out.newline();
    out.flush();
    throw CompilationFailed{};
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::computeBlockOrder(uint32_t functionIndex)
// Numbers the block list, then orders the reachable blocks in reverse post-order
{
    analysedFunction = functionIndex;
    const IRFunction& function = program->function(functionIndex);
    uint32_t blockCount = 0;
    for (uint32_t block = function.firstBlock; block; block = program->block(block).next) program->block(block).listPosition = blockCount++;

    // Depth-first search; an entered block's stack entry becomes its finish entry
    struct StackEntry {
        uint32_t block;
        bool finish;
    };
    small_vector<StackEntry, 64> stack;
    small_vector<uint8_t, 128> visited(blockCount, 0);
    small_vector<uint32_t, 8> successors;
    auto before = [this](uint32_t a, uint32_t b) {
        uint32_t positionA = program->block(a).listPosition, positionB = program->block(b).listPosition;
        return (positionA != positionB) ? positionA < positionB : a < b;
    };
    blockOrder.clear();
    if (function.firstBlock) stack.push_back({function.firstBlock, false});
    while (!stack.empty()) {
        StackEntry& top = stack.back();
        uint32_t block = top.block;
        if (top.finish) {
            blockOrder.push_back(block);
            stack.pop_back();
            continue;
        }
        uint32_t listPosition = program->block(block).listPosition;
        if (visited[listPosition]) {
            stack.pop_back();
            continue;
        }
        visited[listPosition] = 1;
        top.finish = true;

        // Pushed in list order, so the successor latest in the list is explored first
        IRWordRange targets = program->blockSuccessors(block);
        successors.assign(targets.begin(), targets.end());
        if (successors.size() == 2) {
            if (before(successors[1], successors[0])) std::swap(successors[0], successors[1]);
        } else if (successors.size() > 2) {
            std::sort(successors.begin(), successors.end(), before);
        }
        for (uint32_t successor : successors)
            if (!visited[program->block(successor).listPosition]) stack.push_back({successor, false});
    }
    std::reverse(blockOrder.begin(), blockOrder.end());
    // The low bit marks a join, a block entered from more than one edge: a
    // fall-through into it cannot keep values in registers
    small_vector<uint32_t, 128> predecessorCounts(blockCount, 0);
    for (uint32_t block : blockOrder)
        for (uint32_t successor : program->blockSuccessors(block)) ++predecessorCounts[program->block(successor).listPosition];
    for (uint32_t index = 0; index < blockOrder.size(); ++index) program->block(blockOrder[index]).orderNumber = 2 * index + (predecessorCounts[program->block(blockOrder[index]).listPosition] > 1);
    deferredReleases.assign(blockOrder.size(), nullptr);
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::analyzeLoops(uint32_t functionIndex)
// Finds the loop forest over the reverse post-order and makes every loop contiguous
{
    computeBlockOrder(functionIndex);
    auto n = static_cast<uint32_t>(blockOrder.size());
    loops.clear();
    blockLoop.assign(n, 0);
    if (!n) return;
    auto indexOf = [this](uint32_t block) { return program->block(block).orderNumber >> 1; };

    // Predecessor lists as order indices, counted per target first
    small_vector<uint32_t, 128> predecessorBegin(n + 1, 0);
    for (uint32_t block : blockOrder)
        for (uint32_t successor : program->blockSuccessors(block)) ++predecessorBegin[indexOf(successor) + 1];
    for (uint32_t index = 0; index < n; ++index) predecessorBegin[index + 1] += predecessorBegin[index];
    small_vector<uint32_t, 128> predecessors(predecessorBegin[n]);
    {
        small_vector<uint32_t, 128> fill(predecessorBegin.begin(), predecessorBegin.end() - 1);
        for (uint32_t index = 0; index < n; ++index)
            for (uint32_t successor : program->blockSuccessors(blockOrder[index])) predecessors[fill[indexOf(successor)]++] = index;
    }
    auto predecessorsOf = [&](uint32_t index) { return std::make_pair(predecessors.begin() + predecessorBegin[index], predecessors.begin() + predecessorBegin[index + 1]); };

    // Headers from the innermost outwards; each loop body collapses into its header's set
    UnionFind sets(n);
    small_vector<uint8_t, 128> member(n, 0), isHeader(n, 0);
    small_vector<uint32_t, 128> header(n, 0), worklist, body;
    auto addToBody = [&](uint32_t block, uint32_t w) {
        uint32_t representative = sets.find(block);
        if (representative == w || member[representative]) return;
        // Every block of a loop comes after its header unless the loop has a second entry
        if (representative < w) fail("irreducible loop found");
        member[representative] = 1;
        worklist.push_back(representative);
    };
    for (uint32_t w = n; w-- > 0;) {
        bool selfLoop = false;
        body.clear();
        for (auto [p, end] = predecessorsOf(w); p != end; ++p) {
            if (*p == w)
                selfLoop = true;
            else if (*p > w)
                addToBody(*p, w);
        }
        while (!worklist.empty()) {
            uint32_t x = worklist.back();
            worklist.pop_back();
            body.push_back(x);
            for (auto [y, end] = predecessorsOf(x); y != end; ++y)
                if (*y < x) addToBody(*y, w);
        }
        if (body.empty() && !selfLoop) continue;
        for (uint32_t x : body) {
            header[x] = w;
            sets.attach(x, w);
            member[x] = 0;
        }
        isHeader[w] = 1;
    }
    isHeader[0] = 1;

    // The loop records; an enclosing header precedes the headers nested in it
    small_vector<uint32_t, 128> loopOf(n, 0);
    for (uint32_t index = 0; index < n; ++index) {
        if (!isHeader[index]) continue;
        LoopInfo loop;
        loop.parent = index ? loopOf[header[index]] : 0;
        loopOf[index] = static_cast<uint32_t>(loops.size());
        loops.push_back(loop);
    }
    for (uint32_t loop = 1; loop < loops.size(); ++loop) loops[loop].depth = loops[loops[loop].parent].depth + 1;

    // The members of each header's group, ascending; the entry is in its own group
    small_vector<uint32_t, 128> groupBegin(n + 1, 0), groupMembers(n);
    for (uint32_t index = 0; index < n; ++index) ++groupBegin[header[index] + 1];
    for (uint32_t index = 0; index < n; ++index) groupBegin[index + 1] += groupBegin[index];
    {
        small_vector<uint32_t, 128> fill(groupBegin.begin(), groupBegin.end() - 1);
        for (uint32_t index = 0; index < n; ++index) groupMembers[fill[header[index]]++] = index;
    }

    // Place the groups depth-first: a nested header's members follow it at once
    struct WalkEntry {
        uint32_t header;
        uint32_t next;
    };
    small_vector<WalkEntry, 32> walk{{0, groupBegin[0]}};
    small_vector<uint32_t, 32> placed;
    while (!walk.empty()) {
        WalkEntry& top = walk.back();
        if (top.next == groupBegin[top.header + 1]) {
            walk.pop_back();
            continue;
        }
        uint32_t index = groupMembers[top.next++];
        uint32_t loop = loopOf[top.header];
        auto position = static_cast<uint32_t>(placed.size());
        bool join = predecessorBegin[index + 1] - predecessorBegin[index] > 1;
        program->block(blockOrder[index]).orderNumber = 2 * position + join;
        blockLoop[position] = loop;
        loops[loop].lastPosition = position;
        if (index && isHeader[index]) {
            LoopInfo& own = loops[loopOf[index]];
            own.firstPosition = own.lastPosition = position;
            blockLoop[position] = loopOf[index];
            walk.push_back({index, groupBegin[index]});
        }
        placed.push_back(blockOrder[index]);
    }
    for (auto loop = static_cast<uint32_t>(loops.size()); loop-- > 0;) {
        LoopInfo& parent = loops[loops[loop].parent];
        parent.firstPosition = std::min(parent.firstPosition, loops[loop].firstPosition);
        parent.lastPosition = std::max(parent.lastPosition, loops[loop].lastPosition);
    }
    blockOrder = placed;
}
//---------------------------------------------------------------------------
uint32_t IRAnalyzerBase::blockPosition(uint32_t block) const
// The position of a block in the current order
{
    uint32_t position = program->block(block).orderNumber >> 1;
    return (position < blockOrder.size() && blockOrder[position] == block) ? position : noPosition;
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::reset()
// Clears the per-function state
{
    blockLoop.clear();
    blockOrder.clear();
    loops.clear();
    liveness.clear();
    for (auto& slots : sizeClassSlots) slots.clear();
    valueSlots.clear();
    otherSizeSlots.clear();
    currentBlock = 0;
    deferredReleases.clear();
    liveRangesByStart.clear();
    valueSlotRecords.clear();
    markedValues.clear();
    ownValueCount = 0;
    constantNumbers.clear();
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::recordMapping(uint32_t id, uint32_t number)
// Inserts or overwrites the number of an id
{
    idMap.emplace_back(id, number);
    idMapSorted = false;
}
//---------------------------------------------------------------------------
uint32_t IRAnalyzerBase::lookupMapping(uint32_t id) const
// The number of an id, 0 when there is none
{
    if (!idMapSorted) {
        // Keep the latest entry of each id
        std::stable_sort(idMap.begin(), idMap.end(), [](auto& a, auto& b) { return a.first < b.first; });
        auto last = idMap.begin();
        for (auto entry = idMap.begin(); entry != idMap.end(); ++entry) {
            if (last != entry && last->first != entry->first) ++last;
            *last = *entry;
        }
        if (!idMap.empty()) idMap.erase(last + 1, idMap.end());
        idMapSorted = true;
    }
    auto entry = std::lower_bound(idMap.begin(), idMap.end(), id, [](auto& e, uint32_t key) { return e.first < key; });
    return (entry != idMap.end() && entry->first == id) ? entry->second : 0;
}
//---------------------------------------------------------------------------
uint32_t typeSize(uint32_t typeCode)
// The byte size of an IR type code
{
    return (typeCode <= IRInstruction::typeCodeMask) ? constantPayloadSize(static_cast<IRTypeCode>(typeCode)) : 0;
}
//---------------------------------------------------------------------------
bool writeIRToFile(const IRProgram& program, const std::string& path, IRAnalyzerBase* lineRecorder)
// Writes the text dump to a file, recording the line of every instruction
{
    // Forwards the dump's instruction lines to the recorder
    class LineRecorder : public IRAnnotator {
        IRAnalyzerBase* recorder;

        public:
        explicit LineRecorder(IRAnalyzerBase* recorder) : recorder(recorder) {}
        void annotate(OutputStream&, uint32_t value, uint64_t line) override {
            if (recorder) recorder->recordMapping(value, static_cast<uint32_t>(line));
        }
    };

    OutputFile file(path);
    if (!file.isOpen()) return false;
    LineRecorder recorder(lineRecorder);
    program.printAnnotated(file, recorder, false);
    file.flush();
    return file.good();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
