#include "platform/variant.h"

#include <gtest/gtest.h>

#include "platform/safe_array.h"
#include "support/fake_object.h"

namespace halvane::test {
namespace {

VARIANT Reference(VARTYPE type, void* target) {
    VARIANT reference{};
    reference.vt = VT_BYREF | type;
    reference.byref = target;
    return reference;
}

ULONG References(IUnknown& object) {
    object.AddRef();
    return object.Release();
}

TEST(Variant, ConvertsByAutomationsRules) {
    EXPECT_EQ(Variant("12").As<short>(), 12);
    EXPECT_EQ(Variant(2.5).As<long>(), 2);
    EXPECT_EQ(Variant(true).As<long>(), -1);
    EXPECT_EQ(Variant(short{-3}).As<std::string>(), "-3");
    EXPECT_EQ(Variant(Date{2.5}).As<Date>(), Date{2.5});
    EXPECT_EQ(Variant().As<std::string>(), "");
    const std::wstring text(L"\u5C71\0\u7530", 3);
    EXPECT_EQ(Variant(text).As<std::wstring>(), text);

    EXPECT_FALSE(Variant(70000).TryAs<short>());
    EXPECT_FALSE(Variant("twelve").TryAs<long>());
    EXPECT_THROW(Variant::Null().As<long>(), SystemError);
}

TEST(Variant, HoldsOneReferenceOnAnObjectAndBorrowsNone) {
    const auto object = Make<FakeObject>();
    Variant first = object;
    Variant second = first;
    const Variant third = std::move(first);
    EXPECT_EQ(References(*object), 3U);
    EXPECT_EQ(BorrowedVariant(third)->Object(), object.Get());
    second = 1;
    EXPECT_EQ(References(*object), 2U);
}

TEST(BorrowedVariant, FollowsReferencesWithoutCopying) {
    Variant array = MakeArray(VT_UI1, {{1, 4}});
    VARIANT inner = Reference(VT_ARRAY | VT_UI1, &array.parray);
    EXPECT_EQ(BorrowedVariant(Reference(VT_VARIANT, &inner))->parray, array.parray);

    DECIMAL decimal{};
    ASSERT_EQ(VarDecFromR8(1.25, &decimal), S_OK);
    EXPECT_EQ(BorrowedVariant(Reference(VT_DECIMAL, &decimal))->As<double>(), 1.25);
}

TEST(BorrowedVariant, RefusesAReferenceThatLeadsNowhere) {
    VARIANT ring = Reference(VT_VARIANT, &ring);
    for (const VARIANT& bad : {ring, Reference(VT_I4, nullptr), Reference(VT_EMPTY, &ring)}) {
        EXPECT_THROW(BorrowedVariant{bad}, SystemError);
    }
}

TEST(SafeArray, LaysOutDimensionsAsTheSystemDoes) {
    const Variant value = MakeArray(VT_I2, {{1, 3}, {-1, 2}});
    LONG indices[] = {2, 0};
    short element = 77;
    ASSERT_EQ(SafeArrayPutElement(value.parray, indices, &element), S_OK);
    {
        const SafeArray array(value);
        EXPECT_EQ(array.Bounds(1).Upper(), 3);
        EXPECT_EQ(array.Bounds(2).lower, -1);
        EXPECT_EQ(array.Bounds(3).count, 0U);
        EXPECT_EQ(array.Bytes().size(), 12U);
        EXPECT_EQ(array.Elements<short>()[4], 77);
        EXPECT_EQ(array.At(4)->As<long>(), 77);
        EXPECT_THROW(array.At(6), SystemError);
        EXPECT_THROW(array.Elements<long>(), SystemError);
    }
    EXPECT_EQ(value.parray->cLocks, 0U);
}

TEST(SafeArray, OneThatIsEmptyOrNotYetSizedHasNoElements) {
    Variant unsized;
    unsized.vt = VT_ARRAY | VT_VARIANT;
    EXPECT_TRUE(SafeArray(unsized).Elements<Variant>().empty());
    EXPECT_TRUE(SafeArray(MakeArray(VT_UI1, {{1, 0}})).Bytes().empty());
}

TEST(SafeArray, RefusesWhatWouldBeReadOutOfBounds) {
    EXPECT_THROW(SafeArray{Variant(5)}, SystemError);
    Variant mislabelled = MakeArray(VT_UI1, {{1, 8}});
    mislabelled.vt = VT_ARRAY | VT_R8;
    EXPECT_THROW(SafeArray{mislabelled}, SystemError);
    EXPECT_THROW(MakeArray(VT_I2, {{1, 0x10000}, {1, 0x10000}}), std::bad_alloc);
}

}  // namespace
}  // namespace halvane::test
