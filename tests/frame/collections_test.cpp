#include <gtest/gtest.h>

#include "frame/owner_array.h"
#include "support/fake_object.h"
#include "support/host.h"

namespace halvane::test {
namespace {

class Bead final : public AddressCmdTarget {
public:
    explicit Bead(char beadLetter) : letter(beadLetter) {}

    static const ClassDescription& Class() {
        static const ClassDescription description{"Bead", ClassNumber::None, "", {AddressProperty()}};
        return description;
    }
    const ClassDescription& Description() const override { return Class(); }

    const char letter;
};

class Beads final : public AddressCmdTarget {
public:
    const ClassDescription& Description() const override {
        static const ClassDescription description{
            "Beads",
            ClassNumber::None,
            "",
            {Method<&Beads::Add>(1, "Add", {"Bead"}, ""), NewEnumProperty<Beads>(), AddressProperty()}};
        return description;
    }

    COwnerArray<Bead>& Items() { return items_; }

private:
    void Add(Bead& bead) { items_.Add(&bead); }

    COwnerArray<Bead> items_;
};

/// The letters of the next items, with '-' for a place left empty.
std::string Next(IEnumVARIANT& enumerator, ULONG count) {
    std::vector<Variant> items(count, 1);
    ULONG fetched = 99;
    const HRESULT result = enumerator.Next(count, items.data(), &fetched);
    std::string letters;
    for (const Variant& item : items) {
        letters += item.IsEmpty() ? '-' : ObjectArgument<Bead>(item.Object())->letter;
    }
    EXPECT_EQ(fetched, count - std::ranges::count(letters, '-'));
    EXPECT_EQ(result, fetched == count ? S_OK : S_FALSE);
    return letters;
}

Variant ObjectWithAddress(const Variant& address) {
    const auto object = Make<FakeObject>();
    object->On(DispatchObject::AddressId, [address](IncomingCall& call) { call.result = address; });
    return object;
}

class Collection : public testing::Test {
protected:
    Collection() {
        for (const char letter : std::string_view("abcde")) {
            Items().Add(Make<Bead>(letter));
        }
    }

    COwnerArray<Bead>& Items() const { return beads->Items(); }
    CInterfacePtr<IEnumVARIANT> NewEnum() const { return Query<IEnumVARIANT>(Value(beads).Get("_NewEnum").Object()); }
    std::string Letters() const { return Next(*NewEnum(), Items().GetSize()); }

    CDispPtr<Beads> beads = Make<Beads>();
};

TEST_F(Collection, ItemsAreMovedRemovedAndFoundByPosition) {
    Items().Move(1, 5);
    Items().Move(3, 1);
    EXPECT_EQ(Letters(), "dbcea");
    const CDispPtr<Bead> removed = Items().RemoveAt(2);
    EXPECT_EQ(Items().Find(*removed), 0);
    EXPECT_EQ(Items().Add(Items().GetAt(1)), 5);
    EXPECT_EQ(Items().Find(*Items().GetAt(1)), 5);
    EXPECT_EQ(Letters(), "dcead");
}

TEST_F(Collection, APositionOutsideItRaisesAndChangesNothing) {
    for (const long position : {-1, 0, 6}) {
        EXPECT_EQ(ErrorOf([&] { Items().GetAt(position); }), Error::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { Items().RemoveAt(position); }), Error::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { Items().Move(position, 1); }), Error::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { Items().Move(1, position); }), Error::SubscriptOutOfRange);
    }
    EXPECT_EQ(Letters(), "abcde");
}

TEST_F(Collection, AnEnumeratorWalksTheLiveItems) {
    const auto enumerator = NewEnum();
    EXPECT_EQ(enumerator->Skip(2), S_OK);
    EXPECT_EQ(Next(*enumerator, 1), "c");
    EXPECT_EQ(Next(*enumerator, 3), "de-");
    EXPECT_EQ(enumerator->Skip(10), S_FALSE);
    EXPECT_EQ(enumerator->Skip(0), S_OK);
    Items().Add(Make<Bead>('f'));
    EXPECT_EQ(Next(*enumerator, 2), "f-");
}

TEST_F(Collection, ACloneGoesOnByItselfAndKeepsTheItemsAlive) {
    const long address = Items().GetAt(1)->Address();
    auto enumerator = NewEnum();
    beads.Release();
    EXPECT_EQ(Next(*enumerator, 2), "ab");
    CInterfacePtr<IEnumVARIANT> clone;
    Check(enumerator->Clone(clone.Receive()));
    EXPECT_EQ(Next(*enumerator, 1), "c");
    enumerator.Release();

    EXPECT_EQ(Next(*clone, 1), "c");
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(Next(*clone, 1), "a");
    clone.Release();
    EXPECT_FALSE(DispatchObject::FromAddress(address));
}

TEST_F(Collection, AnObjectArgumentMayComeInAHostsWrapper) {
    const auto bead = Make<Bead>('f');
    Value(beads).Call("Add", bead);
    Value(beads).Call("Add", CInterfacePtr<IUnknown>(bead));
    Value(beads).Call("Add", ObjectWithAddress(bead->Address()));
    EXPECT_EQ(Letters(), "abcdefff");
}

TEST_F(Collection, AnyOtherObjectArgumentIsOfTheWrongType) {
    const long stale = Make<Bead>('x')->Address();
    const auto successor = Make<Bead>('y');
    successor->Address();
    const Variant arguments[] = {
        CInterfacePtr<IDispatch>(),
        Make<FakeObject>(),
        ObjectWithAddress(12345),
        ObjectWithAddress(0),
        ObjectWithAddress("text"),
        ObjectWithAddress(stale),
        beads,
        5,
    };
    for (const Variant& argument : arguments) {
        EXPECT_EQ(ErrorOf([&] { Value(beads).Call("Add", argument); }), Error::InvalidObjectType)
            << &argument - arguments;
    }
    EXPECT_EQ(Letters(), "abcde");
}

}  // namespace
}  // namespace halvane::test
