#!/usr/bin/python3
"""Draws the room atlas that `glimmerfold-render --atlas DIR` measured: for each of the 17
rooms its energy decay curve and third-octave spectrum, at the default Reso and at Reso 1,
side by side in one PNG. Optionally writes the figures as a Markdown page around the picture.

Usage: plot_atlas.py DIR OUT.png [--markdown OUT.md]
Needs Debian's python3-matplotlib (run with /usr/bin/python3)."""

import argparse
import csv
import os
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOMS = 17
# Four rooms a row, so that at the width of a README (about 900 pixels) the labels stay legible.
COLUMNS = 4
RESO_STYLE = {"0.50": ("tab:blue", "Reso 0.5"), "1.00": ("tab:red", "Reso 1")}


def read_rows(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


def curves(rows, x_name, y_name):
    """{(room, reso): ([x...], [y...])} from a long-format CSV."""
    grouped = defaultdict(lambda: ([], []))
    for row in rows:
        xs, ys = grouped[(int(row["room"]), row["reso"])]
        xs.append(float(row[x_name]))
        ys.append(float(row[y_name]))
    return grouped


def plot(atlas, picture):
    envelopes = curves(read_rows(os.path.join(atlas, "envelopes.csv")), "time_s", "energy_db")
    spectra = curves(read_rows(os.path.join(atlas, "spectra.csv")), "band_hz", "level_db")
    figures = {(int(r["room"]), r["reso"]): r for r in read_rows(os.path.join(atlas, "figures.csv"))}

    grid_rows = (ROOMS + COLUMNS - 1) // COLUMNS
    figure, axes = plt.subplots(2 * grid_rows, COLUMNS, figsize=(3.0 * COLUMNS, 4.4 * grid_rows), squeeze=False)
    longest = max(max(xs) for xs, _ in envelopes.values())
    for cell in range(grid_rows * COLUMNS):
        envelope_axes = axes[2 * (cell // COLUMNS)][cell % COLUMNS]
        spectrum_axes = axes[2 * (cell // COLUMNS) + 1][cell % COLUMNS]
        if cell >= ROOMS:
            envelope_axes.axis("off")
            spectrum_axes.axis("off")
            continue
        for reso, (colour, label) in RESO_STYLE.items():
            if (cell, reso) not in envelopes:
                continue
            envelope_axes.plot(*envelopes[(cell, reso)], color=colour, linewidth=1.2, label=label)
            spectrum_axes.semilogx(*spectra[(cell, reso)], color=colour, linewidth=1.2)
        t60 = figures[(cell, "0.50")]["t60_s"]
        envelope_axes.set_title(f"Room {cell}  (T60 {float(t60):.2f} s)", fontsize=12, fontweight="bold")
        envelope_axes.set_xlim(0.0, longest)
        envelope_axes.set_ylim(-100.0, 3.0)
        envelope_axes.grid(alpha=0.3)
        envelope_axes.tick_params(labelsize=9)
        spectrum_axes.set_xlim(25.0, 20000.0)
        spectrum_axes.set_ylim(-50.0, 3.0)
        spectrum_axes.grid(alpha=0.3, which="both")
        spectrum_axes.tick_params(labelsize=9)
        if cell % COLUMNS == 0:
            envelope_axes.set_ylabel("energy decay (dB)", fontsize=10)
            spectrum_axes.set_ylabel("third-octave level (dB)", fontsize=10)
        if cell == 0:
            envelope_axes.legend(fontsize=9, loc="upper right")
        envelope_axes.set_xlabel("time (s)", fontsize=9)
        spectrum_axes.set_xlabel("frequency (Hz)", fontsize=9)
    figure.suptitle("Glimmerfold rooms: energy decay and spectrum, Depth 0.5, 44.1 kHz\n"
                    "(lower sample rates ring longer, higher ones shorter)", fontsize=14)
    figure.tight_layout(rect=(0, 0, 1, 0.975))
    figure.savefig(picture, dpi=80)
    return figures


def write_markdown(figures, picture, page):
    link = os.path.relpath(picture, os.path.dirname(os.path.abspath(page)))
    lines = [
        "# The room atlas",
        "",
        "Each of the 17 rooms, as its impulse response shows it at Depth 0.5 and 44.1 kHz:",
        "the energy decay curve (backward-integrated energy, dB below the total) and the",
        "third-octave spectrum, at the default Reso 0.5 (blue) and at Reso 1 (red).",
        "Made by `scripts/demo`; the impulse responses are WAV files in `build/default/atlas/`.",
        "",
        "**44.1 kHz only.** The network's tick follows the sample rate, so a room rings longer at",
        "lower rates and shorter at higher ones: room 11 at Reso 1 has a T60 of 3.02 s at 8 kHz,",
        "0.55 s at 44.1 kHz and 0.32 s at 192 kHz (docs/render.md has more rates).",
        "",
        f"![The 17 rooms side by side]({link})",
        "",
        "| Room | Reso | First arrival (ms) | Decay (dB/s) | T60 (s) | Spectral centroid (Hz) | Peak (dBFS) |",
        "|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for (room, reso), row in sorted(figures.items()):
        lines.append(
            f"| {room} | {reso} | {float(row['first_arrival_ms']):.2f} | {float(row['decay_db_per_s']):.0f} | "
            f"{float(row['t60_s']):.3f} | {float(row['centroid_hz']):.0f} | {float(row['peak_dbfs']):.1f} |"
        )
    lines += [
        "",
        "First arrival: the first sample of the wet response at or above -100 dBFS. Decay: the slope of",
        "the energy decay curve fitted between -5 and -35 dB. T60: where that curve reaches -60 dB.",
        "Spectral centroid: the power-weighted mean frequency. The wet response leaves the direct sound out.",
        "",
    ]
    with open(page, "w") as file:
        file.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("atlas", help="the folder that glimmerfold-render --atlas wrote")
    parser.add_argument("picture", help="the PNG to write")
    parser.add_argument("--markdown", help="also write the figures as a Markdown page showing the picture")
    arguments = parser.parse_args()
    figures = plot(arguments.atlas, arguments.picture)
    if arguments.markdown:
        write_markdown(figures, arguments.picture, arguments.markdown)


if __name__ == "__main__":
    main()
