/*
 * Exercises late-bound calls to C++ objects. Shop and Shelf are small objects whose description
 * tables bind names and ids to C++ functions and fields, and the tests call them by name through
 * Value or with raw call parameters through the fixture's Order. The fixture holds a native
 * pointer and a Value for one and the same Shop, so a test can make a call from outside and then
 * look at the C++ state behind it. A failure arrives either as a status with the index of an
 * argument or as a HostError, which FailureOf turns into a value to compare.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "com/dispatch_call.h"
#include "frame/automation_object.h"
#include "support/fake_object.h"
#include "support/host.h"

namespace halvane::test {
namespace {

// Sets both flags because the syntax of a script such as `Shelf(4, 5)` does not tell a method call
// from the reading of a property.
constexpr WORD MethodOrGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// Has one property with a required and an optional parameter, which is also reached through
// DISPID_VALUE because it is marked as the default.
class Shelf final : public DispatchObject {
public:
    static const ClassDescription& Class() {
        // A local static is built on the first call and lives until the program ends, so the
        // reference returned stays valid for every object of the class.
        static const ClassDescription description{
            "Shelf",
            ClassNumber::None,
            "",
            {Property<&Shelf::Item, &Shelf::SetItem>(1, "Item", {"Row", "Column"}, "").Default("_Item")}};
        return description;
    }
    const ClassDescription& Description() const override { return Class(); }

private:
    // Indexing the map inserts an empty string for a cell that was never set, so this can't be
    // const. A column left out means 1 here and in SetItem, and the two must agree for a value to
    // be found again.
    std::string Item(long row, std::optional<long> column) { return items_[{row, column.value_or(1)}]; }
    void SetItem(long row, std::optional<long> column, const std::string& item) {
        items_[{row, column.value_or(1)}] = item;
    }

    std::map<std::pair<long, long>, std::string> items_;
};

class Shop final : public DispatchObject {
public:
    const ClassDescription& Description() const override {
        // The numbers are the ids by which Invoke finds a member. Two tests pass them literally, 1
        // for Order and 6 for Run, so renumbering here means changing those tests too.
        static const ClassDescription description{"Shop",
                                                  ClassNumber::None,
                                                  "",
                                                  {
                                                      Method<&Order>(1, "Order", {"Name", "Count", "Price"}, ""),
                                                      Get<&Shop::GetShelf>(2, "Shelf", ""),
                                                      Field<&Shop::floor_, &Shop::Moved>(3, "Floor", ""),
                                                      Field<&Shop::keeper_>(4, "Keeper", ""),
                                                      Field<&Shop::tag_>(5, "Tag", ""),
                                                      Method<&Shop::Run>(6, "Run", ""),
                                                  }};
        return description;
    }

    // Counts the calls of Moved, which the table attaches to Floor as its change handler.
    int moves = 0;
    // Must be set before Run is called, since calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> action;

private:
    // Prints the price as -1 when it was left out, which lets a test tell a missing price from one
    // given as 0. The count comes first in the text though it is the second parameter.
    static std::string Order(const std::string& name, short count, std::optional<double> price) {
        return Format("%i %s at %g", count, name, price.value_or(-1));
    }
    CDispPtr<Shelf> GetShelf() const { return shelf_; }
    void Moved() { ++moves; }
    void Run() const { action(); }

    CDispPtr<Shelf> shelf_ = Make<Shelf>();
    long floor_ = 0;
    CInterfacePtr<IDispatch> keeper_;
    Variant tag_;
};

// Makes a variant that points at the target and does not own it, so the target must stay alive and
// in place for as long as the variant is used.
Variant Reference(VARTYPE type, void* target) {
    Variant reference;
    reference.vt = VT_BYREF | type;
    reference.byref = target;
    return reference;
}

// Returns S_OK as the result when the action throws nothing, so a comparison with an error code
// then fails normally. Exceptions of other types pass through.
HostError FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& error) {
        return error;
    }
    return {S_OK, {}};
}

class Dispatch : public testing::Test {
protected:
    struct Outcome {
        HRESULT status = S_OK;
        Value result;
        // No case here has an argument with index 99, so finding it afterwards shows that Invoke
        // reported no index.
        UINT badArgument = 99;
    };

    /// Calls Order with DISPPARAMS as they stand: the named arguments, then the others last first.
    Outcome Order(std::vector<Variant> arguments, const std::vector<std::wstring>& names = {}) const {
        // The member's name must come first and the parameters' names after it, as GetIDsOfNames
        // expects. Writing it in capitals also checks that the lookup ignores case. The casts are
        // needed because the interface takes pointers to non-const text.
        std::vector<LPOLESTR> allNames{const_cast<LPOLESTR>(L"ORDER")};
        for (const std::wstring& name : names) {
            allNames.push_back(const_cast<LPOLESTR>(name.c_str()));
        }
        std::vector<DISPID> ids(allNames.size());
        // An unknown name ends the call here, with its status in the outcome and an empty result.
        Outcome outcome{native->GetIDsOfNames(IID_NULL, allNames.data(), allNames.size(), 0, ids.data())};
        if (SUCCEEDED(outcome.status)) {
            // The ids after the first belong to the named arguments, which lead the array. With
            // {2, 1.5, "figs"} and the names count and Price, 2 goes to Count and 1.5 to Price,
            // and "figs" is left as the first positional argument, Name.
            DISPPARAMS call{arguments.data(), ids.data() + 1, UINT(arguments.size()), UINT(names.size())};
            outcome.status = native->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &call, &outcome.result, nullptr,
                                            &outcome.badArgument);
        }
        return outcome;
    }

    // Runs the action inside a late-bound call to Run, so whatever it throws has to cross Invoke
    // and comes back as a HostError.
    HostError Raised(std::function<void()> action) const {
        native->action = std::move(action);
        return FailureOf([&] { shop.Call("Run"); });
    }

    // Must be declared before `shop`, which is initialized from it.
    const CDispPtr<Shop> native = Make<Shop>();
    const Value shop{native};
};

TEST_F(Dispatch, ArgumentsAreCoercedAndMayBeLeftOut) {
    EXPECT_EQ(shop.Call("Order", 7, "3", 2).Text(), "3 7 at 2");
    EXPECT_EQ(shop.Call("Order", "figs", 2.6).Text(), "3 figs at -1");
    EXPECT_EQ(shop.Call("Order", "figs", 1, Variant::Missing()).Text(), "1 figs at -1");

    // An object given where text is wanted is asked for its default value, here "pears".
    const auto textBox = Make<FakeObject>();
    textBox->On(DISPID_VALUE, [](IncomingCall& call) { call.result = "pears"; });
    EXPECT_EQ(shop.Call("Order", textBox, 1).Text(), "1 pears at -1");
}

TEST_F(Dispatch, ArgumentsByReferenceAreReadAndLeftAsTheyWere) {
    Variant name = "figs";
    Variant count = "4";
    float price = 0.5;
    const Value order =
        shop.Call("Order", Reference(VT_BSTR, &name.bstrVal), Reference(VT_VARIANT, &count), Reference(VT_R4, &price));
    EXPECT_EQ(order.Text(), "4 figs at 0.5");
    // The count was converted to a short for the call, but the caller's variant still holds its
    // text.
    EXPECT_EQ(count.Type(), VT_BSTR);

    shop.Put("Tag", Reference(VT_VARIANT, &name));
    // Tag must have stored the value behind the reference. Had it kept the pointer, the next line
    // would read the new text.
    name = "changed afterwards";
    EXPECT_EQ(shop.Get("Tag").Text(), "figs");
}

TEST_F(Dispatch, NamedArgumentsComeInAnyOrder) {
    EXPECT_EQ(Order({2, 1.5, "figs"}, {L"count", L"Price"}).result.Text(), "2 figs at 1.5");
    EXPECT_EQ(Order({"figs", 2}, {L"Name", L"Count"}).result.Text(), "2 figs at -1");
    EXPECT_EQ(Order({1}, {L"Colour"}).status, DISP_E_UNKNOWNNAME);
    // The last positional argument in the array is the first parameter, so "figs" is meant for
    // Name, which the named "twice" has already taken.
    EXPECT_EQ(Order({"twice", 2, "figs"}, {L"Name"}).status, DISP_E_PARAMNOTFOUND);
}

TEST_F(Dispatch, ACallThatDoesNotFitNamesTheArgumentAtFault) {
    // The index counts in the array as passed, last argument first. In {"dear", "many", "figs"}
    // both "dear" at 0 and "many" at 1 fail to convert, and 1 is reported because Count comes
    // before Price. A wrong number of arguments has no index, so 99 stays.
    const struct {
        std::vector<Variant> lastFirst;
        HRESULT status;
        UINT badArgument = 99;
    } cases[] = {
        {{"figs"}, DISP_E_BADPARAMCOUNT},
        {{4, 3, 2, "figs"}, DISP_E_BADPARAMCOUNT},
        {{"dear", "many", "figs"}, DISP_E_TYPEMISMATCH, 1},
        {{1, MakeArray(VT_I4, {{1, 2}})}, DISP_E_TYPEMISMATCH, 1},
        {{1, CInterfacePtr<IDispatch>()}, DISP_E_TYPEMISMATCH, 1},
        {{70000, "figs"}, DISP_E_OVERFLOW, 0},
        {{1, Variant::Missing()}, DISP_E_PARAMNOTOPTIONAL, 1},
        {{Reference(VT_I2, nullptr), "figs"}, DISP_E_BADVARTYPE, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const Outcome outcome = Order(row.lastFirst);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.badArgument, row.badArgument);
    }
    // Claims two arguments but has a null array, which must be refused before anything reads it.
    DISPPARAMS noArray{.cArgs = 2};
    EXPECT_EQ(native->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &noArray, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Dispatch, APropertyWithParametersIsAlsoTheDefaultMember) {
    const Value shelf = shop.Invoke("Shelf", MethodOrGet, {});
    shelf.Put("Item", 2, 3, "jam");
    shelf.Put("Item", 2, "tea");
    // The second Put left out the column, so "tea" went to column 1 and did not overwrite "jam" in
    // column 3.
    EXPECT_EQ(shelf.Invoke("Item", MethodOrGet, {2, 1}).Text(), "tea");
    EXPECT_EQ(
        TryInvoke(*shelf.pdispVal, DISPID_VALUE, MethodOrGet, std::vector<Variant>{2, 3}).value().As<std::string>(),
        "jam");
}

TEST_F(Dispatch, ArgumentsThatAPropertyDoesNotTakeGoToItsResult) {
    // Shelf takes no parameters, so 4 and 5 are handed to the default member of the object it
    // returns and address row 4, column 5. Floor returns a number, which has no such member, and
    // the extra argument is an error.
    shop.Put("Shelf", 4, 5, "rice");
    EXPECT_EQ(shop.Invoke("Shelf", MethodOrGet, {4, 5}).Text(), "rice");
    EXPECT_EQ(FailureOf([&] { shop.Get("Floor", 1); }).result, DISP_E_BADPARAMCOUNT);
}

TEST_F(Dispatch, AnObjectIsAssignedByLetOrSet) {
    const auto keeper = Make<FakeObject>();
    for (const WORD flags : {DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
        shop.Invoke("Keeper", flags, {keeper});
        EXPECT_EQ(shop.Get("Keeper").Object(), keeper.Get());
        // A null object pointer is a valid value to assign and clears the field, while the number
        // 5 below is refused.
        shop.Invoke("Keeper", flags, {CInterfacePtr<IDispatch>()});
        EXPECT_EQ(shop.Get("Keeper").Object(), nullptr);
    }
    EXPECT_EQ(FailureOf([&] { shop.Put("Keeper", 5); }).result, DISP_E_TYPEMISMATCH);
}

TEST_F(Dispatch, WhatCannotBeAssignedSaysSo) {
    // Shelf exists as a property but has no setter, whereas Run is a method, so a put finds no
    // such member.
    EXPECT_EQ(FailureOf([&] { shop.Put("Shelf", 1); }).result, CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(FailureOf([&] { shop.Put("Run", 1); }).result, DISP_E_MEMBERNOTFOUND);
}

TEST_F(Dispatch, AFieldNotifiesOnlyOfAChange) {
    shop.Put("Floor", 2);
    // The text converts to the 2 already stored, so it doesn't count as a move. "top" fails in
    // conversion, before the field is touched, which leaves one move in total.
    shop.Put("Floor", "2");
    EXPECT_THROW(shop.Put("Floor", "top"), HostError);
    EXPECT_EQ(shop.Get("Floor").Long(), 2);
    EXPECT_EQ(native->moves, 1);
}

TEST_F(Dispatch, EveryExceptionBecomesExceptionInformation) {
    // Being volatile keeps the compiler from working out the division beforehand, and being static
    // lets a lambda without captures use it, as the conversion to a plain function pointer
    // requires.
    static volatile int zero = 0;
    const struct {
        void (*action)();
        int code;
        const char* text;
    } cases[] = {
        {[] { ThrowDicomError(Error::InvalidObjectType, "Shelf"); }, 1083, "Invalid Object Type - Shelf expected"},
        {[] { ThrowDicomErrorFormat("%i%% gone", 50); }, 1999, "50% gone"},
        {[] { throw std::runtime_error("spilt"); }, 1098, "System error message - spilt"},
        {[] { throw std::bad_alloc(); }, 1431, "Memory limit exceeded"},
        {[] { Check(E_OUTOFMEMORY); }, 1431, "Memory limit exceeded"},
        {[] { Check(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)); }, 1431, "Memory limit exceeded"},
        {[] { Check(E_ACCESSDENIED); }, 1098, "System error message - Access"},
        {[] { SetLastError(ERROR_DISK_FULL), throw 1; }, 1098, "Unspecified error - system reports error 112 - "},
        {[] { zero = 100 / zero; }, 1097, "System error 0xc0000094 : Integer divide by zero at "},
    };
    for (const auto& row : cases) {
        const HostError error = Raised(row.action);
        EXPECT_EQ(error.result, DISP_E_EXCEPTION);
        EXPECT_EQ(error.code, row.code);
        EXPECT_EQ(error.helpContext, 0x150082U);
        // Several expected texts stop where wording or values supplied by the system follow, so
        // just the beginning is compared.
        EXPECT_THAT(error.description, testing::StartsWith(row.text));
    }
}

TEST(DispatchObject, OutlivesACallDuringWhichItsLastReferenceGoes) {
    CDispPtr<Shop> shop = Make<Shop>();
    const long address = shop->Address();
    shop->action = [&] {
        // Drops the test's own reference while Run is still executing the function stored in that
        // very object. Something in the call has to hold the object until Run returns, or the
        // lambda would be destroyed under its own feet.
        shop.Release();
        EXPECT_TRUE(DispatchObject::FromAddress(address));
    };
    EXPECT_TRUE(TryInvoke(*shop, 6, DISPATCH_METHOD));
    // The lookup by address fails once the call has ended, which shows that the extra hold was
    // released as well.
    EXPECT_FALSE(DispatchObject::FromAddress(address));
}

}  // namespace
}  // namespace halvane::test
