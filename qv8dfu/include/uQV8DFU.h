/* SPDX-License-Identifier: MIT */
/*
 * uQV8DFU.h: the C interface of libqv8dfu, the device library that carries USB DFU 1.0 requests to the
 * DFU loader of a microcontroller (USB product ID 0xDF11).
 *
 * Thirteen functions with the C calling convention return a 32-bit result, QVDFU_SUCCESS or one of the
 * failure codes below: the eleven that do a program's device work (counting the devices, reading their
 * descriptors, opening and closing, the five DFU requests), QVDFU_GetPortPath for programs that name
 * boards by their USB port, and QVDFU_CheckAttached, which asks the device nothing. Three more describe a
 * result code in words. No function raises, exits or keeps a pointer it was given; a bad argument gives
 * QVDFU_ERROR_INVALID_ARGUMENT, never a crash. The library writes to standard error once only: the
 * reason why it cannot start its transport (QVDFU_ERROR_NOT_AVAILABLE).
 *
 * Threads. Every function may be called from any thread, at the same time as any other:
 * - Requests on open devices (QVDFU_Upload, QVDFU_Dnload, QVDFU_Getstatus, QVDFU_Clrstatus, QVDFU_Abort)
 *   hold only that device's lock, so that threads working on different devices transfer in parallel.
 *   Requests on the same device (through one handle or several) run one after the other; a device's
 *   multi-request sequences (erase, program, status) are the caller's to keep together.
 * - Enumeration, the descriptor reads, QVDFU_Open and QVDFU_HandleDeviceChange go through the USB stack
 *   one at a time; they do not wait for the transfers of open devices.
 * - QVDFU_Close waits for a request that is still running on its device; a request that comes after
 *   the close gives QVDFU_ERROR_NOT_OPEN.
 * - QVDFU_CheckAttached never waits for a transfer.
 * - The hot-plug watcher runs on a thread of its own and stops when the process exits.
 *
 * Only USB devices with a DFU interface (class FEh, subclass 01h) count: the library enumerates, indexes
 * and watches no other device, so a memory stick or a mouse that comes or goes moves no device index and
 * brings no message. Devices of another product ID that have a DFU interface do count.
 *
 * Devices are counted from 0 in the library's enumeration order (the device index). The index names a
 * device of the device list that the last QVDFU_EnumGetNbDevices or QVDFU_HandleDeviceChange took (the
 * first call that needs the list takes it when neither has run yet): a device plugged in since gets an
 * index at the next of those calls, and an index whose device has gone gives QVDFU_ERROR_NO_SUCH_DEVICE.
 *
 * An open device is named by a non-zero 32-bit handle that QVDFU_Open writes through its pointer argument;
 * the functions that work on an open device take the address of that handle. A handle is never given out
 * twice in a process; several handles may name the same device.
 *
 * The library talks to real devices through libusb (through WinUSB on Windows), or to the simulated
 * loader when the environment variable QV8DFU_SIMULATOR is set ("default" for one 16 KB device, or the
 * path of a file that lists the simulated devices).
 *
 * Failure codes: the QVDFU_ERROR_* values below. A program shows a failure as "Error #" + eight
 * upper-case hex digits + "h". What each code means, and what the user can do about it, the library
 * says itself: QVDFU_GetErrorName, QVDFU_GetErrorMeaning and QVDFU_GetErrorRemedy at the end of this
 * header read the one list of these texts (src/ErrorDescriptions.cpp in the library's sources), which
 * vondrel-cli prints with every failure.
 */
#ifndef UQV8DFU_H
#define UQV8DFU_H

#include <stdint.h>

#if defined(__GNUC__)
#define QVDFU_API __attribute__((visibility("default")))
#else
#define QVDFU_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes; QVDFU_GetErrorMeaning says what each failure means. */
#define QVDFU_SUCCESS 0x12340000u
#define QVDFU_ERROR_NO_SUCH_DEVICE 0x12340001u
#define QVDFU_ERROR_INVALID_ARGUMENT 0x12340002u
#define QVDFU_ERROR_NOT_OPEN 0x12340003u
#define QVDFU_ERROR_DEVICE_GONE 0x12340004u
#define QVDFU_ERROR_STALL 0x12340005u
#define QVDFU_ERROR_TIMEOUT 0x12340006u
#define QVDFU_ERROR_IO 0x12340007u
#define QVDFU_ERROR_ACCESS_DENIED 0x12340008u
#define QVDFU_ERROR_BUSY 0x12340009u
#define QVDFU_ERROR_NO_DFU_INTERFACE 0x1234000Au
#define QVDFU_ERROR_SHORT_TRANSFER 0x1234000Bu
#define QVDFU_ERROR_NO_MEMORY 0x1234000Cu
#define QVDFU_ERROR_NOT_AVAILABLE 0x1234000Du
#define QVDFU_ERROR_TOO_MANY_OPEN 0x1234000Eu
#define QVDFU_ERROR_OTHER 0x1234000Fu

/* The window message that the library sends when the set of attached devices has changed. */
#define WM_DFU_DEVICES_CHANGED 0x08D2u

/* The largest length of one upload or download. */
#define QVDFU_MAX_TRANSFER 8u

/* The most handles that may be open at once, over all devices. */
#define QVDFU_MAX_OPEN_HANDLES 64u

/* DFU states (USB DFU 1.0, section 6.1.2). */
#define appIDLE 0u
#define appDETACH 1u
#define dfuIDLE 2u
#define dfuDNLOAD_SYNC 3u
#define dfuDNBUSY 4u
#define dfuDNLOAD_IDLE 5u
#define dfuMANIFEST_SYNC 6u
#define dfuMANIFEST 7u
#define dfuMANIFEST_WAIT_RESET 8u
#define dfuUPLOAD_IDLE 9u
#define dfuERROR 10u

/* DFU status codes (USB DFU 1.0, section 6.1.2): bStatus. */
#define DFU_STATUS_OK 0x00u
#define DFU_STATUS_errTARGET 0x01u
#define DFU_STATUS_errFILE 0x02u
#define DFU_STATUS_errWRITE 0x03u
#define DFU_STATUS_errERASE 0x04u
#define DFU_STATUS_errCHECK_ERASED 0x05u
#define DFU_STATUS_errPROG 0x06u
#define DFU_STATUS_errVERIFY 0x07u
#define DFU_STATUS_errADDRESS 0x08u
#define DFU_STATUS_errNOTDONE 0x09u
#define DFU_STATUS_errFIRMWARE 0x0Au
#define DFU_STATUS_errVENDOR 0x0Bu
#define DFU_STATUS_errUSBR 0x0Cu
#define DFU_STATUS_errPOR 0x0Du
#define DFU_STATUS_errUNKNOWN 0x0Eu
#define DFU_STATUS_errSTALLEDPKT 0x0Fu

/* The DFU_GETSTATUS payload, exactly as the device sends it: six bytes, no padding. */
#pragma pack(push, 1)
typedef struct DfuStatus {
    uint8_t bStatus;          /* 0 is OK, any other value a failure */
    uint8_t bwPollTimeout[3]; /* milliseconds before the next DFU_GETSTATUS, 24-bit little-endian */
    uint8_t bState;           /* one of the DFU states above */
    uint8_t iString;          /* index of a status description string */
} DfuStatus;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DfuStatus) == 6, "DfuStatus is the 6-byte DFU_GETSTATUS payload");
#else
_Static_assert(sizeof(DfuStatus) == 6, "DfuStatus is the 6-byte DFU_GETSTATUS payload");
#endif

/* bwPollTimeout as a number of milliseconds. */
static inline uint32_t QVDFU_PollTimeout(const DfuStatus* status) {
    /* Without casts, which clang's C++ warnings would flag in a client's build. */
    return status->bwPollTimeout[0] | 0x100u * status->bwPollTimeout[1] | 0x10000u * status->bwPollTimeout[2];
}

/* Counts the attached devices into *count, and remembers the window and message: from now on, whenever
 * a device change handed to QVDFU_HandleDeviceChange alters the set of attached devices, the library
 * sends that message to that window (the last call's window and message count).
 * window is a platform window handle (platform::WindowHandle); 0 asks for no message. */
QVDFU_API uint32_t QVDFU_EnumGetNbDevices(uint32_t* count, uintptr_t window, uint32_t message);

/* Hands the library a WM_DEVICECHANGE that the window received, its wParam and lParam unchanged. The
 * library looks at the attached devices again and sends the message of QVDFU_EnumGetNbDevices when
 * the set has changed (the list it took names the devices from now on). Called on the window's own
 * thread, the window handles that message before this function returns, so that no other event of the
 * window sees the new device indexes before the window's list does; called on another thread, the
 * message is posted to the window. Returns QVDFU_SUCCESS, or the failure of looking at the devices,
 * such as QVDFU_ERROR_NOT_AVAILABLE. */
QVDFU_API uint32_t QVDFU_HandleDeviceChange(uint32_t wParam, uint32_t lParam);

/* Copies the 18-byte USB standard device descriptor of the device with this index into descriptor. */
QVDFU_API uint32_t QVDFU_GetDeviceDescriptor(uint32_t index, uint8_t* descriptor);

/* Copies string descriptor stringIndex (1 to 255) of the device with this index, in the device's first
 * language, into buffer as a zero-terminated 8-bit string (characters above 0xFF become '?'), cut to fit
 * bufferLength bytes with its terminator. buffer is left untouched on failure. String index 0 is the
 * language table, not a string: QVDFU_ERROR_INVALID_ARGUMENT. */
QVDFU_API uint32_t QVDFU_GetStringDescriptor(uint32_t index, uint32_t stringIndex, char* buffer,
                                             uint32_t bufferLength);

/* Copies where the device with this index is plugged in into buffer, as a zero-terminated string cut to
 * fit bufferLength bytes with its terminator: the bus number, a hyphen, then the port numbers from the
 * root hub down separated by dots ("1-4.2", as the kernel names USB devices). A board plugged out and in
 * again on the same port gets the same path. On the simulated loader the bus is 0 and the port the
 * lowest one free when the device was attached ("0-1", "0-2", ...). Returns QVDFU_SUCCESS,
 * QVDFU_ERROR_INVALID_ARGUMENT (null buffer, bufferLength 0), QVDFU_ERROR_NO_SUCH_DEVICE, or the failure
 * of looking at the device. buffer is left untouched on failure. */
QVDFU_API uint32_t QVDFU_GetPortPath(uint32_t index, char* buffer, uint32_t bufferLength);

/* Opens the device with this index and claims its DFU interface; writes a non-zero handle into *handle.
 * On failure *handle is set to 0. */
QVDFU_API uint32_t QVDFU_Open(uint32_t index, uint32_t* handle);

/* Releases and closes the device that *handle names. *handle is left as it is. The handle ends even when
 * releasing the interface fails (the code then says so); a device that has been unplugged closes with
 * QVDFU_SUCCESS. */
QVDFU_API uint32_t QVDFU_Close(uint32_t* handle);

/* DFU_UPLOAD (USB DFU 1.0, section 6.2): reads length bytes (1 to 8) into buffer; blockNumber goes to
 * wValue. The loader takes the block number as the device address of the first byte. */
QVDFU_API uint32_t QVDFU_Upload(uint32_t* handle, uint8_t* buffer, uint32_t length, uint16_t blockNumber);

/* DFU_DNLOAD (USB DFU 1.0, section 6.1.1): sends length bytes (1 to 8) of data; blockNumber goes to
 * wValue. The loader takes the block number as the device address of the first byte, or, with a
 * 2-byte unlock key as data, 0xFFFE / 0xFFFD / 0xFFFF as an erase of sector 1 / sector 2 / all. */
QVDFU_API uint32_t QVDFU_Dnload(uint32_t* handle, const uint8_t* data, uint32_t length, uint16_t blockNumber);

/* DFU_GETSTATUS (USB DFU 1.0, section 6.1.2): reads the six status bytes into *status. */
QVDFU_API uint32_t QVDFU_Getstatus(uint32_t* handle, DfuStatus* status);

/* DFU_CLRSTATUS (USB DFU 1.0, section 6.1.3): leaves dfuERROR for dfuIDLE. */
QVDFU_API uint32_t QVDFU_Clrstatus(uint32_t* handle);

/* DFU_ABORT (USB DFU 1.0, section 6.1.5): back to dfuIDLE from dfuDNLOAD-IDLE, dfuUPLOAD-IDLE and the
 * other idle states. */
QVDFU_API uint32_t QVDFU_Abort(uint32_t* handle);

/* Not one of the device requests: asks the device nothing and is no part of any request sequence.
 * QVDFU_SUCCESS while the library has not seen the device of *handle leave; QVDFU_ERROR_DEVICE_GONE once its
 * hot-plug watcher has seen it unplugged (every request on the handle then fails at once with
 * QVDFU_ERROR_DEVICE_GONE; close the handle); QVDFU_ERROR_NOT_OPEN for a handle that names no open device.
 * Cheap enough to call between the steps of a long wait, so that a wait for a board that has gone ends early.
 */
QVDFU_API uint32_t QVDFU_CheckAttached(uint32_t* handle);

/* A result code in words, for people: its name ("QVDFU_ERROR_BUSY"), what it means ("Another program
 * holds the device's DFU interface.") and what the user can do about it ("Close the other program ...";
 * empty for QVDFU_SUCCESS). Each returns a static, zero-terminated string that stays valid for as long
 * as the library is loaded and must not be freed; never null. A code that the library does not know
 * gets the name "unknown code" and texts that say so. They need no transport and no device: a program
 * can describe QVDFU_ERROR_NOT_AVAILABLE as well. */
QVDFU_API const char* QVDFU_GetErrorName(uint32_t code);
QVDFU_API const char* QVDFU_GetErrorMeaning(uint32_t code);
QVDFU_API const char* QVDFU_GetErrorRemedy(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* UQV8DFU_H */
