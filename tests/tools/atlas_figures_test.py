#!/usr/bin/python3
"""The room atlas checked from outside: runs glimmerfold-render --atlas, reads one room's
impulse response back from its WAV file with a reader of its own, measures the figures again
with numpy, and checks every room's first arrival against the shortest path through its
delay lengths; then draws the atlas with the plot script.
Usage: atlas_figures_test.py PROGRAM PLOT_SCRIPT"""

import csv
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy

PROGRAM, PLOT_SCRIPT = (sys.argv.pop(1), sys.argv.pop(1)) if __name__ == "__main__" else (None, None)
RATE = 44100

# The delay lengths of the 17 rooms, in network ticks (column k is buffer k = 4 * row + column).
ROOMS = [
    [350, 10, 21, 76, 80, 72, 40, 108, 83, 7, 47, 33, 38, 65, 29, 5],
    [4, 134, 90, 29, 70, 71, 23, 22, 96, 135, 115, 23, 390, 59, 9, 26],
    [51, 131, 80, 6, 95, 414, 88, 40, 113, 19, 65, 47, 15, 131, 33, 7],
    [75, 44, 164, 95, 26, 123, 115, 69, 386, 57, 8, 90, 28, 32, 4, 37],
    [17, 269, 291, 29, 31, 37, 41, 47, 19, 28, 12, 5, 16, 33, 5, 244],
    [17, 19, 16, 29, 31, 37, 281, 3, 24, 53, 300, 5, 67, 49, 3, 265],
    [17, 19, 285, 16, 30, 37, 41, 5, 3, 53, 59, 11, 281, 9, 5, 254],
    [39, 30, 41, 256, 50, 15, 3, 19, 41, 64, 272, 300, 252, 27, 68, 297],
    [255, 235, 271, 94, 58, 21, 18, 36, 29, 251, 25, 32, 273, 19, 62, 47],
    [320, 39, 342, 29, 292, 306, 53, 13, 349, 354, 46, 8, 72, 78, 52, 41],
    [48, 323, 49, 358, 93, 39, 15, 7, 19, 341, 23, 59, 357, 353, 12, 345],
    [350, 343, 22, 384, 29, 42, 5, 44, 394, 400, 4, 380, 115, 30, 11, 172],
    [380, 15, 370, 349, 363, 61, 343, 26, 24, 35, 47, 38, 99, 101, 382, 19],
    [27, 339, 17, 44, 27, 332, 32, 29, 379, 356, 342, 63, 29, 111, 62, 28],
    [35, 34, 287, 65, 141, 368, 366, 318, 69, 356, 360, 48, 80, 64, 18, 13],
    [44, 41, 35, 52, 352, 53, 328, 378, 88, 15, 71, 384, 380, 27, 376, 87],
    [81, 34, 38, 69, 10, 35, 19, 22, 401, 372, 153, 382, 391, 352, 26, 55],
]


def read_float_wav(path):
    """Stereo 32-bit float WAV, by its RIFF chunks."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[0:4] == b"RIFF" and data[8:12] == b"WAVE", path
    position, channels, samples = 12, None, None
    while position + 8 <= len(data):
        name, size = data[position : position + 4], struct.unpack("<I", data[position + 4 : position + 8])[0]
        body = data[position + 8 : position + 8 + size]
        if name == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            assert tag in (3, 0xFFFE) and bits == 32 and rate == RATE, (tag, bits, rate)
        elif name == b"data":
            samples = numpy.frombuffer(body, dtype="<f4").astype(numpy.float64)
        position += 8 + size + (size & 1)
    return samples.reshape(-1, channels)


def shortest_arrival_ticks(lengths):
    """An impulse on both inputs first reaches a network output after the shortest lane of
    each of the four stages: the left bank walks the grid by rows, the right by columns
    from the last."""
    left = sum(min(lengths[4 * row + lane] for lane in range(4)) for row in range(4))
    right = sum(min(lengths[4 * lane + column] for lane in range(4)) for column in range(4))
    return min(left, right)


class AtlasTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        run = subprocess.run([PROGRAM, "--atlas", cls.folder.name], capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        with open(os.path.join(cls.folder.name, "figures.csv"), newline="") as file:
            cls.figures = {(int(r["room"]), r["reso"]): r for r in csv.DictReader(file)}

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_room_at_both_resos(self):
        names = set(os.listdir(self.folder.name))
        for room in range(17):
            for reso in ("0.50", "1.00"):
                self.assertIn(f"room-{room:02d}-reso-{reso}.wav", names)
                self.assertIn((room, reso), self.figures)
        self.assertTrue({"figures.csv", "envelopes.csv", "spectra.csv"} <= names)

    def test_first_arrival_follows_the_shortest_path(self):
        for room, lengths in enumerate(ROOMS):
            # A tick's output enters the interpolation on the sample after the tick; a tick is two samples.
            sample = 2 * shortest_arrival_ticks(lengths) + 1
            for reso in ("0.50", "1.00"):
                self.assertAlmostEqual(float(self.figures[(room, reso)]["first_arrival_ms"]), 1000 * sample / RATE,
                                       places=3, msg=f"room {room} at Reso {reso}")

    def test_figures_of_the_longest_room_measured_again(self):
        room, reso = 11, "1.00"
        response = read_float_wav(os.path.join(self.folder.name, f"room-{room:02d}-reso-{reso}.wav"))
        wet = response.copy()
        wet[0, :] = 0.0  # the direct sound
        figures = self.figures[(room, reso)]

        loud = numpy.nonzero(numpy.abs(wet).max(axis=1) >= 1e-5)[0]
        self.assertAlmostEqual(float(figures["first_arrival_ms"]), 1000 * loud[0] / RATE, places=3)

        energy = (wet ** 2).sum(axis=1)
        remaining = numpy.cumsum(energy[::-1])[::-1]
        decay = 10 * numpy.log10(remaining / remaining[0])
        t60 = numpy.nonzero(decay <= -60)[0][0] / RATE
        self.assertAlmostEqual(float(figures["t60_s"]), t60, delta=2 / RATE)

        fitted = (decay <= -5) & (decay >= -35)
        slope = numpy.polyfit(numpy.nonzero(fitted)[0] / RATE, decay[fitted], 1)[0]
        self.assertAlmostEqual(float(figures["decay_db_per_s"]), -slope, delta=abs(slope) * 2e-3)

        power = (numpy.abs(numpy.fft.rfft(wet, axis=0)) ** 2).sum(axis=1)
        frequencies = numpy.fft.rfftfreq(len(wet), 1 / RATE)
        centroid = (frequencies * power).sum() / power.sum()
        self.assertAlmostEqual(float(figures["centroid_hz"]), centroid, delta=centroid * 2e-3)

        peak = 20 * math.log10(numpy.abs(wet).max())
        self.assertAlmostEqual(float(figures["peak_dbfs"]), peak, delta=0.01)

    def test_figures_as_computed_with_a_double_precision_fft(self):
        """atlas_reference/ holds the tables as computed when the spectra came from a
        double-precision FFT (FFTW); the float FFT used now must give every figure as printed
        and every band level within 0.02 dB (a last printed digit, where rounding flips)."""
        reference = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atlas_reference")
        # The band levels are kept under a name of their own; the atlas writes them as spectra.csv.
        for kept, name, tolerance in (("figures.csv", "figures.csv", 0.0), ("band_levels.csv", "spectra.csv", 0.02)):
            with open(os.path.join(reference, kept), newline="") as file:
                expected = list(csv.DictReader(file))
            with open(os.path.join(self.folder.name, name), newline="") as file:
                measured = list(csv.DictReader(file))
            self.assertEqual(len(measured), len(expected), name)
            for want, got in zip(expected, measured):
                for column, value in want.items():
                    self.assertAlmostEqual(float(got[column]), float(value), delta=tolerance + 1e-9,
                                           msg=f"{name} {column} of {dict(want)}")

    def test_plot_script_draws_the_picture_and_the_table(self):
        picture = os.path.join(self.folder.name, "atlas.png")
        page = os.path.join(self.folder.name, "atlas.md")
        run = subprocess.run([sys.executable, PLOT_SCRIPT, self.folder.name, picture, "--markdown", page],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(picture, "rb") as file:
            self.assertEqual(file.read(8), b"\x89PNG\r\n\x1a\n")
        with open(page) as file:
            text = file.read()
        self.assertIn("](atlas.png)", text)
        rows = [line for line in text.splitlines() if line.startswith("| ") and line[2].isdigit()]
        self.assertEqual(len(rows), 34)
        self.assertTrue(rows[-1].startswith(f"| 16 | 1.00 | {float(self.figures[(16, '1.00')]['first_arrival_ms']):.2f} |"))


if __name__ == "__main__":
    unittest.main()
