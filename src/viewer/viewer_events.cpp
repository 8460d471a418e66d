/*
 * Defines the events a viewer can raise, each tying a number to a name and parameter types, and
 * gathers their descriptions into one list in All. The template arguments and the quoted parameter
 * names go in the same order, so a change to one needs the same change to the other.
 */
#include "viewer/viewer_events.h"

#include <algorithm>
#include <iterator>

#include "com/stock_members.h"

namespace halvane::viewer_event {

const ProviderEvents Provider({
    .queryRequest = 6,
    .infoMessage = 1,
    .eventReport = 101,
    .associationRequest = 102,
    .actionComplete = 103,
    .normalisedReceived = 105,
    .verifyReceived = 203,
    .associationRequest2 = 500,
    .associationClosed = 510,
    .actionUpdate = 511,
});

// The reference parameters are there for answers: isAdded and Status can carry a handler's values
// back to the code that raised the event.
const Event<CDispPtr<DicomImage>, long, bool&, long&> ImageReceived{
    5, "ImageReceived", {"ReceivedImage", "Association", "isAdded", "Status"}, "An image has been received"};
const Event<CDispPtr<DicomConnection>, CDispPtr<DicomImage>, bool&> ImageReceivedAsync{
    104,
    "ImageReceivedAsync",
    {"Connection", "Image", "isAdded"},
    "An image has been received while AsyncReceive is set"};

const Event<> OnDataChanged{3, "OnDataChanged", {}, "CurrentIndex has been set, or the pixels shown have changed"};
const Event<> OnDisplayChanged{4, "OnDisplayChanged", {}, "The layout or the look of an image has changed"};
const Event<long, long> OnFrameChanging{
    204, "OnFrameChanging", {"ImageIndex", "Frame"}, "An image moves to another frame"};

const Event<> DrawStart{201, "DrawStart", {}, "A paint begins"};
const Event<long> DrawEnd2{512, "DrawEnd2", {"hDC"}, "The host may add its own drawing before the paint is shown"};
const Event<> DrawEnd{202, "DrawEnd", {}, "A paint has been shown"};

const Event<long, short, long, long> MouseWheel{
    513, "MouseWheel", {"Flags", "Delta", "x", "y"}, "The wheel was turned while UseMouseWheel is set"};

std::vector<EventDescription> All() {
    // An event defined above is listed only if it is named here too; the stock events follow at
    // the end.
    std::vector<EventDescription> events =
        Provider.With({ImageReceived, ImageReceivedAsync, OnDataChanged, OnDisplayChanged, OnFrameChanging, DrawStart,
                       DrawEnd2, DrawEnd, MouseWheel});
    std::ranges::copy(StockEvents(), std::back_inserter(events));
    return events;
}

}  // namespace halvane::viewer_event
