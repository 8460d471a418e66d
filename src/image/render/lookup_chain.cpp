/*
 * Builds the list of steps that takes stored values to display values: modality, VOI or window,
 * presentation, colour table, calibration and, last, device indices. A channel is a run of steps
 * applied in turn, and there is one for grey or three for colour. Linear changes are folded into a
 * channel's last step, while tables are added as steps of their own. Each stage relies on the
 * range that the one before it left, so their order matters.
 */
#include "image/render/lookup_chain.h"

#include <algorithm>
#include <cmath>

#include "image/presentation/applicable_item.h"

namespace halvane {
namespace {

using Channel = LookupChain::Channel;

// The input of a chain for raw requests. The narrower bits below serve only to size the full
// window.
constexpr StoredBits SubtractedBits{.isSigned = true};
/// The differences of 12-bit frames, which a subtraction without a window shows.
constexpr StoredBits NominalSubtractedBits{.stored = 13, .isSigned = true};

/// The values between the ends of the narrowest window, which is a step.
constexpr double StepSpan = 0.001;

struct VOIWindow {
    double centre = 0;
    double width = 0;
};

bool IsGreyFormat(OutputFormat format) {
    return format == OutputFormat::PaletteIndex || format == OutputFormat::Grey8 || format == OutputFormat::Grey16;
}

Channel PaletteChannel(std::span<const std::uint16_t> entries) {
    CSimplePalettePtr step(0, {entries.begin(), entries.end()}, 0, UINT16_MAX);
    // The window of a palette image is in 8-bit units.
    step.ScaleToRange(0, UINT8_MAX);
    return {step};
}

std::vector<Channel> PaletteChannels(const CMessage& image, OutputFormat format) {
    auto [red, green, blue] = BuildPaletteLUT(image);
    if (!IsGreyFormat(format)) {
        return {PaletteChannel(red), PaletteChannel(green), PaletteChannel(blue)};
    }
    for (std::size_t i = 0; i < green.size(); ++i) {
        // All three entries are read before green is overwritten, so the grey can be built in
        // place.
        green[i] = static_cast<std::uint16_t>(GreyOf(red[i], green[i], blue[i]));
    }
    return {PaletteChannel(green)};
}

// Has one entry for each 8-bit grey, so it fits behind a chain whose output is 8 bits.
CSimplePalettePtr DeviceIndices(const DevicePalette& palette) {
    std::vector<std::int32_t> indices;
    for (int grey = 0; grey <= UINT8_MAX; ++grey) {
        indices.push_back(palette.IndexOfGrey(static_cast<std::uint8_t>(grey)));
    }
    return {0, std::move(indices), 0, UINT8_MAX};
}

// Serves for one chain: Build moves the result out, and the view and the request are held by
// reference, so they must outlive the builder.
class ChainBuilder {
public:
    // 8 output bits give a maximum of 255. The cap of 31 bits keeps the maximum within a 32-bit
    // signed entry.
    ChainBuilder(const ImageView& view, const LookupRequest& request)
        : view_(view),
          request_(request),
          isPalette_(!request.raw && view.message.GetPhotometric() == "PALETTE COLOR"),
          underPresentation_(view.state.presentation && IsMonochromeDataSet(view.message)),
          outputMaximum_(std::ldexp(1, std::clamp(request.outputBits, 0, 31)) - 1) {}

    LookupChain Build() && {
        // Without output bits the maximum is 0 and any scaling would flatten the image, so no
        // stages are applied.
        const LookupStages stages = request_.outputBits > 0 ? request_.stages : LookupStages::None;
        AddInput();
        if (stages.modality && !request_.raw) {
            AddModality();
        }
        // Calibration is handled in there, so it has no effect when both of these stages are off.
        // The modality stage alone leaves its values unscaled.
        if (stages.voi || stages.presentation) {
            AddDisplayStages(stages);
        }
        if (request_.format == OutputFormat::PaletteIndex && request_.palette) {
            Compose(DeviceIndices(*request_.palette));
        }
        return std::move(chain_);
    }

private:
    void AddInput() {
        if (isPalette_) {
            chain_ = {.channels = PaletteChannels(view_.message, request_.format)};
        } else {
            // The channel starts with one default step, because the later stages change
            // channel.back() and so need every channel to hold a step.
            chain_ = {.input = request_.raw ? SubtractedBits : StoredBits::Of(view_.message), .channels = {Channel(1)}};
        }
    }

    void AddModality() {
        const CMessage& source = view_.GetPresentationSource();
        // A modality table takes the place of the rescale; the two are never combined.
        modality_ = LoadLUT(source, tag::ModalityLUTSequence, view_.state.modalityLUT);
        if (!modality_.IsIdentity()) {
            Compose(modality_);
            return;
        }
        const Rescale rescale = source.GetRescale();
        // In this case modality_ isn't a step of the chain. It gets the same rescale so that
        // FullWindow can look up the ends of the range.
        modality_.ApplyRescale(rescale.intercept, rescale.slope);
        for (Channel& channel : chain_.channels) {
            channel.back().ApplyRescale(rescale.intercept, rescale.slope);
        }
    }

    void AddDisplayStages(LookupStages stages) {
        // Loaded before the window is added, because AddWindow aims at this table's input range if
        // there is one.
        if (stages.presentation) {
            presentationLUT_ =
                LoadLUT(view_.GetPresentationSource(), tag::PresentationLUTSequence, view_.state.presentationLUT);
        }
        if (stages.voi) {
            AddVOI();
        } else if (!isPalette_) {
            // Palette values are left out, since they already span a known range that
            // AddPresentation can scale.
            AddWindow(FullWindow());
        }
        if (stages.presentation) {
            AddPresentation();
        }
        AddColourTable();
        if (stages.calibration && request_.calibration) {
            AddCurve(*request_.calibration);
        }
    }

    void AddVOI() {
        // May be null under a presentation state. The table then stays the identity and the full
        // window is used.
        const SmartPtr<CMessage> source =
            underPresentation_ ? FindSoftcopyVOI(view_, request_.frame) : &view_.GetPresentationSource();
        const CSimplePalettePtr lut =
            source ? LoadLUT(*source, tag::VOILUTSequence, view_.state.voiLUT) : CSimplePalettePtr();
        if (!lut.IsIdentity()) {
            Compose(lut);
        } else if (underPresentation_) {
            AddWindow(source ? SoftcopyWindow(*source) : FullWindow());
        } else {
            // A width of 0 is taken as 1, which AddWindow turns into a step.
            const long width = view_.state.width == 0 ? 1 : view_.state.width;
            AddWindow({.centre = static_cast<double>(view_.state.level), .width = static_cast<double>(width)});
        }
    }

    VOIWindow SoftcopyWindow(const CMessage& item) const {
        const VOIWindow window{.centre = std::trunc(item.GetAttribute(tag::WindowCenter)->GetValueDouble(1)),
                               .width = std::trunc(item.GetAttribute(tag::WindowWidth)->GetValueDouble(1))};
        // A width of 0.5 truncates to 0 and so gets the full window.
        return item.Has(tag::WindowCenter) && window.width != 0 ? window : FullWindow();
    }

    /// Over all that the modality stage can give.
    VOIWindow FullWindow() const {
        const StoredBits bits = request_.raw ? NominalSubtractedBits : chain_.input;
        const double low = modality_.Lookup(bits.Lowest());
        const double high = modality_.Lookup(bits.Highest());
        // Unsigned 12-bit values that the modality stage leaves alone run from 0 to 4095, which
        // gives centre 2048 and width 4096. A negative slope puts the low end above the high one,
        // hence the absolute value.
        return {.centre = (low + high + 1) / 2, .width = std::abs(high - low) + 1};
    }

    /// PS3.3 C.11.2.1.2. A negative width inverts.
    void AddWindow(VOIWindow window) {
        const bool feedsLUT = !presentationLUT_.IsIdentity();
        const double low = feedsLUT ? presentationLUT_.First() : 0;
        const double high = feedsLUT ? presentationLUT_.Last() : outputMaximum_;
        // Centre 40 and width 400 with an output of 0 to 255 take -160 to 0 and 239 to 255, a
        // slope of 255 / 399. Width 1 would divide by zero; with StepSpan instead, centre 40 puts
        // 39 below the window and 40 above it.
        const double slope = (high - low) / (window.width == 1 ? StepSpan : window.width - 1);
        const double intercept = low - (window.centre - window.width / 2) * slope;
        for (Channel& channel : chain_.channels) {
            channel.back().ApplyRescale(intercept, slope, low, high);
        }
    }

    void AddPresentation() {
        // A presentation table takes precedence: neither the presentation state's shape nor
        // MONOCHROME1 inverts anything then.
        if (!presentationLUT_.IsIdentity()) {
            AddCurve(presentationLUT_);
            return;
        }
        const bool inverse = underPresentation_
                                 ? view_.state.presentation->GetString(tag::PresentationLUTShape) == "INVERSE"
                                 : view_.message.GetPhotometric() == "MONOCHROME1";
        for (Channel& channel : chain_.channels) {
            if (inverse) {
                channel.back().Invert();
            }
            channel.back().ScaleToRange(0, outputMaximum_);
        }
    }

    void AddColourTable() {
        const ColourTable& table = view_.state.colourTable;
        // A grey table keeps the number of channels, so a colour palette image stays in colour
        // with the same curve on all three.
        if (table.grey) {
            AddCurve(table.green);
            return;
        }
        // This has to be a copy, since the next line replaces the channels it is taken from. Of
        // three channels the green one stands for the grey.
        const Channel grey = chain_.channels[chain_.channels.size() == 1 ? 0 : GreenChannel];
        chain_.channels = {grey, grey, grey};
        AddCurve(chain_.channels[RedChannel], table.red);
        AddCurve(chain_.channels[GreenChannel], table.green);
        AddCurve(chain_.channels[BlueChannel], table.blue);
    }

    /// Spreads the channel's range over the whole of a table, and the table's over the output.
    void AddCurve(Channel& channel, const CSimplePalettePtr& curve) const {
        if (!curve.IsIdentity()) {
            // Scales the step before the curve, so this must come before push_back makes the curve
            // the last step. An identity curve leaves the channel as it was.
            channel.back().ScaleToRange(curve.First(), curve.Last());
            channel.push_back(curve);
            channel.back().ScaleToRange(0, outputMaximum_);
        }
    }

    void AddCurve(const CSimplePalettePtr& curve) {
        for (Channel& channel : chain_.channels) {
            AddCurve(channel, curve);
        }
    }

    // Unlike AddCurve, this scales nothing: the values that come in are looked up in the table as
    // they are.
    void Compose(const CSimplePalettePtr& lut) {
        for (Channel& channel : chain_.channels) {
            channel.push_back(lut);
        }
    }

    CSimplePalettePtr LoadLUT(const CMessage& source, Tag sequence, int chosenItem) const {
        // Under a presentation state the item chosen in the display state is ignored and the first
        // one is used.
        return CSimplePalettePtr::LoadFromItem(source, sequence, underPresentation_ ? 1 : chosenItem);
    }

    const ImageView& view_;
    const LookupRequest& request_;
    const bool isPalette_;
    const bool underPresentation_;
    const double outputMaximum_;
    CSimplePalettePtr modality_;
    CSimplePalettePtr presentationLUT_;
    LookupChain chain_;
};

}  // namespace

LookupChain MakeLookupChain(const ImageView& view, const LookupRequest& request) {
    return ChainBuilder(view, request).Build();
}

// CLookup::Prepare also puts this item in its key, so the key and the chain have to find it in the
// same way.
SmartPtr<CMessage> FindSoftcopyVOI(const ImageView& view, int frame) {
    return FindPresentationItem(view, tag::SoftcopyVOILUTSequence, frame);
}

}  // namespace halvane
