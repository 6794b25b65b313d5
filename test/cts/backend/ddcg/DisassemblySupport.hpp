#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/Operand.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
// Checking emitted machine code against objdump (binutils): a raw code file
// is disassembled, and its lines and the debug text are brought to one
// canonical form.
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The width in bits of an operand's text, 64 when it has none
inline unsigned widthOfOperandText(const std::string& operand) {
    static const std::map<std::string, unsigned> widths = [] {
        std::map<std::string, unsigned> result;
        for (unsigned number = 0; number < 16; ++number)
            for (unsigned size = 0; size < 4; ++size) result[registerName(registerCodeFor(number, size))] = 8u << size;
        for (unsigned number = 4; number < 8; ++number) result[registerName(static_cast<RegisterCode>(number * 8))] = 8;
        return result;
    }();
    for (auto [word, bits] : {std::pair<const char*, unsigned>{"byte ptr", 8}, {"qword ptr", 64}, {"dword ptr", 32}, {"word ptr", 16}})
        if (operand.rfind(word, 0) == 0) return bits;
    auto found = widths.find(operand);
    return found == widths.end() ? 64 : found->second;
}
//---------------------------------------------------------------------------
/// Parses a decimal or 0x-hex number with optional sign, wrapping modulo 2^64
inline bool parseNumber(const std::string& text, uint64_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    unsigned base = 10;
    if (text.compare(i, 2, "0x") == 0) {
        base = 16;
        i += 2;
    }
    value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        value = value * base + digit;
    }
    if (negative) value = 0 - value;
    return true;
}
//---------------------------------------------------------------------------
/// A memory operand's text with hex numbers in decimal, without "*1" and "+0"
inline std::string normaliseMemory(const std::string& operand) {
    std::string result;
    for (std::size_t i = 0; i < operand.size();) {
        if (operand.compare(i, 2, "0x") == 0) {
            std::size_t j = i + 2;
            while (j < operand.size() && std::isxdigit(static_cast<unsigned char>(operand[j]))) ++j;
            uint64_t value;
            parseNumber(operand.substr(i, j - i), value);
            result += std::to_string(value);
            i = j;
        } else {
            result += operand[i++];
        }
    }
    for (auto [from, to] : {std::pair<const char*, const char*>{"*1]", "]"}, {"*1+", "+"}, {"*1-", "-"}, {"+0]", "]"}}) {
        auto at = result.find(from);
        if (at != std::string::npos) result.replace(at, std::string(from).size(), to);
    }
    return result;
}
//---------------------------------------------------------------------------
/// One instruction line in a canonical form that the disassembler's
/// output and the debug text share: lower case, operands separated by
/// "," alone, numbers in decimal, immediates as signed values of the first
/// operand's width, the unused REX prefix the disassembler names dropped,
/// the operands of the symmetric xchg sorted, lea without width word
inline std::string normaliseLine(const std::string& line) {
    std::string lower;
    for (char c : line) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::istringstream words(lower);
    std::string word, mnemonic, rest;
    words >> mnemonic;
    if (mnemonic == "rex") words >> mnemonic;
    if (mnemonic == "lock") {
        words >> word;
        mnemonic += " " + word;
    }
    if (mnemonic == "movabs") mnemonic = "mov";
    while (words >> word) rest += (rest.empty() ? "" : " ") + word;
    std::vector<std::string> operands;
    std::istringstream parts(rest);
    for (std::string part; std::getline(parts, part, ',');) {
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        operands.push_back(part);
    }
    unsigned width = operands.empty() ? 64 : widthOfOperandText(operands[0]);
    for (auto& operand : operands) {
        uint64_t value;
        if (operand.find('[') != std::string::npos) {
            if (mnemonic == "lea") operand.erase(0, operand.find('['));
            operand = normaliseMemory(operand);
        } else if (parseNumber(operand, value)) {
            unsigned shift = 64 - width;
            operand = std::to_string(static_cast<int64_t>(value << shift) >> shift);
        }
    }
    if (mnemonic == "xchg") std::sort(operands.begin(), operands.end());
    std::string result = mnemonic;
    for (std::size_t i = 0; i < operands.size(); ++i) result += (i ? "," : " ") + operands[i];
    return result;
}
//---------------------------------------------------------------------------
/// The path of an installed objdump, or empty
inline std::string findObjdump() {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        std::string candidate = directory + "/objdump";
        if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}
//---------------------------------------------------------------------------
/// Disassembles a raw x86-64 file: offset -> instruction text
inline std::map<uint64_t, std::string> disassemble(const std::string& objdump, const std::string& file) {
    std::string command = objdump + " -D -b binary -m i386:x86-64 -M intel --insn-width=16 '" + file + "' 2>&1";
    std::map<uint64_t, std::string> result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    std::string output;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, n);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    // Instruction lines: "  1f:\t48 89 44 24 10 \tmov    QWORD PTR [rsp+0x10],rax"
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        auto colon = line.find(":\t");
        auto secondTab = line.find('\t', colon + 2);
        if (colon == std::string::npos || secondTab == std::string::npos) continue;
        std::string address = line.substr(0, colon);
        address.erase(0, address.find_first_not_of(' '));
        result[std::stoull(address, nullptr, 16)] = line.substr(secondTab + 1);
    }
    return result;
}
//---------------------------------------------------------------------------
/// Mnemonics the debug text spells as an alias of the disassembler's name
inline std::string disassemblerMnemonic(const std::string& mnemonic) {
    static const std::map<std::string, std::string> aliases = {{"cmovnz", "cmovne"}, {"cmovz", "cmove"}, {"jnz", "jne"}, {"jz", "je"}, {"setc", "setb"}};
    auto found = aliases.find(mnemonic);
    return found == aliases.end() ? mnemonic : found->second;
}
//---------------------------------------------------------------------------
/// A normalised "mov r32,n" with n >= 0 as "mov r64,n": the same bytes,
/// which the debug text names by the 64-bit register they fill
inline std::string widenZeroExtendingMove(const std::string& line) {
    if (line.rfind("mov ", 0) != 0) return line;
    auto comma = line.find(',');
    if (comma == std::string::npos || line.find('-', comma) != std::string::npos || !std::isdigit(static_cast<unsigned char>(line[comma + 1]))) return line;
    std::string name = line.substr(4, comma - 4);
    for (unsigned number = 0; number < 16; ++number)
        if (name == registerName(registerCodeFor(number, SizeCode::Dword))) return "mov " + std::string(registerName(registerCodeFor(number, SizeCode::Qword))) + line.substr(comma);
    return line;
}
//---------------------------------------------------------------------------
/// Checks that the debug text (instruction lines, label lines ".L<n>:")
/// describes exactly the instructions objdump decodes from the code, in
/// order. Skips when objdump is not installed.
inline void expectTextMatchesDisassembly(const CodeBuffer& code, const std::string& text) {
    std::string objdump = findObjdump();
    if (objdump.empty()) return;
    test::TemporaryDirectory directory;
    std::string file = directory.file("code.bin");
    test::writeDiskFile(file, std::string(reinterpret_cast<const char*>(code.data()), code.offset()));
    std::map<uint64_t, std::string> disassembly = code.offset() ? disassemble(objdump, file) : std::map<uint64_t, std::string>{};
    auto decoded = disassembly.begin();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.back() == ':' || line.rfind("#", 0) == 0) continue;
        auto label = line.find(".L");
        if (label != std::string::npos) line = line.substr(0, label) + std::to_string(code.labelOffset(static_cast<uint32_t>(std::stoul(line.substr(label + 2)))));
        auto blank = line.find(' ');
        line = disassemblerMnemonic(line.substr(0, blank)) + (blank == std::string::npos ? "" : line.substr(blank));
        if (decoded == disassembly.end()) {
            ADD_FAILURE() << "no instruction decoded for: " << line;
            return;
        }
        EXPECT_EQ(widenZeroExtendingMove(normaliseLine(decoded->second)), widenZeroExtendingMove(normaliseLine(line))) << "at offset " << decoded->first << ", disassembled: " << decoded->second;
        ++decoded;
    }
    EXPECT_TRUE(decoded == disassembly.end()) << "bytes without debug text at offset " << decoded->first << ": " << decoded->second;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
