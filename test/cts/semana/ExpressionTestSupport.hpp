#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/semana/AnalyzedExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// A type word as text: its SQL spelling with "?" when nullable
inline std::string typeText(TypeWord type) {
    return sqlTypeSpelling(type) + (typeword::isNullable(type) ? "?" : "");
}
//---------------------------------------------------------------------------
/// An expression tree as text, each node followed by ":" and its type:
/// constants by their text (NULL for null), $n, IU references by the IU's
/// name, casts as cast(...), operations as op<code>(...); other kinds "?"
inline std::string describeExpression(Expression& e) {
    std::string type = ":" + typeText(e.getType());
    switch (e.getKind()) {
        case ExpressionKind::Const: {
            auto& value = static_cast<ConstExpression&>(e).getValue();
            return (value.isNull ? std::string("NULL") : value.toText()) + type;
        }
        case ExpressionKind::Param: return "$" + std::to_string(static_cast<ParamExpression&>(e).getIndex() + 1) + type;
        case ExpressionKind::IURef: return static_cast<IURefExpression&>(e).getIU()->name + type;
        case ExpressionKind::Cast: return "cast(" + describeExpression(**e.getChildSlot(0)) + ")" + type;
        case ExpressionKind::Nary: {
            auto& nary = static_cast<NaryExpression&>(e);
            std::string text = "op" + std::to_string(nary.getOperation()) + "(";
            bool first = true;
            for (auto& argument : nary.getArguments()) {
                if (!first) text += ", ";
                first = false;
                text += describeExpression(*argument);
            }
            return text + ")" + type;
        }
        default: return "?" + type;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
