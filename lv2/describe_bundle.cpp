// Writes the bundle's description, manifest.ttl and glimmerfold.ttl (and glimmerfold_ui.ttl
// when the editor's UI is built), from the plug-in's one description in plugin/, so the
// names, ranges, defaults, room names, URIs and version hosts read are the ones the code
// uses. The build runs it.
// Usage: describe_bundle BUNDLE_DIR BINARY_FILE_NAME [UI_BINARY_FILE_NAME]

#include "lv2/ports.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/value_text.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace glimmerfold;

constexpr std::string_view prefixes = R"(@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .

)";

// A Turtle string: the texts here hold no quote, backslash or line break; refuse any that would.
std::string quoted(std::string_view text) {
    if (text.find_first_of("\"\\\n\r") != std::string_view::npos)
        throw std::runtime_error("text not written as a plain Turtle string: " + std::string(text));
    std::string written(1, '"');
    written.append(text).push_back('"');
    return written;
}

// The shortest decimal that reads back as the same float, always with a point (an xsd:decimal).
std::string decimal(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string written(text, end);
    if (written.find_first_of(".e") == std::string::npos) written += ".0";
    return written;
}

std::string integer(float value) { return std::to_string(static_cast<long>(value)); }

std::string subject() { return "<" + std::string(plugin::lv2Uri) + ">"; }
std::string uiSubject() { return "<" + std::string(plugin::lv2UiUri) + ">"; }

// The UI's type and binary stand in the manifest, where hosts look for what a bundle holds.
std::string manifest(const std::string& binary, const std::optional<std::string>& uiBinary) {
    std::ostringstream out;
    out << prefixes << subject() << "\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << binary << "> ;\n"
        << "\tlv2:minorVersion " << plugin::lv2MinorVersion << " ;\n"
        << "\tlv2:microVersion " << plugin::lv2MicroVersion << " ;\n"
        << "\trdfs:seeAlso <glimmerfold.ttl> .\n";
    if (uiBinary)
        out << "\n"
            << uiSubject() << "\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:binary <" << *uiBinary << "> ;\n"
            << "\trdfs:seeAlso <glimmerfold_ui.ttl> .\n";
    return out.str();
}

// An X11 window inside the host's (or, for a host that embeds nothing, one of its own that
// the show interface shows), of a size fixed by the scale, driven by the host's idle calls;
// ui:touch frames each gesture; the options give the scale, the sample rate and the title.
std::string uiDescription() {
    std::ostringstream out;
    out << prefixes << "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
        << "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
        << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << uiSubject() << "\n"
        << "\ta ui:X11UI ;\n"
        << "\tlv2:optionalFeature ui:parent , ui:idleInterface , ui:resize , ui:touch , ui:noUserResize , opts:options ,\n"
        << "\t\turid:map ;\n"
        << "\topts:supportedOption ui:scaleFactor , param:sampleRate , ui:windowTitle ;\n"
        << "\tlv2:extensionData ui:idleInterface , ui:showInterface .\n";
    return out.str();
}

void audioPort(std::ostringstream& out, std::uint32_t index, bool input) {
    out << "\t\ta lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted(plugin::lv2PortSymbols[index]) << " ;\n"
        << "\t\tlv2:name " << quoted(lv2::audioPortNames[index]) << "\n";
}

// A stepped parameter (Select) is an integer port with a named value per step; the others
// name the ends and the quarters between, so hosts that show a point's label say there
// what the value does ("0.5 (75 % wet)").
void controlPort(std::ostringstream& out, int parameterIndex) {
    const plugin::ParameterInfo& p = plugin::parameters[static_cast<std::size_t>(parameterIndex)];
    const std::uint32_t index = lv2::controlPort(parameterIndex);
    const bool stepped = p.stepCount > 0;
    const auto number = stepped ? integer : decimal;
    out << "\t\ta lv2:ControlPort , lv2:InputPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted(plugin::lv2PortSymbols[index]) << " ;\n"
        << "\t\tlv2:name " << quoted(p.name) << " ;\n"
        << "\t\tlv2:default " << number(p.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number(p.minimum) << " ;\n"
        << "\t\tlv2:maximum " << number(p.maximum);
    if (stepped) out << " ;\n\t\tlv2:portProperty lv2:integer";
    out << " ;\n\t\tlv2:scalePoint";
    const int points = stepped ? p.stepCount : 4;
    for (int point = 0; point <= points; ++point) {
        const float value = p.minimum + (p.maximum - p.minimum) * float(point) / float(points);
        out << (point == 0 ? " " : " ,\n\t\t\t") << "[ rdfs:label " << quoted(plugin::valueText(parameterIndex, value))
            << " ; rdf:value " << number(value) << " ]";
    }
    out << "\n";
}

std::string pluginDescription(bool withUi) {
    std::ostringstream out;
    out << prefixes << subject() << "\n"
        << "\ta lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n"
        << "\tdoap:name " << quoted(plugin::effectName) << " ;\n"
        << "\tdoap:maintainer [ foaf:name " << quoted(plugin::vendorName) << " ] ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n";
    if (withUi) out << "\tui:ui " << uiSubject() << " ;\n";
    out << "\tlv2:port [\n";
    for (std::uint32_t index = 0; index < lv2::portCount; ++index) {
        if (index > 0) out << "\t] , [\n";
        if (index < lv2::firstControl) audioPort(out, index, index < lv2::leftOut);
        else controlPort(out, static_cast<int>(index - lv2::firstControl));
    }
    out << "\t] .\n";
    return out.str();
}

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s BUNDLE_DIR BINARY_FILE_NAME [UI_BINARY_FILE_NAME]\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path bundle = argv[1];
        std::filesystem::create_directories(bundle);
        const std::optional<std::string> uiBinary = argc == 4 ? std::optional<std::string>(argv[3]) : std::nullopt;
        write(bundle / "manifest.ttl", manifest(argv[2], uiBinary));
        write(bundle / "glimmerfold.ttl", pluginDescription(uiBinary.has_value()));
        if (uiBinary) write(bundle / "glimmerfold_ui.ttl", uiDescription());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "describe_bundle: %s\n", error.what());
        return 1;
    }
    return 0;
}
