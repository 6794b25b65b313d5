#include "infra/util/Setting.hpp"
#include "infra/util/AsciiCase.hpp"
#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The units of byte sizes, largest first
constexpr struct {
    char upper, lower;
    uint64_t bytes;
} sizeUnits[] = {{'G', 'g', uint64_t(1) << 30}, {'M', 'm', uint64_t(1) << 20}, {'K', 'k', uint64_t(1) << 10}, {'B', 'b', 1}};
/// The units of a duration, largest first
constexpr struct {
    std::string_view name;
    uint64_t millis;
} durationUnits[] = {{"d", 86400000}, {"h", 3600000}, {"min", 60000}, {"s", 1000}, {"ms", 1}};
//---------------------------------------------------------------------------
/// Takes a spin lock held while the word is busy; returns the value found
template <typename V>
V acquireSpinLock(std::atomic<V>& word, V busy)
// Exchanges busy into the word until the old value was not busy
{
    while (true) {
        V old = word.exchange(busy, std::memory_order_acquire);
        if (old != busy) return old;
        while (word.load(std::memory_order_relaxed) == busy) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }
}
//---------------------------------------------------------------------------
/// The process-wide map from setting names to settings. Created by the first
/// registration, whichever static constructor runs first, and never destroyed,
/// so settings can unregister at any point of process exit.
class SettingsRegistry {
    /// The spin lock guarding the map: 0 free, 1 held
    std::atomic<uint8_t> lockByte{0};
    /// The settings by name
    std::unordered_map<std::string_view, Setting*> settings;

    /// Holds the registry's lock for a scope
    class LockGuard {
        /// The locked registry
        SettingsRegistry& registry;

        public:
        /// Constructor; takes the lock
        explicit LockGuard(SettingsRegistry& registry) : registry(registry) { acquireSpinLock(registry.lockByte, uint8_t(1)); }
        /// Destructor; releases the lock
        ~LockGuard() { registry.lockByte.store(0, std::memory_order_release); }
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;
    };

    public:
    /// The registry
    static SettingsRegistry& instance();
    /// Registers a setting; a name registered before ends the process
    void add(Setting& setting);
    /// Unregisters a setting
    void remove(Setting& setting);
    /// The setting of a name, or null
    Setting* find(std::string_view name);
    /// Every setting
    std::vector<Setting*> list();
};
//---------------------------------------------------------------------------
SettingsRegistry& SettingsRegistry::instance()
// The registry
{
    static SettingsRegistry* registry = new SettingsRegistry();
    return *registry;
}
//---------------------------------------------------------------------------
void SettingsRegistry::add(Setting& setting)
// Registers a setting; a name registered before ends the process
{
    LockGuard guard(*this);
    if (!settings.emplace(setting.getName(), &setting).second) {
        // A programming error, possibly during static initialisation: end at once
        std::string message = "setting name ";
        message += setting.getName();
        message += " cannot be reused\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fflush(stderr);
        std::abort();
    }
}
//---------------------------------------------------------------------------
void SettingsRegistry::remove(Setting& setting)
// Unregisters a setting
{
    LockGuard guard(*this);
    settings.erase(setting.getName());
}
//---------------------------------------------------------------------------
Setting* SettingsRegistry::find(std::string_view name)
// The setting of a name, or null
{
    LockGuard guard(*this);
    auto iter = settings.find(name);
    return (iter == settings.end()) ? nullptr : iter->second;
}
//---------------------------------------------------------------------------
std::vector<Setting*> SettingsRegistry::list()
// Every setting
{
    std::vector<Setting*> result;
    LockGuard guard(*this);
    result.reserve(settings.size());
    for (auto& entry : settings) result.push_back(entry.second);
    return result;
}
//---------------------------------------------------------------------------
/// Parses decimal digits only into target, refusing a number above limit
template <typename U>
bool parseBoundedDigits(U& target, std::string_view text, U limit = std::numeric_limits<U>::max())
// Accumulates value * 10 + digit, checking each step against limit
{
    if (text.empty()) return false;
    U value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        auto digit = static_cast<U>(c - '0');
        if (value > (limit - digit) / 10) return false;
        value = static_cast<U>(value * 10 + digit);
    }
    target = value;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Setting::Setting(std::string_view name, std::string_view help)
    : name(name), help(help), state(State::Uninitialized)
// Constructor
{
    SettingsRegistry::instance().add(*this);
}
//---------------------------------------------------------------------------
Setting::~Setting()
// Destructor
{
    SettingsRegistry::instance().remove(*this);
}
//---------------------------------------------------------------------------
Setting::State Setting::lock()
// Takes the setting's lock
{
    return acquireSpinLock(state, State::Busy);
}
//---------------------------------------------------------------------------
void Setting::unlock(State newState)
// Releases the setting's lock
{
    state.store(newState, std::memory_order_release);
}
//---------------------------------------------------------------------------
void Setting::initialize()
// Lazy initialisation from the environment
{
    LockGuard guard(*this);
    if (guard.state != State::Uninitialized) return;

    std::string variable(name);
    for (char& c : variable)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const char* value = std::getenv(variable.c_str());
    bool parsed = value && parse(value);
    // A value that does not parse is not silently taken for the default
    if (value && !parsed) std::fprintf(stderr, "ignoring %s=%s: not a valid value of setting %s\n", variable.c_str(), value, std::string(name).c_str());
    guard.state = parsed ? State::Set : State::Default;
}
//---------------------------------------------------------------------------
namespace {
/// The count of changes of any setting
std::atomic<uint64_t> settingChanges{0};
}
//---------------------------------------------------------------------------
uint64_t settingsGeneration()
// Acquire pairs with the release of a change
{
    return settingChanges.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
bool Setting::set(std::string_view text)
// Changes the value from text
{
    LockGuard guard(*this);
    if (!parse(text)) return false;
    guard.state = State::Set;
    settingChanges.fetch_add(1, std::memory_order_release);
    return true;
}
//---------------------------------------------------------------------------
void Setting::assign(const void* value, bool explicitly)
// Stores a value
{
    LockGuard guard(*this);
    assignValue(value);
    guard.state = explicitly ? State::Set : State::Default;
    settingChanges.fetch_add(1, std::memory_order_release);
}
//---------------------------------------------------------------------------
Setting* findSetting(std::string_view name)
// The setting of exactly that name, or null
{
    return SettingsRegistry::instance().find(name);
}
//---------------------------------------------------------------------------
Setting* findSettingFolded(std::string_view name)
// Exactly first; two names that differ only in case find neither
{
    if (Setting* exact = findSetting(name)) return exact;
    Setting* found = nullptr;
    for (Setting* setting : listSettings())
        if (equalsAsciiFolded(setting->getName(), name)) {
            if (found) return nullptr;
            found = setting;
        }
    return found;
}
//---------------------------------------------------------------------------
std::vector<Setting*> listSettings()
// Every registered setting
{
    return SettingsRegistry::instance().list();
}
//---------------------------------------------------------------------------
std::string describeSetting(const Setting& setting)
// The help text followed by the type name in parentheses
{
    std::string result(setting.getHelp());
    result += " (";
    result += setting.typeName();
    result += ')';
    return result;
}
//---------------------------------------------------------------------------
bool parseBoolSetting(bool& target, std::string_view text)
// Decided by the first character, or the first two after 'o'
{
    if (text.empty()) return false;
    switch (text[0]) {
        case '1':
        case 't':
        case 'T':
        case 'y':
        case 'Y': target = true; return true;
        case '0':
        case 'f':
        case 'F':
        case 'n':
        case 'N': target = false; return true;
        case 'o':
        case 'O':
            if (text.size() < 2) return false;
            if (text[1] == 'n' || text[1] == 'N') {
                target = true;
                return true;
            }
            if (text[1] == 'f' || text[1] == 'F') {
                target = false;
                return true;
            }
            return false;
        default: return false;
    }
}
//---------------------------------------------------------------------------
bool parseBooleanSpelling(bool& target, std::string_view text)
// "o" alone begins both on and off
{
    struct Spelling {
        std::string_view word;
        size_t shortest;
        bool value;
    };
    static constexpr Spelling spellings[] = {{"true", 1, true}, {"false", 1, false}, {"yes", 1, true}, {"no", 1, false}, {"on", 2, true}, {"off", 2, false}, {"1", 1, true}, {"0", 1, false}};
    for (auto& spelling : spellings)
        if (text.size() >= spelling.shortest && text.size() <= spelling.word.size() && equalsAsciiFolded(text, spelling.word.substr(0, text.size()))) {
            target = spelling.value;
            return true;
        }
    return false;
}
//---------------------------------------------------------------------------
bool parseUnsignedSetting(uint32_t& target, std::string_view text)
// Decimal digits of a number below 2^32
{
    return parseBoundedDigits(target, text);
}
//---------------------------------------------------------------------------
bool parseIntSetting(int32_t& target, std::string_view text)
// An optional '-' and decimal digits of a number in the range of int32
{
    bool negative = !text.empty() && text[0] == '-';
    uint32_t magnitude;
    uint32_t limit = negative ? 2147483648u : 2147483647u;
    if (!parseBoundedDigits(magnitude, negative ? text.substr(1) : text, limit)) return false;
    target = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}
//---------------------------------------------------------------------------
bool parseUInt64Setting(uint64_t& target, std::string_view text)
// Decimal digits of a number below 2^64
{
    return parseBoundedDigits(target, text);
}
//---------------------------------------------------------------------------
bool parseDoubleSetting(double& target, std::string_view text)
// The locale-independent general conversion; characters after the number are ignored
{
    double value;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc()) return false;
    target = value;
    return true;
}
//---------------------------------------------------------------------------
std::string formatBoolSetting(bool value)
// "on" or "off"
{
    return value ? "on" : "off";
}
//---------------------------------------------------------------------------
std::string formatDoubleSetting(double value)
// The shortest text that reads back as the same value
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}
//---------------------------------------------------------------------------
bool parseSizeSetting(uint64_t& target, std::string_view text)
// Digits, then an optional unit letter that must end the text
{
    if (text.empty()) return false;
    uint64_t unit = uint64_t(1) << 20;
    char last = text.back();
    if (last < '0' || last > '9') {
        auto* found = std::find_if(std::begin(sizeUnits), std::end(sizeUnits), [last](auto& u) { return last == u.upper || last == u.lower; });
        if (found == std::end(sizeUnits)) return false;
        unit = found->bytes;
        text.remove_suffix(1);
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) return false;
    }
    if (__builtin_mul_overflow(value, unit, &value)) return false;
    target = value;
    return true;
}
//---------------------------------------------------------------------------
std::string formatSizeSetting(uint64_t value)
// The largest unit that divides the value
{
    if (!value) return "0";
    for (auto& unit : sizeUnits)
        if (value % unit.bytes == 0) return std::to_string(value / unit.bytes) + unit.upper;
    return std::to_string(value) + 'B';
}
//---------------------------------------------------------------------------
std::unique_ptr<SettingType<uint64_t>> makeSizeSettingType(bool (*parse)(uint64_t& target, std::string_view text))
// The format and the type name are those of every size
{
    return std::make_unique<CallbackSettingType<uint64_t>>(parse, [] { return std::string("size"); }, formatSizeSetting);
}
//---------------------------------------------------------------------------
bool CounterSetting::parse(std::string_view text)
// Only a resettable counter takes a value
{
    uint64_t value = 0;
    if (!resettable || !parseUInt64Setting(value, text)) return false;
    count.store(value, std::memory_order_relaxed);
    return true;
}
//---------------------------------------------------------------------------
void CounterSetting::assignValue(const void* value)
// Only a resettable counter takes a value
{
    if (resettable) count.store(*static_cast<const uint64_t*>(value), std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
std::string CounterSetting::typeName() const
// A count
{
    return resettable ? "uint64" : "uint64, read-only";
}
//---------------------------------------------------------------------------
std::string CounterSetting::valueText()
// The count in decimal
{
    return std::to_string(get());
}
//---------------------------------------------------------------------------
void CounterSetting::reset()
// A gauge stays as it is
{
    uint64_t zero = 0;
    assign(&zero, false);
}
//---------------------------------------------------------------------------
bool parseDurationSetting(uint64_t& target, std::string_view text)
// The target stays unchanged unless the whole text is read
{
    uint64_t digits = 0;
    size_t index = 0;
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index) digits = digits * 10 + static_cast<uint64_t>(text[index] - '0');
    if (!index || index > 9 || !digits) return false;
    while (index < text.size() && text[index] == ' ') ++index;
    std::string_view unit = text.substr(index);
    uint64_t millis = 1000;
    if (!unit.empty()) {
        auto* found = std::find_if(std::begin(durationUnits), std::end(durationUnits), [&](auto& entry) { return entry.name == unit; });
        if (found == std::end(durationUnits)) return false;
        millis = found->millis;
    }
    target = digits * millis;
    return true;
}
//---------------------------------------------------------------------------
std::string formatDurationSetting(uint64_t millis)
// "1min" for 60000
{
    for (auto& unit : durationUnits)
        if (millis % unit.millis == 0) return std::to_string(millis / unit.millis) + std::string(unit.name);
    return std::to_string(millis) + "ms";
}
//---------------------------------------------------------------------------
std::unique_ptr<SettingType<uint64_t>> makeDurationSettingType()
// As listed with the settings
{
    return std::make_unique<CallbackSettingType<uint64_t>>(parseDurationSetting, [] { return std::string("duration"); }, formatDurationSetting);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
