#include "support/jpeg_picture.h"

// clang-format off
#include <cstdio>  // which the library's header needs first
#include <jpeg8/jpeglib.h>
// clang-format on

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace halvane::test {
namespace {

/// One of the library's codec objects, which throws its errors.
template <class Record>
struct Codec : Record {
    Codec() : Record{} {
        jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr codec) {
            std::array<char, JMSG_LENGTH_MAX> text{};
            codec->err->format_message(codec, text.data());
            throw std::runtime_error(text.data());
        };
        this->err = &errors;
    }
    ~Codec() { jpeg_destroy(reinterpret_cast<j_common_ptr>(static_cast<Record*>(this))); }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    jpeg_error_mgr errors{};
};

}  // namespace

std::vector<std::uint8_t> JpegPicture(const FrameLayout& layout, std::span<const std::uint8_t> pixels,
                                      const JpegPictureOptions& options) {
    Codec<jpeg_compress_struct> codec;
    jpeg_create_compress(&codec);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&codec, &output, &size);
    const std::unique_ptr<unsigned char*, void (*)(unsigned char**)> freed(
        &output, [](unsigned char** kept) { std::free(*kept); });

    codec.image_width = layout.columns;
    codec.image_height = layout.rows;
    codec.input_components = layout.samples;
    codec.in_color_space = layout.samples == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&codec);
    if (options.rgb) {
        jpeg_set_colorspace(&codec, JCS_RGB);
    }
    jpeg_set_quality(&codec, options.quality, TRUE);
    codec.comp_info[0].h_samp_factor = options.across;
    codec.comp_info[0].v_samp_factor = options.down;
    for (int i = 1; i < codec.num_components; ++i) {
        codec.comp_info[i].h_samp_factor = codec.comp_info[i].v_samp_factor = 1;
    }

    jpeg_start_compress(&codec, TRUE);
    const std::size_t rowLength = std::size_t{1} * layout.columns * layout.samples;
    for (std::size_t row = 0; row < codec.image_height; ++row) {
        auto* line = const_cast<JSAMPLE*>(pixels.data() + row * rowLength);
        jpeg_write_scanlines(&codec, &line, 1);
    }
    jpeg_finish_compress(&codec);
    return {output, output + size};
}

std::vector<std::uint8_t> JpegPixels(std::span<const std::uint8_t> picture) {
    Codec<jpeg_decompress_struct> codec;
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, picture.data(), static_cast<unsigned long>(picture.size()));
    jpeg_read_header(&codec, TRUE);
    jpeg_start_decompress(&codec);
    const std::size_t rowLength = std::size_t{1} * codec.output_width * codec.output_components;
    std::vector<std::uint8_t> pixels(rowLength * codec.output_height);
    while (codec.output_scanline < codec.output_height) {
        JSAMPLE* line = pixels.data() + codec.output_scanline * rowLength;
        jpeg_read_scanlines(&codec, &line, 1);
    }
    jpeg_finish_decompress(&codec);
    return pixels;
}

}  // namespace halvane::test
