/*
 * Names attributes as compile-time Tag constants, so that code can look up, compare and write
 * elements without bare numbers. They stand in ascending order of Tag::Key(), group first and then
 * element, which is also the order in which elements follow each other in a data set. Every group
 * here is even, so IsPrivate() is false for each constant. A tag alone doesn't tell where an
 * element belongs: several of these occur in nested sequence items as well as at the top level,
 * and the caller has to search the right data set.
 */
#pragma once

#include "data/tag.h"

// The attributes that the module itself reads or writes, under their names in PS3.6 and PS3.7. Those of repeating
// groups stand in the first group; see Tag::InGroup.

namespace halvane::tag {

// Group 0000 exists only in network messages and is coded as implicit VR little endian whatever
// transfer syntax was negotiated. The value counts the bytes after this element to the end of the
// group, so it can be filled in only once the other command elements are known.
inline constexpr Tag CommandGroupLength{0x0000, 0x0000};
inline constexpr Tag CommandLengthToEnd{0x0000, 0x0001};
inline constexpr Tag AffectedSOPClassUID{0x0000, 0x0002};
inline constexpr Tag RequestedSOPClassUID{0x0000, 0x0003};
// A response carries its request's code with bit 0x8000 set: 0x0001 asks for a store and 0x8001
// answers it.
inline constexpr Tag CommandField{0x0000, 0x0100};
inline constexpr Tag MessageID{0x0000, 0x0110};
inline constexpr Tag MessageIDBeingRespondedTo{0x0000, 0x0120};
inline constexpr Tag MoveDestination{0x0000, 0x0600};
inline constexpr Tag Priority{0x0000, 0x0700};
// The value 0x0101 says that no data set follows the command; any other value announces one. A
// wrong value leaves the peer waiting for data, or taking the next message for them.
inline constexpr Tag CommandDataSetType{0x0000, 0x0800};
inline constexpr Tag Status{0x0000, 0x0900};
// The value is itself a list of tags (VR AT), as are those of AttributeIdentifierList and
// FrameIncrementPointer. Swapping bytes must therefore treat each tag as two 16-bit numbers, not
// as one of 32 bits.
inline constexpr Tag OffendingElement{0x0000, 0x0901};
inline constexpr Tag ErrorComment{0x0000, 0x0902};
inline constexpr Tag ErrorID{0x0000, 0x0903};
inline constexpr Tag AffectedSOPInstanceUID{0x0000, 0x1000};
inline constexpr Tag RequestedSOPInstanceUID{0x0000, 0x1001};
inline constexpr Tag EventTypeID{0x0000, 0x1002};
inline constexpr Tag AttributeIdentifierList{0x0000, 0x1005};
inline constexpr Tag ActionTypeID{0x0000, 0x1008};
inline constexpr Tag NumberOfRemainingSubOperations{0x0000, 0x1020};
inline constexpr Tag NumberOfCompletedSubOperations{0x0000, 0x1021};
inline constexpr Tag NumberOfFailedSubOperations{0x0000, 0x1022};
inline constexpr Tag NumberOfWarningSubOperations{0x0000, 0x1023};
inline constexpr Tag MoveOriginatorApplicationEntityTitle{0x0000, 0x1030};
inline constexpr Tag MoveOriginatorMessageID{0x0000, 0x1031};

// Group 0002 is explicit VR little endian even when the data set after it is not. This length
// counts from the end of its own value to the first byte of the data set, so a change to any other
// element of the group changes it.
inline constexpr Tag FileMetaInformationGroupLength{0x0002, 0x0000};
inline constexpr Tag FileMetaInformationVersion{0x0002, 0x0001};
// This UID and the next repeat SOPClassUID and SOPInstanceUID of the data set. Code that gives an
// object a new identity has to change both places.
inline constexpr Tag MediaStorageSOPClassUID{0x0002, 0x0002};
inline constexpr Tag MediaStorageSOPInstanceUID{0x0002, 0x0003};
// Decides how everything after group 0002 is coded, so it has to be known before the first element
// of the data set is parsed. Coding::Of takes such a UID.
inline constexpr Tag TransferSyntaxUID{0x0002, 0x0010};
inline constexpr Tag ImplementationClassUID{0x0002, 0x0012};
inline constexpr Tag ImplementationVersionName{0x0002, 0x0013};

inline constexpr Tag FileSetID{0x0004, 0x1130};
// Directory offsets count from the first byte of the file, preamble included, and 0 means that
// there is no such record. Anything that changes the length of an earlier element moves the
// records and makes the stored offsets stale. Each is a fixed four bytes, so it can be filled in
// afterwards without moving anything.
inline constexpr Tag OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity{0x0004, 0x1200};
inline constexpr Tag OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity{0x0004, 0x1202};
inline constexpr Tag FileSetConsistencyFlag{0x0004, 0x1212};
inline constexpr Tag DirectoryRecordSequence{0x0004, 0x1220};
inline constexpr Tag OffsetOfTheNextDirectoryRecord{0x0004, 0x1400};
inline constexpr Tag RecordInUseFlag{0x0004, 0x1410};
inline constexpr Tag OffsetOfReferencedLowerLevelDirectoryEntity{0x0004, 0x1420};
inline constexpr Tag DirectoryRecordType{0x0004, 0x1430};
// Holds one path component per value, separated by backslashes, so it resembles a Windows path but
// is a list of values.
inline constexpr Tag ReferencedFileID{0x0004, 0x1500};
inline constexpr Tag MRDRDirectoryRecordOffset{0x0004, 0x1504};
inline constexpr Tag ReferencedSOPClassUIDInFile{0x0004, 0x1510};
inline constexpr Tag ReferencedSOPInstanceUIDInFile{0x0004, 0x1511};
inline constexpr Tag ReferencedTransferSyntaxUIDInFile{0x0004, 0x1512};

inline constexpr Tag IdentifyingGroupLength{0x0008, 0x0000};
inline constexpr Tag LengthToEnd{0x0008, 0x0001};
// Governs how the text of its data set is decoded, and that of nested items without a character
// set of their own. It sorts ahead of the text elements, so a sequential reader has it in time.
inline constexpr Tag SpecificCharacterSet{0x0008, 0x0005};
inline constexpr Tag ImageType{0x0008, 0x0008};
inline constexpr Tag SOPClassUID{0x0008, 0x0016};
inline constexpr Tag SOPInstanceUID{0x0008, 0x0018};
inline constexpr Tag StudyDate{0x0008, 0x0020};
inline constexpr Tag ContentDate{0x0008, 0x0023};
inline constexpr Tag StudyTime{0x0008, 0x0030};
inline constexpr Tag ContentTime{0x0008, 0x0033};
inline constexpr Tag AccessionNumber{0x0008, 0x0050};
inline constexpr Tag QueryRetrieveLevel{0x0008, 0x0052};
inline constexpr Tag RetrieveAETitle{0x0008, 0x0054};
inline constexpr Tag FailedSOPInstanceUIDList{0x0008, 0x0058};
inline constexpr Tag Modality{0x0008, 0x0060};
inline constexpr Tag ConversionType{0x0008, 0x0064};
inline constexpr Tag Manufacturer{0x0008, 0x0070};
inline constexpr Tag ReferringPhysicianName{0x0008, 0x0090};
inline constexpr Tag TimezoneOffsetFromUTC{0x0008, 0x0201};
inline constexpr Tag StudyDescription{0x0008, 0x1030};
inline constexpr Tag SeriesDescription{0x0008, 0x103E};
inline constexpr Tag ReferencedSeriesSequence{0x0008, 0x1115};
inline constexpr Tag ReferencedImageSequence{0x0008, 0x1140};
// Stands with the instance UID below inside the items of many sequences. A search that doesn't
// stay within one item can pair a class with another item's instance.
inline constexpr Tag ReferencedSOPClassUID{0x0008, 0x1150};
inline constexpr Tag ReferencedSOPInstanceUID{0x0008, 0x1155};
// Frames count from 1, so an index from 0 needs one added.
inline constexpr Tag ReferencedFrameNumber{0x0008, 0x1160};
inline constexpr Tag DerivationDescription{0x0008, 0x2111};
inline constexpr Tag SourceImageSequence{0x0008, 0x2112};
inline constexpr Tag RecommendedDisplayFrameRate{0x0008, 0x2144};
inline constexpr Tag ReferencedImageEvidenceSequence{0x0008, 0x9092};

inline constexpr Tag PatientName{0x0010, 0x0010};
inline constexpr Tag PatientID{0x0010, 0x0020};
inline constexpr Tag PatientBirthDate{0x0010, 0x0030};
inline constexpr Tag PatientSex{0x0010, 0x0040};
inline constexpr Tag PatientAge{0x0010, 0x1010};
inline constexpr Tag PatientSize{0x0010, 0x1020};
inline constexpr Tag PatientWeight{0x0010, 0x1030};

inline constexpr Tag BodyPartExamined{0x0018, 0x0015};
inline constexpr Tag SpacingBetweenSlices{0x0018, 0x0088};
inline constexpr Tag DigitalImageFormatAcquired{0x0018, 0x1023};
// A time in milliseconds: 40 gives 25 frames per second. FrameTimeVector holds the steps between
// frames instead, its first value being 0. FrameIncrementPointer names the one that applies.
inline constexpr Tag FrameTime{0x0018, 0x1063};
inline constexpr Tag FrameTimeVector{0x0018, 0x1065};
// Measured at the detector, and so not corrected for magnification as PixelSpacing may be. Both
// give the distance between rows first and between columns second; swapping them distorts images
// whose pixels aren't square.
inline constexpr Tag ImagerPixelSpacing{0x0018, 0x1164};
inline constexpr Tag ShutterShape{0x0018, 0x1600};
inline constexpr Tag ShutterLeftVerticalEdge{0x0018, 0x1602};
inline constexpr Tag ShutterRightVerticalEdge{0x0018, 0x1604};
inline constexpr Tag ShutterUpperHorizontalEdge{0x0018, 0x1606};
inline constexpr Tag ShutterLowerHorizontalEdge{0x0018, 0x1608};
inline constexpr Tag CenterOfCircularShutter{0x0018, 0x1610};
inline constexpr Tag RadiusOfCircularShutter{0x0018, 0x1612};
inline constexpr Tag VerticesOfThePolygonalShutter{0x0018, 0x1620};
inline constexpr Tag ShutterPresentationValue{0x0018, 0x1622};
inline constexpr Tag ShutterOverlayGroup{0x0018, 0x1623};
inline constexpr Tag SequenceOfUltrasoundRegions{0x0018, 0x6011};
inline constexpr Tag RegionLocationMinX0{0x0018, 0x6018};
inline constexpr Tag RegionLocationMinY0{0x0018, 0x601A};
inline constexpr Tag RegionLocationMaxX1{0x0018, 0x601C};
inline constexpr Tag RegionLocationMaxY1{0x0018, 0x601E};
inline constexpr Tag PhysicalUnitsXDirection{0x0018, 0x6024};
inline constexpr Tag PhysicalUnitsYDirection{0x0018, 0x6026};
// The distance that one pixel stands for, in the unit coded by PhysicalUnitsXDirection. It holds
// only within the region of the same sequence item.
inline constexpr Tag PhysicalDeltaX{0x0018, 0x602C};
inline constexpr Tag PhysicalDeltaY{0x0018, 0x602E};
inline constexpr Tag DetectorElementSpacing{0x0018, 0x7022};

inline constexpr Tag StudyInstanceUID{0x0020, 0x000D};
inline constexpr Tag SeriesInstanceUID{0x0020, 0x000E};
inline constexpr Tag StudyID{0x0020, 0x0010};
inline constexpr Tag SeriesNumber{0x0020, 0x0011};
inline constexpr Tag InstanceNumber{0x0020, 0x0013};
inline constexpr Tag PatientOrientation{0x0020, 0x0020};
inline constexpr Tag ImagePositionPatient{0x0020, 0x0032};
inline constexpr Tag ImageOrientationPatient{0x0020, 0x0037};
inline constexpr Tag FrameOfReferenceUID{0x0020, 0x0052};

inline constexpr Tag SamplesPerPixel{0x0028, 0x0002};
inline constexpr Tag PhotometricInterpretation{0x0028, 0x0004};
inline constexpr Tag PlanarConfiguration{0x0028, 0x0006};
inline constexpr Tag NumberOfFrames{0x0028, 0x0008};
inline constexpr Tag FrameIncrementPointer{0x0028, 0x0009};
// Rows, Columns, SamplesPerPixel and BitsAllocated together give the size of a native frame: 512 x
// 512 x 1 x 16 bits are 524288 bytes. The product can exceed 32 bits once NumberOfFrames is
// included.
inline constexpr Tag Rows{0x0028, 0x0010};
inline constexpr Tag Columns{0x0028, 0x0011};
inline constexpr Tag PixelSpacing{0x0028, 0x0030};
inline constexpr Tag PixelAspectRatio{0x0028, 0x0034};
inline constexpr Tag BitsAllocated{0x0028, 0x0100};
// Says how many bits of each allocated cell carry the sample, and HighBit where they end. With 12
// stored and high bit 11 the mask is 0x0FFF; the bits above may hold something else.
inline constexpr Tag BitsStored{0x0028, 0x0101};
inline constexpr Tag HighBit{0x0028, 0x0102};
// With 1 the samples are two's complement: 0xFFF in 12 stored bits is -1 instead of 4095. It also
// decides whether the smallest, largest and padding values below are signed, which implicit VR
// doesn't state.
inline constexpr Tag PixelRepresentation{0x0028, 0x0103};
inline constexpr Tag SmallestImagePixelValue{0x0028, 0x0106};
inline constexpr Tag LargestImagePixelValue{0x0028, 0x0107};
inline constexpr Tag SmallestPixelValueInSeries{0x0028, 0x0108};
inline constexpr Tag LargestPixelValueInSeries{0x0028, 0x0109};
inline constexpr Tag PixelPaddingValue{0x0028, 0x0120};
inline constexpr Tag PixelPaddingRangeLimit{0x0028, 0x0121};
inline constexpr Tag WindowCenter{0x0028, 0x1050};
inline constexpr Tag WindowWidth{0x0028, 0x1051};
// Applied to stored values before the window: 1000 with slope 1 and intercept -1024 becomes -24.
// WindowCenter and WindowWidth refer to the result, not to the stored value.
inline constexpr Tag RescaleIntercept{0x0028, 0x1052};
inline constexpr Tag RescaleSlope{0x0028, 0x1053};
inline constexpr Tag RescaleType{0x0028, 0x1054};
inline constexpr Tag RecommendedViewingMode{0x0028, 0x1090};
// Three numbers: the count of entries, the first pixel value mapped and the bits per entry. A
// count of 0 stands for 65536, which doesn't fit 16 bits. LUTDescriptor follows the same pattern.
inline constexpr Tag RedPaletteColorLookupTableDescriptor{0x0028, 0x1101};
inline constexpr Tag GreenPaletteColorLookupTableDescriptor{0x0028, 0x1102};
inline constexpr Tag BluePaletteColorLookupTableDescriptor{0x0028, 0x1103};
inline constexpr Tag PaletteColorLookupTableUID{0x0028, 0x1199};
inline constexpr Tag RedPaletteColorLookupTableData{0x0028, 0x1201};
inline constexpr Tag GreenPaletteColorLookupTableData{0x0028, 0x1202};
inline constexpr Tag BluePaletteColorLookupTableData{0x0028, 0x1203};
inline constexpr Tag LargeRedPaletteColorLookupTableData{0x0028, 0x1211};
// Segmented tables are run descriptions, not entries, and have to be expanded before a pixel value
// can index them.
inline constexpr Tag SegmentedRedPaletteColorLookupTableData{0x0028, 0x1221};
inline constexpr Tag SegmentedGreenPaletteColorLookupTableData{0x0028, 0x1222};
inline constexpr Tag SegmentedBluePaletteColorLookupTableData{0x0028, 0x1223};
// Once it is "01" it has to stay so, even if the pixels are later stored without loss, because the
// lost detail doesn't come back.
inline constexpr Tag LossyImageCompression{0x0028, 0x2110};
inline constexpr Tag LossyImageCompressionRatio{0x0028, 0x2112};
inline constexpr Tag LossyImageCompressionMethod{0x0028, 0x2114};
// Takes the place of RescaleSlope and RescaleIntercept and, like them, comes before the VOI step.
inline constexpr Tag ModalityLUTSequence{0x0028, 0x3000};
inline constexpr Tag LUTDescriptor{0x0028, 0x3002};
inline constexpr Tag LUTData{0x0028, 0x3006};
inline constexpr Tag VOILUTSequence{0x0028, 0x3010};
inline constexpr Tag SoftcopyVOILUTSequence{0x0028, 0x3110};
inline constexpr Tag MaskSubtractionSequence{0x0028, 0x6100};
inline constexpr Tag MaskOperation{0x0028, 0x6101};
inline constexpr Tag ApplicableFrameRange{0x0028, 0x6102};
inline constexpr Tag MaskFrameNumbers{0x0028, 0x6110};
inline constexpr Tag ContrastFrameAveraging{0x0028, 0x6112};
inline constexpr Tag MaskSubPixelShift{0x0028, 0x6114};
inline constexpr Tag TIDOffset{0x0028, 0x6120};
inline constexpr Tag DataPointRows{0x0028, 0x9001};
inline constexpr Tag DataPointColumns{0x0028, 0x9002};
inline constexpr Tag PixelValueTransformationSequence{0x0028, 0x9145};

inline constexpr Tag RelationshipType{0x0040, 0xA010};
inline constexpr Tag VerificationDateTime{0x0040, 0xA030};
inline constexpr Tag ObservationDateTime{0x0040, 0xA032};
inline constexpr Tag ConceptNameCodeSequence{0x0040, 0xA043};
inline constexpr Tag VerifyingObserverSequence{0x0040, 0xA073};
inline constexpr Tag ObservationUID{0x0040, 0xA171};
inline constexpr Tag CompletionFlag{0x0040, 0xA491};
inline constexpr Tag VerificationFlag{0x0040, 0xA493};
// Nests: an item may hold a ContentSequence of its own, so a report is a tree and its depth is set
// by the data.
inline constexpr Tag ContentSequence{0x0040, 0xA730};
inline constexpr Tag ReferencedContentItemIdentifier{0x0040, 0xDB73};

inline constexpr Tag GraphicAnnotationSequence{0x0070, 0x0001};
inline constexpr Tag GraphicLayer{0x0070, 0x0002};
// Boxes, anchor points and graphics each have their own units, so one annotation can mix image and
// display coordinates. Each has to be converted by its own attribute.
inline constexpr Tag BoundingBoxAnnotationUnits{0x0070, 0x0003};
inline constexpr Tag AnchorPointAnnotationUnits{0x0070, 0x0004};
inline constexpr Tag GraphicAnnotationUnits{0x0070, 0x0005};
inline constexpr Tag UnformattedTextValue{0x0070, 0x0006};
inline constexpr Tag TextObjectSequence{0x0070, 0x0008};
inline constexpr Tag GraphicObjectSequence{0x0070, 0x0009};
inline constexpr Tag BoundingBoxTopLeftHandCorner{0x0070, 0x0010};
inline constexpr Tag BoundingBoxBottomRightHandCorner{0x0070, 0x0011};
inline constexpr Tag BoundingBoxTextHorizontalJustification{0x0070, 0x0012};
inline constexpr Tag AnchorPoint{0x0070, 0x0014};
inline constexpr Tag AnchorPointVisibility{0x0070, 0x0015};
inline constexpr Tag GraphicDimensions{0x0070, 0x0020};
inline constexpr Tag NumberOfGraphicPoints{0x0070, 0x0021};
// Each point takes two values, column before row, so 3 points in NumberOfGraphicPoints mean 6
// values here.
inline constexpr Tag GraphicData{0x0070, 0x0022};
inline constexpr Tag GraphicType{0x0070, 0x0023};
inline constexpr Tag GraphicFilled{0x0070, 0x0024};
// The flip is applied after ImageRotation. At 90 degrees the opposite order gives a different
// picture.
inline constexpr Tag ImageHorizontalFlip{0x0070, 0x0041};
inline constexpr Tag ImageRotation{0x0070, 0x0042};
inline constexpr Tag DisplayedAreaTopLeftHandCorner{0x0070, 0x0052};
inline constexpr Tag DisplayedAreaBottomRightHandCorner{0x0070, 0x0053};
inline constexpr Tag DisplayedAreaSelectionSequence{0x0070, 0x005A};
inline constexpr Tag GraphicLayerSequence{0x0070, 0x0060};
inline constexpr Tag GraphicLayerOrder{0x0070, 0x0062};
inline constexpr Tag GraphicLayerRecommendedDisplayGrayscaleValue{0x0070, 0x0066};
inline constexpr Tag GraphicLayerRecommendedDisplayRGBValue{0x0070, 0x0067};
inline constexpr Tag ContentLabel{0x0070, 0x0080};
inline constexpr Tag ContentDescription{0x0070, 0x0081};
inline constexpr Tag PresentationCreationDate{0x0070, 0x0082};
inline constexpr Tag PresentationCreationTime{0x0070, 0x0083};
inline constexpr Tag ContentCreatorName{0x0070, 0x0084};
inline constexpr Tag PresentationSizeMode{0x0070, 0x0100};
inline constexpr Tag PresentationPixelSpacing{0x0070, 0x0101};
inline constexpr Tag PresentationPixelAspectRatio{0x0070, 0x0102};
inline constexpr Tag PresentationPixelMagnificationRatio{0x0070, 0x0103};

inline constexpr Tag IconImageSequence{0x0088, 0x0200};

inline constexpr Tag NumberOfCopies{0x2000, 0x0010};

// The backslash in a value such as "STANDARD\2,3" belongs to the text and doesn't separate values.
// That format means 2 columns and 3 rows, hence 6 image boxes.
inline constexpr Tag ImageDisplayFormat{0x2010, 0x0010};
inline constexpr Tag AnnotationDisplayFormatID{0x2010, 0x0030};
inline constexpr Tag FilmOrientation{0x2010, 0x0040};
inline constexpr Tag FilmSizeID{0x2010, 0x0050};
inline constexpr Tag ReferencedFilmSessionSequence{0x2010, 0x0500};
inline constexpr Tag ReferencedImageBoxSequence{0x2010, 0x0510};
inline constexpr Tag ReferencedBasicAnnotationBoxSequence{0x2010, 0x0520};

// Counts from 1 along each row, from the top left: with 2 columns, position 3 begins the second
// row.
inline constexpr Tag ImageBoxPosition{0x2020, 0x0010};
inline constexpr Tag BasicGrayscaleImageSequence{0x2020, 0x0110};
inline constexpr Tag BasicColorImageSequence{0x2020, 0x0111};

inline constexpr Tag AnnotationPosition{0x2030, 0x0010};
inline constexpr Tag TextString{0x2030, 0x0020};

inline constexpr Tag PresentationLUTSequence{0x2050, 0x0010};
inline constexpr Tag PresentationLUTShape{0x2050, 0x0020};

inline constexpr Tag ImagePlanePixelSpacing{0x3002, 0x0011};

inline constexpr Tag DoseSummationType{0x3004, 0x000A};

inline constexpr Tag StructureSetLabel{0x3006, 0x0002};
inline constexpr Tag StructureSetDate{0x3006, 0x0008};
inline constexpr Tag StructureSetTime{0x3006, 0x0009};

inline constexpr Tag TreatmentDate{0x3008, 0x0250};
inline constexpr Tag TreatmentTime{0x3008, 0x0251};

inline constexpr Tag RTPlanLabel{0x300A, 0x0002};
inline constexpr Tag RTPlanDate{0x300A, 0x0006};
inline constexpr Tag RTPlanTime{0x300A, 0x0007};

inline constexpr Tag DataValueRepresentation{0x5000, 0x0103};
inline constexpr Tag CoordinateStartValue{0x5000, 0x0112};
inline constexpr Tag CoordinateStepValue{0x5000, 0x0114};
inline constexpr Tag CurveActivationLayer{0x5000, 0x1001};
// Its layout depends on DataValueRepresentation of the same group, so both have to be moved with
// the same InGroup argument.
inline constexpr Tag CurveData{0x5000, 0x3000};

inline constexpr Tag SharedFunctionalGroupsSequence{0x5200, 0x9229};
// Holds one item per frame, in frame order, while the shared sequence has a single item for all
// frames. A property may be in either, so a lookup has to consider both.
inline constexpr Tag PerFrameFunctionalGroupsSequence{0x5200, 0x9230};

inline constexpr Tag OverlayBitsAllocated{0x6000, 0x0100};
inline constexpr Tag OverlayBitPosition{0x6000, 0x0102};
inline constexpr Tag OverlayActivationLayer{0x6000, 0x1001};
// Packs one bit per pixel, so 512 x 512 take 32768 bytes. For the second overlay,
// OverlayData.InGroup(0x6002) gives the key 0x60023000.
inline constexpr Tag OverlayData{0x6000, 0x3000};

// Its offsets have 64 bits, where those of the basic offset table stop at 4 GiB. Entry n here
// belongs with entry n of ExtendedOffsetTableLengths, and both precede the pixel data that they
// index.
inline constexpr Tag ExtendedOffsetTable{0x7FE0, 0x0001};
inline constexpr Tag ExtendedOffsetTableLengths{0x7FE0, 0x0002};
// The attributes that describe the pixels have lower tags, so a sequential reader knows them all
// when it arrives here. The host's number for this tag is 0x7FE00010, or 2145386512.
inline constexpr Tag PixelData{0x7FE0, 0x0010};

// Carries no information, but sorts after the pixel data: code that expects PixelData to be last
// has to allow for it.
inline constexpr Tag DataSetTrailingPadding{0xFFFC, 0xFFFC};

// These three have no VR field even in explicit VR: a 32-bit length follows the tag directly. An
// item or sequence of undefined length, 0xFFFFFFFF, ends at its delimiter, whose own length is 0.
// In a 32-bit long TagToHost makes Item negative, -73728.
inline constexpr Tag Item{0xFFFE, 0xE000};
inline constexpr Tag ItemDelimitationItem{0xFFFE, 0xE00D};
inline constexpr Tag SequenceDelimitationItem{0xFFFE, 0xE0DD};

}  // namespace halvane::tag
