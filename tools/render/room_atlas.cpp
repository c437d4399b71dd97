/*
 * Renders the engine's rooms as impulse responses and tabulates what is measured from them.
 * writeAtlas walks rooms 0 to 16 at two Reso values; each pass renders through impulseResponse,
 * cuts the quiet end, saves a WAV and appends rows to three CSV texts held in memory. The WAV
 * keeps the direct sound, while the measurements use a copy without it. The CSV files are written
 * only after the last room, so an exception on the way leaves WAVs but no new tables.
 */
#include "room_atlas.h"

#include "impulse_figures.h"
#include "interruption.h"
#include "output_file.h"
#include "progress_bar.h"
#include "room_select.h"
#include "sound_file.h"
#include "tail_length.h"

#include "plugin/decay_curve.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sndfile.h>
#include <unistd.h>

namespace glimmerfold::render {

namespace {

constexpr double atlasRate = 44100.0;
constexpr float fullReso = 1.0f;

// write may take only part of the text, so the loop goes on after the bytes already done. An
// interrupted call is repeated, and a return of 0 counts as failure, since retrying it could loop
// forever. A throw skips the commit.
void writeText(const std::filesystem::path& path, const std::string& text) {
    OutputFile file(path);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(file.descriptor(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw std::runtime_error(path.string() + ": cannot write: " + std::strerror(errno));
        done += static_cast<std::size_t>(wrote);
    }
    file.commit();
}

// The writer is closed before the commit because closing completes the WAV header and reports late
// write errors.
void writeWave(const std::filesystem::path& path, const StereoSignal& signal) {
    OutputFile file(path);
    SoundFileWriter writer(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, signal.sampleRate, std::nullopt);
    writer.write(signal.left.data(), signal.right.data(), static_cast<int>(signal.left.size()));
    writer.close();
    file.commit();
}

void trimQuietEnd(StereoSignal& signal) {
    // One length serves both channels: they must stay equally long, because writeWave takes the
    // frame count from the left one alone.
    const std::size_t end = plugin::audibleFrames(signal.left.data(), signal.right.data(), signal.left.size());
    signal.left.resize(end);
    signal.right.resize(end);
}

std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// Runs two engines side by side and subtracts their outputs frame by frame. Reseeding rand before
// each construction starts both constructors on the same sequence, so what they draw from it does
// not differ. With frames = 10000 the blocks are 4096, 4096 and 1808.
StereoSignal impulseResponse(const EngineSettings& settings, double sampleRate, long long frames, bool left, bool right) {
    std::srand(1);
    EngineProcessor struck(settings, sampleRate);
    std::srand(1);
    EngineProcessor quiet(settings, sampleRate);

    constexpr int block = 4096;
    std::vector<double> inL(block, 0.0), inR(block, 0.0), silence(block, 0.0);
    std::vector<double> outL(block), outR(block), floorL(block), floorR(block);
    StereoSignal response;
    response.sampleRate = sampleRate;
    response.left.reserve(static_cast<std::size_t>(frames));
    response.right.reserve(static_cast<std::size_t>(frames));
    inL[0] = left ? 1.0 : 0.0;
    inR[0] = right ? 1.0 : 0.0;
    for (long long done = 0; done < frames; done += block) {
        const int count = static_cast<int>(std::min<long long>(block, frames - done));
        const double* const struckIn[2] = {inL.data(), inR.data()};
        double* const struckOut[2] = {outL.data(), outR.data()};
        const double* const quietIn[2] = {silence.data(), silence.data()};
        double* const quietOut[2] = {floorL.data(), floorR.data()};
        struck.process(struckIn, struckOut, count);
        quiet.process(quietIn, quietOut, count);
        for (int i = 0; i < count; ++i) {
            response.left.push_back(outL[static_cast<std::size_t>(i)] - floorL[static_cast<std::size_t>(i)]);
            response.right.push_back(outR[static_cast<std::size_t>(i)] - floorR[static_cast<std::size_t>(i)]);
        }
        // The impulse belongs to the first block only; left in the buffers it would strike again
        // every 4096 frames.
        inL[0] = inR[0] = 0.0;
    }
    return response;
}

void writeAtlas(const std::filesystem::path& folder, bool quiet) {
    std::error_code error;
    // This form reports through the error code instead of throwing. What counts is whether the
    // folder is there afterwards, so an existing one is fine.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder))
        throw std::runtime_error(folder.string() + ": cannot create the folder: " + error.message());

    const EngineSettings defaults;
    const float resos[] = {defaults.reso, fullReso};
    const long long frames = defaultTailFrames(atlasRate);
    std::string figures = "room,reso,depth,first_arrival_ms,decay_db_per_s,t60_s,centroid_hz,peak_dbfs\n";
    std::string envelopes = "room,reso,time_s,energy_db\n";
    std::string spectra = "room,reso,band_hz,level_db\n";

    // The 34 steps are 17 rooms times two Reso values, so the number must follow any change to
    // either loop.
    ProgressBar progress(!quiet && ::isatty(STDERR_FILENO) == 1, 34, "atlas");
    int done = 0;
    for (int room = 0; room <= 16; ++room) {
        for (const float reso : resos) {
            throwIfInterrupted();
            const EngineSettings settings{selectForRoom(room), reso, defaults.depth};
            StereoSignal response = impulseResponse(settings, atlasRate, frames, true, true);
            trimQuietEnd(response);
            const std::string key = std::to_string(room) + "," + number(reso, 2);
            char name[64];
            std::snprintf(name, sizeof name, "room-%02d-reso-%.2f.wav", room, static_cast<double>(reso));
            writeWave(folder / name, response);

            // The network's output at frame 0 is still zero: frame 0 is the direct sound alone.
            StereoSignal wet = response;
            wet.left[0] = wet.right[0] = 0.0;
            const ImpulseFigures measured = measureImpulse(wet);
            figures += key + "," + number(defaults.depth, 2) + "," + number(measured.firstArrivalMs, 3) + "," +
                       number(measured.decayDbPerSecond, 2) + "," + number(measured.t60Seconds, 4) + "," +
                       number(measured.centroidHz, 1) + "," + number(measured.peakDbfs, 2) + "\n";
            const std::vector<double> decay = energyDecayCurve(wet);
            // 44100 * 0.005 is 220.5, cut to 220 frames: rows are about 4.99 ms apart, and their
            // times begin as 0.000, 0.005, 0.010.
            const auto step = static_cast<std::size_t>(atlasRate * 0.005);
            for (std::size_t i = 0; i < decay.size() && decay[i] >= -100.0; i += step)
                envelopes += key + "," + number(static_cast<double>(i) / atlasRate, 3) + "," + number(decay[i], 2) + "\n";
            for (const BandLevel& band : thirdOctaveSpectrum(wet))
                spectra += key + "," + number(band.centreHz, 1) + "," + number(band.levelDb, 2) + "\n";
            progress.advanceTo(++done);
        }
    }
    writeText(folder / "figures.csv", figures);
    writeText(folder / "envelopes.csv", envelopes);
    writeText(folder / "spectra.csv", spectra);
}

}  // namespace glimmerfold::render
