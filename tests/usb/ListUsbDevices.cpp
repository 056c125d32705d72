// Prints the USB devices in the order libusb lists them, one "NUMBER VVVV:PPPP" per line: the
// tests' reference for which device comes first.
#include <libusb.h>

#include <cstdio>

int main() {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS)
    return 1;
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(context, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(list[i], &descriptor);
    std::printf("%u %04x:%04x\n", libusb_get_device_address(list[i]), descriptor.idVendor,
                descriptor.idProduct);
  }
  if (count >= 0)
    libusb_free_device_list(list, 1);
  libusb_exit(context);
  return count < 0 ? 1 : 0;
}
