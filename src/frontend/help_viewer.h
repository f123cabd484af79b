#pragma once
// The help viewer: the help text, 24 lines at a time.
#include <string>
#include <vector>

struct PlatformState;
struct Video;

// The help text and where the viewer stands in it; both last for the whole run.
struct HelpViewerState {
    std::string path = "./help.txt"; // read on the first opening
    bool loaded = false;
    std::vector<std::string> lines; // at most 4096
    int first_line = 0;             // the top line shown
};

// Shows the help text until SELECT (or the program ends).
void help_viewer(HelpViewerState& h, Video& v, PlatformState& p);
