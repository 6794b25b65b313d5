#pragma once
//---------------------------------------------------------------------------
#include "rts/database/UDFLogic.hpp"
#include <memory>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Makes a new handler of a language, owned by the caller
using UDFLanguageFactory = std::unique_ptr<UDFLogic> (*)();
//---------------------------------------------------------------------------
/// The registry of the languages of user-defined functions. Code generation
/// registers its languages ("sql", then "ruzirediduv") at start-up, before a
/// database is opened, and the registry is read-only afterwards, so lookups
/// take no lock; registering and unregistering are unsynchronised.
struct UDFLanguages {
    /// A new handler of the first language of exactly that name (same
    /// length and bytes); null when no language has it
    static std::unique_ptr<UDFLogic> createHandler(std::string_view language);
};
//---------------------------------------------------------------------------
/// Appends a language; the name's bytes must stay valid while it is registered
void registerUDFLanguage(std::string_view name, UDFLanguageFactory factory);
/// Removes every language of that name; the others keep their order
void unregisterUDFLanguage(std::string_view name);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
