/* SPDX-License-Identifier: MIT */
/*
 * A program written in C that includes only uQV8DFU.h and links only libqv8dfu, run with
 * QV8DFU_SIMULATOR=default: it counts the devices, reads the device descriptor and the product string,
 * opens the device, reads the DeviceInfoBlock, erases sector 1, programs a block, reads it back and
 * closes the device; then it asks the library to describe a code. Exits 0 when every step did what it
 * should, 1 with the step's name otherwise.
 */
#include <stdio.h>
#include <string.h>

#include "uQV8DFU.h"

static const uint8_t kUnlockKey[2] = {ERASE_UNLOCK_KEY};

static int check(int ok, const char* step) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", step);
    }
    return ok;
}

/* DFU_GETSTATUS, expecting a state with status OK; waits the poll timeout (the simulated loader runs on
 * real time here, so a 0 ms timeout needs no sleep). */
static int expectState(uint32_t* handle, uint8_t state) {
    DfuStatus status;
    return QVDFU_Getstatus(handle, &status) == QVDFU_SUCCESS && status.bStatus == DFU_STATUS_OK &&
           status.bState == state && QVDFU_PollTimeout(&status) == 0;
}

int main(void) {
    uint32_t count = 0;
    uint8_t descriptor[18];
    char product[255];
    uint32_t handle = 0;
    uint8_t info[8];
    const uint8_t block[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33};
    uint8_t readBack[8];

    if (!check(QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED) == QVDFU_SUCCESS && count == 1,
               "count") ||
        !check(QVDFU_GetDeviceDescriptor(0, descriptor) == QVDFU_SUCCESS && descriptor[10] == 0x11 &&
                   descriptor[11] == 0xDF,
               "device descriptor") ||
        !check(QVDFU_GetStringDescriptor(0, descriptor[15], product, sizeof product) == QVDFU_SUCCESS &&
                   strcmp(product, "Vondrel Demo Board") == 0,
               "product string") ||
        !check(QVDFU_Open(0, &handle) == QVDFU_SUCCESS && handle != 0, "open") ||
        !check(expectState(&handle, dfuIDLE), "idle") ||
        !check(QVDFU_Upload(&handle, info, 8, 0xEFF3) == QVDFU_SUCCESS && info[2] == strlen(product) &&
                   info[6] == 16,
               "DeviceInfoBlock") ||
        !check(QVDFU_Abort(&handle) == QVDFU_SUCCESS && expectState(&handle, dfuIDLE),
               "abort after upload") ||
        !check(QVDFU_Dnload(&handle, kUnlockKey, 2, 0xFFFE) == QVDFU_SUCCESS &&
                   expectState(&handle, dfuDNBUSY) && expectState(&handle, dfuDNLOAD_IDLE),
               "erase sector 1") ||
        !check(QVDFU_Abort(&handle) == QVDFU_SUCCESS && expectState(&handle, dfuIDLE), "abort after erase") ||
        !check(QVDFU_Dnload(&handle, block, 8, 0xE000) == QVDFU_SUCCESS && expectState(&handle, dfuDNBUSY) &&
                   expectState(&handle, dfuDNLOAD_IDLE),
               "program block") ||
        !check(QVDFU_Abort(&handle) == QVDFU_SUCCESS &&
                   QVDFU_Upload(&handle, readBack, 8, 0xE000) == QVDFU_SUCCESS &&
                   memcmp(readBack, block, 8) == 0,
               "read back") ||
        !check(QVDFU_Upload(&handle, info, 8, 0xEFF3) == QVDFU_SUCCESS && info[0] == 0xFF,
               "info block erased") ||
        !check(QVDFU_Close(&handle) == QVDFU_SUCCESS, "close") ||
        !check(strcmp(QVDFU_GetErrorName(QVDFU_ERROR_BUSY), "QVDFU_ERROR_BUSY") == 0 &&
                   strcmp(QVDFU_GetErrorMeaning(QVDFU_ERROR_BUSY),
                          "Another program holds the device's DFU interface.") == 0 &&
                   QVDFU_GetErrorRemedy(QVDFU_ERROR_BUSY)[0] != '\0',
               "a code in words")) {
        return 1;
    }
    printf("C client: all steps passed\n");
    return 0;
}
