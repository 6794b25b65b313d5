/*
 * Turns one IR function into the text of one C function. The head and all declarations collect in
 * headerStream while the blocks write labels, comments, trace calls and statements to bodyStream.
 * The two are kept apart because localName declares a local only when a statement first mentions
 * it, so the full list of locals is known after the last block yet must stand before the first.
 * Every value is reached through valueNames, which is filled with arguments and variables before
 * any block is written. Struct types and global data met on the way go to the shared context. If a
 * stop is requested, the finished parts are not added to the translation unit.
 */
#include "cts/backend/Tracer.hpp"
#include "cts/backend/c/CEmitter.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "infra/util/OutputStream.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does the opcode end the trace line before its jump (br, condbr, switch, the returns)?
bool endsTraceLine(IROpcode opcode) { return opcode == IROpcode::Br || opcode == IROpcode::CondBr || opcode == IROpcode::Switch || opcode == IROpcode::ReturnVoid || opcode == IROpcode::Return; }
//---------------------------------------------------------------------------
/// Is the type code an integer (int8 to int64)?
bool isIntegerCode(IRTypeCode code) { return code >= IRTypeCode::Int8 && code <= IRTypeCode::Int64; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CFunctionEmitter::CFunctionEmitter(CModuleContext& context) : context(context), program(context.program), tracing(isIRTracing())
// Nothing named yet
{
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitVariables(const IRFunction& function)
// Arrays stand for their first element, other variables for their address
{
    // Must run before the blocks: localName would otherwise find no entry for a variable and
    // declare a plain local for it under its type code.
    for (uint32_t variable : function.variables) {
        std::string name = context.valueName("var", variable);
        const IRType& type = program.type(program.operandsOf<IRSlotOperands>(variable).typeIndex());
        // A pointer to an array takes the other branch and is declared as an ordinary pointer
        // variable. A real array needs its size after the name, so it cannot be written as type
        // text followed by a name.
        if (!type.isPointer() && type.kind() == IRTypeKind::Array) {
            headerStream += "   " + context.cTypeText(type.members()[0].type) + " " + name + "[" + std::to_string(type.aggregateSize()) + "];\n";
            // The bare array name already decays to a pointer to its first element, whereas
            // "&name" would have the type pointer to array.
            valueNames[variable] = name;
        } else {
            headerStream += "   " + context.cTypeText(type) + " " + name + ";\n";
            // The parentheses keep the address a single operand wherever the text is inserted, for
            // example before "->" or after a cast.
            valueNames[variable] = "(&" + name + ")";
        }
    }
}
//---------------------------------------------------------------------------
bool CFunctionEmitter::emitBlocks(const IRFunction& function)
// In block order; the stop flag is looked at after every block
{
    // Block id 0 marks the end of the chain, so a function whose firstBlock is 0 writes no block.
    for (uint32_t block = function.firstBlock; block; block = program.block(block).next) {
        emitBlock(block);
        if (context.isStopRequested()) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool CFunctionEmitter::emitFunction(uint32_t functionIndex)
// Head, variables, blocks, then the locals the blocks asked for
{
    // Nothing here empties headerStream or bodyStream, and valueNames keeps its entries, so an
    // emitter serves a single function. A second call would repeat the first function's text.
    const IRFunction& function = program.function(functionIndex);
    // Functions other than entries get internal linkage; an entry keeps external linkage, so its
    // symbol can be found from outside the translation unit.
    if (!function.entry) headerStream += "static ";
    headerStream += context.cTypeText(program.type(function.returnType)) + " " + context.functionName(functionIndex) + "(";
    for (uint32_t index = 0; index < function.arguments.size(); ++index) {
        uint32_t argument = function.arguments[index];
        std::string name = context.valueName("a", argument);
        if (index) headerStream += ", ";
        headerStream += context.cTypeText(program.type(program.operandsOf<IRSlotOperands>(argument).typeIndex())) + " " + name;
        // Registered here so that operandText finds the parameter's name instead of declaring a
        // second local for it.
        valueNames[argument] = name;
    }
    headerStream += ") {\n";
    emitVariables(function);
    // Leaves before anything reaches translationUnitStream, so no half-written function ends up
    // there. Type and global definitions already written to the context stay.
    if (!emitBlocks(function)) return false;
    // Has to follow the blocks, since they fill the lists of locals and temporaries. As the text
    // goes to the header, no goto in the body can jump past a declaration.
    emitLocalDeclarations();
    context.translationUnitStream += headerStream;
    context.translationUnitStream += bodyStream;
    context.translationUnitStream += "}\n";
    return true;
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitBlock(uint32_t blockId)
// The label, then per instruction its comment, its trace calls and its statement
{
    // Branch statements read this as the source of the edge whose phi assignments they write, so
    // it must be set before the first statement.
    currentBlock = blockId;
    // In C before C23 a label must be followed by a statement, not by a declaration or a closing
    // brace; the empty statement after the colon satisfies that in either case.
    bodyStream += "   " + context.blockLabel(blockId) + ":;\n";
    std::vector<uint32_t> instructions;
    for (uint32_t id : program.block(blockId).instructions) instructions.push_back(id);
    for (size_t position = 0; position < instructions.size(); ++position) {
        uint32_t id = instructions[position];
        // The following record holds the second result of overflow arithmetic and
        // compare-exchange. The last instruction of a block gets noValue, so such an instruction
        // must not end a block.
        uint32_t next = position + 1 < instructions.size() ? instructions[position + 1] : IRInstruction::noValue;
        IROpcode opcode = program.opcodeOf(id);
        // Its local is assigned by the statement of the instruction before it, which received this
        // id as next. It therefore gets no comment, trace or statement of its own.
        if (opcode == IROpcode::OverflowResult) continue;
        IRTypeCode type = program.typeCodeOf(id);
        const uint8_t* record = program.record(id);

        // The comment; "*/" inside it would end it early
        StringOutputStream printed;
        printInstructionText(record, program, printed, false);
        std::string comment = printed.take();
        // The search resumes at the replaced spot, where "* /" no longer matches, so the loop
        // moves forward and ends.
        for (size_t at = comment.find("*/"); at != std::string::npos; at = comment.find("*/", at)) comment.replace(at, 2, "* /");
        bodyStream += "   /* ";
        if (type != IRTypeCode::Void) {
            std::string_view name = instructionName(record);
            bodyStream += "%" + (name.empty() ? std::to_string(id) : std::string(name)) + " = ";
        }
        bodyStream += comment + " */\n";

        // A phi has no statement at its own place: its local is assigned on the incoming edges, so
        // a trace call here would describe nothing that runs.
        bool traced = tracing && opcode != IROpcode::Phi;
        if (traced) {
            // A finished trace line reads: text, operands in brackets, then "->" and the result.
            // The operands are printed ahead of the statement because nothing written after a jump
            // or return would run. Operands of type void print nothing, as emitTraceValue finds no
            // function for them.
            emitTraceText(traceInstructionText(program, id) + " [");
            std::vector<uint32_t> operands;
            for (uint32_t operand : instructionOperands(program.record(id))) operands.push_back(operand);
            for (uint32_t operand : operands) emitTraceValue(operandText(operand), static_cast<uint8_t>(program.typeCodeOf(operand)));
            emitTraceText(type != IRTypeCode::Void ? "] -> " : "]");
            if (endsTraceLine(opcode)) emitTraceText("\n");
        }
        emitStatement(id, next);
        // Checked arithmetic ends its line itself, on the success edge before its jump
        if (traced && !isCheckedArithmetic(opcode)) {
            if (type != IRTypeCode::Void) emitTraceValue(operandText(id), static_cast<uint8_t>(type));
            if (!endsTraceLine(opcode)) emitTraceText("\n");
        }
    }
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitStatement(uint32_t id, uint32_t next)
// One statement per opcode. Where plain C would be undefined for some
// operands, the text keeps the IR's meaning: shift counts are reduced to
// the width, division by -1 and the smallest dividend do not trap, narrow
// products do not overflow int, counts of leading zeros of 0 give the width,
// conversions of doubles out of range give the smallest integer.
{
    IROpcode opcode = program.opcodeOf(id);
    IRTypeCode type = program.typeCodeOf(id);
    auto code = static_cast<uint8_t>(type);
    // The first operand of computations and conditional branches
    IRWordRange operands = instructionOperands(program.record(id));
    // Stays noValue for an instruction without operands. The lambdas a and b below look their
    // operand up only when called, so such opcodes must not call them.
    uint32_t left = operands.empty() ? IRProgram::noValue : operands[0];
    // Relies on the order of the IROpcode enumeration: an opcode placed between Add and Select is
    // taken to have a first operand whose type matters. Outside that range leftType is Void.
    bool computes = opcode >= IROpcode::Add && opcode <= IROpcode::Select && opcode != IROpcode::OverflowResult;
    IRTypeCode leftType = computes ? program.typeCodeOf(left) : IRTypeCode::Void;
    bool isDouble = leftType == IRTypeCode::Double;
    auto assign = [&](const std::string& text) {
        // Assigning to the local converts the text to its declared C type, and this cuts a wider
        // intermediate back to the result's width. For 16-bit factors 300 and 300 the product
        // 90000 is stored as 24464.
        std::string result = localName(id);
        bodyStream += "   " + result + " = " + text + ";\n";
    };
    auto a = [&](bool signedView = false) { return operandText(left, signedView); };
    auto b = [&](bool signedView = false) { return operandText(program.operandsOf<IRBinaryOperands>(id).right(), signedView); };
    // This is the width of the first operand, not of the result. The two differ for comparisons,
    // bit tests and conversions.
    uint32_t width = typeWidthTable[static_cast<uint8_t>(leftType) < typeWidthTable.size() ? static_cast<uint8_t>(leftType) : 0];

    switch (opcode) {
        case IROpcode::Add: emitBinary("+", id, false); return;
        case IROpcode::Sub: emitBinary("-", id, false); return;
        // C promotes uint16_t to int, and 65535 * 65535 = 4294836225 does not fit there, hence the
        // unsigned cast. 8-bit factors reach at most 65025 and need none.
        case IROpcode::Mul:
            if (type == IRTypeCode::Int16)
                assign("((uint32_t)" + a() + ") * (" + b() + ")");
            else
                emitBinary("*", id, false);
            return;
        // For integers a divisor of -1 becomes a negation in unsigned arithmetic. With the 32-bit
        // dividend 2147483648, the pattern of the smallest value, 0 - x gives the same pattern
        // again, while the C division would overflow.
        case IROpcode::SDiv:
            if (isDouble) {
                emitBinary("/", id, true);
            } else {
                std::string x = a(), sx = a(true), sy = b(true);
                assign("(" + sy + " == -1) ? (" + std::string(cTypeName(code)) + ")(0 - " + x + ") : ((" + sx + ") / (" + sy + "))");
            }
            return;
        case IROpcode::UDiv: emitBinary("/", id, false); return;
        // The remainder by -1 is 0 for every dividend, so it is written as a constant; the
        // smallest dividend would otherwise overflow in the hidden division. Doubles use fmod, as
        // C has no "%" for them.
        case IROpcode::SRem:
            if (isDouble) {
                assign("fmod(" + a() + ", " + b() + ")");
            } else {
                std::string sx = a(true), sy = b(true);
                assign("(" + sy + " == -1) ? 0 : ((" + sx + ") % (" + sy + "))");
            }
            return;
        case IROpcode::URem: emitBinary("%", id, false); return;
        case IROpcode::Pow: assign("pow(" + a() + ", " + b() + ")"); return;
        // An 8-bit 1 shifted left by 9 gives 512, stored as 0, because the count is not reduced to
        // 1. A 64-bit count of 65 does become 1. The cast to uint32_t keeps a narrow left shift
        // out of int's sign bit. AShr takes the signed view, so that 0x80 shifted right by 1 gives
        // 0xC0 instead of 0x40.
        case IROpcode::Shl:
        case IROpcode::AShr:
        case IROpcode::LShr: {
            // Narrow values shift as 32-bit values by the count modulo 32
            std::string mask = std::to_string(width >= 32 ? width - 1 : 31);
            bool arithmetic = opcode == IROpcode::AShr;
            std::string value = a(arithmetic);
            if (opcode == IROpcode::Shl && width < 32) value = "(uint32_t)" + value;
            assign("(" + value + ") " + (opcode == IROpcode::Shl ? "<<" : ">>") + " ((" + b() + ") & " + mask + ")");
            return;
        }
        // For the 8-bit value 0x81 rotated left by 1, count is 1 and back is 7: 0x102 | 0x01 =
        // 0x103, stored as 0x03. Masking back matters for count 0, where a 32-bit value would
        // otherwise be shifted by 32, which C leaves undefined.
        case IROpcode::Rotl:
        case IROpcode::Rotr: {
            // Both shift counts stay below the width, so 0 rotates by nothing
            std::string x = a(), count = "((" + b() + ") & " + std::to_string(width - 1) + ")", back = "((" + std::to_string(width) + " - (" + b() + ")) & " + std::to_string(width - 1) + ")";
            std::string result = localName(id);
            if (opcode == IROpcode::Rotl)
                bodyStream += "   " + result + "= ((" + x + " << " + count + ")|(" + x + " >> " + back + "));\n";
            else
                bodyStream += "   " + result + "= ((" + x + " >> " + count + ")|(" + x + " << " + back + "));\n";
            return;
        }
        case IROpcode::And: emitBinary("&", id, false); return;
        case IROpcode::Or: emitBinary("|", id, false); return;
        case IROpcode::Xor: emitBinary("^", id, false); return;
        // Bit 20 of the 8-bit value 0x80 is set, since sign extension turns it into 0xFFFFFF80.
        // The "!!" reduces the isolated bit to 0 or 1.
        case IROpcode::TestBit:
            // The bit modulo 32 of a narrow value sign-extended to 32 bits, modulo 64 at 64 bits
            if (width == 64)
                assign("!!(" + a() + "&(((uint64_t)1) << ((" + b() + ") & 63)))");
            else
                assign("!!((uint32_t)(int32_t)" + a(true) + "&(((uint32_t)1) << ((" + b() + ") & 31)))");
            return;
        // The pair emitters get next as well, because the overflow flag is a value with its own id
        // and is written together with the result.
        case IROpcode::SAddOverflow: emitOverflowPair("sadd", "+", id, next); return;
        case IROpcode::UAddOverflow: emitOverflowPair("uadd", "+", id, next); return;
        case IROpcode::SSubOverflow: emitOverflowPair("ssub", "-", id, next); return;
        case IROpcode::USubOverflow: emitOverflowPair("usub", "-", id, next); return;
        case IROpcode::SMulOverflow: emitOverflowPair("smul", "*", id, next); return;
        case IROpcode::UMulOverflow: emitOverflowPair("umul", "*", id, next); return;
        // The 128-bit product is folded by xor of its halves: 2^63 times 3 has the high half 1 and
        // the low half 2^63, giving 0x8000000000000001. The braces limit _tmp to this statement,
        // so several folds can share the name.
        case IROpcode::LongMulFold: {
            std::string x = a(), y = b(), result = localName(id);
            bodyStream += "   { unsigned __int128 _tmp = ((unsigned __int128)(" + x + ")) * ((unsigned __int128)(" + y + ")); " + result + " = ((uint64_t)(_tmp >> 64))^((uint64_t)_tmp); }\n";
            return;
        }
        // This builtin exists only for x86 targets with the CRC32 instruction, which ties C text
        // containing it to them.
        case IROpcode::Crc32: assign("__builtin_ia32_crc32di(" + a() + ", " + b() + ")"); return;
        // "~" on a bool works on the promoted int: ~1 is -2, which would convert back to true.
        // Booleans therefore need "!".
        case IROpcode::Not: emitUnary(type == IRTypeCode::Bool ? "!" : "~", id, false); return;
        case IROpcode::Neg: emitUnary("-", id, false); return;
        case IROpcode::IsNull:
        case IROpcode::IsNotNull:
            // A struct cannot be an operand of "!", so both halves are joined; the result is 0
            // only if both are 0.
            if (leftType == IRTypeCode::Data128) {
                std::string x = a();
                assign(std::string(opcode == IROpcode::IsNull ? "!" : "!!") + "((" + x + ").v[0] | (" + x + ").v[1])");
            } else {
                emitUnary(opcode == IROpcode::IsNull ? "!" : "!!", id, false);
            }
            return;
        case IROpcode::BSwap:
            // A single byte has nothing to swap and is copied. Wider types pick the builtin by
            // width, such as __builtin_bswap32.
            if (typeWidthTable[code] <= 8)
                assign(a());
            else
                assign("__builtin_bswap" + std::to_string(typeWidthTable[code]) + "(" + a() + ")");
            return;
        // __builtin_clz counts in 32 bits, so narrow types subtract the extra zeros: an 8-bit 1
        // gives 31 - 24 = 7. The test for 0 comes first because the builtin's result is undefined
        // there.
        case IROpcode::Ctlz: {
            std::string x = a();
            switch (type) {
                case IRTypeCode::Int8: assign("(" + x + ") ? __builtin_clz(" + x + ") - 24 : 8"); break;
                case IRTypeCode::Int16: assign("(" + x + ") ? __builtin_clz(" + x + ") - 16 : 16"); break;
                case IRTypeCode::Int32: assign("(" + x + ") ? __builtin_clz(" + x + ") : 32"); break;
                case IRTypeCode::Int64: assign("(" + x + ") ? __builtin_clzll(" + x + ") : 64"); break;
                default: break;
            }
            return;
        }
        case IROpcode::CmpEq:
        case IROpcode::CmpNe:
            // C has no "==" for structs, so the halves are compared one by one.
            if (leftType == IRTypeCode::Data128) {
                std::string x = a(), y = b();
                std::string equal = "((" + x + ").v[0] == (" + y + ").v[0] && (" + x + ").v[1] == (" + y + ").v[1])";
                assign(opcode == IROpcode::CmpEq ? equal : "!" + equal);
            } else {
                emitBinary(opcode == IROpcode::CmpEq ? "==" : "!=", id, false);
            }
            return;
        // Locals are declared with unsigned types, so signed comparisons ask for signed views of
        // their operands. The byte 200 is not below 100, but as int8_t it is -56 and is. Doubles
        // pass through without a cast.
        case IROpcode::CmpSLt: emitBinary("<", id, true); return;
        case IROpcode::CmpULt: emitBinary("<", id, false); return;
        case IROpcode::CmpSLe: emitBinary("<=", id, true); return;
        case IROpcode::CmpULe: emitBinary("<=", id, false); return;
        // True also when either side is NaN: the plain comparison yields false then, and
        // isunordered adds the missing case.
        case IROpcode::CmpSUOLt:
        case IROpcode::CmpSUOLe: {
            std::string x = a(true), y = b(true);
            std::string result = localName(id);
            bodyStream += "   " + result + " = (" + x + (opcode == IROpcode::CmpSUOLt ? " < " : " <= ") + y + ")||isunordered(" + x + ", " + y + ");\n";
            return;
        }
        case IROpcode::ZExt: emitConversion(id); return;
        // A true bool becomes -1, hence all ones. Other types widen through their signed view and
        // are then cut to the result: the byte 0x80 becomes -128, stored in 32 bits as 0xFFFFFF80.
        case IROpcode::SExt:
            if (leftType == IRTypeCode::Bool)
                assign(a() + " ? -1 : 0");
            else
                assign("(int64_t)" + a(true));
            return;
        case IROpcode::Trunc:
            // Conversion to bool in C tests for nonzero, so 2 would become true; the mask keeps
            // the lowest bit, giving false.
            if (type == IRTypeCode::Bool)
                assign(a() + "&1");
            else
                assign(a());
            return;
        case IROpcode::FPToSI: {
            // The processor's truncating conversion: NaN and values out of range give the smallest integer
            std::string x = a();
            // The bounds differ because of rounding. -2147483648.5 still truncates to a valid
            // int32_t, so the lower bound there is exclusive at -2147483649. Near -2^63 doubles
            // have no fractions, so the limit itself is the bound. NaN fails both comparisons and
            // takes the last branch.
            if (type == IRTypeCode::Int64)
                assign("(" + x + " >= -9223372036854775808.0 && " + x + " < 9223372036854775808.0) ? (int64_t)(" + x + ") : (int64_t)0x8000000000000000ull");
            else
                assign("(" + x + " > -2147483649.0 && " + x + " < 2147483648.0) ? (int32_t)(" + x + ") : (int32_t)0x80000000u");
            return;
        }
        // The signed view is needed because the local is unsigned: the 32-bit pattern 0xFFFFFFFF
        // must become -1.0, not 4294967295.0.
        case IROpcode::SIToFP: assign(a(isIntegerCode(leftType))); return;
        // Reads the same bytes through a union; a cast would convert the value. 1.0 yields
        // 0x3FF0000000000000, not 1.
        case IROpcode::FPToBit: assign("((union { double d; uint64_t u; }){ .d = " + a() + " }).u"); return;
        case IROpcode::PtrToInt: assign("(" + std::string(cTypeName(code)) + ")" + a()); return;
        case IROpcode::IntToPtr: assign("(void*)" + a()); return;
        case IROpcode::BuildData128: assign("((struct data128_t){{(uint64_t)(" + a() + "), (uint64_t)(" + b() + ")}})"); return;
        case IROpcode::ExtractData128: assign(a() + ".v[" + std::to_string(program.operandsOf<IRUnaryOperands>(id).half() ? 1 : 0) + "]"); return;
        case IROpcode::Select: {
            std::string condition = a(), whenTrue = b(), whenFalse = operandText(program.operandsOf<IRSelectOperands>(id).falseValue());
            assign(condition + " ? " + whenTrue + " : " + whenFalse);
            return;
        }
        case IROpcode::GetElementPtr: {
            auto access = program.operandsOf<IRAccessOperands>(id);
            std::vector<uint8_t> indices(access.indices().byteBegin(), access.indices().byteEnd());
            assign(memoryRef(access.pointer(), access.typeIndex(), access.indexCount(), indices.data(), true));
            return;
        }
        case IROpcode::Load: emitLoad(id, false); return;
        case IROpcode::AtomicLoad: emitLoad(id, true); return;
        case IROpcode::Store: emitStore(id, false); return;
        case IROpcode::AtomicStore: emitStore(id, true); return;
        case IROpcode::AtomicRmwAdd:
        case IROpcode::AtomicRmwXchg:
        case IROpcode::AtomicRmwUMax: emitAtomicUpdate(id); return;
        case IROpcode::AtomicCmpXchg: {
            // Strong: a spurious failure would differ from the other backends
            auto exchange = program.operandsOf<IRCmpXchgOperands>(id);
            uint32_t expected = exchange.expected(), replacement = exchange.replacement(), pointer = exchange.pointer();
            std::string expectedText = operandText(expected), replacementText = operandText(replacement), pointerText = operandText(pointer);
            // The flag belongs to the instruction after this one, which emitBlock passes as next.
            std::string result = localName(id), flag = localName(next);
            uint32_t bits = typeWidthTable[static_cast<uint8_t>(program.typeCodeOf(replacement))];
            // The result local doubles as the expected value that C11 passes by address. On
            // failure the call overwrites it with the value found in memory; on success it keeps
            // the expected value, which is what memory held. Either way it ends up with the old
            // value.
            bodyStream += "   " + result + " = " + expectedText + "; " + flag + " = atomic_compare_exchange_strong((" + std::string(atomicTypeName(bits)) + "*)" + pointerText + ", &" + result + ", " + replacementText + ");\n";
            return;
        }
        case IROpcode::Br: {
            uint32_t target = program.operandsOf<IRBranchOperands>(id).target();
            // The phi locals of the target must be set before the jump, as the target block reads
            // them without assigning them itself.
            emitPhiAssignments(currentBlock, target);
            bodyStream += "   goto " + context.blockLabel(target) + ";\n";
            return;
        }
        case IROpcode::CondBr: {
            auto branch = program.operandsOf<IRCondBranchOperands>(id);
            uint32_t whenTrue = branch.trueBlock(), whenFalse = branch.falseBlock();
            // Each edge gets its own assignments inside its branch, since the two targets may have
            // different phis. The condition has been evaluated by then, so these assignments
            // cannot change which way it goes.
            bodyStream += "   if (" + a() + ") {";
            emitPhiAssignments(currentBlock, whenTrue);
            bodyStream += "goto " + context.blockLabel(whenTrue) + ";} else {";
            emitPhiAssignments(currentBlock, whenFalse);
            bodyStream += "goto " + context.blockLabel(whenFalse) + ";}\n";
            return;
        }
        case IROpcode::CheckedSAdd: emitChecked("sadd", "+", currentBlock, id); return;
        case IROpcode::CheckedUAdd: emitChecked("uadd", "+", currentBlock, id); return;
        case IROpcode::CheckedSSub: emitChecked("ssub", "-", currentBlock, id); return;
        case IROpcode::CheckedUSub: emitChecked("usub", "-", currentBlock, id); return;
        case IROpcode::CheckedSMul: emitChecked("smul", "*", currentBlock, id); return;
        case IROpcode::CheckedUMul: emitChecked("umul", "*", currentBlock, id); return;
        case IROpcode::Switch: {
            // Case constants are sign-extended from their type and compared at the condition's width
            auto switchOperands = program.operandsOf<IRSwitchOperands>(id);
            uint32_t count = switchOperands.count(), condition = switchOperands.value();
            uint32_t bits = typeWidthTable[static_cast<uint8_t>(program.typeCodeOf(condition))];
            // A shift by 64 is undefined in C++, so the full width gets its mask separately.
            uint64_t mask = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
            bodyStream += "   switch (" + operandText(condition) + ") {\n";
            for (uint32_t index = 0; index < count; ++index) {
                // The condition is unsigned in the C text, so an 8-bit case of -1 must be written
                // as 255: the sign-extended value is all ones, and the mask 0xFF keeps the low
                // byte. Without the mask the case would not match.
                uint64_t value = static_cast<uint64_t>(constantSignedValue(program.record(switchOperands.caseValue(index)))) & mask;
                uint32_t target = switchOperands.caseBlock(index);
                bodyStream += "      case " + std::to_string(value) + "ull: ";
                emitPhiAssignments(currentBlock, target);
                // The goto leaves the switch, so no break is needed and no case falls through into
                // the next one's phi assignments.
                bodyStream += "goto " + context.blockLabel(target) + ";\n";
            }
            uint32_t defaultTarget = switchOperands.defaultBlock();
            bodyStream += "      default: ";
            emitPhiAssignments(currentBlock, defaultTarget);
            bodyStream += "goto " + context.blockLabel(defaultTarget) + ";\n";
            bodyStream += "}\n";
            return;
        }
        case IROpcode::ReturnVoid: emitReturn(id, false); return;
        case IROpcode::Return: emitReturn(id, true); return;
        // Tells the C compiler that control does not arrive here, so it need not produce code for
        // falling out of the block.
        case IROpcode::Unreachable: bodyStream += "   __builtin_unreachable();\n"; return;
        case IROpcode::Call: emitCall(id); return;
        case IROpcode::CallBuiltin: {
            auto call = program.operandsOf<IRCallOperands>(id);
            uint32_t builtin = call.callee(), count = call.count();
            // A call with fewer than three arguments or a builtin code above Memset writes no
            // statement. Of the codes let through, those other than Memcpy become memset, so a new
            // builtin needs both this limit and the choice below extended.
            if (count < 3 || builtin > IRProgram::Memset) return;
            std::string arguments[3];
            for (uint32_t index = 0; index < 3; ++index) arguments[index] = operandText(program.operandsOf<IRCallOperands>(id).argument(index));
            bodyStream += std::string(builtin == IRProgram::Memcpy ? "   memcpy(" : "   memset(") + arguments[0] + ", " + arguments[1] + ", " + arguments[2] + ");\n";
            return;
        }
        case IROpcode::Resume: emitSuspension(id); return;
        // Phi ends up here, as its value is set on the edges. An opcode added to the IR without a
        // case above would vanish from the C text without an error, leaving only its comment and
        // trace calls.
        default: return;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
