// The named devices: what a channel opened as "KYBD:", "SCRN:", ... can do on this platform.
//
// One row per device, in the order of their numbers. The name check (deviceNamed in
// names.h) finds a row by the first four characters of a channel's name; the channels
// open, read and write a device by its row alone. Adding a device is adding a row.
//
// None of these names reaches a real device here: a device opened for reading delivers no
// data, and a device's written bytes go where its row says. The names that the operating
// system resolves to devices itself (NUL) are no rows of this table: they open as files
// that turn out to be character devices (platform.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sg {

// What opening a device in one direction does.
enum class DeviceOpening : std::uint8_t {
  Opens,        // the channel opens
  WrongMode,    // RunError 54 "Bad file mode": the device works only the other way
  Unavailable,  // RunError 68 "Device unavailable", for the row's reason
};

// Where the bytes written to a device go.
enum class DeviceSink : std::uint8_t {
  Nowhere,  // taken and dropped, or never written: the device cannot be written
  Console,  // the console, as statements without a channel write it
};

struct Device {
  std::string_view name;  // the first four characters of the channel's name, upper-cased
  int number;             // the device's number, -1 to -9
  DeviceOpening reading;
  DeviceOpening writing;
  DeviceSink sink;
  // Why an Unavailable direction does not open, for the failure's text.
  std::string_view unavailable;
};

inline constexpr std::array kDevices{
    Device{"KYBD", -1, DeviceOpening::Opens, DeviceOpening::WrongMode, DeviceSink::Nowhere, {}},
    Device{"SCRN", -2, DeviceOpening::WrongMode, DeviceOpening::Opens, DeviceSink::Console, {}},
    Device{"CONS", -3, DeviceOpening::WrongMode, DeviceOpening::Opens, DeviceSink::Console, {}},
    // Serial ports, in both directions where there are any; this platform has none.
    Device{"COM1", -4, DeviceOpening::Unavailable, DeviceOpening::Unavailable, DeviceSink::Nowhere,
           "this system has no serial ports"},
    Device{"COM2", -5, DeviceOpening::Unavailable, DeviceOpening::Unavailable, DeviceSink::Nowhere,
           "this system has no serial ports"},
    // The printers take everything and print nothing: no printer is opened.
    Device{"LPT1", -6, DeviceOpening::WrongMode, DeviceOpening::Opens, DeviceSink::Nowhere, {}},
    Device{"LPT2", -7, DeviceOpening::WrongMode, DeviceOpening::Opens, DeviceSink::Nowhere, {}},
    Device{"LPT3", -8, DeviceOpening::WrongMode, DeviceOpening::Opens, DeviceSink::Nowhere, {}},
    // Every operation on PIPE fails, on any platform.
    Device{"PIPE", -9, DeviceOpening::Unavailable, DeviceOpening::Unavailable, DeviceSink::Nowhere,
           "the device PIPE: is not available"},
};

}  // namespace sg
