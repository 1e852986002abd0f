// SPDX-License-Identifier: MIT
// Put in front of the C library (LD_PRELOAD) in a program under test: the flush of a save's temporary
// file (a name that ends in ".tmp") never returns, after a line on standard error that says it began, so
// that a test can stop the program in the middle of a save. Every other flush is the C library's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int isTemporaryFile(int descriptor) {
    char link[64];
    char name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, name, sizeof name);
    return length > 4 && memcmp(name + length - 4, ".tmp", 4) == 0;
}

int fsync(int descriptor) {
    if (isTemporaryFile(descriptor)) {
        static const char said[] = "blocking-fsync: flushing a temporary file\n";
        if (write(STDERR_FILENO, said, sizeof said - 1) < 0) {
            _exit(125);
        }
        for (;;) {
            pause();
        }
    }
    int (*libraryFsync)(int) = NULL;
    void* symbol = dlsym(RTLD_NEXT, "fsync");
    memcpy(&libraryFsync, &symbol, sizeof libraryFsync);
    return libraryFsync(descriptor);
}
