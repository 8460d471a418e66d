#pragma once

// Values from the registry of UIDs, DICOM PS3.6 Annex A.
namespace halvane::uid {

// Our own root, from which generated UIDs descend
inline constexpr char MakerRoot[] = "1.2.826.0.1.7519264";

// Transfer syntaxes
inline constexpr char ImplicitVRLittleEndian[] = "1.2.840.10008.1.2";
inline constexpr char ExplicitVRLittleEndian[] = "1.2.840.10008.1.2.1";
inline constexpr char DeflatedExplicitVRLittleEndian[] = "1.2.840.10008.1.2.1.99";
inline constexpr char ExplicitVRBigEndian[] = "1.2.840.10008.1.2.2";
inline constexpr char JPEGBaseline[] = "1.2.840.10008.1.2.4.50";
inline constexpr char JPEGExtended[] = "1.2.840.10008.1.2.4.51";
inline constexpr char JPEGLossless[] = "1.2.840.10008.1.2.4.57";
inline constexpr char JPEGLosslessFirstOrder[] = "1.2.840.10008.1.2.4.70";
inline constexpr char JPEGLSLossless[] = "1.2.840.10008.1.2.4.80";
inline constexpr char JPEGLSLossy[] = "1.2.840.10008.1.2.4.81";
inline constexpr char MPEG2MainProfile[] = "1.2.840.10008.1.2.4.100";
inline constexpr char RLELossless[] = "1.2.840.10008.1.2.5";

// Associations and general services
inline constexpr char ApplicationContext[] = "1.2.840.10008.3.1.1.1";
inline constexpr char Verification[] = "1.2.840.10008.1.1";
inline constexpr char MediaStorageDirectory[] = "1.2.840.10008.1.3.10";
inline constexpr char BasicStudyContentNotification[] = "1.2.840.10008.1.9";
inline constexpr char StorageCommitmentPush[] = "1.2.840.10008.1.20.1";
inline constexpr char StorageCommitmentPull[] = "1.2.840.10008.1.20.2";

// Patient, study and results management
inline constexpr char DetachedPatientManagement[] = "1.2.840.10008.3.1.2.1.1";
inline constexpr char DetachedVisitManagement[] = "1.2.840.10008.3.1.2.2.1";
inline constexpr char DetachedStudyManagement[] = "1.2.840.10008.3.1.2.3.1";
inline constexpr char StudyComponentManagement[] = "1.2.840.10008.3.1.2.3.2";
inline constexpr char ModalityPerformedProcedureStep[] = "1.2.840.10008.3.1.2.3.3";
inline constexpr char ModalityPerformedProcedureStepRetrieve[] = "1.2.840.10008.3.1.2.3.4";
inline constexpr char ModalityPerformedProcedureStepNotification[] = "1.2.840.10008.3.1.2.3.5";
inline constexpr char DetachedResultsManagement[] = "1.2.840.10008.3.1.2.5.1";
inline constexpr char DetachedInterpretationManagement[] = "1.2.840.10008.3.1.2.6.1";

// Print management
inline constexpr char BasicFilmSession[] = "1.2.840.10008.5.1.1.1";
inline constexpr char BasicFilmBox[] = "1.2.840.10008.5.1.1.2";
inline constexpr char BasicGrayscaleImageBox[] = "1.2.840.10008.5.1.1.4";
inline constexpr char BasicColorImageBox[] = "1.2.840.10008.5.1.1.4.1";
inline constexpr char ReferencedImageBox[] = "1.2.840.10008.5.1.1.4.2";
inline constexpr char PrintJob[] = "1.2.840.10008.5.1.1.14";
inline constexpr char BasicAnnotationBox[] = "1.2.840.10008.5.1.1.15";
inline constexpr char Printer[] = "1.2.840.10008.5.1.1.16";
inline constexpr char PrinterConfigurationRetrieval[] = "1.2.840.10008.5.1.1.16.376";
inline constexpr char VOILUTBox[] = "1.2.840.10008.5.1.1.22";
inline constexpr char PresentationLUT[] = "1.2.840.10008.5.1.1.23";
inline constexpr char ImageOverlayBox[] = "1.2.840.10008.5.1.1.24";
inline constexpr char BasicPrintImageOverlayBox[] = "1.2.840.10008.5.1.1.24.1";
inline constexpr char PrintQueueManagement[] = "1.2.840.10008.5.1.1.26";
inline constexpr char StoredPrintStorage[] = "1.2.840.10008.5.1.1.27";
inline constexpr char HardcopyGrayscaleImageStorage[] = "1.2.840.10008.5.1.1.29";
inline constexpr char HardcopyColorImageStorage[] = "1.2.840.10008.5.1.1.30";
inline constexpr char PullPrintRequest[] = "1.2.840.10008.5.1.1.31";

// Image storage
inline constexpr char ComputedRadiographyImageStorage[] = "1.2.840.10008.5.1.4.1.1.1";
inline constexpr char DigitalXRayForPresentationStorage[] = "1.2.840.10008.5.1.4.1.1.1.1";
inline constexpr char DigitalXRayForProcessingStorage[] = "1.2.840.10008.5.1.4.1.1.1.1.1";
inline constexpr char DigitalMammographyForPresentationStorage[] = "1.2.840.10008.5.1.4.1.1.1.2";
inline constexpr char DigitalMammographyForProcessingStorage[] = "1.2.840.10008.5.1.4.1.1.1.2.1";
inline constexpr char DigitalIntraoralForPresentationStorage[] = "1.2.840.10008.5.1.4.1.1.1.3";
inline constexpr char DigitalIntraoralForProcessingStorage[] = "1.2.840.10008.5.1.4.1.1.1.3.1";
inline constexpr char CTImageStorage[] = "1.2.840.10008.5.1.4.1.1.2";
inline constexpr char EnhancedCTImageStorage[] = "1.2.840.10008.5.1.4.1.1.2.1";
inline constexpr char RetiredUltrasoundMultiframeImageStorage[] = "1.2.840.10008.5.1.4.1.1.3";
inline constexpr char UltrasoundMultiframeImageStorage[] = "1.2.840.10008.5.1.4.1.1.3.1";
inline constexpr char MRImageStorage[] = "1.2.840.10008.5.1.4.1.1.4";
inline constexpr char EnhancedMRImageStorage[] = "1.2.840.10008.5.1.4.1.1.4.1";
inline constexpr char RetiredNuclearMedicineImageStorage[] = "1.2.840.10008.5.1.4.1.1.5";
inline constexpr char RetiredUltrasoundImageStorage[] = "1.2.840.10008.5.1.4.1.1.6";
inline constexpr char UltrasoundImageStorage[] = "1.2.840.10008.5.1.4.1.1.6.1";
inline constexpr char SecondaryCaptureImageStorage[] = "1.2.840.10008.5.1.4.1.1.7";
inline constexpr char XRayAngiographicImageStorage[] = "1.2.840.10008.5.1.4.1.1.12.1";
inline constexpr char XRayRadiofluoroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.12.2";
inline constexpr char XRayAngiographicBiPlaneImageStorage[] = "1.2.840.10008.5.1.4.1.1.12.3";
inline constexpr char NuclearMedicineImageStorage[] = "1.2.840.10008.5.1.4.1.1.20";
inline constexpr char VLEndoscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.1";
inline constexpr char VLMicroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.2";
inline constexpr char VideoMicroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.2.1";
inline constexpr char VLSlideCoordinatesMicroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.3";
inline constexpr char VLPhotographicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.4";
inline constexpr char VideoPhotographicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.4.1";
inline constexpr char OphthalmicPhotography8BitImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.5.1";
inline constexpr char OphthalmicPhotography16BitImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.5.2";
inline constexpr char PETImageStorage[] = "1.2.840.10008.5.1.4.1.1.128";

// Waveform storage
inline constexpr char TwelveLeadECGWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.1.1";
inline constexpr char GeneralECGWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.1.2";
inline constexpr char AmbulatoryECGWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.1.3";
inline constexpr char HemodynamicWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.2.1";
inline constexpr char CardiacElectrophysiologyWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.3.1";
inline constexpr char BasicVoiceAudioWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.4.1";

// Structured report storage
inline constexpr char BasicTextSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.11";
inline constexpr char EnhancedSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.22";
inline constexpr char ComprehensiveSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.33";
inline constexpr char ProcedureLogStorage[] = "1.2.840.10008.5.1.4.1.1.88.40";
inline constexpr char MammographyCADSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.50";
inline constexpr char KeyObjectSelectionDocumentStorage[] = "1.2.840.10008.5.1.4.1.1.88.59";
inline constexpr char ChestCADSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.65";

// Radiotherapy storage
inline constexpr char RTImageStorage[] = "1.2.840.10008.5.1.4.1.1.481.1";
inline constexpr char RTDoseStorage[] = "1.2.840.10008.5.1.4.1.1.481.2";
inline constexpr char RTStructureSetStorage[] = "1.2.840.10008.5.1.4.1.1.481.3";
inline constexpr char RTBeamsTreatmentRecordStorage[] = "1.2.840.10008.5.1.4.1.1.481.4";
inline constexpr char RTPlanStorage[] = "1.2.840.10008.5.1.4.1.1.481.5";
inline constexpr char RTBrachyTreatmentRecordStorage[] = "1.2.840.10008.5.1.4.1.1.481.6";
inline constexpr char RTTreatmentSummaryRecordStorage[] = "1.2.840.10008.5.1.4.1.1.481.7";

// Other storage
inline constexpr char MRSpectroscopyStorage[] = "1.2.840.10008.5.1.4.1.1.4.2";
inline constexpr char StandaloneOverlayStorage[] = "1.2.840.10008.5.1.4.1.1.8";
inline constexpr char StandaloneCurveStorage[] = "1.2.840.10008.5.1.4.1.1.9";
inline constexpr char StandaloneModalityLUTStorage[] = "1.2.840.10008.5.1.4.1.1.10";
inline constexpr char StandaloneVOILUTStorage[] = "1.2.840.10008.5.1.4.1.1.11";
inline constexpr char GrayscaleSoftcopyPresentationStateStorage[] = "1.2.840.10008.5.1.4.1.1.11.1";
inline constexpr char RawDataStorage[] = "1.2.840.10008.5.1.4.1.1.66";
inline constexpr char SpatialRegistrationStorage[] = "1.2.840.10008.5.1.4.1.1.66.1";
inline constexpr char SpatialFiducialsStorage[] = "1.2.840.10008.5.1.4.1.1.66.2";
inline constexpr char StereometricRelationshipStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.5.3";
inline constexpr char StandalonePETCurveStorage[] = "1.2.840.10008.5.1.4.1.1.129";

// Query/retrieve and worklists
inline constexpr char PatientRootFind[] = "1.2.840.10008.5.1.4.1.2.1.1";
inline constexpr char PatientRootMove[] = "1.2.840.10008.5.1.4.1.2.1.2";
inline constexpr char PatientRootGet[] = "1.2.840.10008.5.1.4.1.2.1.3";
inline constexpr char StudyRootFind[] = "1.2.840.10008.5.1.4.1.2.2.1";
inline constexpr char StudyRootMove[] = "1.2.840.10008.5.1.4.1.2.2.2";
inline constexpr char StudyRootGet[] = "1.2.840.10008.5.1.4.1.2.2.3";
inline constexpr char PatientStudyOnlyFind[] = "1.2.840.10008.5.1.4.1.2.3.1";
inline constexpr char PatientStudyOnlyMove[] = "1.2.840.10008.5.1.4.1.2.3.2";
inline constexpr char PatientStudyOnlyGet[] = "1.2.840.10008.5.1.4.1.2.3.3";
inline constexpr char ModalityWorklistFind[] = "1.2.840.10008.5.1.4.31";
inline constexpr char GeneralPurposeWorklistFamily[] = "1.2.840.10008.5.1.4.32";
inline constexpr char GeneralPurposeWorklistFind[] = "1.2.840.10008.5.1.4.32.1";

// Meta SOP classes
inline constexpr char DetachedPatientMeta[] = "1.2.840.10008.3.1.2.1.4";
inline constexpr char DetachedResultsMeta[] = "1.2.840.10008.3.1.2.5.4";
inline constexpr char DetachedStudyMeta[] = "1.2.840.10008.3.1.2.5.5";
inline constexpr char BasicGrayscalePrintMeta[] = "1.2.840.10008.5.1.1.9";
inline constexpr char ReferencedGrayscalePrintMeta[] = "1.2.840.10008.5.1.1.9.1";
inline constexpr char BasicColorPrintMeta[] = "1.2.840.10008.5.1.1.18";
inline constexpr char ReferencedColorPrintMeta[] = "1.2.840.10008.5.1.1.18.1";
inline constexpr char PullStoredPrintMeta[] = "1.2.840.10008.5.1.1.32";

// Well-known SOP instances
inline constexpr char StorageCommitmentPushInstance[] = "1.2.840.10008.1.20.1.1";
inline constexpr char StorageCommitmentPullInstance[] = "1.2.840.10008.1.20.2.1";
inline constexpr char PrinterInstance[] = "1.2.840.10008.5.1.1.17";
inline constexpr char PrinterConfigurationRetrievalInstance[] = "1.2.840.10008.5.1.1.17.376";
inline constexpr char PrintQueueInstance[] = "1.2.840.10008.5.1.1.25";

}  // namespace halvane::uid
