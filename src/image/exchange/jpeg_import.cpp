#include "image/exchange/jpeg_import.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "codec/jpeg.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "frame/uids.h"
#include "image/exchange/imported_pixels.h"
#include "pixel/codec_fault.h"
#include "pixel/lossy_marks.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

using Bytes = std::span<const std::uint8_t>;

/// The label says how the stream is coded, since other readers go by it: YCbCr is YBR_FULL_422 when its chroma has
/// fewer samples than its luma, and YBR_FULL otherwise (PS3.5 8.2.1). "ImportAsYBR" above 1 asks for YBR_FULL always.
const char* PhotometricOf(const FrameLayout& layout, const JpegColourCoding& coding) {
    if (layout.samples == 1) {
        return "MONOCHROME2";
    }
    if (coding.colour == JpegColour::Unspecified) {
        ThrowDicomError(Error::UnsupportedJpegColourSpace);
    }
    if (coding.colour == JpegColour::Rgb) {
        return "RGB";
    }
    const bool alwaysFull = GetRegWord("ImportAsYBR", 0) > 1;
    return coding.subsampled && !alwaysFull ? "YBR_FULL_422" : "YBR_FULL";
}

/// Without the JFIF and comment segments that open a picture file. The stream's header has been read once.
std::string WithoutFileSegments(Bytes stream) {
    constexpr std::size_t FieldSize = 2;
    constexpr std::uint16_t App0 = 0xFFE0;
    constexpr std::uint16_t Comment = 0xFFFE;

    ByteReader reader(stream);
    std::string kept(AsText(reader.Take(FieldSize)));
    while (reader.Remaining() >= 2 * FieldSize) {
        ByteReader segment = reader;
        if (const std::uint16_t marker = segment.U16BE(); marker != App0 && marker != Comment) {
            break;
        }
        reader.Skip(std::min(FieldSize + segment.U16BE(), reader.Remaining()));
    }
    return kept.append(AsText(reader.Rest()));
}

void MarkAsSecondaryCapture(CMessage& image) {
    image.AddString(tag::ImageType, "DERIVED\\SECONDARY");
    image.AddString(tag::SOPClassUID, uid::SecondaryCaptureImageStorage);
    image.AddString(tag::Modality, "OT");
    image.AddString(tag::ConversionType, "DI");
    image.AddString(tag::DigitalImageFormatAcquired, "JPEG Conversion");
    for (const Tag required : {tag::StudyDate, tag::StudyTime, tag::AccessionNumber, tag::ReferringPhysicianName,
                               tag::PatientName, tag::PatientID, tag::PatientBirthDate, tag::PatientSex, tag::StudyID,
                               tag::SeriesNumber, tag::InstanceNumber}) {
        if (!image.Has(required)) {
            image.AddEmpty(required);
        }
    }
}

/// The marks of the picture's own compression replace those of the pixels that it replaces. Its size is taken without
/// the segments that only a file has, as the size of a frame that the module compresses is.
void MarkAsCompressed(CMessage& image, const FrameLayout& layout, std::size_t streamSize) {
    image.AddString(tag::LossyImageCompression, "01");
    image.RemoveAttribute(tag::LossyImageCompressionRatio);
    image.RemoveAttribute(tag::LossyImageCompressionMethod);
    AddCompressionRatio(image, static_cast<double>(layout.FrameSize()) / static_cast<double>(streamSize),
                        LossyCompressionMethod(uid::JPEGBaseline));
}

}  // namespace

void JpegToDicomImage(CMessage& image, Bytes stream) try {
    const FrameLayout layout = ReadJpegLayout(stream);
    const char* photometric = PhotometricOf(layout, ReadJpegColour(stream));
    const CPixelBufferPtr fragment = CPixelBuffer::Adopt(WithoutFileSegments(stream));

    const std::scoped_lock lock(image.Lock());
    SetImportedPixels(image, layout, photometric, MakePixelDataFromFragment(fragment, uid::JPEGBaseline));
    image.SetTransferSyntax(uid::JPEGBaseline);
    MarkAsSecondaryCapture(image);
    MarkAsCompressed(image, layout, fragment->Size());
} catch (const CodecError& error) {
    ThrowCodecFault(error);
}

}  // namespace halvane
