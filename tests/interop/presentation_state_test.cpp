#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

struct Greys {
    long columns = 0;
    long rows = 0;
    std::vector<std::uint8_t> pixels;
};

int GreatestDifference(const Greys& a, const Greys& b) {
    if (a.columns != b.columns || a.rows != b.rows) {
        return INT_MAX;
    }
    int greatest = 0;
    for (long i = 0; i < a.columns * a.rows; ++i) {
        greatest = std::max(greatest, std::abs(a.pixels.at(i) - b.pixels.at(i)));
    }
    return greatest;
}

std::string MustRun(const PeerCommand& command) {
    const PeerResult result = RunPeer(command);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

class PresentationStateInterop : public testing::Test {
protected:
    static Value Read(const fs::path& file) { return Create("DicomImages").Call("ReadFile", file.wstring()); }

    /// A copy of a sample with other attributes.
    fs::path Modified(const char* sample, const PeerCommand& changes) const {
        fs::path file = folder_ / sample;
        fs::remove(file);
        fs::copy_file(SampleFile(sample), file);
        Modify(file, changes);
        return file;
    }

    static void Modify(const fs::path& file, const PeerCommand& changes) {
        PeerCommand command{"dcmodify", "-nb", file};
        for (const PeerArgument& change : changes) {
            command.insert(command.end(), {"-i", change});
        }
        MustRun(command);
    }

    void SaveState(const Value& image) const {
        image.Call("CurrentToPresentationState", false);
        image.Get("PresentationState").Call("WriteFile", state_.wstring(), true);
    }

    static Greys Ours(const Value& image) {
        const Value printed = image.Call("PrinterImage", 8, 1, false, 1, 0, 0, 0, 0);
        return {printed.Get("SizeX").Long(), printed.Get("SizeY").Long(), printed.Get("Pixels").Bytes()};
    }

    Greys OursUnderState(const fs::path& file) const {
        const Value image = Read(file);
        image.Put("PresentationState", Create("DicomDataSets").Call("ReadFile", state_.wstring()));
        return Ours(image);
    }

    Greys Theirs(const fs::path& file) const {
        MustRun({"dcmp2pgm", "-p", state_, file, folder_ / "theirs.pgm"});
        std::ifstream stream(folder_ / "theirs.pgm", std::ios::binary);
        Greys greys;
        std::string word;
        stream >> word >> greys.columns >> greys.rows >> word;
        stream.get();
        greys.pixels.assign(std::istreambuf_iterator<char>(stream), {});
        return greys;
    }

    TempFolder folder_;
    const fs::path state_ = folder_ / "state.dcm";
};

TEST_F(PresentationStateInterop, DcmtkAcceptsOurStates) {
    for (const char* sample : {"CT_small.dcm", "MR_small.dcm"}) {
        for (const bool fit : {true, false}) {
            const Value image = Read(SampleFile(sample));
            image.Put("StretchToFit", fit);
            image.Put("RotateState", 1);
            SaveState(image);
            EXPECT_THAT(MustRun({"dcmpschk", state_}), testing::HasSubstr("Test passed")) << sample;
        }
    }
}

/// What dciodvfy finds wrong with the graphic annotations and layers of a state.
std::vector<std::string> GraphicErrorsIn(const fs::path& file) {
    const PeerResult result = RunPeer({"dciodvfy", file});
    EXPECT_THAT(result.output, testing::HasSubstr("GrayscaleSoftcopyPresentationState"));
    std::vector<std::string> errors;
    std::istringstream report(result.output);
    for (std::string line; std::getline(report, line);) {
        if (line.starts_with("Error") && line.find("Graphic") != line.npos) {
            errors.push_back(line);
        }
    }
    return errors;
}

TEST_F(PresentationStateInterop, DciodvfyFindsTheGraphicsOfAStateWholeWhateverItsLabelsShow) {
    const auto add = [](const Value& image, short type, const char* text = "") {
        const Value label = image.Get("Labels").Call("AddNew");
        label.Put("LabelType", type);
        label.Put("Left", 10);
        label.Put("Top", 20);
        label.Put("Width", 30);
        label.Put("Height", 40);
        label.Put("Text", text);
        return label;
    };
    constexpr short Bitmap = 6;
    constexpr short Special = 7;
    constexpr short Arc = 8;
    const std::pair<const char*, std::function<void(const Value&)>> cases[] = {
        {"no label", [](const Value&) {}},
        {"an arc", [&](const Value& image) { add(image, Arc); }},
        {"a bitmap without pixels and a marker of no edge",
         [&](const Value& image) {
             add(image, Bitmap);
             add(image, Special);
         }},
        {"a bitmap with pixels and a marker of an edge",
         [&](const Value& image) {
             add(image, Bitmap).Put("Points", MakeArray<short>(std::vector<short>{12, 22, 14, 23}));
             add(image, Special, "Left");
         }},
    };
    for (const auto& [name, addLabels] : cases) {
        SCOPED_TRACE(name);
        const Value image = Read(SampleFile("CT_small.dcm"));
        addLabels(image);
        image.Call("CurrentToPresentationState", true);
        image.Get("PresentationState").Call("WriteFile", state_.wstring(), true);
        EXPECT_THAT(GraphicErrorsIn(state_), testing::IsEmpty());
        EXPECT_THAT(MustRun({"dcmpschk", state_}), testing::HasSubstr("Test passed"));
    }
}

TEST_F(PresentationStateInterop, DcmtkShowsOurStatesAsTheImageWasShown) {
    struct Case {
        fs::path file;
        int level, width, flip, rotate;
    };
    const fs::path ct = Modified("CT_small.dcm", {"Rows=96"});
    const fs::path inverted = Modified("MR_small.dcm", {"PhotometricInterpretation=MONOCHROME1"});
    const Case cases[] = {
        {ct, 40, 400, 0, 0}, {ct, -600, 1500, 1, 0}, {ct, 35, 80, 2, 0},          {ct, 40, -1000, 3, 0},
        {ct, 40, 400, 0, 1}, {ct, 40, 400, 1, 1},    {inverted, 600, 1600, 0, 3}, {inverted, 600, -1600, 1, 3},
    };
    for (const Case& shown : cases) {
        SCOPED_TRACE(&shown - cases);
        const Value image = Read(shown.file);
        image.Put("Level", shown.level);
        image.Put("Width", shown.width);
        image.Put("FlipState", shown.flip);
        image.Put("RotateState", shown.rotate);
        const Greys before = Ours(image);
        SaveState(image);

        const Greys theirs = Theirs(shown.file);
        EXPECT_LE(GreatestDifference(before, theirs), 1);
        EXPECT_LE(GreatestDifference(OursUnderState(shown.file), theirs), 1);
    }
}

TEST_F(PresentationStateInterop, StatesOfDcmtkShowHereAsThere) {
    const std::tuple<const char*, PeerCommand, PeerCommand> cases[] = {
        {"MR_small.dcm", {"Rows=48"}, {"ImageRotation=90", "ImageHorizontalFlip=Y"}},
        {"MR_small.dcm", {"PhotometricInterpretation=MONOCHROME1"}, {"ImageRotation=270", "ImageHorizontalFlip=N"}},
        {"CT_small.dcm", {"WindowCenter=40", "WindowWidth=400"}, {"RescaleIntercept=-900"}},
        {"CT_small.dcm", {"Rows=96"}, {"PresentationLUTShape=INVERSE"}},
        {"CT_small.dcm",
         {R"(VOILUTSequence[0].LUTDescriptor=4\10\8)", R"(VOILUTSequence[0].LUTData=0\40\c0\ff)"},
         {"PresentationLUTShape=IDENTITY"}},
    };
    for (int number = 0; const auto& [sample, imageChanges, stateChanges] : cases) {
        const fs::path file = Modified(sample, imageChanges);
        MustRun({"dcmpsmk", file, state_});
        Modify(state_, stateChanges);
        EXPECT_LE(GreatestDifference(OursUnderState(file), Theirs(file)), 1) << "case " << number++;
    }
}

// The peer renders the whole image, and leaves the displayed area to whoever shows that.
TEST_F(PresentationStateInterop, ADisplayedAreaIsThatPartOfWhatDcmtkRenders) {
    const fs::path file = Modified("MR_small.dcm", {"Rows=48"});
    MustRun({"dcmpsmk", file, state_});
    Modify(state_, {"ImageRotation=90", "ImageHorizontalFlip=N",
                    "DisplayedAreaSelectionSequence[0].DisplayedAreaTopLeftHandCorner=11\\40",
                    "DisplayedAreaSelectionSequence[0].DisplayedAreaBottomRightHandCorner=30\\6"});
    const Greys whole = Theirs(file);
    ASSERT_EQ(whole.columns, 48);

    Greys part{.columns = 35, .rows = 20};
    for (long row = 10; row < 30; ++row) {
        std::copy_n(&whole.pixels.at(row * whole.columns + 8), part.columns, std::back_inserter(part.pixels));
    }
    EXPECT_LE(GreatestDifference(OursUnderState(file), part), 1);
}

}  // namespace
}  // namespace halvane::test
