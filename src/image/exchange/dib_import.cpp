/*
 * Parses a packed DIB or BMP file and turns it into one frame of 8-bit samples for a message.
 * ReadBitmap checks the input and gathers it in a Bitmap first, so a malformed one raises its
 * error before the message is touched. The depth then decides the path: indexed bitmaps keep their
 * indices beside a palette or become grey, and the others become RGB or grey. Both paths use
 * Unpack, which drops the row padding and puts the top row first, and SetFrame, which installs the
 * result.
 */
#include "image/exchange/dib_import.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "frame/error.h"
#include "image/exchange/imported_pixels.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

using Bytes = std::span<const std::uint8_t>;

/// Red, green and blue.
using ChannelMasks = std::array<std::uint32_t, 3>;

/// A bitmap whose rows are all there, and whose palette has an entry if it needs one.
struct Bitmap {
    FrameLayout layout;
    int depth = 0;
    bool topDown = false;
    ChannelMasks masks = {};
    std::vector<RGBQUAD> palette = {};
    std::size_t pitch = 0;
    // A view of the caller's bytes, not a copy, so they must outlive the Bitmap.
    Bytes bits = {};

    bool IsIndexed() const { return depth <= 8; }
    // `row` counts from the top of the picture. In a bottom-up bitmap of 3 rows, row 0 is the last
    // one stored, at 2 * pitch.
    const std::uint8_t* Row(int row) const { return &bits[(topDown ? row : layout.rows - 1 - row) * pitch]; }
};

Bitmap DescribeBitmap(const BITMAPINFOHEADER& header) {
    // Rows and Columns are stored as 16-bit values. The limit also keeps `biWidth * depth` within
    // an int, and rules out the one negative height that std::abs cannot negate.
    constexpr int LongestSide = 0xFFFF;
    constexpr std::array Depths{4, 8, 16, 24, 32};
    if (header.biSize < sizeof header || header.biWidth < 1 || header.biWidth > LongestSide || header.biHeight == 0 ||
        header.biHeight < -LongestSide || header.biHeight > LongestSide) {
        ThrowDicomError(Error::BadPixelData);
    }
    const int depth = header.biBitCount;
    if (std::ranges::count(Depths, depth) == 0) {
        ThrowDicomError(Error::UnsupportedBitmapDepth, depth);
    }
    if (header.biCompression != BI_RGB && (header.biCompression != BI_BITFIELDS || (depth != 16 && depth != 32))) {
        ThrowDicomError(Error::UnknownImportExportFormat, "compressed bitmap");
    }
    // Rows are padded to a multiple of 4 bytes: 5 columns of 24 bits are 120 bits, and (120 + 31)
    // / 32 * 4 = 16 bytes. The masks are defaults, with 5 bits a channel at depth 16, which
    // ReadBitmap overwrites when the bitmap brings its own.
    return {.layout = {.columns = static_cast<int>(header.biWidth), .rows = std::abs(int{header.biHeight})},
            .depth = depth,
            .topDown = header.biHeight < 0,
            .masks = depth == 16 ? ChannelMasks{0x7C00, 0x03E0, 0x001F} : ChannelMasks{0xFF0000, 0xFF00, 0xFF},
            .pitch = static_cast<std::size_t>(header.biWidth * depth + 31) / 32 * 4};
}

Bytes TakeArray(ByteReader& reader, std::uint64_t count, std::size_t itemSize) {
    // The product is formed in 64 bits, so a large count from the header cannot wrap round to a
    // small size.
    if (count * itemSize > reader.Remaining()) {
        throw EndOfInput();
    }
    return reader.Take(count * itemSize);
}

/// A bitmap without indices may still suggest a palette, which is passed over.
void ReadPalette(ByteReader& reader, std::uint32_t coloursUsed, Bitmap& bitmap) {
    const std::uint32_t indices = bitmap.IsIndexed() ? 1 << bitmap.depth : 0;
    // A count of 0 stands for the full table of 16 or 256 entries, or for none without indices.
    // The whole stated table is taken, even entries that the loop drops, because the pixels may
    // follow it directly.
    ByteReader entries(TakeArray(reader, coloursUsed != 0 ? coloursUsed : indices, sizeof(RGBQUAD)));
    while (!entries.AtEnd() && bitmap.palette.size() < indices) {
        bitmap.palette.push_back(entries.Read<RGBQUAD>());
    }
}

Bitmap ReadBitmap(Bytes bytes) try {
    ByteReader reader(bytes);
    const std::uint32_t bitsOffset = AsText(bytes).starts_with("BM") ? reader.Read<BITMAPFILEHEADER>().bfOffBits : 0;
    const auto header = reader.Read<BITMAPINFOHEADER>();
    Bitmap bitmap = DescribeBitmap(header);

    // The masks follow the first kind of header, and are the next fields of the later kinds.
    std::size_t headerRead = sizeof header;
    if (header.biCompression == BI_BITFIELDS) {
        bitmap.masks = reader.Read<ChannelMasks>();
        headerRead += sizeof bitmap.masks;
    }
    // Skips the rest of a longer header: 124 - 52 = 72 bytes for one of 124 with masks. In a
    // 40-byte header the masks lie beyond biSize, and std::min keeps the unsigned difference at 0.
    reader.Skip(header.biSize - std::min<std::size_t>(header.biSize, headerRead));
    ReadPalette(reader, header.biClrUsed, bitmap);

    // The offset counts from the start of the file, hence the new reader. Without one, the pixels
    // start right after the palette.
    if (bitsOffset != 0) {
        reader = ByteReader(bytes);
        reader.Skip(bitsOffset);
    }
    bitmap.bits = TakeArray(reader, bitmap.layout.rows, bitmap.pitch);
    return bitmap;
} catch (const EndOfInput&) {
    ThrowDicomError(Error::ShortPixelData);
}

/// A frame of what `pixelAt(row, column)` gives: a byte, or an array of them.
template <class PixelAt>
CPixelBufferPtr Unpack(const Bitmap& bitmap, PixelAt pixelAt) {
    using Pixel = std::invoke_result_t<PixelAt, const std::uint8_t*, int>;
    CPixelBufferPtr frame = CPixelBuffer::Allocate(bitmap.layout.PixelCount() * sizeof(Pixel));
    Pixel* next = frame->WritableSamples<Pixel>().data();
    for (int row = 0; row < bitmap.layout.rows; ++row) {
        const std::uint8_t* source = bitmap.Row(row);
        for (int column = 0; column < bitmap.layout.columns; ++column) {
            *next++ = pixelAt(source, column);
        }
    }
    return frame;
}

void SetFrame(CMessage& image, FrameLayout layout, int samples, std::string_view photometric, CPixelBufferPtr frame) {
    layout.samples = samples;
    SetImportedPixels(image, layout, photometric, MakePixelDataFromBuffer(std::move(frame)));
}

template <class Pixel, class IsGrey>
bool BecomesMonochrome(ImportColour colour, std::span<const Pixel> pixels, IsGrey isGrey) {
    return colour == ImportColour::Mono || (colour == ImportColour::Automatic && std::ranges::all_of(pixels, isGrey));
}

// Bitmaps with a palette

void SetPaletteChannel(CMessage& image, const Bitmap& bitmap, BYTE RGBQUAD::*channel, Tag descriptor, Tag data) {
    std::vector<std::uint16_t> entries;
    for (const RGBQUAD& entry : bitmap.palette) {
        // The byte fills both halves of the 16-bit entry, so 0xFF becomes 0xFFFF and 0x80 becomes
        // 0x8080.
        entries.push_back(entry.*channel << 8 | entry.*channel);
    }
    const std::array<std::uint16_t, 3> countFirstAndBits{static_cast<std::uint16_t>(entries.size()), 0, 16};
    image.AddBinary<std::uint16_t>(descriptor, countFirstAndBits);
    image.AddBinary<std::uint16_t>(data, entries);
}

void ImportIndexed(CMessage& image, const Bitmap& bitmap, ImportColour colour) {
    const int lastEntry = static_cast<int>(bitmap.palette.size()) - 1;
    const CPixelBufferPtr frame = Unpack(bitmap, [&](const std::uint8_t* row, int column) -> std::uint8_t {
        // At 4 bits two pixels share a byte, the left one in the high half: 0x3A gives 3, then 10.
        const int index = bitmap.depth == 8 ? row[column] : row[column / 2] >> (column % 2 == 0 ? 4 : 0) & 0xF;
        // An index beyond a short palette becomes the last entry, which keeps the lookups below in
        // range. ReadPalette leaves at least one entry, so lastEntry is not negative.
        return std::min(index, lastEntry);
    });
    const auto isGrey = [&](std::uint8_t index) {
        const RGBQUAD& entry = bitmap.palette[index];
        return entry.rgbRed == entry.rgbGreen && entry.rgbRed == entry.rgbBlue;
    };

    // Grey is judged by the entries that pixels use, so unused coloured ones do not matter. Under
    // Mono a coloured entry gives its red.
    if (BecomesMonochrome(colour, frame->Bytes(), isGrey)) {
        for (std::uint8_t& pixel : frame->WritableBytes()) {
            pixel = bitmap.palette[pixel].rgbRed;
        }
        SetFrame(image, bitmap.layout, 1, "MONOCHROME2", frame);
        return;
    }
    // SetFrame comes first because it removes any former palette, and would remove the new tables
    // too. SetImportedPixels takes this lock again, so it must be recursive.
    const std::scoped_lock lock(image.Lock());
    SetFrame(image, bitmap.layout, 1, "PALETTE COLOR", frame);
    SetPaletteChannel(image, bitmap, &RGBQUAD::rgbRed, tag::RedPaletteColorLookupTableDescriptor,
                      tag::RedPaletteColorLookupTableData);
    SetPaletteChannel(image, bitmap, &RGBQUAD::rgbGreen, tag::GreenPaletteColorLookupTableDescriptor,
                      tag::GreenPaletteColorLookupTableData);
    SetPaletteChannel(image, bitmap, &RGBQUAD::rgbBlue, tag::BluePaletteColorLookupTableDescriptor,
                      tag::BluePaletteColorLookupTableData);
}

// Bitmaps of colours

using RgbPixel = std::array<std::uint8_t, 3>;

/// The mask's highest bit becomes that of a byte.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // For mask 0x7C00 the width is 15, and 0x7C00 << 8 >> 15 = 0xF8. The 64 bits keep the top of a
    // mask such as 0xFF000000 during the shift, and an empty mask gives 0.
    return std::uint64_t{pixel & mask} << 8 >> std::bit_width(mask);
}

template <int PixelSize>
CPixelBufferPtr UnpackColours(const Bitmap& bitmap) {
    return Unpack(bitmap, [masks = bitmap.masks](const std::uint8_t* row, int column) {
        std::uint32_t pixel = 0;
        // Copies only the pixel's own bytes, so the last 24-bit pixel is not overrun, and the rest
        // of `pixel` stays 0. The first byte lands lowest.
        std::memcpy(&pixel, row + std::ptrdiff_t{column} * PixelSize, PixelSize);
        return RgbPixel{Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2])};
    });
}

void ImportColours(CMessage& image, const Bitmap& bitmap, ImportColour colour) {
    const CPixelBufferPtr frame = bitmap.depth == 16   ? UnpackColours<2>(bitmap)
                                  : bitmap.depth == 24 ? UnpackColours<3>(bitmap)
                                                       : UnpackColours<4>(bitmap);
    const std::span<const RgbPixel> pixels = frame->Samples<RgbPixel>();
    if (!BecomesMonochrome(colour, pixels, [](const RgbPixel& rgb) { return rgb[0] == rgb[1] && rgb[0] == rgb[2]; })) {
        SetFrame(image, bitmap.layout, 3, "RGB", frame);
        return;
    }
    // One channel is kept as it is: blue, which a 24-bit pixel has first, and otherwise red.
    const int kept = bitmap.depth == 24 ? 2 : 0;
    const CPixelBufferPtr grey = CPixelBuffer::Allocate(pixels.size());
    std::ranges::transform(pixels, grey->WritableBytes().begin(), [kept](const RgbPixel& rgb) { return rgb[kept]; });
    SetFrame(image, bitmap.layout, 1, "MONOCHROME2", grey);
}

}  // namespace

void ImportDIB(CMessage& image, std::span<const std::uint8_t> bytes, ImportColour colour) {
    const Bitmap bitmap = ReadBitmap(bytes);
    if (bitmap.IsIndexed()) {
        ImportIndexed(image, bitmap, colour);
    } else {
        ImportColours(image, bitmap, colour);
    }
}

}  // namespace halvane
