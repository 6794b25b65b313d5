#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A named, typed, process-wide configuration value. Every setting is an
/// object at namespace scope whose constructor registers it by name. The
/// value is initialised lazily by the first reader: from the environment
/// variable named after the setting in upper case when its text parses,
/// otherwise from the default.
class Setting {
    public:
    /// The state byte, which doubles as the setting's spin lock
    enum class State : uint8_t {
        /// Not yet read
        Uninitialized = 0,
        /// A thread holds the setting's lock
        Busy = 1,
        /// Set from the environment or explicitly
        Set = 2,
        /// Initialised without an environment value, or reset
        Default = 3
    };

    private:
    /// The name, static text that the setting does not own
    std::string_view name;
    /// The help text, static text that the setting does not own
    std::string_view help;

    protected:
    /// The state; writers hold the lock (Busy), readers load it without the lock
    std::atomic<State> state;

    /// Holds the setting's lock for a scope
    class LockGuard {
        /// The locked setting
        Setting& setting;

        public:
        /// The state found when the lock was taken; the lock is released with it
        State state;

        /// Constructor; takes the lock
        explicit LockGuard(Setting& setting) : setting(setting), state(setting.lock()) {}
        /// Destructor; releases the lock with state
        ~LockGuard() { setting.unlock(state); }
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;
    };

    /// Constructor; registers the setting. name and help must outlive it.
    /// A name that is already registered ends the process.
    Setting(std::string_view name, std::string_view help);
    /// Destructor; unregisters the setting. Not virtual: settings are never
    /// deleted through a base pointer.
    ~Setting();

    /// Takes the setting's lock; returns the state found
    State lock();
    /// Releases the setting's lock with a new state
    void unlock(State newState);
    /// Initialises the setting unless it was read or set already
    void ensureInitialized() {
        if (state.load(std::memory_order_acquire) < State::Set) [[unlikely]]
            initialize();
    }

    /// Converts text into the current value; true on success, the value is
    /// unchanged otherwise. Called with the lock held.
    virtual bool parse(std::string_view text) = 0;
    /// Copies the value (of the setting's type) at value into the current
    /// value. Called with the lock held.
    virtual void assignValue(const void* value) = 0;

    public:
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    /// The text naming the accepted values
    virtual std::string typeName() const = 0;
    /// The current value as text; initialises the setting first
    virtual std::string valueText() = 0;
    /// Makes the default the current value (state Default); the environment
    /// is not consulted again
    virtual void reset() = 0;
    /// Does the value only report a state of the system, which SET and RESET
    /// cannot change?
    virtual bool readOnly() const { return false; }

    /// The name
    std::string_view getName() const { return name; }
    /// The help text
    std::string_view getHelp() const { return help; }
    /// The state
    State getState() const { return state.load(std::memory_order_acquire); }

    /// Lazy initialisation from the environment; does nothing when the
    /// setting was read or set already
    void initialize();
    /// Changes the value from text (state Set); false when the text does not
    /// parse, leaving value and state as they were
    bool set(std::string_view text);
    /// Stores a value of the setting's type; the state becomes Set when
    /// explicitly, Default otherwise
    void assign(const void* value, bool explicitly);
};
//---------------------------------------------------------------------------
/// The setting of exactly that name (case-sensitive), or null
Setting* findSetting(std::string_view name);
/// The setting of that name, else of the one name equal to it ignoring ASCII
/// case; SQL folds an unquoted debug.dumpPackets to dumppackets
Setting* findSettingFolded(std::string_view name);
/// A number that every change of a setting's value (set, assign, reset)
/// advances; what was derived from the settings under one generation stays
/// valid while it is current
uint64_t settingsGeneration();
/// Every registered setting, in no particular order
std::vector<Setting*> listSettings();
/// The help text followed by " (", the type name and ")"
std::string describeSetting(const Setting& setting);
//---------------------------------------------------------------------------
// The shared conversions of the value types. A parse returns false for a text
// that does not parse (always for the empty text) and then leaves the target
// unchanged; the text need not be terminated.

/// Decided by the first character: 1, t, y, on -> true; 0, f, n, of -> false
bool parseBoolSetting(bool& target, std::string_view text);
/// The boolean spellings of SET, in any case: a non-empty prefix of true,
/// false, yes or no, on, a prefix of off of at least two letters, 1 or 0
bool parseBooleanSpelling(bool& target, std::string_view text);
/// Decimal digits only, of a number below 2^32
bool parseUnsignedSetting(uint32_t& target, std::string_view text);
/// An optional '-' followed by decimal digits only, of a number in the range of int32
bool parseIntSetting(int32_t& target, std::string_view text);
/// Decimal digits only, of a number below 2^64
bool parseUInt64Setting(uint64_t& target, std::string_view text);
/// A number in fixed or scientific notation (or inf, nan) at the start of the text
bool parseDoubleSetting(double& target, std::string_view text);
/// A byte size: decimal digits (none count as 0) and at most one unit letter
/// B, K, M or G in either case; without a letter the number counts MiB. A
/// size that does not fit in 64 bits is rejected.
bool parseSizeSetting(uint64_t& target, std::string_view text);
/// "on" or "off"
std::string formatBoolSetting(bool value);
/// The shortest text that reads back as the same value
std::string formatDoubleSetting(double value);
/// A byte size in the largest unit that holds it exactly ("1G", "1536K",
/// "7B"); 0 is "0". Reads back with parseSizeSetting.
std::string formatSizeSetting(uint64_t value);
/// A positive duration in milliseconds: at most nine digits, then
/// optionally blanks and a unit (d, h, min, s, ms); digits alone are seconds
bool parseDurationSetting(uint64_t& target, std::string_view text);
/// A duration in milliseconds in the largest unit that holds it exactly
/// ("1min", "1500ms"). Reads back with parseDurationSetting.
std::string formatDurationSetting(uint64_t millis);
//---------------------------------------------------------------------------
/// The value type of a setting of type T: parses, names and formats values
template <typename T>
class SettingType {
    public:
    /// Destructor
    virtual ~SettingType() = default;
    /// Converts text into target; true on success, target unchanged otherwise
    virtual bool parse(T& target, std::string_view text) const = 0;
    /// Runs after every change of the setting's value, whether by a parse,
    /// an assignment or a reset, with the setting's lock held: the effect of
    /// a value beyond the value itself. Nothing by default.
    virtual void changed() const {}
    /// The text naming the accepted values
    virtual std::string typeName() const = 0;
    /// The value as text
    virtual std::string format(const T& value) const = 0;
};
//---------------------------------------------------------------------------
/// The standard conversions of the setting value types bool, uint32_t,
/// int32_t, uint64_t, double and std::string
template <typename T>
struct StandardSettingConversions;
template <>
struct StandardSettingConversions<bool> {
    static constexpr auto parse = parseBoolSetting;
    static std::string typeName() { return "on/off"; }
    static constexpr auto format = formatBoolSetting;
};
template <>
struct StandardSettingConversions<uint32_t> {
    static constexpr auto parse = parseUnsignedSetting;
    static std::string typeName() { return "unsigned"; }
    static std::string format(uint32_t value) { return std::to_string(value); }
};
template <>
struct StandardSettingConversions<int32_t> {
    static constexpr auto parse = parseIntSetting;
    static std::string typeName() { return "int"; }
    static std::string format(int32_t value) { return std::to_string(value); }
};
template <>
struct StandardSettingConversions<uint64_t> {
    static constexpr auto parse = parseUInt64Setting;
    static std::string typeName() { return "uint64"; }
    static std::string format(uint64_t value) { return std::to_string(value); }
};
template <>
struct StandardSettingConversions<double> {
    static constexpr auto parse = parseDoubleSetting;
    static std::string typeName() { return "double"; }
    static constexpr auto format = formatDoubleSetting;
};
/// The text is taken as it is
template <>
struct StandardSettingConversions<std::string> {
    static bool parse(std::string& target, std::string_view text) {
        target.assign(text);
        return true;
    }
    static std::string typeName() { return "string"; }
    static std::string format(std::string value) { return value; }
};
//---------------------------------------------------------------------------
/// A value type that forwards to three functions; by default the standard
/// conversions of T. A custom parse must leave its target unchanged when it
/// returns false.
template <typename T>
class CallbackSettingType final : public SettingType<T> {
    public:
    using ParseFunction = bool (*)(T& target, std::string_view text);
    using TypeNameFunction = std::string (*)();
    using ValueFormatFunction = std::string (*)(T value);

    private:
    /// The parse
    ParseFunction parseFunction;
    /// The type name
    TypeNameFunction typeNameFunction;
    /// The format
    ValueFormatFunction formatFunction;

    public:
    /// Constructor
    explicit CallbackSettingType(ParseFunction parseFunction = StandardSettingConversions<T>::parse, TypeNameFunction typeNameFunction = StandardSettingConversions<T>::typeName, ValueFormatFunction formatFunction = StandardSettingConversions<T>::format)
        : parseFunction(parseFunction), typeNameFunction(typeNameFunction), formatFunction(formatFunction) {}

    bool parse(T& target, std::string_view text) const override { return parseFunction(target, text); }
    std::string typeName() const override { return typeNameFunction(); }
    std::string format(const T& value) const override { return formatFunction(value); }
};
//---------------------------------------------------------------------------
/// The value type of a byte-size setting ("size"): written by
/// formatSizeSetting, read by the given parse (parseSizeSetting, or one that
/// adds its own bounds to it)
std::unique_ptr<SettingType<uint64_t>> makeSizeSettingType(bool (*parse)(uint64_t& target, std::string_view text) = parseSizeSetting);
/// The value type of a duration setting in milliseconds ("duration")
std::unique_ptr<SettingType<uint64_t>> makeDurationSettingType();
//---------------------------------------------------------------------------
/// One value of an enumerated setting
template <typename E>
struct EnumSettingEntry {
    /// The key; a text selects the entry by its first character
    char key;
    /// The name, listed in the type name
    std::string name;
    /// The value
    E value;
};
//---------------------------------------------------------------------------
/// The value type of an enumerated setting: a one-character text is a key
/// (case-sensitive); a longer text selects the entry it names (ignoring
/// case), else the first entry whose key equals its first character; a
/// value is written as its key, "?" when no entry has it
template <typename E>
class EnumSettingType final : public SettingType<E> {
    /// The entries, in the order given
    std::vector<EnumSettingEntry<E>> entries;

    public:
    /// Constructor
    explicit EnumSettingType(std::initializer_list<EnumSettingEntry<E>> entries) : entries(entries) {}

    bool parse(E& target, std::string_view text) const override {
        if (text.empty()) return false;
        auto named = [text](const std::string& name) {
            if (name.size() != text.size()) return false;
            for (size_t i = 0; i < name.size(); ++i)
                if ((name[i] | 0x20) != (text[i] | 0x20)) return false;
            return true;
        };
        // A key first, so that key c is not taken for the name C
        for (auto& entry : entries) {
            if (text.size() > 1 && named(entry.name)) {
                target = entry.value;
                return true;
            }
        }
        for (auto& entry : entries) {
            if (entry.key == text.front()) {
                target = entry.value;
                return true;
            }
        }
        return false;
    }
    std::string typeName() const override {
        std::string result;
        for (auto& entry : entries) {
            if (!result.empty()) result += ", ";
            result += entry.name;
            result += ":'";
            result += entry.key;
            result += '\'';
        }
        return result;
    }
    std::string format(const E& value) const override {
        for (auto& entry : entries)
            if (entry.value == value) return std::string(1, entry.key);
        return "?";
    }
};
//---------------------------------------------------------------------------
/// The value type of an enumerated setting with the given entries
template <typename E>
std::unique_ptr<SettingType<E>> makeEnumSettingType(std::initializer_list<EnumSettingEntry<E>> entries) {
    return std::make_unique<EnumSettingType<E>>(entries);
}
//---------------------------------------------------------------------------
namespace settingdetail {
/// True when T is read and written as one lock-free atomic word
template <typename T, bool = std::is_trivially_copyable_v<T>>
struct IsLockFreeValue : std::false_type {};
template <typename T>
struct IsLockFreeValue<T, true> : std::bool_constant<std::atomic<T>::is_always_lock_free> {};
}
//---------------------------------------------------------------------------
/// A setting holding a value of type T, with an owned value type that
/// parses and formats it. Values of up to eight bytes are read without a
/// lock; other values (strings) are copied under the setting's lock.
template <typename T>
class TypedSetting final : public Setting {
    /// Whether the current value is read without the lock
    static constexpr bool lockFree = settingdetail::IsLockFreeValue<T>::value;

    /// The default value
    const T defaultValue;
    /// The current value
    std::conditional_t<lockFree, std::atomic<T>, T> current;
    /// The value type
    std::unique_ptr<SettingType<T>> type;

    /// The current value; the caller holds the lock unless lockFree
    T load() const {
        if constexpr (lockFree)
            return current.load(std::memory_order_relaxed);
        else
            return current;
    }
    /// Stores the current value; the caller holds the lock
    void store(T value) {
        if constexpr (lockFree)
            current.store(value, std::memory_order_relaxed);
        else
            current = std::move(value);
    }

    protected:
    bool parse(std::string_view text) override {
        T value = load();
        if (!type->parse(value, text)) return false;
        store(std::move(value));
        type->changed();
        return true;
    }
    void assignValue(const void* value) override {
        store(*static_cast<const T*>(value));
        type->changed();
    }

    public:
    /// Constructor with the standard value type of T
    TypedSetting(std::string_view name, std::string_view help, T defaultValue)
        : TypedSetting(name, help, std::move(defaultValue), std::make_unique<CallbackSettingType<T>>()) {}
    /// Constructor with a value type of the caller
    TypedSetting(std::string_view name, std::string_view help, T defaultValue, std::unique_ptr<SettingType<T>> type)
        : Setting(name, help), defaultValue(defaultValue), current(std::move(defaultValue)), type(std::move(type)) {}

    /// The current value; the first read initialises the setting
    T get() {
        ensureInitialized();
        if constexpr (lockFree) {
            return current.load(std::memory_order_relaxed);
        } else {
            LockGuard guard(*this);
            return current;
        }
    }

    std::string typeName() const override { return type->typeName(); }
    std::string valueText() override {
        ensureInitialized();
        if constexpr (lockFree) {
            return type->format(load());
        } else {
            LockGuard guard(*this);
            return type->format(current);
        }
    }
    void reset() override { assign(&defaultValue, false); }
};
//---------------------------------------------------------------------------
/// A setting that shows a process-wide count of events, for tests and
/// debugging: code counts with add (without the setting's lock); SET gives
/// a resettable counter a new value (0 starts afresh) and RESET sets it to
/// 0, while a counter of things that exist (a gauge) refuses both. Its value
/// is never read from the environment.
class CounterSetting final : public Setting {
    /// The count; relaxed atomic updates
    std::atomic<uint64_t> count{0};
    /// May SET and RESET change the count?
    const bool resettable;

    protected:
    bool parse(std::string_view text) override;
    void assignValue(const void* value) override;

    public:
    /// Constructor
    CounterSetting(std::string_view name, std::string_view help, bool resettable) : Setting(name, help), resettable(resettable) { state.store(State::Default); }

    /// Adds delta (negative: subtracts) to the count
    void add(int64_t delta) { count.fetch_add(static_cast<uint64_t>(delta), std::memory_order_relaxed); }
    /// The count
    uint64_t get() const { return count.load(std::memory_order_relaxed); }

    std::string typeName() const override;
    std::string valueText() override;
    void reset() override;
    bool readOnly() const override { return !resettable; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
