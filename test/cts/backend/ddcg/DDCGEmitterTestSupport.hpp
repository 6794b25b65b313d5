#pragma once
//---------------------------------------------------------------------------
#include "DDCGTestHarness.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Binds a parameter to a register, current and clean, as the function's
/// entry would; like that binding it consumes the definition's reference
inline RegisterCode placeInRegister(DDCGHarness& h, uint32_t parameter) {
    ValueRef handle = h.compiler->makeValueRef(static_cast<int32_t>(parameter));
    handle.assignRegister(true, false, true);
    return handle.getLocation().registerCode(0);
}
//---------------------------------------------------------------------------
/// Expects that the system's assembler makes the emitted bytes (hex) of
/// the debug text: the encodings and the text agree. -O1 picks the 32-bit
/// move for a 64-bit register and a small immediate, as the encoder does.
/// Without as and objcopy nothing is checked.
inline void expectTextAssemblesTo(const std::string& text, const std::string& hex) {
    if (access("/usr/bin/as", X_OK) != 0 || access("/usr/bin/objcopy", X_OK) != 0) return;
    TemporaryDirectory directory;
    std::string source = directory.file("code.s"), object = directory.file("code.o"), binary = directory.file("code.bin");
    writeDiskFile(source, ".intel_syntax noprefix\n" + text);
    std::string command = "/usr/bin/as --64 -O1 -o '" + object + "' '" + source + "' 2>&1 && /usr/bin/objcopy -O binary -j .text '" + object + "' '" + binary + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    std::string output;
    char chunk[1024];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::string bytes = readDiskFile(binary);
    auto begin = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(hex, hexText(begin, begin + bytes.size())) << text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
