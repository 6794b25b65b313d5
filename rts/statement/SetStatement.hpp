#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SessionSettings;
//---------------------------------------------------------------------------
/// SET name TO values, SET name TO DEFAULT and RESET name: a configuration
/// parameter of the session, or with the name debug.setting a global
/// setting of the process, which only superusers change. RESET ALL resets
/// every parameter of the session and no global setting. Names are checked
/// when the statement runs.
class SetStatement : public Statement {
    public:
    /// The settings of the session that issued the statement (not owned)
    SessionSettings& settings;
    /// The parts of the dotted parameter name; empty for RESET ALL
    std::vector<std::string> names;
    /// The value texts in order; empty for DEFAULT
    std::vector<std::string> values;
    /// TO DEFAULT, and RESET
    bool toDefault;
    /// Written as RESET, which is also the command tag
    bool resetForm = false;

    /// Constructor
    SetStatement(std::vector<std::string> names, std::vector<std::string> values, bool toDefault, SessionSettings& settings);

    uint32_t getKind() const override { return statementkind::Set; }
    uint32_t getCategory() const override { return 2; }
    uint32_t completionKind() const override { return resetForm ? statementkind::Reset : statementkind::Set; }
    /// Changes the setting: debug.<name> a global one (superusers only),
    /// a one-part name a parameter of the session (superusers only for
    /// debug_break); raises 42704 otherwise
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
