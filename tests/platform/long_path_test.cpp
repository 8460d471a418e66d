#include "platform/long_path.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codec/bytes.h"
#include "platform/file.h"
#include "platform/replacing_file.h"
#include "platform/system_error.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::Each;
using testing::Eq;
using testing::StartsWith;
using testing::UnorderedElementsAreArray;

constexpr std::wstring_view LongPrefix = L"\\\\?\\";
constexpr std::wstring_view Share = L"\\\\server\\share";
constexpr std::wstring_view LongShare = L"\\\\?\\UNC\\server\\share";

std::wstring operator+(std::wstring_view a, std::wstring_view b) {
    return std::wstring(a).append(b);
}

// The stand-in for the file calls: Windows as it treats a process that has not opted in to long paths.

struct StandIn {
    /// Where the files of the share are.
    std::wstring shareFolder;
    /// Every name that it was given.
    std::vector<std::wstring> names;
};

StandIn standIn;

std::size_t FullLength(const std::wstring& name) {
    return GetFullPathNameW(name.c_str(), 0, nullptr, nullptr) - 1;  // less the terminator, which the size counts
}

/// A plain name is refused once its full path reaches MAX_PATH characters. A long one reaches the file system as it
/// is, where "/" is no separator, and "." and ".." are no steps.
DWORD RefusalOf(const std::wstring& name, DWORD tooLong) {
    if (!name.starts_with(LongPrefix)) {
        return FullLength(name) >= MAX_PATH ? tooLong : ERROR_SUCCESS;
    }
    const std::wstring steps = name.substr(LongPrefix.size()) + L'\\';
    const bool verbatim = steps.find_first_of(L'/') == std::wstring::npos &&
                          steps.find(L"\\.\\") == std::wstring::npos && steps.find(L"\\..\\") == std::wstring::npos;
    return verbatim ? ERROR_SUCCESS : ERROR_INVALID_NAME;
}

/// Notes the name, and says whether Windows would take it; if not, with Windows' error.
bool Admitted(const wchar_t* name, DWORD tooLong = ERROR_FILENAME_EXCED_RANGE) {
    standIn.names.emplace_back(name);
    const DWORD refusal = RefusalOf(name, tooLong);
    SetLastError(refusal);
    return refusal == ERROR_SUCCESS;
}

std::wstring Served(const std::wstring& name) {
    for (const auto& [share, folder] : {std::pair{LongShare, LongPrefix + standIn.shareFolder},
                                        std::pair{Share, std::wstring(standIn.shareFolder)}}) {
        if (name.starts_with(share)) {
            return folder + std::wstring_view(name).substr(share.size());
        }
    }
    return name;
}

HANDLE WINAPI StrictCreateFile(const wchar_t* name, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                               DWORD disposition, DWORD flags, HANDLE model) {
    // Where CreateFileW meets a name that is too long, it says that it found no path.
    if (!Admitted(name, ERROR_PATH_NOT_FOUND)) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(Served(name).c_str(), access, sharing, security, disposition, flags, model);
}

BOOL WINAPI StrictSetFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information, DWORD size) {
    if (kind != FileRenameInfo) {
        return SetFileInformationByHandle(file, kind, information, size);
    }
    const auto* rename = static_cast<const FILE_RENAME_INFO*>(information);
    const std::wstring name(rename->FileName, rename->FileNameLength / sizeof(wchar_t));
    if (!Admitted(name.c_str())) {
        return FALSE;
    }
    const std::wstring served = Served(name);
    const std::size_t nameSize = served.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameSize + sizeof(wchar_t));
    auto* copy = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    copy->ReplaceIfExists = rename->ReplaceIfExists;
    copy->RootDirectory = rename->RootDirectory;
    copy->FileNameLength = static_cast<DWORD>(nameSize);
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), served.c_str(), nameSize);
    return SetFileInformationByHandle(file, kind, copy, static_cast<DWORD>(buffer.size()));
}

DWORD WINAPI StrictGetFileAttributes(const wchar_t* name) {
    return Admitted(name) ? GetFileAttributesW(Served(name).c_str()) : INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI StrictReplaceFile(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup, DWORD flags,
                              void* exclude, void* reserved) {
    if (!Admitted(replaced) || !Admitted(replacement) || (backup && !Admitted(backup))) {
        return FALSE;
    }
    return ReplaceFileW(Served(replaced).c_str(), Served(replacement).c_str(),
                        backup ? Served(backup).c_str() : nullptr, flags, exclude, reserved);
}

BOOL WINAPI StrictMoveFile(const wchar_t* from, const wchar_t* to) {
    return Admitted(from) && Admitted(to) && MoveFileW(Served(from).c_str(), Served(to).c_str());
}

BOOL WINAPI StrictDeleteFile(const wchar_t* name) {
    return Admitted(name) && DeleteFileW(Served(name).c_str());
}

const FileCalls Strict{
    .createFile = &StrictCreateFile,
    .setFileInformation = &StrictSetFileInformation,
    .getFileAttributes = &StrictGetFileAttributes,
    .replaceFile = &StrictReplaceFile,
    .moveFile = &StrictMoveFile,
    .deleteFile = &StrictDeleteFile,
};

std::string Contents(File file) {
    std::vector<std::uint8_t> bytes(file.Size());
    file.Read(bytes);
    return std::string(AsText(bytes));
}

void Write(ReplacingFile file, std::string_view text) {
    file.Contents().Write(TextBytes(text));
    file.Commit();
}

// Names that a host gives.

enum class Start { Drive, UncShare, CurrentFolder };

/// The lengths at which the plain form still does, where it stops, and beyond.
constexpr std::size_t Lengths[] = {MAX_PATH - 1, MAX_PATH, 300, 2000};

class LongNames : public testing::Test {
protected:
    LongNames() {
        standIn.shareFolder = folder_.Path().wstring();
        SetCurrentDirectoryW(folder_.Path().c_str());
    }

    ~LongNames() override { SetCurrentDirectoryW(oldFolder_.c_str()); }

    struct Name {
        /// As the host gives it.
        std::wstring given;
        /// Where the file is.
        std::filesystem::path local;
    };

    /// A name whose full path has `length` characters, in folders that are there, beginning with `start`. The file's
    /// own name takes up to `longestFileName` of them.
    Name NameOfLength(Start start, std::size_t length, wchar_t letter = L'a', std::size_t longestFileName = 150) const {
        constexpr std::size_t FolderLength = 99;
        const std::wstring here = folder_.Path().wstring();
        std::wstring full = start == Start::UncShare ? std::wstring(Share) : here;
        // A folder of its own for each start and length.
        const std::wstring own = L'\\' + std::to_wstring(static_cast<int>(start)) + L'-' + std::to_wstring(length);
        full += own;
        std::wstring local = here + own;
        CreateDirectoryW(local.c_str(), nullptr);
        // A folder leaves at least one character for the file's own name.
        for (std::size_t rest = length - full.size(); rest > longestFileName + 1; rest = length - full.size()) {
            const std::wstring step = L'\\' + std::wstring(std::min(FolderLength, rest - 2), L'd');
            full += step;
            local += step;
            CreateDirectoryW((LongPrefix + local).c_str(), nullptr);
        }
        const std::wstring fileName = L'\\' + std::wstring(length - full.size() - 1, letter);
        full += fileName;
        local += fileName;
        EXPECT_EQ(full.size(), length);
        return {start == Start::CurrentFolder ? full.substr(here.size() + 1) : full, local};
    }

    TempFolder folder_;

private:
    std::filesystem::path oldFolder_ = std::filesystem::current_path();
};

TEST_F(LongNames, ReachTheSystemInAFormThatItTakesAndStayAsTheyAreWhileTheyFit) {
    for (const Start start : {Start::Drive, Start::UncShare, Start::CurrentFolder}) {
        for (const std::size_t length : Lengths) {
            SCOPED_TRACE(testing::Message() << "start " << static_cast<int>(start) << ", " << length << " characters");
            const Name name = NameOfLength(start, length);
            standIn.names.clear();
            File::Create(name.given, File::Sharing::None, Strict).Write(TextBytes("one"));
            EXPECT_EQ(Contents(File::OpenForReading(name.given, Strict)), "one");
            if (length < MAX_PATH) {
                EXPECT_THAT(standIn.names, Each(Eq(name.given)));
            } else {
                EXPECT_THAT(standIn.names, Each(StartsWith(std::wstring(LongPrefix))));
            }

            ReplacingFile(name.given, Strict).Contents().Write(TextBytes("abandoned"));
            Write(ReplacingFile(name.given, Strict), "replaced");
            EXPECT_EQ(Contents(File::OpenForReading(name.given, Strict)), "replaced");

            const Name created = NameOfLength(start, length, L'c');
            Write(ReplacingFile(created.given, Strict), "new");
            const Name renamed = NameOfLength(start, length, L'r');
            File::CreateNew(NameOfLength(start, length, L'n').given, Strict).TryRename(renamed.given);

            EXPECT_THAT(FilesIn(name.local.parent_path()),
                        UnorderedElementsAreArray({name.local, created.local, renamed.local}));
            EXPECT_EQ(Contents(File::OpenForReading(LongPrefix + created.local.wstring())), "new");
        }
    }
}

TEST_F(LongNames, AreMadeFullBeforeTheyAreWrittenLong) {
    const std::wstring a(150, L'a');
    const std::wstring b(150, L'b');
    const std::wstring here = folder_.Path().wstring();
    const std::wstring veryLong = L"\\\\?\\C:\\" + std::wstring(2000, L'x') + L"\\.\\a/b";
    const struct {
        std::wstring given;
        std::wstring expected;
    } names[] = {
        {L"C:/a/../b.dcm", L"C:/a/../b.dcm"},
        {L"b.dcm", L"b.dcm"},
        {L"C:\\" + std::wstring(MAX_PATH - 4, L'x'), L"C:\\" + std::wstring(MAX_PATH - 4, L'x')},
        {L"C:\\" + std::wstring(MAX_PATH - 3, L'x'), L"\\\\?\\C:\\" + std::wstring(MAX_PATH - 3, L'x')},
        {L"C:/" + a + L"/x/../" + b, L"\\\\?\\C:\\" + a + L'\\' + b},
        {L"\\\\server\\share\\" + a + L"\\.\\" + b, L"\\\\?\\UNC\\server\\share\\" + a + L'\\' + b},
        {L"//server/share/" + a + L'/' + b, L"\\\\?\\UNC\\server\\share\\" + a + L'\\' + b},
        {a + L"\\" + b, L"\\\\?\\" + here + L'\\' + a + L'\\' + b},
        {L".\\" + a + L"\\..\\" + a + L'\\' + b, L"\\\\?\\" + here + L'\\' + a + L'\\' + b},
        {veryLong, veryLong},
        {L"\\\\.\\pipe\\" + a + b, L"\\\\.\\pipe\\" + a + b},
        {L"", L""},
    };
    for (const auto& [given, expected] : names) {
        EXPECT_EQ(LongPathName(given), expected) << testing::PrintToString(given);
    }
}

/// The call that takes no long form, as Windows has it.
HANDLE PlainCreate(const std::wstring& name) {
    if (name.starts_with(LongPrefix)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return StrictCreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
}

TEST_F(LongNames, ThatNoLongFormCanTakeGetTheShortFormOfTheirFolder) {
    // MAX_PATH, and what mmioOpen is documented to take.
    const struct {
        std::size_t limit;
        std::vector<std::size_t> lengths;
    } calls[] = {
        {MAX_PATH, {MAX_PATH - 1, MAX_PATH, 300, 2000}},
        {128, {127, 128, 200, MAX_PATH - 1, 300}},
    };
    for (const auto& [limit, lengths] : calls) {
        for (const Start start : {Start::Drive, Start::CurrentFolder}) {
            for (const std::size_t length : lengths) {
                SCOPED_TRACE(testing::Message() << "limit " << limit << ", start " << static_cast<int>(start) << ", "
                                                << length << " characters");
                // The short form keeps the file's own name, which therefore has to be short for any folder to fit.
                const Name name = NameOfLength(start, length, L'a', 40);
                const std::wstring plain = PlainPathName(name.given, limit);
                if (length < limit) {
                    EXPECT_EQ(plain, name.given);
                } else {
                    EXPECT_LT(plain.size(), limit);
                    EXPECT_TRUE(plain.ends_with(name.local.filename().wstring()));
                }
                EXPECT_TRUE(KernelHandle(PlainCreate(plain))) << GetLastError();
                EXPECT_TRUE(std::filesystem::remove(name.local));
            }
        }
    }
}

TEST_F(LongNames, InTheLongFormHaveAPlainOneOnlyOnADriveOrAShare) {
    const std::wstring volume = L"\\\\?\\Volume{4c1b02c1-d990-11dc-99ae-806e6f6e6963}\\a.avi";
    const std::wstring globalRoot = L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\a.avi";
    const struct {
        std::wstring given;
        std::wstring expected;
    } names[] = {
        {L"\\\\?\\C:\\a.avi", L"C:\\a.avi"},
        {L"\\\\?\\z:\\a.avi", L"z:\\a.avi"},
        {L"\\\\?\\UNC\\server\\share\\a.avi", L"\\\\server\\share\\a.avi"},
        {volume, volume},
        {globalRoot, globalRoot},
        {volume + std::wstring(300, L'v'), volume + std::wstring(300, L'v')},
        // A volume, not its root folder.
        {L"\\\\?\\C:", L"\\\\?\\C:"},
        {L"\\\\.\\pipe\\a", L"\\\\.\\pipe\\a"},
    };
    for (const std::size_t limit : {std::size_t{MAX_PATH}, std::size_t{128}}) {
        for (const auto& [given, expected] : names) {
            EXPECT_EQ(PlainPathName(given, limit), expected) << testing::PrintToString(given) << " limit " << limit;
        }
    }
}

TEST_F(LongNames, WhoseFolderHasNoShortFormThatFitsAreRefused) {
    // Each of these folders has a short name of eight characters, as Windows makes them.
    std::filesystem::path deep = folder_.Path();
    for (int level = 0; level < 30; ++level) {
        deep /= L"folder" + std::to_wstring(1000 + level);
    }
    std::filesystem::create_directories(deep);
    const auto refusalOf = [](const std::filesystem::path& name, std::size_t limit = MAX_PATH) {
        try {
            PlainPathName(name.wstring(), limit);
        } catch (const SystemError& refusal) {
            return refusal.Result();
        }
        return S_OK;
    };
    EXPECT_EQ(refusalOf(deep / "a.avi"), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    // The file's own name is kept.
    EXPECT_EQ(refusalOf(folder_.Path() / std::wstring(130, L'f'), 128), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_THAT(refusalOf(deep.parent_path() / std::wstring(200, L'm') / "a.avi"),
                testing::AnyOf(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
}

}  // namespace
}  // namespace halvane::test
