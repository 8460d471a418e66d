/*
 * Turns the loosely typed values that a host passes into what the operations work on: image
 * sources, messages and names, or bytes written to a destination. An image source is a function
 * that yields a message when its turn comes, so a list of them can be built on the host's thread
 * and used later on another. Objects are told apart by asking for one type after another, and the
 * order of those questions decides how an object is treated. Whatever is not an object goes
 * through NamesFrom, also when it stands for image files.
 */
#include "net/connection_arguments.h"

#include <exception>
#include <functional>
#include <utility>

#include "data/destinations.h"
#include "data/dicom_data_sets.h"
#include "data/sources.h"
#include "image/dicom_images.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

std::wstring TrimmedName(const Variant& value) {
    std::optional<std::wstring> name = value.TryAs<std::wstring>();
    if (!name) {
        ThrowDicomError(Error::InvalidVariant);
    }
    constexpr wchar_t blanks[] = L" \t\r\n";
    // For a text of blanks alone, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole text is erased. An empty name is thus a possible result.
    name->erase(name->find_last_not_of(blanks) + 1);
    name->erase(0, name->find_first_not_of(blanks));
    return *name;
}

ImageSource SourceOf(const DicomImage& image) {
    return [message = image.Message()](ReadExtent) { return message; };
}

/// A host's stream or field may be called on its own thread alone, and the image may be sent on another, so it is read
/// whole on this one, once. A failure waits for the image's turn, as that of a file does.
ImageSource ReadHere(const std::function<SmartPtr<CMessage>()>& read) {
    try {
        return [message = read()](ReadExtent) { return message; };
    } catch (...) {
        return
            [failure = std::current_exception()](ReadExtent) -> SmartPtr<CMessage> { std::rethrow_exception(failure); };
    }
}

std::vector<ImageSource> SourcesOfObject(IUnknown* object) {
    if (const auto images = TryObjectArgument<DicomImages>(object)) {
        std::vector<ImageSource> sources;
        for (const CDispPtr<DicomImage>& image : images->Items().Snapshot()) {
            sources.push_back(SourceOf(*image));
        }
        return sources;
    }
    if (const auto image = TryObjectArgument<DicomImage>(object)) {
        return {SourceOf(*image)};
    }
    // Asked before IDispatch, so an object that offers both is read as a stream. What is left is
    // taken for a database field.
    if (const auto stream = Query<IStream>(object)) {
        return {ReadHere([&] { return ReadDataSetStream(stream.Get()); })};
    }
    return {ReadHere([field = Query<IDispatch>(object)] { return ReadDataSetField(field.Get()); })};
}

}  // namespace

std::vector<ImageSource> ImageSourcesFrom(const Variant& images) {
    if (images.Object()) {
        return SourcesOfObject(images.Object());
    }
    // An object type that holds no object stops here, before NamesFrom could look at it.
    if (images.Type() == VT_DISPATCH || images.Type() == VT_UNKNOWN) {
        ThrowDicomError(Error::InvalidVariant);
    }
    std::vector<ImageSource> sources;
    for (const std::wstring& fileName : NamesFrom(images)) {
        // The closure copies the name, as it outlives the list. It alone uses the extent, since
        // the other sources hold a message already.
        sources.emplace_back(
            [fileName](ReadExtent extent) { return ReadDataSetFile(fileName, PixelMapping::Allowed, extent); });
    }
    return sources;
}

std::vector<SmartPtr<CMessage>> DataSetsFrom(IUnknown* data) {
    std::vector<SmartPtr<CMessage>> messages;
    if (const auto dataSets = TryObjectArgument<DicomDataSets>(data)) {
        for (const CDispPtr<DicomDataSet>& dataSet : dataSets->Items().Snapshot()) {
            messages.push_back(dataSet->Message());
        }
    } else if (const auto dataSet = TryObjectArgument<DicomDataSet>(data)) {
        messages.push_back(dataSet->Message());
    } else if (data) {
        ThrowDicomError(Error::NotDataSetOrDataSets);
    }
    return messages;
}

std::vector<std::wstring> NamesFrom(const Variant& names) {
    if (names.Type() == VT_BSTR) {
        return {TrimmedName(names)};
    }
    if (names.Type() != (VT_ARRAY | VT_BSTR) && names.Type() != (VT_ARRAY | VT_VARIANT)) {
        ThrowDicomError(Error::NotImageOrImages);
    }
    const SafeArray array(names);
    if (array.Dimensions() > 1) {
        ThrowDicomError(Error::StringOrVariantArrayRequired);
    }
    std::vector<std::wstring> list;
    for (std::size_t position = 0; position < array.Count(); ++position) {
        // Blank entries of an array are dropped, so "a ", " ", "b" gives "a" and "b". A single
        // blank text, handled above, gives a list with one empty name.
        if (std::wstring name = TrimmedName(*array.At(position)); !name.empty()) {
            list.push_back(std::move(name));
        }
    }
    return list;
}

std::uint64_t WriteToDestination(CMessage& message, const Variant& destination, const StoreOptions& options) {
    if (destination.Type() == VT_BSTR) {
        return WriteDataSetFile(message, destination.As<std::wstring>(), options);
    }
    if (const auto stream = Query<IStream>(destination.Object())) {
        return WriteDataSetStream(message, stream.Get(), options);
    }
    if (const auto field = Query<IDispatch>(destination.Object())) {
        return WriteDataSetField(message, field.Get(), options);
    }
    ThrowDicomError(Error::NotImageOrImages);
}

}  // namespace halvane
