#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The dump of the bytes one connection receives: a file "psqlDump<n>.pcap"
/// holding the client's byte stream as received, without capture headers,
/// except that passwords are replaced by '*' bytes of the same count: the
/// bodies of PasswordMessages and, in Query and Parse texts, the string
/// literals that follow the word "password" (their closing quote included).
/// The file is created new with
/// mode 0600; an existing file or a link is never opened.
class PacketDump {
    /// Where the stream stands
    enum class Phase : uint8_t {
        /// Start-up packets: Int32 length and Int32 code, no type byte
        Startup,
        /// Regular messages: type byte and Int32 length
        Regular,
        /// A stream that does not frame; passed on unchanged
        Unframed
    };
    /// Where a redacted text stands
    enum class TextState : uint8_t {
        /// Looking for the word "password"
        Searching,
        /// Inside a literal that no "password" precedes
        InOtherLiteral,
        /// After the word, looking for the quote that opens a literal
        AwaitingLiteral,
        /// Inside the literal
        InLiteral,
        /// After a backslash inside the literal
        Escaped,
        /// After a quote inside the literal: closing unless another quote follows
        QuoteSeen
    };

    /// The file, -1 when none could be created
    int descriptor = -1;
    /// The number of the file
    uint64_t number = 0;
    /// The phase of the stream
    Phase phase = Phase::Startup;
    /// The header bytes of the current message or packet collected so far
    unsigned char header[8];
    /// The number of header bytes collected
    unsigned headerFill = 0;
    /// The body bytes of the current message still to come
    uint64_t bodyRemaining = 0;
    /// The type byte of the current regular message
    char messageType = 0;
    /// The code of the current start-up packet
    uint32_t startupCode = 0;
    /// The state of the current text
    TextState textState = TextState::Searching;
    /// How many characters of "password" matched
    unsigned keywordMatched = 0;

    /// Redacts one body byte of the current message
    char redactBodyByte(char c);
    /// The header of the current message or packet is complete
    void headerComplete();
    /// The current message or packet ended
    void bodyComplete();

    public:
    /// Constructor; creates the next free file psqlDump<n>.pcap in directory
    /// (the working directory when empty), n counting up process-wide from 1
    explicit PacketDump(const std::string& directory = "");
    /// Destructor; closes the file
    ~PacketDump();
    PacketDump(const PacketDump&) = delete;
    PacketDump& operator=(const PacketDump&) = delete;

    /// Was a file created?
    bool isOpen() const { return descriptor >= 0; }
    /// The number of the file
    uint64_t getNumber() const { return number; }
    /// Appends received bytes, redacted; errors are ignored
    void write(const char* data, uint64_t length);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
