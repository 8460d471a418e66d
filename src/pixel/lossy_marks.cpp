/*
 * Maintains the attributes by which a data set tells of lossy compression: the flag, the
 * derivation, the image type, and the lists of ratios and methods. Those two lists run in
 * parallel, so their lengths are compared before a method is added, and it goes in only where it
 * lands beside its own ratio. Marking a copy can also give it a new identity that refers back to
 * the old one.
 */
#include "pixel/lossy_marks.h"

#include <algorithm>
#include <charconv>

#include "frame/uids.h"
#include "platform/format.h"
#include "platform/text.h"

namespace halvane {
namespace {

// The reference takes the old instance UID before the last line replaces it; later it would point
// to the copy itself. Source images already listed stay, and this one goes behind them.
void BecomeNewInstance(CMessage& copy, std::string_view uid) {
    const SmartPtr<CMessage> reference = Make<CMessage>();
    reference->AddString(tag::ReferencedSOPClassUID, copy.GetString(tag::SOPClassUID));
    reference->AddString(tag::ReferencedSOPInstanceUID, copy.GetString(tag::SOPInstanceUID));
    std::vector<SmartPtr<CMessage>> sources = copy.GetSequenceItems(tag::SourceImageSequence);
    sources.push_back(reference);
    copy.SetSequence(tag::SourceImageSequence, sources);
    copy.AddString(tag::SOPInstanceUID, uid);
}

// Replaces a leading ORIGINAL and keeps the values behind it: ORIGINAL\PRIMARY\AXIAL becomes
// DERIVED\PRIMARY\AXIAL. A type that is already derived stays as it is.
std::string DerivedImageType(std::string_view type) {
    constexpr std::string_view Original = "ORIGINAL";
    if (type.empty()) {
        // Image Type has two values at least (PS3.3 C.7.6.1.1.2), and nothing says that this image was primary.
        return "DERIVED\\SECONDARY";
    }
    if (StartsWithIgnoreCase(type, Original)) {
        // The extra character is the backslash behind the word. ORIGINAL on its own has none, and
        // removing more than the view holds would be undefined.
        type.remove_prefix(std::min(type.size(), Original.size() + 1));
    }
    if (type.empty()) {
        return "DERIVED";
    }
    return (StartsWithIgnoreCase(type, "DERIVED") ? "" : "DERIVED\\") + std::string(type);
}

// A backslash separates the values of an attribute, so 5.00 followed by 10.00 is stored as
// 5.00\10.00.
void AppendValue(CMessage& copy, Tag tag, std::string_view value) {
    const std::string earlier = copy.GetString(tag);
    copy.AddString(tag, earlier.empty() ? std::string(value) : earlier + "\\" + std::string(value));
}

int CountOf(const CMessage& image, Tag tag) {
    return image.GetAttribute(tag)->GetVM();
}

}  // namespace

void MarkAsLossy(CMessage& copy, std::string_view derivation, std::string_view newInstanceUID) {
    if (!newInstanceUID.empty()) {
        BecomeNewInstance(copy, newInstanceUID);
    }
    copy.AddString(tag::LossyImageCompression, "01");
    copy.AddString(tag::DerivationDescription, derivation);
    copy.AddString(tag::ImageType, DerivedImageType(copy.GetString(tag::ImageType)));
}

std::string_view LossyCompressionMethod(std::string_view transferSyntax) {
    // The syntaxes of each standard differ only in their last number.
    constexpr std::string_view Compressed = "1.2.840.10008.1.2.4.";
    struct Range {
        int first;
        int last;
        std::string_view method;
    };
    constexpr Range Methods[] = {
        {50, 70, "ISO_10918_1"},     // JPEG, in every process
        {80, 81, "ISO_14495_1"},     // JPEG-LS
        {90, 91, "ISO_15444_1"},     // JPEG 2000
        {92, 93, "ISO_15444_2"},     // JPEG 2000 multi-component
        {100, 101, "ISO_13818_2"},   // MPEG-2
        {102, 106, "ISO_14496_10"},  // MPEG-4 AVC/H.264
        {107, 108, "ISO_23008_2"},   // HEVC/H.265
        {201, 203, "ISO_15444_15"},  // High-Throughput JPEG 2000
    };
    if (!transferSyntax.starts_with(Compressed)) {
        return {};
    }
    const std::string_view last = transferSyntax.substr(Compressed.size());
    int number = 0;
    // All that follows the prefix has to be one number. An ending of 50 gives ISO_10918_1, while
    // 50.1 stops at the dot and gives an empty result, as does 95, which lies in none of the
    // ranges.
    if (const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), number);
        error != std::errc() || end != last.data() + last.size()) {
        return {};
    }
    for (const Range& range : Methods) {
        if (number >= range.first && number <= range.last) {
            return range.method;
        }
    }
    return {};
}

void AddCompressionRatio(CMessage& copy, double ratio, std::string_view method) {
    // Counted before the new ratio goes in, which would upset the comparison. If one earlier ratio
    // has no method, a method added now would take the first place and seem to belong to that
    // ratio.
    const bool paired =
        CountOf(copy, tag::LossyImageCompressionMethod) == CountOf(copy, tag::LossyImageCompressionRatio);
    AppendValue(copy, tag::LossyImageCompressionRatio, Format("%.2f", ratio));
    if (paired && !method.empty()) {
        AppendValue(copy, tag::LossyImageCompressionMethod, method);
    }
}

void RecordStoredCompression(CMessage& image, std::string_view storedSyntax) {
    // JPEG-LS, JPEG 2000 and the others that the list of methods names may also hold pixels exactly.
    if (storedSyntax != uid::JPEGBaseline && storedSyntax != uid::JPEGExtended) {
        return;
    }
    image.AddString(tag::LossyImageCompression, "01");
    // Exactly one method is missing, that of the last ratio. With neither list present the counts
    // are 0 and 0 and nothing is added, and a second call finds them equal and adds nothing more.
    if (CountOf(image, tag::LossyImageCompressionRatio) == CountOf(image, tag::LossyImageCompressionMethod) + 1) {
        AppendValue(image, tag::LossyImageCompressionMethod, LossyCompressionMethod(storedSyntax));
    }
}

}  // namespace halvane
