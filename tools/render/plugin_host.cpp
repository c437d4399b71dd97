/*
 * Turns what the user typed, a path, a bare name or an LV2 URI, into a loaded plug-in. The table
 * in pluginFormats() drives the work: its order is the order of preference, and an entry ties
 * extensions, folders and open function together. openPlugin() passes a bare name that is no file
 * here through resolveName(), findByName() and findIn() to get a path, and the path's extension
 * then picks the open function. Around a load it tells blameCrashesOn() whose code is running,
 * first by path or URI, then by the plug-in's own name as well.
 */
#include "plugin_host.h"

#include "host_folders.h"
#include "interruption.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace glimmerfold::render {

// One open function per format, each in that format's own file.
std::unique_ptr<PluginHost> openVst2Plugin(const std::filesystem::path& path);
std::unique_ptr<PluginHost> openClapPlugin(const std::filesystem::path& path);
std::unique_ptr<PluginHost> openVst3Plugin(const std::filesystem::path& path);
std::unique_ptr<PluginHost> openLv2Plugin(const std::filesystem::path& path);
// LV2 plug-ins are also named by their URIs, which are no files.
std::unique_ptr<PluginHost> openLv2PluginByUri(const std::string& uri);
bool isUri(const std::string& text);

namespace {

// A plug-in format as the host meets it on disk: what its files end in, the variables in
// which users list their own folders, the folders hosts scan by default ("~" is the home),
// and whether plug-ins may sit in sub-folders of those (vendor folders; LV2 bundles are flat).
struct PluginFormat {
    std::string_view name;
    std::vector<std::string_view> extensions;
    std::vector<std::string_view> pathVariables;
    // A reference, not a copy, so the list has to outlive the table.
    const std::vector<std::string_view>& standardFolders;
    bool subFolders;
    std::unique_ptr<PluginHost> (*open)(const std::filesystem::path& path);
};

const std::vector<PluginFormat>& pluginFormats() {
    // Built at the first call and never changed, which lets Found keep pointers to its entries.
    static const std::vector<PluginFormat> formats{
        {"VST 2", {".so"}, {"VST_PATH", "LXVST_PATH"}, vst2HostFolders, true, openVst2Plugin},
        {"CLAP", {".clap"}, {"CLAP_PATH"}, clapHostFolders, true, openClapPlugin},
        {"VST 3", {".vst3"}, {"VST3_PATH"}, vst3HostFolders, true, openVst3Plugin},
        {"LV2", {".lv2"}, {"LV2_PATH"}, lv2HostFolders, false, openLv2Plugin},
    };
    return formats;
}

std::filesystem::path expandHome(std::string_view folder) {
    // Only a leading '~/' is replaced. Both characters are cut off, since joining a path that
    // starts with '/' would discard the home folder.
    if (folder.substr(0, 2) != "~/") return folder;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / folder.substr(2);
}

std::vector<std::filesystem::path> foldersOf(const PluginFormat& format) {
    std::vector<std::filesystem::path> folders;
    for (const std::string_view variable : format.pathVariables) {
        const char* value = std::getenv(std::string(variable).c_str());
        std::string_view list = value != nullptr ? value : "";
        // '/a::/b' gives /a and /b: the empty item between the colons is skipped, and at the last
        // item, where no colon is left, both std::min calls stop at the end of the text. The
        // user's folders come before the standard ones, so they win in findByName().
        while (!list.empty()) {
            const auto colon = std::min(list.find(':'), list.size());
            if (colon > 0) folders.emplace_back(list.substr(0, colon));
            list.remove_prefix(std::min(colon + 1, list.size()));
        }
    }
    for (const std::string_view folder : format.standardFolders) folders.push_back(expandHome(folder));
    return folders;
}

bool hasExtension(const std::filesystem::path& path, const PluginFormat& format) {
    // Letter case counts, and only the name is looked at, so a bundle folder passes as well as a
    // file.
    const std::string extension = path.extension().string();
    return std::find(format.extensions.begin(), format.extensions.end(), extension) != format.extensions.end();
}

std::string knownExtensions() {
    std::string list;
    for (const PluginFormat& format : pluginFormats())
        for (const std::string_view extension : format.extensions)
            list += (list.empty() ? "" : ", ") + std::string(extension) + " (" + std::string(format.name) + ")";
    return list;
}

bool isPluginFile(const std::filesystem::path& path) {
    return std::any_of(pluginFormats().begin(), pluginFormats().end(),
                       [&](const PluginFormat& format) { return hasExtension(path, format); });
}

// folder/fileName, else where the format has vendor folders the first of that name below
// folder (in name order, not inside another plug-in's bundle); empty if there is none.
std::filesystem::path findIn(const std::filesystem::path& folder, const std::string& fileName, bool subFolders) {
    // Errors go into this variable instead of being thrown: a folder that is missing or cannot be
    // read simply yields nothing.
    std::error_code error;
    if (std::filesystem::exists(folder / fileName, error)) return folder / fileName;
    if (!subFolders) return {};
    std::vector<std::filesystem::path> found;
    auto entry = std::filesystem::recursive_directory_iterator(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->path().filename() == fileName) found.push_back(entry->path());
        // Checked after the name, so a bundle can itself be the match while its inside is left
        // alone; otherwise a .so within a .vst3 bundle could be taken for a VST 2 plug-in.
        if (isPluginFile(entry->path())) entry.disable_recursion_pending();
    }
    // The order of a directory walk is unspecified; taking the smallest path gives the same
    // plug-in on every run.
    return found.empty() ? std::filesystem::path() : *std::min_element(found.begin(), found.end());
}

struct Found {
    const PluginFormat* format;
    std::filesystem::path path;
};

// Per format, the first file of that name, with or without its extension, in its folders.
std::vector<Found> findByName(const std::string& name) {
    std::vector<Found> found;
    for (const PluginFormat& format : pluginFormats()) {
        // 'foo' becomes foo.so, foo.clap and so on, one format at a time. 'foo.clap' is tried for
        // CLAP alone, never as foo.clap.so, which is how an extension selects one format among
        // several plug-ins of the same name.
        std::vector<std::string> candidates;
        if (hasExtension(name, format)) candidates.push_back(name);
        else if (!isPluginFile(name))
            for (const std::string_view extension : format.extensions) candidates.push_back(name + std::string(extension));
        std::filesystem::path path;
        for (const std::filesystem::path& folder : foldersOf(format))
            for (const std::string& candidate : candidates)
                if (path.empty()) path = findIn(folder, candidate, format.subFolders);
        if (!path.empty()) found.push_back({&format, path});
    }
    if (found.empty()) {
        std::string searched;
        for (const std::filesystem::path& folder : pluginSearchFolders()) searched += "\n  " + folder.string();
        throw std::runtime_error(name + ": no such plug-in here or in the plug-in folders:" + searched);
    }
    return found;
}

// The first format's plug-in of that name; when other formats have one too, a note says which
// was taken and how to name another.
std::filesystem::path resolveName(const std::string& name) {
    const std::vector<Found> found = findByName(name);
    // There is at least one entry, as findByName() throws otherwise, so front() is valid.
    if (found.size() > 1) {
        std::string others;
        for (auto other = found.begin() + 1; other != found.end(); ++other)
            others += (others.empty() ? "" : ", ") + other->path.string() + " (" + std::string(other->format->name) + ")";
        std::fprintf(stderr,
                     "glimmerfold-render: note: %s is the %s plug-in %s; also found %s; name another by its "
                     "path or with its extension (e.g. %s)\n",
                     name.c_str(), std::string(found.front().format->name).c_str(), found.front().path.c_str(),
                     others.c_str(), found[1].path.filename().c_str());
    }
    return found.front().path;
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::vector<std::filesystem::path> pluginSearchFolders() {
    std::vector<std::filesystem::path> all;
    for (const PluginFormat& format : pluginFormats()) {
        // Same order as findByName() searches, and listed whether or not the folders exist.
        const auto folders = foldersOf(format);
        all.insert(all.end(), folders.begin(), folders.end());
    }
    return all;
}

std::unique_ptr<PluginHost> openPlugin(const std::string& pathOrName) {
    std::error_code error;
    if (isUri(pathOrName) && !std::filesystem::exists(pathOrName, error)) {
        blameCrashesOn(pathOrName);
        auto plugin = openLv2PluginByUri(pathOrName);
        blameCrashesOn(std::string("'").append(plugin->name()).append("' (").append(pathOrName).append(")"));
        return plugin;
    }
    const bool bareName = pathOrName.find('/') == std::string::npos;
    std::filesystem::path path = pathOrName;
    // A file in the current folder wins over the plug-in folders. The './' gives it a slash;
    // dlopen() looks for a name without one in the system's library folders instead.
    if (bareName) path = std::filesystem::exists(pathOrName, error) ? std::filesystem::path("./" + pathOrName) : resolveName(pathOrName);
    else if (!std::filesystem::exists(path, error))
        throw std::runtime_error(pathOrName + ": no such plug-in file");
    for (const PluginFormat& format : pluginFormats()) {
        if (!hasExtension(path, format)) continue;
        blameCrashesOn(path.string());  // while its own code runs, until it has told its name
        auto plugin = format.open(path);
        blameCrashesOn(std::string("'").append(plugin->name()).append("' (").append(path.string()).append(")"));
        return plugin;
    }
    // Reached when the path exists but its extension belongs to no format.
    throw std::runtime_error(pathOrName + ": not a plug-in file this program hosts; those end in " + knownExtensions());
}

int parameterIndex(PluginHost& plugin, const std::string& name) {
    const std::string wanted = lowercase(name);
    // Returns the plug-in's own index, not the position in the list; of two names that differ only
    // in case the first one listed wins.
    for (const PluginParameter& parameter : plugin.parameters())
        if (lowercase(parameter.name) == wanted) return parameter.index;
    return -1;
}

}  // namespace glimmerfold::render
