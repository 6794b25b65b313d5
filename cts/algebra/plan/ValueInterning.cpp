/*
 * Keeps a list of expressions free of duplicates and hands out positions in it, which stay valid
 * here because entries are only appended. Sort keys go through the same lookup, so they share
 * entries with values interned earlier. A passed index must already cover the whole list, or an
 * equal entry is missed and appended again.
 */
#include "cts/algebra/plan/ValueInterning.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/sort/SortSpec.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint32_t internValue(std::vector<ExpressionPtr>& values, ExpressionParent owner, std::unique_ptr<Expression> expression, ChainedHashIndex<uint32_t>* index)
// One probe with an index, else a scan of the values
{
    uint64_t hash = 0;
    if (index) {
        hash = expression->getHash();
        // Equal hashes only nominate candidates; equalsGuarded decides. On a match nothing is
        // appended.
        for (auto entry = index->find(hash); entry; entry.next())
            if (values[entry.value()]->equalsGuarded(*expression)) return entry.value();
    } else {
        for (uint32_t position = 0; position < values.size(); ++position)
            if (values[position]->equalsGuarded(*expression)) return position;
    }
    // Taken before the append, so with three values the new one gets position 3.
    auto position = static_cast<uint32_t>(values.size());
    if (index) index->insert(hash, position);
    values.emplace_back(owner, std::move(expression));
    return position;
}
//---------------------------------------------------------------------------
OrderList internOrder(std::vector<ExpressionPtr>& values, ExpressionParent owner, std::vector<SortSpec> keys, ChainedHashIndex<uint32_t>* index)
// Key by key, in order
{
    OrderList list;
    list.reserve(keys.size());
    // A repeated key keeps its own order entry but shares the position: into an empty list, a, b,
    // a yield 0, 1, 0.
    for (auto& key : keys) list.push_back({key.collation, internValue(values, owner, key.value.release(), index), key.descending, key.nullsFirst});
    return list;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
