/*
 * Instantiates the 8-bit codec; the library's header must come first.
 */
#include <jpeg8/jpeglib.h>

#include "codec/jpeg_glue.h"

template struct halvane::JpegBuild<8>;
