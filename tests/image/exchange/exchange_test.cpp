/*
 * Takes pictures in and out of an image by file, array, global memory and clipboard, and checks
 * that the routes agree. Samples are read through the host interface, exported for comparison and
 * imported into other images, whose attributes are then inspected. For JPEG the stream is kept,
 * and the colour label and the marks of lossy compression must fit it. The rest covers errors,
 * which must leave file and image as they were, and filter libraries that take over a format.
 */
#include <gmock/gmock.h>

#include "codec/bytes.h"
#include "platform/clipboard.h"
#include "platform/format.h"
#include "platform/global_memory.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/jpeg_picture.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;

Value Sample(const char* name) {
    return Create("DicomImages").Call("ReadFile", SampleFile(name).wstring());
}

std::string Exported(const Value& image, const char* type, const Variant& information = Variant::Missing()) {
    return std::string(AsText(image.Call("ArrayExport", type, information).Bytes()));
}

Value Attribute(const Value& image, long group, long element) {
    return image.Get("Attributes").Get("Item", group, element).Get("Value");
}

// The variant points at the caller's variable, which must outlive the call and have the size that
// the type implies.
Variant Reference(VARTYPE type, void* variable) {
    Variant reference;
    reference.vt = VT_BYREF | type;
    reference.byref = variable;
    return reference;
}

// An empty result means that nothing was thrown. Exceptions other than HostError pass through.
std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& error) {
        return error.description;
    }
    return {};
}

TEST(Exchange, ABitmapComesBackTheSameByEveryRoute) {
    const TempFolder folder;
    for (const char* name : {"CT_small.dcm", "SC_rgb_small_odd.dcm"}) {
        SCOPED_TRACE(name);
        const Value source = Sample(name);
        // The import is judged by a second BMP export, so the test asks for equal bitmaps, not
        // equal data sets.
        const auto expectSame = [&](const std::function<void(const Value&)>& import) {
            const Value image = Create("DicomImage");
            import(image);
            EXPECT_EQ(Exported(image, "BMP"), Exported(source, "BMP"));
        };

        // An empty type leaves the choice to the extension, here in mixed case and after a
        // character outside ASCII.
        const std::wstring file = folder / L"\u753B.Bmp";
        source.Call("FileExport", file, "");
        expectSame([&](const Value& image) { image.Call("FileImport", file, ""); });
        expectSame([&](const Value& image) { image.Call("ArrayImport", source.Call("ArrayExport", "dib"), "dib"); });

        long length = 0;
        const Value handle = source.Call("MemoryExport", "BMP", 0, Reference(VT_I4, &length));
        const GlobalMemory block(reinterpret_cast<HGLOBAL>(handle.As<std::int64_t>()));
        EXPECT_EQ(length, Exported(source, "BMP").size());
        expectSame([&](const Value& image) { image.Call("MemoryImport", handle, "BMP"); });

        source.Call("Copy");
        expectSame([](const Value& image) { image.Call("Paste"); });
        // The second paste shows that the first leaves the bitmap on the clipboard.
        expectSame([](const Value& image) { image.Call("Paste"); });
    }
}

TEST(Exchange, APictureMayBeFiledUnderAPathLongerThanMaxPath) {
    const TempFolder folder;
    const Value source = Sample("SC_rgb_small_odd.dcm");
    // The folder alone is to be 300 characters long, over the 260 of MAX_PATH. JPEG alters pixels,
    // so the sizes are what both formats can be held to.
    for (const char* name : {"picture.bmp", "picture.jpg"}) {
        SCOPED_TRACE(name);
        const std::wstring file = (folder.FolderOfLength(300) / name).wstring();
        source.Call("FileExport", file, "");
        const Value image = Create("DicomImage");
        image.Call("FileImport", file, "");
        EXPECT_EQ(image.Get("SizeX").Long(), source.Get("SizeX").Long());
        EXPECT_EQ(image.Get("SizeY").Long(), source.Get("SizeY").Long());
    }
}

TEST(Exchange, TheLengthOfABlockReachesAScriptsVariableButNoneOfAnotherType) {
    const Value image = Sample("MR_small.dcm");
    // Starts as a string, so the call has to replace the type as well as the value.
    Variant variable = "unset";
    const Value handle = image.Call("MemoryExport", "JPG", Variant::Missing(), Reference(VT_VARIANT, &variable));
    const GlobalMemory block(reinterpret_cast<HGLOBAL>(handle.As<std::int64_t>()));
    EXPECT_EQ(variable.As<long>(), Exported(image, "JPG").size());

    // A reference to a 16-bit integer is refused rather than given a length cut short.
    short tooSmall = 0;
    EXPECT_THROW(image.Call("MemoryExport", "JPG", 50, Reference(VT_I2, &tooSmall)), HostError);
}

TEST(Exchange, AJpegHasTheQualityAskedForAndIsImportedAsItIs) {
    const TempFolder folder;
    const Value source = Sample("SC_rgb_rle.dcm");
    source.Call("FileExport", (folder / "a.jpeg").wstring(), "");
    const std::string picture = ReadText(folder / "a.jpeg");
    // Export without a quality equals export at 95, byte for byte.
    EXPECT_EQ(picture, Exported(source, "JPG", 95));
    EXPECT_LT(Exported(source, "JPG", 50).size(), picture.size());
    EXPECT_EQ(AsText(source.Get("JPEG", 50).Bytes()), Exported(source, "JPG", 50));
    EXPECT_THAT(picture, HasSubstr("JFIF"));

    const Value image = Sample("SC_rgb_rle_2frame.dcm");
    // The picture has one frame, so the current frame must go back from 2 to 1.
    image.Put("Frame", 2);
    image.Call("FileImport", (folder / "a.jpeg").wstring(), "");
    EXPECT_EQ(image.Get("Frame").Long(), 1);
    EXPECT_EQ(Attribute(image, 0x0028, 0x0004).Text(), "YBR_FULL_422");
    EXPECT_EQ(Attribute(image, 0x0008, 0x0064).Text(), "DI");
    const std::string written(AsText(image.Call("WriteArray", true, image.Get("ReceivedSyntax")).Bytes()));
    // The stream is kept byte for byte but for the JFIF segment: 2 bytes of start marker, then 2
    // of segment marker and 16 of segment, so the rest begins at 20.
    constexpr std::size_t JfifSegmentEnd = 20;
    EXPECT_THAT(written, HasSubstr(picture.substr(0, 2) + picture.substr(JfifSegmentEnd)));

    // With the value 2 the same picture is labelled YBR_FULL, not YBR_FULL_422.
    const ScopedSetting asYbr("ImportAsYBR", 2, 0);
    image.Call("FileImport", (folder / "a.jpeg").wstring(), "jpg");
    EXPECT_EQ(Attribute(image, 0x0028, 0x0004).Text(), "YBR_FULL");
}

// The label follows the sampling in the stream: without subsampling it is YBR_FULL, and the three
// subsampled layouts share YBR_FULL_422, even 4:2:0 and 4:4:0, which halve the colour rows. With
// ImportAsYBR at 2 these become YBR_FULL, while RGB and grey pictures keep their label.
TEST(Exchange, AnImportedJpegIsLabelledAsItsColoursAreCoded) {
    const TempFolder folder;
    const FrameLayout colour{.columns = 24, .rows = 16, .samples = 3};
    const FrameLayout grey{.columns = 24, .rows = 16};
    std::vector<std::uint8_t> pixels(colour.FrameSize());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * (i % 3 + 1));
    }
    const struct {
        const char* name;
        FrameLayout layout;
        JpegPictureOptions options;
        const char* label;
        const char* labelAsYBR;
    } cases[] = {
        {"4:4:4", colour, {.across = 1, .down = 1}, "YBR_FULL", "YBR_FULL"},
        {"4:2:2", colour, {.across = 2, .down = 1}, "YBR_FULL_422", "YBR_FULL"},
        {"4:2:0", colour, {.across = 2, .down = 2}, "YBR_FULL_422", "YBR_FULL"},
        {"4:4:0", colour, {.across = 1, .down = 2}, "YBR_FULL_422", "YBR_FULL"},
        {"RGB", colour, {.across = 1, .down = 1, .rgb = true}, "RGB", "RGB"},
        {"grey", grey, {.across = 1, .down = 1}, "MONOCHROME2", "MONOCHROME2"},
    };
    for (const auto& [name, layout, options, label, labelAsYBR] : cases) {
        const std::wstring file = folder / "a.jpg";
        WriteBytes(file, JpegPicture(layout, pixels, options));
        const Value image = Create("DicomImage");
        image.Call("FileImport", file, "");
        EXPECT_EQ(Attribute(image, 0x0028, 0x0004).Text(), label) << name;

        const ScopedSetting asYbr("ImportAsYBR", 2, 0);
        image.Call("FileImport", file, "");
        EXPECT_EQ(Attribute(image, 0x0028, 0x0004).Text(), labelAsYBR) << name;
    }
}

// The factor cycles through 1, 2 and 3, so the samples of a colour pixel differ: bytes 3, 4 and 5
// become 3, 8 and 15.
std::vector<std::uint8_t> Gradient(const FrameLayout& layout) {
    std::vector<std::uint8_t> pixels(layout.FrameSize());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * (i % 3 + 1));
    }
    return pixels;
}

/// All values of an attribute, as a file holds them, or "-" when it is absent.
std::string ValuesOf(const Value& image, long group, long element) {
    const Value attribute = image.Get("Attributes").Get("Item", group, element);
    if (!attribute.Get("Exists").Bool()) {
        return "-";
    }
    const Value value = attribute.Get("Value");
    // A present but empty attribute gives an empty string, which keeps it apart from an absent
    // one.
    if (value.vt == VT_NULL) {
        return "";
    }
    if ((value.vt & VT_ARRAY) == 0) {
        return value.Text();
    }
    std::string values;
    for (const std::string& each : value.Array<std::string>()) {
        values += (values.empty() ? "" : "\\") + each;
    }
    return values;
}

/// Lossy Image Compression, its ratios and its methods.
std::string LossyMarks(const Value& image) {
    return ValuesOf(image, 0x0028, 0x2110) + " " + ValuesOf(image, 0x0028, 0x2112) + " " +
           ValuesOf(image, 0x0028, 0x2114);
}

TEST(Exchange, AnImportedJpegIsMarkedWithItsCompressionAndABitmapIsNot) {
    const TempFolder folder;
    const FrameLayout layout{.columns = 24, .rows = 16, .samples = 3};
    const std::vector<std::uint8_t> picture = JpegPicture(layout, Gradient(layout));
    const std::wstring file = folder / "a.jpg";
    WriteBytes(file, picture);
    // Measured as the module keeps the stream: without the JFIF segment, whose length follows its marker.
    const std::size_t kept = picture.size() - 2 - (picture[4] << 8 | picture[5]);
    const std::string marks = "01 " + Format("%.2f", static_cast<double>(layout.FrameSize()) / kept) + " ISO_10918_1";

    const GlobalMemory block = CopyToGlobalMemory(picture);
    const std::pair<const char*, std::function<void(const Value&)>> routes[] = {
        {"file", [&](const Value& image) { image.Call("FileImport", file, ""); }},
        {"memory",
         [&](const Value& image) { image.Call("MemoryImport", reinterpret_cast<INT_PTR>(block.get()), "JPG"); }},
        {"array", [&](const Value& image) { image.Call("ArrayImport", MakeArray<std::uint8_t>(picture), "JPEG"); }},
    };
    // Each route is tried on a new image and on one that already has marks, which must be replaced
    // and not added to.
    for (const auto& [route, import] : routes) {
        SCOPED_TRACE(route);
        const Value image = Create("DicomImage");
        import(image);
        EXPECT_EQ(LossyMarks(image), marks);
        // What the picture's pixels went through is all that is known of them.
        const Value lossy = Sample("JPGExtended.dcm");
        import(lossy);
        EXPECT_EQ(LossyMarks(lossy), marks);
    }

    const std::wstring bitmap = folder / "a.bmp";
    Sample("SC_rgb_small_odd.dcm").Call("FileExport", bitmap, "");
    const Value image = Create("DicomImage");
    image.Call("FileImport", bitmap, "");
    EXPECT_EQ(LossyMarks(image), "- - -");
    // Nor does a bitmap say that it was not made from the lossy pixels that it replaces.
    const Value lossy = Sample("JPGExtended.dcm");
    lossy.Call("FileImport", bitmap, "");
    EXPECT_EQ(LossyMarks(lossy), "01 76 -");
}

TEST(Exchange, ImportedPicturesHaveAnOrientationAndGreyOnesAloneAWindow) {
    const TempFolder folder;
    const FrameLayout colour{.columns = 24, .rows = 16, .samples = 3};
    const FrameLayout grey{.columns = 24, .rows = 16};
    WriteBytes(folder / "colour.jpg", JpegPicture(colour, Gradient(colour)));
    WriteBytes(folder / "grey.jpg", JpegPicture(grey, Gradient(grey)));
    Sample("SC_rgb_small_odd.dcm").Call("FileExport", (folder / "colour.bmp").wstring(), "");
    Sample("MR_small.dcm").Call("FileExport", (folder / "grey.bmp").wstring(), "");

    // Grey pictures get centre 128 and width 256, the whole 8-bit range. A colour picture gets no
    // window, and the one that MR_small.dcm had is removed.
    const struct {
        const char* picture;
        const char* into;
        const char* window;
    } cases[] = {
        {"grey.jpg", "", "128/256"},
        {"colour.jpg", "", "-/-"},
        {"grey.bmp", "", "128/256"},
        {"colour.bmp", "", "-/-"},
        {"colour.jpg", "MR_small.dcm", "-/-"},
        {"colour.bmp", "MR_small.dcm", "-/-"},
        {"grey.bmp", "MR_small.dcm", "128/256"},
        {"grey.bmp", "JPGExtended.dcm", "128/256"},
    };
    for (const auto& [picture, into, window] : cases) {
        SCOPED_TRACE(std::string(picture) + " into " + into);
        const Value image = *into ? Sample(into) : Create("DicomImage");
        const std::string orientation = ValuesOf(image, 0x0020, 0x0020);
        image.Call("FileImport", (folder / picture).wstring(), "");
        EXPECT_EQ(ValuesOf(image, 0x0028, 0x1050) + "/" + ValuesOf(image, 0x0028, 0x1051), window);
        // An absent orientation becomes present and empty, while one that the image had is kept.
        EXPECT_EQ(ValuesOf(image, 0x0020, 0x0020), orientation == "-" ? "" : orientation);
    }

    // A pasted picture is given no window of its own.
    for (const auto& [sample, window] : {std::pair{"SC_rgb_small_odd.dcm", "-/-"}, {"MR_small.dcm", "600/1600"}}) {
        SCOPED_TRACE(sample);
        Sample(sample).Call("Copy");
        const Value image = Sample("MR_small.dcm");
        image.Call("Paste");
        // Pasted grey leaves the image its 600/1600 where a file import would set 128/256, and
        // pasted colour removes it.
        EXPECT_EQ(ValuesOf(image, 0x0028, 0x1050) + "/" + ValuesOf(image, 0x0028, 0x1051), window);
        EXPECT_EQ(ValuesOf(image, 0x0020, 0x0020), "");
    }
}

TEST(Exchange, FailuresHaveTheirNumbersAndLoseNothing) {
    const TempFolder folder;
    const std::wstring file = folder / "kept.png";
    // The file exists with known text, so that a refused export can be shown not to have emptied
    // it.
    WriteText(file, "kept");
    WriteClipboard(CF_TEXT, TextBytes({"text\0", 5}));
    const Value image = Sample("MR_small.dcm");
    const std::string before = Exported(image, "BMP");

    EXPECT_EQ(ErrorOf([&] { image.Call("FileExport", file, ""); }), Error::UnknownImportExportFormat);
    // Uses a file as if it were a folder, so the path cannot be opened.
    EXPECT_EQ(ErrorOf([&] { image.Call("FileExport", file + L"\\a.bmp", ""); }), Error::FileOpen);
    EXPECT_EQ(ErrorOf([&] { image.Call("FileImport", file, ""); }), Error::UnknownImportExportFormat);
    EXPECT_EQ(ErrorOf([&] { image.Call("FileImport", file, "AVI"); }), Error::UnknownImportExportFormat);
    // The type given goes before the extension png, so this fails in the JPEG decoder and not as
    // an unknown format.
    EXPECT_EQ(ErrorOf([&] { image.Call("FileImport", file, "JPEG"); }), Error::Jpeg8Error);
    EXPECT_EQ(ErrorOf([&] { image.Call("FileImport", file + L".bmp", ""); }), Error::OpenForReading);
    // This number did not come from a global allocation; it is reported as data that is too short.
    EXPECT_EQ(ErrorOf([&] { image.Call("MemoryImport", 0x1230, "BMP"); }), Error::ShortPixelData);
    EXPECT_EQ(ErrorOf([&] { image.Call("ArrayImport", "text", "BMP"); }), Error::ImportNeedsByteArray);
    EXPECT_EQ(ErrorOf([&] { image.Call("Paste"); }), Error::NoBitmapOnClipboard);
    EXPECT_THROW(Exported(Create("DicomImage"), "BMP"), HostError);
    EXPECT_EQ(ReadText(file), "kept");
    EXPECT_EQ(Exported(image, "BMP"), before);
}

// key joins an operation and a type, such as FileExport\BMP, and entry names the function in the
// DLL that serves it.
struct ScopedFilter : ScopedPlugin {
    ScopedFilter(const std::string& key, const wchar_t* entry) : ScopedPlugin(key, L"picture_filter.dll", entry) {}
};

TEST(Exchange, FilterLibrariesComeBeforeTheBuiltInFormats) {
    const ScopedFilter filters[] = {{"FileExport\\BMP", L"TellFile"},
                                    {"FileImport\\TIFF", L"TellFile"},
                                    {"MemoryExport\\PNG", L"ExportName"},
                                    {"MemoryImport\\PNG", L"TellBlock"}};
    const Value image = Create("DicomImage");
    EXPECT_EQ(FailureOf([&] { image.Call("FileExport", "a.bmp", "", 7); }), "Import/Export filter error - a.bmp BMP 7");
    EXPECT_THAT(FailureOf([&] { image.Call("FileImport", "a.tiff", "/mono", 8); }), HasSubstr("a.tiff TIFF 8"));
    // The type is given in lower case and the name has no extension, so the filter must be found
    // by type without regard to case.
    EXPECT_NO_THROW(image.Call("FileImport", "a", "tiff"));

    const TempFolder folder;
    const std::wstring file = folder / "a.png";
    // There is no FileExport filter for PNG, so the file goes through the MemoryExport one and
    // comes back through MemoryImport.
    image.Call("FileExport", file, "", 4);
    EXPECT_THAT(FailureOf([&] { image.Call("FileImport", file, "", 9); }), HasSubstr("PNG PNG 9"));
    // The number reaches the filter, which gives that many bytes of the type's name, here PN; 1000
    // makes it fail.
    EXPECT_EQ(Exported(image, "png", 2), "PN");
    EXPECT_EQ(ErrorOf([&] { Exported(image, "png", 1000); }), Error::ImportExportFilter);
    // GetModuleHandleW does not load a library, so null shows that the DLL was let go after the
    // calls.
    EXPECT_EQ(GetModuleHandleW(L"picture_filter.dll"), nullptr);
}

}  // namespace
}  // namespace halvane::test
