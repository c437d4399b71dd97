// The battery's hashes: the x86-64 configuration writes them, every other configuration
// renders the battery itself and must find the same bits.

#include "battery.h"
#include "reference_files.h"

#include "engine/vector_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace glimmerfold::testing {
namespace {

const char* const hashFileName = "battery-hashes.txt";

// One line of the file: 16 hex digits, a space, then the text from describe, which has spaces of
// its own.
struct ReferenceLine {
    std::uint64_t hash;
    std::string description;
};

// Pads with zeros to a fixed width: 255 becomes 00000000000000ff.
std::string hex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex << std::setw(16) << std::setfill('0') << value;
    return text.str();
}

// The hashes of every case, rendered on one of the engine's instruction-set paths.
std::vector<std::uint64_t> hashesOnPath(const std::vector<BatteryCase>& cases, VectorPath path) {
    // renderHash takes no path, so the choice has to be made before the first case and holds for
    // all of them.
    chooseVectorPath(path);
    std::vector<std::uint64_t> hashes;
    for (const BatteryCase& c : cases) hashes.push_back(renderHash(c));
    chooseVectorPath(VectorPath::avx2);  // back to the fastest the processor has
    return hashes;
}

TEST(CrossConfiguration, BatteryRendersTheBitsOfTheX86_64Configuration) {
    const std::vector<BatteryCase> cases = batteryCases();
    const std::string path = referenceFile(hashFileName);
    // The reference comes from the baseline path; every other path must render the same bits.
    const std::vector<std::uint64_t> baseline = hashesOnPath(cases, VectorPath::baseline);
    if (vectorPathAvailable(VectorPath::avx2)) {
        const std::vector<std::uint64_t> avx2 = hashesOnPath(cases, VectorPath::avx2);
        // Stops at the first differing case. As this comes before the writing below, no reference
        // is written when the two paths disagree.
        for (std::size_t i = 0; i < cases.size(); ++i)
            ASSERT_EQ(avx2[i], baseline[i]) << "case " << i << " (" << describe(cases[i]) << "): the AVX2 path differs";
    } else {
        std::printf("the AVX2 path is not in this build or not on this processor: the baseline path alone\n");
    }
    if (writesReference) {
        // Written under another name and renamed once complete, so a reader does not find half a
        // file under the final name.
        std::ofstream file(path + ".partial");
        for (std::size_t i = 0; i < cases.size(); ++i) file << hex(baseline[i]) << ' ' << describe(cases[i]) << '\n';
        // Closing flushes what is still buffered, so the check that follows also catches a write
        // that fails only then.
        file.close();
        ASSERT_TRUE(file) << "cannot write " << path;
        ASSERT_EQ(std::rename((path + ".partial").c_str(), path.c_str()), 0) << "cannot write " << path;
        std::printf("wrote the hashes of %zu cases to %s\n", cases.size(), path.c_str());
        return;
    }
    std::ifstream file(path);
    if (!file)
        GTEST_SKIP() << "no reference hashes at " << path
                     << ": they come from the default configuration, run first in the same run (scripts/test)";
    std::vector<ReferenceLine> reference;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        // Starts from hash 0 and an empty description. A line that does not parse keeps the empty
        // text and fails the description check below.
        ReferenceLine entry{};
        fields >> std::hex >> entry.hash;
        // Skips the space after the hash, then takes the rest of the line, spaces included.
        std::getline(fields >> std::ws, entry.description);
        reference.push_back(entry);
    }
    // Has to come before the loop, which indexes reference by the positions of cases.
    ASSERT_EQ(reference.size(), cases.size()) << path << " holds another battery: rebuild the default configuration";
    int differing = 0;
    std::string first;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Compared before the hash, so that a changed case list is reported as such and not as a
        // rendering difference.
        ASSERT_EQ(reference[i].description, describe(cases[i]))
            << path << " holds another battery: rebuild the default configuration";
        // The baseline hashes are enough here: where the AVX2 path ran, it has already matched
        // them.
        const std::uint64_t hash = baseline[i];
        if (hash == reference[i].hash) continue;
        // The count goes up for each difference, but only the first is described, so a wide
        // mismatch ends in one short failure message.
        if (differing++ == 0)
            first = "case " + std::to_string(i) + " (" + describe(cases[i]) + "): hash " + hex(hash) + " here, " +
                    hex(reference[i].hash) + " on x86-64";
    }
    EXPECT_EQ(differing, 0) << differing << " of " << cases.size() << " cases differ from x86-64; the first is " << first;
}

}  // namespace
}  // namespace glimmerfold::testing
