/*
 * Builds small images in memory, encodes them and reads them back for the pixel tests. Described
 * makes the data set, WithPixels adds a value, Encoded turns it into file bytes, and Files stores
 * those and reads them again.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/destinations.h"
#include "data/sources.h"
#include "pixel/pixel_data.h"
#include "support/temp_folder.h"

namespace halvane::test {

using Bytes = std::vector<std::uint8_t>;

// The bytes are copied, so the result stays valid after the buffer is released.
inline Bytes BytesIn(const CPixelBufferPtr& buffer) {
    return {buffer->Bytes().begin(), buffer->Bytes().end()};
}

/// A data set that describes pixels and has none yet.
inline SmartPtr<CMessage> Described(const FrameLayout& layout, int frames = 1,
                                    const char* photometric = "MONOCHROME2") {
    SmartPtr<CMessage> message = Make<CMessage>();
    message->AddString(tag::SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
    message->AddString(tag::SOPInstanceUID, "1.2.3");
    message->AddUS(tag::SamplesPerPixel, layout.samples);
    message->AddString(tag::PhotometricInterpretation, photometric);
    message->AddUS(tag::PlanarConfiguration, layout.planar);
    message->AddInteger(tag::NumberOfFrames, frames);
    message->AddUS(tag::Rows, layout.rows);
    message->AddUS(tag::Columns, layout.columns);
    message->AddUS(tag::BitsAllocated, layout.bitsAllocated);
    return message;
}

// Changes the message it is given and returns it, so calls can be nested. The value is not
// compared with the layout, which lets tests build images that are too short.
inline SmartPtr<CMessage> WithPixels(SmartPtr<CMessage> message, const Bytes& value) {
    message->SetPixelData(MakePixelDataFromBuffer(CPixelBuffer::CopyOf(value)));
    return message;
}

inline Bytes Encoded(CMessage& message, const std::string& syntax) {
    return EncodeDataSet(message, {.write = {.transferSyntax = syntax}}).bytes;
}

/// Files that last as long as the test.
class Files {
public:
    std::filesystem::path Save(const Bytes& bytes) {
        const std::filesystem::path path = NewName();
        WriteBytes(path, bytes);
        return path;
    }

    // Each call saves under a new name, because an image read with mapping allowed may still be
    // using its file.
    SmartPtr<CMessage> Read(const Bytes& bytes, PixelMapping mapping = PixelMapping::Allowed) {
        return ReadDataSetFile(Save(bytes), mapping);
    }

    // Gives 1.dcm, 2.dcm and so on without creating the file, so a peer program can be told to
    // write there.
    std::filesystem::path NewName() { return folder_ / (std::to_string(++count_) + ".dcm"); }

private:
    TempFolder folder_;
    int count_ = 0;
};

}  // namespace halvane::test
