#pragma once

// The host's component handler for the editor tests: it keeps every edit the view sends.

#include "host_objects.h"

#include <vector>

namespace glimmerfold::vst3host {

struct Edit {
    enum Kind { begin, perform, end } kind;
    ParamID id;
    double value;
    bool operator==(const Edit&) const = default;
};

class RecordingHandler final : public Counted<IComponentHandler> {
public:
    tresult PLUGIN_API beginEdit(ParamID id) override { return edits.push_back({Edit::begin, id, 0}), kResultOk; }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        return edits.push_back({Edit::perform, id, value}), kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override { return edits.push_back({Edit::end, id, 0}), kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
    std::vector<Edit> edits;
};

}  // namespace glimmerfold::vst3host
