#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
enum class LiteralKind : uint32_t;
struct ParseNode;
struct SqlToken;
//---------------------------------------------------------------------------
/// The value of a whole token text decoded by its literal kind: names folded
/// or unquoted, string bodies joined and unescaped. A Unicode escape of no
/// character (0, a surrogate without its pair, beyond U+10FFFF) raises 42601;
/// the bytes are not validated otherwise.
std::string decodeLiteral(uint64_t length, const char* text, LiteralKind kind);
/// The value of a scanned token
std::string decodeLiteral(const SqlToken& token);
/// The value of a token node; callers pass the node's variant as the kind
std::string decodeStringLiteral(const ParseNode* node, LiteralKind kind);
/// Writes a code point below 0x80000000 as 1 to 6 UTF-8 bytes (nothing for
/// larger values); returns the position after the last byte written
char* encodeUtf8(char* buffer, uint32_t codePoint);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
