#include "plugin_host.h"

#include "interruption.h"

#include <algorithm>
#include <cctype>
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
// which users list their own folders, the folders hosts scan by default ("~" is the home).
struct PluginFormat {
    std::string_view name;
    std::vector<std::string_view> extensions;
    std::vector<std::string_view> pathVariables;
    std::vector<std::string_view> standardFolders;
    std::unique_ptr<PluginHost> (*open)(const std::filesystem::path& path);
};

const std::vector<PluginFormat>& pluginFormats() {
    static const std::vector<PluginFormat> formats{
        {"VST 2", {".so"}, {"VST_PATH", "LXVST_PATH"},
         {"~/.vst", "~/.lxvst", "/usr/local/lib/vst", "/usr/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/lxvst"},
         openVst2Plugin},
        {"CLAP", {".clap"}, {"CLAP_PATH"}, {"~/.clap", "/usr/lib/clap"}, openClapPlugin},
        {"VST 3", {".vst3"}, {"VST3_PATH"}, {"~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"}, openVst3Plugin},
        {"LV2", {".lv2"}, {"LV2_PATH"}, {"~/.lv2", "/usr/local/lib/lv2", "/usr/lib/lv2"}, openLv2Plugin},
    };
    return formats;
}

std::filesystem::path expandHome(std::string_view folder) {
    if (folder.substr(0, 2) != "~/") return folder;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / folder.substr(2);
}

std::vector<std::filesystem::path> foldersOf(const PluginFormat& format) {
    std::vector<std::filesystem::path> folders;
    for (const std::string_view variable : format.pathVariables) {
        const char* value = std::getenv(std::string(variable).c_str());
        std::string_view list = value != nullptr ? value : "";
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

// The first file of that name, with or without its format's extension, in the format's folders.
std::filesystem::path findByName(const std::string& name) {
    std::error_code error;
    for (const PluginFormat& format : pluginFormats()) {
        std::vector<std::string> candidates;
        if (hasExtension(name, format)) candidates.push_back(name);
        else
            for (const std::string_view extension : format.extensions) candidates.push_back(name + std::string(extension));
        for (const std::filesystem::path& folder : foldersOf(format))
            for (const std::string& candidate : candidates)
                if (std::filesystem::exists(folder / candidate, error)) return folder / candidate;
    }
    std::string searched;
    for (const std::filesystem::path& folder : pluginSearchFolders()) searched += "\n  " + folder.string();
    throw std::runtime_error(name + ": no such plug-in here or in the plug-in folders:" + searched);
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::vector<std::filesystem::path> pluginSearchFolders() {
    std::vector<std::filesystem::path> all;
    for (const PluginFormat& format : pluginFormats()) {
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
    if (bareName) path = std::filesystem::exists(pathOrName, error) ? std::filesystem::path("./" + pathOrName) : findByName(pathOrName);
    else if (!std::filesystem::exists(path, error))
        throw std::runtime_error(pathOrName + ": no such plug-in file");
    for (const PluginFormat& format : pluginFormats()) {
        if (!hasExtension(path, format)) continue;
        blameCrashesOn(path.string());  // while its own code runs, until it has told its name
        auto plugin = format.open(path);
        blameCrashesOn(std::string("'").append(plugin->name()).append("' (").append(path.string()).append(")"));
        return plugin;
    }
    throw std::runtime_error(pathOrName + ": not a plug-in file this program hosts; those end in " + knownExtensions());
}

int parameterIndex(PluginHost& plugin, const std::string& name) {
    const std::string wanted = lowercase(name);
    for (const PluginParameter& parameter : plugin.parameters())
        if (lowercase(parameter.name) == wanted) return parameter.index;
    return -1;
}

}  // namespace glimmerfold::render
