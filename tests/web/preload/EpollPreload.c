// SPDX-License-Identifier: MIT
// A preload library for the web tests: lets Chromium wait with epoll on an emulated USB device node.
//
// umockdev's device nodes are regular files, and epoll refuses regular files (EPERM): Chromium's USB
// service could list, open and claim an emulated device, but would never hear that a transfer had
// completed. In its place this library puts an eventfd into the epoll set, with the caller's events and
// data, and keeps it writable exactly while URBs submitted on the node are still to be reaped, which is
// when a real usbfs node is writable (the emulation answers an URB before its submit returns). The
// count comes from the ioctls themselves: every USBDEVFS_SUBMITURB that succeeds adds one, every reap
// that succeeds takes one away.
//
// Loaded before umockdev's own preload library, so that its ioctl and close see the calls first and
// pass them on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
// After <sys/ioctl.h>, whose _IO macros it uses.
#include <linux/usbdevice_fs.h>

enum { kMaxDescriptors = 4096 };

// An eventfd is writable while its counter is below this value, and readable while it is above 0.
static const uint64_t kEventFdFull = UINT64_C(0xFFFFFFFFFFFFFFFE);

// What is known of one file descriptor of the process.
struct Node {
    unsigned unreaped;  // URBs submitted and not yet reaped
    int hasStandIn;     // whether an eventfd stands in for it in an epoll set
    int eventFd;        // the stand-in
    int writable;       // the stand-in's state
};

static struct Node nodes[kMaxDescriptors];
static pthread_mutex_t nodesLock = PTHREAD_MUTEX_INITIALIZER;

typedef int (*IoctlFunction)(int, unsigned long, void*);
typedef int (*EpollCtlFunction)(int, int, int, struct epoll_event*);
typedef int (*CloseFunction)(int);

// The next library's function (umockdev's, or the C library's), found on first use: other libraries'
// constructors may call these before this library's would run.
static void* next(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

static int nextIoctl(int fd, unsigned long request, void* argument) {
    static IoctlFunction function;
    if (function == NULL) {
        *(void**)&function = next("ioctl");
    }
    return function(fd, request, argument);
}

static int nextEpollCtl(int epollFd, int operation, int fd, struct epoll_event* event) {
    static EpollCtlFunction function;
    if (function == NULL) {
        *(void**)&function = next("epoll_ctl");
    }
    return function(epollFd, operation, fd, event);
}

static int nextClose(int fd) {
    static CloseFunction function;
    if (function == NULL) {
        *(void**)&function = next("close");
    }
    return function(fd);
}

static int tracked(int fd) {
    return fd >= 0 && fd < kMaxDescriptors;
}

// Whether fd is an emulated USB device node: a regular file under a dev/bus/usb folder.
static int isEmulatedUsbNode(int fd) {
    char link[64];
    char path[PATH_MAX];
    struct stat status;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0 || fstat(fd, &status) != 0) {
        return 0;
    }
    path[length] = '\0';
    return S_ISREG(status.st_mode) && strstr(path, "/dev/bus/usb/") != NULL;
}

// Makes the stand-in writable exactly while URBs wait to be reaped. With nodesLock held.
static void updateReadiness(struct Node* node) {
    const int wanted = node->unreaped > 0;
    if (!node->hasStandIn || node->writable == wanted) {
        return;
    }
    uint64_t counter = kEventFdFull;
    // A full counter blocks writers; reading it empties it again.
    const ssize_t moved = wanted ? read(node->eventFd, &counter, sizeof counter)
                                 : write(node->eventFd, &counter, sizeof counter);
    if (moved == (ssize_t)sizeof counter) {
        node->writable = wanted;
    }
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = nextIoctl(fd, request, argument);
    const int submitted = request == USBDEVFS_SUBMITURB;
    const int reaped = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    if (result == 0 && (submitted || reaped) && tracked(fd)) {
        const int savedErrno = errno;
        pthread_mutex_lock(&nodesLock);
        struct Node* node = &nodes[fd];
        if (submitted) {
            ++node->unreaped;
        } else if (node->unreaped > 0) {
            --node->unreaped;
        }
        updateReadiness(node);
        pthread_mutex_unlock(&nodesLock);
        errno = savedErrno;
    }
    return result;
}

// The stand-in's side of epoll_ctl for an emulated node.
static int controlStandIn(int epollFd, int operation, int fd, struct epoll_event* event) {
    pthread_mutex_lock(&nodesLock);
    struct Node* node = &nodes[fd];
    int result = -1;
    if (operation == EPOLL_CTL_ADD && !node->hasStandIn) {
        node->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        node->hasStandIn = node->eventFd >= 0;
        // A new eventfd is writable.
        node->writable = 1;
        updateReadiness(node);
    }
    if (!node->hasStandIn) {
        errno = operation == EPOLL_CTL_ADD ? EMFILE : ENOENT;
    } else {
        result = nextEpollCtl(epollFd, operation, node->eventFd, event);
        if (operation == EPOLL_CTL_DEL) {
            nextClose(node->eventFd);
            node->hasStandIn = 0;
        }
    }
    pthread_mutex_unlock(&nodesLock);
    return result;
}

int epoll_ctl(int epollFd, int operation, int fd, struct epoll_event* event) {
    const int result = nextEpollCtl(epollFd, operation, fd, event);
    if (result == 0 || errno != EPERM || !tracked(fd) || !isEmulatedUsbNode(fd)) {
        return result;
    }
    return controlStandIn(epollFd, operation, fd, event);
}

int close(int fd) {
    if (tracked(fd)) {
        pthread_mutex_lock(&nodesLock);
        if (nodes[fd].hasStandIn) {
            nextClose(nodes[fd].eventFd);
        }
        nodes[fd] = (struct Node){0};
        pthread_mutex_unlock(&nodesLock);
    }
    return nextClose(fd);
}
