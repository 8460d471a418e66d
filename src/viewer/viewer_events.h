/*
 * Declares the viewer's events as typed constants, whose template arguments fix what a handler
 * receives, and the list of events that the viewer's class description takes.
 */
#pragma once

#include <vector>

#include "image/dicom_image.h"
#include "net/provider_events.h"

namespace halvane::viewer_event {

extern const ProviderEvents Provider;
// The bool and the last long are references, so a handler can change them for the code that fires
// the event.
extern const Event<CDispPtr<DicomImage>, long, bool&, long&> ImageReceived;
extern const Event<CDispPtr<DicomConnection>, CDispPtr<DicomImage>, bool&> ImageReceivedAsync;

extern const Event<> OnDataChanged;
extern const Event<> OnDisplayChanged;
extern const Event<long, long> OnFrameChanging;

extern const Event<> DrawStart;
extern const Event<long> DrawEnd2;
extern const Event<> DrawEnd;

extern const Event<long, short, long, long> MouseWheel;

/// These, and then the stock events.
std::vector<EventDescription> All();

}  // namespace halvane::viewer_event
