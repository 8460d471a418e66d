#include "frame/settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <ranges>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

template <class T>
using Cache = std::unordered_map<std::string, T, NameHash, SameName>;

/// A name as the registry compares it, which has case in more letters than Normalise knows.
std::wstring Folded(std::wstring name) {
    CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

struct Settings {
    /// Never held while logging, because the log reads settings.
    CriticalSection lock;
    /// Unset until the first attempt to open it, null when that failed.
    std::optional<RegistryKey> root;
    /// Folded; unset until a name that holds outside text is first looked for.
    std::optional<std::unordered_set<std::wstring>> storedNames;
    // Every name that has been read or overridden, which only the module and its host can make.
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

/// Where a name is looked for: the root, then the keys of earlier versions.
constexpr std::string_view SearchedKeys[] = {"", "3\\", "2\\"};

std::optional<StoredValue> FindStoredValue(std::string_view name) {
    if (!RootKey()) {
        return std::nullopt;
    }
    for (const std::string_view prefix : SearchedKeys) {
        const std::string path = std::string(prefix) + NormaliseSettingName(name);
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

/// The names that find a value at `path` below the root.
void AddStoredName(std::unordered_set<std::wstring>& names, std::wstring path) {
    path = Folded(std::move(path));
    for (const std::string_view olderKey : SearchedKeys | std::views::drop(1)) {
        if (const std::wstring prefix = Widen(olderKey); path.starts_with(prefix)) {
            names.insert(path.substr(prefix.size()));
        }
    }
    names.insert(std::move(path));
}

/// Calls `use(name)` for each name that `enumerate(index, buffer, length)` gives, as RegEnumValueW does.
void ForEachName(const auto& enumerate, const auto& use) {
    constexpr DWORD LongestName = 16383;  // of a value; a key's is shorter
    std::wstring name(LongestName + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        auto length = static_cast<DWORD>(name.size());
        if (enumerate(index, name.data(), &length) != ERROR_SUCCESS) {
            return;
        }
        use(name.substr(0, length));
    }
}

/// Of every value below the root. Links could make the tree endless, so it is read no deeper than settings go.
std::unordered_set<std::wstring> ReadStoredNames() {
    constexpr int DeepestKey = 32;
    std::unordered_set<std::wstring> names;
    std::vector<std::pair<std::wstring, int>> pending(1);
    while (RootKey() && !pending.empty()) {
        const auto [path, depth] = std::move(pending.back());
        pending.pop_back();
        const RegistryKey key = OpenKey(RootKey(), path);
        if (!key) {
            continue;
        }
        const std::wstring prefix = path.empty() ? path : path + L'\\';
        ForEachName(
            [&](DWORD index, wchar_t* name, DWORD* length) {
                return RegEnumValueW(key.get(), index, name, length, nullptr, nullptr, nullptr, nullptr);
            },
            [&](const std::wstring& name) { AddStoredName(names, prefix + name); });
        if (depth < DeepestKey) {
            ForEachName(
                [&](DWORD index, wchar_t* name, DWORD* length) {
                    return RegEnumKeyExW(key.get(), index, name, length, nullptr, nullptr, nullptr, nullptr);
                },
                [&](const std::wstring& name) { pending.emplace_back(prefix + name, depth + 1); });
        }
    }
    return names;
}

/// Whether the registry held a value for the name when its names were read, which happens once.
bool IsStoredName(std::string_view name) {
    std::optional<std::unordered_set<std::wstring>>& names = TheSettings().storedNames;
    if (!names) {
        names = ReadStoredNames();
    }
    return names->contains(Folded(Widen(NormaliseSettingName(name))));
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

/// Who reads a name: the module, with a default of its own; the host, which has none to give; or the module for a name
/// chosen in part by a peer or a file, whose choice has no end.
enum class Reader { Module, Host, Outside };

/// A name from outside that neither the registry nor an override holds is not kept, so that outside text cannot fill
/// memory with names. Its default is empty, as every caller's is, and the registry's names are read only once, so its
/// value does not change either.
///
/// The host's read keeps nothing either when nothing is in force: an empty value in its place would stand in for the
/// default of every later reader in the module.
template <class T>
T ValueInForce(Cache<T>& cache, std::string_view name, std::optional<T> (*read)(const StoredValue&), auto makeDefault,
               Reader reader = Reader::Module) {
    std::unique_lock lock(TheSettings().lock);
    if (const auto cached = cache.find(name); cached != cache.end()) {
        return cached->second;
    }
    if (reader == Reader::Outside && !IsStoredName(name)) {
        return T{};
    }
    const std::optional<StoredValue> place = FindStoredValue(name);
    const std::optional<T> stored = place ? read(*place) : std::nullopt;
    if (!stored && reader == Reader::Host) {
        return T{};
    }
    T value = stored ? *stored : makeDefault();
    cache.emplace(name, value);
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

std::string GetRegStringOfOutsideName(std::string_view name) {
    return Narrow(GetRegPathOfOutsideName(name));
}

std::wstring GetRegPathOfOutsideName(std::string_view name) {
    return ValueInForce(
        TheSettings().strings, name, ReadString, [] { return std::wstring(); }, Reader::Outside);
}

std::uint32_t HostRegWord(std::string_view name) {
    return ValueInForce(
        TheSettings().words, name, ReadWord, [] { return std::uint32_t{0}; }, Reader::Host);
}

std::wstring HostRegString(std::string_view name) {
    return ValueInForce(
        TheSettings().strings, name, ReadString, [] { return std::wstring(); }, Reader::Host);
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
    TheSettings().storedNames.reset();
}

}  // namespace halvane
