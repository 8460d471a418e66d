#pragma once

#include <string>
#include <vector>

#include "data/dicom_data_sets.h"
#include "image/dicom_images.h"
#include "net/provider_link.h"

namespace halvane {

/// What a connection's operations have brought back. The host may look while an operation adds to it.
class ConnectionResults {
public:
    std::vector<long> Statuses() const;
    /// Always the same collection.
    CDispPtr<DicomDataSets> Responses() const { return responses_; }
    CDispPtr<DicomDataSets> DataSets() const;
    CDispPtr<DicomImages> Images() const;

    // Of the last normalised request
    CDispPtr<DicomDataSet> DataSet() const;
    /// Null for none.
    void SetDataSet(SmartPtr<CMessage> dataSet);
    std::string InstanceUID() const;
    void SetInstanceUID(std::string uid);

    void ClearResponses();
    // A collection that the host holds keeps its items.
    void ReplaceDataSets();
    void ReplaceImages();

    /// Returns the positions of the newest items.
    ActionProgress AddResponse(const SmartPtr<CMessage>& response, const char* responseType);

private:
    mutable CriticalSection lock_;
    std::vector<long> statuses_;
    const CDispPtr<DicomDataSets> responses_ = Make<DicomDataSets>();
    CDispPtr<DicomDataSets> dataSets_ = Make<DicomDataSets>();
    CDispPtr<DicomImages> images_ = Make<DicomImages>();
    SmartPtr<CMessage> dataSet_;
    std::string instanceUid_;
};

}  // namespace halvane
