#pragma once

#include <string>
#include <vector>

#include "data/dicom_data_sets.h"
#include "data/host_text.h"
#include "frame/host_value.h"
#include "image/dicom_image.h"
#include "net/normalised_request.h"

namespace halvane {

/// The user of Basic Grayscale and Basic Color Print Management (PS3.4 annex H). Everything runs on the caller's
/// thread.
class DicomPrint final : public AddressCmdTarget {
public:
    DicomPrint();
    /// Prints a film that has been begun.
    ~DicomPrint() override;

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

private:
    /// The printer's film box that is being filled.
    struct Film {
        std::string uid;
        /// The items of its Referenced Image Box Sequence.
        std::vector<SmartPtr<CMessage>> imageBoxes;
        /// Counts from 1; 0 without a film, and beyond the last box while a full one is still to be printed.
        long nextPosition = 0;

        long BoxCount() const { return static_cast<long>(imageBoxes.size()); }
        bool IsFull() const { return nextPosition > BoxCount(); }
    };

    // Properties

    template <auto Pointer>
    auto Object() const {
        return this->*Pointer;
    }
    template <Tag Attribute>
    std::string FilmBoxText() const {
        return filmBox_->Message()->GetString(Attribute);
    }
    template <Tag Attribute>
    void SetFilmBoxText(const std::string& text) {
        filmBox_->Message()->AddString(Attribute, text);
    }
    template <Tag Attribute>
    void SetFilmBoxHostText(const std::wstring& text) {
        SetFilmBoxText<Attribute>(HostTextToValue(text));
    }
    void SetAnnotationFormat(const std::wstring& format);
    short Copies() const;
    void SetCopies(short copies);
    long NextPosition() const { return film_.nextPosition; }
    void SetNextPosition(long position);

    // Methods

    void Open();
    void Close();
    void PrintImage(DicomImage& image, bool raw, bool useLabels);
    void PrintFilm();
    void AddAnnotation(short position, const std::wstring& text);

    // Steps

    /// Raises Error::Printer, with the text of the step, for a failure status.
    void Ask(const NormalisedRequest& request, const char* step);
    void CreateFilm();
    void SendAnnotations(const std::vector<SmartPtr<CMessage>>& boxes);
    void FillImageBox(const SmartPtr<CMessage>& image);

    std::string node_;
    long port_ = 0;
    std::string callingAE_;
    std::string calledAE_;
    bool isColour_ = false;
    short bitDepth_ = 12;
    HostValue hostTag_;

    CDispPtr<DicomDataSet> printer_ = Make<DicomDataSet>();
    const CDispPtr<DicomDataSet> session_ = Make<DicomDataSet>();
    const CDispPtr<DicomDataSet> filmBox_ = Make<DicomDataSet>();
    const CDispPtr<DicomDataSet> imageBox_ = Make<DicomDataSet>();
    const CDispPtr<DicomDataSets> annotations_ = Make<DicomDataSets>();

    /// Null until the first Open.
    CDispPtr<DicomConnection> connection_;
    std::string sessionUid_;
    Film film_;
};

}  // namespace halvane
