#pragma once

// Winsock 2 has to come before windows.h, which would otherwise bring in its predecessor.
#include <winsock2.h>

#include <windows.h>

#include <ole2.h>
#include <olectl.h>
