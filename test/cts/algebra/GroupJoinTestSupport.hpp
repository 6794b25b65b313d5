#pragma once
//---------------------------------------------------------------------------
#include "JoinTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Sets the setting groupjoin for the duration of a test; its default afterwards
class GroupJoinSettingScope {
    /// The setting
    Setting* setting = findSetting("groupjoin");

    public:
    /// Constructor; text is a value of the setting ("H")
    explicit GroupJoinSettingScope(std::string_view text) { EXPECT_TRUE(setting && setting->set(text)) << text; }
    /// Destructor
    ~GroupJoinSettingScope() {
        if (setting) setting->reset();
    }
    GroupJoinSettingScope(const GroupJoinSettingScope&) = delete;
    GroupJoinSettingScope& operator=(const GroupJoinSettingScope&) = delete;
};
//---------------------------------------------------------------------------
/// The text with the first occurrence of from replaced by to
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}
/// Appends an aggregate with a new IU to a list of a group join
inline IU* addGroupJoinAggregate(GroupJoin& groupJoin, std::vector<Aggregate>& list, AggregateFunction op, uint32_t arg, uint32_t arg2, TypeWord type, std::string name, uint32_t order = 0, bool distinct = false) {
    auto& aggregate = list.emplace_back();
    aggregate.op = op;
    aggregate.arg = arg;
    aggregate.arg2 = arg2;
    aggregate.order = order;
    aggregate.distinct = distinct;
    attachIU(aggregate.iu, &groupJoin, std::make_unique<IU>(type, std::move(name)));
    return aggregate.iu.get();
}
/// Appends a value to a list of a group join; returns its position
inline uint32_t addGroupJoinValue(GroupJoin& groupJoin, std::vector<ExpressionPtr>& list, std::unique_ptr<Expression> value) {
    list.emplace_back(ExpressionParent(static_cast<Operator*>(&groupJoin)), std::move(value));
    return static_cast<uint32_t>(list.size() - 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
