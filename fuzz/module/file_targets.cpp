/*
 * Supplies four targets, each of which makes sound seeds and then runs the module on a damaged
 * input. Seeds come from sample files, from outside programs and from the module itself, and are
 * held in memory as bytes. Run returns whether the module accepted the input, with optional steps
 * in an inner Attempt that does not affect the answer. The factories at the end are the way in
 * from outside, since the classes are local to this file.
 */
#include <algorithm>

#include "exercise.h"
#include "findings.h"
#include "image/labels/label.h"
#include "target.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

/// Larger files would only slow the rounds.
constexpr std::uintmax_t LargestSeed = 40'000;

/// Those whose names hold `mark`, in the order of their names.
void AddFiles(std::vector<Bytes>& seeds, const fs::path& folder, std::string_view mark) {
    // A directory is listed in no specified order. Sorting fixes each seed's index, on which the
    // mutator's random choice depends, so that a run can be repeated from its seed number.
    std::vector<fs::path> files(fs::directory_iterator(folder), {});
    std::ranges::sort(files);
    for (const fs::path& file : files) {
        // The mark may stand anywhere in the name. The name is tested first, so that subfolders
        // without the mark are not asked for a size, which the standard does not define for
        // directories.
        if (file.filename().string().find(mark) != std::string::npos && fs::file_size(file) <= LargestSeed) {
            seeds.push_back(ReadBytes(file));
        }
    }
}

void MakeSeeds(const char* kind, const TempFolder& folder) {
    MustRun({"python3", SourceFolder() / "fuzz/module/make_seeds.py", kind, folder.Path()});
}

class FileTarget : public Target {
public:
    std::vector<Bytes> Seeds() override {
        const TempFolder folder;
        // This has to come first, because MR_small_subtraction.dcm, which is compressed below, is
        // taken from the same folder.
        MakeSeeds("images", folder);
        MustRun({"dcmcjpeg", SampleFile("SC_rgb_small_odd.dcm"), folder / "lossless_colour.dcm"});
        MustRun({"dcmcjpeg", folder / "MR_small_subtraction.dcm", folder / "lossless_frames.dcm"});
        MustRun({"dcmcjpeg", "+ee", "+fs", "1", SampleFile("MR_small.dcm"), folder / "fragments.dcm"});
        std::vector<Bytes> seeds;
        AddFiles(seeds, SampleFile("MR_small.dcm").parent_path(), ".dcm");
        AddFiles(seeds, SampleFile("chrH31.dcm").parent_path(), ".dcm");
        // These few reach as much of the rendering as all the others.
        for (int weight = 0; weight < 5; ++weight) {
            // Five passes put five copies of each made file among the seeds, so each is five times
            // as likely to be picked as a file from the sample folders.
            AddFiles(seeds, folder.Path(), ".dcm");
        }
        return seeds;
    }

    // Render and Rewrite deal with their own refusals, so an input counts as accepted once it has
    // been read and its attributes have been listed.
    bool Run(const fs::path& input) override {
        return Attempt([&] {
            const Value image = ReadImage(input);
            Dump(image);
            Render(image);
            Attempt([&] { image.Get("Pixels"); });
            Attempt([&] { image.Get("MaximumPixelValue", true); });
            // The syntax follows from the contents of the input rather than from a random number,
            // so the same bytes lead to the same choice when they are replayed.
            Rewrite(image, std::hash<std::string>()(ReadText(input)));
        });
    }
};

class StateTarget : public Target {
public:
    // Three sources are mixed: a state from another program, two saved by the module with labels
    // of many types, and those of the script.
    std::vector<Bytes> Seeds() override {
        const TempFolder folder;
        MustRun({"dcmpsmk", image_, folder / "peer.dcm"});
        SaveLabelledState(folder / "standard.dcm", false);
        SaveLabelledState(folder / "private.dcm", true);
        MakeSeeds("states", folder);
        std::vector<Bytes> seeds;
        AddFiles(seeds, folder.Path(), ".dcm");
        return seeds;
    }

    bool Run(const fs::path& input) override {
        return Attempt([&] {
            // The image is sound and the input is the state applied to it. It is read afresh in
            // each round, so that nothing a previous state changed carries over.
            const Value image = ReadImage(image_);
            image.Put("PresentationState", Create("DicomDataSets").Call("ReadFile", input.wstring()));
            // The state is rendered twice, first while it is merely attached and then after it has
            // been made current. Writing it back from the current settings comes last, so that it
            // works on what the input left there.
            Render(image);
            image.Call("PresentationStateToCurrent");
            Render(image);
            image.Call("CurrentToPresentationState", true);
        });
    }

private:
    void SaveLabelledState(const fs::path& file, bool usePrivate) const {
        const Value image = ReadImage(image_);
        image.Put("RotateState", 1);
        // The bound is inclusive and counts on Ruler having the highest number, so a type added
        // after it would not be covered.
        for (long type = 0; type <= static_cast<long>(LabelType::Ruler); ++type) {
            const Value label = image.Get("Labels").Call("AddNew");
            label.Put("LabelType", type);
            // Types 1, 4, 7 and so on are left untied, so both ways of placing a label occur in
            // one state.
            label.Put("ImageTied", type % 3 != 1);
            label.Put("ShowAnchor", true);
            label.Put("Text", "Left");
            for (const char* measure : {"Left", "Top", "Width", "Height"}) {
                // All four measures grow with the type, so labels differ in place and size: type 3
                // lies at 13, 13 and measures 13 by 13.
                label.Put(measure, 10 + type);
            }
            for (const auto& [x, y] : {std::pair(10, 10), {40, 15}, {25, 50}}) {
                label.Call("AddPoint", x, y);
            }
        }
        image.Call("CurrentToPresentationState", usePrivate);
        image.Get("PresentationState").Call("WriteFile", file.wstring(), true, "1.2.840.10008.1.2.1");
    }

    const fs::path image_ = SampleFile("MR_small.dcm");
};

class DirectoryTarget : public Target {
public:
    std::vector<Bytes> Seeds() override {
        std::vector<Bytes> seeds;
        AddFiles(seeds, SampleFile("dicomdirtests"), "DICOMDIR");
        return seeds;
    }

    bool Run(const fs::path& input) override {
        return Attempt([&] {
            const Value directory = Create("DicomDataSets").Call("ReadDirectory", input.wstring());
            Walk(directory);
            // A refusal here is caught on the spot, so the directory is still written. One from
            // Walk's listing of children ends the round instead.
            Attempt([&] { directory.Call("AddToDirectory", image_, "IMAGE", "1.2.840.10008.1.2.1", 0); });
            directory.Call("WriteDirectory", (folder_ / "DICOMDIR").wstring());
        });
    }

private:
    // Goes down through the children of each record. A name that is refused does not stop the
    // descent, but a refused list of children does, since it is not caught here.
    static void Walk(const Value& parent) {
        for (const Value& record : parent.Get("Children").Items()) {
            Attempt([&] { record.Get("Name"); });
            Walk(record);
        }
    }

    // This is read through the module while the target is being constructed, so OLE has to be
    // initialised by then. One image serves all rounds.
    const Value image_ = ReadImage(SampleFile("MR_small.dcm"));
    const TempFolder folder_;
};

class BitmapTarget : public Target {
public:
    std::vector<Bytes> Seeds() override {
        const TempFolder folder;
        std::vector<Bytes> seeds;
        // Two samples in four formats give eight seeds, and the patched copies below bring them to
        // fourteen. The picture file is reused, so its bytes are read before the next conversion.
        for (const char* sample : {"MR_small.dcm", "SC_rgb_small_odd.dcm"}) {
            for (const char* format : {"--write-bmp", "--write-24-bit-bmp", "--write-32-bit-bmp", "--write-jpeg"}) {
                MustRun({"dcmj2pnm", format, "--scale-x-size", "9", SampleFile(sample), folder / "picture"});
                seeds.push_back(ReadBytes(folder / "picture"));
            }
        }
        // The same bytes do for every smaller depth, and for every kind of compression.
        const Bytes paletted = seeds.front();
        for (const auto& [bits, compression] :
             {std::pair(1, BI_RGB), {4, BI_RGB}, {4, BI_RLE4}, {8, BI_RLE8}, {16, BI_RGB}, {16, BI_BITFIELDS}}) {
            // The source is a copy and not a reference into `seeds`, because growing the vector
            // may move its elements.
            Bytes& seed = seeds.emplace_back(paletted);
            // Both header fields are stored low byte first and all the values fit in one byte, so
            // the low byte alone is patched. With a file header of 14 bytes, these are bytes 28
            // and 30.
            seed[sizeof(BITMAPFILEHEADER) + offsetof(BITMAPINFOHEADER, biBitCount)] = bits;
            seed[sizeof(BITMAPFILEHEADER) + offsetof(BITMAPINFOHEADER, biCompression)] = compression;
        }
        return seeds;
    }

    bool Run(const fs::path& input) override {
        const Bytes bytes = ReadBytes(input);
        // A DIB is a bitmap without its file header. The minimum leaves an empty array when the
        // input is shorter than that header.
        const Bytes packed(bytes.begin() + std::min(bytes.size(), sizeof(BITMAPFILEHEADER)), bytes.end());
        // The results are added rather than joined with ||, which would skip the remaining imports
        // after the first success.
        return Import(bytes, "BMP") + Import(packed, "DIB") + Import(bytes, "JPG") > 0;
    }

private:
    static bool Import(const Bytes& bytes, const char* type) {
        return Attempt([&] {
            const Value image = Create("DicomImage");
            image.Call("ArrayImport", MakeArray<std::uint8_t>(bytes), type);
            Render(image);
            Rewrite(image, bytes.size());
        });
    }
};

}  // namespace

std::unique_ptr<Target> MakeFileTarget() {
    return std::make_unique<FileTarget>();
}

std::unique_ptr<Target> MakeStateTarget() {
    return std::make_unique<StateTarget>();
}

std::unique_ptr<Target> MakeDirectoryTarget() {
    return std::make_unique<DirectoryTarget>();
}

std::unique_ptr<Target> MakeBitmapTarget() {
    return std::make_unique<BitmapTarget>();
}

}  // namespace halvane::test
