#include "editor/room_picture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace glimmerfold::editor {
namespace {

// T60 of every room at 44.1 kHz, Reso 0.5 and Reso 1, as the room atlas (docs/atlas.md) gives it.
constexpr double atlasT60[17][2] = {
    {0.144, 0.224}, {0.181, 0.280}, {0.185, 0.288}, {0.184, 0.289}, {0.162, 0.250}, {0.172, 0.266},
    {0.166, 0.257}, {0.226, 0.356}, {0.223, 0.350}, {0.305, 0.482}, {0.309, 0.486}, {0.343, 0.541},
    {0.339, 0.532}, {0.289, 0.452}, {0.324, 0.515}, {0.341, 0.537}, {0.315, 0.498},
};

TEST(RoomPicture, DecayTimesAreTheAtlasOnes) {
    for (int room = 0; room < 17; ++room)
        for (int r = 0; r < 2; ++r) {
            const float reso = r == 0 ? 0.5f : 1.0f;
            const RoomPicture picture = measureRoom(room, reso, 44100);
            // The atlas rounds to a tenth of a millisecond, then to the millisecond.
            EXPECT_NEAR(picture.t60Seconds, atlasT60[room][r], 0.00055 + 1 / 44100.0)
                << "room " << room << " Reso " << reso;
        }
}

TEST(RoomPicture, RingsLongerAtLowerRates) {
    // Below 88.2 kHz the network ticks once a sample at every rate: the same response in
    // samples, so the decay time in seconds goes with the inverse of the rate. Above, the
    // network ticks once every few samples and the room shortens (docs/atlas.md).
    const double at44 = measureRoom(11, 1.0f, 44100).t60Seconds;
    for (const double rate : {8000.0, 22050.0, 48000.0, 88199.0})
        EXPECT_NEAR(measureRoom(11, 1.0f, rate).t60Seconds, at44 * 44100 / rate, 0.5 / rate) << rate;
    EXPECT_LT(measureRoom(11, 1.0f, 192000).t60Seconds, at44);
    EXPECT_GT(measureRoom(11, 1.0f, 192000).t60Seconds, 0.5 * at44);
}

TEST(RoomPicture, TheCurveFallsFromNothingLostToTheFloor) {
    const RoomPicture picture = measureRoom(4, 0.5f, 44100);
    ASSERT_GT(picture.levelsDb.size(), 10u);
    EXPECT_NEAR(picture.levelsDb.front(), 0.0f, 1e-6f);
    for (std::size_t i = 1; i < picture.levelsDb.size(); ++i) EXPECT_LE(picture.levelsDb[i], picture.levelsDb[i - 1]);
    EXPECT_GE(picture.levelsDb.back(), RoomPicture::floorDb);
    // The level one step before the decay time is still above -60 dB, and the curve goes past it.
    const auto crossing = static_cast<std::size_t>(picture.t60Seconds / picture.stepSeconds);
    ASSERT_LT(crossing + 1, picture.levelsDb.size());
    EXPECT_GT(picture.levelsDb[crossing > 0 ? crossing - 1 : 0], -60.0f);
    EXPECT_LE(picture.levelsDb[crossing + 1], -60.0f);
}

TEST(RoomPicture, TheSpectrumSpansThirdOctavesUpToTheBandBelowHalfTheRate) {
    // Bands centred on 25 Hz x 2^(b/3), as long as the band's upper edge (a sixth of an octave
    // above) stays within half the rate: 29 at 44.1 kHz (25 Hz .. 16 kHz).
    const struct {
        double rate;
        std::size_t bands;
    } cases[] = {{44100, 29}, {192000, 36}, {8000, 22}};
    for (const auto& c : cases) {
        const RoomPicture picture = measureRoom(2, 0.5f, c.rate);
        ASSERT_EQ(picture.bands.size(), c.bands) << c.rate;
        EXPECT_DOUBLE_EQ(picture.bands.front().centreHz, 25.0);
        double loudest = -1000;
        for (const plugin::BandLevel& band : picture.bands) loudest = std::max(loudest, band.levelDb);
        EXPECT_EQ(loudest, 0.0) << c.rate;
    }
}

TEST(RoomPictures, MeasuresTheSelectedRoomFirstThenTheRestOnce) {
    RoomPictures pictures;
    EXPECT_EQ(pictures.find(5, 0.5f, 48000), nullptr);
    ASSERT_TRUE(pictures.measureNext(5, 0.5f, 48000));
    ASSERT_NE(pictures.find(5, 0.5f, 48000), nullptr);
    EXPECT_EQ(pictures.find(5, 0.5f, 44100), nullptr);  // another rate is another picture
    EXPECT_EQ(pictures.find(5, 0.6f, 48000), nullptr);  // and so is another Reso
    for (int i = 1; i < 17; ++i) EXPECT_TRUE(pictures.measureNext(5, 0.5f, 48000)) << i;
    EXPECT_FALSE(pictures.measureNext(5, 0.5f, 48000));
    EXPECT_FALSE(pictures.measureNext(0, 0.5f, 48000));
    for (int room = 0; room < 17; ++room) EXPECT_NE(pictures.find(room, 0.5f, 48000), nullptr) << room;
}

TEST(RoomPictures, WhileAPictureIsMissingTheNearestResoStandsIn) {
    RoomPictures pictures;
    EXPECT_EQ(pictures.nearest(3, 0.5f, 44100), nullptr);
    ASSERT_TRUE(pictures.measureNext(3, 0.2f, 44100));
    ASSERT_TRUE(pictures.measureNext(3, 0.9f, 44100));
    ASSERT_TRUE(pictures.measureNext(3, 0.6f, 48000));  // another rate never stands in
    ASSERT_TRUE(pictures.measureNext(4, 0.5f, 44100));  // nor another room
    EXPECT_EQ(pictures.nearest(3, 0.5f, 44100), pictures.find(3, 0.2f, 44100));
    EXPECT_EQ(pictures.nearest(3, 0.6f, 44100), pictures.find(3, 0.9f, 44100));
    EXPECT_EQ(pictures.nearest(3, 0.9f, 44100), pictures.find(3, 0.9f, 44100));
    EXPECT_EQ(pictures.nearest(3, 0.0f, 44100), pictures.find(3, 0.2f, 44100));
    EXPECT_EQ(pictures.nearest(2, 0.5f, 44100), nullptr);
}

}  // namespace
}  // namespace glimmerfold::editor
