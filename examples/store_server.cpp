// Saves every image that it is sent (C-STORE) in the current folder, until it is interrupted.
//
//     store_server <local address, or 0.0.0.0 for all> <port>

#include "automation.h"
#include "events.h"

using namespace automation;

namespace {

constexpr DISPID ImageReceivedAsync = 104;

// PS3.4 table B.2-1.
constexpr long Success = 0;
constexpr long OutOfResources = 0xA700;

/// Returns the status for the sender, which may delete its own copy once it hears of success.
long Save(const Value& image) try {
    constexpr bool IsPart10 = true;

    // A new name, since a UID that a peer has sent is not to be trusted as part of a path.
    const std::wstring file = Create(L"HalvaneVesk.DicomGlobal").Call(L"NewUID").Text() + L".dcm";
    image.Call(L"WriteFile", file, IsPart10, image.Get(L"ReceivedSyntax"));
    Print(L"Saved " + file);
    return Success;
} catch (const Error& error) {
    Print(L"Not saved: " + error.description);
    return OutOfResources;
}

void Serve(const std::wstring& address, const std::wstring& port) {
    const Value server = Create(L"HalvaneVesk.DicomServer");
    server.Put(L"AsyncReceive", true);

    Events events(server);
    events.On(ImageReceivedAsync, [](const std::vector<Value>& arguments) {
        const Value& connection = arguments[0];
        connection.Call(L"SendStatus", Save(arguments[1]));
    });

    if (!server.Call(L"ListenSpecific", port, address).Number()) {
        throw Error{E_FAIL, L"Cannot listen on port " + port + L" of " + address};
    }
    Print(L"Listening on port " + port + L" of " + address);
    for (;;) {
        events.WaitFor(ImageReceivedAsync);
    }
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    if (count != 3) {
        Print(L"usage: store_server <local address, or 0.0.0.0 for all> <port>");
        return EXIT_FAILURE;
    }
    return Run([=] { Serve(arguments[1], arguments[2]); });
}
