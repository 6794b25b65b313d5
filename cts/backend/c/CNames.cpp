#include "cts/backend/c/CEmitter.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <cinttypes>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The C type names by type code
constexpr std::string_view typeNames[] = {"void", "bool", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "struct data128_t", "double", "void*"};
/// The signed views of the integer type codes
constexpr std::string_view signedCasts[] = {"", "", "((int8_t)", "((int16_t)", "((int32_t)", "((int64_t)"};
/// The trace functions by type code
constexpr std::string_view traceNames[] = {"", "printTraceBool", "printTraceInt8", "printTraceInt16", "printTraceInt32", "printTraceInt64", "printTraceD128", "printTraceDouble", "printTracePtr"};
//---------------------------------------------------------------------------
/// Rounds up to a multiple of a power of two
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
//---------------------------------------------------------------------------
/// Appends bytes as the inside of a C string literal: printable ASCII as it
/// is ("\"" and "\\" escaped), any other byte as three octal digits. A "?"
/// after a "?" is escaped too, so that the text holds no trigraph: the
/// compiler warns once per trigraph with the whole line quoted, which takes
/// it minutes on a long literal.
void appendEscaped(std::string& out, std::string_view bytes)
// The text
{
    char previous = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7e) {
            if (byte == '"' || byte == '\\' || (byte == '?' && previous == '?')) out += '\\';
            out += c;
        } else {
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        }
        previous = c;
    }
}
//---------------------------------------------------------------------------
/// A double as a C expression of exactly its value
std::string doubleText(uint64_t bits)
// "%f" where it reads back as the same value, else a hexadecimal literal;
// infinities and NaNs by their bits
{
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    char buffer[400];
    if (std::isnan(value)) {
        std::snprintf(buffer, sizeof(buffer), "((union { uint64_t u; double d; }){ .u = 0x%" PRIx64 "ull }).d", bits);
        return buffer;
    }
    if (std::isinf(value)) return value < 0 ? "(-__builtin_inf())" : "__builtin_inf()";
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    double back = std::strtod(buffer, nullptr);
    uint64_t backBits;
    std::memcpy(&backBits, &back, sizeof(backBits));
    if (backBits == bits) return buffer;
    std::snprintf(buffer, sizeof(buffer), "%a", value);
    return buffer;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const std::array<uint8_t, 9> typeWidthTable = {8, 8, 8, 16, 32, 64, 128, 64, 64};
//---------------------------------------------------------------------------
void appendPointerText(std::string& out, uint64_t address)
// The text
{
    if (!address) {
        out += '0';
        return;
    }
    char buffer[24];
    std::snprintf(buffer, sizeof(buffer), "0x%" PRIx64, address);
    out += buffer;
}
//---------------------------------------------------------------------------
std::string_view cTypeName(uint8_t typeCode)
// By the table
{
    return typeCode < std::size(typeNames) ? typeNames[typeCode] : std::string_view();
}
//---------------------------------------------------------------------------
std::string_view traceFunctionName(uint8_t typeCode)
// By the table
{
    return typeCode < std::size(traceNames) ? traceNames[typeCode] : std::string_view();
}
//---------------------------------------------------------------------------
std::string escapedName(std::string_view prefix, std::string_view name)
// Letters and digits stay; "_" doubles; any other byte becomes "_" and two hex digits
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(prefix.size() + 1 + name.size());
    result += prefix;
    result += '_';
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            result += c;
        } else if (byte == '_') {
            result += "__";
        } else {
            result += '_';
            result += hex[byte >> 4];
            result += hex[byte & 15];
        }
    }
    return result;
}
//---------------------------------------------------------------------------
std::string CModuleContext::valueName(std::string_view prefix, uint32_t valueId) const
// Named records after an underscore, unnamed ones by id
{
    const uint8_t* record = program.record(valueId);
    if (IRInstruction::isNamed(record)) return escapedName(prefix, instructionName(record));
    return std::string(prefix) + std::to_string(valueId);
}
//---------------------------------------------------------------------------
std::string CModuleContext::blockLabel(uint32_t blockId) const
// Named blocks after an underscore, unnamed ones by id
{
    std::string_view name = program.block(blockId).name;
    if (!name.empty()) return escapedName("b", name);
    return "b" + std::to_string(blockId);
}
//---------------------------------------------------------------------------
std::string CModuleContext::functionName(uint32_t functionIndex) const
// Server functions are reached through constant pointers named "ef"
{
    const IRFunction& function = program.function(functionIndex);
    return escapedName(function.runtimeAddress ? "ef" : "f", function.name);
}
//---------------------------------------------------------------------------
uint32_t CModuleContext::cAlignment(const IRType& type)
// The alignment C gives the type's text
{
    if (type.isPointer()) return 8;
    switch (type.kind()) {
        case IRTypeKind::Void:
        case IRTypeKind::Bool:
        case IRTypeKind::Int8: return 1;
        case IRTypeKind::Int16: return 2;
        case IRTypeKind::Int32: return 4;
        case IRTypeKind::Array: return cAlignment(type.members()[0].type);
        case IRTypeKind::Struct:
        case IRTypeKind::Object: {
            cTypeText(type);
            return structNames.find(type)->second.alignment;
        }
        default: return 8;
    }
}
//---------------------------------------------------------------------------
std::string CModuleContext::cTypeText(const IRType& type)
// Pointers recursively; struct types are declared forward, then defined
{
    if (type.isPointer()) return cTypeText(type.pointee()) + "*";
    switch (type.kind()) {
        case IRTypeKind::Struct:
        case IRTypeKind::Object: break;
        case IRTypeKind::Array: {
            // A pointer to an array needs a name for the array type
            auto known = structNames.find(type);
            if (known != structNames.end()) return known->second.text;
            std::string element = cTypeText(type.members()[0].type);
            std::string name = "arr" + std::to_string(++structCounter);
            sourceStream += "typedef " + element + " " + name + "[" + std::to_string(type.aggregateSize()) + "];\n";
            structNames.emplace(type, StructInfo{name, cAlignment(type.members()[0].type)});
            return name;
        }
        default: return std::string(cTypeName(static_cast<uint8_t>(type.kind())));
    }
    auto known = structNames.find(type);
    if (known != structNames.end()) return known->second.text;
    std::string name;
    if (type.kind() == IRTypeKind::Struct) {
        name = "s" + std::to_string(++structCounter);
    } else {
        const char* objectName = type.objectName();
        name = escapedName("s", objectName ? objectName : "");
        // Two object types may share a name; "_s" cannot occur in an escaped name
        if (usedStructNames.count(name)) name += "_s" + std::to_string(++structCounter);
    }
    usedStructNames.insert(name);
    sourceStream += "struct " + name + ";\n";
    // Entered before the members are written, so that members pointing back find it
    uint32_t alignment = 1;
    type.sizeAndAlignment(&alignment);
    structNames.emplace(type, StructInfo{"struct " + name, alignment});
    std::string definition = structDefinition(type, name);
    sourceStream += definition;
    return "struct " + name;
}
//---------------------------------------------------------------------------
std::string CModuleContext::structDefinition(const IRType& type, const std::string& name)
// Members m0, m1, ... in order. Where C's own layout would place a member
// elsewhere than the IR, or size or align the struct differently, the
// offsets are spelled out with padding members and the struct is packed
// and aligned explicitly, so that member steps and array strides agree.
{
    uint32_t alignment = 1;
    uint64_t size = type.sizeAndAlignment(&alignment);
    const std::vector<IRType::Member>& members = type.members();
    auto memberLine = [&](uint32_t index) {
        const IRType& memberType = members[index].type;
        if (!memberType.isPointer() && memberType.kind() == IRTypeKind::Array)
            return "   " + cTypeText(memberType.members()[0].type) + " m" + std::to_string(index) + "[" + std::to_string(memberType.aggregateSize()) + "];\n";
        return "   " + cTypeText(memberType) + " m" + std::to_string(index) + ";\n";
    };

    bool packed = alignment == 1;
    bool natural = true;
    uint64_t offset = 0;
    uint32_t largest = 1;
    for (auto& member : members) {
        uint32_t memberAlignment = packed ? 1 : cAlignment(member.type);
        uint64_t at = alignUp(offset, memberAlignment);
        if (at != member.offset) natural = false;
        offset = at + member.type.sizeAndAlignment(nullptr);
        largest = std::max(largest, memberAlignment);
    }
    if (alignUp(offset, largest) != size || largest != alignment) natural = false;
    if (members.empty() && size) natural = false;

    std::string result = "struct " + name + " {\n";
    if (natural) {
        for (uint32_t index = 0; index < members.size(); ++index) result += memberLine(index);
        result += "}";
        if (packed) result += " __attribute__((packed))";
        result += ";\n";
        return result;
    }
    offset = 0;
    for (uint32_t index = 0; index < members.size(); ++index) {
        if (members[index].offset > offset) result += "   uint8_t pad" + std::to_string(offset) + "[" + std::to_string(members[index].offset - offset) + "];\n";
        result += memberLine(index);
        offset = std::max(offset, members[index].offset + members[index].type.sizeAndAlignment(nullptr));
    }
    if (size > offset) result += "   uint8_t pad" + std::to_string(offset) + "[" + std::to_string(size - offset) + "];\n";
    result += "} __attribute__((packed, aligned(" + std::to_string(alignment) + ")));\n";
    structNames.find(type)->second.alignment = alignment;
    return result;
}
//---------------------------------------------------------------------------
std::string CModuleContext::prototypeText(uint32_t functionIndex, std::string_view declarator)
// A coroutine's starter returns a pointer and takes its two state pointers as
// bytes. A server function's narrow parameters that its descriptor marks as
// signed ("s") are signed, so that the caller sign-extends them.
{
    const IRFunction& function = program.function(functionIndex);
    bool coroutine = function.isCoroutine();
    std::string result = coroutine ? "void*" : cTypeText(program.type(function.returnType));
    result += ' ';
    result += declarator;
    result += '(';
    for (uint32_t index = 0; index < function.arguments.size(); ++index) {
        if (index) result += ", ";
        const IRType& type = program.type(program.operandsOf<IRSlotOperands>(function.arguments[index]).typeIndex());
        bool signedParameter = function.runtimeAddress && function.descriptorText && std::strlen(function.descriptorText) > index + 1 && function.descriptorText[index + 1] == 's';
        if (coroutine && index < 2)
            result += "uint8_t*";
        else if (signedParameter && !type.isPointer() && (type.kind() == IRTypeKind::Int8 || type.kind() == IRTypeKind::Int16))
            result += type.kind() == IRTypeKind::Int8 ? "int8_t" : "int16_t";
        else
            result += cTypeText(type);
    }
    result += ')';
    return result;
}
//---------------------------------------------------------------------------
void CModuleContext::declareExternalPointer(const RuntimeFunctionDescriptor& descriptor, std::string_view parameterText)
// A constant pointer initialised with the function's address in the server
{
    std::string name = escapedName("ef", descriptor.methodName());
    sourceStream += "static const void (*" + name + ")(" + std::string(parameterText) + ") = (void(*)(" + std::string(parameterText) + "))(";
    appendPointerText(sourceStream, descriptor.function);
    sourceStream += ");\n";
}
//---------------------------------------------------------------------------
std::string CModuleContext::globalExpression(uint32_t valueId)
// A global's bytes are defined once, whichever kind of reference comes
// first, so that a global reached directly and through header-pointer pairs
// has one definition
{
    auto known = globalExpressions.find(valueId);
    if (known != globalExpressions.end()) return known->second;
    const uint8_t* record = program.record(valueId);
    bool isPair = IRInstruction::opcode(record) == IROpcode::HeaderPtrPair;
    uint64_t header = isPair ? IRHeaderPtrPairOperands(record).header() : 0;
    uint32_t global = isPair ? IRHeaderPtrPairOperands(record).global() : valueId;

    auto defined = globalNames.find(global);
    std::string name;
    if (defined != globalNames.end()) {
        name = defined->second;
    } else {
        name = valueName("g", global);
        const uint8_t* globalRecord = program.record(global);
        uint64_t size = IRGlobalOperands(globalRecord).length();
        const uint8_t* bytes = globalDataBytes(globalRecord, program);
        // Run-time functions read constant records in place, word by word
        std::string text = "static char " + name + "[] __attribute__((aligned(" + std::to_string(alignof(std::max_align_t)) + "))) = \"";
        appendEscaped(text, std::string_view(reinterpret_cast<const char*>(bytes), size));
        text += "\";\n";
        sourceStream += text;
        globalNames.emplace(global, name);
    }
    std::string expression = isPair ? "((struct data128_t){" + std::to_string(header) + "ull, ((uint64_t)&" + name + ")})" : name;
    globalExpressions.emplace(valueId, expression);
    return expression;
}
//---------------------------------------------------------------------------
TempLease::~TempLease()
// Back to the pool of its type code
{
    if (emitter) emitter->freeTemps[typeCode].push_back(std::move(tempName));
}
//---------------------------------------------------------------------------
std::string CFunctionEmitter::localName(uint32_t valueId)
// Registered names first; a new local is declared under its type code
{
    auto known = valueNames.find(valueId);
    if (known != valueNames.end()) return known->second;
    std::string name = context.valueName("v", valueId);
    valueNames.emplace(valueId, name);
    auto code = static_cast<uint8_t>(program.typeCodeOf(valueId));
    if (code < typeCodeCount) localDeclarations[code].push_back(name);
    return name;
}
//---------------------------------------------------------------------------
TempLease CFunctionEmitter::takeTemp(uint8_t typeCode)
// The last released name first, else a new one
{
    auto& free = freeTemps[typeCode];
    if (!free.empty()) {
        std::string name = std::move(free.back());
        free.pop_back();
        return TempLease(this, std::move(name), typeCode);
    }
    std::string name = "temp_" + std::to_string(++tempCounter);
    localDeclarations[typeCode].push_back(name);
    return TempLease(this, std::move(name), typeCode);
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitLocalDeclarations()
// One line per type code; pointers get a "*" before every further name
{
    for (uint8_t code = 1; code < typeCodeCount; ++code) {
        auto& names = localDeclarations[code];
        if (names.empty()) continue;
        headerStream += "   ";
        headerStream += cTypeName(code);
        headerStream += ' ';
        for (size_t index = 0; index < names.size(); ++index) {
            if (index) headerStream += (code == static_cast<uint8_t>(IRTypeCode::Ptr)) ? ", *" : ", ";
            headerStream += names[index];
        }
        headerStream += ";\n";
    }
}
//---------------------------------------------------------------------------
std::string CFunctionEmitter::operandText(uint32_t valueId, bool signedView)
// Constants as literals, globals by their definitions, everything else by name
{
    const uint8_t* record = program.record(valueId);
    IROpcode opcode = IRInstruction::opcode(record);
    auto code = static_cast<uint8_t>(IRInstruction::typeCode(record));
    if (opcode == IROpcode::Const) {
        const uint8_t* payload = IRConstantOperands(record).payload();
        switch (static_cast<IRTypeCode>(code)) {
            case IRTypeCode::Bool: return payload[0] ? "true" : "false";
            case IRTypeCode::Int8: return signedView ? std::to_string(static_cast<int8_t>(payload[0])) : std::to_string(payload[0]);
            case IRTypeCode::Int16: {
                uint16_t value = static_cast<uint16_t>(payload[0] | (payload[1] << 8));
                return signedView ? std::to_string(static_cast<int16_t>(value)) : std::to_string(value);
            }
            case IRTypeCode::Int32: {
                uint32_t value = loadLittleEndian32(payload);
                return signedView ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value) + "u";
            }
            case IRTypeCode::Int64: {
                uint64_t value = loadLittleEndian64(payload);
                if (!signedView) return std::to_string(value) + "ull";
                // The smallest value has no literal of its own type
                if (value == uint64_t(1) << 63) return "(-9223372036854775807ll-1)";
                return std::to_string(static_cast<int64_t>(value)) + "ll";
            }
            case IRTypeCode::Data128: return "((struct data128_t){" + std::to_string(loadLittleEndian64(payload)) + "ull," + std::to_string(loadLittleEndian64(payload + 8)) + "ull})";
            case IRTypeCode::Double: return doubleText(loadLittleEndian64(payload));
            default: {
                std::string result = "((void*)";
                appendPointerText(result, code == static_cast<uint8_t>(IRTypeCode::Ptr) ? loadLittleEndian64(payload) : 0);
                return result + ")";
            }
        }
    }
    if (opcode == IROpcode::GlobalRef || opcode == IROpcode::HeaderPtrPair) return context.globalExpression(valueId);
    if (signedView && code >= static_cast<uint8_t>(IRTypeCode::Int8) && code <= static_cast<uint8_t>(IRTypeCode::Int64)) return std::string(signedCasts[code]) + localName(valueId) + ")";
    return localName(valueId);
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitTraceValue(std::string_view expression, uint8_t typeCode)
// The print function of the type code
{
    std::string_view function = traceFunctionName(typeCode);
    if (function.empty()) return;
    bodyStream += "   " + escapedName("ef", function) + "(" + std::string(expression) + ");\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitTraceText(std::string_view text)
// The text as a C string literal
{
    bodyStream += "   " + escapedName("ef", "printTraceCString") + "(\"";
    appendEscaped(bodyStream, text);
    bodyStream += "\");\n";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
