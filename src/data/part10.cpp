#include "data/part10.h"

#include <array>

#include "codec/bytes.h"
#include "data/dicomdir.h"
#include "data/message_reader.h"
#include "data/stores.h"
#include "frame/error.h"
#include "frame/implementation.h"
#include "frame/log.h"
#include "frame/uids.h"

namespace halvane {
namespace {

using namespace std::string_view_literals;

constexpr std::array<std::uint8_t, 128> Preamble{};
constexpr std::string_view Prefix = "DICM";
constexpr std::size_t PreambleAndPrefixSize = Preamble.size() + Prefix.size();
/// Enough to see how the first element behind the prefix is coded.
constexpr std::size_t OpeningSize = 140;
/// Enough to see how the first element of a data set is coded.
constexpr std::size_t DataSetOpeningSize = 6;

constexpr std::string_view MetaGroupLittleEndian = "\x02\x00"sv;
constexpr std::string_view IdentifyingGroupBigEndian = "\x00\x08"sv;
constexpr std::string_view MetaInformationVersion = "\x00\x01"sv;

/// Nothing here inflates or deflates, and taking such a data set for a plain one would make nonsense of it.
void RefuseDeflated(std::string_view syntax) {
    if (syntax == uid::DeflatedExplicitVRLittleEndian) {
        ThrowDicomError(Error::UnsupportedTransferSyntax, syntax);
    }
}

void LogEndOfMetaInformation() {
    LogWrite(NoAssociation, LogLevel::Associations, "----");
}

/// Some writers leave out the preamble, or both it and the prefix.
std::optional<std::size_t> FindMetaInformation(std::string_view opening) {
    if (opening.substr(Preamble.size()).starts_with(Prefix)) {
        return PreambleAndPrefixSize;
    }
    const std::size_t start = opening.starts_with(Prefix) ? Prefix.size() : 0;
    return opening.substr(start).starts_with(MetaGroupLittleEndian) ? std::optional(start) : std::nullopt;
}

/// The coding of a data set that no syntax is named for, as the bytes with which its first element begins show it.
Coding GuessCoding(std::string_view opening) {
    return {.bigEndian = opening.starts_with(IdentifyingGroupBigEndian),
            .explicitVR = LooksExplicit(TextBytes(opening))};
}

void ReadBareDataSet(CAssociationBase& store, CMessage& message, std::string_view opening, ReadExtent extent) {
    const Coding coding = GuessCoding(opening);
    store.Skip(opening.starts_with(Prefix) ? PreambleAndPrefixSize : 0);
    ReadMessage(store, message, {.coding = coding, .stopAtPixelData = extent == ReadExtent::BeforePixelData});
}

void ReadMetaInformationAndDataSet(CAssociationBase& store, CMessage& message, ReadExtent extent) {
    const SmartPtr<CMessage> meta = ReadFileMetaInformation(store);
    const std::string syntax = meta->GetString(tag::TransferSyntaxUID);
    RefuseDeflated(syntax);
    message.SetCommand(meta);
    message.SetImplementationUID(meta->GetString(tag::ImplementationClassUID));
    LogEndOfMetaInformation();

    // Some writers leave out the syntax, and their data set is then read as one without meta information is.
    const Coding coding =
        Trim(syntax).empty() ? GuessCoding(AsText(store.Peek(DataSetOpeningSize))) : Coding::Of(syntax);
    ReadMessage(store, message,
                {.coding = coding, .transferSyntax = syntax, .stopAtPixelData = extent == ReadExtent::BeforePixelData});
    // A DICOMDIR has its instance UID only in the meta information (PS3.3 F.3).
    if (meta->GetString(tag::MediaStorageSOPClassUID) == uid::MediaStorageDirectory) {
        message.AddString(tag::SOPInstanceUID, meta->GetString(tag::MediaStorageSOPInstanceUID));
    }
}

/// A directory has no SOP Common module (PS3.3 F.3), so it is known by its records, or by the class that it was read
/// with. Many other data sets lack a class too, and they are no directories.
bool IsDirectory(const CMessage& message, const CMessage& meta) {
    return !message.Has(tag::SOPClassUID) &&
           (message.Has(tag::DirectoryRecordSequence) ||
            meta.GetString(tag::MediaStorageSOPClassUID) == uid::MediaStorageDirectory);
}

/// The data set's own identity, where it has one, and none where it has lost it: a host that removes it means that no
/// file is to name it. Only for a data set that never had one does the meta information keep what it holds, that of
/// the file that the data set was read from, whose identity is there alone.
void KeepIdentity(CMessage& meta, Tag metaTag, const CMessage& dataSet, Tag dataSetTag) {
    if (dataSet.Has(dataSetTag)) {
        meta.AddString(metaTag, dataSet.GetString(dataSetTag));
    } else if (dataSet.HasHeld(dataSetTag) || !meta.Has(metaTag)) {
        meta.AddEmpty(metaTag);
    }
}

/// Brings the message's Command() up to date and returns its group 0002: that of a received message is a command set
/// too. `written` is the message or its converted copy, which may be another instance.
SmartPtr<CMessage> RebuildMetaInformation(CMessage& message, const CMessage& written, std::string_view syntax,
                                          bool isDirectory) {
    const SmartPtr<CMessage> command = message.Command();
    const std::scoped_lock lock(command->Lock());
    command->RemoveAttribute(tag::FileMetaInformationGroupLength);
    command->AddString(tag::FileMetaInformationVersion, MetaInformationVersion);
    if (isDirectory) {
        command->AddString(tag::MediaStorageSOPClassUID, uid::MediaStorageDirectory);
    } else {
        KeepIdentity(*command, tag::MediaStorageSOPClassUID, message, tag::SOPClassUID);
    }
    KeepIdentity(*command, tag::MediaStorageSOPInstanceUID, message, tag::SOPInstanceUID);
    command->AddString(tag::TransferSyntaxUID, syntax);
    command->AddString(tag::ImplementationClassUID, GetImplementationUID());
    command->AddString(tag::ImplementationVersionName, GetImplementationName());

    CMessage::Elements elements = command->Snapshot();
    std::erase_if(elements, [](const SmartPtr<CDataElement>& element) {
        return element->GetTag().group != tag::FileMetaInformationGroupLength.group;
    });
    SmartPtr<CMessage> meta = Make<CMessage>();
    meta->SetAttributes(std::move(elements));
    KeepIdentity(*meta, tag::MediaStorageSOPInstanceUID, written, tag::SOPInstanceUID);
    const std::uint64_t length = MeasureMessage(*meta, {.transferSyntax = uid::ExplicitVRLittleEndian});
    meta->AddUL(tag::FileMetaInformationGroupLength, static_cast<std::uint32_t>(length));
    command->SetAttribute(meta->GetAttribute(tag::FileMetaInformationGroupLength));
    return meta;
}

void WriteMetaInformation(CAssociationBase& store, CMessage& meta) {
    store.Write(Preamble);
    store.Write(TextBytes(Prefix));
    WriteMessage(store, meta, {.transferSyntax = uid::ExplicitVRLittleEndian});
    LogEndOfMetaInformation();
}

std::string VariantToTransferSyntax(const std::optional<Variant>& value) {
    const bool given = value && !value->IsEmpty() && !value->IsNull() && value->Type() != VT_ERROR;
    const std::string syntax(given ? Trim(value->As<std::string>()) : "");
    return syntax.empty() ? uid::ExplicitVRLittleEndian : syntax;
}

/// Writes `dataSet`, which is the message or a copy of it, under the message's meta information.
WriteResult WriteDataSet(CAssociationBase& store, CMessage& message, CMessage& dataSet, const StoreOptions& options) {
    WriteOptions write = options.write;
    if (!options.isPart10 || write.transferSyntax.empty()) {
        write.transferSyntax = uid::ImplicitVRLittleEndian;
    }
    RefuseDeflated(write.transferSyntax);
    const SmartPtr<CMessage> written = MessageToWrite(dataSet, write);
    if (options.isPart10) {
        const bool isDirectory = IsDirectory(message, *message.Command());
        WriteMetaInformation(store, *RebuildMetaInformation(message, *written, write.transferSyntax, isDirectory));
        write.writeIdentity = write.writeIdentity && !isDirectory;
        write.isFileDataSet = true;
    }
    const WriteResult result = WriteMessage(store, *written, write);
    store.Flush();
    return result;
}

/// WriteDataSet, with `onItem` told of the items as well as whoever the options name.
WriteResult WriteDataSetTelling(CAssociationBase& store, CMessage& message, CMessage& dataSet, StoreOptions options,
                                const ItemPositions& onItem) {
    options.write.onItem = [&onItem, also = std::move(options.write.onItem)](const DicomDataSet& item,
                                                                             std::uint64_t position) {
        onItem(item, position);
        if (also) {
            also(item, position);
        }
    };
    return WriteDataSet(store, message, dataSet, options);
}

}  // namespace

SmartPtr<CMessage> ReadStoredMessage(CAssociationBase& store, ReadExtent extent) {
    const std::string_view opening = AsText(store.Peek(OpeningSize));
    if (opening.size() < OpeningSize) {
        ThrowDicomError(Error::EndOfFile);
    }
    SmartPtr<CMessage> message = Make<CMessage>();
    if (const std::optional<std::size_t> metaStart = FindMetaInformation(opening)) {
        store.Skip(*metaStart);
        ReadMetaInformationAndDataSet(store, *message, extent);
    } else {
        ReadBareDataSet(store, *message, opening, extent);
    }
    return message;
}

StoreOptions StoreOptions::FromHost(bool isPart10, const std::optional<Variant>& transferSyntax,
                                    const std::optional<Variant>& quality) {
    return {
        .isPart10 = isPart10,
        .write = {.transferSyntax = VariantToTransferSyntax(transferSyntax), .quality = quality.value_or(Variant())}};
}

WriteResult WriteStoredMessage(CAssociationBase& store, CMessage& message, const StoreOptions& options) {
    const std::scoped_lock lock(message.Lock());
    // Offsets take the same room whatever they say, and a directory that is being laid out is counted as it stands.
    if (!store.CountsOnly() && !options.recordsInPlace) {
        CAssociationDummyStore counter;
        WriteResult result;
        const bool moved = WriteMovedDirectory(
            message,
            [&](CMessage& dataSet, const ItemPositions& onItem) {
                WriteDataSetTelling(counter, message, dataSet, options, onItem);
            },
            [&](CMessage& dataSet, const ItemPositions& onItem) {
                result = WriteDataSetTelling(store, message, dataSet, options, onItem);
            });
        if (moved) {
            return result;
        }
    }
    return WriteDataSet(store, message, message, options);
}

}  // namespace halvane
