#pragma once
// The "Media" menu: the media beyond cartridge A and the disks of the main menu (the tape,
// cartridge B, a disk changed in a running game) and taking a disk or the tape out. Also the
// main menu's "Load Disk" lines, which need a disk ROM.

struct Frontend;

// Runs until the user goes back to the main menu; true when something was loaded and the main
// menu is to be left for the emulation.
bool media_menu(Frontend& f);
// "Load Disk 0" / "Load Disk 1": the file selector for a disk, its outcome as a message; with
// no disk ROM to serve the drives, says so instead. True when a disk was loaded.
bool load_disk_from_menu(Frontend& f, int drive);
