// The application object, which runs the main dialog and ends the program,
// and how the desktop and the system know the program.
#pragma once

#include <cstddef>
#include <string>

#include "fw/identity.h"
#include "fw/wnd.h"

class CConverterApp : public fw::CWinApp {
public:
    // Builds the main dialog, runs it modally, destroys it; returns false so
    // that the program ends afterwards.
    bool InitInstance() override;
};

// The name people see and the id the desktop knows the program by (its
// desktop entry res/example.quillet.Tarnwick.desktop, its bus name, the
// names setup and uninstall look for).
inline const fw::AppIdentity kTarnwick{"Tarnwick", "example.quillet.Tarnwick"};

// What the small window of a start says while its `count` files wait for
// the open window to take them.
std::string HandOverText(std::size_t count);
