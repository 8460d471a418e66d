#include "type_records.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace halvane {
namespace {

// The file is a header, one word for each type, a directory whose first entry locates the type records, and so on.
struct FileHeader {
    std::uint32_t signature;
    std::uint32_t before[7];
    std::uint32_t typeCount;
    std::uint32_t after[12];
};

struct TypeRecord {
    std::uint32_t kindAndAlignment;
    std::uint32_t before[5];
    std::uint16_t functionCount;
    std::uint16_t variableCount;
    std::uint32_t between[12];
    std::uint16_t implementedCount;
    std::uint16_t tableSize;
    std::uint32_t instanceSize;
    std::int32_t wrappedInterface;
    std::uint32_t inheritance;
    std::uint32_t after[2];
};

static_assert(sizeof(FileHeader) == 84 && sizeof(TypeRecord) == 100);

constexpr std::uint32_t Signature = 0x5446534D;  // "MSFT"
constexpr std::uint32_t KindMask = 0xF;
constexpr std::int32_t NoInterface = -1;

template <class T>
T ReadAt(std::fstream& file, std::size_t position) {
    T value{};
    file.seekg(position).read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

void Normalise(TypeRecord& record, unsigned pointerSize) {
    const auto kind = static_cast<TYPEKIND>(record.kindAndAlignment & KindMask);
    record.inheritance = 0;
    if (kind == TKIND_DISPATCH) {
        record.wrappedInterface = NoInterface;
        record.tableSize = record.functionCount * pointerSize;
    } else if (kind == TKIND_ENUM) {
        record.instanceSize = sizeof(std::int32_t);
    }
}

}  // namespace

void NormaliseTypeRecords(const std::filesystem::path& library, SYSKIND system) {
    std::fstream file(library, std::ios::in | std::ios::out | std::ios::binary);
    file.exceptions(std::ios::failbit | std::ios::badbit);
    const auto header = ReadAt<FileHeader>(file, 0);
    if (header.signature != Signature) {
        throw std::runtime_error("The type library was saved in an unknown format");
    }
    const auto first = ReadAt<std::uint32_t>(file, sizeof header + header.typeCount * sizeof(std::uint32_t));
    for (std::size_t index = 0; index < header.typeCount; ++index) {
        const std::size_t position = first + index * sizeof(TypeRecord);
        auto record = ReadAt<TypeRecord>(file, position);
        Normalise(record, system == SYS_WIN64 ? 8 : 4);
        file.seekp(position).write(reinterpret_cast<const char*>(&record), sizeof record).flush();
    }
}

}  // namespace halvane
