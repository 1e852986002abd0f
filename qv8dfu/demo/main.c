/* SPDX-License-Identifier: MIT */
/*
 * qv8dfu-demo: lists the attached DFU devices through libqv8dfu and shows what each one says about
 * itself: USB identity, product and version from its DeviceInfoBlock, flash size and sector layout.
 * Written in C against uQV8DFU.h alone, as any program using the library would be.
 */
#include <stdio.h>
#include <string.h>

#include "uQV8DFU.h"

enum {
    kDeviceInfoBlock = 0xEFF3,
    kSector1Start = 0xE000,
    kSector1End = 0xEFFF,
    kDefaultFlashKb = 16,
    kMinFlashKb = 8,
    kMaxFlashKb = 60,
};

/* Reports a failed library call with the library's own words for its code; returns 0 so that callers
 * can write `return failed(...)`. */
static int failed(const char* function, uint32_t code) {
    fprintf(stderr, "%s command failed.\nError #%08Xh\n%s: %s %s\n", function, (unsigned)code,
            QVDFU_GetErrorName(code), QVDFU_GetErrorMeaning(code), QVDFU_GetErrorRemedy(code));
    return 0;
}

/* Reads length bytes (any number) from a device address, 8 bytes per upload; the address wraps at 0xFFFF. */
static int readMemory(uint32_t* handle, uint16_t address, uint8_t* out, unsigned length) {
    unsigned offset = 0;
    while (offset < length) {
        unsigned chunk = length - offset < QVDFU_MAX_TRANSFER ? length - offset : QVDFU_MAX_TRANSFER;
        uint32_t result = QVDFU_Upload(handle, out + offset, chunk, (uint16_t)(address + offset));
        if (result != QVDFU_SUCCESS) {
            return failed("QVDFU_Upload", result);
        }
        offset += chunk;
    }
    return 1;
}

/* Brings the device to dfuIDLE: a clear from dfuERROR, an abort from any other state. */
static int enterIdleState(uint32_t* handle) {
    DfuStatus status;
    uint32_t result = QVDFU_Getstatus(handle, &status);
    if (result != QVDFU_SUCCESS) {
        return failed("QVDFU_GetStatus", result);
    }
    if (status.bState == dfuIDLE && status.bStatus == DFU_STATUS_OK) {
        return 1;
    }
    result = status.bState == dfuERROR ? QVDFU_Clrstatus(handle) : QVDFU_Abort(handle);
    if (result != QVDFU_SUCCESS) {
        return failed(status.bState == dfuERROR ? "QVDFU_Clrstatus" : "QVDFU_Abort", result);
    }
    result = QVDFU_Getstatus(handle, &status);
    if (result != QVDFU_SUCCESS) {
        return failed("QVDFU_GetStatus", result);
    }
    if (status.bState != dfuIDLE || status.bStatus != DFU_STATUS_OK) {
        fprintf(stderr, "Error: Cannot go in DFU_IDLE state (state %u, status %u).\n", status.bState,
                status.bStatus);
        return 0;
    }
    return 1;
}

/* Reads a string of the DeviceInfoBlock into text (256 bytes, always terminated). */
static int readInfoString(uint32_t* handle, const uint8_t* where, char* text) {
    uint16_t address = (uint16_t)(where[0] << 8 | where[1]);
    uint8_t length = where[2];
    memset(text, 0, 256);
    return readMemory(handle, address, (uint8_t*)text, length);
}

static void printSectors(unsigned reportedKb) {
    unsigned flashKb = reportedKb;
    if (reportedKb < kMinFlashKb || reportedKb > kMaxFlashKb) {
        flashKb = kDefaultFlashKb;
        printf("  flash size   %u KB is out of range (8 to 60 KB): taken as %u KB\n", reportedKb, flashKb);
    } else {
        printf("  flash size   %u KB\n", flashKb);
    }
    printf("  sector 1     %04X-%04X (4096 bytes)\n", kSector1Start, kSector1End);
    if (flashKb >= 10) {
        unsigned size = flashKb * 1024u - 8192u;
        unsigned start = kSector1Start - size;
        printf("  sector 2     %04X-%04X (%u bytes)\n", start, kSector1Start - 1u, size);
    } else {
        printf("  sector 2     none\n");
    }
}

/* Opens the device, shows its DeviceInfoBlock and its sectors, and closes it. */
static int showDevice(uint32_t index) {
    uint32_t handle = 0;
    uint32_t result = QVDFU_Open(index, &handle);
    if (result != QVDFU_SUCCESS) {
        return failed("QVDFU_Open", result);
    }
    uint8_t info[8];
    char product[256];
    char version[256];
    int ok = enterIdleState(&handle) && readMemory(&handle, kDeviceInfoBlock, info, sizeof info) &&
             readInfoString(&handle, &info[0], product) && readInfoString(&handle, &info[3], version);
    if (ok) {
        printf("  information block at %04X:", kDeviceInfoBlock);
        for (unsigned i = 0; i < sizeof info; ++i) {
            printf(" %02X", info[i]);
        }
        printf("\n  product      %s\n  version      %s\n", product, version);
        printSectors(info[6]);
    }
    result = QVDFU_Close(&handle);
    if (result != QVDFU_SUCCESS) {
        return failed("QVDFU_Close", result);
    }
    return ok;
}

static int listDevice(uint32_t index) {
    uint8_t descriptor[18];
    uint32_t result = QVDFU_GetDeviceDescriptor(index, descriptor);
    if (result != QVDFU_SUCCESS) {
        return failed("QVDFU_GetDeviceDescriptor", result);
    }
    unsigned vendorId = (unsigned)(descriptor[8] | descriptor[9] << 8);
    unsigned productId = (unsigned)(descriptor[10] | descriptor[11] << 8);
    char name[255] = "";
    if (descriptor[15] != 0) {
        result = QVDFU_GetStringDescriptor(index, descriptor[15], name, sizeof name);
        if (result != QVDFU_SUCCESS) {
            return failed("QVDFU_GetStringDescriptor", result);
        }
    }
    printf("Device %u: vendor ID %04X, product ID %04X, \"%s\"\n", (unsigned)index, vendorId, productId,
           name);
    if (productId != 0xDF11) {
        printf("  not a DFU loader (product ID DF11): skipped\n");
        return 1;
    }
    return showDevice(index);
}

int main(void) {
    uint32_t count = 0;
    uint32_t result = QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED);
    if (result != QVDFU_SUCCESS) {
        failed("QVDFU_EnumGetNbDevices", result);
        return 1;
    }
    printf("%u DFU device(s) found.\n", (unsigned)count);
    for (uint32_t index = 0; index < count; ++index) {
        if (!listDevice(index)) {
            return 1;
        }
    }
    return 0;
}
