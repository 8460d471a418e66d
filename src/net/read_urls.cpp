#include "data/url_source.h"
#include "net/operations.h"

namespace halvane {

void DoReadURL(Conversation& conversation, std::span<const std::wstring> urls) {
    conversation.ResetReturnedImages();
    if (conversation.TakeCancelRequest()) {
        return;
    }
    for (const std::wstring& url : urls) {
        const SmartPtr<CMessage> image = ReadDataSetFromUrl(url);
        if (conversation.TakeCancelRequest()) {
            return;
        }
        conversation.AddImage(image, image);
    }
}

}  // namespace halvane
