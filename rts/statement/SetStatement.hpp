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
/// SET name TO values and SET name TO DEFAULT: a configuration parameter of
/// the session, or with the name debug.setting a global setting of the
/// process, which only superusers change. Names are checked when the
/// statement runs.
class SetStatement : public Statement {
    public:
    /// The settings of the session that issued the statement (not owned)
    SessionSettings& settings;
    /// The parts of the dotted parameter name
    std::vector<std::string> names;
    /// The value texts in order; empty for DEFAULT
    std::vector<std::string> values;
    /// TO DEFAULT
    bool toDefault;

    /// Constructor
    SetStatement(std::vector<std::string> names, std::vector<std::string> values, bool toDefault, SessionSettings& settings);

    uint32_t getKind() const override { return statementkind::Set; }
    uint32_t getCategory() const override { return 2; }
    /// Changes the setting: debug.<name> a global one (superusers only),
    /// a one-part name a parameter of the session (superusers only for
    /// debug_break); raises 42704 otherwise
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
