// The printer port: bytes written to port 0x91 reach standard output unchanged.
#include <cstdio>
#include <cstring>
#include <string>

#include "storage/storage_test.h"

namespace {

using testutil::quoted;
using testutil::shell;

// What printer_cart.asm prints.
const std::string kPrinted = std::string("MSX printer\0\x1A\r\n\xFF\x80\tend\0", 22);

TEST(Printer, PortWritesGoToThePrinterStreamUnchanged) {
    Machine m;
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    m.printer.printer_stream = out;
    EXPECT_EQ(port_read(m, 0x90), PRINTER_STATUS_READY);
    for (unsigned char c : kPrinted) {
        port_write(m, 0x91, c);
        port_write(m, 0x90, 0x00); // the strobe does nothing
        port_write(m, 0x90, 0x01);
    }
    EXPECT_EQ(port_read(m, 0x90), 0xFD) << "always ready";
    std::rewind(out);
    char buffer[64];
    const size_t got = std::fread(buffer, 1, sizeof buffer, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, got), kPrinted);
}

// A cartridge prints through the port in the headless runner; its standard output is exactly the
// printed bytes. C-BIOS starts cartridges after its logo, about 150 frames in.
TEST(Printer, CartridgeOutputReachesStandardOutputByteForByte) {
    testutil::TempDir dir;
    testutil::install_cbios(dir.path());
    const std::string rom = dir.file("printer.rom");
    ASSERT_TRUE(shell("z80asm -o " + quoted(rom) + " " +
                      quoted(std::string(MSX_SOURCE_DIR) + "/tests/storage/printer_cart.asm")))
        << "needs Debian's z80asm";
    ASSERT_EQ(testutil::read_file(rom).size(), 16384u);

    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        const std::string command = quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path()) +
                                    " --model " + std::to_string(model) + " --rom " + quoted(rom) +
                                    " --frames 400";
        const std::string out = testutil::run(command);
        EXPECT_EQ(out, kPrinted);
    }
}

} // namespace
