/*
 * Checks how encapsulated Pixel Data is split into frames, read from files and written back.
 * FindFrameStarts is tested on its own with tables and fragments made up for each case. The
 * fixture's tests then go through whole files, either compressed by the DCMTK tools or put
 * together byte by byte with FileWithItems. Reading is repeated with file mapping allowed and
 * forbidden, because both ways must give the same frames and errors.
 */
#include <gmock/gmock.h>

#include "codec/bytes.h"
#include "frame/uids.h"
#include "pixel/frame_starts.h"
#include "pixel/images.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using namespace std::string_literals;

constexpr Tag HighBit{0x0028, 0x0102};
// This tag sorts after Pixel Data (7FE0,0010), so a reader finds it only if it gets past all the
// fragments correctly.
constexpr Tag BehindThePixels{0x7FE1, 0x0010};

class EncapsulatedPixels : public testing::Test {
protected:
    /// A file whose Pixel Data, of undefined length, is followed by just these bytes.
    static Bytes FileWithItems(std::string_view items) {
        // The described message has no pixels, so the encoded file ends where Pixel Data belongs
        // and the element can simply be appended.
        Bytes file = Encoded(*Described({2, 1}), uid::JPEGLossless);
        // The element is tag, VR OB, two reserved bytes and the length 0xFFFFFFFF, which stands
        // for undefined. The s suffix keeps the zero bytes, at which a plain C string would end.
        const std::string element = "\xE0\x7F\x10\0OB\0\0\xFF\xFF\xFF\xFF"s.append(items);
        file.insert(file.end(), element.begin(), element.end());
        return file;
    }

    Files files_;
};

// A start marker counts when the fragment before it closed with an end marker, which is why the
// thumbnail's second start is passed over. Markers go before the fragment count: with four
// fragments for four frames, {0, 2} is still the answer. Where a fragment after an end has no
// start marker, one fragment for each frame is used instead.
TEST(FrameStarts, ComeFromASoundTableOrTheFragmentsButNeverFromAGuess) {
    const std::string begin = "\xFF\xD8..";
    const std::string end = "..\xFF\xD9";
    const std::string whole = "\xFF\xD8\xFF\xD9";
    const std::string other = "....";
    // Table offsets count from the first fragment's item and include the 8-byte item headers.
    // Every fragment here has 4 bytes, so items begin at 0, 12 and 24, and the table {0, 24} means
    // fragments 0 and 2. An offset of 2 hits no item, so that table is dropped and the markers
    // decide.
    const struct {
        const char* what;
        std::vector<std::string> fragments;
        std::vector<std::uint32_t> table;
        std::size_t frames;
        FrameStarts expected;
    } cases[] = {
        {"table", {other, other, other}, {0, 24}, 2, {0, 2}},
        {"table that points between items", {begin, end, whole}, {0, 2}, 2, {0, 2}},
        {"table that goes backwards", {whole, whole}, {12, 0}, 2, {0, 1}},
        {"table that is too short", {whole, whole}, {0}, 2, {0, 1}},
        {"one frame", {other, other}, {}, 1, {0}},
        {"one fragment each", {other, other}, {}, 2, {0, 1}},
        {"markers", {begin, other, end, whole, begin, end}, {}, 3, {0, 3, 4}},
        {"half the frames missing", {begin, end, begin, end}, {}, 4, {0, 2}},
        {"a damaged start", {whole, end, whole}, {}, 3, {0, 1, 2}},
        {"a thumbnail at a fragment's start", {begin, begin, end, whole}, {}, 2, {0, 3}},
        {"nothing to go by", {other, other, other}, {}, 2, {}},
        {"no fragments", {}, {0}, 1, {}},
    };
    for (const auto& [what, fragments, table, frames, expected] : cases) {
        EncapsulatedValue value{.offsets = table};
        for (const std::string& fragment : fragments) {
            value.fragments.push_back(CPixelBuffer::Adopt(fragment));
        }
        EXPECT_EQ(FindFrameStarts(value, uid::JPEGLossless, frames), expected) << what;
    }
}

TEST_F(EncapsulatedPixels, APeersFragmentedFramesDecodeAndAreWrittenBackWithATableThatItCanUse) {
    constexpr FrameLayout Layout{48, 48, 1, 16};
    Bytes value(3 * Layout.FrameSize());
    for (std::size_t index = 0; index < value.size(); ++index) {
        value[index] = static_cast<std::uint8_t>(index * index / 7);
    }
    const SmartPtr<CMessage> source = WithPixels(Described(Layout, 3), value);
    // Described leaves these attributes out, but the peer needs a complete image description to
    // compress from.
    source->AddUS(tag::BitsStored, 16);
    source->AddUS(HighBit, 15);
    source->SetAttribute(Make<CDataElement>(BehindThePixels, VR::LO, "Private"));
    source->AddUS(tag::PixelRepresentation, 0);
    const std::filesystem::path native = files_.Save(Encoded(*source, uid::ExplicitVRLittleEndian));

    for (const char* table : {"+ot", "-ot"}) {
        const std::filesystem::path compressed = files_.NewName();
        // The option +fs 1 limits fragments to 1 KB, so that the 4608-byte frames can spread over
        // several. The options +ot and -ot fill the offset table or leave it empty, and in the
        // second case the starts must come from the fragments.
        ASSERT_EQ(RunPeer({"dcmcjpeg", "+fs", "1", table, native, compressed}).status, 0);
        for (const PixelMapping mapping : {PixelMapping::Allowed, PixelMapping::Forbidden}) {
            const SmartPtr<CMessage> image = ReadDataSetFile(compressed, mapping);
            EXPECT_TRUE(image->Has(BehindThePixels));
            // Frames are asked for out of order, so finding one cannot depend on having decoded
            // those before it.
            for (const int frame : {3, 1, 2}) {
                EXPECT_EQ(BytesIn(image->GetFrame(frame)), BytesIn(source->GetFrame(frame)));
            }
            EXPECT_EQ(ErrorOf([&] { Encoded(*image, uid::JPEGLSLossless); }), Error::UnsupportedTransferSyntax);

            const std::filesystem::path rewritten = files_.Save(Encoded(*image, uid::JPEGLosslessFirstOrder));
            const std::filesystem::path decoded = files_.NewName();
            ASSERT_EQ(RunPeer({"dcmdjpeg", rewritten, decoded}).status, 0);
            EXPECT_EQ(BytesIn(ReadDataSetFile(decoded)->GetFrame(3)), BytesIn(source->GetFrame(3)));
            EXPECT_EQ(BytesIn(ReadDataSetFile(rewritten)->GetFrame(2)), BytesIn(source->GetFrame(2)));
        }
    }
}

TEST_F(EncapsulatedPixels, ItemsAreCheckedAgainstWhatTheFileHolds) {
    const std::string item = "\xFE\xFF\0\xE0"s;
    // An item of length 0 in first place is an empty offset table.
    const std::string table = item + "\0\0\0\0"s;
    const std::string delimiter = "\xFE\xFF\xDD\xE0\0\0\0\0"s;
    // A length past the end of the file, an undefined fragment length and a missing delimiter all
    // end as EndOfFile. In the last row the fragment ends after "ab", and the "cdef" that follows
    // is no item tag, so the data is invalid instead.
    const std::pair<std::string, Error> cases[] = {
        {table + item + "\2\0\0\0ab"s + delimiter, NoError},
        {"", Error::EndOfFile},
        {item + "\xF0\xFF\xFF\x7F" + delimiter, Error::EndOfFile},
        {table + item + "\xFF\xFF\xFF\xFF" + delimiter, Error::EndOfFile},
        {table + item + "\2\0\0\0ab"s, Error::EndOfFile},
        {table + item + "\2\0\0\0abcdefghijkl"s + delimiter, Error::InvalidIncomingData},
    };
    for (const auto& [items, error] : cases) {
        for (const PixelMapping mapping : {PixelMapping::Allowed, PixelMapping::Forbidden}) {
            EXPECT_EQ(ErrorOf([&] { files_.Read(FileWithItems(items), mapping); }), error) << items.size();
        }
    }
}

TEST_F(EncapsulatedPixels, AnOddFragmentIsPadded) {
    const SmartPtr<CMessage> image = Described({2, 1});
    // These bytes are no JPEG stream, so the write can succeed only by passing the fragment on
    // undecoded. The file then ends in a table with the single offset 0, the fragment with its
    // length raised from 3 to 4 and a zero added, and the delimiter.
    image->SetPixelData(MakePixelDataFromFragment(CPixelBuffer::Adopt("abc"), uid::JPEGBaseline));
    EXPECT_THAT(std::string(AsText(Encoded(*image, uid::JPEGExtended))),
                testing::EndsWith("\xFE\xFF\0\xE0\4\0\0\0\0\0\0\0"
                                  "\xFE\xFF\0\xE0\4\0\0\0abc\0"
                                  "\xFE\xFF\xDD\xE0\0\0\0\0"s));
}

}  // namespace
}  // namespace halvane::test
