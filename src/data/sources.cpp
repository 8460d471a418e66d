#include "data/sources.h"

#include "data/field_store.h"
#include "data/part10.h"
#include "data/stream_store.h"
#include "frame/consent.h"
#include "frame/error.h"
#include "frame/log.h"
#include "platform/global_memory.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

SmartPtr<CMessage> ReadBlock(std::span<const std::uint8_t> block) {
    CAssociationMemory store(block);
    return ReadStoredMessage(store);
}

}  // namespace

File OpenFileForRead(const std::wstring& fileName) {
    CheckScriptSafety(ScriptOperation::FileRead);
    LogPrintf(NoAssociation, LogLevel::Details, "Opening %s", fileName);
    try {
        return File::OpenForReading(fileName);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::OpenForReading, fileName, error.what());
    }
}

SmartPtr<CMessage> ReadDataSetFile(const std::wstring& fileName, PixelMapping mapping, ReadExtent extent) {
    File file = OpenFileForRead(fileName);
    try {
        CAssociationFile store(file, mapping);
        return ReadStoredMessage(store, extent);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::FileRead, fileName, error.what());
    }
}

SmartPtr<CMessage> ReadDataSetMemory(HostPointer handle, long length) {
    const LockedGlobalMemory block(handle.address);
    if (block.Bytes().empty() || length < 0 || static_cast<std::size_t>(length) > block.Bytes().size()) {
        ThrowDicomError(Error::InvalidArrayType);
    }
    return ReadBlock(block.Bytes().first(length));
}

SmartPtr<CMessage> ReadDataSetArray(const Variant& data) {
    const BorrowedVariant value(data);
    if (value->Type() != (VT_ARRAY | VT_UI1) && value->Type() != (VT_ARRAY | VT_I1)) {
        ThrowDicomError(Error::InvalidArrayType);
    }
    const SafeArray array(*value);
    if (array.Dimensions() != 1) {
        ThrowDicomError(Error::InvalidArrayType);
    }
    return ReadBlock(array.Bytes());
}

SmartPtr<CMessage> ReadDataSetStream(IUnknown* stream) {
    try {
        CAssociationStream store(stream);
        return ReadStoredMessage(store);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::StreamRead, error.what());
    }
}

SmartPtr<CMessage> ReadDataSetField(IDispatch* field) {
    CAssociationField store(CGenericField::Of(field));
    return ReadStoredMessage(store);
}

}  // namespace halvane
