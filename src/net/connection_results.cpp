#include "net/connection_results.h"

namespace halvane {

std::vector<long> ConnectionResults::Statuses() const {
    const std::scoped_lock lock(lock_);
    return statuses_;
}

CDispPtr<DicomDataSets> ConnectionResults::DataSets() const {
    const std::scoped_lock lock(lock_);
    return dataSets_;
}

CDispPtr<DicomImages> ConnectionResults::Images() const {
    const std::scoped_lock lock(lock_);
    return images_;
}

void ConnectionResults::ClearResponses() {
    const std::scoped_lock lock(lock_);
    statuses_.clear();
    responses_->Items().Clear();
}

void ConnectionResults::ReplaceDataSets() {
    const std::scoped_lock lock(lock_);
    dataSets_ = Make<DicomDataSets>();
}

void ConnectionResults::ReplaceImages() {
    const std::scoped_lock lock(lock_);
    images_ = Make<DicomImages>();
}

ActionProgress ConnectionResults::AddResponse(const SmartPtr<CMessage>& response, const char* responseType) {
    const std::scoped_lock lock(lock_);
    responses_->AddMessage(response);
    statuses_.push_back(response->GetUS(tag::Status));
    return {.responseType = responseType,
            .lastResponse = responses_->Items().GetSize(),
            .lastDataSet = dataSets_->Items().GetSize(),
            .lastImage = images_->Items().GetSize()};
}

}  // namespace halvane
