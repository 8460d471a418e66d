#pragma once

#include <algorithm>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "frame/uids.h"
#include "pixel/images.h"
#include "support/event_sink.h"
#include "support/network.h"

namespace halvane::test {

/// A file of 16-bit noise that is the same for the same number and differs for any other.
struct NoiseFile {
    NoiseFile(Files& files, int number, int side, const char* sopClass = uid::SecondaryCaptureImageStorage)
        : uid("1.2.3." + std::to_string(number)), pixels(side * side * 2) {
        std::ranges::generate(pixels, std::minstd_rand(number));
        const auto length = static_cast<std::uint16_t>(side);
        const SmartPtr<CMessage> image = WithPixels(Described({length, length, 1, 16}), pixels);
        image->AddString(tag::SOPClassUID, sopClass);
        image->AddString(tag::SOPInstanceUID, uid);
        image->AddUS(tag::BitsStored, 16);
        image->AddUS(tag::HighBit, 15);
        image->AddUS(tag::PixelRepresentation, 0);
        path = files.Save(Encoded(*image, uid::ExplicitVRLittleEndian));
    }

    /// Pixel Data is the last element, so an uncompressed little-endian copy ends with these pixels.
    bool IsAtEndOf(const Bytes& copy) const {
        return copy.size() > pixels.size() && std::equal(pixels.rbegin(), pixels.rend(), copy.rbegin());
    }

    bool IsIn(const Value& image) const {
        return IsAtEndOf(image.Call("WriteArray", true, uid::ExplicitVRLittleEndian).Bytes());
    }

    std::string uid;
    Bytes pixels;
    std::filesystem::path path;
};

inline std::size_t Occurrences(std::string_view text, std::string_view of) {
    std::size_t count = 0;
    for (std::size_t at = text.find(of); at != text.npos; at = text.find(of, at + 1)) {
        ++count;
    }
    return count;
}

/// A host whose DicomServer listens on a free port, and which keeps the images and errors that it is told of.
class ServedHost : public testing::Test {
protected:
    void SetUp() override {
        constexpr long ErrorInfo = 1;
        events_.emplace(server_);
        events_->On("ImageReceived", [this](IncomingCall& call) {
            EXPECT_EQ(GetCurrentThreadId(), thread_);
            received_.push_back(call[0]);
        });
        events_->On("InfoMessage", [this](IncomingCall& call) {
            if (call[0].Long() == ErrorInfo) {
                errors_.push_back(call[1].Text());
            }
        });
        ASSERT_TRUE(server_.Call("Listen", port_).Bool());
    }

    /// The command that points a program at the server.
    PeerCommand Calling(PeerCommand program, const PeerCommand& files = {}) const {
        program.insert(program.end(), {Loopback, std::to_string(port_)});
        program.insert(program.end(), files.begin(), files.end());
        return program;
    }

    /// What the program printed; it is expected to succeed.
    std::string Run(const PeerCommand& program, const PeerCommand& files = {}) const {
        const PeerResult result = RunPeerPumping(Calling(program, files));
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    const DWORD thread_ = GetCurrentThreadId();
    const long port_ = FreePort();
    Files files_;
    std::vector<Value> received_;
    std::vector<std::string> errors_;
    Value server_ = Create("DicomServer");
    std::optional<EventSink> events_;
};

}  // namespace halvane::test
