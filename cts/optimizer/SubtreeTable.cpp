#include "cts/optimizer/SubtreeTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::optional<std::pair<Operator*, IUMapping>> SubtreeTable::findEqualOrInsert(Operator* op)
// Compares the candidates of op's tree hash in the index's order; an operator created after hashing counts as hash 0
{
    uint64_t hash = records.hashes.try_emplace(op, 0).first->second;
    for (auto entry = recorded.find(hash); entry; entry.next()) {
        Operator* candidate = entry.value();
        if (auto mapping = compareOperatorTrees(candidate, op)) return std::make_pair(candidate, std::move(*mapping));
    }
    recorded.insert(hash, op);
    return std::nullopt;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
