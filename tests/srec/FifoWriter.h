// SPDX-License-Identifier: MIT
#pragma once

// FifoWriter: a pipe that the reader opens by name, filled by a writer thread. A named pipe of the
// file system on POSIX systems, a named pipe of the pipe namespace on Windows.
#ifdef _WIN32
#include "FifoWriterWin32.h"
#else
#include "FifoWriterPosix.h"
#endif
