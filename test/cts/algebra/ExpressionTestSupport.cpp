#include "ExpressionTestSupport.hpp"
#include "cts/algebra/PlanReader.hpp"
#include "cts/algebra/PlanWriter.hpp"
#include "infra/osdep/InputStream.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/JSONDocument.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
ExpressionHash TestNode::computeHash() const
// Hashes tag, type and the children's hashes
{
    ++hashComputations;
    std::vector<uint64_t> words{tag, type};
    ExpressionFlags flags = reportedFlags;
    for (auto& child : children) {
        words.push_back(child->getHash());
        flags |= child->getFlags() & expressionflags::isVolatile;
    }
    return {hashBytes(words.data(), words.size() * sizeof(uint64_t), 0), flags | expressionflags::isValid};
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> TestNode::clone(IURefReplacer* replacer) const
// A deep copy
{
    auto result = std::make_unique<TestNode>(type, tag);
    result->reportedFlags = reportedFlags;
    result->evaluation = evaluation;
    for (auto& child : children) result->add(child->cloneGuarded(replacer));
    return result;
}
//---------------------------------------------------------------------------
bool TestNode::equals(const Expression& other) const
// Same tag, type and children
{
    if (other.getKind() != getKind()) return false;
    auto& node = static_cast<const TestNode&>(other);
    if (node.tag != tag || node.type != type || node.children.size() != children.size()) return false;
    for (size_t index = 0; index < children.size(); ++index)
        if (!children[index]->equalsGuarded(*node.children[index])) return false;
    return true;
}
//---------------------------------------------------------------------------
std::string writeExpressionJson(const Expression& expression)
// Serialises through a plan writer
{
    StringOutputStream out;
    {
        PlanWriter writer(out);
        expression.serialize(writer);
    }
    return out.str();
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> readExpressionJson(const std::string& text, PlanReader& reader)
// Parses and reads one expression
{
    StringInputStream in(text);
    EXPECT_TRUE(reader.document.parse(in));
    return readExpression(reader, reader.document.root());
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> readExpressionJson(const std::string& text)
// Reads with a reader of its own
{
    PlanReader reader(nullptr);
    return readExpressionJson(text, reader);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
