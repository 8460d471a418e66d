#pragma once

#include <cstdint>

namespace halvane {

// Error n reaches the client as code 1000 + n and has its message in string resource 1000 + n (resources/strings_*.rc).
// Clients test for these codes, so a number is never changed or reused.
enum class Error : std::uint16_t {
    InvalidJpegColourSpace = 2,  // Invalid Colour space for JPEG - "%s"
    OpenForReading = 3,          // Failed to open file %s for reading.  System error message was '%s'
    FileRead = 4,                // Error reading from file %s. System error message was '%s'
    IllegalRootAndQueryLevel = 5,
    InvalidNewType = 6,  // Invalid New type requested
    CurrentIndexOutOfRange = 7,
    InvalidQueryRoot = 8,   // Invalid Query root : %s
    BadInitialPduType = 9,  // Bad Initial PDU type (%i)
    TcpConnectFailed = 11,
    DataPduExpected = 12,              // P-DATA PDU expected - type %i received
    SocketDisconnected = 13,           // Remote Socket Disconnected. Error Code=0x%X (%s)
    AbstractSyntaxNotNegotiated = 15,  // Attempt to use Abstract syntax (%s) not in negotiated list
    WorklistNeedsRawQuery = 16,        // 'Raw' queries must be used for Worklist management
    ArrayForSingleValuedElement = 18,
    InvalidVariant = 19,  // Invalid Variant passed - Conversion failed
    StringOrVariantArrayRequired = 20,
    SubscriptOutOfRange = 21,
    InvalidArrayType = 22,
    InstanceUidNotFound = 23,
    SequenceItemNotObject = 24,
    InvalidPixelArray = 26,   // Pixel data must be 1, 2 or 3 dimensional array of bytes or short integers
    InvalidDateVariant = 27,  // Invalid Variant passed as date - Conversion failed
    InvalidIndexType = 28,
    UnsafeFileWrite = 29,           // Attempt to write a file in safe scripting mode
    UnsafeFileRead = 30,            // Attempt to read a file in safe scripting mode
    UnsafeNetworkOperation = 31,    // Attempt to perform an outgoing network operation in safe scripting mode
    NotAcceptingAssociation = 33,   // Accepted Transfer Context or rejection code cannot be changed unless accepting
    NotInitiatingAssociation = 34,  // Offered Transfer Contexts can only be changed when initiating an association
    ImportExportFilter = 35,        // Import/Export filter error - %s
    SendStatusNotValid = 37,        // SendStatus is only valid for Q/R requests
    SendDataNotValid = 38,          // SendData is only valid for C-FIND
    NotDataSetOrDataSets = 39,
    SetDestinationNotValid = 40,  // SetDestination is not valid for C-FIND and C-GET operations
    SendImagesNotValid = 41,      // SendImages is not valid for C-FIND operations
    NotImageOrImages = 42,
    CloseNotAllowed = 43,         // Close is not allowed for Q/R requests - use SendStatus instead
    FindPendingWithoutData = 44,  // C-FIND pending must be returned via 'ReturnData'
    InternalReturnType = 46,
    NoBitmapOnClipboard = 47,
    AssociationRejected = 49,  // Association Request Rejected : %s
    RemoteDisconnected = 50,   // Remote application appears to have disconnected. System error message was '%s'
    HttpConnectFailed = 51,    // http connect failure - code %i
    NotDicomDir = 52,
    BadDicomDirOffset = 53,
    UnsupportedBitmapDepth = 54,  // Unsupported bits per pixel (%i) in imported bitmap
    OffsetLookup = 55,            // Internal offset lookup error
    ImportNeedsByteArray = 56,    // Internal offset lookup error - MRDR
    UndefinedMrdr = 57,           // Attempt to use undefined MRDR property
    EndOfFile = 58,
    UnknownImportExportFormat = 59,  // Unknown Import/Export Format - %s
    InvalidIncomingData = 60,        // Invalid value in incoming data at about byte %u (0x%x)
    RleSegmentCount = 61,            // Number of Planes does not match number of RLE segments
    UnsupportedTransferSyntax = 62,  // Unsupported transfer Syntax: %s
    EmptyJpegFile = 65,
    BaselineNeeds8Bits = 67,         // Transfer syntax 1.2.840.10008.1.2.4.50 supports 8 bit images only
    UnknownVR = 70,                  // Unknown VR - %s%s
    TooManyComponentsToEncode = 71,  // Too many components for interleaved scan
    InvalidBitsForPhotometric = 72,  // Invalid Combination: Bit(s) per Pixel=%i, but Photometric Interpretation=%s
    StreamRead = 73,                 // Error reading from stream. System error message was '%s'
    UrlRead = 74,                    // Error reading from URL: %s. System error message was '%s'
    UnknownFieldObject = 75,         // Field object appears to be neither ADO (>=1.5) DAO 3.0, DAO 3.5 or RDO 2.0
    NotStream = 76,                  // Object appears not to support IStream
    BadPixelData = 77,
    BadSubsequentPduType = 78,  // Bad Subsequent PDU Type  (%i)
    DateTimeArray = 80,         // Date/Time arrays not supported
    FileOpen = 81,              // File Open error - %s
    FrameOutOfRange = 82,
    InvalidObjectType = 83,  // Invalid Object Type - %s expected
    NoDataToFind = 84,       // No data to find
    NoPixelData = 85,
    PixelDataCompressed = 87,
    MoreContextsThanOffered = 88,  // SCP returned more Abstract Syntaxes than offered
    TooManyContexts = 89,          // Too many presentation contexts defined (limit is 127)
    UnsupportedConversion = 90,
    ConnectionClosed = 91,  // DicomConnection object is no longer open : %s
    FileMapping = 92,       // Failed to open window into memory mapped file - Error code = 0x%X
    NoAssociationOpen = 93,
    AbortReceived = 94,  // Abort Received - source = %i, reason=%i
    UnsupportedJpegColourSpace = 95,
    ProcessorFault = 97,  // System error 0x%x : %s
    System = 98,          // %s (a failure from outside the module)
    Unspecified = 99,     // Unspecified error - system reports error %i - %s
    ImageNumberNotFound = 100,
    NotifyWindowCreation = 101,  // Internal error: Unable to create DICOM notify window!
    BadCommand = 102,
    IncompatibleStorageSyntaxes = 103,
    IncorrectBookmark = 104,
    IncorrectSeek = 105,
    BadDateTimeVR = 106,
    MrdrOffsetLookup = 107,         // Internal offset lookup error - MRDR
    HuffmanCodeSizeOverflow = 201,  // Huffman code size table overflow, %i:%i
    BogusDhtCounts = 202,
    BogusDhtIndex = 203,
    HuffmanTableAllocation = 204,  // Can't malloc HuffmanTable
    NotJpegFile = 205,
    BogusDriLength = 206,
    EmptyJpegImage = 207,  // Empty JPEG image (DNL not supported)
    UnsupportedJpegPrecision = 208,
    BogusSofLength = 209,
    BogusSosLength = 210,
    InvalidSosComponent = 211,
    DownsamplingUnsupported = 213,
    TooManyScanComponents = 214,  // Too many components for interleaved scan
    UndefinedHuffmanTable = 215,  // Use of undefined Huffman table (known problem with some GE files)
    CorruptJpegData = 216,
    NoHuffmanTableToEncode = 217,  // Huffman table not defined
    JpegImageTooLarge = 219,       // Maximum image dimension for JFIF is 65535 pixels
    Jpeg8Error = 300,              // %s (fatal error of the 8-bit libjpeg)
    Jpeg8Message = 301,            // %s (message of the 8-bit libjpeg)
    Jpeg12Error = 302,             // %s (fatal error of the 12-bit libjpeg)
    Jpeg12Message = 303,           // %s (message of the 12-bit libjpeg)
    EndOfField = 400,
    BitsOutOfRange = 401,          // Bits must be in range 8-16
    NoImagesForMultiFrame = 402,   // Must have at least one image for MakeMultiFrame
    ListenFailed = 403,            // Unable to listen on port %i
    InvalidResponseCommand = 404,  // Invalid command (%x) returned from remote entity
    ConnectionModeFixed = 405,     // Mode may not be changed if created 'stand-alone' or once association opened
    ReceiveTimeout = 406,
    SendTimeout = 407,
    ElementAbsent = 408,         // Element (%x,%x) is absent
    QueryRootNotAccepted = 409,  // The remote node does not appear to accept %s requests with Root=%s
    InvalidNewVR = 410,          // New VR must be a 2 character string
    InvalidPointsArray = 411,    // Points must be set to a 1 dimensional array of short integers
    RoiNeedsMonochrome = 412,    // Value ROIs are only applicable to monochrome images
    AviCreation = 413,           // AVI Creation error - %s.  Error code=0x%X
    LabelNotTiedToImage = 414,
    MoveFailed = 415,                   // C-MOVE SCP returned error status %X
    ThresholdNeedsArea = 417,           // Cannot threshold a label without an area
    BoundingPolygonTooFewPoints = 418,  // At least 2 points are required for a BoundingPolygon
    NoImageBoxes = 419,
    NextPositionOutOfRange = 420,    // NextPosition must be within range of current film
    Printer = 421,                   // Printer error - %s - status was %x
    BoundingPolygonLabelType = 422,  // BoundingPolygon only applies to bitmaps, polygons and polylines
    FrameNotAvailable = 423,         // Attempt to use (for display or masking) a frame beyond the available range
    PixelDataAccess = 424,           // Memory access error while using pixel data - image is probably truncated
    MovePortUnavailable = 425,       // Failed to open the port for GetUsingMove
    OverlappingMethods = 426,        // Methods must not overlap when Mode==hvNOSYNC
    LongIntegersRequired = 427,
    UnsupportedOutputPhotometric = 428,  // Only MONOCHROMEn & RGB are allowed as translated syntaxes
    ThreadCreation = 429,                // Failed to create thread - error code= 0x%X
    MemoryLimitExceeded = 431,
    SocketStartup = 432,              // Failed to intialise sockets
    WindowIntoSignedImage = 433,      // Cannot 'Window' into an image with signed data
    WindowingRequired = 434,          // Must use windowing where source and destination images are of different types
    CannotScaleModalityLut = 435,     // Images with Modality LUTs cannot safely be scaled to 12 bits unsigned
    NonPaletteIntoPalette = 436,      // Cannot Render non-palette data into a COLOR PALETTE image
    DirectDrawSurfaceCreation = 437,  // DirectDraw surface creation failed - error code=%X
    PrinterNotOpen = 438,             // Open method must be used before PrintImage
    WinInetMissing = 439,             // ReadURL needs WININET.DLL
    AssociationAborted = 443,
    ReceivedDataTooShort = 444,
    AcceptedContextNotOffered = 445,
    DecryptFailed = 446,  // Couldn't decrypt, error %lx
    ShortPixelData = 447,
    TlsNegotiationFailed = 448,
    FrameOfReferenceMismatch = 449,  // Reference lines need images with the same frame of reference UID
    ReferenceGeometryMissing = 450,  // An image lacks its orientation cosines, position or pixel sizing
    TooLongForExplicitVR = 452,      // Element %04X,%04X is too long to be written in Explicit VR (length = %i)
    UnsafeOperation = 453,           // Addresses, reference counts and plug-in settings in safe scripting mode
    TextNotInCharacterSet = 454,     // Text cannot be held exactly in the character set %s, which lacks U+%04X
    ValueUnderSequenceTag = 455,     // Element %04X,%04X holds VR %s, but its tag holds only a sequence in Implicit VR
    ItemTagAsElement = 456,          // Element %04X,%04X has the tag of an item or delimiter, which no data set holds
    Text = 999,                      // %s (a text built by the caller)
};

/// They keep their numbers and messages, but nothing in the module raises them any more.
inline constexpr Error ReservedErrors[] = {
    Error::InternalReturnType,     Error::IncorrectBookmark,
    Error::MrdrOffsetLookup,       Error::HuffmanCodeSizeOverflow,
    Error::HuffmanTableAllocation, Error::NoHuffmanTableToEncode,
    Error::Jpeg8Message,           Error::Jpeg12Message,
    Error::WinInetMissing,
};

}  // namespace halvane
