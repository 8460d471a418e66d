#include "data/message_reader.h"

#include <array>
#include <deque>
#include <iterator>
#include <optional>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "data/dicom_data_sets.h"
#include "data/dictionary.h"
#include "data/element_header.h"
#include "data/element_log.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "frame/uids.h"
#include "pixel/pixel_stream.h"

namespace halvane {
namespace {

constexpr std::size_t TagSize = 4;
constexpr std::size_t TagAndVRSize = 6;

struct ReaderSettings {
    bool allowOddLengths = GetRegFlag("AllowOddLengths", true);
    bool ignoreIconLengths = GetRegFlag("IgnoreIconLengths", false);
    bool dontReadPixels = GetRegFlag("DontReadPixels", false);
    bool ignoreAfterPixels = GetRegFlag("IgnoreAfterPixels", false);
    bool tolerant = ToleratesWrongConstants();
};

/// A data set or item that is being read.
struct Level {
    CMessage& message;
    Coding coding;
    int depth = 0;
};

/// Lengths and padding describe one encoding, and would be wrong in the next.
bool IsKept(Tag tag, int depth) {
    if (tag.element == 0) {
        return false;
    }
    return depth > 0 ||
           (tag != tag::CommandLengthToEnd && tag != tag::LengthToEnd && tag != tag::ItemDelimitationItem &&
            tag != tag::SequenceDelimitationItem && tag.element != tag::DataSetTrailingPadding.element);
}

/// The dictionary's codes stand for words where the stream names no VR.
std::size_t SwapSizeOf(VR vr) {
    return vr == VR::Z3 || vr == VR::PD ? sizeof(std::uint16_t) : TraitsOf(vr).swapSize;
}

/// Gives the header the VR that its element is to have, and returns the coding of its value.
Coding ResolveVR(ElementHeader& header, Coding coding) {
    const bool sentAsUnknown = header.vr == VR::UN;
    if (sentAsUnknown || header.vr == VR::Unassigned || !HasVRField(header.tag, coding)) {
        header.vr = CDataDict::GetVR(header.tag);
    }
    if (header.length == UndefinedLength && header.tag != tag::PixelData && (sentAsUnknown || header.vr == VR::UN)) {
        header.vr = VR::SQ;
    }
    // PS3.5 6.2.2: the value of a UN element is in implicit VR little endian, whatever surrounds it.
    return sentAsUnknown ? Coding{.encapsulated = coding.encapsulated} : coding;
}

class MessageReader {
public:
    MessageReader(CAssociationBase& stream, std::string_view transferSyntax, SmartPtr<ItemLayout> layout = nullptr,
                  bool stopAtPixelData = false)
        : stream_(stream),
          transferSyntax_(transferSyntax),
          layout_(std::move(layout)),
          stopAtPixelData_(stopAtPixelData),
          log_(stream, Direction::In) {}

    void ReadDataSet(CMessage& message, Coding coding);
    void ReadMetaGroup(CMessage& meta, Coding coding);

private:
    void ReadTopLevelElements(const Level& level);
    bool MetaElementFollows(const Level& level, std::uint64_t statedEnd);

    SmartPtr<CDataElement> ReadElement(const Level& level, ElementHeader header);
    SmartPtr<CDataElement> ReadPlainValue(const ElementHeader& header, Coding coding);
    SmartPtr<CDataElement> ReadPixels(const Level& level, const ElementHeader& header, Coding coding);
    SmartPtr<CDataElement> ReadSequence(const Level& level, const ElementHeader& header, Coding coding);
    void ReadItems(DicomDataSets& items, std::uint32_t length, Coding coding, int depth);
    std::optional<ElementHeader> ReadItem(const Level& level, std::uint32_t length);

    bool HoldsPixels(const Level& level, const ElementHeader& header) const;
    std::uint64_t EndOf(std::uint32_t length) const;
    std::uint32_t ItemLength(std::uint32_t stated, std::uint64_t sequenceEnd) const;

    void Keep(const Level& level, SmartPtr<CDataElement> element);
    void Commit(const Level& level);

    CAssociationBase& stream_;
    std::string_view transferSyntax_;
    /// That of the data set, for its items.
    SmartPtr<ItemLayout> layout_;
    bool stopAtPixelData_;
    ReaderSettings settings_;
    ElementLog log_;
    /// For each depth, the elements that its message has yet to get. It gets them all at once, in one block of just
    /// their size; until then they wait in small blocks, since a vector would take ever larger ones for a large data
    /// set, each new to the process, and copy the elements into every one in turn.
    std::array<std::deque<SmartPtr<CDataElement>>, MaxSequenceDepth + 1> pending_;
};

void MessageReader::ReadDataSet(CMessage& message, Coding coding) {
    const Level level{message, coding};
    try {
        ReadTopLevelElements(level);
    } catch (const DCM_Exception& error) {
        Commit(level);
        // Many files have stray bytes behind the image.
        const bool strayBytes =
            error.Number() == Error::EndOfFile || (error.Number() == Error::InvalidIncomingData && settings_.tolerant);
        if (!strayBytes || !message.GetPixelData()) {
            throw;
        }
    }
    Commit(level);
}

void MessageReader::ReadTopLevelElements(const Level& level) {
    while (stream_.MoreData()) {
        const ElementHeader header = ReadHeader(stream_, level.coding);
        const bool isPixelData = header.tag == tag::PixelData;
        if (isPixelData && (stopAtPixelData_ || (settings_.dontReadPixels && stream_.Mapping()))) {
            return;
        }
        Keep(level, ReadElement(level, header));
        if (isPixelData && settings_.ignoreAfterPixels) {
            return;
        }
    }
}

void MessageReader::ReadMetaGroup(CMessage& meta, Coding coding) {
    const Level level{meta, coding};
    std::uint64_t statedEnd = 0;
    const SmartPtr<CDataElement> first = ReadElement(level, ReadHeader(stream_, coding));
    if (first->GetTag() == tag::FileMetaInformationGroupLength) {
        statedEnd = stream_.BytesRead() + first->GetBinary<std::uint32_t>();
    } else {
        LogAssocText(stream_.Number(), Direction::In, LogLevel::Warnings,
                     "Missing Meta length - will attempt to work around it");
        meta.SetAttribute(first);
    }
    while (MetaElementFollows(level, statedEnd)) {
        meta.SetAttribute(ReadElement(level, ReadHeader(stream_, coding)));
    }
}

/// The tags decide, because a wrong group length would move elements into the wrong message and the wrong coding.
bool MessageReader::MetaElementFollows(const Level& level, std::uint64_t statedEnd) {
    const bool withinLength = stream_.BytesRead() + TagSize < statedEnd;
    const std::span<const std::uint8_t> next = stream_.Peek(TagAndVRSize);
    if (next.size() < TagAndVRSize) {
        if (withinLength) {
            ThrowDicomError(Error::EndOfFile);
        }
        return false;
    }
    const auto tag = ByteReader(next).Read<Tag>();
    if (tag.group != tag::FileMetaInformationGroupLength.group) {
        return false;
    }
    return withinLength || (LooksExplicit(next) == level.coding.explicitVR && !level.message.Has(tag));
}

SmartPtr<CDataElement> MessageReader::ReadElement(const Level& level, ElementHeader header) {
    const Coding coding = ResolveVR(header, level.coding);
    SmartPtr<CDataElement> element;
    std::uint32_t loggedLength = header.length;
    if (header.length == 0) {
        element = Make<CDataElement>(header.tag, header.vr);
    } else if (HoldsPixels(level, header)) {
        element = ReadPixels(level, header, coding);
    } else if (header.vr == VR::SQ) {
        const std::uint64_t start = stream_.BytesRead();
        element = ReadSequence(level, header, coding);
        loggedLength = static_cast<std::uint32_t>(stream_.BytesRead() - start);
    } else {
        element = ReadPlainValue(header, coding);
        loggedLength = static_cast<std::uint32_t>(element->GetData().size());
    }
    element->SetReserved(header.reserved);
    log_.LogPDU(*element, level.message, level.depth, loggedLength);
    return element;
}

SmartPtr<CDataElement> MessageReader::ReadPlainValue(const ElementHeader& header, Coding coding) {
    if (header.length == UndefinedLength) {
        ThrowInvalidDataAt(stream_.BytesRead());
    }
    std::string bytes = stream_.ReadValue(header.length + (settings_.allowOddLengths ? 0 : header.length % 2));
    if (coding.bigEndian) {
        SwapBytes({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, SwapSizeOf(header.vr));
    }
    return Make<CDataElement>(header.tag, header.vr, std::move(bytes));
}

SmartPtr<CDataElement> MessageReader::ReadPixels(const Level& level, const ElementHeader& header, Coding coding) {
    if (!level.message.Has(tag::PixelData)) {  // data that repeat the element must not cost a sort each time
        Commit(level);
    }
    const PixelReadContext context{.coding = coding, .transferSyntax = transferSyntax_, .topLevel = level.depth == 0};
    return Make<CDataElement>(ReadPixelData(stream_, level.message, {header.vr, header.length}, context));
}

SmartPtr<CDataElement> MessageReader::ReadSequence(const Level& level, const ElementHeader& header, Coding coding) {
    if (level.depth == MaxSequenceDepth) {
        ThrowInvalidDataAt(stream_.BytesRead());
    }
    SmartPtr<CDataElement> element = Make<CDataElement>(header.tag, Make<DicomDataSets>());
    log_.LogPDU(*element, level.message, level.depth, header.length, true);
    ReadItems(*element->Items(), header.length, coding, level.depth + 1);
    return element;
}

void MessageReader::ReadItems(DicomDataSets& items, std::uint32_t length, Coding coding, int depth) {
    const Coding itemCoding{.bigEndian = coding.bigEndian};
    const std::uint64_t end = EndOf(length);
    std::optional<ElementHeader> readAhead;
    while (readAhead || stream_.BytesRead() < end) {
        const ElementHeader header = readAhead ? *std::exchange(readAhead, {}) : ReadHeader(stream_, itemCoding);
        if (header.tag.group != tag::Item.group && !settings_.tolerant) {
            ThrowInvalidDataAt(stream_.BytesRead());
        }
        const Tag marker = header.tag.InGroup(tag::Item.group);
        if (marker == tag::Item) {
            const std::uint64_t offset = stream_.BytesRead() - HeaderSize(header, itemCoding);
            SmartPtr<CMessage> item = Make<CMessage>();
            item->SetLayout(layout_);
            readAhead = ReadItem({*item, coding, depth}, ItemLength(header.length, end));
            items.Items().Add(Make<DicomDataSet>(std::move(item), offset));
        } else if (marker == tag::SequenceDelimitationItem) {
            return;
        } else if (marker != tag::ItemDelimitationItem) {
            ThrowInvalidDataAt(stream_.BytesRead());
        }
    }
}

/// Returns the header that ended the item, if one did: its delimiter or, where that is missing, what comes next.
std::optional<ElementHeader> MessageReader::ReadItem(const Level& level, std::uint32_t length) {
    const std::uint64_t end = EndOf(length);
    std::optional<ElementHeader> ending;
    while (!ending && stream_.BytesRead() < end) {
        const ElementHeader header = ReadHeader(stream_, level.coding);
        if (IsItemOrDelimiter(header.tag)) {
            ending = header;
        } else {
            Keep(level, ReadElement(level, header));
        }
    }
    Commit(level);
    return ending;
}

bool MessageReader::HoldsPixels(const Level& level, const ElementHeader& header) const {
    return header.tag == tag::PixelData &&
           (level.depth == 0 || !settings_.ignoreIconLengths || header.length == UndefinedLength);
}

/// An item that claims more than its sequence holds is not cut short if the data end just where the sequence does.
std::uint32_t MessageReader::ItemLength(std::uint32_t stated, std::uint64_t sequenceEnd) const {
    const std::uint64_t rest = sequenceEnd - stream_.BytesRead();
    const bool overstated = stated != UndefinedLength && stated > rest && stream_.Remaining() == rest;
    return overstated ? static_cast<std::uint32_t>(rest) : stated;
}

/// Where a value that begins here ends.
std::uint64_t MessageReader::EndOf(std::uint32_t length) const {
    return length == UndefinedLength ? UINT64_MAX : stream_.BytesRead() + length;
}

void MessageReader::Keep(const Level& level, SmartPtr<CDataElement> element) {
    if (!IsKept(element->GetTag(), level.depth)) {
        return;
    }
    // A line of the log can depend on the elements before it, and ReadPixels asks whether there are pixels already.
    if (log_.IsOn() || element->PixelData()) {
        level.message.SetAttribute(std::move(element));
    } else {
        pending_[level.depth].push_back(std::move(element));
    }
}

void MessageReader::Commit(const Level& level) {
    auto& elements = pending_[level.depth];
    level.message.SetAttributes({std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end())});
    elements.clear();
}

}  // namespace

void ReadMessage(CAssociationBase& stream, CMessage& message, const ReadOptions& options) {
    const std::scoped_lock lock(message.Lock());
    message.SetTransferSyntax(options.transferSyntax);
    const SmartPtr<ItemLayout> layout = Make<ItemLayout>();
    message.SetLayout(layout);
    MessageReader(stream, options.transferSyntax, layout, options.stopAtPixelData).ReadDataSet(message, options.coding);
}

SmartPtr<CMessage> ReadFileMetaInformation(CAssociationBase& stream) {
    const bool explicitVR = LooksExplicit(stream.Peek(TagAndVRSize));
    const std::string syntax = explicitVR ? uid::ExplicitVRLittleEndian : uid::ImplicitVRLittleEndian;
    SmartPtr<CMessage> meta = Make<CMessage>();
    meta->SetTransferSyntax(syntax);
    MessageReader(stream, syntax).ReadMetaGroup(*meta, {.explicitVR = explicitVR});
    return meta;
}

bool LooksExplicit(std::span<const std::uint8_t> element) {
    const auto isCapital = [](std::uint8_t letter) { return letter >= 'A' && letter <= 'Z'; };
    return element.size() >= TagAndVRSize && isCapital(element[TagSize]) && isCapital(element[TagSize + 1]);
}

}  // namespace halvane
