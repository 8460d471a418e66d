/*
 * Plays an image's frames by a timer on the viewer's window. A change of mode or rate goes through
 * OnCineChanged, which starts the run afresh; a tick then asks the Cine for the next frame and
 * hands it to SetFrame.
 */
#include "frame/settings.h"
#include "image/dicom_image.h"
#include "image/image_members.h"

namespace halvane {

void DicomImage::SetCineMode(CineMode mode) {
    cine_.mode = mode;
    OnCineChanged();
}

void DicomImage::SetCineRate(float rate) {
    cine_.rate = rate;
    OnCineChanged();
}

void DicomImage::OnCineChanged() {
    cineTimer_.reset();
    cineStart_ = GetTickCount();
    const ImageHost* host = Host();
    if (!host) {
        return;
    }
    if (const HWND window = host->GetWindow(); window && cine_.IsPlaying()) {
        // At rate 2, an interval of 100 ms becomes a timer of 50 ms.
        cineTimer_.emplace(window, CineTimerId(), Truncate(GetFrameInterval(*Message()) / cine_.rate));
    }
    SetFrame(cine_.FirstFrame(state_.frame, Message()->GetNumberOfFrames()));
}

void DicomImage::OnCineTimer() {
    if (!cine_.IsPlaying()) {
        return;
    }
    const CDispPtr<DicomImage> keepAlive(this);  // an event handler may take the image out of its collection
    const int frameCount = Message()->GetNumberOfFrames();
    const double elapsed = GetTickCount() - cineStart_;
    // By the clock, 450 ms at rate 2 and 100 ms a frame make 9 intervals, so late ticks skip
    // frames instead of slowing the run.
    const int frame = GetRegFlag("RealTimeCine", false)
                          ? cine_.StepByClock(Truncate(elapsed * cine_.rate / GetFrameInterval(*Message())), frameCount)
                          : cine_.StepFrom(state_.frame, frameCount);
    if (!cine_.IsPlaying()) {
        // Stopped before SetFrame, whose event handler may start a new run with a timer of its
        // own.
        cineTimer_.reset();
    }
    SetFrame(frame);
}

std::vector<Member> CineMembers() {
    return {
        Property<&DicomImage::GetCineMode, &DicomImage::SetCineMode>(213, "CineMode",
                                                                     "How the image plays its frames in a viewer"),
        Property<&DicomImage::GetCineRate, &DicomImage::SetCineRate>(214, "CineRate",
                                                                     "The speed of playing; 1 is the image's own"),
    };
}

}  // namespace halvane
