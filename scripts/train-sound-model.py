#!/usr/bin/env python3
"""Trains the sound model the sound level of matching uses and writes it as
source/library/SoundModelData.h.

Learns from the drum samples Debian's sonic-pi-samples, lmms-common and exadrums packages ship,
labelled from their file and folder names, from the two acoustic kits of avldrums.lv2-soundfont,
labelled from their sample names, and from hits this script synthesises. The model is the training
hits themselves: a sound takes the type most of its nearest hits have. Each type's confidence
threshold is chosen on held-out sources (every source in turn left out of training). The Hydrogen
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
# Two acoustic kits recorded hit by hit at several strengths (avldrums.lv2-soundfont): the other
# sources are mostly electronic, and a library of real kits is what users bring most.
SOUNDFONTS = ["/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2", "/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2"]
OUTPUT = os.path.join(REPO, "source", "library", "SoundModelData.h")

# The values of tags::TagChoice; OTHER stands for anything that is no drum hit, which the
# classifier then calls unsure.
TYPES = {"Snare": 0, "Kick": 1, "Tom": 2, "Clap": 3, "Hat": 4, "Cymbal / Ride": 5, "Perc": 6}
OTHER = -1
NEIGHBOURS = 7
# A slot that takes a wrong file costs the user more than one that misses a file: a type's
# confidence threshold is where held-out misses plus this many times the wrong picks are fewest.
# A sound that is no drum hit taken as one is as wrong as a snare taken as a tom: libraries hold
# basses, effects and instruments without a word for them in their names.
WRONG_PICK_COST = 3
THRESHOLDS = [x / 100 for x in range(40, 100, 5)]
# A hit farther from every training hit than nearly all held-out hits are is like none of them.
NEAREST_QUANTILE = 0.98
FIXTURES_PER_TYPE = 48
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


def synth_label(path):
    return next(l for l in SYNTHS if os.path.basename(path).startswith(l.split()[0].lower()))


# The kits' samples are named by instrument ("38-PearlSnare-2", "51-SabianAAX20Ride-1"); a name
# that says no drum type is left out.
SOUNDFONT_RULES = [
    (r"kick", "Kick"),
    (r"snare|stick", "Snare"),
    (r"tom|floor", "Tom"),
    (r"hat", "Hat"),
    (r"crash|ride|splash|china", "Cymbal / Ride"),
    (r"clap", "Clap"),
    (r"tambourine|cowbell|maraca", "Perc"),
]


def soundfont_label(path):
    lowered = os.path.basename(path).lower()
    return next((label for pattern, label in SOUNDFONT_RULES if re.search(pattern, lowered)), None)


def riff_chunks(data, start, end):
    while start + 8 <= end:
        size = struct.unpack_from("<I", data, start + 4)[0]
        yield data[start:start + 4], start + 8, size
        start += 8 + size + (size & 1)


def write_soundfont_hits(path, folder):
    """Each mono sample of a SoundFont 2 bank as a WAV file named after it."""
    with open(path, "rb") as bank:
        data = bank.read()
    lists = {data[at:at + 4]: (at + 4, at + size) for kind, at, size in riff_chunks(data, 12, len(data))
             if kind == b"LIST"}
    samples = next(at for kind, at, _ in riff_chunks(data, *lists[b"sdta"]) if kind == b"smpl")
    headers = next((at, size) for kind, at, size in riff_chunks(data, *lists[b"pdta"]) if kind == b"shdr")
    for record in range(headers[1] // 46 - 1):  # the last record only ends the list
        at = headers[0] + 46 * record
        name = data[at:at + 20].split(b"\0")[0].decode("latin-1")
        start, end, _, _, rate, _, _, _, kind = struct.unpack_from("<IIIIIBbHH", data, at + 20)
        if kind != 1 or end <= start:  # stereo halves and ROM samples are not single hits
            continue
        with wave.open(os.path.join(folder, re.sub(r"[^\w-]", "_", name) + ".wav"), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(rate)
            out.writeframes(data[samples + 2 * start:samples + 2 * end])


def collect(build):
    """(source, label, features) of every labelled hit; the source is the package or kit it comes
    from, so that a model can be judged on sources it has not learnt from."""
    with tempfile.TemporaryDirectory() as scratch:
        synth_folder = os.path.join(scratch, "synthesised")
        os.mkdir(synth_folder)
        write_fixtures(synth_folder)
        kit_folders = {}
        for bank in SOUNDFONTS:
            kit_folders[bank] = os.path.join(scratch, os.path.splitext(os.path.basename(bank))[0])
            os.mkdir(kit_folders[bank])
            write_soundfont_hits(bank, kit_folders[bank])
        sources = SOURCES
        rows = read_features(build, sources + [synth_folder] + list(kit_folders.values()))
        labelled = []
        for path, features in rows:
            if path.startswith(synth_folder):
                source, label = "synthesised", synth_label(path)
            elif path.startswith(scratch):
                source = os.path.basename(os.path.dirname(path))
                label = soundfont_label(path)
            else:
                source = next(f for f in sources if path.startswith(f))
                label = label_of(path)
            if label is not None:
                labelled.append((source, OTHER if label == "OTHER" else label, features))
    return labelled


def read_features(build, folders):
    tool = os.path.join(build, "vokra_sound_features")
    text = subprocess.run([tool] + folders, check=True, capture_output=True, text=True).stdout
    rows = [line.split("\t") for line in text.splitlines()[1:]]
    return [(row[0], [float(v) for v in row[2:]]) for row in rows]


def standardise(rows):
    count = len(rows[0][2])
    mean = [sum(r[2][i] for r in rows) / len(rows) for i in range(count)]
    scale = [max(1e-6, math.sqrt(sum((r[2][i] - mean[i]) ** 2 for r in rows) / len(rows))) for i in range(count)]
    return mean, scale


def distance2(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b))


class Model:
    """The training hits in features scaled to their spread; each type's votes weigh by how rare
    the type is among them, so that a type with many examples does not win by number alone."""

    def __init__(self, rows):
        self.mean, self.scale = standardise(rows)
        self.points = [(label, self.scaled(features)) for _, label, features in rows]
        counts = {}
        for label, _ in self.points:
            counts[label] = counts.get(label, 0) + 1
        self.weights = {label: len(self.points) / (len(counts) * n) for label, n in counts.items()}

    def scaled(self, features):
        return [(v - m) / s for v, m, s in zip(features, self.mean, self.scale)]

    def classify(self, features):
        """As SoundClassifier.cpp does: the type with the most votes among the nearest hits, each
        vote weighed by the inverse of its distance, the winner's share of the votes, and the
        distance to the nearest hit."""
        x = self.scaled(features)
        nearest = sorted((distance2(x, p), i) for i, (_, p) in enumerate(self.points))[:NEIGHBOURS]
        votes = {}
        for squared, i in nearest:
            label = self.points[i][0]
            votes[label] = votes.get(label, 0.0) + self.weights[label] / (VOTE_DISTANCE_FLOOR + math.sqrt(squared))
        # The first of equal votes wins, in the order of the types, no drum hit last.
        winner = max(sorted(votes, key=lambda label: TYPES.get(label, len(TYPES))), key=lambda label: votes[label])
        return winner, votes[winner] / sum(votes.values()), math.sqrt(nearest[0][0])


# Keeps a vote finite when a hit sits on a training hit.
VOTE_DISTANCE_FLOOR = 0.001


def held_out(rows):
    """Each hit of a real source classified by a model trained on every other source: how the
    model does on a kit it has never heard. The synthesised hits always stay in training."""
    results = []
    for source in sorted(set(r[0] for r in rows) - {"synthesised"}):
        model = Model([r for r in rows if r[0] != source])
        results += [(label,) + model.classify(features) for s, label, features in rows if s == source]
    return results


def choose_threshold(results, kind):
    """The confidence above which answering kind costs least on held-out hits."""

    def cost(threshold):
        said = [r for r in results if r[1] == kind and r[2] >= threshold]
        wrong = sum(1 for r in said if r[0] != kind)
        missed = sum(1 for r in results if r[0] == kind) - (len(said) - wrong)
        return missed + WRONG_PICK_COST * wrong

    return min(THRESHOLDS, key=lambda threshold: (cost(threshold), threshold))


def report(rows, results, thresholds):
    counts = {}
    for _, label, _ in rows:
        counts[label] = counts.get(label, 0) + 1
    print("training hits:", ", ".join("%s %d" % (k, v) for k, v in sorted(counts.items(), key=str)))
    print("held out, leaving one source out at a time:")
    for kind in sorted(TYPES, key=TYPES.get):
        mine = [r for r in results if r[0] == kind]
        said = [r for r in results if r[1] == kind and r[2] >= thresholds[kind]]
        right = sum(1 for r in said if r[0] == kind)
        print("  %-14s %3d hits, %3.0f%% found, %3.0f%% of its answers wrong (confidence %.2f)" % (
            kind, len(mine), 100.0 * right / max(1, len(mine)),
            100.0 * (len(said) - right) / max(1, len(said)), thresholds[kind]))


def array(values, form="%.6ff"):
    return "{ " + ", ".join(form % v for v in values) + " }"


def write_header(model, thresholds, max_distance):
    minimum = [1.0] * (max(TYPES.values()) + 1)
    for kind, threshold in thresholds.items():
        minimum[TYPES[kind]] = threshold
    body = "".join("    { %d, %.6ff, %s },\n" % (TYPES.get(label, OTHER), model.weights[label], array(p))
                   for label, p in model.points)
    version = zlib.crc32((array(model.mean) + array(model.scale) + array(minimum) + body).encode()) % (2 ** 31)
    header = f"""// Generated by scripts/train-sound-model.py from the drum samples of Debian's sonic-pi-samples,
// lmms-common, exadrums and avldrums.lv2-soundfont packages and synthesised hits; do not edit.
#pragma once

#include "library/SoundFeatures.h"

namespace cv::vokra::sound::model
{{
struct Hit
{{
    int type;     // a tags::TagChoice, or kOther for sounds that are no drum hit
    float weight; // of its vote: the rarer its type among the hits, the more
    Features at;  // scaled by kMean and kScale
}};

// clang-format off
inline constexpr int kOther = {OTHER};
inline constexpr juce::uint32 kVersion = {version}u;
inline constexpr int kNeighbours = {NEIGHBOURS};
inline constexpr float kVoteDistanceFloor = {VOTE_DISTANCE_FLOOR}f;
inline constexpr Features kMean {array(model.mean)};
inline constexpr Features kScale {array(model.scale)};
// By tags::TagChoice, for the types the hits have.
inline constexpr float kMinConfidence[] {array(minimum, "%.2ff")};
inline constexpr float kMaxDistance = {max_distance:.3f}f;
inline constexpr Hit kHits[] = {{
{body}}};
// clang-format on
}} // namespace cv::vokra::sound::model
"""
    with open(OUTPUT, "w") as out:
        out.write(header)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build")
    # A source left out would make another model than the one in the repository.
    missing = [s for s in SOURCES + SOUNDFONTS if not os.path.exists(s)]
    if missing:
        sys.exit("missing %s: install the sound_model_packages of scripts/lib.sh" % ", ".join(missing))
    rows = collect(build)
    results = held_out(rows)
    thresholds = {kind: choose_threshold(results, kind) for kind in TYPES}
    distances = sorted(r[3] for r in results if r[0] != OTHER)
    max_distance = distances[int(NEAREST_QUANTILE * (len(distances) - 1))]
    report(rows, results, thresholds)
    write_header(Model(rows), thresholds, max_distance)
    print("wrote", OUTPUT)


if __name__ == "__main__":
    main()
