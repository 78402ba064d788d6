// How the desktop and the system know the program: the name people see and
// its reverse-domain id, which its entry point gives the window backend.
// Every name the framework gives the desktop and the system is made from
// these (the desktop entry, the bus name and object, the names of the
// session's objects), so the framework holds no program's words of its own.
#pragma once

#include <string>

namespace fw {

struct AppIdentity {
    // As people see it: the sender of notices, who keeps the system awake.
    std::string name;
    // "org.example.Program": the name of the desktop entry, the window's
    // class on the desktop, the program's name on the session bus.
    std::string id;

    // The id as an object path on the session bus: "/org/example/Program".
    std::string ObjectPath() const {
        std::string path = "/" + id;
        for (char& c : path) {
            if (c == '.') c = '/';
        }
        return path;
    }
};

}  // namespace fw
