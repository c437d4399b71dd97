#pragma once

// A CLAP binary opened the way a host opens it: the library loaded, its data symbol
// clap_entry found, and nothing else of it used.

#include "clap/abi/entry.h"

#include <string>

namespace glimmerfold::clap_host {

class ClapLibrary {
public:
    // Throws std::runtime_error, with the reason, when the file cannot be loaded or has no clap_entry.
    explicit ClapLibrary(const std::string& path);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const clap_plugin_entry_t& entry() const { return *clapEntry; }
    const std::string& path() const { return libraryPath; }

private:
    std::string libraryPath;
    void* handle = nullptr;
    const clap_plugin_entry_t* clapEntry = nullptr;
};

}  // namespace glimmerfold::clap_host
