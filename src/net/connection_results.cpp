/*
 * Guards the results of operations with one lock, so that the host can read them while an
 * operation writes. Getters return copies or counted references, which stay valid after the lock
 * is released.
 */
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

CDispPtr<DicomDataSet> ConnectionResults::DataSet() const {
    const std::scoped_lock lock(lock_);
    // Without a data set the host gets an empty one, not null.
    return Make<DicomDataSet>(dataSet_ ? dataSet_ : Make<CMessage>());
}

void ConnectionResults::SetDataSet(SmartPtr<CMessage> dataSet) {
    const std::scoped_lock lock(lock_);
    dataSet_ = std::move(dataSet);
}

std::string ConnectionResults::InstanceUID() const {
    const std::scoped_lock lock(lock_);
    return instanceUid_;
}

void ConnectionResults::SetInstanceUID(std::string uid) {
    const std::scoped_lock lock(lock_);
    instanceUid_ = std::move(uid);
}

void ConnectionResults::ClearResponses() {
    const std::scoped_lock lock(lock_);
    statuses_.clear();
    // Emptied in place, so a host that holds this collection sees its items go, unlike with the
    // two Replace methods.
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
    // A size is also the one-based position of the newest item, 0 for none: the third response
    // since clearing gives lastResponse 3. A data set or image must be added before this call to
    // be counted.
    return {.responseType = responseType,
            .lastResponse = responses_->Items().GetSize(),
            .lastDataSet = dataSets_->Items().GetSize(),
            .lastImage = images_->Items().GetSize()};
}

}  // namespace halvane
