#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A setting as users see it: its name, help text and default value text
struct ExpectedSetting {
    /// The name
    const char* name;
    /// The help text
    const char* help;
    /// The value text after a reset
    const char* defaultText;
};
//---------------------------------------------------------------------------
/// Checks that each setting is registered with its help text and default;
/// resets each one
inline void expectRegisteredSettings(std::initializer_list<ExpectedSetting> settings) {
    for (auto& expected : settings) {
        SCOPED_TRACE(expected.name);
        Setting* setting = findSetting(expected.name);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->getHelp(), expected.help);
        setting->reset();
        EXPECT_EQ(setting->valueText(), expected.defaultText);
    }
}
//---------------------------------------------------------------------------
}
