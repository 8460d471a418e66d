/*
 * Renders an area at a zoom by mixing neighbouring pixels through a filter kernel. RenderFiltered
 * works out which columns and rows of the zoom-1 image each target pixel draws on, has Render
 * produce the rectangle that spans them in an intermediate canvas, and resamples that into the
 * target. The intermediate's format is chosen so that its samples can be averaged. Both false
 * returns come before anything is written to the target, so plain replication can still take over.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "image/render/colour_model.h"
#include "image/render/filter_kernel.h"
#include "image/render/overlays.h"
#include "image/render/render_stages.h"

namespace halvane {
namespace {

constexpr int ColourChannels = 3;

/// The form in which the image is rendered at zoom 1, to be filtered.
struct SourceFormat {
    OutputFormat format;
    int channels = 1;

    int BytesPerPixel() const { return format == OutputFormat::Grey16 ? 2 : channels; }
};

/// Only unsigned bytes that stand for intensities can be mixed as they are stored.
std::optional<SourceFormat> StoredSourceFormat(const CMessage& image) {
    // No value here makes RenderFiltered return false, so samples that can't be averaged as stored
    // are left to replication.
    if (image.GetFrameLayout().BytesPerSample() != 1 || image.IsSigned()) {
        return std::nullopt;
    }
    const ColourModel model = GetColourModel(image);
    const int samples = image.GetSamplesPerPixel();
    const bool isColour = (model == ColourModel::Rgb || model == ColourModel::Bgr) && samples == ColourChannels;
    if (!isColour && model != ColourModel::Grey8) {
        return std::nullopt;
    }
    return SourceFormat{OutputFormat::Stored, samples};
}

// Grey work needs one channel, so colour output takes three only if the image or an overlay calls
// for them; ResampleToTarget spreads a grey result over the three bytes. Palette indices can't be
// averaged, so they fall to the default case and are looked up after filtering.
std::optional<SourceFormat> ChooseSourceFormat(const ImageView& view, OutputFormat output) {
    switch (output) {
        case OutputFormat::Rgb:
        case OutputFormat::Bgr:
            if (NeedsColourPixels(view) || HasColouredOverlay(view)) {
                return SourceFormat{output, ColourChannels};
            }
            return SourceFormat{OutputFormat::Grey8};
        case OutputFormat::Ybr:
            if (GetColourModel(view.message) != ColourModel::Ybr) {
                return std::nullopt;
            }
            return SourceFormat{output, ColourChannels};
        case OutputFormat::Grey16:
            return SourceFormat{output};
        case OutputFormat::Stored:
            return StoredSourceFormat(view.message);
        default:
            return SourceFormat{OutputFormat::Grey8};
    }
}

/// The taps of each of the target's columns and rows.
struct Sampling {
    std::vector<Taps> columns;
    std::vector<Taps> rows;

    // Needs at least one column and one row, and relies on the taps advancing with the target
    // pixels, so that the first and last entries bound all the others.
    Rect SourceArea() const {
        return {columns.front().first, rows.front().first, columns.back().End(), rows.back().End()};
    }
};

// Positions are measured from the image's corner, so that a pixel is the same whichever area it is rendered in.
Sampling PlanSampling(const FilterKernel& kernel, const RenderRequest& request, Size image) {
    const auto along = [&](int begin, int end, float zoom, int length) {
        std::vector<Taps> taps;
        for (int pixel = begin; pixel < end; ++pixel) {
            // The pixel's centre is mapped back to the image: at zoom 2, pixel 3 has its centre at
            // 3.5 / 2 = 1.75.
            taps.push_back(kernel.TapsAt((pixel + 0.5) / zoom, length));
        }
        return taps;
    };
    const Rect area = request.target.bounds.Moved(-request.origin);
    return {along(area.left, area.right, request.zoom.x, image.width),
            along(area.top, area.bottom, request.zoom.y, image.height)};
}

void RenderSource(const ImageView& view, RenderCache& cache, RenderRequest request, const Canvas& source) {
    // This has to be tested before the target is replaced below, because the intermediate canvas
    // is grey and no longer tells that indices were asked for.
    if (request.target.format == OutputFormat::PaletteIndex) {
        request.calibration = nullptr;
    }
    // The request is a copy, so the caller's stays as it was. The source canvas lies in image
    // coordinates at zoom 1, hence the reset origin, zoom and aspect. Filtering is off so that the
    // nested render doesn't filter again, and caching is off so that the intermediate doesn't
    // replace the kept display pixels of the frame.
    request.target = source;
    request.origin = {};
    request.zoom = {};
    request.applyAspect = false;
    request.allowFilter = false;
    request.wholeTarget = true;
    request.useCache = false;
    Render(view, cache, request);
}

template <class Sample>
void FilterDown(const Canvas& source, const Taps& taps, std::span<double> line) {
    // The same line serves every target row, so the sums of the row before have to go first.
    std::ranges::fill(line, 0);
    int row = taps.first;
    for (const double weight : taps.weights) {
        const auto* sample = reinterpret_cast<const Sample*>(source.At({source.bounds.left, row++}));
        for (double& sum : line) {
            sum += weight * *sample++;
        }
    }
}

template <class Sample, int Channels>
std::array<Sample, Channels> FilterAcross(const double* line, std::span<const double> weights, double maximum) {
    // Without it, a sum that should be a whole number could be truncated to the one below.
    constexpr double RoundingAllowance = 1e-6;

    std::array<double, Channels> sums{};
    for (const double weight : weights) {
        for (double& sum : sums) {
            sum += weight * *line++;
        }
    }
    std::array<Sample, Channels> pixel;
    std::ranges::transform(sums, pixel.begin(), [maximum](double sum) {
        // The cast truncates, so 2.9999999 becomes 3 through the allowance while 2.7 becomes 2.
        // The clamp comes before the cast because converting a double outside the sample type's
        // range is undefined.
        return static_cast<Sample>(std::clamp(sum + RoundingAllowance, 0.0, maximum));
    });
    return pixel;
}

// Filtering down the columns first needs no more than one line of sums.
template <class Sample, int Channels, class Store>
void Resample(const Canvas& source, const Sampling& sampling, const Canvas& target, int maximum, Store store) {
    std::vector<double> line(std::size_t{Channels} * source.bounds.Width());
    int y = target.bounds.top;
    for (const Taps& row : sampling.rows) {
        FilterDown<Sample>(source, row, line);
        std::uint8_t* pixel = target.At({target.bounds.left, y++});
        for (const Taps& column : sampling.columns) {
            // The line starts at the source's left edge, not at image column 0: with three
            // channels, a left edge of 10 and a first tap at column 12, the sums start at index 6.
            const double* first = &line[std::size_t{Channels} * (column.first - source.bounds.left)];
            store(pixel, FilterAcross<Sample, Channels>(first, column.weights, maximum));
            pixel += target.bytesPerPixel;
        }
    }
}

void ResampleToTarget(const Canvas& source, const Sampling& sampling, const RenderRequest& request) {
    const Canvas& target = request.target;
    const auto copy = [](std::uint8_t* pixel, auto samples) { std::memcpy(pixel, samples.data(), sizeof samples); };
    const auto resampleGrey = [&](auto store) {
        Resample<std::uint8_t, 1>(source, sampling, target, UINT8_MAX, store);
    };

    if (source.format == OutputFormat::Grey16) {
        // The limit follows the significant bits, not the sample's size: 12 bits give 4095.
        // Clamping the bits to 1 to 16 keeps the shift valid and the limit within a 16-bit sample.
        Resample<std::uint16_t, 1>(source, sampling, target, (1 << std::clamp(request.outputBits, 1, 16)) - 1, copy);
    } else if (source.bytesPerPixel == ColourChannels) {
        // Three-channel sources go first, whatever the target's format; the branches below can
        // then count on one grey byte per pixel.
        Resample<std::uint8_t, ColourChannels>(source, sampling, target, UINT8_MAX, copy);
    } else if (target.format == OutputFormat::Rgb || target.format == OutputFormat::Bgr) {
        resampleGrey([](std::uint8_t* pixel, auto grey) { std::fill_n(pixel, ColourChannels, grey[0]); });
    } else if (target.format == OutputFormat::PaletteIndex && request.palette) {
        resampleGrey([&](std::uint8_t* pixel, auto grey) { *pixel = request.palette->IndexOfGrey(grey[0]); });
    } else {
        resampleGrey(copy);
    }
}

}  // namespace

bool RenderFiltered(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    const FilterKernel kernel(view.state, request.zoom);
    if (kernel.IsPlainReplication()) {
        return false;
    }
    // The frame comes first: decoding can change the attributes, and no memory is taken on their word alone.
    const CPixelBufferPtr frame =
        GetFrameBuffer(view.message, view.state.plane == DicomImagePlane::Simple ? *request.frame : 1);
    const std::optional<SourceFormat> format = ChooseSourceFormat(view, request.target.format);
    if (!format) {
        return false;
    }

    const Sampling sampling = PlanSampling(kernel, request, GetOrientationFlags(view).Apply(GetPlaneSize(view)));
    const Rect area = sampling.SourceArea();
    const std::ptrdiff_t pitch = std::ptrdiff_t{area.Width()} * format->BytesPerPixel();
    // The leading factor makes the size a 64-bit product even where the pitch type is narrower.
    // The canvas below borrows this memory, so the buffer has to live until resampling is done.
    const CPixelBufferPtr pixels = CPixelBuffer::AllocateZeroed(std::uint64_t{1} * pitch * area.Height());
    // The canvas keeps the source area's own bounds, so the taps' image positions address it
    // without conversion.
    const Canvas source{format->format, area, pixels->WritableBytes().data(), pitch, format->BytesPerPixel()};

    RenderSource(view, cache, request, source);
    ResampleToTarget(source, sampling, request);
    return true;
}

}  // namespace halvane
