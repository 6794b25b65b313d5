/*
 * Turns the parser's type syntax into TypeWord values, for type names in queries as well as for
 * function parameters. A type node is resolved by its grammar variant, and a variant that carries
 * a plain name goes on to a lookup among the builtin names, which then applies the modifiers by
 * the type found. Both routes read modifiers through the same list reader and share the numeric
 * and character helpers, so their range checks agree. A character length given outside the inner
 * type node travels down by reference during the recursion. Invalid input leaves through
 * exceptions, so a returned TypeWord has passed the checks of its branch.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisTypesSource = "cts/semana/SemanticAnalysis";
//---------------------------------------------------------------------------
/// Raises 22023 with the text
[[noreturn]] void invalidTypeArgument(const char* text)
// Invalid modifiers and lengths
{
    throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(semanticAnalysisTypesSource, text));
}
//---------------------------------------------------------------------------
/// Raises 42601 with the text
[[noreturn]] void misplacedTypeSyntax(const char* text)
// Syntax the grammar accepts where the analysis does not
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisTypesSource, text));
}
//---------------------------------------------------------------------------
/// The numeric type of a precision and scale with the given largest precision
TypeWord numericTypeOf(uint32_t count, uint32_t precision, uint32_t scale, uint32_t maxPrecision)
// The default without modifiers; scale is checked before precision, and a
// number needs at least one digit
{
    // Without modifiers maxPrecision plays no part: a plain numeric is BigNumeric(38, 6) even for
    // the caller that allows only 18 digits.
    if (!count) return typeword::make(SqlTypeId::BigNumeric, 38, 6);
    // Testing scale first decides which message appears: (0, 2) is reported as a scale error,
    // while (0, 0) passes here and fails on the precision.
    if (scale > precision) invalidTypeArgument("scale must be less or equal to precision");
    if (precision == 0) invalidTypeArgument("numeric precision must be at least 1");
    if (precision > maxPrecision) invalidTypeArgument("requested precision exceeds maximum supported precision");
    // The storage type follows from the precision: (18, 2) gives Numeric, (19, 2) gives
    // BigNumeric. The narrowing of scale loses nothing, since scale <= precision <= maxPrecision
    // holds by now and callers pass at most 38.
    return typeword::make(precision <= 18 ? SqlTypeId::Numeric : SqlTypeId::BigNumeric, precision, static_cast<uint16_t>(scale));
}
//---------------------------------------------------------------------------
/// The character type of a fixed length: Char1 for length 1
TypeWord charTypeOf(uint32_t length)
// Length 1 is its own type
{
    return length == 1 ? typeword::make(SqlTypeId::Char1) : typeword::make(SqlTypeId::Char, length);
}
//---------------------------------------------------------------------------
/// Is a length slot a usable length (neither 0 nor -1)?
bool isValidTypeLength(int64_t length)
// 1 to 4294967294
{
    // The parameter is 64 bits wide so that -1, meaning no length, stays distinct from large
    // unsigned lengths; 4294967295, the same bits as -1 in 32 bits, is excluded too.
    return length >= 1 && length <= 4294967294ll;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TypeWord SemanticAnalysis::typeFromText(std::string_view text)
// Parses into a temporary arena and resolves the type name
{
    // The arena has to outlive the resolution below, because the parsed node lives in it.
    ParseArena arena;
    ParseNode* node = parseTypeName(arena, text);
    if (!node) invalidAstNode();
    return resolveTypeName(*node, -1);
}
//---------------------------------------------------------------------------
uint32_t SemanticAnalysis::typeModifiers(const ParseNode* modifiers, uint32_t& first, uint32_t* second)
// Integer literals only, at most one or two, none negative
{
    // Outputs are zeroed before anything is read, so callers may pass uninitialised variables and
    // an omitted modifier reads as 0. Only the returned count tells an omitted modifier from a
    // written 0.
    first = 0;
    if (second) *second = 0;
    uint32_t count = 0;
    for (const ParseNode* cell = parseListBegin(modifiers); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        if (!element || element->kind() != ParseNodeKind::Literal || element->variant() != 8 || !element->child(1)) invalidTypeArgument("invalid type modifier");
        int32_t value = integerLiteralValue(*element->child(1));
        // This must come before the store below: with second null, a second element is refused
        // here and the null pointer is never written through. For (10, 2) with second given, first
        // becomes 10, second 2 and the result is 2; a third element would throw.
        if (value < 0 || count >= (second ? 2u : 1u)) invalidTypeArgument("invalid type modifier");
        (count == 0 ? first : *second) = static_cast<uint32_t>(value);
        ++count;
    }
    return count;
}
//---------------------------------------------------------------------------
TypeWord SemanticAnalysis::resolveTypeName(const ParseNode& node, int32_t implicitLength)
// Notes the array syntax of a TypeName, resolves its Type, sets nullable and array bits
{
    const ParseNode* type = &node;
    bool array = false;
    if (node.kind() == ParseNodeKind::TypeName) {
        // A bare Type node is accepted as well and is never an array at this level.
        array = node.variant() == 0 || node.child(1);
        type = node.child(0);
    }
    if (!type || type->kind() != ParseNodeKind::Type) invalidAstNode();
    // A local copy, because resolving a node with an explicit length overwrites it. As the call
    // below passes lengthContext as false, the implicit length takes effect only beneath a variant
    // 4 node that has no length of its own.
    int64_t length = implicitLength;
    // Nullability is set on the element type first, and the array is then built from that nullable
    // element.
    TypeWord result = typeword::withNullable(resolveTypeNode(*type, length, false), true);
    return array ? typeword::arrayOf(result) : result;
}
//---------------------------------------------------------------------------
TypeWord SemanticAnalysis::resolveTypeNode(const ParseNode& type, int64_t& length, bool lengthContext)
// By the grammar's variant; names go through the builtin type names
{
    switch (type.variant()) {
        case 0: return typeword::make(SqlTypeId::BigInt);
        case 1: {
            // For bit types, child 0 marks the varying form and child 2 holds the modifiers. A
            // written modifier wins over a length from the context.
            bool varying = type.child(0);
            if (type.child(2)) {
                uint32_t n;
                typeModifiers(type.child(2), n, nullptr);
                // Only the fixed form refuses 0; for the varying form 0 gives the same type as
                // leaving the length out.
                if (n == 0 && !varying) invalidTypeArgument("length for type bit must be at least 1");
                return typeword::make(varying ? SqlTypeId::BitVar : SqlTypeId::Bit, n);
            }
            if (lengthContext && isValidTypeLength(length)) return typeword::make(varying ? SqlTypeId::BitVar : SqlTypeId::Bit, static_cast<uint32_t>(length));
            return varying ? typeword::make(SqlTypeId::BitVar, 0) : typeword::make(SqlTypeId::Bit, 1);
        }
        case 2: return typeword::make(SqlTypeId::Bool);
        case 3: {
            // Outside a length context the length is ignored, so the fixed form falls back to one
            // character and the varying form to 0, meaning no length.
            bool known = lengthContext && isValidTypeLength(length);
            if (type.child(0)) return typeword::make(SqlTypeId::Text, known ? static_cast<uint32_t>(length) : 0);
            return charTypeOf(known ? static_cast<uint32_t>(length) : 1);
        }
        case 4: {
            if (type.child(2)) {
                // A written length replaces the inherited one before the recursion. With 10, an
                // inner variant 3 node becomes Char(10), or Text with length 10 if varying; with
                // neither a written nor an implicit length, -1 arrives and the fixed form becomes
                // Char1.
                length = integerLiteralValue(*type.child(2));
                if (length == 0) invalidTypeArgument("length for type char must be at least 1");
            }
            if (!type.child(0) || type.child(0)->kind() != ParseNodeKind::Type) invalidAstNode();
            return resolveTypeNode(*type.child(0), length, true);
        }
        case 5:
        case 11: {
            uint32_t precision = 0, scale = 0;
            uint32_t count = type.child(2) ? typeModifiers(type.child(2), precision, &scale) : 0;
            return numericTypeOf(count, precision, scale, 38);
        }
        case 6:
        case 12: return typeword::make(SqlTypeId::Double);
        case 7:
            if (type.child(0)) {
                // The bit count is checked for 1 to 53 and then dropped: every accepted value
                // yields Double.
                int32_t bits = integerLiteralValue(*type.child(0));
                if (bits < 1) invalidTypeArgument("precision for type float must be at least 1 bit");
                if (bits > 53) invalidTypeArgument("precision for type float must be less than 54 bits");
            }
            return typeword::make(SqlTypeId::Double);
        case 8: {
            if (!type.child(0)) invalidAstNode();
            return typeFromName(objectNameFromParts(*type.child(0), type.child(1)), type.child(2));
        }
        case 9: return typeword::make(SqlTypeId::Integer);
        case 10: return typeword::make(SqlTypeId::Interval);
        case 13: return typeword::make(SqlTypeId::SmallInt);
        case 14: return typeword::make(SqlTypeId::Time);
        case 15: return typeword::make(type.child(1) ? SqlTypeId::TimestampTZ : SqlTypeId::Timestamp);
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
TypeWord SemanticAnalysis::typeFromName(const ObjectName& name, const ParseNode* modifiers)
// Looks the name up, then applies the modifiers by the type found
{
    if (!name.schema.empty()) notImplemented("scoped type names not implemented yet");
    SqlTypeId id;
    if (!lookupBuiltinTypeName(name.name, id))
        throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(semanticAnalysisTypesSource, "type \"{0}\" does not exist"), name.name));
    // Interval and bytea ignore modifiers without reading them
    if (id == SqlTypeId::Interval || id == SqlTypeId::ByteArray) return typeword::make(id);
    uint32_t first = 0, second = 0;
    bool twoValues = id == SqlTypeId::Numeric || id == SqlTypeId::BigNumeric;
    // A null second limits all but the two numeric types to one modifier, so two values for a
    // character type already fail while the list is read.
    uint32_t count = modifiers ? typeModifiers(modifiers, first, twoValues ? &second : nullptr) : 0;
    switch (id) {
        // The limit depends on the type found: precision 20 is refused for Numeric but accepted
        // for BigNumeric.
        case SqlTypeId::Numeric: return numericTypeOf(count, first, second, 18);
        case SqlTypeId::BigNumeric: return numericTypeOf(count, first, second, 38);
        case SqlTypeId::Char:
            if (!count) return typeword::make(SqlTypeId::Char1);
            if (first == 0) invalidTypeArgument("length for type char must be at least 1");
            return charTypeOf(first);
        // An explicit 0 and a missing modifier give the same Text type; BitVar below behaves
        // alike.
        case SqlTypeId::Text: return typeword::make(SqlTypeId::Text, count ? first : 0);
        case SqlTypeId::Bit:
            if (!count) return typeword::make(SqlTypeId::Bit, 1);
            if (first == 0) invalidTypeArgument("length for type bit must be at least 1");
            return typeword::make(SqlTypeId::Bit, first);
        case SqlTypeId::BitVar: return typeword::make(SqlTypeId::BitVar, count ? first : 0);
        default:
            // Types without parameters still have their modifier list read, and a single valid
            // integer is refused here.
            if (count) invalidTypeArgument("invalid type modifier");
            return typeword::make(id);
    }
}
//---------------------------------------------------------------------------
ParameterType SemanticAnalysis::resolveParameterType(const ParseNode& node)
// Array syntax, TABLE with its options, or %TYPE
{
    if (node.kind() == ParseNodeKind::TypeName) {
        if (node.variant() > 1 || !node.child(0)) invalidAstNode();
        if (node.variant() == 1 && node.child(1)) misplacedTypeSyntax("array access is not allowed here");
        TypeWord type = resolveTypeName(*node.child(0), -1);
        // For variant 0 the array is put around the nullable type that was just resolved.
        return ParameterType::scalar(node.variant() == 0 ? typeword::arrayOf(type) : type);
    }
    if (node.kind() == ParseNodeKind::FuncType) notImplemented("%TYPE is not implemented yet");
    if (node.kind() != ParseNodeKind::FuncTableType) invalidAstNode();
    TableParameter table;
    // Separate flags are needed because the option values alone cannot tell a written option from
    // a default, and both the duplicate check and the check after the loop depend on that.
    bool pruneGiven = false, passThroughGiven = false, semanticsGiven = false;
    // Each option may be written once
    auto once = [](bool& given, const char* message) {
        if (given) misplacedTypeSyntax(message);
        given = true;
    };
    for (const ParseNode* cell = parseListBegin(node.child(0)); cell; parseListNext(cell)) {
        uint32_t variant = parseListValue(cell)->variant();
        switch (variant) {
            case 0:
            case 3:
                once(pruneGiven, "must specifiy prune option only once");
                table.pruneEmpty = variant == 3;
                break;
            case 1:
            case 2:
                once(passThroughGiven, "must specifiy passthrough option only once");
                table.passThrough = variant == 2;
                break;
            case 4:
            case 5:
                once(semanticsGiven, "must specifiy table parameter semantics only once");
                table.semantics = variant == 4 ? TableSemantics::Row : TableSemantics::Set;
                break;
            default: break;
        }
    }
    // Tested after the loop so that the order of the options does not matter: row semantics
    // conflicts with either prune option, written before or after it, including the one that sets
    // pruneEmpty to false.
    if (pruneGiven && table.semantics == TableSemantics::Row) misplacedTypeSyntax("prune option can only be specified with set semantics");
    return ParameterType::table(table);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
