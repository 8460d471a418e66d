#include <algorithm>

#include <gmock/gmock.h>

#include "platform/global_memory.h"
#include "support/fake_object.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;

Bytes Encode(const Value& dataSet) {
    return dataSet.Call("WriteArray", true).Bytes();
}

/// A real image, with pixels that span several buffers, and what every destination has to make of it.
class Stored : public testing::Test {
protected:
    Value sets = Create("DicomDataSets");
    Value image = sets.Call("ReadFile", SampleFile("SC_rgb_jpeg_dcmd.dcm").wstring());
    Bytes expected = Encode(image);
};

// Files

class StoredFile : public Stored {
protected:
    std::vector<std::filesystem::path> Files() const {
        return {std::filesystem::directory_iterator(folder.Path()), {}};
    }

    TempFolder folder;
    std::filesystem::path path = folder / L"\u753B\u50CF \u0416.dcm";
};

TEST_F(StoredFile, CanBeWrittenBackOntoTheFileThatItsPixelsAreMappedFrom) {
    image.Call("WriteFile", path.wstring(), true);
    EXPECT_EQ(ReadBytes(path), expected);
    {
        const Value mapped = Create("DicomDataSets").Call("ReadFile", path.wstring());
        mapped.Call("WriteFile", path.wstring(), true, "1.2.840.10008.1.2.2");
        EXPECT_NE(ReadBytes(path), expected);
        mapped.Call("WriteFile", path.wstring(), true);
        EXPECT_EQ(ReadBytes(path), expected);
    }
    EXPECT_THAT(Files(), ElementsAre(path));
}

TEST_F(StoredFile, MayHaveAPathLongerThanWindowsTakesInThePlainForm) {
    // As a receiver files images: <folder>\<Study UID>\<Series UID>\<SOP UID>.dcm.
    const std::wstring name =
        (folder.FolderOfLength(250) / L"1.2.826.0.1.3680043.8.498.10827163093520129313.dcm").wstring();
    ASSERT_GT(name.size(), static_cast<std::size_t>(MAX_PATH));
    image.Call("WriteFile", name, true);
    {
        const Value mapped = Create("DicomDataSets").Call("ReadFile", name);
        EXPECT_EQ(Encode(mapped), expected);
        mapped.Call("WriteFile", name, true, "1.2.840.10008.1.2.2");
        EXPECT_NE(ReadBytes(name), expected);
    }
    const Value directory = Create("DicomDataSet");
    directory.Get("Children").Call("AddNew").Put("Name", "Patient");
    const std::wstring directoryName = (folder.FolderOfLength(300) / "DICOMDIR").wstring();
    directory.Call("WriteDirectory", directoryName);
    EXPECT_EQ(
        Create("DicomDataSets").Call("ReadDirectory", directoryName).Get("Children").Get("Item", 1).Get("Name").Text(),
        "Patient");
}

TEST_F(StoredFile, SurvivesAWriteThatFails) {
    WriteText(path, "precious");
    EXPECT_NE(ErrorOf([&] { image.Call("WriteFile", path.wstring(), true, "1.2.3.4"); }), NoError);
    EXPECT_EQ(ReadText(path), "precious");
    EXPECT_THAT(Files(), ElementsAre(path));
}

TEST_F(StoredFile, ThatCannotBeOpenedOrReadRaisesItsOwnError) {
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadFile", path.wstring()); }), Error::OpenForReading);
    EXPECT_EQ(ErrorOf([&] { image.Call("WriteFile", (path / "a").wstring(), true); }), Error::FileOpen);
    WriteText(path, "");
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadFile", path.wstring()); }), Error::EndOfFile);
    EXPECT_EQ(sets.Get("Count").Long(), 1);
}

// Memory and arrays

TEST_F(Stored, AMemoryBlockIsUsedUpToItsLengthAndNeverBeyondItsEnd) {
    const long size = image.Call("WriteMemory", 0, 0, true).Long();
    ASSERT_EQ(size, std::ssize(expected));
    const GlobalMemory block = AllocateGlobalMemory(size);
    const auto handle = reinterpret_cast<std::int64_t>(block.get());
    EXPECT_EQ(image.Call("WriteMemory", handle, -1, true).Long(), size);

    EXPECT_EQ(image.Call("WriteMemory", handle, size, true).Long(), size);
    EXPECT_TRUE(std::ranges::equal(LockedGlobalMemory(block.get()).Bytes(), expected));
    EXPECT_EQ(Encode(sets.Call("ReadMemory", handle, size)), expected);

    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadMemory", handle, size - 1); }), Error::EndOfFile);
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadMemory", handle, size + 1); }), Error::InvalidArrayType);
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadMemory", handle, -1); }), Error::InvalidArrayType);
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadMemory", 0x12340, size); }), Error::InvalidArrayType);
    EXPECT_EQ(ErrorOf([&] { image.Call("WriteMemory", handle, size - 1, true); }), Error::MemoryLimitExceeded);
    EXPECT_EQ(ErrorOf([&] { image.Call("WriteMemory", handle, size + 1, true); }), Error::MemoryLimitExceeded);
    EXPECT_EQ(ErrorOf([&] { image.Call("WriteMemory", 0x12340, size, true); }), Error::MemoryLimitExceeded);
    EXPECT_EQ(GlobalFlags(block.get()) & GMEM_LOCKCOUNT, 0U);
}

TEST_F(Stored, OnlyAOneDimensionalArrayOfBytesIsRead) {
    for (const long lowerBound : {-5, 0, 1}) {
        EXPECT_EQ(Encode(sets.Call("ReadArray", MakeArray<std::uint8_t>(expected, lowerBound))), expected);
    }
    Variant unsized;
    unsized.vt = VT_ARRAY | VT_UI1;
    for (const Variant& wrong :
         {Variant(), Variant("text"), unsized, MakeArray(VT_I2, {{0, 200}}), MakeArray(VT_UI1, {{0, 200}, {0, 2}})}) {
        EXPECT_EQ(ErrorOf([&] { sets.Call("ReadArray", wrong); }), Error::InvalidArrayType);
    }
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadArray", MakeArray(VT_UI1, {{0, 0}})); }), Error::EndOfFile);
}

// Streams

/// A stream like a pipe: it knows neither length nor position, and moves a few bytes at a time.
class Pipe final : public ComObject<IStream> {
public:
    STDMETHODIMP Read(void* buffer, ULONG size, ULONG* count) override {
        *count = std::min<std::size_t>({size, Portion, bytes.size() - read_});
        std::copy_n(bytes.begin() + read_, *count, static_cast<std::uint8_t*>(buffer));
        read_ += *count;
        return status;
    }

    STDMETHODIMP Write(const void* buffer, ULONG size, ULONG* count) override {
        *count = std::min<std::size_t>({size, Portion, capacity - bytes.size()});
        std::copy_n(static_cast<const std::uint8_t*>(buffer), *count, std::back_inserter(bytes));
        return status;
    }

    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

    Bytes bytes;
    std::size_t capacity = SIZE_MAX;
    HRESULT status = S_OK;

private:
    static constexpr std::size_t Portion = 999;
    std::size_t read_ = 0;
};

TEST_F(Stored, AStreamIsUsedFromItsCurrentPosition) {
    CInterfacePtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()));
    Check(stream->Write("something else", 14, nullptr));
    image.Call("WriteStream", stream, true);
    Check(stream->Seek({.QuadPart = 14}, STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(Encode(sets.Call("ReadStream", stream)), expected);
}

TEST_F(Stored, AStreamNeedNotKnowItsLength) {
    const auto pipe = Make<Pipe>();
    image.Call("WriteStream", pipe, true);
    EXPECT_EQ(pipe->bytes, expected);
    EXPECT_EQ(Encode(sets.Call("ReadStream", pipe)), expected);
}

TEST_F(Stored, AStreamsFailuresAreReported) {
    const auto pipe = Make<Pipe>();
    pipe->capacity = expected.size() - 10;
    EXPECT_EQ(ErrorOf([&] { image.Call("WriteStream", pipe, true); }), Error::System);
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadStream", pipe); }), Error::EndOfFile);
    pipe->status = STG_E_READFAULT;
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadStream", pipe); }), Error::StreamRead);
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadStream", Make<FakeObject>()); }), Error::NotStream);
    EXPECT_EQ(ErrorOf([&] { image.Call("WriteStream", Make<FakeObject>(), true); }), Error::NotStream);
}

// Database fields

/// What a database keeps in a field.
struct Blob {
    long Size() const { return claimedSize.value_or(bytes.size()); }

    void Append(const Value& chunk) {
        EXPECT_LE(chunk.Bytes().size(), BlockSize);
        std::ranges::copy(chunk.Bytes(), std::back_inserter(bytes));
    }

    Variant Next(std::size_t count) {
        EXPECT_LE(count, Size() < 0 ? BlockSize : std::min<std::size_t>(BlockSize, Size() - position));
        const auto chunk = std::span(bytes).subspan(position, std::min(count, bytes.size() - position));
        position += chunk.size();
        return chunk.empty() ? Variant::Null() : MakeArray<std::uint8_t>(chunk, 0);
    }

    static constexpr std::size_t BlockSize = 65536;
    Bytes bytes;
    std::size_t position = 0;
    std::optional<long> claimedSize;
};

Variant DaoField(Blob& blob, DISPID size, WORD sizeCall) {
    const auto field = Make<FakeObject>();
    field->On(size, [&blob, sizeCall](IncomingCall& call) {
        EXPECT_EQ(call.flags, sizeCall);
        call.result = blob.Size();
    });
    field->On(0x6003001E, [&](IncomingCall& call) { blob.Append(call[0]); });
    field->On(0x6003001F, [&](IncomingCall& call) {
        blob.position = call[0].Long();
        call.result = blob.Next(call[1].Long());
    });
    return field;
}

SmartPtr<FakeObject> RdoColumn(Blob& blob) {
    auto field = Make<FakeObject>();
    field->On(12, [&](IncomingCall& call) { blob.Append(call[0]); });
    field->On(13, [&](IncomingCall& call) { call.result = blob.Next(call[0].Long()); });
    field->On(14, [&](IncomingCall& call) { call.result = blob.Size(); });
    return field;
}

/// Laid out by slot number, as a C program would see ADO's interface, so that it checks our declaration of it.
struct AdoField {
    explicit AdoField(Blob& contents) : blob(contents) {
        slots[0] = reinterpret_cast<void*>(&QueryInterface);
        slots[1] = slots[2] = reinterpret_cast<void*>(&CountReference);
        slots[8] = reinterpret_cast<void*>(&GetActualSize);
        slots[17] = reinterpret_cast<void*>(&AppendChunk);
        slots[18] = reinterpret_cast<void*>(&GetChunk);
    }

    static HRESULT WINAPI QueryInterface(AdoField* self, REFIID id, void** result) {
        IID ado;
        Check(IIDFromString(L"{00000505-0000-0010-8000-00AA006D2EA4}", &ado));
        *result = id == ado || id == IID_IDispatch || id == IID_IUnknown ? self : nullptr;
        return *result ? S_OK : E_NOINTERFACE;
    }

    static ULONG WINAPI CountReference(AdoField*) { return 1; }

    static HRESULT WINAPI GetActualSize(AdoField* self, long* size) {
        *size = self->blob.Size();
        return S_OK;
    }

    static HRESULT WINAPI AppendChunk(AdoField* self, VARIANT chunk) {
        self->blob.Append(Variant::CopyOf(chunk));
        return S_OK;
    }

    static HRESULT WINAPI GetChunk(AdoField* self, long count, VARIANT* chunk) {
        *chunk = self->blob.Next(count).Detach();
        return S_OK;
    }

    Variant Object() { return SmartPtr(reinterpret_cast<IDispatch*>(this)); }

    void** table = slots;
    void* slots[19] = {};
    Blob& blob;
};

TEST_F(Stored, EachKindOfFieldIsWrittenAndReadInChunks) {
    ASSERT_GT(expected.size(), 2 * Blob::BlockSize);
    Blob blob;
    AdoField ado(blob);
    const std::pair<const char*, Variant> fields[] = {{"ADO", ado.Object()},
                                                      {"DAO 3.0", DaoField(blob, 0x60030020, DISPATCH_METHOD)},
                                                      {"DAO 3.5", DaoField(blob, 0x60030025, DISPATCH_PROPERTYGET)},
                                                      {"RDO", RdoColumn(blob)}};
    for (const auto& entry : fields) {
        SCOPED_TRACE(entry.first);
        const auto read = [&](long claimedSize) {
            blob.position = 0;
            blob.claimedSize = claimedSize;
            return sets.Call("ReadField", entry.second);
        };
        blob = {};
        image.Call("WriteField", entry.second, true);
        EXPECT_EQ(blob.bytes, expected);

        constexpr long Unknown = -1;
        EXPECT_EQ(Encode(read(expected.size())), expected);
        EXPECT_EQ(Encode(read(Unknown)), expected);
        blob.bytes.resize(expected.size() / 2);
        EXPECT_EQ(ErrorOf([&] { read(blob.bytes.size()); }), Error::EndOfField);
        EXPECT_EQ(ErrorOf([&] { read(expected.size()); }), Error::EndOfField);
    }
}

TEST_F(Stored, AnObjectThatIsNoFieldOrMisbehavesIsReported) {
    for (const Variant& object : {Variant(Make<FakeObject>()), Variant(SmartPtr<IDispatch>())}) {
        EXPECT_EQ(ErrorOf([&] { sets.Call("ReadField", object); }), Error::UnknownFieldObject);
        EXPECT_EQ(ErrorOf([&] { image.Call("WriteField", object, true); }), Error::UnknownFieldObject);
    }
    Blob blob{.bytes = expected};
    const SmartPtr<FakeObject> column = RdoColumn(blob);
    column->On(12, [](IncomingCall& call) { call.status = E_ACCESSDENIED; });
    column->On(13, [](IncomingCall& call) { call.result = "text"; });
    EXPECT_EQ(ErrorOf([&] { image.Call("WriteField", column, true); }), Error::System);
    EXPECT_EQ(ErrorOf([&] { sets.Call("ReadField", column); }), Error::EndOfField);
}

}  // namespace
}  // namespace halvane::test
