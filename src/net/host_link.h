#pragma once

#include <atomic>
#include <string>

#include "com/connection_point.h"
#include "image/dicom_image.h"
#include "net/message_window.h"
#include "net/provider_events.h"
#include "net/provider_link.h"

namespace halvane {

/// What a provider's owner does with received images, on the host's thread. If it raises, the sender is told that the
/// image has not been stored.
class ImageReceiver {
public:
    virtual void OnImageReceived(const CDispPtr<DicomImage>& image, int association, long& status) = 0;
    /// The host answers through the connection.
    virtual void OnImageReceivedAsync(const CDispPtr<DicomConnection>& connection,
                                      const CDispPtr<DicomImage>& image) = 0;

protected:
    ~ImageReceiver() = default;
};

/// The automation object that holds a provider, and the parts of it through which the host is reached.
struct ProviderOwner {
    DispatchObject& object;
    const EventSource& source;
    const ProviderEvents& events;
    ImageReceiver& images;
    CMessageWindow::BroadcastHandler onBroadcast = nullptr;
};

/// Turns what happens on the threads of associations and connections into events on the host's thread, which is the one
/// that makes the link.
class HostLink final : public ProviderLink {
public:
    explicit HostLink(const ProviderOwner& owner);

    /// No event is fired after this, and nobody waits for one any longer.
    void Close() { window_->Close(); }
    bool IsOpen() const override { return window_->IsOpen(); }

    long DefaultStatus() const override { return defaultStatus_; }
    void SetDefaultStatus(long status) { defaultStatus_ = status; }

    // These wait for the host.

    /// False when the host refuses, or cannot be asked.
    bool AssociationRequest(DicomConnection& connection, const CAssociationSocketIn& association);
    void AssociationClose(DicomConnection& connection);
    /// A failure status when the image has not reached the host.
    std::uint16_t ImageReceived(SmartPtr<CMessage> dataSet, int association);
    std::uint16_t Verify();
    std::uint16_t SendEventReport(DicomConnection& connection, const DimseMessage& request) override;

    // These don't. False means that the event will not come.

    bool Post(CMessageWindow::Task task) { return window_->Post(std::move(task)); }
    bool ImageReceivedAsync(DicomConnection& connection, SmartPtr<CMessage> dataSet);
    bool QueryRequest(DicomConnection& connection);
    bool NormalisedReceived(DicomConnection& connection);
    void InfoMessage(InfoType type, int association, const std::string& text) override;
    void SendActionComplete(DicomConnection& connection, const Action& action, const std::string& error) override;
    void SendActionUpdate(DicomConnection& connection, const Action& action, const ActionProgress& progress) override;
    void PostEventReport(DicomConnection& connection, const DimseMessage& request) override;

private:
    bool Announce(const Event<CDispPtr<DicomConnection>>& event, DicomConnection& connection);
    long FireEventReport(DicomConnection& connection, const DimseMessage& request) const;

    /// Only for the window's tasks, during which the owner is alive.
    const ProviderOwner owner_;
    const SmartPtr<CMessageWindow> window_;
    std::atomic<long> defaultStatus_ = status::Success;
};

}  // namespace halvane
