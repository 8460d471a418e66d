/*
 * Exports frames of an in-memory image with the built module's WriteAVI, opens the file again
 * through Video for Windows and compares the decoded pixels with those that went in. Most tests go
 * through Written, which exports and then calls Play, and Play has ColoursOf turn each decoded
 * bitmap into plain bytes. Expected and Greys build the same bytes by hand. The tests of long
 * paths call WriteAVI directly, with DocumentedMmio noting and limiting the names that reach the
 * system.
 */
#include <gmock/gmock.h>

#include "image/host_image.h"
#include "support/import_patch.h"

// After the Windows headers, which it needs.
#include <vfw.h>

namespace halvane::test {
namespace {

/// Blue, green and red for each pixel, from the bottom row up.
using Frames = std::vector<Bytes>;

// The format is the one stored in the file, so it keeps the compression, while the frames are
// already decompressed.
struct Video {
    AVISTREAMINFOW info{};
    BITMAPINFOHEADER format{};
    Frames frames;
};

// The pixels start after biClrUsed palette entries. Rows are read without padding, which works
// because the videos here are four pixels wide: 4 bytes a row with a palette and 12 at 24 bits,
// both multiples of four.
Bytes ColoursOf(const BITMAPINFO& bitmap) {
    const BITMAPINFOHEADER& header = bitmap.bmiHeader;
    const RGBQUAD* const palette = bitmap.bmiColors;
    const auto* const rows = reinterpret_cast<const std::uint8_t*>(palette + header.biClrUsed);
    const int count = header.biWidth * header.biHeight;
    if (header.biBitCount == 24) {
        return {rows, rows + 3 * count};
    }
    Bytes colours;
    for (const std::uint8_t index : std::span(rows, count)) {
        colours.insert(colours.end(), {palette[index].rgbBlue, palette[index].rgbGreen, palette[index].rgbRed});
    }
    return colours;
}

/// As the system's own reader and decompressors see it.
Video Play(const std::filesystem::path& file) {
    Video video;
    CInterfacePtr<IAVIStream> stream;
    Check(AVIStreamOpenFromFileW(stream.Receive(), file.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr));
    Check(AVIStreamInfoW(stream.Get(), &video.info, sizeof video.info));
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } stored{};
    LONG size = sizeof stored;
    Check(AVIStreamReadFormat(stream.Get(), 0, &stored, &size));
    video.format = stored.header;

    // Without a decompressor for the stream this is null and the frames stay empty, so the test
    // fails when it compares them.
    const auto player = CInterfacePtr<IGetFrame>::Adopt(AVIStreamGetFrameOpen(stream.Get(), nullptr));
    for (DWORD frame = 0; player && frame < video.info.dwLength; ++frame) {
        if (const auto* bitmap = static_cast<const BITMAPINFO*>(AVIStreamGetFrame(player.Get(), frame))) {
            video.frames.push_back(ColoursOf(*bitmap));
        }
    }
    return video;
}

Bytes Greys(std::initializer_list<int> greys) {
    Bytes colours;
    for (const int grey : greys) {
        colours.insert(colours.end(), 3, static_cast<std::uint8_t>(grey));
    }
    return colours;
}

/// While it lives, the system's AVI file handler in this process opens its files through an mmioOpen that takes a name
/// of at most 128 characters with its terminating null, as Windows' is documented to. Wine's takes any name that its
/// file calls take.
class DocumentedMmio {
public:
    // Open is a plain function that finds its object through current, so no two of these may live
    // at once.
    DocumentedMmio() { current = this; }
    ~DocumentedMmio() { current = nullptr; }
    DocumentedMmio(const DocumentedMmio&) = delete;
    DocumentedMmio& operator=(const DocumentedMmio&) = delete;

    static constexpr std::size_t Limit = 128;

    /// Every name that it was given.
    const std::vector<std::wstring>& Names() const { return names_; }

private:
    // Notes a name before judging it, so Names() holds refused ones too. With its null a name of
    // 127 characters just fits, and one of 128 is refused. A call without a name passes through
    // unnoted.
    static HMMIO WINAPI Open(wchar_t* name, MMIOINFO* information, DWORD flags) {
        if (name) {
            current->names_.emplace_back(name);
            if (current->names_.back().size() >= Limit) {
                if (information) {
                    information->wErrorRet = MMIOERR_INVALIDFILE;
                }
                return nullptr;
            }
        }
        return current->open_.Original<decltype(mmioOpenW)>()(name, information, flags);
    }

    static inline DocumentedMmio* current = nullptr;
    std::vector<std::wstring> names_;
    // Declared after names_, so that the list exists before this is constructed and until after it
    // is destroyed.
    ImportPatch open_{GetModuleHandleW(L"avifil32.dll"), "winmm.dll", "mmioOpenW", reinterpret_cast<void*>(&Open)};
};

class WriteAVI : public testing::Test {
protected:
    /// Frame n has the rows (n, n + 20, n + 40) and (n + 60, n + 80, n + 100).
    static Value TenFrames(const char* syntax = uid::ExplicitVRLittleEndian) {
        Bytes pixels;
        for (int i = 0; i < 60; ++i) {
            // The frame, from zero, is i / 6 and the pixel within it i % 6: i = 7 is the second
            // pixel of frame 2 and gets 1 + 1 + 20 = 22.
            pixels.push_back(static_cast<std::uint8_t>(1 + i / 6 + i % 6 * 20));
        }
        const SmartPtr<CMessage> message = WithPixels(Described({3, 2}, 10), pixels);
        message->AddString(tag::RecommendedDisplayFrameRate, "25");
        // This window maps 0 to 255 onto the same greys, so pixel values can be compared as they
        // are.
        message->AddString(tag::WindowCenter, "128");
        message->AddString(tag::WindowWidth, "256");
        return HostImage(message, syntax);
    }

    // The video has a fourth, black column beside the image's three, and its lower row comes
    // first: frame 1 is 61, 81, 101, 0 and then 1, 21, 41, 0.
    static Frames Expected(std::initializer_list<int> numbers) {
        Frames frames;
        for (const int n : numbers) {
            frames.push_back(Greys({n + 60, n + 80, n + 100, 0, n, n + 20, n + 40, 0}));
        }
        return frames;
    }

    // An error from WriteAVI leaves before Play is reached, so a test that expects one needs no
    // readable file.
    Video Written(const Value& image, long first, long last, long increment, const char* code = "") {
        image.Call("WriteAVI", file_.wstring(), first, last, increment, code, 100, false);
        return Play(file_);
    }

    TempFolder folder_;
    std::filesystem::path file_ = folder_ / "cine.avi";
};

TEST_F(WriteAVI, TheChosenFramesReadBack) {
    const Value image = TenFrames(uid::RLELossless);
    image.Put("Frame", 5);
    const Video video = Written(image, 1, 10, 3);
    EXPECT_EQ(video.frames, Expected({1, 4, 7, 10}));
    EXPECT_EQ(video.format.biBitCount, 8);
    EXPECT_EQ(video.info.dwScale * 25, video.info.dwRate);
    EXPECT_EQ(image.Get("Frame").Long(), 5);

    // The last frame is included if the steps land on it: by threes from 1 they reach 10 above,
    // but here they stop at 7, short of 9.
    EXPECT_EQ(Written(image, 1, 9, 3).frames, Expected({1, 4, 7}));
    EXPECT_EQ(Written(image, 3, 2, -1).frames, Expected({3, 2}));

    image.Put("FlipState", 1);
    // The flip comes before the row is widened, so the black column stays on the right.
    EXPECT_EQ(Written(image, 1, 1, 1).frames, Frames{Greys({101, 81, 61, 0, 41, 21, 1, 0})});
}

TEST_F(WriteAVI, ColoursSurvive) {
    const Bytes rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    const Frames bgr{{0, 0, 255, 0, 255, 0, 255, 0, 0, 3, 2, 1}};
    EXPECT_EQ(Written(HostImage(WithPixels(Described({4, 1, 3}, 1, "RGB"), rgb)), 1, 1, 1).frames, bgr);

    const SmartPtr<CMessage> indexed = WithPixels(Described({4, 1}, 1, "PALETTE COLOR"), {0, 1, 2, 3});
    using Words = std::vector<std::uint16_t>;
    indexed->AddBinary<std::uint16_t>(tag::RedPaletteColorLookupTableDescriptor, Words{4, 0, 16});
    // The high byte of an entry is what comes out: 0x100, 0x200 and 0x300 give 1, 2 and 3, as in
    // the RGB image.
    indexed->AddBinary<std::uint16_t>(tag::RedPaletteColorLookupTableData, Words{0xFFFF, 0, 0, 0x100});
    indexed->AddBinary<std::uint16_t>(tag::GreenPaletteColorLookupTableData, Words{0, 0xFFFF, 0, 0x200});
    indexed->AddBinary<std::uint16_t>(tag::BluePaletteColorLookupTableData, Words{0, 0, 0xFFFF, 0x300});
    const Video video = Written(HostImage(indexed), 1, 1, 1);
    EXPECT_EQ(video.frames, bgr);
    EXPECT_EQ(video.format.biBitCount, 8);
}

TEST_F(WriteAVI, UsesTheCompressorNamed) {
    const Video video = Written(TenFrames(), 1, 3, 1, "mrle");
    EXPECT_EQ(video.format.biCompression, DWORD{BI_RLE8});
    EXPECT_EQ(video.frames, Expected({1, 2, 3}));
    EXPECT_EQ(ErrorOf([&] { Written(TenFrames(), 1, 3, 1, "zzzz"); }), Error::AviCreation);
}

TEST_F(WriteAVI, ABadRangeLeavesTheFileAlone) {
    // Any write to the file before the range is checked would destroy this text.
    WriteText(file_, "kept");
    const Value image = TenFrames();
    EXPECT_EQ(ErrorOf([&] { Written(image, 1, 10, 0); }), Error::AviCreation);
    EXPECT_EQ(ErrorOf([&] { Written(image, 2, 1, 5); }), Error::AviCreation);
    EXPECT_EQ(ErrorOf([&] { Written(image, 1, INT32_MAX, 1); }), Error::FrameNotAvailable);
    EXPECT_EQ(ReadText(file_), "kept");

    file_ = folder_ / "missing" / "cine.avi";
    EXPECT_EQ(ErrorOf([&] { Written(image, 1, 1, 1); }), Error::AviCreation);
}

TEST_F(WriteAVI, MayBeFiledUnderAPathLongerThanVideoForWindowsTakes) {
    const std::size_t fileNameLength = std::string_view("\\cine.avi").size();
    for (const std::size_t length :
         {DocumentedMmio::Limit - 1, DocumentedMmio::Limit, std::size_t{200}, std::size_t{300}}) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        file_ = folder_.FolderOfLength(length - fileNameLength) / "cine.avi";
        ASSERT_EQ(file_.wstring().size(), length);
        {
            const DocumentedMmio mmio;
            TenFrames().Call("WriteAVI", file_.wstring(), 1, 3, 1, "", 100, false);
            // Each also holds for an empty list, so this makes sure that the replaced function was
            // called at all.
            ASSERT_THAT(mmio.Names(), testing::Not(testing::IsEmpty()));
            if (length < DocumentedMmio::Limit) {
                EXPECT_THAT(mmio.Names(), testing::Each(file_.wstring()));
            } else {
                EXPECT_THAT(mmio.Names(), testing::Each(testing::EndsWith(L"\\cine.avi")));
            }
        }
        // The system's reader takes such a name no more than its writer does.
        const std::filesystem::path copy = folder_ / ("copy" + std::to_string(length) + ".avi");
        std::filesystem::copy_file(file_, copy);
        EXPECT_EQ(Play(copy).frames, Expected({1, 2, 3}));
    }
}

TEST_F(WriteAVI, ThatNoShortNameCanBringWithinWhatVideoForWindowsTakesIsRefusedWithTheSystemsReason) {
    // Each of these folders has a short name of eight characters, and together they are still too long.
    std::filesystem::path deep = folder_.Path();
    // Thirty short names with their separators come to 30 * 9 = 270 characters, far over the
    // limit.
    for (int level = 0; level < 30; ++level) {
        deep /= "folder" + std::to_string(1000 + level);
    }
    std::filesystem::create_directories(deep);
    // A file's own name is kept, and a file yet to be made has no short name.
    for (const std::filesystem::path& file : {deep / "cine.avi", folder_ / (std::string(130, 'c') + ".avi")}) {
        SCOPED_TRACE(file.string());
        file_ = file;
        const DocumentedMmio mmio;
        const auto write = [&] { TenFrames().Call("WriteAVI", file_.wstring(), 1, 3, 1, "", 100, false); };
        EXPECT_EQ(ErrorOf(write), Error::AviCreation);
        try {
            // ErrorOf gives just the error's number, so a second attempt is made for its
            // description.
            write();
        } catch (const HostError& error) {
            EXPECT_THAT(error.description, testing::HasSubstr("0x800700CE"));
        }
        EXPECT_FALSE(std::filesystem::exists(file_));
    }
}

}  // namespace
}  // namespace halvane::test
