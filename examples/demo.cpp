// A viewer that receives images over the network, with the module's log beneath it. Drag on an image to change its
// window. Register the module first: regsvr32 Halvane.ocx
//
//     demo [--screenshot <PNG file>] [DICOM file...]

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "automation.h"
#include "events.h"
#include "form.h"
#include "screenshot.h"

using namespace automation;

namespace {

using Arguments = std::span<wchar_t* const>;

constexpr wchar_t Loopback[] = L"127.0.0.1";
constexpr UINT LogInterval = 100;  // milliseconds

// The viewer's events.
constexpr DISPID ImageReceived = 5;
constexpr DISPID ActionComplete = 103;
// A stock event of ActiveX controls, hence the negative number. Its arguments are the button, the
// shift state, x and y.
constexpr DISPID MouseMove = -606;

void SetUpViewer(const Value& viewer) {
    viewer.Put(L"MultiRows", 2);
    viewer.Put(L"MultiColumns", 2);
    viewer.Put(L"CellSpacing", 3);
    // RGB yields an unsigned long, for which Value has no constructor of its own, so the cast
    // picks the one for long.
    viewer.Put(L"BackColor", static_cast<long>(RGB(0, 0, 0)));
}

void SetUpLog(const Value& log) {
    constexpr long Errors = 0x1;
    constexpr long Warnings = 0x2;
    constexpr long EventsFired = 0x400;

    // Each kind of entry is one bit; together these make 0x403.
    log.Put(L"LogLevel", Errors | Warnings | EventsFired);
    log.Put(L"UpdateInterval", static_cast<long>(LogInterval));
    log.Put(L"LogLength", 500);
}

/// In image pixels, so that it follows the image's zoom.
Value AddLabel(const Value& image, int type, const RECT& place) {
    Value label = image.Get(L"Labels").Call(L"AddNew");
    label.Put(L"LabelType", type);
    label.Put(L"ImageTied", true);
    label.Put(L"Left", place.left);
    label.Put(L"Top", place.top);
    label.Put(L"Width", place.right - place.left);
    label.Put(L"Height", place.bottom - place.top);
    label.Put(L"ForeColour", static_cast<long>(RGB(255, 210, 60)));
    return label;
}

/// Only grey pixels have one value each to average.
bool IsGrey(const Value& image) {
    constexpr long ImagePixelGroup = 0x0028;
    constexpr long PhotometricInterpretation = 0x0004;
    const Value photometric = image.Get(L"Attributes").Get(L"Item", ImagePixelGroup, PhotometricInterpretation);
    // The prefix covers both MONOCHROME1 and MONOCHROME2.
    return photometric.Get(L"Value").Text().starts_with(L"MONOCHROME");
}

/// A ruler, and a region whose measurements stand in the corner of the cell.
void Measure(const Value& image) {
    constexpr int Text = 0;
    constexpr int Ellipse = 1;
    constexpr int Ruler = 11;
    constexpr int AllRound = 255;

    // Positions go by eighths of the image. At 512 x 512, x and y are 64: the ellipse spans 192 to
    // 320 both ways, and the ruler runs from (64, 448) to (448, 464).
    const long x = image.Get(L"SizeX").Number() / 8;
    const long y = image.Get(L"SizeY").Number() / 8;
    const Value region = AddLabel(image, Ellipse, {3 * x, 3 * y, 5 * x, 5 * y});
    AddLabel(image, Ruler, {x, 7 * y, 7 * x, 7 * y + y / 4});

    const Value caption = AddLabel(image, Text, {4, 4, 300, 60});
    // AddLabel ties its labels to the image. The caption has to be untied again, or it would grow
    // and shrink with the zoom.
    caption.Put(L"ImageTied", false);
    caption.Put(L"Shadow", AllRound);
    // Read after AddLabel has placed the region, since the figures depend on its edges. Number()
    // makes them whole.
    std::wstring text = L"Area " + std::to_wstring(region.Get(L"ROIArea").Number()) + L" " +
                        region.Get(L"ROIDistanceUnits").Text() + L"\u00B2";
    if (IsGrey(image)) {
        text = L"Mean " + std::to_wstring(region.Get(L"ROIMean").Number()) + L"\r\n" + text;
    }
    caption.Put(L"Text", text);
}

void OnImageReceived(const std::vector<Value>& arguments) {
    constexpr int CubicSpline = 3;
    constexpr int MovingAverage = 4;

    const Value& image = arguments[0];
    image.Put(L"MagnificationMode", CubicSpline);
    image.Put(L"MinificationMode", MovingAverage);
    image.Put(L"BorderWidth", 1);
    image.Put(L"BorderColour", static_cast<long>(RGB(53, 110, 140)));
    Measure(image);
    Print(L"Received " + image.Get(L"SizeX").Text() + L" x " + image.Get(L"SizeY").Text() + L" pixels in " +
          image.Get(L"ReceivedSyntax").Text());
}

/// Sideways changes the width, up and down the level.
void WindowByDragging(Value viewer, Events& events) {
    // The handler holds its own reference to the viewer. `last` lives on from one call to the
    // next, which is why the lambda is mutable.
    events.On(MouseMove, [viewer = std::move(viewer), last = POINT{}](const std::vector<Value>& arguments) mutable {
        const POINT now{arguments[2].Number(), arguments[3].Number()};
        // Updated on every move, with or without a button, so a drag starts from where the pointer
        // is and the window does not jump.
        const POINT before = std::exchange(last, now);
        const long index = viewer.Get(L"ImageIndex", now.x, now.y).Number();
        // Index 0 means that no image lies under the pointer.
        if (arguments[0].Number() != 0 && index != 0) {
            const Value image = viewer.Get(L"Images").Get(L"Item", index);
            // The width stops at 1. From 400, a move from x = 100 to 90 gives 390; from 5, a move
            // of 20 to the left gives 1 instead of -15.
            image.Put(L"Width", std::max(1L, image.Get(L"Width").Number() + now.x - before.x));
            image.Put(L"Level", image.Get(L"Level").Number() + now.y - before.y);
        }
    });
}

long ListenOnFreePort(const Value& viewer) {
    // Tries 11112 to 11211 and takes the first port that the viewer accepts.
    for (long port = 11112; port < 11212; ++port) {
        if (viewer.Call(L"ListenSpecific", port, Loopback).Number()) {
            return port;
        }
    }
    throw Error{E_FAIL, L"No port is free"};
}

/// The viewer needs this thread for its events, so the sender is a connection that works in the background.
void Send(const Value& viewer, Events& events, long port, Arguments files) {
    // Made by the viewer rather than by Create, because its ActionComplete is awaited among the
    // viewer's events.
    const Value connection = viewer.Call(L"New", L"DicomConnection");
    const auto complete = [&] {
        // A command returns before its work is done, so the next one has to wait for this event.
        // Meanwhile the loop inside WaitFor also dispatches ImageReceived, so the images sent here
        // are handled as they arrive.
        events.WaitFor(ActionComplete);
        if (const std::wstring error = connection.Get(L"LastError").Text(); !error.empty()) {
            throw Error{E_FAIL, error};
        }
    };
    connection.Call(L"SetDestination", Loopback, port, L"DEMO_SENDER", L"DEMO_VIEWER");
    complete();
    for (const wchar_t* file : files) {
        connection.Call(L"SendImages", file);
        complete();
    }
    connection.Call(L"Close");
    connection.Call(L"Wait");
}

void CALLBACK Quit(HWND, UINT, UINT_PTR, DWORD) {
    PostQuitMessage(0);
}

void Demo(Arguments arguments) {
    const bool takesScreenshot = arguments.size() >= 2 && arguments[0] == std::wstring_view(L"--screenshot");
    // With `--screenshot a.png x.dcm`, this leaves x.dcm alone.
    const Arguments files = arguments.subspan(takesScreenshot ? 2 : 0);

    // Declared first and so destroyed last: the events are disconnected and the viewer is released
    // while the window still exists.
    Form form(L"Halvane", {640, 800});
    const Value viewer = form.Add(L"HalvaneVesk.DicomViewerVesk.1", 0, 80);
    SetUpViewer(viewer);
    SetUpLog(form.Add(L"HalvaneVesk.DicomLogVesk.1", 80, 100));

    Events events(viewer);
    events.On(ImageReceived, &OnImageReceived);
    WindowByDragging(viewer, events);
    // Listening starts once the handlers are in place, so no image arrives before them.
    const long port = ListenOnFreePort(viewer);
    Print(L"Listening on port " + std::to_wstring(port) + L" of " + Loopback);
    if (!files.empty()) {
        Send(viewer, events, port, files);
    }

    if (takesScreenshot) {
        // Long enough for the log to show its last lines.
        SetTimer(nullptr, 0, 5 * LogInterval, &Quit);
    }
    RunMessageLoop();
    // The end of the loop leaves the window open, so there is still something to copy.
    if (takesScreenshot) {
        SaveScreenshot(form.Window(), arguments[1]);
    }
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    return Run([=] { Demo(Arguments(arguments, count).subspan(1)); });
}
