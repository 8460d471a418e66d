#include "data/message_writer.h"

#include <deque>
#include <memory_resource>
#include <vector>

#include "codec/bytes.h"
#include "data/dicom_data_sets.h"
#include "data/dictionary.h"
#include "data/element_header.h"
#include "data/element_log.h"
#include "data/stores.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "frame/uids.h"
#include "pixel/pixel_stream.h"
#include "pixel/transcoder.h"

namespace halvane {
namespace {

/// One thing to write, with its header settled. It holds what was measured, so no change made meanwhile can put a
/// length out of step with its value.
struct Step {
    enum class Kind : std::uint8_t { Value, Pixels, EncodedPixels, SequenceStart, SequenceEnd, Item, Delimiter };

    Kind kind;
    std::uint16_t depth;
    ElementHeader header;
    /// Null for an item and a delimiter.
    SmartPtr<CDataElement> element;
    /// Only for an item.
    CDispPtr<DicomDataSet> item;
};

/// See WriteOptions::isFileDataSet.
bool IsOutsideFileDataSets(Tag tag) {
    return tag.group == tag::CommandGroupLength.group || tag.group == tag::FileMetaInformationGroupLength.group ||
           tag.element == 0;
}

/// An element under such a tag was kept from a stream that had it out of place. Written, it would begin or end an item
/// where a reader expects an element (PS3.5 7.5), and what follows would be read as something else.
void RefuseItemTag(Tag tag) {
    if (tag.group == tag::Item.group) {
        ThrowDicomError(Error::ItemTagAsElement, tag.group, tag.element);
    }
}

std::uint32_t DefinedLength(Tag tag, std::uint64_t length) {
    if (length >= UndefinedLength) {
        ThrowDicomErrorFormat("Element %04X,%04X is too long to be written (> 4Gbyte)", tag.group, tag.element);
    }
    return static_cast<std::uint32_t>(length);
}

/// Goes over a message twice: once to list its steps and add up their lengths, and once to write the list. So every
/// item is measured once however deep it lies, and what cannot be encoded is refused before the first byte goes out.
/// The message itself is held still meanwhile, so its own plain values need no steps: the first time they are only
/// checked, and the second time written as they stand.
class MessageWriter {
public:
    MessageWriter(CAssociationBase& stream, const WriteOptions& options)
        : stream_(stream),
          options_(options),
          syntax_(options.transferSyntax.empty() ? uid::ImplicitVRLittleEndian : options.transferSyntax),
          coding_(Coding::Of(syntax_)),
          log_(stream, Direction::Out) {}

    WriteResult Write(CMessage& message);

private:
    // Each returns the bytes that its steps will write; the pixels of the top level, which nothing encloses, count as
    // 0.
    std::uint64_t PlanMessage(CMessage& message, std::uint16_t depth);
    /// Whether the message's own element is written as it stands, without a step.
    bool IsPlainValue(const CDataElement& element) const;
    /// Only at the top level: the identity within its items names other instances.
    bool IsLeftOut(Tag tag) const;
    /// In implicit VR, a sequence of a tag that readers do not know has to be delimited even when it is empty.
    bool IsEmptySequenceToDelimit(const CDataElement& element) const;
    std::uint64_t PlanElement(SmartPtr<CDataElement> element, CMessage& owner, std::uint16_t depth);
    /// Raises for a value that the syntax cannot hold.
    ElementHeader ValueHeader(const CDataElement& element, const CMessage& owner) const;
    std::uint64_t PlanValue(SmartPtr<CDataElement> element, const CMessage& owner, std::uint16_t depth);
    std::uint64_t PlanSequence(const SmartPtr<CDataElement>& element, std::uint16_t depth);
    std::uint32_t PlanItems(const CDataElement& sequence, std::uint16_t depth);
    bool IsDelimited(Tag sequence) const;
    std::uint64_t PlanItem(CDispPtr<DicomDataSet> item, std::uint16_t depth);
    std::uint64_t PlanNestedPixels(const CDataElement& element, CMessage& owner, std::uint16_t depth);
    std::uint64_t AddStep(Step::Kind kind, SmartPtr<CDataElement> element, VR vr, std::uint32_t length,
                          std::uint16_t depth);
    SmartPtr<CMessage> ItemToWrite(CMessage& item) const;
    std::string NativeSyntax() const { return coding_.encapsulated ? uid::ExplicitVRLittleEndian : syntax_; }

    void WriteStep(const Step& step, CMessage& message);
    void WritePlainValue(const CDataElement& element, CMessage& message);
    void WriteValue(std::span<const std::uint8_t> bytes, VR vr);
    void LogStep(const Step& step, CMessage& message);

    CAssociationBase& stream_;
    const WriteOptions& options_;
    std::string syntax_;
    Coding coding_;
    bool dontCompressIcons_ = GetRegWord("DontCompressIcons", 0) == 1;
    ElementLog log_;

    /// There may be millions of steps: they are taken from a few large blocks, and never move.
    std::pmr::monotonic_buffer_resource stepMemory_;
    std::pmr::deque<Step> steps_{&stepMemory_};
    std::vector<std::uint8_t> swapped_;
    /// For the log: the message that is being written at each depth.
    std::vector<CMessage*> owners_;
    WriteResult result_;
};

WriteResult MessageWriter::Write(CMessage& message) {
    const std::scoped_lock lock(message.Lock());
    // Where the steps of each element that has any end.
    std::vector<std::size_t> plannedEnds;
    message.ForEachElement([&](const SmartPtr<CDataElement>& element) {
        if (IsPlainValue(*element)) {
            ValueHeader(*element, message);
        } else {
            PlanElement(element, message, 0);
            plannedEnds.push_back(steps_.size());
        }
    });
    auto plannedEnd = plannedEnds.begin();
    auto step = steps_.cbegin();
    message.ForEachElement([&](const SmartPtr<CDataElement>& element) {
        if (IsPlainValue(*element)) {
            WritePlainValue(*element, message);
            return;
        }
        for (const auto end = steps_.cbegin() + static_cast<std::ptrdiff_t>(*plannedEnd++); step != end; ++step) {
            WriteStep(*step, message);
            if (log_.IsOn()) {
                LogStep(*step, message);
            }
        }
    });
    return result_;
}

std::uint64_t MessageWriter::PlanMessage(CMessage& message, std::uint16_t depth) {
    const std::scoped_lock lock(message.Lock());
    std::uint64_t length = 0;
    for (std::size_t index = 0, count = message.GetElementCount(); index < count; ++index) {
        length += PlanElement(message.GetElementAt(index), message, depth);
    }
    return length;
}

bool MessageWriter::IsPlainValue(const CDataElement& element) const {
    return !element.Items() && !element.PixelData() && !IsLeftOut(element.GetTag()) &&
           !IsEmptySequenceToDelimit(element);
}

bool MessageWriter::IsLeftOut(Tag tag) const {
    return (options_.isFileDataSet && IsOutsideFileDataSets(tag)) ||
           (!options_.writeIdentity && (tag == tag::SOPClassUID || tag == tag::SOPInstanceUID));
}

bool MessageWriter::IsEmptySequenceToDelimit(const CDataElement& element) const {
    return !element.Items() && element.GetVR() == VR::SQ && element.GetData().empty() && IsDelimited(element.GetTag());
}

std::uint64_t MessageWriter::PlanElement(SmartPtr<CDataElement> element, CMessage& owner, std::uint16_t depth) {
    RefuseItemTag(element->GetTag());
    if (depth == 0 && IsLeftOut(element->GetTag())) {
        return 0;
    }
    if (element->Items() || IsEmptySequenceToDelimit(*element)) {
        return PlanSequence(element, depth);
    }
    if (!element->PixelData()) {
        return PlanValue(std::move(element), owner, depth);
    }
    if (depth > 0) {
        return PlanNestedPixels(*element, owner, depth);
    }
    const PixelValueHeader header = PixelHeaderFor(owner, syntax_);
    return AddStep(Step::Kind::Pixels, std::move(element), header.vr, header.length, depth);
}

std::uint64_t MessageWriter::PlanValue(SmartPtr<CDataElement> element, const CMessage& owner, std::uint16_t depth) {
    const ElementHeader header = ValueHeader(*element, owner);
    return AddStep(Step::Kind::Value, std::move(element), header.vr, header.length, depth);
}

ElementHeader MessageWriter::ValueHeader(const CDataElement& element, const CMessage& owner) const {
    const Tag tag = element.GetTag();
    RefuseItemTag(tag);
    const std::uint32_t length = DefinedLength(tag, element.GetData().size());
    VR vr = element.GetEffectiveVR(owner);
    if (!coding_.explicitVR && length > 0 && CDataDict::GetVR(tag) == VR::SQ) {
        // A reader takes the value for the items of a sequence, as implicit VR leaves it nothing else to go by.
        ThrowDicomError(Error::ValueUnderSequenceTag, tag.group, tag.element, VRText(vr));
    }
    if (vr == VR::SQ && length > 0) {
        vr = VR::UN;  // bytes that a host has called a sequence: only UN tells a reader how they are coded
    }
    if (coding_.explicitVR && !IsStandard(vr)) {
        vr = VR::UN;  // any other code, such as a file's "??", leaves a reader to guess its length field
    }
    if (length > UINT16_MAX && tag == tag::LUTData) {
        vr = VR::OW;  // the one of its two VRs that can hold a table of this size
    }
    if (length > UINT16_MAX && HasShortLength({tag, vr}, coding_) && !stream_.CountsOnly()) {
        ThrowDicomError(Error::TooLongForExplicitVR, tag.group, tag.element, length);
    }
    return {tag, vr, element.Reserved(), length};
}

std::uint64_t MessageWriter::PlanSequence(const SmartPtr<CDataElement>& element, std::uint16_t depth) {
    const Tag tag = element->GetTag();
    if (depth == MaxSequenceDepth) {
        ThrowDicomErrorFormat("Sequence %04X,%04X is nested too deeply to be written, or contains itself", tag.group,
                              tag.element);
    }
    const std::uint64_t headerSize = AddStep(Step::Kind::SequenceStart, element, VR::SQ, 0, depth);
    ElementHeader& header = steps_.back().header;
    const std::uint32_t length = PlanItems(*element, depth);
    std::uint64_t delimiterSize = 0;
    if (IsDelimited(tag)) {
        header.length = UndefinedLength;
        steps_.push_back({Step::Kind::Delimiter, depth, {tag::SequenceDelimitationItem}});
        delimiterSize = HeaderSize(steps_.back().header, coding_);
    } else {
        header.length = length;
    }
    if (log_.IsOn()) {
        AddStep(Step::Kind::SequenceEnd, element, VR::SQ, length, depth);
    }
    return headerSize + length + delimiterSize;
}

/// An empty sequence that was read or given may have no collection of items.
std::uint32_t MessageWriter::PlanItems(const CDataElement& sequence, std::uint16_t depth) {
    if (!sequence.Items()) {
        return 0;
    }
    const COwnerArray<DicomDataSet>& items = sequence.Items()->Items();
    const std::scoped_lock lock(items.Lock());
    std::uint32_t length = 0;
    for (long position = 1, count = items.GetSize(); position <= count; ++position) {
        length = DefinedLength(sequence.GetTag(), length + PlanItem(items.GetAt(position), depth + 1));
    }
    return length;
}

/// In implicit VR a reader knows a sequence whose tag its dictionary lacks only by its undefined length (PS3.5 7.5,
/// and 6.2.2 for UN). No dictionary that every reader has gives a private tag's VR.
bool MessageWriter::IsDelimited(Tag sequence) const {
    return !coding_.explicitVR && (sequence.IsPrivate() || CDataDict::GetVR(sequence) != VR::SQ);
}

std::uint64_t MessageWriter::PlanItem(CDispPtr<DicomDataSet> item, std::uint16_t depth) {
    const SmartPtr<CMessage> message = ItemToWrite(*item->Message());
    steps_.push_back({Step::Kind::Item, depth, {tag::Item}, nullptr, std::move(item)});
    ElementHeader& header = steps_.back().header;
    const std::uint64_t length = PlanMessage(*message, depth);
    header.length = static_cast<std::uint32_t>(length);  // the sequence refuses a length that doesn't fit
    return HeaderSize(header, coding_) + length;
}

/// The length of encapsulated pixels is known only when they have been encoded, so the result is kept.
std::uint64_t MessageWriter::PlanNestedPixels(const CDataElement& element, CMessage& owner, std::uint16_t depth) {
    const std::string syntax = element.PixelData()->IsCompressed() ? syntax_ : NativeSyntax();
    const PixelValueHeader header = PixelHeaderFor(owner, syntax);
    CAssociationVector value;
    WritePixelData(value, owner, syntax);
    value.Flush();
    SmartPtr<CDataElement> encoded = Make<CDataElement>(tag::PixelData, header.vr, std::string(AsText(value.Bytes())));
    encoded->SetReserved(element.Reserved());
    return AddStep(Step::Kind::EncodedPixels, std::move(encoded), header.vr, header.length, depth);
}

std::uint64_t MessageWriter::AddStep(Step::Kind kind, SmartPtr<CDataElement> element, VR vr, std::uint32_t length,
                                     std::uint16_t depth) {
    const ElementHeader header{element->GetTag(), vr, element->Reserved(), length};
    const std::uint64_t size = HeaderSize(header, coding_) + std::uint64_t{element->GetData().size()};
    steps_.push_back({kind, depth, header, std::move(element)});
    return size;
}

SmartPtr<CMessage> MessageWriter::ItemToWrite(CMessage& item) const {
    if (!item.GetPixelData()) {
        return &item;
    }
    if (coding_.encapsulated && !dontCompressIcons_) {
        try {
            return MessageToWrite(item, options_);
        } catch (const DCM_Exception&) {
            // An icon may be native inside an encapsulated data set (PS3.5 A.4), and is not worth losing its image for.
        }
    }
    return ConvertPixelsForWrite(item, {NativeSyntax()});
}

void MessageWriter::WriteStep(const Step& step, CMessage& message) {
    if (step.kind == Step::Kind::SequenceEnd) {
        return;
    }
    if (step.kind == Step::Kind::Item && options_.onItem) {
        options_.onItem(*step.item, stream_.BytesWritten());
    }
    if (step.header.tag == tag::PixelData && step.depth == 0) {
        result_.pixelDataPosition = stream_.BytesWritten();
    }
    WriteHeader(stream_, step.header, coding_);
    if (step.kind == Step::Kind::Value) {
        WriteValue(step.element->GetData(), step.header.vr);
    } else if (step.kind == Step::Kind::EncodedPixels) {
        stream_.Write(step.element->GetData());
    } else if (step.kind == Step::Kind::Pixels) {
        WritePixelData(stream_, message, syntax_);
    }
}

void MessageWriter::WritePlainValue(const CDataElement& element, CMessage& message) {
    const ElementHeader header = ValueHeader(element, message);
    WriteHeader(stream_, header, coding_);
    WriteValue(element.GetData(), header.vr);
    log_.LogPDU(element, message, 0, header.length);
}

void MessageWriter::WriteValue(std::span<const std::uint8_t> bytes, VR vr) {
    if (coding_.bigEndian && TraitsOf(vr).swapSize > 1) {
        swapped_.assign(bytes.begin(), bytes.end());
        SwapBytes(swapped_, TraitsOf(vr).swapSize);
        bytes = swapped_;
    }
    stream_.Write(bytes);
}

void MessageWriter::LogStep(const Step& step, CMessage& message) {
    owners_.resize(step.depth + 1, &message);
    if (step.kind == Step::Kind::Delimiter) {
        return;
    }
    if (step.item) {
        owners_.back() = step.item->Message().Get();
    } else {
        log_.LogPDU(*step.element, *owners_.back(), step.depth, step.header.length,
                    step.kind == Step::Kind::SequenceStart);
    }
}

}  // namespace

SmartPtr<CMessage> MessageToWrite(CMessage& message, const WriteOptions& options) {
    return ConvertPixelsForWrite(message, {options.transferSyntax, options.quality, options.changeLossyUIDs});
}

WriteResult WriteMessage(CAssociationBase& stream, CMessage& message, const WriteOptions& options) {
    const std::scoped_lock lock(message.Lock());
    return MessageWriter(stream, options).Write(*MessageToWrite(message, options));
}

std::uint64_t MeasureMessage(CMessage& message, const WriteOptions& options) {
    CAssociationDummyStore counter;
    WriteMessage(counter, message, options);
    return counter.BytesWritten();
}

}  // namespace halvane
