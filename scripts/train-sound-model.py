#!/usr/bin/env python3
"""Trains the sound model the sound level of matching uses and writes it as
source/library/SoundModelData.h.

Learns from the drum samples Debian's sonic-pi-samples, lmms-common and exadrums packages ship,
labelled from their file and folder names, and from hits this script synthesises. The Hydrogen
kits are never read here: they are the set the model is measured on (scripts/measure-sound-model.py).

Packages: source scripts/lib.sh && install_packages "${sound_model_packages[@]}"
Usage: scripts/train-sound-model.py [build folder]   (needs the vokra_sound_features target built)
"""
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ["/usr/share/sonic-pi/samples", "/usr/share/lmms/samples", "/usr/share/exadrums"]
OUTPUT = os.path.join(REPO, "source", "library", "SoundModelData.h")

# The values of tags::TagChoice; OTHER stands for anything that is no drum hit, which the
# classifier then calls unsure.
TYPES = {"Snare": 0, "Kick": 1, "Tom": 2, "Clap": 3, "Hat": 4, "Cymbal / Ride": 5, "Perc": 6}
OTHER = -1
CENTRES_PER_TYPE = 5
# Among the sure answers for held-out drum hits; the sounds that are no drum hit shape the model
# (their centres make the answer unsure) but a library of drums is what the level is for.
MAX_WRONG_SHARE = 0.05
FIXTURES_PER_TYPE = 24
FIXTURE_RATE = 44100

# File-name rules, first match wins. Loops are left out: their first second looks like a hit.
RULES = [
    (r"loop|beats/|bassloops/|drum_roll|applause|crowd", None),
    (r"drum_cymbal_(closed|open|pedal)|hihat|hi_hat|/hh", "Hat"),
    (r"cymbal|crash|ride|splash", "Cymbal / Ride"),
    (r"snare|/sn_|snr|rim|sidestick", "Snare"),
    (r"kick|bassdrum|/bd_|drum_bass_", "Kick"),
    (r"tom", "Tom"),
    (r"clap|snap", "Clap"),
    (r"cowbell|triangle|perc_bell|tabla|clav|wood|shaker|elec_(tick|pop|plip|twip|blip)", "Perc"),
    (r"ambi_|bass_|guit_|mehackit_(robot|phone)|misc_|vinyl|zap|nasty_bass|instruments/|"
     r"basses/|stringsnpads/|waveforms/|shapes/|effects/|latin_|metronome|breath|buzz|dong",
     "OTHER"),
]


def label_of(path):
    lowered = path.lower()
    for pattern, label in RULES:
        if re.search(pattern, lowered):
            return label
    return None


# Synthesised hits, so that every type has enough examples with the features a drum engineer
# would expect of it: noise shaped by one-pole filters, sines with falling pitch.
def noise(rng):
    return rng.uniform(-1.0, 1.0)


def write_wav(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(FIXTURE_RATE)
        out.writeframes(b"".join(struct.pack("<h", int(32000 * s / peak)) for s in samples))


class OnePole:
    """A one-pole low-pass; x - low is its high-pass."""

    def __init__(self, cutoff):
        self.a = 1.0 - math.exp(-2 * math.pi * cutoff / FIXTURE_RATE)
        self.y = 0.0

    def low(self, x):
        self.y += self.a * (x - self.y)
        return self.y


def band_noise(rng, n, low_cut, high_cut):
    """White noise between two cut-offs."""
    high_pass, low_pass, out = OnePole(low_cut), OnePole(high_cut), []
    for _ in range(n):
        x = noise(rng)
        out.append(low_pass.low(x - high_pass.low(x)))
    return out


def kick(rng, n):
    start, end, tau = rng.uniform(120, 250), rng.uniform(40, 65), rng.uniform(0.15, 0.45)
    sweep, phase, out = rng.uniform(0.02, 0.08), 0.0, []
    for i in range(n):
        t = i / FIXTURE_RATE
        phase += 2 * math.pi * (end + (start - end) * math.exp(-t / sweep)) / FIXTURE_RATE
        out.append(math.sin(phase) * math.exp(-t / tau))
    return out


def snare(rng, n):
    tone, tau_tone, tau_noise = rng.uniform(160, 260), rng.uniform(0.04, 0.1), rng.uniform(0.08, 0.25)
    mix = rng.uniform(0.5, 0.85)
    rattle = band_noise(rng, n, rng.uniform(800, 1500), rng.uniform(5000, 9000))
    return [(1 - mix) * math.sin(2 * math.pi * tone * i / FIXTURE_RATE) * math.exp(-i / FIXTURE_RATE / tau_tone)
            + mix * 3 * rattle[i] * math.exp(-i / FIXTURE_RATE / tau_noise) for i in range(n)]


def hat(rng, n):
    tau = rng.choice([rng.uniform(0.015, 0.06), rng.uniform(0.2, 0.6)])
    hiss = band_noise(rng, n, rng.uniform(5000, 9000), 16000)
    return [hiss[i] * math.exp(-i / FIXTURE_RATE / tau) for i in range(n)]


def cymbal(rng, n):
    tau = rng.uniform(0.8, 2.0)
    partials = [rng.uniform(3000, 9000) for _ in range(6)]
    hiss = band_noise(rng, n, rng.uniform(3000, 5000), 14000)
    out = []
    for i in range(n):
        t = i / FIXTURE_RATE
        metal = sum(math.sin(2 * math.pi * f * t) for f in partials) / len(partials)
        out.append((0.7 * 3 * hiss[i] + 0.3 * metal) * math.exp(-t / tau))
    return out


def tom(rng, n):
    pitch, tau = rng.uniform(80, 260), rng.uniform(0.2, 0.5)
    phase, out = 0.0, []
    for i in range(n):
        t = i / FIXTURE_RATE
        phase += 2 * math.pi * pitch * (1 + 0.3 * math.exp(-t / 0.03)) / FIXTURE_RATE
        click = 0.3 * noise(rng) * math.exp(-t / 0.005)
        out.append((math.sin(phase) + click) * math.exp(-t / tau))
    return out


def clap(rng, n):
    gap, tau = rng.uniform(0.008, 0.014), rng.uniform(0.08, 0.2)
    body = band_noise(rng, n, rng.uniform(700, 1100), rng.uniform(1800, 3000))
    out = []
    for i in range(n):
        t = i / FIXTURE_RATE
        burst = min(3, int(t / gap))
        envelope = math.exp(-(t - burst * gap) / 0.004) if t < 3 * gap else math.exp(-(t - 3 * gap) / tau)
        out.append(body[i] * envelope)
    return out


def perc(rng, n):
    first = rng.uniform(500, 2000)
    second, tau = first * rng.uniform(1.3, 1.6), rng.uniform(0.03, 0.25)
    return [(math.sin(2 * math.pi * first * i / FIXTURE_RATE)
             + 0.6 * math.sin(2 * math.pi * second * i / FIXTURE_RATE)) * math.exp(-i / FIXTURE_RATE / tau)
            for i in range(n)]


SYNTHS = {"Kick": (kick, 0.8), "Snare": (snare, 0.6), "Hat": (hat, 0.8), "Cymbal / Ride": (cymbal, 3.0),
          "Tom": (tom, 1.0), "Clap": (clap, 0.6), "Perc": (perc, 0.5)}


def write_fixtures(folder):
    rng = random.Random(22)
    for label, (synth, seconds) in SYNTHS.items():
        for k in range(FIXTURES_PER_TYPE):
            name = "%s_%02d.wav" % (label.split()[0].lower(), k)
            write_wav(os.path.join(folder, name), synth(rng, int(seconds * FIXTURE_RATE)))


def read_features(build, folders):
    tool = os.path.join(build, "vokra_sound_features")
    text = subprocess.run([tool] + folders, check=True, capture_output=True, text=True).stdout
    rows = [line.split("\t") for line in text.splitlines()[1:]]
    return [(row[0], [float(v) for v in row[2:]]) for row in rows]


def standardise(rows):
    count = len(rows[0][1])
    mean = [sum(r[1][i] for r in rows) / len(rows) for i in range(count)]
    scale = [max(1e-6, math.sqrt(sum((r[1][i] - mean[i]) ** 2 for r in rows) / len(rows))) for i in range(count)]
    return mean, scale


def distance2(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b))


def kmeans(points, k):
    """Deterministic: starts from the point nearest the mean, then the farthest ones."""
    k = min(k, len(points))
    mean = [sum(p[i] for p in points) / len(points) for i in range(len(points[0]))]
    centres = [min(points, key=lambda p: distance2(p, mean))]
    while len(centres) < k:
        centres.append(max(points, key=lambda p: min(distance2(p, c) for c in centres)))
    for _ in range(30):
        groups = [[] for _ in centres]
        for p in points:
            groups[min(range(len(centres)), key=lambda j: distance2(p, centres[j]))].append(p)
        centres = [[sum(p[i] for p in g) / len(g) for i in range(len(p))] if g else c
                   for g, c, p in zip(groups, centres, [points[0]] * len(centres))]
    return centres


def train(samples):
    centres = []
    for label in sorted(set(l for l, _ in samples), key=str):
        points = [p for l, p in samples if l == label]
        centres += [(label, c) for c in kmeans(points, CENTRES_PER_TYPE)]
    return centres


def classify(centres, point):
    """As SoundClassifier.cpp does: the nearest type, and how much nearer it is than the next."""
    nearest = {}
    for label, centre in centres:
        d = distance2(point, centre)
        nearest[label] = min(nearest.get(label, float("inf")), d)
    order = sorted(nearest, key=nearest.get)
    first, second = math.sqrt(nearest[order[0]]), math.sqrt(nearest[order[1]])
    return order[0], 1.0 - first / second if second > 0 else 0.0, first


FOLDS = 5


def held_out(samples):
    """Each hit classified by a model trained without its fifth of the hits."""
    results = []
    for fold in range(FOLDS):
        model = train([s for i, s in enumerate(samples) if i % FOLDS != fold])
        results += [(label,) + classify(model, point)
                    for i, (label, point) in enumerate(samples) if i % FOLDS == fold]
    return results


def choose_threshold(results):
    """The lowest confidence that keeps wrong answers rare among the sure ones."""
    for threshold in [x / 100 for x in range(5, 100)]:
        sure = [r for r in results if r[2] >= threshold and r[1] != OTHER and r[0] != OTHER]
        wrong = [r for r in sure if r[0] != r[1]]
        if sure and len(wrong) / len(sure) <= MAX_WRONG_SHARE:
            return threshold, len(sure), len(wrong)
    return 0.99, 0, 0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build")
    with tempfile.TemporaryDirectory() as fixtures:
        write_fixtures(fixtures)
        rows = read_features(build, [f for f in SOURCES if os.path.isdir(f)] + [fixtures])
    labelled = []
    for path, features in rows:
        label = label_of(path) if not path.startswith(tempfile.gettempdir()) else \
            next(l for l in SYNTHS if os.path.basename(path).startswith(l.split()[0].lower()))
        if label is not None:
            labelled.append((OTHER if label == "OTHER" else label, features))
    mean, scale = standardise(labelled)
    samples = [(l, [(v - m) / s for v, m, s in zip(f, mean, scale)]) for l, f in labelled]

    results = held_out(samples)
    threshold, sure, wrong = choose_threshold(results)
    # A hit farther from every centre than nearly all training hits is like none of them.
    distances = sorted(r[3] for r in results if r[1] != OTHER)
    max_distance = distances[int(0.98 * (len(distances) - 1))]
    centres = train(samples)

    counts = {}
    for label, _ in samples:
        counts[label] = counts.get(label, 0) + 1
    print("training hits:", ", ".join("%s %d" % (k, v) for k, v in sorted(counts.items(), key=str)))
    print("held out: %d of %d sure at confidence %.2f, %d of them wrong" % (sure, len(results), threshold, wrong))
    for label in sorted(set(r[0] for r in results), key=str):
        mine = [r for r in results if r[0] == label]
        right = [r for r in mine if r[1] == label and r[2] >= threshold]
        print("  %-14s %3d hits, %3d found sure" % (label, len(mine), len(right)))

    def array(values):
        return "{ " + ", ".join("%.6ff" % v for v in values) + " }"

    body = "".join("    { %d, %s },\n" % (TYPES.get(label, OTHER), array(c)) for label, c in centres)
    version = zlib.crc32((array(mean) + array(scale) + body).encode()) % (2 ** 31)
    header = f"""// Generated by scripts/train-sound-model.py from the drum samples of Debian's sonic-pi-samples,
// lmms-common and exadrums packages and synthesised hits; do not edit.
#pragma once

#include "library/SoundFeatures.h"

namespace cv::vokra::sound::model
{{
struct Centre
{{
    int type; // a tags::TagChoice, or kOther for sounds that are no drum hit
    Features at;
}};

// clang-format off
inline constexpr int kOther = {OTHER};
inline constexpr juce::uint32 kVersion = {version}u;
inline constexpr Features kMean {array(mean)};
inline constexpr Features kScale {array(scale)};
inline constexpr Features kWeights {array([1.0] * len(mean))};
inline constexpr float kMinConfidence = {threshold:.2f}f;
inline constexpr float kMaxDistance = {max_distance:.3f}f;
inline constexpr Centre kCentres[] = {{
{body}}};
// clang-format on
}} // namespace cv::vokra::sound::model
"""
    with open(OUTPUT, "w") as out:
        out.write(header)
    print("wrote", OUTPUT)


if __name__ == "__main__":
    main()
