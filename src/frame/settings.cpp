#include "frame/settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "frame/log.h"
#include "platform/critical_section.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace halvane {
namespace {

constexpr char Normalise(char c) {
    if (c == '/') {
        return '\\';
    }
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string NormaliseSettingName(std::string_view name) {
    std::string normal(name);
    std::ranges::transform(normal, normal.begin(), Normalise);
    return normal;
}

// Names are hashed and compared as they come, so that a cached read takes no memory.
struct NameHash {
    using is_transparent = void;

    std::size_t operator()(std::string_view name) const {
        std::size_t hash = 0;
        for (const char c : name) {
            hash = hash * 31 + Normalise(c);
        }
        return hash;
    }
};

struct SameName {
    using is_transparent = void;

    bool operator()(std::string_view a, std::string_view b) const {
        return a == b || std::ranges::equal(a, b, {}, Normalise, Normalise);
    }
};

/// Peers choose some names, so past this many a name with neither a value nor a default is looked up each time.
constexpr std::size_t MostCachedNames = 1024;

template <class T>
using Cache = std::unordered_map<std::string, T, NameHash, SameName>;

struct Settings {
    /// Never held while logging, because the log reads settings.
    CriticalSection lock;
    /// Unset until the first attempt to open it, null when that failed.
    std::optional<RegistryKey> root;
    Cache<std::uint32_t> words;
    Cache<std::wstring> strings;
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

RegistryKey OpenKey(HKEY parent, const std::wstring& path) {
    HKEY key = nullptr;
    return RegistryKey(RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr);
}

HKEY RootKey() {
    std::optional<RegistryKey>& root = TheSettings().root;
    if (!root) {
        root = OpenKey(HKEY_LOCAL_MACHINE, L"Software\\Tarvell\\Halvane");
    }
    return root->get();
}

struct StoredValue {
    RegistryKey key;
    std::string name;
};

std::optional<StoredValue> FindStoredValue(std::string_view name) {
    if (!RootKey()) {
        return std::nullopt;
    }
    for (const char* prefix : {"", "3\\", "2\\"}) {
        const std::string path = prefix + NormaliseSettingName(name);
        const std::size_t separator = path.rfind('\\');
        const bool inSubkey = separator != path.npos;
        StoredValue value{OpenKey(RootKey(), Widen(path.substr(0, inSubkey ? separator : 0))),
                          inSubkey ? path.substr(separator + 1) : path};
        if (value.key && RegQueryValueExA(value.key.get(), value.name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                             ERROR_SUCCESS) {
            return value;
        }
    }
    return std::nullopt;
}

/// Any type of value will do if it fits.
std::optional<std::uint32_t> ReadWord(const StoredValue& value) {
    std::uint32_t word = 0;
    DWORD size = sizeof word;
    const LSTATUS status =
        RegQueryValueExA(value.key.get(), value.name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&word), &size);
    return status == ERROR_SUCCESS ? std::optional(word) : std::nullopt;
}

/// A value that is not text is taken for ANSI characters.
std::optional<std::wstring> ReadString(const StoredValue& value) {
    constexpr DWORD MaxLength = 1000;
    std::array<wchar_t, MaxLength + 1> text{};
    DWORD size = MaxLength * sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(value.key.get(), Widen(value.name).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        return text.data();
    }
    return size <= MaxLength ? std::optional(Widen(reinterpret_cast<const char*>(text.data()))) : std::nullopt;
}

void LogValue(std::string_view action, std::string_view name, std::uint32_t value) {
    LogPrintf(NoAssociation, LogLevel::Details, "%s: %s =%i", action, NormaliseSettingName(name),
              static_cast<std::int32_t>(value));
}

void LogValue(std::string_view action, std::string_view name, std::wstring_view value) {
    LogPrintf(NoAssociation, LogLevel::Details, "%s: %s ='%s'", action, NormaliseSettingName(name), value);
}

template <class T>
T ValueInForce(Cache<T>& cache, std::string_view name, std::optional<T> (*read)(const StoredValue&), auto makeDefault) {
    std::unique_lock lock(TheSettings().lock);
    if (const auto cached = cache.find(name); cached != cache.end()) {
        return cached->second;
    }
    const std::optional<StoredValue> place = FindStoredValue(name);
    const std::optional<T> stored = place ? read(*place) : std::nullopt;
    T value = stored ? *stored : makeDefault();
    if (stored || value != T{} || cache.size() < MostCachedNames) {
        cache.emplace(name, value);
    }
    lock.unlock();

    if (stored) {
        LogValue("Reg", name, value);
    }
    return value;
}

template <class T>
void Override(Cache<T>& cache, std::string_view name, T value) {
    LogValue("SetReg", name, value);
    {
        const std::scoped_lock lock(TheSettings().lock);
        cache.insert_or_assign(std::string(name), std::move(value));
    }
    RestartLogIfLogSetting(name);
}

}  // namespace

std::uint32_t GetRegWord(std::string_view name, std::uint32_t defaultValue) {
    return ValueInForce(TheSettings().words, name, ReadWord, [&] { return defaultValue; });
}

std::string GetRegString(std::string_view name, std::string_view defaultValue) {
    return Narrow(ValueInForce(TheSettings().strings, name, ReadString, [&] { return Widen(defaultValue); }));
}

std::wstring GetRegPath(std::string_view name, std::wstring_view defaultValue) {
    return ValueInForce(TheSettings().strings, name, ReadString, [&] { return std::wstring(defaultValue); });
}

void OverrideRegWord(std::string_view name, std::uint32_t value) {
    Override(TheSettings().words, name, value);
}

void OverrideRegString(std::string_view name, std::wstring_view value) {
    Override(TheSettings().strings, name, std::wstring(value));
}

void CloseSettingsKey() {
    const std::scoped_lock lock(TheSettings().lock);
    TheSettings().root.reset();
}

}  // namespace halvane
