#include "tools/server/PacketDump.hpp"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The number of the last dump file taken, process-wide
static std::atomic<uint64_t> dumpCounter{0};
/// The code of a protocol 3.0 startup message
static constexpr uint32_t packetDumpStartupCode = 196608;
/// The type bytes of messages that carry SQL text
static bool packetDumpCarriesText(char type) { return type == 'Q' || type == 'P'; }
//---------------------------------------------------------------------------
static uint32_t packetDumpInt32(const unsigned char* bytes)
// A big-endian Int32
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}
//---------------------------------------------------------------------------
PacketDump::PacketDump(const std::string& directory)
// Create the first file name that does not exist yet
{
    std::string prefix = directory;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    // Files of earlier runs are skipped, never reused
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        uint64_t candidate = dumpCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        std::string path = prefix + "psqlDump" + std::to_string(candidate) + ".pcap";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            descriptor = fd;
            number = candidate;
            return;
        }
        if (errno != EEXIST) return;
    }
}
//---------------------------------------------------------------------------
PacketDump::~PacketDump()
// Close the file
{
    if (descriptor >= 0) ::close(descriptor);
}
//---------------------------------------------------------------------------
void PacketDump::headerComplete()
// Read the length and decide how the body is dumped
{
    if (phase == Phase::Startup) {
        uint32_t length = packetDumpInt32(header);
        startupCode = packetDumpInt32(header + 4);
        if (length < 8) {
            phase = Phase::Unframed;
            return;
        }
        bodyRemaining = length - 8;
    } else {
        messageType = static_cast<char>(header[0]);
        uint32_t length = packetDumpInt32(header + 1);
        if (length < 4 || length > 0x7FFFFFFFu) {
            phase = Phase::Unframed;
            return;
        }
        bodyRemaining = length - 4;
        textState = TextState::Searching;
        keywordMatched = 0;
    }
    if (!bodyRemaining) bodyComplete();
}
//---------------------------------------------------------------------------
void PacketDump::bodyComplete()
// After a 3.0 startup message come regular messages
{
    if (phase == Phase::Startup && startupCode == packetDumpStartupCode) phase = Phase::Regular;
    headerFill = 0;
}
//---------------------------------------------------------------------------
char PacketDump::redactBodyByte(char c)
// Passwords become '*'; literals after "password" in SQL texts too
{
    if (phase != Phase::Regular) return c;
    if (messageType == 'p') return '*';
    if (!packetDumpCarriesText(messageType)) return c;
    static constexpr std::string_view keyword = "password";
    switch (textState) {
        case TextState::Searching: {
            // The word counts only outside of literals
            if (c == '\'') {
                keywordMatched = 0;
                textState = TextState::InOtherLiteral;
                return c;
            }
            char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower == keyword[keywordMatched]) {
                if (++keywordMatched == keyword.size()) {
                    keywordMatched = 0;
                    textState = TextState::AwaitingLiteral;
                }
            } else {
                keywordMatched = (lower == keyword[0]) ? 1 : 0;
            }
            return c;
        }
        case TextState::InOtherLiteral:
            if (c == '\'') textState = TextState::Searching;
            return c;
        case TextState::AwaitingLiteral:
            // Only blanks or the E of an escape-string literal stand between the word and its literal
            if (c == '\'') {
                textState = TextState::InLiteral;
            } else if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 'E' || c == 'e')) {
                textState = TextState::Searching;
                return redactBodyByte(c);
            }
            return c;
        case TextState::InLiteral:
            // A quote may be doubled inside the literal; the closing one is redacted too
            if (c == '\'') textState = TextState::QuoteSeen;
            if (c == '\\') textState = TextState::Escaped;
            return '*';
        case TextState::Escaped:
            textState = TextState::InLiteral;
            return '*';
        case TextState::QuoteSeen:
            if (c == '\'') {
                textState = TextState::InLiteral;
                return '*';
            }
            // The literal ended; a later "password" starts another search
            textState = TextState::Searching;
            return redactBodyByte(c);
    }
    return c;
}
//---------------------------------------------------------------------------
void PacketDump::write(const char* data, uint64_t length)
// Frame the stream byte by byte, redacting message bodies as they pass
{
    if (descriptor < 0 || !length) return;
    std::vector<char> out(data, data + length);
    for (uint64_t i = 0; i < length; ++i) {
        if (phase == Phase::Unframed) break;
        unsigned headerSize = (phase == Phase::Startup) ? 8 : 5;
        if (headerFill < headerSize) {
            header[headerFill++] = static_cast<unsigned char>(data[i]);
            if (headerFill == headerSize) headerComplete();
            continue;
        }
        out[i] = redactBodyByte(data[i]);
        if (!--bodyRemaining) bodyComplete();
    }
    const char* position = out.data();
    uint64_t remaining = length;
    while (remaining) {
        ssize_t written = ::write(descriptor, position, remaining);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        position += written;
        remaining -= static_cast<uint64_t>(written);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
