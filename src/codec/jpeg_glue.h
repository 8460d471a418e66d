#pragma once

#ifndef JPEGLIB_H
#error Include the jpeglib.h of one build first.
#endif

#include <algorithm>
#include <array>
#include <type_traits>

#include "codec/jpeg_build.h"

namespace halvane {

// The same names mean other types and functions in the other build, so none may be seen outside its translation unit.
namespace {

constexpr bool TwelveBits = BITS_IN_JSAMPLE == 12;
constexpr CodecFault LibraryFault = TwelveBits ? CodecFault::Jpeg12Error : CodecFault::Jpeg8Error;

/// A sample as the frame holds it. The library's own 12-bit type is signed.
using Sample = std::make_unsigned_t<JSAMPLE>;

/// Throws the library's errors, and ignores its warnings of damaged data.
struct ErrorManager : jpeg_error_mgr {
    ErrorManager() {
        jpeg_std_error(this);
        emit_message = [](j_common_ptr, int) {};
        error_exit = [](j_common_ptr codec) {
            std::array<char, JMSG_LENGTH_MAX> text{};
            codec->err->format_message(codec, text.data());
            throw CodecError(LibraryFault, text.data());
        };
    }
};

/// Owns one of the library's two kinds of codec object.
template <class Record>
class Codec : public Record {
public:
    Codec() : Record{} { this->err = &errors_; }
    ~Codec() { jpeg_destroy(reinterpret_cast<j_common_ptr>(static_cast<Record*>(this))); }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

private:
    ErrorManager errors_;
};

/// Appends the stream to a vector.
class Destination : public jpeg_destination_mgr {
public:
    explicit Destination(std::vector<std::uint8_t>& output) : jpeg_destination_mgr{}, output_(output) {
        init_destination = [](j_compress_ptr codec) { Of(codec).Flush(0); };
        empty_output_buffer = [](j_compress_ptr codec) -> boolean {
            Of(codec).Flush(ChunkSize);
            return TRUE;
        };
        term_destination = [](j_compress_ptr codec) { Of(codec).Flush(ChunkSize - codec->dest->free_in_buffer); };
    }

private:
    static constexpr std::size_t ChunkSize = 16384;

    static Destination& Of(j_compress_ptr codec) { return static_cast<Destination&>(*codec->dest); }

    void Flush(std::size_t count) {
        output_.insert(output_.end(), chunk_.data(), chunk_.data() + count);
        next_output_byte = chunk_.data();
        free_in_buffer = ChunkSize;
    }

    std::vector<std::uint8_t>& output_;
    std::array<JOCTET, ChunkSize> chunk_;
};

/// A scan of a few bytes costs a pass over the whole image, so a stream could keep the library busy for hours.
void LimitScans(j_common_ptr codec) {
    constexpr int MaxScans = 500;
    if (reinterpret_cast<j_decompress_ptr>(codec)->input_scan_number > MaxScans) {
        throw CodecError(LibraryFault, "Too many scans in JPEG data");
    }
}

/// Takes no memory that depends on the size of the image.
FrameLayout ReadHeader(jpeg_decompress_struct& codec, std::span<const std::uint8_t> source) {
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, source.data(), static_cast<unsigned long>(source.size()));
    jpeg_read_header(&codec, TRUE);
    return {.columns = static_cast<int>(codec.image_width),
            .rows = static_cast<int>(codec.image_height),
            .samples = codec.num_components,
            .bitsAllocated = 8 * sizeof(Sample)};
}

/// Whether the library had a reason to choose YCbCr, which is also its guess when it has none. A frame labelled RGB
/// should be coded as RGB (PS3.5 8.2.1), but many are not, so such a reason outweighs the label.
bool ShowsSignsOfYCbCr(const jpeg_decompress_struct& codec) {
    const jpeg_component_info& first = codec.comp_info[0];
    const jpeg_component_info& second = codec.comp_info[1];
    const bool subsampled = first.h_samp_factor != second.h_samp_factor || first.v_samp_factor != second.v_samp_factor;
    // An imported JFIF picture has lost its marker, but still numbers its components from 1.
    const bool numberedAsInJfif = first.component_id == 1;
    return codec.saw_JFIF_marker || codec.saw_Adobe_marker || subsampled || numberedAsInJfif;
}

void ChooseColourSpaces(jpeg_decompress_struct& codec, const JpegDecodeOptions& options) {
    if (options.colour == JpegColour::YCbCr) {
        codec.jpeg_color_space = codec.out_color_space = JCS_YCbCr;
    } else if (options.colour == JpegColour::Rgb && codec.jpeg_color_space == JCS_YCbCr && !ShowsSignsOfYCbCr(codec)) {
        codec.jpeg_color_space = JCS_RGB;
    }
}

/// Rows between the library, which interleaves them, and a frame. Samples are counted from the start of the frame.
class RowMap {
public:
    explicit RowMap(const FrameLayout& layout) : layout_(layout) {}

    std::size_t Length() const { return std::size_t{1} * layout_.columns * layout_.samples; }
    bool Interleaved() const { return !layout_.planar || layout_.samples == 1; }

    /// Calls `visit(index in the library's row, index in the frame)` for each sample of a row.
    template <class Visit>
    void ForEach(std::size_t row, Visit visit) const {
        const std::size_t planes = Interleaved() ? 1 : layout_.samples;
        const std::size_t width = Length() / planes;
        for (std::size_t plane = 0; plane < planes; ++plane) {
            const std::size_t start = (plane * layout_.rows + row) * width;
            for (std::size_t i = 0; i < width; ++i) {
                visit(i * planes + plane, start + i);
            }
        }
    }

private:
    FrameLayout layout_;
};

std::vector<JSAMPROW> RowsInPlace(const std::uint8_t* frame, const FrameLayout& layout) {
    // The library has one type for the rows that it reads and those that it writes.
    auto* const samples = reinterpret_cast<JSAMPROW>(const_cast<std::uint8_t*>(frame));
    std::vector<JSAMPROW> rows(layout.rows);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = samples + row * RowMap(layout).Length();
    }
    return rows;
}

void ReadInPlace(jpeg_decompress_struct& codec, const FrameLayout& layout, std::uint8_t* frame) {
    std::vector<JSAMPROW> rows = RowsInPlace(frame, layout);
    while (codec.output_scanline < codec.output_height) {
        jpeg_read_scanlines(&codec, &rows[codec.output_scanline], codec.output_height - codec.output_scanline);
    }
}

template <class FrameSample>
void ReadRearranged(jpeg_decompress_struct& codec, const FrameLayout& layout, FrameSample* frame, Sample highest) {
    const RowMap map(layout);
    std::vector<JSAMPLE> buffer(map.Length());
    JSAMPROW line = buffer.data();
    for (int row = 0; row < layout.rows; ++row) {
        jpeg_read_scanlines(&codec, &line, 1);
        map.ForEach(row, [=](std::size_t from, std::size_t to) { frame[to] = std::min<Sample>(line[from], highest); });
    }
}

void WriteInPlace(jpeg_compress_struct& codec, const FrameLayout& layout, const std::uint8_t* frame) {
    std::vector<JSAMPROW> rows = RowsInPlace(frame, layout);
    jpeg_write_scanlines(&codec, rows.data(), codec.image_height);
}

/// Also limits the samples, which the library uses as indices without a check.
void WriteRearranged(jpeg_compress_struct& codec, const FrameLayout& layout, const Sample* frame) {
    const RowMap map(layout);
    std::vector<JSAMPLE> buffer(map.Length());
    JSAMPROW line = buffer.data();
    for (int row = 0; row < layout.rows; ++row) {
        map.ForEach(row,
                    [=](std::size_t to, std::size_t from) { line[to] = std::min<Sample>(frame[from], MAXJSAMPLE); });
        jpeg_write_scanlines(&codec, &line, 1);
    }
}

void SetUpCompression(jpeg_compress_struct& codec, const FrameLayout& layout, const JpegEncodeOptions& options) {
    const bool grey = layout.samples == 1;
    codec.image_width = layout.columns;
    codec.image_height = layout.rows;
    codec.input_components = layout.samples;
    codec.in_color_space = grey ? JCS_GRAYSCALE : options.colour == JpegColour::YCbCr ? JCS_YCbCr : JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, options.quality, options.forceBaseline && !TwelveBits);
    codec.write_JFIF_header = options.jfif;
    if (!options.jfif) {
        // From the library's 4:2:0 to the 4:2:2 that DICOM has a name for.
        codec.comp_info[0].v_samp_factor = 1;
    }
}

}  // namespace

template <int Bits>
void JpegBuild<Bits>::Decode(std::span<const std::uint8_t> source, const FrameLayout& layout,
                             std::span<std::uint8_t> frame, const JpegDecodeOptions& options) {
    jpeg_progress_mgr progress{.progress_monitor = &LimitScans};
    Codec<jpeg_decompress_struct> codec;
    const FrameLayout coded = ReadHeader(codec, source);
    if (coded.columns != layout.columns || coded.rows != layout.rows || coded.samples != layout.samples) {
        throw CodecError(CodecFault::LayoutMismatch);
    }
    if (layout.samples == 3) {
        ChooseColourSpaces(codec, options);
    }
    codec.progress = &progress;
    jpeg_start_decompress(&codec);

    const bool limited = TwelveBits && options.bitsStored > 0 && options.bitsStored < Bits;
    const Sample highest = (1 << (limited ? options.bitsStored : Bits)) - 1;
    if (layout.BytesPerSample() == coded.BytesPerSample() && RowMap(layout).Interleaved() && !limited) {
        ReadInPlace(codec, layout, frame.data());
    } else if (layout.BytesPerSample() == 1) {
        ReadRearranged(codec, layout, frame.data(), highest);
    } else {
        ReadRearranged(codec, layout, reinterpret_cast<std::uint16_t*>(frame.data()), highest);
    }
    jpeg_finish_decompress(&codec);
}

template <int Bits>
FrameLayout JpegBuild<Bits>::ReadLayout(std::span<const std::uint8_t> source) {
    Codec<jpeg_decompress_struct> codec;
    return ReadHeader(codec, source);
}

template <int Bits>
JpegColourCoding JpegBuild<Bits>::ReadColour(std::span<const std::uint8_t> source) {
    Codec<jpeg_decompress_struct> codec;
    ReadHeader(codec, source);
    const std::span<const jpeg_component_info> components(codec.comp_info, codec.num_components);
    const auto samplesOtherwise = [first = components.front()](const jpeg_component_info& component) {
        return component.h_samp_factor != first.h_samp_factor || component.v_samp_factor != first.v_samp_factor;
    };
    const bool subsampled = std::ranges::any_of(components, samplesOtherwise);
    if (codec.jpeg_color_space == JCS_YCbCr) {
        return {JpegColour::YCbCr, subsampled};
    }
    return {codec.jpeg_color_space == JCS_RGB ? JpegColour::Rgb : JpegColour::Unspecified, subsampled};
}

template <int Bits>
void JpegBuild<Bits>::Encode(std::span<const std::uint8_t> frame, const FrameLayout& layout,
                             const JpegEncodeOptions& options, std::vector<std::uint8_t>& output) {
    Destination destination(output);
    Codec<jpeg_compress_struct> codec;
    jpeg_create_compress(&codec);
    codec.dest = &destination;
    SetUpCompression(codec, layout, options);
    jpeg_start_compress(&codec, TRUE);
    if (RowMap(layout).Interleaved() && !TwelveBits) {
        WriteInPlace(codec, layout, frame.data());
    } else {
        WriteRearranged(codec, layout, reinterpret_cast<const Sample*>(frame.data()));
    }
    jpeg_finish_compress(&codec);
}

}  // namespace halvane
