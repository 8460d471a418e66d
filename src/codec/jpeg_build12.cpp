/*
 * Instantiates the 12-bit codec; the library's header must come first.
 */
#include <jpeg12/jpeglib.h>

#include "codec/jpeg_glue.h"

template struct halvane::JpegBuild<12>;
