#include "data/message_digest.h"

#include <span>

#include "data/dicom_data_sets.h"

namespace halvane {
namespace {

/// FNV-1a, 64 bits.
class Digest {
public:
    void Add(std::span<const std::uint8_t> bytes) {
        constexpr std::uint64_t Prime = 0x100000001B3;
        for (const std::uint8_t byte : bytes) {
            value_ = (value_ ^ byte) * Prime;
        }
    }

    template <class Number>
    void AddNumber(Number number) {
        Add(std::as_bytes(std::span(&number, 1)));
    }

    void AddElements(const CMessage& message) {
        message.ForEachElement([&](const SmartPtr<CDataElement>& element) {
            AddNumber(element->GetTag().Key());
            AddNumber(static_cast<std::uint16_t>(element->GetVR()));
            if (element->PixelData()) {
                return;
            }
            AddNumber(element->GetData().size());
            Add(element->GetData());
            if (const CDispPtr<DicomDataSets>& items = element->Items()) {
                AddItems(*items);
            }
        });
    }

    std::uint64_t Value() const { return value_; }

private:
    void Add(std::span<const std::byte> bytes) {
        Add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    void AddItems(DicomDataSets& items) {
        const COwnerArray<DicomDataSet>& list = items.Items();
        const std::scoped_lock lock(list.Lock());
        AddNumber(list.GetSize());
        for (long position = 1, count = list.GetSize(); position <= count; ++position) {
            AddElements(*list.GetAt(position)->Message());
        }
    }

    std::uint64_t value_ = 0xCBF29CE484222325;
};

}  // namespace

std::uint64_t DigestOfElements(const CMessage& message) {
    Digest digest;
    digest.AddElements(message);
    return digest.Value();
}

}  // namespace halvane
