/*
 * Converts source pixels into the format of a target canvas. Stored and YCbCr targets get a plain
 * copy, without lookup tables. For the others the samples are checked first; those of one or two
 * bytes go through a lookup prepared in the render cache, and 32-bit ones are windowed by
 * arithmetic. Each path ends in a pixel loop that visits the source and target positions.
 */
#include "image/render/conversion.h"

#include <array>
#include <cstring>
#include <limits>

#include "frame/error.h"
#include "image/render/byte_table.h"
#include "image/render/pixel_loop.h"
#include "image/render/ycbcr.h"

// A conversion is a reader, which takes a grey value or a colour from a source pixel, joined to a writer, which puts it
// through the lookup tables into the target's format. Each pair becomes a loop of its own, without a branch on either.

namespace halvane {
namespace {

using std::int32_t;
using std::uint16_t;
using std::uint8_t;

// What the paths below share during one call of ConvertPixels. The view, request and source are
// references, so they have to outlive it.
struct Conversion {
    const ImageView& view;
    const RenderRequest& request;
    const ConversionSource& source;
    PixelLoop loop;

    OutputFormat Format() const { return request.target.format; }
    const FrameLayout& Layout() const { return source.pixels.layout; }

    template <class Reader, class Writer>
    void Run(Reader read, Writer write) const {
        loop.ForEachPixel([read, write](const uint8_t* from, uint8_t* to) { write(read(from), to); });
    }
};

bool IsColourFormat(OutputFormat format) {
    return format == OutputFormat::Rgb || format == OutputFormat::Bgr;
}

// The remaining models, grey and palette, carry one value per pixel.
bool HasThreeSamples(ColourModel model) {
    return model == ColourModel::Rgb || model == ColourModel::Bgr || model == ColourModel::Ybr ||
           model == ColourModel::YbrIct || model == ColourModel::YbrRct;
}

// Readers

template <class Sample>
struct ReadFirstSample {
    int operator()(const uint8_t* pixel) const { return LoadAs<Sample>(pixel); }
};

/// `combine` is given a pixel's three samples in their stored order.
template <class Sample, class Combine>
auto ReadThreeSamples(const Conversion& conversion, Combine combine) {
    // The step between a pixel's samples comes from the source, so one reader serves different
    // sample layouts.
    return [combine, step = conversion.source.pixels.SampleStep()](const uint8_t* pixel) {
        return combine(LoadAs<Sample>(pixel), LoadAs<Sample>(pixel + step), LoadAs<Sample>(pixel + 2 * step));
    };
}

template <class Sample>
auto ReadRgb(const Conversion& conversion) {
    const std::size_t step = conversion.source.pixels.SampleStep();
    // Green is in the middle either way, and red and blue trade places. With a step of 1, BGR has
    // red at 2 and blue at 0.
    const std::size_t red = conversion.source.model == ColourModel::Bgr ? 2 * step : 0;
    return [red, step, blue = 2 * step - red](const uint8_t* pixel) {
        return Colour{LoadAs<Sample>(pixel + red), LoadAs<Sample>(pixel + step), LoadAs<Sample>(pixel + blue)};
    };
}

/// The bits in use of a 16-bit sample.
int DeepSampleBits(const Conversion& conversion) {
    // Without Bits Stored, all 16 count.
    return std::clamp<int>(conversion.view.message.GetUS(tag::BitsStored, 16), 8, 16);
}

template <class Sample>
auto ReadYCbCr(const Conversion& conversion) {
    if constexpr (sizeof(Sample) == 1) {
        return ReadThreeSamples<Sample>(conversion,
                                        [](Sample y, Sample cb, Sample cr) { return FromYCbCr8(y, cb, cr); });
    } else {
        // The conversion depends on the bits in use, so they are fetched once here and not for
        // each pixel.
        return ReadThreeSamples<Sample>(conversion, [bits = DeepSampleBits(conversion)](int y, int cb, int cr) {
            return FromYCbCr(y, cb, cr, bits);
        });
    }
}

template <class Sample>
auto ReadReversibleTransform(const Conversion& conversion) {
    // Here the number of bits is that of the sample type, 8 or 16, not Bits Stored.
    return ReadThreeSamples<Sample>(
        conversion, [](int y, int cb, int cr) { return FromReversibleTransform(y, cb, cr, 8 * sizeof(Sample)); });
}

/// 32-bit samples are too many for a table, so each is windowed on its own, into `bits` bits.
auto ReadWindowed(const Conversion& conversion, int bits) {
    const DisplayState& state = conversion.view.state;
    // A width of 0 would divide by zero below.
    const std::int64_t width = state.width != 0 ? state.width : 1;
    const std::int64_t lowest = state.level - width / 2;
    const std::int64_t levels = std::int64_t{1} << bits;
    // Flipping the sign bit and subtracting it again extends the sign to 64 bits: 0xFFFFFFFF
    // becomes 0x7FFFFFFF and then -1. For unsigned data it is 0 and changes nothing.
    const std::int64_t signBit = conversion.view.message.IsSigned() ? std::int64_t{1} << 31 : 0;
    return [=](const uint8_t* pixel) {
        const std::int64_t value = (LoadAs<std::uint32_t>(pixel) ^ signBit) - signBit;
        // With width 1000, level 500 and 8 bits, the window starts at 0: value 250 gives 250 * 256
        // / 1000 = 64, and 1000 gives 256, which is clamped to 255. The product can need far more
        // than 32 bits, hence the 64-bit arithmetic.
        return static_cast<int>(std::clamp<std::int64_t>((value - lowest) * levels / width, 0, levels - 1));
    };
}

// Writers

template <class Output>
struct WriteValue {
    void operator()(int value, uint8_t* to) const {
        const auto output = static_cast<Output>(value);
        // Copied as bytes, so the target address needs no particular alignment.
        std::memcpy(to, &output, sizeof output);
    }
};

struct WriteGreyAsColour {
    // All three bytes are equal, so this serves Rgb and Bgr alike.
    void operator()(int grey, uint8_t* to) const { to[0] = to[1] = to[2] = static_cast<uint8_t>(grey); }
};

template <class Writer>
auto Through(std::span<const int32_t> table, Writer write) {
    // Keeps only a pointer, so the table must outlive the loop. The index is not checked: each
    // value that the reader can return needs an entry.
    return [entries = table.data(), write](int value, uint8_t* to) { write(entries[value], to); };
}

// Points into the lookup's own tables, which must stay in place while this is used. Indices are
// not checked here either.
struct ChannelTables {
    const int32_t* red;
    const int32_t* green;
    const int32_t* blue;

    explicit ChannelTables(const CLookup& lookup)
        : red(lookup.GetRedTable().data()), green(lookup.GetGreenTable().data()), blue(lookup.GetBlueTable().data()) {}

    Colour operator()(Colour colour) const { return {red[colour.red], green[colour.green], blue[colour.blue]}; }
};

auto WriteColour(const Conversion& conversion, const CLookup& lookup) {
    // Red's byte offset in the target; blue takes the opposite end, and green is always at 1.
    const int red = conversion.Format() == OutputFormat::Bgr ? 2 : 0;
    return [tables = ChannelTables(lookup), red, blue = 2 - red](Colour colour, uint8_t* to) {
        const Colour shown = tables(colour);
        to[red] = static_cast<uint8_t>(shown.red);
        to[1] = static_cast<uint8_t>(shown.green);
        to[blue] = static_cast<uint8_t>(shown.blue);
    };
}

int Weigh(Colour colour) {
    return static_cast<int>(GreyOf(colour.red, colour.green, colour.blue));
}

// The cases

void CopyStored(const Conversion& conversion) {
    const int samples = conversion.Layout().samples;
    const int sampleBytes = conversion.Layout().BytesPerSample();
    const int pixelBytes = samples * sampleBytes;
    // A wider pixel would spill into the next one and, at the end of a row, past it. Three samples
    // of 2 bytes need 6 bytes per target pixel.
    if (pixelBytes > conversion.request.target.bytesPerPixel) {
        ThrowDicomError(Error::BadPixelData);
    }
    // Where pixels lie back to back on both sides, whole runs are copied at once. Otherwise each
    // pixel's samples are gathered from their places in the source and written next to each other.
    if (conversion.loop.HasPackedRuns(pixelBytes, pixelBytes)) {
        conversion.loop.ForEachRun(
            [=](const uint8_t* from, uint8_t* to, std::size_t count) { std::memcpy(to, from, count * pixelBytes); });
        return;
    }
    conversion.loop.ForEachPixel([=, step = conversion.source.pixels.SampleStep()](const uint8_t* from, uint8_t* to) {
        for (int sample = 0; sample < samples; ++sample) {
            for (int byte = 0; byte < sampleBytes; ++byte) {
                *to++ = from[sample * step + byte];
            }
        }
    });
}

// No lookup is involved, so of the display settings only the window's width and level take effect
// here.
void ConvertGrey32(const Conversion& conversion) {
    if (IsColourFormat(conversion.Format())) {
        conversion.Run(ReadWindowed(conversion, 8), WriteGreyAsColour());
    } else if (conversion.Format() == OutputFormat::Grey16) {
        conversion.Run(ReadWindowed(conversion, std::clamp(conversion.request.outputBits, 1, 16)),
                       WriteValue<uint16_t>());
    } else {
        const DevicePalette* palette =
            conversion.Format() == OutputFormat::PaletteIndex ? conversion.request.palette : nullptr;
        // The windowed grey is an index from 0 to 255. This table turns it into a palette index
        // or, without a palette, into itself.
        std::array<int32_t, 256> outputs{};
        for (int grey = 0; grey < 256; ++grey) {
            outputs[grey] = palette ? palette->IndexOfGrey(static_cast<uint8_t>(grey)) : grey;
        }
        conversion.Run(ReadWindowed(conversion, 8), Through(outputs, WriteValue<uint8_t>()));
    }
}

/// Of a grey or palette pixel, or of the luminance of another.
template <class Sample>
void ConvertFirstSampleToGrey(const Conversion& conversion, const CLookup& lookup) {
    const ReadFirstSample<Sample> read;
    // A single value per pixel needs one table, and the green one is used.
    const std::span<const int32_t> table = lookup.GetGreenTable();
    if (conversion.Format() != OutputFormat::Grey16) {
        // Tightly packed pixels can take the faster byte table. Building it costs a pass over all
        // entries, and it has to live until the runs are done.
        if (conversion.loop.HasPackedRuns(sizeof(Sample), 1)) {
            const ByteTable bytes(table);
            conversion.loop.ForEachRun([&bytes](const uint8_t* from, uint8_t* to, std::size_t count) {
                bytes.LookUp(std::span(reinterpret_cast<const Sample*>(from), count), to);
            });
        } else {
            conversion.Run(read, Through(table, WriteValue<uint8_t>()));
        }
    } else if (sizeof(Sample) == 1 && lookup.IsIdentity()) {
        // An identity table would leave 8-bit values at the bottom of a deeper output range, so
        // they are shifted up: for 12 output bits the shift is 4, and 255 becomes 4080.
        const int shift = std::clamp(conversion.request.outputBits - 8, 0, 8);
        conversion.Run([=](const uint8_t* pixel) { return read(pixel) << shift; }, WriteValue<uint16_t>());
    } else {
        conversion.Run(read, Through(table, WriteValue<uint16_t>()));
    }
}

template <class Sample>
void ConvertToGrey(const Conversion& conversion, const CLookup& lookup) {
    // Only RGB and BGR have to be weighed into a grey. The other models have a usable value in
    // their first sample.
    if (conversion.source.model != ColourModel::Rgb && conversion.source.model != ColourModel::Bgr) {
        ConvertFirstSampleToGrey<Sample>(conversion, lookup);
        return;
    }
    const auto read = ReadRgb<Sample>(conversion);
    // For 16-bit output each channel goes through its own table before weighing. For 8-bit output
    // the colour is weighed first and the grey goes through one table. The two orders agree only
    // for suitable tables, so they are not interchangeable.
    if (conversion.Format() == OutputFormat::Grey16) {
        conversion.Run(
            [read, tables = ChannelTables(lookup)](const uint8_t* pixel) { return Weigh(tables(read(pixel))); },
            WriteValue<uint16_t>());
    } else {
        conversion.Run([read](const uint8_t* pixel) { return Weigh(read(pixel)); },
                       Through(lookup.GetGreenTable(), WriteValue<uint8_t>()));
    }
}

template <class Sample>
void ConvertToColour(const Conversion& conversion, const CLookup& lookup) {
    // Holds the tables and the byte order of the target, and is shared by all colour sources
    // below.
    const auto write = WriteColour(conversion, lookup);
    const ReadFirstSample<Sample> readValue;
    switch (conversion.source.model) {
        case ColourModel::Rgb:
        case ColourModel::Bgr:
            return conversion.Run(ReadRgb<Sample>(conversion), write);
        case ColourModel::Ybr:
        case ColourModel::YbrIct:
            return conversion.Run(ReadYCbCr<Sample>(conversion), write);
        case ColourModel::YbrRct:
            return conversion.Run(ReadReversibleTransform<Sample>(conversion), write);
        // Grey and palette pixels have a single value and are handled after the switch.
        default:
            break;
    }
    // When the lookup yields greys, one table access per pixel is enough.
    if (lookup.IsGrey()) {
        conversion.Run(readValue, Through(lookup.GetGreenTable(), WriteGreyAsColour()));
    } else {
        // The one value indexes all three tables, which is how it gains a colour: value 7 becomes
        // red[7], green[7] and blue[7].
        conversion.Run(readValue, [write](int value, uint8_t* to) { write({value, value, value}, to); });
    }
}

/// Whether the source's bytes are laid out as the target's format has them.
bool IsInTargetFormat(const Conversion& conversion) {
    const ColourModel model = conversion.source.model;
    const OutputFormat format = conversion.Format();
    return conversion.Layout().BytesPerSample() == 1 && conversion.Layout().samples == 3 &&
           ((model == ColourModel::Rgb && format == OutputFormat::Rgb) ||
            (model == ColourModel::Bgr && format == OutputFormat::Bgr) ||
            (model == ColourModel::Ybr && format == OutputFormat::Ybr));
}

template <class Sample>
void ConvertThroughTables(const Conversion& conversion, RenderCache& cache) {
    const RenderRequest& request = conversion.request;
    // The lookup is kept in the cache by its stages, so a later render with the same stages gets
    // it again.
    CLookup& lookup = cache.LookupFor(request.stages);
    // Has to precede the questions about identity and grey and any use of the tables. The last
    // value, 255 or 65535, is the largest sample, so that the unchecked indexing stays inside the
    // tables. The request's frame must be set.
    lookup.Prepare(conversion.view, {.format = conversion.Format(),
                                     .stages = request.stages,
                                     .outputBits = request.outputBits,
                                     .last = std::numeric_limits<Sample>::max(),
                                     .frame = *request.frame,
                                     .raw = conversion.source.subtracted,
                                     .calibration = request.calibration,
                                     .palette = request.palette});

    // If neither the layout nor the values change, the bytes can be copied as they are.
    if (IsInTargetFormat(conversion) && lookup.IsIdentity()) {
        CopyStored(conversion);
    } else if (IsColourFormat(conversion.Format())) {
        ConvertToColour<Sample>(conversion, lookup);
    } else {
        ConvertToGrey<Sample>(conversion, lookup);
    }
}

void RequireSuitableSamples(const Conversion& conversion) {
    const ColourModel model = conversion.source.model;
    const int bytes = conversion.Layout().BytesPerSample();
    // Four bytes are accepted for Grey32 alone, the one model with a path for them. Readers of
    // three samples reach two steps beyond the first, so fewer samples would make them read
    // outside the pixel.
    const bool knownSize = bytes == 1 || bytes == 2 || (bytes == 4 && model == ColourModel::Grey32);
    if (!knownSize || conversion.Layout().samples < (HasThreeSamples(model) ? 3 : 1)) {
        ThrowDicomError(Error::InvalidBitsForPhotometric, conversion.Layout().bitsAllocated,
                        conversion.view.message.GetPhotometric());
    }
}

}  // namespace

void ConvertPixels(const ImageView& view, RenderCache& cache, const RenderRequest& request,
                   const ConversionSource& source, const IndexMaps& maps) {
    const Conversion conversion{view, request, source, {source.pixels, maps, request.target}};
    // These formats skip the sample check and the lookup. A Ybr target is filled only from 8-bit
    // Ybr pixels; for any other source it is left untouched.
    if (conversion.Format() == OutputFormat::Stored || conversion.Format() == OutputFormat::Ybr) {
        if (conversion.Format() == OutputFormat::Stored || IsInTargetFormat(conversion)) {
            CopyStored(conversion);
        }
        return;
    }
    RequireSuitableSamples(conversion);
    switch (conversion.Layout().BytesPerSample()) {
        case 1:
            return ConvertThroughTables<uint8_t>(conversion, cache);
        case 2:
            return ConvertThroughTables<uint16_t>(conversion, cache);
        // After the check above, only 4-byte Grey32 samples get here.
        default:
            return ConvertGrey32(conversion);
    }
}

}  // namespace halvane
