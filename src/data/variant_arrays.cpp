#include "data/variant_arrays.h"

#include <algorithm>
#include <iterator>

#include "data/host_text.h"

namespace halvane {
namespace {

bool HasFraction(VARTYPE type) {
    return type == VT_R4 || type == VT_R8 || type == VT_CY || type == VT_DECIMAL;
}

/// Where in memory the elements of a list, or of one row of a table, lie.
struct Run {
    std::size_t first;
    std::size_t step;
    std::size_t count;
};

Run RowOf(const SafeArray& table, long row) {
    const ArrayBounds rows = table.Bounds(1);
    if (row < rows.lower || row > rows.Upper()) {
        ThrowDicomError(Error::SubscriptOutOfRange);
    }
    return {static_cast<std::size_t>(std::int64_t{row} - rows.lower), rows.count, table.Bounds(2).count};
}

}  // namespace

std::wstring VariantToWideText(const Variant& value) {
    const LCID locale = HasFraction(value.Type()) ? LOCALE_INVARIANT : LOCALE_USER_DEFAULT;
    Variant text;
    if (FAILED(value.ConvertTo(VT_BSTR, text, locale))) {
        ThrowDicomError(Error::InvalidVariant);
    }
    return std::wstring(ViewBstr(text.bstrVal));
}

std::string VariantToText(const Variant& value) {
    return HostTextToValue(VariantToWideText(value));
}

ArrayExtent OneBasedExtent(const SafeArray& array, int dimension) {
    const ArrayBounds bounds = array.Bounds(dimension);
    const auto unused =
        static_cast<std::size_t>(std::clamp<std::int64_t>(std::int64_t{1} - bounds.lower, 0, bounds.count));
    return {.first = unused, .count = bounds.count - unused};
}

std::vector<std::wstring> ArrayWideStrings(const SafeArray& array, ArrayExtent extent) {
    if ((array.ElementType() != VT_BSTR && array.ElementType() != VT_VARIANT) || array.Dimensions() > 1) {
        ThrowDicomError(Error::StringOrVariantArrayRequired);
    }
    std::vector<std::wstring> strings;
    for (std::size_t position = extent.first; position < extent.End(); ++position) {
        if (const std::wstring text = VariantToWideText(*array.At(position)); !text.empty()) {
            strings.emplace_back(Trim(text));
        }
    }
    return strings;
}

std::vector<std::string> ArrayStrings(const SafeArray& array, ArrayExtent extent) {
    std::vector<std::string> strings;
    std::ranges::transform(ArrayWideStrings(array, extent), std::back_inserter(strings),
                           [](const std::wstring& text) { return HostTextToValue(text); });
    return strings;
}

std::vector<std::string> VariantToStringArray(const Variant& value) {
    if (!value.IsArray()) {
        return {std::string(Trim(VariantToText(value)))};
    }
    const SafeArray array(value);
    return ArrayStrings(array, {.count = array.Count()});
}

IntegerList VariantToIntArray(const Variant& value, long row) {
    if (!value.IsArray()) {
        return {.values = {VariantToNumber<long>(value)}};
    }
    const SafeArray array(value);
    if (array.ElementType() != VT_I4 && array.ElementType() != VT_VARIANT) {
        ThrowDicomError(Error::LongIntegersRequired);
    }
    IntegerList list{.isRow = row != 0 && array.Dimensions() > 1};
    const Run run = list.isRow ? RowOf(array, row) : Run{.first = 0, .step = 1, .count = array.Bounds().count};
    for (std::size_t i = 0; i < run.count; ++i) {
        list.values.push_back(VariantToNumber<long>(*array.At(run.first + i * run.step)));
    }
    return list;
}

Variant VariantArrayToVariants(Variant value, bool squeeze) {
    if (!value.IsArray() || value.Type() == (VT_ARRAY | VT_VARIANT)) {
        return value;
    }
    const SafeArray source(value);
    std::vector<ArrayBounds> dimensions;
    for (int dimension = 1; dimension <= source.Dimensions(); ++dimension) {
        if (!squeeze || source.Bounds(dimension).count != 1) {
            dimensions.push_back(source.Bounds(dimension));
        }
    }
    if (dimensions.empty()) {
        return *source.At(0);
    }

    Variant result = MakeArray(VT_VARIANT, dimensions);
    const SafeArray variants(result);
    std::size_t position = 0;
    std::ranges::generate(variants.Elements<Variant>(), [&]() -> Variant { return *source.At(position++); });
    return result;
}

}  // namespace halvane
