// orvane_usb_bench: the ceiling of the programmer's ROM read over libusb, without Orvane's code:
// the exchange (the read code alone, then a 2048-byte IN transfer) repeated from address 0,
// either one after the other, as the link does it, or with N exchanges submitted ahead
// (libusb's asynchronous transfers). Every transfer keeps its place in its endpoint's queue,
// so the blocks arrive in order. Each block is compared with the ROM image given.
// Usage: orvane_usb_bench ROM_FILE [QUEUE [BLOCKS]]   (defaults: 1 and 4096 blocks = 8 MiB)
// Prints: queue=N blocks=N seconds=S kib_per_s=K data=ok|BAD; exits 0 only when all were ok.
#include <libusb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "link/Codes.h"

namespace {

constexpr std::uint8_t kIn = 0x81;
constexpr std::uint8_t kOut = 0x02;
constexpr unsigned kTimeoutMs = 5000;

struct Run {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  const std::vector<std::uint8_t>* rom = nullptr;
  int blocks = 0;
  int submitted = 0;
  int done = 0;
  bool failed = false;
  bool bad_data = false;

  void Check(int index, const std::uint8_t* data) {
    const auto at = static_cast<std::size_t>(index) * orvane::BlockSize;
    if (!std::equal(data, data + orvane::BlockSize, rom->begin() + static_cast<std::ptrdiff_t>(at)))
      bad_data = true;
  }
};

// One exchange's two transfers and its block, used again for the next exchange once done.
struct Slot {
  Run* run = nullptr;
  libusb_transfer* out = nullptr;
  libusb_transfer* in = nullptr;
  std::uint8_t code = orvane::cmdReadRom;
  std::array<std::uint8_t, orvane::BlockSize> block{};
  int index = 0;
};

void Submit(Slot& slot) {
  slot.index = slot.run->submitted++;
  if (libusb_submit_transfer(slot.out) != 0 || libusb_submit_transfer(slot.in) != 0)
    slot.run->failed = true;
}

void LIBUSB_CALL OutDone(libusb_transfer* transfer) {
  auto& slot = *static_cast<Slot*>(transfer->user_data);
  if (transfer->status != LIBUSB_TRANSFER_COMPLETED || transfer->actual_length != 1)
    slot.run->failed = true;
}

void LIBUSB_CALL InDone(libusb_transfer* transfer) {
  auto& slot = *static_cast<Slot*>(transfer->user_data);
  Run& run = *slot.run;
  if (transfer->status != LIBUSB_TRANSFER_COMPLETED ||
      transfer->actual_length != static_cast<int>(orvane::BlockSize)) {
    run.failed = true;
    return;
  }
  run.Check(slot.index, slot.block.data());
  ++run.done;
  if (!run.failed && run.submitted < run.blocks)
    Submit(slot);
}

bool Bulk(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length) {
  int moved = 0;
  return libusb_bulk_transfer(handle, endpoint, data, length, &moved, kTimeoutMs) == 0 &&
         moved == length;
}

void Sequential(Run& run) {
  std::uint8_t code = orvane::cmdReadRom;
  std::array<std::uint8_t, orvane::BlockSize> block{};
  for (int i = 0; i < run.blocks; ++i) {
    if (!Bulk(run.handle, kOut, &code, 1) ||
        !Bulk(run.handle, kIn, block.data(), static_cast<int>(block.size()))) {
      run.failed = true;
      return;
    }
    run.Check(i, block.data());
    ++run.done;
  }
}

void Queued(Run& run, int queue) {
  std::vector<Slot> slots(static_cast<std::size_t>(queue));
  for (Slot& slot : slots) {
    slot.run = &run;
    slot.out = libusb_alloc_transfer(0);
    slot.in = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(slot.out, run.handle, kOut, &slot.code, 1, OutDone, &slot,
                              kTimeoutMs);
    libusb_fill_bulk_transfer(slot.in, run.handle, kIn, slot.block.data(),
                              static_cast<int>(slot.block.size()), InDone, &slot, kTimeoutMs);
  }
  for (Slot& slot : slots) {
    if (run.submitted < run.blocks)
      Submit(slot);
  }
  while (run.done < run.blocks && !run.failed)
    libusb_handle_events(run.context);
  // What is still submitted after a failure is cancelled and reaped before the slots go.
  for (Slot& slot : slots) {
    libusb_cancel_transfer(slot.out);
    libusb_cancel_transfer(slot.in);
  }
  timeval soon{0, 100000};
  libusb_handle_events_timeout(run.context, &soon);
  for (Slot& slot : slots) {
    libusb_free_transfer(slot.out);
    libusb_free_transfer(slot.in);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: orvane_usb_bench ROM_FILE [QUEUE [BLOCKS]]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> rom((std::istreambuf_iterator<char>(file)), {});
  const int queue = argc > 2 ? std::atoi(argv[2]) : 1;
  const int blocks = argc > 3 ? std::atoi(argv[3]) : 4096;
  if (rom.size() != orvane::RomSize || queue < 1 || queue > 64 || blocks < 1 ||
      blocks > static_cast<int>(orvane::RomSize / orvane::BlockSize)) {
    std::fprintf(stderr, "orvane_usb_bench: a ROM image of %zu bytes, QUEUE 1-64, BLOCKS 1-%zu\n",
                 static_cast<std::size_t>(orvane::RomSize),
                 static_cast<std::size_t>(orvane::RomSize / orvane::BlockSize));
    return 2;
  }
  Run run;
  run.rom = &rom;
  run.blocks = blocks;
  if (libusb_init(&run.context) != 0)
    return 1;
  run.handle = libusb_open_device_with_vid_pid(run.context, 0x03EB, 0x0004);
  if (run.handle == nullptr || libusb_claim_interface(run.handle, 0) != 0) {
    std::fprintf(stderr, "orvane_usb_bench: no programmer to claim\n");
    return 1;
  }
  std::array<std::uint8_t, orvane::PacketSize> address{};  // address 0
  std::uint8_t set_address = orvane::cmdSetAddress;
  if (!Bulk(run.handle, kOut, &set_address, 1) ||
      !Bulk(run.handle, kOut, address.data(), static_cast<int>(address.size()))) {
    std::fprintf(stderr, "orvane_usb_bench: setting the address failed\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  if (queue == 1)
    Sequential(run);
  else
    Queued(run, queue);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool ok = !run.failed && !run.bad_data && run.done == blocks;
  std::printf("queue=%d blocks=%d seconds=%.3f kib_per_s=%.0f data=%s\n", queue, run.done, seconds,
              run.done * (orvane::BlockSize / 1024.0) / seconds, ok ? "ok" : "BAD");
  libusb_release_interface(run.handle, 0);
  libusb_close(run.handle);
  libusb_exit(run.context);
  return ok ? 0 : 1;
}
