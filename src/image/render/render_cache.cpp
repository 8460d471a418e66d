/*
 * Holds what one image can reuse between renders: two sets of lookup tables and, per frame number,
 * the last rendered rectangle. Follow compares the presentation state's elements with those of the
 * previous call and drops both on a difference. The lock guards the frame map; the lookup tables
 * and the element list are used without it.
 */
#include "image/render/render_cache.h"

#include <mutex>

namespace halvane {
namespace {

/// The deepest elements that decide a pixel: those of a VOI LUT within a Softcopy VOI LUT item.
constexpr int DeepestRenderedLevel = 2;

// Level 0 is the presentation state itself. The graphic annotation sequence is listed as an
// element but its items are not entered, so their elements don't count in the comparison.
void CollectElements(const CMessage& message, int level, CMessage::Elements& elements) {
    for (const SmartPtr<CDataElement>& element : message.Snapshot()) {
        elements.push_back(element);
        if (level < DeepestRenderedLevel && element->Items() && element->GetTag() != tag::GraphicAnnotationSequence) {
            for (const SmartPtr<CMessage>& item : message.GetSequenceItems(element->GetTag())) {
                CollectElements(*item, level + 1, elements);
            }
        }
    }
}

}  // namespace

RenderedBuffer::RenderedBuffer(const RenderKey& key, const Rect& area)
    : key_(key),
      area_(area),
      pitch_(static_cast<std::size_t>(area.Width()) * key.bytesPerPixel),
      pixels_(CPixelBuffer::AllocateZeroed(std::uint64_t{pitch_} * area.Height())) {}

Canvas RenderedBuffer::GetCanvas(Point origin) {
    return {.format = key_.format,
            .bounds = area_.Moved(origin),
            .pixels = pixels_->WritableBytes().data(),
            .pitch = static_cast<std::ptrdiff_t>(pitch_),
            .bytesPerPixel = key_.bytesPerPixel};
}

CLookup& RenderCache::LookupFor(LookupStages stages) {
    return stages == LookupStages::ModalityOnly ? modalityLookup_ : displayLookup_;
}

// The buffer is handed out as a counted pointer, so it outlives the removal or replacement of its
// map entry while the caller paints from it.
CRenderedBufferPtr RenderCache::FindFrame(int frame, const RenderKey& key, const Rect& area) const {
    const std::scoped_lock lock(framesLock_);
    const auto kept = frames_.find(frame);
    return kept != frames_.end() && kept->second->Covers(key, area) ? kept->second : nullptr;
}

void RenderCache::KeepFrame(int frame, CRenderedBufferPtr rendered) {
    const std::scoped_lock lock(framesLock_);
    frames_[frame] = std::move(rendered);
}

void RenderCache::ResetLookups() {
    modalityLookup_.Reset();
    displayLookup_.Reset();
}

void RenderCache::DropRenderedFrames() {
    const std::scoped_lock lock(framesLock_);
    frames_.clear();
}

void RenderCache::Clear() {
    ResetLookups();
    DropRenderedFrames();
}

void RenderCache::Follow(const CMessage* presentation) {
    CMessage::Elements elements;
    if (presentation) {
        CollectElements(*presentation, 0, elements);
    }
    // Without a presentation state the new list is empty, so taking the state away also clears the
    // cache.
    if (elements != presentationElements_) {
        presentationElements_ = std::move(elements);
        Clear();
    }
}

}  // namespace halvane
