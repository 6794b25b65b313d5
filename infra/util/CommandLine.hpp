#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// Parses the process arguments into typed options and positional arguments
/// and prints a usage text. A program derives its option object from it,
/// holds the options as members and registers them with addOption.
class CommandLine {
    public:
    /// One option. Owned by the defining object; the command line keeps a pointer
    class Option {
        public:
        /// The long name without dashes; may be empty when there is a short name
        std::string name;
        /// One line of help text
        std::string help;
        /// The short name, 0 for none
        char shortName;
        /// Does the option take a value?
        bool takesValue;
        /// Parsed, but not listed in the usage
        bool hidden = false;
        /// Did the option occur in the last parse?
        bool seen = false;

        /// Constructor
        Option(std::string name, std::string help, char shortName, bool takesValue);

        /// Stores the value (null when the option came without one); writes a message and returns false when it is invalid
        virtual bool parse(OutputStream& err, CommandLine& commandLine, const char* value) = 0;

        protected:
        /// Destructor; options are never deleted through the base
        ~Option() = default;
    };
    /// A flag; a bare occurrence sets it
    class BoolOption : public Option {
        public:
        /// The value
        bool value;

        /// Constructor
        BoolOption(std::string name, std::string help, bool value = false, char shortName = 0);

        bool parse(OutputStream& err, CommandLine& commandLine, const char* text) override;
    };
    /// A signed 32-bit integer
    class IntOption : public Option {
        public:
        /// The value
        int32_t value;

        /// Constructor
        IntOption(std::string name, std::string help, int32_t value = 0, char shortName = 0);

        bool parse(OutputStream& err, CommandLine& commandLine, const char* text) override;
    };
    /// A double
    class DoubleOption : public Option {
        public:
        /// The value
        double value;

        /// Constructor
        DoubleOption(std::string name, std::string help, double value = 0.0, char shortName = 0);

        bool parse(OutputStream& err, CommandLine& commandLine, const char* text) override;
    };
    /// A text
    class StringOption : public Option {
        public:
        /// The value
        std::string value;

        /// Constructor
        StringOption(std::string name, std::string help, std::string value = {}, char shortName = 0);

        bool parse(OutputStream& err, CommandLine& commandLine, const char* text) override;
    };

    private:
    /// The first line of the usage output
    std::string description;
    /// The synopsis of the arguments after the program name
    std::string usage;
    /// The options in the order of addOption
    std::vector<Option*> options;
    /// argv[0] of the last parse
    std::string program;
    /// The positional arguments of the last parse
    std::vector<std::string> positionalArguments;

    public:
    /// Constructor
    CommandLine(std::string description, std::string usage);
    /// The options point into the defining object: no copies
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    /// Appends an option; call once per option after setting its name, help and default
    void addOption(Option& option);
    /// Parses the arguments; writes one message to err and returns false at the first error
    bool parse(OutputStream& err, int argc, const char* const argv[]);
    /// Writes the usage text
    void printUsage(OutputStream& out) const;

    /// The positional arguments of the last parse
    const std::vector<std::string>& arguments() const { return positionalArguments; }
    /// argv[0] of the last parse
    const std::string& programName() const { return program; }
};
//---------------------------------------------------------------------------
/// Parses a flag value: null is true, otherwise y/yes/t/true/on/1 or n/no/f/false/off/0
bool parseBoolOption(OutputStream& err, bool& target, const char* text);
/// Parses a decimal integer as strtol does; a zero result only from the text "0"
bool parseIntOption(OutputStream& err, int32_t& target, const char* text);
/// Parses a double as strtod does; a zero result only from the texts "0" and "0.0"
bool parseDoubleOption(OutputStream& err, double& target, const char* text);
/// Copies the text; null gives the empty string
bool parseStringOption(OutputStream& err, std::string& target, const char* text);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
