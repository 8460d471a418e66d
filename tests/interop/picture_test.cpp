/*
 * Compares the module's pictures, and the files it makes from pictures, with what DCMTK, GDCM,
 * pydicom and the validator dciodvfy make of them. For rendering, both sides export a BMP, the
 * system loads the two into the same 32-bit form, and the greatest difference between bytes is
 * held to a tolerance. For import and capture, the module writes DICOM files that the other tools
 * decode, dump or validate. The tests work in the fixture's folder, where the exported BMPs are
 * overwritten on every call, so the pixels are returned as bytes.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

#include "frame/uids.h"
#include "platform/handle.h"
#include "support/host.h"
#include "support/jpeg_picture.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// A failed ASSERT leaves only this helper: the test is marked as failed, but its next step still
// runs.
void MustRun(const PeerCommand& command) {
    const PeerResult result = RunPeer(command);
    ASSERT_EQ(result.status, 0) << result.output;
}

/// A BMP file as the system reads it, with four bytes for each pixel.
Bytes LoadPicture(const fs::path& file) {
    // LR_CREATEDIBSECTION keeps the colours of the file, where a plain load would convert them to
    // the format of the display.
    const Owner<HBITMAP, &DeleteObject> bitmap(static_cast<HBITMAP>(
        LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
    BITMAP shape{};
    // Covers a failed load as well, since GetObjectW returns zero for a null handle.
    if (!GetObjectW(bitmap.get(), sizeof shape, &shape)) {
        throw std::runtime_error(file.string() + " is no bitmap");
    }
    // Asking for 32 bits puts 8-bit and 24-bit files into one form, and rows of four-byte pixels
    // need no padding, so the buffer is exactly width times height times four.
    BITMAPINFO wanted{.bmiHeader = {sizeof(BITMAPINFOHEADER), shape.bmWidth, shape.bmHeight, 1, 32}};
    Bytes pixels(shape.bmWidth * shape.bmHeight * 4);
    const Owner<HDC, &DeleteDC> context(CreateCompatibleDC(nullptr));
    GetDIBits(context.get(), bitmap.get(), 0, shape.bmHeight, pixels.data(), &wanted, DIB_RGB_COLORS);
    return pixels;
}

int GreatestDifference(const Bytes& a, const Bytes& b) {
    // Pictures of different size get the largest int, which exceeds any tolerance, while the loop
    // stays within the shorter one. The bytes are subtracted as ints, so 3 and 5 differ by 2 and
    // do not wrap.
    int greatest = a.size() == b.size() ? 0 : INT_MAX;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        greatest = std::max(greatest, std::abs(a[i] - b[i]));
    }
    return greatest;
}

// GoogleTest builds a new fixture for each test, so the folder starts empty and one test cannot
// see the files of another.
class PictureInterop : public testing::Test {
protected:
    static Value Read(const fs::path& file) { return Create("DicomImages").Call("ReadFile", file.wstring()); }

    // The picture is loaded before returning, so a second call may overwrite ours.bmp without
    // changing the first result.
    Bytes Ours(const Value& image) const {
        image.Call("FileExport", (folder_ / "ours.bmp").wstring(), "");
        return LoadPicture(folder_ / "ours.bmp");
    }

    // Options are appended after the file names, for instance "+Ww 40 400" to set a window.
    Bytes Theirs(const fs::path& file, const PeerCommand& options = {}) const {
        PeerCommand command{"dcmj2pnm", "--write-bmp", file, folder_ / "theirs.bmp"};
        command.insert(command.end(), options.begin(), options.end());
        MustRun(command);
        return LoadPicture(folder_ / "theirs.bmp");
    }

    TempFolder folder_;
};

TEST_F(PictureInterop, GreyImagesAgreeWithDcmtkAtTheSameWindow) {
    const fs::path inverted = folder_ / "inverted.dcm";
    fs::copy_file(SampleFile("MR_small.dcm"), inverted);
    // Turns a copy of the MR into an image whose lowest values are white, so that the inversion is
    // compared too.
    MustRun({"dcmodify", "-m", "PhotometricInterpretation=MONOCHROME1", inverted});

    const std::tuple<fs::path, int, int> cases[] = {
        {SampleFile("CT_small.dcm"), 40, 400},
        {SampleFile("CT_small.dcm"), -600, 1500},
        {SampleFile("CT_small.dcm"), 35, 80},
        {SampleFile("MR_small.dcm"), 600, 1600},
        {SampleFile("MR_small_bigendian.dcm"), 300, 301},
        {SampleFile("MR_small_RLE.dcm"), 1000, 2000},
        {SampleFile("JPGExtended.dcm"), 130, 260},
        {inverted, 600, 1600},
    };
    for (const auto& [file, level, width] : cases) {
        const Value image = Read(file);
        image.Put("Level", level);
        image.Put("Width", width);
        // DCMTK takes the centre first and then the width. By the standard's formula, level 40 and
        // width 400 spread the values from -160 to 239 over the greys. One step of difference is
        // left for rounding.
        EXPECT_LE(GreatestDifference(Ours(image), Theirs(file, {"+Ww", std::to_string(level), std::to_string(width)})),
                  1)
            << file << " at " << level << '/' << width;
    }
}

// None of the samples is a palette image, so this puts one of the standard's palettes on the MR.
constexpr char MakePaletteImage[] = R"(
import sys, numpy, pydicom, pydicom.data
image = pydicom.dcmread(sys.argv[1])
palette = pydicom.dcmread(pydicom.data.get_palette_files('pet.dcm')[0])
image.PixelData = (image.pixel_array // 9).astype('u1').tobytes()
image.BitsAllocated, image.BitsStored, image.HighBit, image.PixelRepresentation = 8, 8, 7, 0
image.PhotometricInterpretation = 'PALETTE COLOR'
del image.WindowCenter, image.WindowWidth
for channel in range(3):
    entries = numpy.frombuffer(palette[0x00281201 + channel].value, 'u1').astype('<u2') * 257
    image.add_new(0x00281101 + channel, 'US', [256, 0, 16])
    image.add_new(0x00281201 + channel, 'OW', entries.astype('<u2').tobytes())
image.save_as(sys.argv[2])
)";

TEST_F(PictureInterop, ColourImagesAgreeWithDcmtk) {
    const fs::path palette = folder_ / "palette.dcm";
    // The script divides the MR's values by nine to make 8-bit indices, and multiplies the 8-bit
    // palette entries by 257 to fill 16 bits, so 255 becomes 65535.
    MustRun({"python3", "-c", MakePaletteImage, SampleFile("MR_small.dcm"), palette});
    const fs::path ybr = folder_ / "ybr.dcm";
    // --conv-never decompresses without converting to RGB, which leaves a file whose YBR pixels
    // both sides must convert for themselves.
    MustRun({"dcmdjpeg", "--conv-never", SampleFile("SC_rgb_jpeg_dcmtk.dcm"), ybr});
    const fs::path planar = SampleFile("ExplVR_BigEnd.dcm");

    for (const fs::path& file : {planar, SampleFile("SC_rgb_small_odd.dcm"), SampleFile("SC_rgb_rle.dcm")}) {
        // These images need no arithmetic on their colours, so even a difference of one would be
        // an error.
        EXPECT_EQ(GreatestDifference(Ours(Read(file)), Theirs(file)), 0) << file;
    }
    EXPECT_LE(GreatestDifference(Ours(Read(palette)), Theirs(palette)), 1);
    // Both truncate the terms of the conversion, in different ways: DCMTK's green is up to 1.4 below the exact value.
    for (const fs::path& file : {ybr, SampleFile("SC_ybr_full_422_uncompressed.dcm")}) {
        EXPECT_LE(GreatestDifference(Ours(Read(file)), Theirs(file)), 2) << file;
    }
}

TEST_F(PictureInterop, ImportedPicturesShowTheirTrueColoursInDcmtk) {
    const fs::path sample = SampleFile("SC_rgb_rle.dcm");
    // The reference is DCMTK's view of the original sample, with which both the module's display
    // and the files it writes are compared.
    const Bytes expected = Theirs(sample);
    const fs::path written = folder_ / "written.dcm";

    // The sample's bands of colour are blurred where a JPEG halves their resolution.
    const std::tuple<const char*, PeerCommand, int> pictures[] = {
        {"a.bmp", {"--write-24-bit-bmp"}, 0},
        {"a.jpg", {"--write-jpeg", "--sample-444", "--compr-quality", "100"}, 6},
    };
    // Taken by value, because the command is completed below and the table is constant.
    for (auto [name, command, tolerance] : pictures) {
        // The program and its two files go in front of the options, giving "dcmj2pnm sample a.bmp
        // --write-24-bit-bmp" for the first case.
        command.insert(command.begin(), {"dcmj2pnm", sample, folder_ / name});
        MustRun(command);
        const Value image = Create("DicomImage");
        image.Call("FileImport", (folder_ / name).wstring(), "");
        EXPECT_LE(GreatestDifference(Ours(image), expected), tolerance) << name;
        // Written once in the syntax in which the picture was imported and once in Explicit VR
        // Little Endian, for which a JPEG has to be decoded first.
        for (const std::string& syntax : {image.Get("ReceivedSyntax").Text(), std::string("1.2.840.10008.1.2.1")}) {
            image.Call("WriteFile", written.wstring(), true, syntax);
            EXPECT_LE(GreatestDifference(Theirs(written), expected), tolerance) << name << " as " << syntax;
        }
    }
}

TEST_F(PictureInterop, AnExportedJpegShowsItsTrueColoursInDcmtk) {
    const Value image = Read(SampleFile("SC_rgb_rle.dcm"));
    image.Call("FileExport", (folder_ / "a.jpg").wstring(), "");
    // img2dcm wraps the JPEG stream without decoding it, so the colours compared below are DCMTK's
    // decoding of the module's own stream.
    MustRun({"img2dcm", folder_ / "a.jpg", folder_ / "a.dcm"});

    // Chroma is subsampled, so only the middles of the sample's ten bands are compared.
    const auto middles = [](const Bytes& pixels) {
        constexpr int Side = 100;
        Bytes kept;
        for (int row = 5; row < Side; row += 10) {
            // Takes the pixel in column 50 of rows 5, 15 and so on to 95. For row 5 the offset is
            // (5 * 100 + 50) * 4 = 2200. Three bytes are copied because the fourth carries no
            // colour.
            std::copy_n(&pixels.at((row * Side + Side / 2) * 4), 3, std::back_inserter(kept));
        }
        return kept;
    };
    EXPECT_LE(GreatestDifference(middles(Theirs(folder_ / "a.dcm")), middles(Ours(image))), 8);
}

TEST_F(PictureInterop, AnImportedJpegIsLabelledForItsSamplingAndDcmtkDecodesItsPixels) {
    // Neither side is a multiple of 8 or even of 2, so the blocks and the subsampled chroma at the
    // edges are incomplete. The frame has 37 * 21 * 3 = 2331 bytes, an odd number, which DICOM
    // pads.
    const FrameLayout layout{.columns = 37, .rows = 21, .samples = 3};
    Bytes pixels(layout.FrameSize());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Gives the three channels different slopes, wrapping at 256: the bytes 300, 301 and 302
        // of one pixel become 44, 90 and 138.
        pixels[i] = static_cast<std::uint8_t>(i * (i % 3 + 1));
    }
    const std::tuple<const char*, JpegPictureOptions, const char*> cases[] = {
        {"4:4:4", {.across = 1, .down = 1}, "YBR_FULL"},
        {"4:2:2", {.across = 2, .down = 1}, "YBR_FULL_422"},
        {"4:2:0", {.across = 2, .down = 2}, "YBR_FULL_422"},
    };
    for (const auto& [name, options, label] : cases) {
        SCOPED_TRACE(name);
        const Bytes picture = JpegPicture(layout, pixels, options);
        WriteBytes(folder_ / "a.jpg", picture);
        const Value image = Create("DicomImage");
        image.Call("FileImport", (folder_ / "a.jpg").wstring(), "");
        const fs::path written = folder_ / "written.dcm";
        // Writing in the syntax of the import lets the file hold JPEG data, whose label has to
        // suit its sampling.
        image.Call("WriteFile", written.wstring(), true, image.Get("ReceivedSyntax"));

        const PeerResult dump = RunPeer({"dcmdump", "+P", "PhotometricInterpretation", written});
        EXPECT_THAT(dump.output, testing::HasSubstr(std::string("[") + label + "]"));
        // Of colour in JPEG Baseline the validator knows only RGB and YBR_FULL_422, whatever the stream's sampling,
        // and says the same of every such file labelled YBR_FULL.
        const PeerResult validation = RunPeer({"dciodvfy", written});
        // Shows that the validator recognised the kind of image and judged it; without this, a
        // report with no errors might mean that nothing was examined.
        EXPECT_THAT(validation.output, testing::HasSubstr("SCImage"));
        std::istringstream report(validation.output);
        for (std::string line; std::getline(report, line);) {
            if (line.starts_with("Error") && line.find("Photometric") != line.npos) {
                EXPECT_EQ(line,
                          "Error - Unrecognized enumerated value <YBR_FULL> for value 1 of attribute "
                          "<Photometric Interpretation>");
            }
        }

        const fs::path decoded = folder_ / "decoded.dcm";
        MustRun({"dcmdjpeg", written, decoded});
        // dcmdjpeg decodes, and gdcmraw then extracts the bare pixel bytes, so no rendering comes
        // into the comparison.
        MustRun({"gdcmraw", decoded, folder_ / "decoded.raw"});
        Bytes theirs = ReadBytes(folder_ / "decoded.raw");
        // Cuts the 2332 bytes to 2331. The minimum keeps a short result short, where a plain
        // resize would fill it up with zeros.
        theirs.resize(std::min<std::size_t>(theirs.size(), layout.FrameSize()));  // without the pad byte
        // The picture is lossy, so the expected bytes are its own decoding and not the pixels from
        // which it was made.
        EXPECT_EQ(theirs, JpegPixels(picture));
    }
}

TEST_F(PictureInterop, DciodvfyFindsTheEquipmentOfACaptureWhole) {
    for (const char* sample : {"CT_small.dcm", "SC_rgb_rle.dcm"}) {
        SCOPED_TRACE(sample);
        const fs::path written = folder_ / "capture.dcm";
        Read(SampleFile(sample)).Call("Capture", true).Call("WriteFile", written.wstring(), true);
        const PeerResult validation = RunPeer({"dciodvfy", written});
        EXPECT_THAT(validation.output, testing::HasSubstr("SCImage"));
        std::istringstream report(validation.output);
        for (std::string line; std::getline(report, line);) {
            // Other errors are let through; this test judges just the equipment module of the
            // capture.
            EXPECT_FALSE(line.starts_with("Error") && line.find("SCEquipment") != line.npos) << line;
        }
        const PeerResult dump = RunPeer({"dcmdump", "+P", "ConversionType", written});
        // WSD is the standard's term for a conversion made at a workstation.
        EXPECT_THAT(dump.output, testing::HasSubstr("[WSD]"));
    }
}

/// For each file named: its Lossy Image Compression, how many ratios it has, and its methods.
constexpr char LossyMarks[] = R"(
import sys, pydicom
for name in sys.argv[1:]:
    data_set = pydicom.dcmread(name)
    ratios = data_set.get('LossyImageCompressionRatio')
    methods = data_set.get('LossyImageCompressionMethod')
    count = 0 if ratios is None else len(ratios) if isinstance(ratios, pydicom.multival.MultiValue) else 1
    methods = '-' if methods is None else '/'.join(methods) if isinstance(methods, pydicom.multival.MultiValue) else methods
    print(data_set.get('LossyImageCompression', '-'), count, methods)
)";

TEST_F(PictureInterop, CapturesAndImportsAreWholeForDciodvfyAndTellPydicomWhatTheyLost) {
    const FrameLayout grey{.columns = 37, .rows = 21};
    const FrameLayout colour{.columns = 37, .rows = 21, .samples = 3};
    for (const auto& [name, layout] : {std::pair{"grey.jpg", grey}, {"colour.jpg", colour}}) {
        // The same wrapping pattern serves both layouts, with one byte for a grey pixel and three
        // for a coloured one.
        Bytes pixels(layout.FrameSize());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>(i * (i % 3 + 1));
        }
        WriteBytes(folder_ / name, JpegPicture(layout, pixels));
    }
    // The bitmaps to import are made by the module's own export, unlike the JPEGs above.
    Read(SampleFile("MR_small.dcm")).Call("FileExport", (folder_ / "grey.bmp").wstring(), "");
    Read(SampleFile("SC_rgb_small_odd.dcm")).Call("FileExport", (folder_ / "colour.bmp").wstring(), "");
    const auto capture = [](const char* sample) { return Read(SampleFile(sample)).Call("Capture", true); };
    const auto import = [&](const char* picture, const char* into) {
        // An empty name starts from a new image. Otherwise the picture is imported into a sample
        // that already has attributes, among them the class that the validator needs.
        const Value image = *into ? Read(SampleFile(into)) : Create("DicomImage");
        image.Call("FileImport", (folder_ / picture).wstring(), "");
        return image;
    };
    const auto untyped = [](const char* sample) {
        const Value image = Read(SampleFile(sample));
        // Removes Image Type, so that a lossy copy has to be written without an existing value to
        // start from.
        image.Get("Attributes").Call("Remove", 0x0008, 0x0008);
        return image;
    };
    // This secondary capture, as some writers make them, has no Patient Orientation.
    constexpr char Unoriented[] = "SC_rgb_jpeg_dcmd.dcm";
    constexpr char Explicit[] = "1.2.840.10008.1.2.1";
    const struct {
        const char* name;
        Value image;
        const char* syntax;
        const char* marks;
        // A case that leaves this out is validated.
        bool validated = true;
    } cases[] = {
        {"grey capture", capture("CT_small.dcm"), Explicit, "- 0 -"},
        {"colour capture", capture("SC_rgb_rle.dcm"), Explicit, "- 0 -"},
        {"capture of lossy JPEG", capture("JPGExtended.dcm"), Explicit, "01 1 ISO_10918_1"},
        {"lossy capture of lossy JPEG", capture("JPGExtended.dcm"), uid::JPEGExtended, "01 2 ISO_10918_1/ISO_10918_1"},
        {"grey JPEG", import("grey.jpg", ""), uid::JPEGBaseline, "01 1 ISO_10918_1"},
        {"colour JPEG", import("colour.jpg", ""), uid::JPEGBaseline, "01 1 ISO_10918_1"},
        {"grey bitmap", import("grey.bmp", Unoriented), Explicit, "- 0 -"},
        {"colour bitmap", import("colour.bmp", Unoriented), Explicit, "- 0 -"},
        {"lossy copy without Image Type", untyped("SC_rgb_small_odd.dcm"), uid::JPEGBaseline, "01 1 ISO_10918_1"},
        // Without a class, the validator finds no module to judge.
        {"lossy bitmap", import("colour.bmp", ""), uid::JPEGBaseline, "01 1 ISO_10918_1", false},
    };
    std::vector<fs::path> files;
    for (const auto& [name, image, syntax, marks, validated] : cases) {
        SCOPED_TRACE(name);
        // Named by position, from 0.dcm on, which keeps the files in the order of the cases for
        // the comparison of marks below.
        files.push_back(folder_ / (std::to_string(files.size()) + ".dcm"));
        image.Call("WriteFile", files.back().wstring(), true, syntax);
        // Skips just the validator; the file is already in the list, so its marks are still
        // checked.
        if (!validated) {
            continue;
        }
        const PeerResult validation = RunPeer({"dciodvfy", files.back()});
        EXPECT_THAT(validation.output, testing::HasSubstr("SCImage"));
        std::istringstream report(validation.output);
        for (std::string line; std::getline(report, line);) {
            for (const char* judged : {"PatientOrientation", "VOI LUT", "ImageType", "Lossy"}) {
                // Any mention of these subjects fails the case, a warning as much as an error.
                EXPECT_EQ(line.find(judged), line.npos) << line;
            }
        }
    }
    const std::vector<std::string> marks = PeerLinesFor({"python3", "-c", LossyMarks}, files);
    // One line per file is expected. A different count would pair marks with the wrong cases, so
    // the test stops here.
    ASSERT_EQ(marks.size(), std::size(cases));
    for (std::size_t index = 0; index < marks.size(); ++index) {
        EXPECT_EQ(marks[index], cases[index].marks) << cases[index].name;
    }
}

constexpr char ListFileSet[] = R"(
import sys, pydicom, pydicom.fileset
for instance in pydicom.fileset.FileSet(sys.argv[1]):
    record = instance.node._record
    assert instance.load().SOPInstanceUID == record.ReferencedSOPInstanceUIDInFile
    icons = [(i.Columns, i.Rows, len(i.PixelData), len(set(i.PixelData)) > 20) for i in record.get('IconImageSequence', [])]
    print(instance.PatientID, instance.Modality, record.DirectoryRecordType, *icons)
)";

TEST_F(PictureInterop, ADirectoryWithIconsReadsInPydicomAndDcmtk) {
    constexpr char Syntax[] = "1.2.840.10008.1.2.1";
    const Value directory = Create("DicomDataSet");
    fs::create_directory(folder_ / "DATA");
    for (const auto& [sample, path] :
         {std::pair{"CT_small.dcm", "DATA\\CT"}, {"MR_small.dcm", "DATA\\MR"}, {"rtplan.dcm", "PLAN"}}) {
        const Value image = Read(SampleFile(sample));
        // The one path serves as a Windows path for writing and as the file ID in the directory,
        // where the backslash separates the components.
        image.Call("WriteFile", (folder_ / path).wstring(), true, Syntax);
        directory.Call("AddToDirectory", image, path, Syntax, 48);
    }
    const fs::path file = folder_ / "DICOMDIR";
    // Comes after the loop, since the directory data set gathers its records there.
    directory.Call("WriteDirectory", file.wstring());

    // The script loads each instance through its record and compares their UIDs. An icon shows its
    // columns, rows and bytes, 48 * 48 = 2304 at one byte a pixel, and whether it has more than 20
    // distinct values, so a blank one would fail. The plan has no icon.
    EXPECT_EQ(RunPeer({"python3", "-c", ListFileSet, file}).output,
              "1CT1 CT IMAGE (48, 48, 2304, True)\n4MR1 MR IMAGE (48, 48, 2304, True)\nid00001 RTPLAN RT PLAN\n");
    // To append, DCMTK first has to read the directory that the module wrote, so success means
    // that it could parse it.
    MustRun({"dcmmkdir", "--append", "+id", folder_.Path(), "+D", file, "DATA/CT"});
}

}  // namespace
}  // namespace halvane::test
