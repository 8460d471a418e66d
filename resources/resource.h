#pragma once

// Strings 1001 to 1999 are the error messages; src/frame/error_numbers.h names them.

#define IDS_CLOCK_FORMAT 8
#define IDS_TIMESTAMP_FORMAT 9
#define IDS_DATE_FORMAT 10

#define IDS_UNITS_MM 5000
#define IDS_UNITS_PIXELS 5001
#define IDS_UNITS_MM_AT_IMAGER 5002
#define IDS_UNITS_MM_AT_IMAGING_PLANE 5003

#define IDS_CONSENT_NETWORK 5010
#define IDS_CONSENT_FILE_READ 5011
#define IDS_CONSENT_FILE_WRITE 5012
